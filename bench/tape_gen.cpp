/*
 * Builds synthetic tapes as plain text. The general tape draws its line kinds, amounts and
 * operators from a generator seeded by the options, so the same options repeat the same text with
 * the same standard library. The order of the draws is part of the result: adding or moving one
 * changes the lines after it. The variable tape is a second pass that rewrites chosen lines of
 * such a text, and the other builders are plain loops without random numbers.
 */
#include "bench/tape_gen.h"

#include <algorithm>
#include <random>
#include <string_view>
#include <vector>

namespace sv::bench {
namespace {

const char* const kWords[] = {"groceries", "rent",   "power", "water", "insurance",
                              "fuel",      "travel", "gift",  "books", "repairs"};

// The whole part starts at 1, so a division by an amount never divides by zero. One amount in four
// or so has no decimals; otherwise both digits are written, so 5 cents give "05".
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
    // A rough 24 bytes per line; the max keeps a negative line count from turning into a huge
    // size_t.
    out.reserve(static_cast<size_t>(std::max(opts.lines, 0)) * 24);
    std::vector<std::string> vars;
    int line = 0;
    const int variableEvery = opts.chain ? 0 : opts.variableEvery;
    int nextVar = variableEvery / 2;
    bool chained = false;  // the last line is a result line that opens the next block
    auto emit = [&](const std::string& s) {
        if (line > 0) out += '\n';
        out += s;
        ++line;
    };
    while (line < opts.lines) {
        // Looked at only between blocks, so a definition may come a few lines late. nextVar
        // advances from the schedule and not from the actual line, so delays do not add up: 1000
        // gives 500, 1500, 2500.
        if (variableEvery > 0 && line >= nextVar) {
            std::string name = "rate" + std::to_string(vars.size());
            emit(name + " = " + Amount(rng, opts.decimalSeparator));
            vars.push_back(name);
            nextVar += variableEvery;
            continue;
        }
        // 99 skips the text and empty-line branches below, which would break the chain.
        int p = opts.chain ? 99 : pct(rng);
        if (p < 15) {
            emit(std::string("Note about ") + kWords[word(rng)]);
            continue;
        }
        if (p < 20) {
            emit("");
            continue;
        }
        // A block closed by a separator and its result line; unchained tapes put
        // an empty line after it, so the result line opens nothing further.
        int n = blockLen(rng);
        const int tail = opts.chain ? 2 : 3;
        // A block that does not fit gives way to one filler line, which is how the tape ends at
        // exactly opts.lines. With 4 lines left, n = 2 and a tail of 3 need 5, so a filler is
        // written and the loop tries again.
        if (line + n + tail > opts.lines) {
            emit(opts.chain ? std::string(" + 1") : std::string("Last ") + kWords[word(rng)]);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            int o = op(rng);
            // An unchained block has nothing above it to multiply or divide, so it starts with
            // "+". Otherwise 0-4 add, 5-6 subtract, 7-8 multiply and 9 divides.
            char opc = i == 0 && !chained ? '+' : (o < 5 ? '+' : o < 7 ? '-' : o < 9 ? '*' : '/');
            std::string value = Amount(rng, opts.decimalSeparator);
            if (!vars.empty() && o == 0) value = vars[static_cast<size_t>(o + word(rng)) % vars.size()];
            std::string text = std::string(" ") + opc + " " + value;
            if (i > 0 && i == n - 1 && o == 1) text = " + 10%";
            else if (o < 4) text += std::string(" ") + kWords[word(rng)];
            emit(text);
        }
        emit(" ---------------");
        emit(" + 0");
        chained = opts.chain;
        if (!opts.chain) emit("");
    }
    return out;
}

std::string GenerateVariableTape(int lines, const std::string& name, int references,
                                 int step, int* written) {
    TapeGenOptions opts;
    // One line fewer, because the definition takes the first line of the result.
    opts.lines = lines - 1;
    opts.variableEvery = 0;
    const std::string body = GenerateTapeText(opts);
    std::string out = name + " = 5\n";
    out.reserve(body.size() + out.size());
    int seen = 0;
    int refs = 0;
    size_t pos = 0;
    bool afterSeparator = false;
    // The "<=" also visits an empty last line; there nl is body.size(), and pos moves past it to
    // end the loop.
    while (pos <= body.size()) {
        size_t nl = body.find('\n', pos);
        if (nl == std::string::npos) nl = body.size();
        std::string_view line(body.data() + pos, nl - pos);
        // Result lines (below a separator) are the program's, not the user's.
        const bool plus = !afterSeparator && line.substr(0, 3) == " + " &&
                          line.find('%') == std::string_view::npos;
        // Set after plus is computed, so for the next line it tells about the line above.
        afterSeparator = line.substr(0, 4) == " ---";
        // seen counts only the candidate lines, so step 3 replaces candidates 0, 3, 6 and so on.
        // step must not be 0.
        if (plus && refs < references && seen++ % step == 0) {
            out += " + ";
            out += name;
            ++refs;
        } else {
            out += line;
        }
        if (nl < body.size()) out += '\n';
        pos = nl + 1;
    }
    if (written) *written = refs;
    return out;
}

std::string GenerateDefinitions(int count) {
    std::string out;
    // The values repeat after 1000 definitions but are never zero: v999 is 999.5, v1000 is 0.5,
    // v1001 is 1.5.
    for (int i = 1; i <= count; ++i)
        out += "v" + std::to_string(i) + " = " + std::to_string(i % 1000) + ".5\n";
    return out;
}

std::string GenerateVariableChain(int count) {
    std::string out = "a1 = 1\n";
    for (int i = 2; i <= count; ++i)
        out += "a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + 1\n";
    return out;
}

std::string GenerateDefinitionsAndReferences(int count) {
    std::string out = GenerateDefinitions(count);
    out += "\n";
    for (int i = 1; i <= count; ++i) {
        out += " + v" + std::to_string(i) + "\n";
        // The last block is closed even when it is short: 25 references give blocks of 10, 10 and
        // 5.
        if (i % 10 == 0 || i == count) out += " ---------------\n + 0\n\n";
    }
    return out;
}

}  // namespace sv::bench
