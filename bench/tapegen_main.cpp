// Writes a generated tape: tapegen LINES OUTFILE [SEED [chain]]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "bench/tape_gen.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tapegen LINES OUTFILE [SEED [chain]]\n");
        return 2;
    }
    sv::bench::TapeGenOptions opts;
    opts.lines = std::atoi(argv[1]);
    if (argc > 3) opts.seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    opts.chain = argc > 4 && std::string_view(argv[4]) == "chain";
    // Binary mode keeps "\n" as it is on every platform.
    std::ofstream out(argv[2], std::ios::binary);
    out << sv::bench::GenerateTapeText(opts);
    // A file that could not be opened leaves the stream failed, which gives status 1; missing
    // arguments give 2.
    return out ? 0 : 1;
}
