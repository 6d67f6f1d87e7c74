#include "bench/tape_gen.h"

#include <random>
#include <vector>

namespace sv::bench {
namespace {

const char* const kWords[] = {"groceries", "rent",   "power", "water", "insurance",
                              "fuel",      "travel", "gift",  "books", "repairs"};

std::string Amount(std::mt19937& rng, char sep) {
    std::uniform_int_distribution<int> whole(1, 9999), cents(0, 99), shape(0, 3);
    std::string s = std::to_string(whole(rng));
    if (shape(rng) != 0) {
        int c = cents(rng);
        s += sep;
        s += static_cast<char>('0' + c / 10);
        s += static_cast<char>('0' + c % 10);
    }
    return s;
}

}  // namespace

std::string GenerateTapeText(const TapeGenOptions& opts) {
    std::mt19937 rng(opts.seed);
    std::uniform_int_distribution<int> pct(0, 99), blockLen(2, 10), word(0, 9), op(0, 9);
    std::string out;
    out.reserve(static_cast<size_t>(opts.lines) * 24);
    std::vector<std::string> vars;
    int line = 0;
    int nextVar = opts.variableEvery / 2;
    auto emit = [&](const std::string& s) {
        if (line > 0) out += '\n';
        out += s;
        ++line;
    };
    while (line < opts.lines) {
        if (line >= nextVar && opts.variableEvery > 0) {
            std::string name = "rate" + std::to_string(vars.size());
            emit(name + " = " + Amount(rng, opts.decimalSeparator));
            vars.push_back(name);
            nextVar += opts.variableEvery;
            continue;
        }
        int p = pct(rng);
        if (p < 15) {
            emit(std::string("Note about ") + kWords[word(rng)]);
            continue;
        }
        if (p < 20) {
            emit("");
            continue;
        }
        // A block, closed by a separator and its result line (which opens nothing
        // further here: an empty line follows).
        int n = blockLen(rng);
        if (line + n + 3 > opts.lines) {
            emit(std::string("Last ") + kWords[word(rng)]);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            int o = op(rng);
            char opc = i == 0 ? '+' : (o < 5 ? '+' : o < 7 ? '-' : o < 9 ? '*' : '/');
            std::string value = Amount(rng, opts.decimalSeparator);
            if (!vars.empty() && o == 0) value = vars[static_cast<size_t>(o + word(rng)) % vars.size()];
            std::string text = std::string(" ") + opc + " " + value;
            if (i > 0 && i == n - 1 && o == 1) text = " + 10%";
            else if (o < 4) text += std::string(" ") + kWords[word(rng)];
            emit(text);
        }
        emit(" ---------------");
        emit(" + 0");
        emit("");
    }
    return out;
}

}  // namespace sv::bench
