// Painting one screen (60 rows) of a 100,000-line tape, offscreen, at its top,
// middle and end: the renderer on a QImage, as the view calls it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "bench/tape_gen.h"
#include "document/editor.h"
#include "view/tape_fonts.h"
#include "view/tape_renderer.h"

namespace {

constexpr int kRows = 60;
constexpr int kLines = 100000;

sv::Editor& BigTape() {
    static sv::Editor* editor = [] {
        auto path = std::filesystem::temp_directory_path() / "sumvelle-bench-paint.smvl";
        sv::bench::TapeGenOptions opts;
        opts.lines = kLines;
        std::ofstream(path, std::ios::binary) << sv::bench::GenerateTapeText(opts);
        auto* e = new sv::Editor;
        e->Load(path.string());
        return e;
    }();
    return *editor;
}

void BM_PaintScreen(benchmark::State& state) {
    sv::Editor& editor = BigTape();
    const sv::Tape& tape = editor.tape();
    QImage image(900, 40 * kRows, QImage::Format_RGB32);
    CSumvelleFonts fonts;
    fonts.Create(CSumvelleFonts::ResolveFace(QStringLiteral("Courier New")), &image, 100);
    const ViewMargins margins = NormalMargins();
    const int height = margins.top + kRows * fonts.lineHeight + margins.bottom;
    const int first = state.range(0) == 0 ? 0 : state.range(0) == 1 ? tape.LineCount() / 2
                                                                    : tape.LineCount() - kRows;
    TapeViewport viewport;
    viewport.sy = first * fonts.lineHeight;
    viewport.clientWidth = image.width();
    viewport.clientHeight = height;
    viewport.clip = QRect(0, 0, image.width(), height);
    TapePaintState paint;
    TapeColors colors;
    TapePaintResult result;
    for (auto _ : state) {
        QPainter painter(&image);
        PaintTape(painter, tape, fonts, margins, colors, paint, viewport, &result);
    }
    state.counters["rows"] = result.lastRow - result.firstRow + 1;
}
BENCHMARK(BM_PaintScreen)->Arg(0)->Arg(1)->Arg(2)->ArgName("top_middle_end")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
