// Core benchmarks: load and compute, keystrokes on big tapes, variable changes,
// undo and redo. Heap counters come from the allocation hooks below, counted in one
// untimed run after the timed ones; the peak
// memory of a whole process is measured by scripts/bench.sh.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string_view>
#include <unordered_map>

#include "bench/tape_gen.h"
#include "document/editor.h"
#include "document/undo.h"
#include "engine/decimal.h"

// --- heap accounting: live and peak bytes of every allocation ---------------
namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
// Off while a timed loop runs: the counting costs two size lookups and atomic
// updates per allocation, which the program itself does not pay. A case that
// reports heap counters measures them in one more, untimed run.
std::atomic<bool> g_counting{false};

void* Counted(void* p) {
    if (!p) throw std::bad_alloc();
    if (!g_counting.load(std::memory_order_relaxed)) return p;
    const long long now = g_live.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void Uncounted(void* p) {
    if (!p) return;
    if (!g_counting.load(std::memory_order_relaxed)) {
        std::free(p);
        return;
    }
    g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace {

// Peak heap above the level at the start of a measurement.
struct HeapWindow {
    long long base = g_live.load();
    HeapWindow() { g_peak.store(base); }
    double PeakBytes() const { return static_cast<double>(g_peak.load() - base); }
    double LiveBytes() const { return static_cast<double>(g_live.load() - base); }
};

std::string WriteTape(const std::string& name, const std::string& text) {
    auto path = std::filesystem::temp_directory_path() / ("sumvelle-bench-" + name + ".smvl");
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::string TapePath(int lines, bool chain = false) {
    static std::map<std::pair<int, bool>, std::string> paths;
    auto it = paths.find({lines, chain});
    if (it != paths.end()) return it->second;
    sv::bench::TapeGenOptions opts;
    opts.lines = lines;
    opts.chain = chain;
    std::string name = std::to_string(lines) + (chain ? "-chain" : "");
    return paths[{lines, chain}] = WriteTape(name, sv::bench::GenerateTapeText(opts));
}

// Caret at the end of a tape that ends in an open block " + 5", " + 7".
void OpenBlockAtEnd(sv::Editor& editor) {
    sv::Tape& tape = editor.tape();
    editor.KeyDown(sv::Key::End, {true, false});
    editor.KeyDown(sv::Key::Enter);
    editor.TypeText(u" + 5");
    editor.KeyDown(sv::Key::Enter);
    editor.TypeText(u" + 7");
    tape.SetCaret(tape.LineCount() - 1, static_cast<int>(tape.CurrentLine()->text.size()));
}

// Opens the file into a fresh editor once per iteration; the teardown is not timed.
void TimeLoads(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        auto editor = std::make_unique<sv::Editor>();
        if (!editor->Load(path)) state.SkipWithError("load failed");
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

// 1. Load and compute: decode, insert, retokenize, recompute, lay out.
void BM_LoadAndCompute(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string path = TapePath(lines);
    TimeLoads(state, path);
    double peak = 0, live = 0;
    {
        g_counting = true;
        HeapWindow heap;
        auto editor = std::make_unique<sv::Editor>();
        editor->Load(path);
        peak = heap.PeakBytes();
        live = heap.LiveBytes();
        editor.reset();
        g_counting = false;
    }
    state.counters["heap_peak_per_line"] = peak / lines;
    state.counters["heap_kept_per_line"] = live / lines;
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_LoadAndCompute)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 1, as users open their files: the same tape once the program has saved it, so
// its lines come laid out and most of them read back as they are.
void BM_LoadSaved(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    static std::map<int, std::string> saved;
    std::string& path = saved[lines];
    if (path.empty()) {
        sv::Editor editor;
        const std::string to = TapePath(lines) + ".saved.smvl";
        if (!editor.Load(TapePath(lines)) || !editor.file().SaveAs(to, sv::TapeFile::NewUuid())) {
            state.SkipWithError("save failed");
            return;
        }
        path = to;
    }
    TimeLoads(state, path);
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_LoadSaved)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 1, floor: the least work that gives the same block totals: read the file, parse
// each line's operator and number (or variable), total each block with + and -
// binding looser than * and /, and round the total as a result line does. No tape,
// no tokens, no layout. It knows only the line shapes the generator writes.
struct FloorTotals {
    long long blocks = 0;
    sv::DecimalValue last;
};

FloorTotals ParseAndTotal(std::string_view text) {
    const sv::DecimalValue& hundred = sv::HundredValue();
    std::unordered_map<std::string, sv::DecimalValue> vars;
    std::u16string digits;
    std::string name;
    FloorTotals out;
    // The block so far: acc (sign) term, term being the run of * and / not yet added.
    sv::DecimalValue acc, term, total;
    char sign = '+';
    bool inBlock = false, haveAcc = false, afterSeparator = false;
    auto reduce = [&] {
        return !haveAcc ? term : sign == '+' ? acc.Add(term) : acc.Subtract(term);
    };
    auto number = [&](std::string_view s, size_t& i) {
        const size_t from = i;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) ++i;
        digits.assign(s.data() + from, s.data() + i);
        return sv::ParseNumber(digits, u'.');
    };
    auto ident = [&](std::string_view s, size_t& i) {
        name.clear();
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[i++]))));
    };
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        size_t i = line.find_first_not_of(' ');
        if (i == std::string_view::npos) {
            inBlock = afterSeparator = false;
            continue;
        }
        const char c = line[i];
        if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {  // separator
            if (inBlock) {
                total = sv::RoundToDecimals(reduce(), 2);
                if (total.IsZero()) total = sv::ZeroValue();
                out.last = total;
                ++out.blocks;
            }
            inBlock = false;
            afterSeparator = true;
            continue;
        }
        if (c != '+' && c != '-' && c != '*' && c != '/') {  // definition or text
            ident(line, i);
            const size_t eq = line.find('=', i);
            if (!name.empty() && eq != std::string_view::npos) {
                size_t j = line.find_first_not_of(' ', eq + 1);
                if (j != std::string_view::npos) vars[name] = number(line, j);
            }
            inBlock = afterSeparator = false;
            continue;
        }
        i = line.find_first_not_of(' ', i + 1);
        if (i == std::string_view::npos) i = line.size();
        sv::DecimalValue v;
        if (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) {
            ident(line, i);
            auto it = vars.find(name);
            v = it != vars.end() ? it->second : sv::UndefinedValue();
        } else {
            v = number(line, i);
        }
        const bool percent = i < line.size() && line[i] == '%';
        if (afterSeparator) {  // the result line opens the next block with the total
            term = total;
            haveAcc = false;
            inBlock = true;
            afterSeparator = false;
        } else if (!inBlock) {
            term = c == '-' ? v.Negate() : v;
            haveAcc = false;
            inBlock = true;
        } else if (c == '+' || c == '-') {
            acc = reduce();
            haveAcc = true;
            sign = c;
            term = percent ? sv::RoundToDecimals(acc.Multiply(v.Divide(hundred)), 2) : v;
        } else {
            if (percent) v = v.Divide(hundred);
            term = c == '*' ? term.Multiply(v) : term.Divide(v);
        }
    }
    return out;
}

void BM_FloorParseAndTotal(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string path = TapePath(lines);
    sv::InitEngine();
    FloorTotals totals;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        totals = ParseAndTotal(text);
        benchmark::DoNotOptimize(totals);
    }
    // scripts/bench.sh compares the last total with sumvelle-cli and the Python reference.
    state.SetLabel("last total " + totals.last.ToAscii());
    state.counters["blocks"] = static_cast<double>(totals.blocks);
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_FloorParseAndTotal)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// 3a. A digit typed into the last calculation line (and Backspace taking it
// out again: two keystrokes per iteration), each with its undo checkpoint
// unless the history is switched off.
void TypeAtEnd(benchmark::State& state, bool withUndo) {
    sv::Editor editor;
    editor.Load(TapePath(100000));
    OpenBlockAtEnd(editor);
    editor.undo().enabled = withUndo;
    for (auto _ : state) {
        editor.Char(u'1');
        editor.KeyDown(sv::Key::Backspace);
    }
    state.counters["per_key_us"] =
        benchmark::Counter(2e-6 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_KeystrokeAtEnd(benchmark::State& state) { TypeAtEnd(state, true); }
BENCHMARK(BM_KeystrokeAtEnd)->Unit(benchmark::kMicrosecond);

// 3 in parts: the undo checkpoint alone, and the keystroke without it.
void BM_CheckpointOnly(benchmark::State& state) {
    sv::Editor editor;
    editor.Load(TapePath(100000));
    for (auto _ : state) editor.undo().Checkpoint();
}
BENCHMARK(BM_CheckpointOnly)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeAtEndWithoutUndo(benchmark::State& state) { TypeAtEnd(state, false); }
BENCHMARK(BM_KeystrokeAtEndWithoutUndo)->Unit(benchmark::kMicrosecond);

// 3b. Enter closing the last block (separator, result line, new line); undone
// outside the measurement.
void BM_EnterClosingLastBlock(benchmark::State& state) {
    sv::Editor editor;
    editor.Load(TapePath(100000));
    OpenBlockAtEnd(editor);
    const int before = editor.tape().LineCount();
    for (auto _ : state) {
        editor.KeyDown(sv::Key::Enter);
        state.PauseTiming();
        if (editor.tape().LineCount() != before + 3) state.SkipWithError("Enter closed no block");
        editor.Undo();
        // The undo freed and rebuilt 100,000 lines; the allocator sorts those
        // frees on the next few allocations (a few ms once). That is the undo's
        // cost, not Enter's: a keystroke pays it here.
        editor.Char(u'1');
        editor.KeyDown(sv::Key::Backspace);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnterClosingLastBlock)->Iterations(20)->Unit(benchmark::kMicrosecond);

// 4. A digit typed into the first block of one unbroken chain: the running
// totals travel down the whole tape (and again for the Backspace).
void BM_KeystrokeInFirstBlock(benchmark::State& state) {
    sv::Editor editor;
    editor.Load(TapePath(100000, true));
    sv::Tape& tape = editor.tape();
    tape.SetCaret(0, static_cast<int>(tape.Line(0)->text.size()));
    const std::u16string lastBefore = tape.Line(tape.LineCount() - 1)->text;
    for (auto _ : state) {
        editor.Char(u'1');
        editor.KeyDown(sv::Key::Backspace);
    }
    if (tape.Line(tape.LineCount() - 1)->text != lastBefore) state.SkipWithError("chain end changed");
    state.counters["per_key_ms"] =
        benchmark::Counter(2e-3 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeystrokeInFirstBlock)->Unit(benchmark::kMillisecond);

// 5. The value of a variable defined on the first line, with 1,000 references
// below it, changed by a digit (and back by Backspace).
void BM_VariableChange(benchmark::State& state) {
    int refs = 0;
    const std::string path =
        WriteTape("vars", sv::bench::GenerateVariableTape(100000, "top", 1000, 20, &refs));
    sv::Editor editor;
    editor.Load(path);
    editor.tape().SetCaret(0, 7);
    for (auto _ : state) {
        editor.Char(u'1');
        editor.KeyDown(sv::Key::Backspace);
    }
    state.counters["references"] = refs;
    state.counters["per_key_ms"] =
        benchmark::Counter(2e-3 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VariableChange)->Unit(benchmark::kMillisecond);

// 5b. Loading variable-heavy files: independent definitions, one chain of
// definitions, and definitions read by as many calculation lines.
void LoadVariableTape(benchmark::State& state, const std::string& name, const std::string& text) {
    const std::string path = WriteTape(name, text);
    TimeLoads(state, path);
    state.counters["bytes"] = static_cast<double>(text.size());
}
void BM_LoadDefinitions(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    LoadVariableTape(state, "defs" + std::to_string(n), sv::bench::GenerateDefinitions(n));
}
BENCHMARK(BM_LoadDefinitions)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
void BM_LoadVariableChain(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    LoadVariableTape(state, "chain" + std::to_string(n), sv::bench::GenerateVariableChain(n));
}
BENCHMARK(BM_LoadVariableChain)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);
void BM_LoadDefinitionsAndReferences(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    LoadVariableTape(state, "defrefs" + std::to_string(n), sv::bench::GenerateDefinitionsAndReferences(n));
}
BENCHMARK(BM_LoadDefinitionsAndReferences)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 5c. A digit typed on the root of a chain of definitions (and back by Backspace):
// every definition below changes.
void BM_KeyOnChainRoot(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    sv::Editor editor;
    editor.Load(WriteTape("chainroot" + std::to_string(n), sv::bench::GenerateVariableChain(n)));
    editor.tape().SetCaret(0, 6);
    for (auto _ : state) {
        editor.Char(u'1');
        editor.KeyDown(sv::Key::Backspace);
    }
    state.counters["per_key_ms"] =
        benchmark::Counter(2e-3 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeyOnChainRoot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 6. Undo and redo on a tape of about 400,000 characters.
void BM_UndoRedo(benchmark::State& state) {
    sv::Editor editor;
    editor.Load(TapePath(22600));
    sv::Tape& tape = editor.tape();
    state.counters["characters"] = static_cast<double>(tape.GetText(u"\n").size());
    OpenBlockAtEnd(editor);
    editor.Char(u'1');
    for (auto _ : state) {
        editor.Undo();
        editor.Redo();
    }
    state.counters["per_step_ms"] =
        benchmark::Counter(2e-3 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond);

// 6b. An undo right after a keystroke on the same tape (the keystroke is not
// timed).
void BM_UndoAfterKeystroke(benchmark::State& state) {
    sv::Editor editor;
    editor.Load(TapePath(22600));
    OpenBlockAtEnd(editor);
    for (auto _ : state) {
        state.PauseTiming();
        editor.Char(u'1');
        state.ResumeTiming();
        editor.Undo();
    }
}
BENCHMARK(BM_UndoAfterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

// What an autosave costs the user-interface thread after a key: the header and a
// capture of the lines (the runs the key left alone are shared, not copied).
void BM_AutosaveSnapshot(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    sv::Editor editor;
    if (!editor.Load(TapePath(lines))) state.SkipWithError("load failed");
    editor.file().encoding = sv::TextEncoding::Utf8Bom;  // as a recovery copy is written
    editor.MoveCaretTo(editor.tape().LineCount() - 1, 0);
    (void)editor.undo().Capture();
    std::u16string head;
    for (auto _ : state) {
        state.PauseTiming();
        editor.TypeKeys(u"1");
        state.ResumeTiming();
        if (!editor.file().EncodeHead(u"", head)) state.SkipWithError("encoding needs the text");
        const sv::UndoSnapshot captured = editor.undo().Capture();
        benchmark::DoNotOptimize(captured.chunks.data());
    }
}
BENCHMARK(BM_AutosaveSnapshot)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The rest of that autosave, on the writer's thread: the text joined and encoded.
void BM_AutosaveEncode(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    sv::Editor editor;
    if (!editor.Load(TapePath(lines))) state.SkipWithError("load failed");
    editor.file().encoding = sv::TextEncoding::Utf8Bom;
    std::u16string head;
    if (!editor.file().EncodeHead(u"", head)) state.SkipWithError("encoding needs the text");
    const sv::UndoSnapshot captured = editor.undo().Capture();
    std::string bytes;
    for (auto _ : state) {
        bytes = sv::EncodeLines(head, captured, editor.file().lineSeparator, editor.file().encoding);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_AutosaveEncode)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
