// Arbitrary key scripts run through the editor on a seeded tape.
#include <cstddef>
#include <cstdint>

#include "document/editor.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sv::Editor editor(u',', u'.');
    sv::fuzz::SeedTape(editor);
    sv::fuzz::CheckEditor(editor);
    for (size_t i = 0; i < size; ++i) {
        sv::fuzz::ApplyKey(editor, data[i], i + 1 < size ? data[i + 1] : 0);
        if (i % 16 == 15) sv::fuzz::CheckEditor(editor);
    }
    sv::fuzz::CheckEditor(editor);
    return 0;
}
