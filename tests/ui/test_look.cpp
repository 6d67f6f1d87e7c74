// How the frame looks: colours, icons, the status bar, the ribbon's menu buttons
// and key tips, the first window, and faults seen only on screen.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/commands.h"
#include "app/icons.h"
#include "app/main_frame.h"
#include "app/ribbon.h"
#include "app/status_bar.h"
#include "app/styles.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "settings/config.h"
#include "support/fixture.h"

using namespace sv;
using namespace cmd;

namespace {

// The styles that the contrast and icon tests run through. A new style is covered by those tests
// only once it is listed here.
constexpr int kLooks[] = {styles::Blue, styles::Black, styles::Silver, styles::Windows7};

// A shown main window over its own two documents, for tests that look at widgets. The frame is
// built on a reference to docs, so docs is declared first: members are destroyed in reverse order
// and the frame goes before the documents it works on.
struct Frame {
    CDocManager docs;
    std::unique_ptr<CMainFrame> frame;
    CSumvelleDoc* doc = nullptr;

    // The result of the wait for activation is dropped on purpose: a platform that never activates
    // the window should not stop the tests that need no focus.
    Frame() {
        frame = std::make_unique<CMainFrame>(docs);
        docs.NewDocument(true);
        doc = docs.NewDocument();
        frame->show();
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame.get());
        Settle();
    }
    // Clears the modified flags before closing, so that no question about unsaved text holds up
    // the end of a test.
    ~Frame() {
        for (CSumvelleDoc* d : docs.documents()) d->SetModifiedFlag(false);
        frame->close();
    }
    // Pending events come first, because they may change the state that UpdateCommandUI then turns
    // into enabled, checked and labelled buttons.
    void Settle() {
        QCoreApplication::processEvents();
        frame->UpdateCommandUI();
    }
};

// Where a tool button draws its label, in the ribbon's coordinates.
QRect LabelRect(CRibbonBar* ribbon, QToolButton* b) {
    // Starts from the whole button and cuts off the icon's part. With a 16 pixel icon beside the
    // text the label begins at x = 21; with a 32 pixel icon above it, at y = 36. A button that
    // matches neither case counts as label all over.
    QRect r = b->rect();
    if (b->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !b->icon().isNull())
        r.setLeft(b->iconSize().width() + 5);
    else if (b->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
        r.setTop(b->iconSize().height() + 4);
    return QRect(b->mapTo(ribbon, r.topLeft()), r.size());
}

}  // namespace

class TestLook : public QObject {
    Q_OBJECT
    test::UiFixture fixture;

private slots:
    void initTestCase() { fixture.Start(); }
    // Config() is shared by all tests in this program, so each one starts from cleared storage,
    // defaults and a fresh load, whatever the test before it set.
    void init() {
        fixture.ClearSettings();
        Config().SetDefaults();
        Config().Load();
    }
    void cleanup() { fixture.CheckNoDialogs(); }

    // 4.5:1 is the WCAG AA minimum for text of normal size. The failure text names style, pair and
    // both colours, so a bad pair can be found without a debugger.
    void everyStyleReadsAtContrastAA() {
        for (int look : kLooks)
            for (const styles::ColourPair& p : styles::ColourPairs(look)) {
                const double ratio = styles::ContrastRatio(p.fore, p.back);
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("style %1, %2: %3 on %4 is %5:1")
                                                      .arg(look)
                                                      .arg(QLatin1String(p.what), p.fore.name(),
                                                           p.back.name())
                                                      .arg(ratio, 0, 'f', 2)));
            }
        // The formula itself: black on white is 21:1, a colour on itself 1:1.
        QCOMPARE(styles::ContrastRatio(Qt::black, Qt::white), 21.0);
        // Grey on itself gives equal luminances, so the ratio is exactly 1. QCOMPARE allows
        // doubles a tiny relative difference, which absorbs rounding in the formula.
        QCOMPARE(styles::ContrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
    }

    void everyRibbonButtonHasAnIconInEveryStyle() {
        Frame f;
        for (int look : kLooks) {
            f.frame->ApplyStyle(look);
            f.Settle();
            // Goes through the buttons of all pages, shown or not, since an icon can be asked for
            // without its button being visible.
            for (QToolButton* b : f.frame->ribbon()->buttons()) {
                // Commands only: not the parts of the tab bar or the Find box.
                if (!b->defaultAction() && !b->property("commandId").isValid()) continue;
                QVERIFY2(!b->icon().pixmap(16).isNull() && !b->icon().pixmap(32).isNull(),
                         qPrintable(QStringLiteral("style %1: no icon on '%2'").arg(look).arg(b->text())));
            }
        }
        // Our own drawings take the style's ink; their lines fall on whole pixels at 1x.
        QVERIFY(icons::OwnSvg(ID_PAPER, false, styles::IconInk(styles::Black)) !=
                icons::OwnSvg(ID_PAPER, false, styles::IconInk(styles::Blue)));
        // Both sampled pixels must be fully opaque. A line that fell between two pixels would be
        // smoothed over both and give an alpha below 255.
        const QImage groups = icons::Command(ID_TAB_GROUPS_2, styles::Blue).pixmap(16).toImage();
        QCOMPARE(qAlpha(groups.pixel(8, 9)), 255);
        QCOMPARE(qAlpha(groups.pixel(1, 9)), 255);
    }

    void statusTipsMoveNothingOnTheStatusBar() {
        Frame f;
        f.doc->TypeText(QStringLiteral("12\n+30\n"));
        f.Settle();
        CSumvelleStatusBar* bar = static_cast<CSumvelleStatusBar*>(f.frame->statusBar());
        QWidget* parts[] = {bar->resultPane(), bar->fontSizePane(), bar->slider()};
        QList<QRect> before;
        // Positions are taken relative to the status bar, so a move of the window itself would not
        // count as a change.
        for (QWidget* w : parts) before << QRect(w->mapTo(bar, QPoint()), w->size());
        // QMainWindow answers this event by showing the text as a temporary message. QStatusBar
        // hides its ordinary widgets during such a message and keeps the permanent ones, hence the
        // check for visibility as well as for position.
        QStatusTipEvent tip(QStringLiteral("A long status tip that would push everything aside"));
        QApplication::sendEvent(f.frame.get(), &tip);
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(parts[i]->isVisible());
            QCOMPARE(QRect(parts[i]->mapTo(bar, QPoint()), parts[i]->size()), before[i]);
        }
    }

    void menuButtonsLoseTheirFrameWhenTheMenuCloses() {
        Frame f;
        QToolButton* style = f.frame->ribbon()->FindButton(ID_STYLE);
        QVERIFY(style && style->menu());
        // Parks the pointer near the bottom edge, away from the button, so that real hovering
        // cannot set the attribute again.
        QCursor::setPos(f.frame->mapToGlobal(QPoint(f.frame->width() / 2, f.frame->height() - 5)));
        style->setAttribute(Qt::WA_UnderMouse, true);
        // showMenu() returns only after the menu has closed, so the close is queued beforehand and
        // runs inside the menu's own event loop. Without it the test would hang on the next line.
        QTimer::singleShot(0, style->menu(), [&] { style->menu()->close(); });
        style->showMenu();
        QTRY_VERIFY(!style->testAttribute(Qt::WA_UnderMouse));
        QVERIFY(!style->isDown());
    }

    void keyTipsLeaveEveryLabelReadable() {
        Frame f;
        CRibbonBar* ribbon = f.frame->ribbon();
        for (int c = 0; c < ribbon->categoryCount(); ++c) {
            ribbon->SetCurrentCategory(c);
            f.Settle();
            ribbon->ShowKeyTips(true);
            QVERIFY(!ribbon->keyTipLabels().isEmpty());
            for (QLabel* tip : ribbon->keyTipLabels()) {
                for (QToolButton* b : ribbon->buttons()) {
                    // Buttons of the other pages are hidden and cannot be covered; those without
                    // text have no label to protect.
                    if (!b->isVisible() || b->text().isEmpty()) continue;
                    QVERIFY2(!tip->geometry().intersects(LabelRect(ribbon, b)),
                             qPrintable(QStringLiteral("tip %1 covers '%2'").arg(tip->text(), b->text())));
                }
                // Panel titles are found by their object name, so renaming that object would
                // silently leave this loop with nothing to check. The tip's geometry is compared
                // in ribbon coordinates, which needs the tips to be direct children of the ribbon.
                for (QLabel* title : ribbon->findChildren<QLabel*>(QStringLiteral("ribbonPanelTitle"))) {
                    if (!title->isVisible()) continue;
                    const QRect r(title->mapTo(ribbon, QPoint()), title->size());
                    QVERIFY2(!tip->geometry().intersects(r),
                             qPrintable(QStringLiteral("tip %1 covers '%2'").arg(tip->text(), title->text())));
                }
            }
            ribbon->ShowKeyTips(false);
        }
    }

    void firstWindowFitsTheScreenCentred() {
        Frame f;
        const QRect area = f.frame->screen()->availableGeometry();
        const QRect frame = f.frame->geometry();
        // Two thirds of the screen or more (a small screen gets more), never beyond it
        // (but for the few pixels of a window frame the platform adds).
        QVERIFY2(frame.width() >= area.width() * 2 / 3 - 2 && frame.height() >= area.height() * 2 / 3 - 2 &&
                     area.adjusted(-4, -4, 4, 4).contains(frame),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on %5,%6 %7x%8").arg(frame.x()).arg(frame.y())
                                .arg(frame.width()).arg(frame.height()).arg(area.x()).arg(area.y())
                                .arg(area.width()).arg(area.height())));
        // Two pixels of slack cover the rounding when the window and the free area differ by an
        // odd number of pixels.
        QVERIFY(std::abs(frame.center().x() - area.center().x()) <= 2);
        QVERIFY(std::abs(frame.center().y() - area.center().y()) <= 2);
        // The tape takes what the panes leave, and that is the most.
        const int tape = f.frame->centralWidget()->width();
        for (int pane : {int(CMainFrame::IDC_NUMPAD), int(CMainFrame::IDC_VARIABLES)})
            QVERIFY2(tape > f.frame->pane(pane)->width(),
                     qPrintable(QStringLiteral("tape %1, pane %2").arg(tape).arg(f.frame->pane(pane)->width())));
    }

    // The casts give each value the type declared for the column; QTest refuses a row whose type
    // differs.
    void formatChangeDropsTheFindSelection_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("decimals") << int(ID_DECIMALS_0);
        QTest::newRow("indentation") << int(ID_INDENTATION_16);
    }
    // Accepts either no selection or one that still covers exactly the found word. What must not
    // happen is that the text shifts in its line while the selection keeps its old columns and so
    // covers other characters.
    void formatChangeDropsTheFindSelection() {
        QFETCH(int, command);
        Frame f;
        f.doc->TypeText(QStringLiteral("Rent = 1100\n3200 salary\n-Rent rent\n"));
        f.frame->findBox()->setText(QStringLiteral("salary"));
        QVERIFY(f.frame->OnCommand(ID_FIND_NEXT));
        QCOMPARE(QString::fromStdU16String(f.doc->tape().GetSelectedText(u"\n")), QStringLiteral("salary"));
        QVERIFY(f.frame->OnCommand(command));
        const sv::Tape& t = f.doc->tape();
        QVERIFY2(!t.HasSelection() || t.GetSelectedText(u"\n") == u"salary",
                 qPrintable(QString::fromStdU16String(t.GetSelectedText(u"\n"))));
    }

    void ribbonCopyStaysEnabledWithFocusInTheFindBox() {
        Frame f;
        f.doc->TypeText(QStringLiteral("note\n"));
        f.frame->findBox()->setFocus();
        QTRY_VERIFY(f.frame->findBox()->hasFocus());
        f.Settle();
        QVERIFY(!f.frame->action(ID_EDIT_COPY)->isEnabled());
        // Enter finds and selects in the tape; the focus stays in the box.
        f.frame->findBox()->setText(QStringLiteral("note"));
        QTest::keyClick(f.frame->findBox(), Qt::Key_Return);
        QVERIFY(f.doc->tape().HasSelection());
        // No Settle() here: the frame has to notice the new selection and refresh its commands by
        // itself, within the time QTRY_VERIFY allows.
        QTRY_VERIFY(f.frame->action(ID_EDIT_COPY)->isEnabled());
        QVERIFY(f.frame->ribbon()->FindButton(ID_EDIT_COPY)->isEnabled());
    }
};

QTEST_MAIN(TestLook)
#include "test_look.moc"
