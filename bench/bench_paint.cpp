// Painting one screen (60 rows) of a 100,000-line tape, offscreen, at its top,
// middle and end: the renderer on a QImage, as the view calls it. And one
// keystroke at the end of that tape through the real view, with its repaint,
// without and with a screen reader following the text. And opening the print
// page on that tape with its preview painted once.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QtGui/private/qguiapplication_p.h>
#include <unistd.h>

#include "bench/tape_gen.h"
#include "document/editor.h"
#include "document/qt/sumvelle_doc.h"
#include "view/backstage_print.h"
#include "view/print_preview.h"
#include "view/sumvelle_view.h"
#include "view/tape_fonts.h"
#include "view/tape_renderer.h"

namespace {

constexpr int kRows = 60;
constexpr int kLines = 100000;

std::string BigTapePath() {
    static const std::string path = [] {
        auto p = std::filesystem::temp_directory_path() / "sumvelle-bench-paint.smvl";
        sv::bench::TapeGenOptions opts;
        opts.lines = kLines;
        std::ofstream(p, std::ios::binary) << sv::bench::GenerateTapeText(opts);
        return p.string();
    }();
    return path;
}

sv::Editor& BigTape() {
    static sv::Editor* editor = [] {
        auto* e = new sv::Editor;
        e->Load(BigTapePath());
        return e;
    }();
    return *editor;
}

void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

void Type(QWidget* w, const QString& text) {
    for (const QChar c : text) Press(w, c.unicode(), Qt::NoModifier, QString(c));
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

// Resident memory in bytes.
double ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The print page opened on the tape (A4, the PDF printer at its high resolution)
// and its preview painted once, as the window shows it.
void BM_OpenPrintPage(benchmark::State& state) {
    CSumvelleDoc doc;
    if (!doc.OnOpenDocument(QString::fromStdString(BigTapePath()))) {
        state.SkipWithError("cannot open the tape");
        return;
    }
    CSumvelleView view(&doc);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    double grown = 0;
    int pages = 0;
    for (auto _ : state) {
        const double before = ResidentBytes();
        CBackstagePagePrint page(printer, &view, PrintRequest{});
        page.resize(1280, 800);
        const QPixmap shown = page.preview()->grab();
        grown = std::max(grown, ResidentBytes() - before);
        pages = page.preview()->pageCount();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
    state.counters["pages"] = pages;
    state.counters["resident_growth_MB"] = grown / 1e6;
}
BENCHMARK(BM_OpenPrintPage)->Unit(benchmark::kMillisecond)->Iterations(3);

// A digit typed into the last calculation line and Backspace taking it out
// again (two keystrokes per iteration), each delivered to the view as a key
// event (undo checkpoint, document update, scroll extents) and then painted as
// the event loop paints it: only the region the key invalidated. With argument 1
// a screen reader is on: the view's accessible text follows every key.
void BM_KeystrokeAndPaint(benchmark::State& state) {
    // Without a reader no accessible interface is made, as on a desktop without one.
    if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->setActive(state.range(0) == 1);
    CSumvelleDoc doc;
    if (!doc.OnOpenDocument(QString::fromStdString(BigTapePath()))) {
        state.SkipWithError("cannot open the tape");
        return;
    }
    CSumvelleView view(&doc);
    view.resize(900, 40 * kRows);
    view.show();
    const ViewMargins margins = NormalMargins();
    view.resize(900, margins.top + kRows * view.fonts().lineHeight + margins.bottom + view.height() -
                         view.viewport()->height());
    Press(&view, Qt::Key_End, Qt::ControlModifier);
    Press(&view, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Type(&view, QStringLiteral(" + 5"));
    Press(&view, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Type(&view, QStringLiteral(" + 7"));
    if (state.range(0) == 1) {
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
        if (!text || text->characterCount() == 0) {
            state.SkipWithError("no accessible text");
            return;
        }
    }
    QApplication::processEvents();
    for (auto _ : state) {
        Press(&view, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        QApplication::processEvents();  // paints what the key invalidated
        Press(&view, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        QApplication::processEvents();
    }
    state.counters["per_key_us"] =
        benchmark::Counter(2e-6 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["lines"] = doc.editor().tape().LineCount();
    state.counters["rows"] = (view.viewport()->height() - margins.top - margins.bottom) / view.fonts().lineHeight;
}
BENCHMARK(BM_KeystrokeAndPaint)->Arg(0)->Arg(1)->ArgName("reader")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
