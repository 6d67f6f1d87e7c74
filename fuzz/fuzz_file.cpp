// Arbitrary bytes loaded as a document under every file name extension, saved and
// loaded again: the second load must give the same text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/editor.h"
#include "fuzz/fuzz_support.h"

namespace {

std::filesystem::path WorkDir() {
    static std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("sumvelle-fuzz-file-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {".smvl", ".tvd", ".ant", ".txt"};
    for (const char* ext : kExtensions) {
        auto in = WorkDir() / (std::string("in") + ext);
        auto out = WorkDir() / (std::string("out") + ext);
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                   static_cast<std::streamsize>(size));
        sv::Editor first;
        if (!first.Load(in.string())) continue;
        sv::fuzz::CheckAll(first.tape(), true);
        std::u16string text = first.tape().GetText(u"\n");
        bool calculator = first.tape().calculatorMode;
        if (!first.file().SaveAs(out.string(), sv::TapeFile::NewUuid()))
            sv::fuzz::Fail("save failed");
        sv::Editor second;
        if (!second.Load(out.string())) sv::fuzz::Fail("reload failed");
        // Only a native file records the mode; the others take the mode of their type,
        // and a tape read in the other mode may legitimately be laid out anew.
        const bool expected = second.file().fileType == sv::FileType::NativeFile
                                  ? calculator
                                  : second.file().fileType != sv::FileType::PlainText;
        if (second.tape().calculatorMode != expected) sv::fuzz::Fail("reload changed the mode");
        if (calculator == expected && second.tape().GetText(u"\n") != text)
            sv::fuzz::Fail("reload changed the text");
    }
    return 0;
}
