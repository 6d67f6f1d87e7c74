// A line of arbitrary UTF-16 text tokenized and evaluated inside a small tape.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    sv::Tape tape(u',', u'.');
    tape.InsertLine(0, u"rate = 3,5");
    tape.InsertLine(1, u" +        100,00");
    tape.InsertLine(2, text);
    tape.InsertLine(3, u" -         20,00 rate");
    tape.InsertLine(4, u" ---------------");
    tape.InsertLine(5, u" +         80,00");
    tape.RemoveLine(6);  // the tape's own initial empty line
    tape.RecomputeAll();
    sv::fuzz::CheckAll(tape, true);
    tape.Line(2)->Reformat(false);
    sv::fuzz::CheckTextAndTokens(tape);
    return 0;
}
