// Linked into every program (the desktop program, sumvelle-cli, the tests and the
// benchmarks) so that all of them allocate the same way.
//
// A big tape is millions of small lines and token lists that every reading,
// computation and layout walks again. On 4 KiB pages those walks spend more time
// on address translation, and the kernel more on page faults, than the arithmetic
// takes (about half of a 1,000,000-line load). The allocator is asked for 2 MiB
// pages before main runs; where the kernel gives none, it falls back to small ones.
//
// A load frees its large passing buffers (the file's bytes, its decoded text, the
// split lines) while it still allocates lines. Freed memory goes back to the system
// after a second instead of the default 25 ms, so the load reuses it rather than
// faulting in and clearing fresh pages; an idle program still gives it back.
#include <mimalloc.h>

namespace {
constexpr long kReturnFreedMemoryAfterMs = 1000;

[[gnu::constructor]] void SetUpHeap() {
    mi_option_enable(mi_option_large_os_pages);
    mi_option_set(mi_option_decommit_delay, kReturnFreedMemoryAfterMs);
}
}  // namespace
