// Laying out a 100,000-line tape on A4 pages at 600 dpi (the page table of a
// print or preview) and drawing one page of its middle. Opening the print page
// is in bench_paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPicture>

#include "bench/tape_gen.h"
#include "document/editor.h"
#include "view/view_print.h"

namespace {

constexpr int kLines = 100000;

// An A4 page at 600 dpi; it only answers metrics.
class A4Device : public QPaintDevice {
public:
    // Null because nothing is painted here: the device is only handed to OnBeginPrinting, and the
    // drawing goes to a QPicture.
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override {
        // The pixel counts follow from paper size and resolution, so change them together: 210 mm
        // / 25.4 * 600 is about 4960, and 297 mm / 25.4 * 600 about 7016.
        switch (m) {
            case PdmWidth: return 4960;
            case PdmHeight: return 7016;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return 600;
            case PdmWidthMM: return 210;
            case PdmHeightMM: return 297;
            case PdmDepth: return 32;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default: return 0;
        }
    }
};

sv::Editor& BigTape() {
    // Built on the first call and shared by both benchmarks, which call this before their timed
    // loops, so generating and loading the tape is not measured.
    static sv::Editor* editor = [] {
        auto* e = new sv::Editor;
        sv::bench::TapeGenOptions opts;
        opts.lines = kLines;
        const std::string path = "/tmp/sumvelle-bench-print.smvl";
        FILE* f = std::fopen(path.c_str(), "wb");
        const std::string text = sv::bench::GenerateTapeText(opts);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        e->Load(path);
        return e;
    }();
    return *editor;
}

PrintSource Source() {
    PrintSource s;
    s.faceName = QStringLiteral("Courier New");
    s.pointSize = 120;
    return s;
}

void BM_Paginate(benchmark::State& state) {
    CSumvelleViewPrint job(BigTape().tape(), Source());
    A4Device page;
    for (auto _ : state) {
        // Each iteration lays out the whole tape again on the same job; the page counter below
        // reports the last layout.
        job.OnBeginPrinting(page, PrintOptions{});
        benchmark::DoNotOptimize(job.pageCount());
    }
    state.counters["pages"] = job.pageCount();
}
BENCHMARK(BM_Paginate)->Unit(benchmark::kMillisecond);

void BM_DrawMiddlePage(benchmark::State& state) {
    CSumvelleViewPrint job(BigTape().tape(), Source());
    A4Device page;
    // The page table is made once outside the loop, because OnPrint and pageCount() below draw on
    // it and only the drawing is to be timed.
    job.OnBeginPrinting(page, PrintOptions{});
    for (auto _ : state) {
        // A new picture per iteration keeps recordings from piling up, and end() completes the
        // recording before its size is read.
        QPicture picture;
        QPainter painter(&picture);
        job.OnPrint(painter, job.pageCount() / 2);
        painter.end();
        benchmark::DoNotOptimize(picture.size());
    }
}
BENCHMARK(BM_DrawMiddlePage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must run before QApplication is constructed, which picks the platform plugin; a value set by
    // the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
