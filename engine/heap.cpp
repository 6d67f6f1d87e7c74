// Linked into every program (the desktop program, sumvelle-cli, the tests and the
// benchmarks) so that all of them allocate the same way.
//
// A big tape is millions of small lines and token lists that every reading,
// computation and layout walks again. On 4 KiB pages those walks spend more time
// on address translation, and the kernel more on page faults, than the arithmetic
// takes (about half of a 1,000,000-line load). The allocator is asked for 2 MiB
// pages before main runs; where the kernel gives none, it falls back to small ones.
#include <mimalloc.h>

namespace {
[[gnu::constructor]] void AskForLargePages() { mi_option_enable(mi_option_large_os_pages); }
}  // namespace
