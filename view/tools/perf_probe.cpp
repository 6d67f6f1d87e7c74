/*
 * Measures typing, painting and document queries on a long tape and prints milliseconds to
 * standard output. One document and one view serve the whole run, so the order matters: the tape
 * is filled first, painted through the view, then painted directly by PaintTape into an image, and
 * edited only near the end. The insertion is timed once; the other figures are averages over 20
 * rounds.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QPainter>
#include "view/tape_renderer.h"
#include <cstdio>
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "view/sumvelle_view.h"
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CSumvelleDoc doc;
    CSumvelleView view(&doc);
    view.resize(800, 60 * 19);
    view.show();
    view.setFocus();
    QString text;
    // Four line breaks per round give 100,000 in all, so the caret rows 0, 50000 and 99990 below
    // sample the start, middle and end.
    for (int i = 0; i < 25000; ++i) text += QStringLiteral("+1.5\n+2\n+3 abc\n\n");
    QElapsedTimer et; et.start();
    doc.TypeText(text);
    std::printf("insert ms %lld lines %d\n", (long long)et.elapsed(), doc.tape().LineCount());
    for (int pos : {0, 50000, 99990}) {
        doc.tape().SetCaret(pos, 0);
        view.RequestEnsureCaretVisible();
        view.UpdateCaret();
        // This untimed render keeps the one-off cost of the caret jump out of the average.
        view.RenderToImage();
        et.restart();
        for (int k = 0; k < 20; ++k) view.RenderToImage();
        // The integer division by 20 comes first, then nanoseconds become milliseconds: 50,000,000
        // ns gives 2,500,000, printed as 2.500.
        std::printf("paint ms at %d: %.3f\n", pos, et.nsecsElapsed() / 20 / 1e6);
    }
    {
        QImage img(800, 1140, QImage::Format_RGB32);
        {
            const QImage& tile = SharedPaperCache().tile;
            std::printf("tile %d x %d format %d\n", tile.width(), tile.height(), int(tile.format()));
            et.restart();
            // The painter is created inside the loop, so its setup is timed too, and it ends
            // before the next one opens on the same image.
            for (int k = 0; k < 20; ++k) { QPainter p(&img); p.drawImage(0, 0, tile); }
            std::printf("drawImage: %.3f ms\n", et.nsecsElapsed() / 20 / 1e6);
            et.restart();
            for (int k = 0; k < 20; ++k) { QPainter p(&img); p.setClipRect(img.rect()); p.drawImage(0, 0, tile); }
            std::printf("drawImage clipped: %.3f ms\n", et.nsecsElapsed() / 20 / 1e6);
            et.restart();
            for (int k = 0; k < 20; ++k) { QPainter p(&img); p.fillRect(img.rect(), Qt::white); }
            std::printf("fill: %.3f ms\n", et.nsecsElapsed() / 20 / 1e6);
            et.restart();
            // ANDing with 255, 201, 201 keeps red and masks green and blue. Repeating it changes
            // nothing further, so all rounds after the first leave the same pixels.
            for (int k = 0; k < 20; ++k) { QPainter p(&img); p.setCompositionMode(QPainter::RasterOp_SourceAndDestination); p.fillRect(QRect(29, 0, 1, 1140), QColor(255,201,201)); }
            std::printf("rasterop: %.3f ms\n", et.nsecsElapsed() / 20 / 1e6);
        }
        for (int paper : {355, 358}) {
            TapePaintState st; st.paper = paper;
            // The scroll position is in pixels, so row 50000 is multiplied by the line height; at
            // 19 pixels that is 950,000.
            TapeViewport vp; vp.sy = 50000 * view.fonts().lineHeight; vp.clientWidth = 800; vp.clientHeight = 1140; vp.clip = img.rect();
            RebuildPaper(800, 1140, view.fonts().lineHeight, view.fonts().ascent, 16, paper);
            // Two passes let a slower first one show up separately.
            for (int rep = 0; rep < 2; ++rep) {
            et.restart();
            for (int k = 0; k < 20; ++k) { QPainter p(&img); PaintTape(p, doc.tape(), view.fonts(), view.margins(), TapeColors{}, st, vp); }
            std::printf("PaintTape paper %d: %.3f ms\n", paper, et.nsecsElapsed() / 20 / 1e6);
            }
            sv::Tape empty;
            et.restart();
            vp.sy = 0;
            for (int k = 0; k < 20; ++k) { QPainter p(&img); PaintTape(p, empty, view.fonts(), view.margins(), TapeColors{}, st, vp); }
            std::printf("PaintTape empty paper %d: %.3f ms\n", paper, et.nsecsElapsed() / 20 / 1e6);
        }
    }
    doc.tape().SetCaret(doc.tape().LineCount() - 1, 0);
    et.restart();
    for (int k = 0; k < 20; ++k) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        QApplication::sendEvent(&view, &press);
        // repaint() paints before it returns, whereas update() would only queue the work outside
        // the timed loop.
        view.viewport()->repaint();
    }
    std::printf("key+paint ms %.3f\n", et.nsecsElapsed() / 20 / 1e6);
    // Cuts the document's signals to the view, so the next loop times the document alone. It has
    // to follow the key test, which needs both.
    QObject::disconnect(&doc, nullptr, &view, nullptr);
    et.restart();
    for (int k = 0; k < 20; ++k) doc.TypeText(QStringLiteral("5"));
    std::printf("doc only ms %.3f\n", et.nsecsElapsed() / 20 / 1e6);
    et.restart();
    for (int k = 0; k < 20; ++k) view.OnUpdate(4096);
    std::printf("view OnUpdate ms %.3f\n", et.nsecsElapsed() / 20 / 1e6);
    et.restart();
    for (int k = 0; k < 20; ++k) doc.CurrentResultText(true);
    std::printf("current result ms %.3f\n", et.nsecsElapsed() / 20 / 1e6);
    et.restart();
    for (int k = 0; k < 20; ++k) doc.longestLineLength();
    std::printf("longest ms %.3f\n", et.nsecsElapsed() / 20 / 1e6);
    return 0;
}
