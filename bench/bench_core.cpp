// Core benchmarks: load and compute, keystrokes on big tapes, variable changes,
// undo and redo. Peak memory of a whole process is measured by scripts/bench.sh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench/tape_gen.h"
#include "document/editor.h"

namespace {

std::string TapePath(int lines) {
    static std::map<int, std::string> paths;
    auto it = paths.find(lines);
    if (it != paths.end()) return it->second;
    auto path = std::filesystem::temp_directory_path() /
                ("sumvelle-bench-" + std::to_string(lines) + ".txt.smvl");
    sv::bench::TapeGenOptions opts;
    opts.lines = lines;
    std::ofstream(path, std::ios::binary) << sv::bench::GenerateTapeText(opts);
    return paths[lines] = path.string();
}

void BM_LoadAndCompute(benchmark::State& state) {
    std::string path = TapePath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sv::Editor editor;
        bool ok = editor.Load(path);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadAndCompute)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Typing a digit into the last calculation line, then Enter closing the block.
void BM_KeystrokeAtEnd(benchmark::State& state) {
    sv::Editor editor;
    editor.Load(TapePath(100000));
    sv::Tape& tape = editor.tape();
    int last = tape.LineCount() - 1;
    tape.SetCaret(last, 0);
    editor.TypeText(u" + 5");
    editor.TypeText(u"\n");
    editor.TypeText(u" + 7");
    for (auto _ : state) {
        editor.Char(u'1');
        state.PauseTiming();
        editor.KeyDown(sv::Key::Backspace);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeAtEnd)->Unit(benchmark::kMicrosecond);

void BM_EnterClosingLastBlock(benchmark::State& state) {
    sv::Editor editor;
    editor.Load(TapePath(100000));
    sv::Tape& tape = editor.tape();
    tape.SetCaret(tape.LineCount() - 1, 0);
    editor.TypeText(u" + 5");
    editor.TypeText(u"\n");
    editor.TypeText(u" + 7");
    for (auto _ : state) {
        editor.KeyDown(sv::Key::Enter);
        state.PauseTiming();
        editor.Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnterClosingLastBlock)->Unit(benchmark::kMicrosecond);

// A change in the first block: its running total travels down the chain.
void BM_KeystrokeInFirstBlock(benchmark::State& state) {
    sv::Editor editor;
    editor.Load(TapePath(100000));
    sv::Tape& tape = editor.tape();
    int line = 0;
    while (line < tape.LineCount() && tape.Line(line)->kind != sv::LineKind::Calculation) ++line;
    tape.SetCaret(line, static_cast<int>(tape.Line(line)->text.size()));
    for (auto _ : state) {
        editor.Char(u'1');
        state.PauseTiming();
        editor.KeyDown(sv::Key::Backspace);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeInFirstBlock)->Unit(benchmark::kMillisecond);

// A variable defined at the top with 1,000 references below.
void BM_VariableChange(benchmark::State& state) {
    std::string text = "top = 5";
    sv::bench::TapeGenOptions opts;
    opts.lines = 100000;
    opts.variableEvery = 0;
    std::string body = sv::bench::GenerateTapeText(opts);
    size_t pos = 0;
    int refs = 0;
    std::string out = text + "\n";
    while (pos < body.size()) {
        size_t nl = body.find('\n', pos);
        if (nl == std::string::npos) nl = body.size();
        std::string line = body.substr(pos, nl - pos);
        if (refs < 1000 && line.rfind(" + ", 0) == 0 && (pos / 97) % 50 == 0) {
            line = " + top";
            ++refs;
        }
        out += line;
        out += '\n';
        pos = nl + 1;
    }
    auto path = std::filesystem::temp_directory_path() / "sumvelle-bench-vars.smvl";
    std::ofstream(path, std::ios::binary) << out;
    sv::Editor editor;
    editor.Load(path.string());
    editor.tape().SetCaret(0, 7);
    state.counters["references"] = refs;
    for (auto _ : state) {
        editor.Char(u'1');
        state.PauseTiming();
        editor.KeyDown(sv::Key::Backspace);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VariableChange)->Unit(benchmark::kMillisecond);

// Undo and redo on a tape of about 400,000 characters.
void BM_UndoRedo(benchmark::State& state) {
    sv::Editor editor;
    editor.Load(TapePath(20000));
    sv::Tape& tape = editor.tape();
    state.counters["characters"] = static_cast<double>(tape.GetText(u"\n").size());
    tape.SetCaret(tape.LineCount() - 1, 0);
    editor.Char(u'x');
    for (auto _ : state) {
        editor.Undo();
        editor.Redo();
    }
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
