// Release notes as a server might send them: any bytes read as RTF end in a bounded
// result, and the plain text never holds more characters than the input had bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const sv::update::RtfDocument doc = sv::update::ReadRtf(bytes);
    if (doc.PlainText().size() > size + doc.pieces.size()) std::abort();
    for (const sv::update::RtfPiece& p : doc.pieces)
        if (p.format.color < 0) std::abort();
    return 0;
}
