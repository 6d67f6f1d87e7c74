// Renders a real tape in the tape view on each paper and saves the pictures:
//   sumvelle-view-shots <output folder>
// The tape is typed key by key through the view, as a user would.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "view/paper_cache.h"
#include "view/sumvelle_view.h"

namespace {

// Sends one key press per character and no releases. A newline becomes Return with the text "\r";
// other characters carry key code 0, so the view can recognise them only by their text. sendEvent
// delivers before returning, which lets the event live on the stack.
void Type(CSumvelleView& view, const QString& text) {
    for (QChar c : text) {
        const bool enter = c == QLatin1Char('\n');
        QKeyEvent press(QEvent::KeyPress, enter ? Qt::Key_Return : 0, Qt::NoModifier,
                        enter ? QStringLiteral("\r") : QString(c));
        QApplication::sendEvent(&view, &press);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    // Creates missing parent folders as well. The result is not checked here; a folder that could
    // not be made shows up as a failed save below.
    QDir().mkpath(folder);
    struct Shot {
        int paper;
        const char* name;
        bool scratchpad;
    };
    const Shot shots[] = {{PaperGray, "tape-gray", false},
                          {PaperYellow, "tape-yellow", false},
                          {PaperWhite, "tape-white", false},
                          {PaperNone, "tape-no-paper", false},
                          {PaperYellow, "scratchpad-yellow", true}};
    int failures = 0;
    for (const Shot& shot : shots) {
        // A new document and view per picture keep text, caret and scroll position from carrying
        // over. The view is declared second, so it is destroyed before the document it points to.
        CSumvelleDoc doc(nullptr, shot.scratchpad);
        CSumvelleView view(&doc);
        view.SetPaperOverride(shot.paper);
        view.resize(560, 520);
        view.show();
        view.setFocus();
        Type(view, QStringLiteral("Household budget, March\n"
                                  "Rent = 1250\n"
                                  "+Rent+312.40+89.90+64\n"
                                  "+15%\n"
                                  "-200 refund\n"
                                  "Share = 3\n"
                                  "/Share\n"
                                  "Rate = 1.08 *\n"
                                  "+4.20 coffee"));
        // The caret on the first result shows the result box.
        int result = -1;
        // Takes the line after the first separator: a separator at index 5 gives 6. Starting at 1
        // keeps i - 1 valid.
        for (int i = 1; i < doc.tape().LineCount() && result < 0; ++i)
            if (doc.tape().Line(i - 1)->kind == sv::LineKind::Separator) result = i;
        doc.MoveCaretTo(std::max(0, result), 1);
        if (shot.paper == PaperWhite) doc.SelectRange({4, 3}, {6, 8});  // one picture shows a selection
        // Returns to the top in case moving the caret or selecting scrolled the view.
        view.verticalScrollBar()->setValue(0);
        view.UpdateCaret();
        const QImage image = view.RenderToImage();
        const QString path = folder + QLatin1Char('/') + QLatin1String(shot.name) + QStringLiteral(".png");
        // The .png suffix selects the format. A failed save is counted and the remaining pictures
        // are still made.
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    }
    return failures ? 1 : 0;
}
