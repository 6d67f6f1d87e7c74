/*
 * Drives a real main window with clicks, key presses and direct commands, and checks what they do
 * to documents, settings and widgets. Most commands are rows in one table: for each row a test
 * builds a fresh Harness, arranges the state, presses the ribbon or the key, lets the window
 * settle and asks the row for its verdict. The tests after it follow longer paths, such as a
 * restart or a save and reopen. Settings and the fixture's messages outlive a single test, so both
 * are reset around each one. Answers to questions must be queued before the command that asks
 * them.
 */
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/commands.h"
#include "app/main_frame.h"
#include "app/ribbon.h"
#include "app/status_bar.h"
#include "app/styles.h"
#include "app/tab_groups.h"
#include "app/tray_icon.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "resources/string_table.h"
#include "settings/config.h"
#include "support/fixture.h"
#include "view/sumvelle_view.h"

using namespace sv;
using namespace cmd;

namespace {

// Lines are joined with a plain newline, so the text compares equal on any platform.
QString TapeText(const CSumvelleDoc* doc) {
    return QString::fromStdU16String(doc->tape().GetText(u"\n"));
}

// One folder serves the whole run, since the static is created on the first call. The same name
// therefore gives the same path, which lets a row's arrange and verify steps name a file
// separately and still mean the same one. Files stay until the program ends, so rows that save
// should use different names.
QString TempFile(const char* name) {
    static QTemporaryDir dir;
    return dir.filePath(QLatin1String(name));
}

// SUMVELLE_FIXTURES must be defined as a string literal, because it is joined to the rest of the
// path at compile time. Tests compare the result with pathName() of the opened document.
QString Household() {
    return QFileInfo(QStringLiteral(SUMVELLE_FIXTURES "/../../examples/household.smvl"))
        .absoluteFilePath();
}

// A frame over its own documents: the Scratchpad first, then one document.
struct Harness {
    // Declared before the frame, which works on it by reference and must be gone first.
    CDocManager docs;
    std::unique_ptr<CMainFrame> frame;
    CSumvelleDoc* pad = nullptr;
    CSumvelleDoc* doc = nullptr;

    // Without a document only the Scratchpad exists and doc stays null, so a test that passes
    // false must not touch doc. The frame comes before the documents, so that they are created
    // with a window already there to show them.
    explicit Harness(bool withDocument = true) {
        frame = std::make_unique<CMainFrame>(docs);
        pad = docs.NewDocument(true);
        if (withDocument) doc = docs.NewDocument();
        frame->show();
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame.get());
        Settle();
    }
    ~Harness() {
        // Unsaved test documents are dropped without a question.
        for (CSumvelleDoc* d : docs.documents()) d->SetModifiedFlag(false);
        // The frame is destroyed here and not left to the member order, while the documents are
        // still alive. After the exit command the list is already empty and the loop above has
        // nothing to do.
        frame->close();
        frame.reset();
    }
    // Call this after a change made behind the window's back and before reading enabled states,
    // check marks or labels; UpdateCommandUI brings those into line with the documents.
    void Settle() {
        QCoreApplication::processEvents();
        frame->UpdateCommandUI();
    }
    // Hands the text to the active document directly, with no key events. Shortcuts and key tips
    // therefore never see it, and the focus does not matter.
    void Type(const QString& text) {
        frame->activeDocument()->TypeText(text);
        Settle();
    }
    QAction* Action(int id) const { return frame->action(id); }
};

// The ribbon button or menu button item of a command, made reachable (its page
// shown) and pressed the way a user would.
bool PressOnRibbon(CMainFrame& frame, int id, QString* why) {
    CRibbonBar* ribbon = frame.ribbon();
    QAction* action = frame.action(id);
    // The comparison with the default action matters: a button found for the id may only open a
    // menu, and clicking that would not run the command. Such ids fall through to the menu search
    // below.
    if (QToolButton* button = ribbon->FindButton(id); button && button->defaultAction() == action) {
        // Tries the pages in turn until the button shows. The page found stays current, and on a
        // minimised ribbon the button may never become visible, which is reported as a failure.
        for (int c = 0; c < ribbon->categoryCount(); ++c) {
            ribbon->SetCurrentCategory(c);
            if (button->isVisible()) break;
        }
        if (!button->isVisible() || !button->isEnabled()) {
            *why = QStringLiteral("button not visible or disabled");
            return false;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    // Menu items: the menu of a ribbon menu button or of the application button.
    QList<QMenu*> menus{ribbon->applicationMenu()};
    // The search covers the application menu, the menus of ribbon buttons and one level of
    // submenus in the application menu. An item nested deeper would be reported as not on the
    // ribbon.
    for (QToolButton* b : ribbon->buttons())
        if (b->menu()) menus.append(b->menu());
    for (QAction* a : ribbon->applicationMenu()->actions())
        if (a->menu()) menus.append(a->menu());
    for (QMenu* menu : menus) {
        if (!menu->actions().contains(action)) continue;
        // Sends the signal an opening menu would send, so that handlers which refresh items on
        // opening run without a popup on screen. The action must already be in the menu by then,
        // as membership is tested first.
        emit menu->aboutToShow();
        // trigger() on a disabled action does nothing and says nothing, so the state is checked
        // here to give a clear reason instead of a missing effect later.
        if (!action->isEnabled()) {
            *why = QStringLiteral("menu item disabled");
            return false;
        }
        action->trigger();
        return true;
    }
    // A line edit can carry actions of its own, shown as small buttons inside it. The clear button
    // of the Find box is reached this way.
    if (QLineEdit* box = frame.findBox(); box->actions().contains(action)) {
        action->trigger();
        return true;
    }
    *why = QStringLiteral("command %1 is not on the ribbon").arg(id);
    return false;
}

// For callers that only want a yes or no inside QVERIFY; the reason for a failure goes to the test
// log.
bool PressOnRibbonId(CMainFrame& frame, int id) {
    QString why;
    const bool ok = PressOnRibbon(frame, id, &why);
    if (!ok) qWarning("%s", qPrintable(why));
    return ok;
}

// One row of the command table: how to prepare, how to press and how to judge. The functions
// receive the Harness as an argument because the table is built once, while each row runs in a
// window of its own.
struct CommandCase {
    const char* name;
    int id;
    QKeySequence key;  // empty: pressed on the ribbon
    // May be null when a fresh window already is the right starting point.
    std::function<void(Harness&)> arrange;
    // Returns an empty text when the effect is there, else what is wrong.
    std::function<QString(Harness&)> verify;
    // With 0 or 1 the action's check mark is compared after the press; 1 suits options and the
    // chosen item of a group.
    int checked = -1;  // -1: no check mark expected either way
};

// The text is built by the caller even when the check passes, so an expression used in it must be
// valid in both cases.
QString Expect(bool ok, const QString& what) {
    return ok ? QString() : what;
}

// One row per command; kept one case to a few lines.
// clang-format off
const QList<CommandCase>& CommandCases() {
    // Built on the first call and kept for the whole run, so the index in a test row keeps
    // pointing at the same case. Fields left out at the end of a row take their defaults, which
    // means no check mark is compared.
    static const QList<CommandCase> cases = {
        {"paste", cmd::ID_EDIT_PASTE, {}, [](Harness&) { QGuiApplication::clipboard()->setText("+ 7"); },
         [](Harness& h) { return Expect(TapeText(h.doc).contains('7'), "pasted text missing: " + TapeText(h.doc)); }},
        {"cut by Shift+Delete", cmd::ID_EDIT_CUT, QKeySequence(Qt::SHIFT | Qt::Key_Delete),
         [](Harness& h) {
             // Cut needs a selection to be enabled, and the test checks that before pressing the
             // key.
             h.Type("remember the milk");
             h.doc->editor().tape().SelectAll();
         },
         [](Harness& h) {
             // Both halves are needed: text that only reached the clipboard was copied, and text
             // that only vanished was deleted.
             return Expect(QGuiApplication::clipboard()->text().contains("milk") && !TapeText(h.doc).contains("milk"),
                           "cut failed");
         }},
        {"copy by Ctrl+Insert", cmd::ID_EDIT_COPY, QKeySequence(Qt::CTRL | Qt::Key_Insert),
         [](Harness& h) {
             h.Type("copy me");
             h.doc->editor().tape().SelectAll();
         },
         [](Harness&) { return Expect(QGuiApplication::clipboard()->text().contains("copy me"), "not copied"); }},
        {"undo", cmd::ID_EDIT_UNDO, QKeySequence(Qt::CTRL | Qt::Key_Z), [](Harness& h) { h.Type("abc"); },
         [](Harness& h) { return Expect(TapeText(h.doc).isEmpty(), "undo left " + TapeText(h.doc)); }},
        {"redo", cmd::ID_EDIT_REDO, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
         [](Harness& h) {
             // Typing and then undoing leaves one step to redo; without it the command would be
             // disabled and the row would fail before the key is sent.
             h.Type("abc");
             h.doc->Undo();
         },
         [](Harness& h) { return Expect(TapeText(h.doc) == "abc", "redo gave " + TapeText(h.doc)); }},
        {"select all", cmd::ID_EDIT_SELECT_ALL, QKeySequence(Qt::CTRL | Qt::Key_A), [](Harness& h) { h.Type("abc"); },
         [](Harness& h) { return Expect(h.doc->tape().HasSelection(), "nothing selected"); }},
        {"two tab groups", ID_TAB_GROUPS_2, {}, nullptr,
         [](Harness& h) { return Expect(h.frame->tabGroupCount() == 2, "groups: " + QString::number(h.frame->tabGroupCount())); }, 1},
        {"three tab groups", ID_TAB_GROUPS_3, {}, nullptr,
         [](Harness& h) { return Expect(h.frame->tabGroupCount() == 3, "not three groups"); }, 1},
        {"one tab group", ID_TAB_GROUPS_1, {}, [](Harness& h) { h.frame->SetTabGroupCount(3); },
         [](Harness& h) { return Expect(h.frame->tabGroupCount() == 1, "not one group"); }, 1},
        {"text editor mode", cmd::ID_TEXT_EDITOR_MODE, {}, nullptr,
         [](Harness& h) { return Expect(!h.doc->tape().calculatorMode, "still calculator mode"); }, 1},
        {"calculator mode", cmd::ID_CALCULATOR_MODE, {}, [](Harness& h) { h.doc->editor().tape().SetCalculatorMode(false); },
         [](Harness& h) { return Expect(h.doc->tape().calculatorMode, "still text mode"); }, 1},
        {"find puts the focus in the box", ID_EDIT_FIND, QKeySequence(Qt::CTRL | Qt::Key_F),
         [](Harness& h) { h.frame->ribbon()->SetMinimized(true); },
         [](Harness& h) {
             // Starts from a minimised ribbon, where the box cannot be reached, so the command has
             // to open the ribbon as well as move the focus.
             return Expect(QApplication::focusWidget() == h.frame->findBox() && !h.frame->ribbon()->IsMinimized(),
                           "focus not in the Find box or ribbon still minimised");
         }},
        {"find next by F3", ID_FIND_NEXT, QKeySequence(Qt::Key_F3),
         [](Harness& h) {
             h.Type("rent\nfood\nrent");
             h.doc->editor().tape().SetCaret(0, 0);
             h.frame->findBox()->setText("RENT");
         },
         [](Harness& h) {
             return Expect(h.doc->tape().caretLine == 2 && h.doc->tape().HasSelection() &&
                               QApplication::focusWidget() == h.frame->activeView(),
                           "not found on line 2 with the focus in the tape");
         }},
        {"find previous by Shift+F3", ID_FIND_PREVIOUS, QKeySequence(Qt::SHIFT | Qt::Key_F3),
         [](Harness& h) {
             h.Type("rent\nfood\nrent");
             h.doc->editor().tape().SetCaret(1, 0);
             h.frame->findBox()->setText("rent");
         },
         [](Harness& h) { return Expect(h.doc->tape().caretLine == 0, "previous match not on line 0"); }},
        {"clear button of the Find box", ID_FIND_CLEAR, {}, [](Harness& h) { h.frame->findBox()->setText("x"); },
         [](Harness& h) {
             return Expect(h.frame->findBox()->text().isEmpty() && QApplication::focusWidget() == h.frame->findBox(),
                           "box not emptied or not focused");
         }},
        {"5 decimals", ID_DECIMALS_0 + 5, {}, nullptr,
         [](Harness& h) {
             // The command id is the base plus the number of decimals. The setting, both open
             // documents and the button's label must all follow, so a change that reaches only the
             // active document fails.
             return Expect(Config().Decimals == 5 && h.doc->tape().decimals == 5 && h.pad->tape().decimals == 5 &&
                               h.frame->ribbon()->FindButton(ID_DECIMALS)->text() == "Decimals: 5",
                           "decimals not applied to every document and label");
         }, 1},
        {"indentation 12", ID_INDENTATION_8 + 4, {}, nullptr,
         [](Harness& h) {
             // The items start at 8 characters, so base + 4 means 8 + 4 = 12.
             return Expect(Config().Feed == 12 && h.doc->tape().indentation == 12 &&
                               h.frame->ribbon()->FindButton(ID_INDENTATION)->text() == "Indentation: 12",
                           "indentation not applied");
         }, 1},
        {"round all", ID_ROUND_ALL, {}, nullptr,
         [](Harness& h) {
             // The three rounding commands share two flags: all sets both, results sets only
             // RoundResults, nothing clears both. The other two check marks must go out, as only
             // one choice can hold.
             return Expect(Config().RoundLines && Config().RoundResults && h.doc->tape().roundLines &&
                               h.frame->ribbon()->FindButton(ID_ROUNDING)->text() == "Round All" &&
                               !h.Action(ID_ROUND_NOTHING)->isChecked() && !h.Action(ID_ROUND_RESULTS)->isChecked(),
                           "round all not set alone");
         }, 1},
        {"round nothing clears both flags", ID_ROUND_NOTHING, {}, nullptr,
         [](Harness& h) {
             return Expect(!Config().RoundLines && !Config().RoundResults && !h.doc->tape().roundResults &&
                               h.frame->ribbon()->FindButton(ID_ROUNDING)->text() == "Round Nothing",
                           "flags still set");
         }, 1},
        {"round results", ID_ROUND_RESULTS, {}, nullptr,
         [](Harness&) { return Expect(!Config().RoundLines && Config().RoundResults, "wrong flags"); }, 1},
        {"black style", ID_STYLE_BLACK, {}, nullptr,
         [](Harness& h) {
             return Expect(Config().ApplicationLook == 216 &&
                               h.frame->palette().color(QPalette::Window) == styles::Palette(216).color(QPalette::Window) &&
                               h.frame->ribbon()->applicationButton()->text() == "&File",
                           QStringLiteral("black style not applied: %1 %2 '%3'")
                               .arg(Config().ApplicationLook)
                               .arg(h.frame->palette().color(QPalette::Window).name(),
                                    h.frame->ribbon()->applicationButton()->text()));
         }, 1},
        {"windows 7 style has no File label", ID_STYLE_WINDOWS7, {}, nullptr,
         [](Harness& h) {
             // This style shows only an icon, so there is no "&File" text to supply a name or a
             // shortcut. The accessible name and Alt+F have to be present without it.
             QToolButton* b = h.frame->ribbon()->applicationButton();
             return Expect(Config().ApplicationLook == 219 && b->text().isEmpty() &&
                               b->toolButtonStyle() == Qt::ToolButtonIconOnly &&
                               QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name) == "File" &&
                               b->shortcut() == QKeySequence(Qt::ALT | Qt::Key_F),
                           QStringLiteral("windows 7 style not applied: '%1'").arg(b->text()));
         }, 1},
        {"silver style", ID_STYLE_SILVER, {}, nullptr,
         [](Harness&) { return Expect(Config().ApplicationLook == 217, "not silver"); }, 1},
        {"blue style", ID_STYLE_BLUE, {}, [](Harness& h) { h.frame->ApplyStyle(216); },
         [](Harness&) { return Expect(Config().ApplicationLook == 215, "not blue"); }, 1},
        {"gray paper", ID_PAPER_GRAY, {}, nullptr,
         [](Harness& h) { return Expect(Config().PaperBackgroundResId == 355 && h.frame->activeView()->paper() == 355, "not gray"); }, 1},
        {"white paper", ID_PAPER_WHITE, {}, nullptr,
         [](Harness&) { return Expect(Config().PaperBackgroundResId == 357, "not white"); }, 1},
        {"no paper", ID_PAPER_NONE, {}, nullptr,
         [](Harness&) { return Expect(Config().PaperBackgroundResId == 358, "paper still shown"); }, 1},
        {"yellow paper", ID_PAPER_YELLOW, {}, [](Harness& h) { h.frame->SetPaper(355); },
         [](Harness&) { return Expect(Config().PaperBackgroundResId == 356, "not yellow"); }, 1},
        {"negative number colour", ID_COLOR_NEGATIVE, {},
         [](Harness& h) { h.frame->colorDialog = [](const QColor&) { return QColor(0x12, 0x34, 0x56); }; },
         [](Harness&) { return Expect(Config().TextColorNegativeNumber == 0x563412, "colour not stored as COLORREF"); }},
        {"cancelled colour dialog changes nothing", ID_COLOR_COMMENT, {},
         [](Harness& h) { h.frame->colorDialog = [](const QColor&) { return QColor(); }; },
         [](Harness&) { return Expect(Config().TextColorComment == 0x007000, "colour changed"); }},
        {"reset colours", ID_COLORS_RESET, {}, [](Harness&) { Config().TextColorVariable = 0x123456; },
         [](Harness&) { return Expect(Config().TextColorVariable == 0x800000, "not reset"); }},
        {"english, no restart", ID_LANGUAGE_ENGLISH, {}, nullptr,
         [](Harness&) { return Expect(Config().Language == 9, "language not stored"); }, 1},
        {"tray icon option", ID_OPTION_TRAY_ICON, {},
         [](Harness&) { CTrayIcon::availabilityHook = [] { return true; }; },
         [](Harness&) {
             // Reads the option first and then takes back the hook and the setting before
             // returning. The hook is static, so it would otherwise still be in place for the rows
             // that follow.
             const bool on = Config().ShowTrayIcon;
             CTrayIcon::availabilityHook = nullptr;
             Config().ShowTrayIcon = false;
             return Expect(on, "not on");
         }, 1},
        {"run at startup option", ID_OPTION_RUN_AT_STARTUP, {}, nullptr,
         [](Harness&) { return Expect(Config().RunAtStartup, "not on"); }, 1},
        {"update check option", ID_OPTION_CHECK_UPDATES, {}, nullptr,
         [](Harness&) { return Expect(Config().CheckForUpdates, "still off"); }, 1},
        {"toggle ribbon", ID_TOGGLE_RIBBON, {}, nullptr,
         [](Harness& h) { return Expect(h.frame->ribbon()->IsMinimized(), "ribbon not minimised"); }},
        {"always on top", ID_ALWAYS_ON_TOP, {}, nullptr,
         [](Harness& h) {
             // Qt hides a window when its flags change, so the frame has to show itself again;
             // isVisible() catches a window that went topmost and disappeared.
             return Expect(Config().AlwaysOnTop && (h.frame->windowFlags() & Qt::WindowStaysOnTopHint) &&
                               h.frame->isVisible(),
                           "not topmost");
         }, 1},
        {"new by Ctrl+N", ID_FILE_NEW, QKeySequence(Qt::CTRL | Qt::Key_N), nullptr,
         [](Harness& h) { return Expect(h.docs.documents().size() == 3 && h.frame->activeDocument() == h.docs.documents().last(), "no new active document"); }},
        {"new from quick access", ID_FILE_NEW, {}, nullptr,
         [](Harness& h) { return Expect(h.docs.documents().size() == 3, "no new document"); }},
        {"save by Ctrl+S", ID_FILE_SAVE, QKeySequence(Qt::CTRL | Qt::Key_S),
         [](Harness& h) {
             // The hook answers in place of the file dialog, which would wait for a user. Typing
             // first gives the document a change, so the cleared modified flag proves something.
             h.docs.fileNameHook = [](bool, CSumvelleDoc*) { return TempFile("saved.smvl"); };
             h.Type("+ 1");
         },
         [](Harness& h) {
             return Expect(QFile::exists(TempFile("saved.smvl")) && !h.doc->IsModified(), "not saved");
         }},
        {"save as", ID_FILE_SAVE_AS, {},
         [](Harness& h) { h.docs.fileNameHook = [](bool, CSumvelleDoc*) { return TempFile("other.smvl"); }; },
         [](Harness& h) { return Expect(h.doc->pathName() == TempFile("other.smvl"), "not saved under the name"); }},
        {"open by Ctrl+O", ID_FILE_OPEN, QKeySequence(Qt::CTRL | Qt::Key_O),
         [](Harness& h) { h.docs.fileNameHook = [](bool, CSumvelleDoc*) { return Household(); }; },
         [](Harness& h) {
             // Three documents: the Scratchpad, the empty document and the opened file, which has
             // to be added and not replace one of them.
             return Expect(h.frame->activeDocument()->pathName() == Household() && h.docs.documents().size() == 3,
                           "not opened");
         }},
        {"recent file", ID_FILE_MRU_FIRST, {}, [](Harness& h) { h.docs.AddToRecentFiles(Household()); },
         [](Harness& h) { return Expect(h.frame->activeDocument()->pathName() == Household(), "not opened"); }},
        {"exit", ID_APP_EXIT, {}, nullptr,
         [](Harness& h) { return Expect(!h.frame->isVisible() && h.docs.documents().isEmpty(), "still open"); }},
        {"close", ID_FILE_CLOSE, {}, nullptr,
         [](Harness& h) { return Expect(h.docs.documents().size() == 1 && h.docs.documents().first() == h.pad, "not closed"); }},
        {"print", ID_FILE_PRINT, {}, nullptr, nullptr},
        {"quick print", ID_FILE_PRINT_DIRECT, {}, nullptr, nullptr},
        {"print preview by Ctrl+P", ID_FILE_PRINT_PREVIEW, QKeySequence(Qt::CTRL | Qt::Key_P), nullptr, nullptr},
        {"about", ID_APP_ABOUT, {}, nullptr, nullptr},
        {"reset window layout", ID_RESET_WINDOW_LAYOUT, {},
         [](Harness& h) {
             // Disturbs two panes in different ways, one hidden and one floating, so that the
             // reset must both show and dock.
             h.frame->pane(CMainFrame::IDC_VARIABLES)->hide();
             h.frame->pane(CMainFrame::IDC_NUMPAD)->setFloating(true);
         },
         [](Harness& h) {
             bool ok = true;
             for (int id : {CMainFrame::IDC_NUMPAD, CMainFrame::IDC_CUSTOM_BUTTONS, CMainFrame::IDC_VARIABLES}) {
                 QDockWidget* d = h.frame->pane(id);
                 // Keeps an earlier failure, so one pane out of place is enough to fail the row
                 // even if the later ones are right.
                 ok = ok && d->isVisible() && !d->isFloating() &&
                      h.frame->dockWidgetArea(d) == Qt::RightDockWidgetArea;
             }
             return Expect(ok, "panes not docked and shown at the right");
         }},
        {"next pane by F6", ID_NEXT_PANE, QKeySequence(Qt::Key_F6), nullptr,
         [](Harness& h) {
             // The focus may sit on any child of the pane, so the test asks for an ancestor and
             // does not name a certain key of the pad.
             return Expect(h.frame->pane(CMainFrame::IDC_NUMPAD)->isAncestorOf(QApplication::focusWidget()),
                           "focus not in the first pane");
         }},
    };
    return cases;
}
// clang-format on

}  // namespace

class TestMainFrame : public QObject {
    Q_OBJECT
    test::UiFixture fixture;

    // Clears the stored settings before loading, so that Load() cannot bring back what an earlier
    // test saved.
    void ResetSettings() {
        fixture.ClearSettings();
        Config().SetDefaults();
        Config().Load();
    }
    // Looks for the exact text of a string resource. It takes all waiting messages from the
    // fixture whether they match or not, so a second call in the same test sees only what came
    // after the first.
    bool SawMessage(int id) {
        const QString text = QString::fromStdU16String(strings::Get(id));
        for (const MsgBoxRequest& r : fixture.TakeMessages())
            if (r.text == text) return true;
        return false;
    }

private slots:
    void initTestCase() { fixture.Start(); }
    void init() { ResetSettings(); }
    // Messages a test did not read are dropped here, or SawMessage() in the next test could
    // mistake them for its own.
    void cleanup() {
        fixture.TakeMessages();
        fixture.CheckNoDialogs();
    }

    // A row carries only an index, because CommandCase holds functions and is no type that QTest
    // could store in a column.
    void everyCommandActsThroughRibbonOrKey_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < CommandCases().size(); ++i) QTest::newRow(CommandCases()[i].name) << i;
    }
    // The order matters: the command must exist and be enabled before it is pressed, so that a row
    // fails with the real cause and not with a missing effect.
    void everyCommandActsThroughRibbonOrKey() {
        QFETCH(int, index);
        const CommandCase& c = CommandCases()[index];
        Harness h;
        if (c.arrange) c.arrange(h);
        h.Settle();
        QAction* action = h.Action(c.id);
        QVERIFY2(action, "no action for the command");
        QVERIFY2(action->isEnabled(), "command disabled before it was used");
        // Both commands ask a question while they run, so the answer has to be waiting before the
        // press. IDYES confirms the reset; IDNO declines what the language change offers.
        if (c.id == ID_COLORS_RESET) fixture.QueueAnswers({IDYES});
        if (c.id == ID_LANGUAGE_ENGLISH) fixture.QueueAnswers({IDNO});
        if (c.key.isEmpty()) {
            QString why;
            QVERIFY2(PressOnRibbon(*h.frame, c.id, &why), qPrintable(why));
        } else {
            // Checks the action's own shortcuts first. This tells a key that is not assigned from
            // one that is assigned but has no effect.
            QVERIFY2(action->shortcuts().contains(c.key), "key not in the accelerator table");
            // Shortcuts have to work while the user is in the tape, so the focus is put there
            // before the key is sent. Some rows leave it elsewhere, for instance in the Find box.
            h.frame->activeView()->setFocus();
            if (c.id == ID_FIND_NEXT || c.id == ID_FIND_PREVIOUS) h.frame->activeView()->setFocus();
            QTest::keySequence(QApplication::focusWidget(), c.key);
        }
        h.Settle();
        if (c.verify) {
            const QString wrong = c.verify(h);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        } else {
            // Commands whose part comes later say so instead of doing nothing.
            QVERIFY2(SawMessage(IDS_NOT_YET_AVAILABLE), "no message");
        }
        if (c.checked >= 0) QCOMPARE(action->isChecked(), c.checked == 1);
    }

    void commandLabelsTipsAndKeyTips() {
        Harness h;
        CRibbonBar* r = h.frame->ribbon();
        QCOMPARE(r->categoryTitle(0), QStringLiteral("Start"));
        QCOMPARE(r->categoryTitle(1), QStringLiteral("Settings"));
        const std::pair<int, const char*> tips[] = {
            {cmd::ID_EDIT_PASTE, "V"}, {cmd::ID_EDIT_CUT, "X"},  {cmd::ID_EDIT_COPY, "C"},
            {cmd::ID_EDIT_UNDO, "Z"},  {cmd::ID_EDIT_REDO, "Y"}, {cmd::ID_EDIT_SELECT_ALL, "A"}};
        for (const auto& [id, tip] : tips) QCOMPARE(r->KeyTip(id), QString::fromLatin1(tip));
        // The leading space is part of the expected label; a label without it fails the
        // comparison.
        QCOMPARE(h.Action(cmd::ID_EDIT_CUT)->text(), QStringLiteral(" Cut"));
        QCOMPARE(h.Action(ID_ALWAYS_ON_TOP)->statusTip(),
                 QStringLiteral("If enabled the Sumvelle window is always on top"));
        QVERIFY(h.Action(ID_TAB_GROUPS_1)->toolTip().contains("1 Tab Group"));
        QCOMPARE(h.frame->findBox()->placeholderText(), QStringLiteral("Search"));
        QCOMPARE(h.frame->findBox()->width(), 120);
        // The indentation items are 8..16 characters; the stored value picks its item.
        QCOMPARE(h.Action(ID_INDENTATION_8)->text(), QStringLiteral("8 Characters"));
        QCOMPARE(h.Action(ID_INDENTATION_16)->text(), QStringLiteral("16 Characters"));
        // The base stands for 8 characters, so 8 + 2 = 10 is the item for the default.
        QVERIFY(h.Action(ID_INDENTATION_8 + 2)->isChecked());  // default Feed 10
        // Key tip mode: Alt alone shows the tips, a letter presses the button.
        h.frame->activeView()->setFocus();
        QTest::keyClick(h.frame->activeView(), Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(r->keyTipsShown());
        // This text reaches the document without key events, so the key tips stay up and the A on
        // the next line still acts as a key tip. It also gives Select All something to select.
        h.Type("keytip");
        QTest::keyClick(h.frame->activeView(), Qt::Key_A);
        QVERIFY(h.doc->tape().HasSelection());
        QVERIFY(!r->keyTipsShown());
    }

    void closeIsDisabledOnTheScratchpad() {
        Harness h;
        h.frame->ActivateScratchpad();
        h.Settle();
        QVERIFY(!h.Action(ID_FILE_CLOSE)->isEnabled());
        // Sends the command past the disabled button, since a shortcut or other code could do the
        // same. It must be refused with false, and both documents must remain.
        QVERIFY(!h.frame->OnCommand(ID_FILE_CLOSE));
        QCOMPARE(h.docs.documents().size(), 2);
    }

    void findBoxEnterKeepsFocusAndF3MovesIt() {
        Harness h;
        h.Type("rent 100\nfood\nRent 200");
        h.doc->editor().tape().SetCaret(0, 0);
        QLineEdit* box = h.frame->findBox();
        box->setFocus();
        QTest::keyClicks(box, "rent");
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(h.doc->tape().caretLine, 2);
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(h.doc->tape().caretLine, 0);
        QTest::keySequence(box, QKeySequence(Qt::Key_F3));
        QCOMPARE(h.doc->tape().caretLine, 2);
        QCOMPARE(QApplication::focusWidget(), h.frame->activeView());
        // Not found: message 1010, nothing moves.
        box->setText("salary");
        // "salary" occurs nowhere in the tape, so Find() returns false. The caret is compared
        // afterwards because a failed search must leave the place in the tape alone.
        QVERIFY(!h.frame->Find(true, true));
        QVERIFY(SawMessage(IDS_TEXT_NOT_FOUND));
        QCOMPARE(h.doc->tape().caretLine, 2);
    }

    void resetColoursAnsweredDontResetChangesNothing() {
        Harness h;
        Config().TextColorText = 0x0000AA;
        fixture.QueueAnswers({IDNO});
        h.frame->OnCommand(ID_COLORS_RESET);
        const QList<MsgBoxRequest> asked = fixture.TakeMessages();
        // Exactly one question is expected; a second one would have no queued answer. IDNO belongs
        // to the button labelled Don't Reset, so the relabelled buttons must keep their ids.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().text, QStringLiteral("Reset to default text colors?"));
        QCOMPARE(asked.first().buttonTexts, QStringList({"Reset", "Don't Reset"}));
        QCOMPARE(Config().TextColorText, 0x0000AAu);
    }

    void stylesAreFourDistinctPalettes() {
        QSet<QRgb> windows;
        // A set drops equal entries, so four entries at the end prove that no two styles share a
        // window colour.
        for (int look : {215, 216, 217, 219})
            windows.insert(styles::Palette(look).color(QPalette::Window).rgb());
        QCOMPARE(windows.size(), 4);
        // 218 lies between the styles but is none of them, and 0 is what an unset value could
        // hold. Both fall back to 215, the blue style, so a strange stored number still gives a
        // usable window.
        QCOMPARE(styles::Normalize(218), 215);
        QCOMPARE(styles::Normalize(0), 215);
    }

    void resultPaneCopiesAndLooksDisabledWhenEmpty() {
        Harness h;
        CResultPane* pane = h.frame->sumvelleStatusBar()->resultPane();
        QVERIFY(!pane->isEnabled());
        QVERIFY(pane->toolTip().contains(
            QKeySequence(Qt::Key_Control).toString(QKeySequence::NativeText)));
        // The empty line closes the block, so a result of 1200 + 34 = 1234 is there to be shown.
        h.Type("+ 1200\n+ 34\n\n");
        h.frame->activeView()->UpdateCaret();
        // The caret is moved on the tape itself, which bypasses the view, so UpdateCaret() has to
        // be called for the window to follow.
        h.doc->editor().tape().SetCaret(3, 0);
        h.frame->activeView()->UpdateCaret();
        h.Settle();
        QVERIFY2(pane->isEnabled(), qPrintable(TapeText(h.doc)));
        // Emptied first, so that a number left by an earlier test cannot pass for the copied one.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(pane, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), pane->text());
        // Only the last three digits are compared, as a thousands separator may stand after the 1.
        QVERIFY(pane->text().contains("234"));
    }

    // The slider counts whole points while the setting and the view's fonts count tenths: 18 on
    // the slider is stored as 180. The zoom button adds one point, giving 190.
    void fontSizeSliderSetsEveryView() {
        Harness h;
        CSumvelleStatusBar* bar = h.frame->sumvelleStatusBar();
        QCOMPARE(bar->slider()->minimum(), 8);
        QCOMPARE(bar->slider()->maximum(), 24);
        bar->slider()->setValue(18);
        QCOMPARE(Config().FontSize, 180u);
        QCOMPARE(bar->fontSizePane()->text(), QStringLiteral("Font Size: 18pt"));
        QCOMPARE(h.frame->activeView()->fonts().pointSize, 180);
        QTest::mouseClick(bar->zoomInButton(), Qt::LeftButton);
        QCOMPARE(Config().FontSize, 190u);
        // QSlider limits a value to its range, so 99 becomes 24 and is stored as 240.
        bar->slider()->setValue(99);
        QCOMPARE(Config().FontSize, 240u);
    }

    void minimumSizeIs300By400() {
        Harness h;
        // Asks for less than the minimum in both directions; Qt then uses the minimum size, so the
        // window must not end up smaller than 300 by 400.
        h.frame->resize(100, 100);
        QVERIFY(h.frame->width() >= 300 && h.frame->height() >= 400);
        QCOMPARE(h.frame->minimumSize(), QSize(300, 400));
    }

    void variablesTutorialIsCleanAndUsesTheLocaleSeparator() {
        // The tutorial text holds a placeholder for the decimal separator. Replaced by a comma, a
        // price reads 24,90; no placeholder may be left over, or the user would see it in the
        // tape.
        QCOMPARE(CMainFrame::VariablesTutorialText(',').contains("24,90"), true);
        QVERIFY(!CMainFrame::VariablesTutorialText('.').contains("<DECIMALSEPARATOR>"));
        // Starts with the Scratchpad alone, so the tutorial is the document that becomes active.
        // The doc member is null here, hence the local variable.
        Harness h(false);
        CSumvelleDoc* doc = h.frame->OpenVariablesTutorial();
        QVERIFY(doc);
        h.Settle();
        QCOMPARE(doc->title(), QStringLiteral("Variables Tutorial"));
        QCOMPARE(h.frame->activeDocument(), doc);
        // Filling in the text must not count as an edit: closing the tutorial should raise no
        // question, and Undo should not be able to empty it.
        QVERIFY(!doc->IsModified() && !doc->CanUndo() && !doc->CanRedo());
        QCOMPARE(doc->tape().caretLine, 0);
        QVERIFY(doc->tape().FindVariable(u"Price"));
        // Every calculation in it comes out without an error.
        QStringList wrong;
        // Collects every line with an error instead of stopping at the first, so one run shows all
        // of them together with the whole tape.
        for (int i = 0; i < doc->tape().LineCount(); ++i)
            if (doc->tape().Line(i)->error != ErrNone)
                wrong << QString::fromStdU16String(doc->tape().Line(i)->text);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(" | ") + "\n" + TapeText(doc)));
    }

    void settingsAndLayoutSurviveARestart() {
        {
            // The inner block is the first session. Leaving it closes and destroys the window, so
            // everything saved on closing is stored before the second session starts.
            Harness h;
            h.frame->OnCommand(ID_DECIMALS_0 + 4);
            // 8 + 6 = 14 characters, which the label in the second session must show.
            h.frame->OnCommand(ID_INDENTATION_8 + 6);
            h.frame->OnCommand(ID_ROUND_NOTHING);
            h.frame->OnCommand(ID_STYLE_SILVER);
            h.frame->OnCommand(ID_PAPER_WHITE);
            h.frame->colorDialog = [](const QColor&) { return QColor(0, 0x80, 0); };
            h.frame->OnCommand(ID_COLOR_FUNCTION);
            h.frame->OnCommand(ID_ALWAYS_ON_TOP);
            h.frame->OnCommand(ID_TOGGLE_RIBBON);
            h.frame->sumvelleStatusBar()->slider()->setValue(15);
            h.frame->pane(CMainFrame::IDC_VARIABLES)->hide();
            h.frame->resize(820, 610);
            h.Settle();
        }
        // Wipes the values in memory, so that what the second window shows can only come from
        // storage. Without this the test would pass even if nothing had been saved.
        Config().SetDefaults();
        QVERIFY(Config().Load());
        // The new window must apply the loaded settings by itself; no command is sent in this
        // session.
        Harness h;
        QCOMPARE(Config().Decimals, 4u);
        QCOMPARE(h.doc->tape().decimals, 4);
        QCOMPARE(h.frame->ribbon()->FindButton(ID_DECIMALS)->text(), QStringLiteral("Decimals: 4"));
        QCOMPARE(h.frame->ribbon()->FindButton(ID_INDENTATION)->text(),
                 QStringLiteral("Indentation: 14"));
        QCOMPARE(h.frame->ribbon()->FindButton(ID_ROUNDING)->text(),
                 QStringLiteral("Round Nothing"));
        QVERIFY(h.Action(ID_ROUND_NOTHING)->isChecked());
        QVERIFY(h.Action(ID_STYLE_SILVER)->isChecked());
        QCOMPARE(h.frame->palette().color(QPalette::Window),
                 styles::Palette(217).color(QPalette::Window));
        QVERIFY(h.Action(ID_PAPER_WHITE)->isChecked());
        // A COLORREF holds blue, green and red from high to low, so a green of 0x80 gives
        // 0x008000. Red and blue are both 0 here; the table row for the negative number colour
        // covers their order.
        QCOMPARE(Config().TextColorFunction, 0x008000u);
        QVERIFY(h.frame->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(h.frame->ribbon()->IsMinimized());
        QCOMPARE(h.frame->sumvelleStatusBar()->slider()->value(), 15);
        // The slider value 15 comes back to the view as 150 tenths of a point, so the size reached
        // the fonts and not just the slider.
        QCOMPARE(h.frame->activeView()->fonts().pointSize, 150);
        QVERIFY(!h.frame->pane(CMainFrame::IDC_VARIABLES)->isVisible());
        // The number pad was not hidden in the first session. Seeing it shows that the layout is
        // restored pane by pane, and not that all panes are gone.
        QVERIFY(h.frame->pane(CMainFrame::IDC_NUMPAD)->isVisible());
        QCOMPARE(h.frame->size(), QSize(820, 610));
    }

    // What a new user does: a budget with two blocks and a percent line, other
    // decimals and rounding, save, close, reopen from the recent list, find a word.
    void householdBudgetSurvivesSaveReopenAndFind() {
        QTemporaryDir dir;
        const QString path = dir.filePath("budget.smvl");
        QString text;
        {
            Harness h;
            // Gives the path for saving and an empty name for opening. The file is reopened from
            // the recent list, so no open dialog is expected to ask.
            h.docs.fileNameHook = [&](bool save, CSumvelleDoc*) { return save ? path : QString(); };
            // The budget is entered as key events to the view, unlike Type(), so the path from the
            // keyboard to the tape is tested too.
            CSumvelleView* view = h.frame->activeView();
            QTest::keyClicks(view, "Household April");
            QTest::keyClick(view, Qt::Key_Return);
            for (const char* line : {"+2400 salary", "+310.5 side job"}) {
                QTest::keyClicks(view, line);
                QTest::keyClick(view, Qt::Key_Return);
            }
            QTest::keyClick(view, Qt::Key_Return);  // closes the first block
            for (const char* line : {"-950 rent", "-412.35 groceries", "-10% savings"}) {
                QTest::keyClicks(view, line);
                QTest::keyClick(view, Qt::Key_Return);
            }
            QTest::keyClick(view, Qt::Key_Return);
            h.Settle();
            text = TapeText(h.doc);
            // 2400 + 310.5 = 2710.5, shown with two decimals and a thousands separator.
            QVERIFY2(text.contains("2,710.50"), qPrintable(text));
            QVERIFY(PressOnRibbonId(*h.frame, ID_DECIMALS_0 + 3));
            QVERIFY(PressOnRibbonId(*h.frame, ID_ROUND_ALL));
            // Read again after both commands, because the new format changes the text. This later
            // copy is what the reopened file is compared with.
            text = TapeText(h.doc);
            // The third decimal is what tells this from the earlier text, which "2,710.50" alone
            // would not.
            QVERIFY2(text.contains("2,710.500"), qPrintable(text));
            QTest::keySequence(view, QKeySequence(Qt::CTRL | Qt::Key_S));
            QVERIFY(QFile::exists(path));
            QVERIFY(!h.doc->IsModified());
            QVERIFY(h.frame->OnCommand(ID_FILE_CLOSE));
            // Only the Scratchpad is left, so the document compared below has to come from the
            // file and cannot be the old one still open.
            QCOMPARE(h.docs.documents().size(), 1);
            // Reopened from the recent list, the tape is what was saved.
            h.frame->OnCommand(ID_FILE_MRU_FIRST);
            // Opening makes the document active, so it is fetched from the frame; the doc member
            // belonged to the document that was closed.
            CSumvelleDoc* again = h.frame->activeDocument();
            QVERIFY(again && again->pathName() == path);
            QCOMPARE(TapeText(again), text);
            QLineEdit* box = h.frame->findBox();
            box->setFocus();
            QTest::keyClicks(box, "GROCERIES");
            QTest::keyClick(box, Qt::Key_Return);
            // The line is looked up from the selection, since the position of the word depends on
            // the result lines the tape put in. The capitals typed above show again that case does
            // not matter.
            const Selection sel = again->tape().GetSelection();
            QVERIFY(again->tape().HasSelection());
            QVERIFY(QString::fromStdU16String(again->tape().Line(sel.startLine)->text)
                        .contains("groceries"));
            // The whole session, from typing to finding, must run without one message to the user.
            QVERIFY(fixture.TakeMessages().isEmpty());
        }
    }

    // Not a check: with SUMVELLE_FRAME_SHOTS set to a folder, writes the main window
    // in each style with two tab groups (scripts/screenshots_frame.sh).
    void screenshotsOfEveryStyle() {
        // Skipped unless the variable is set, so a normal run writes no files.
        const QString folder = qEnvironmentVariable("SUMVELLE_FRAME_SHOTS");
        if (folder.isEmpty()) QSKIP("SUMVELLE_FRAME_SHOTS not set");
        const std::pair<int, const char*> looks[] = {
            {215, "blue"}, {216, "black"}, {217, "silver"}, {219, "windows7"}};
        for (const auto& [look, name] : looks) {
            // A new window for each style, so no picture depends on the style or layout of the one
            // before.
            Harness h(false);
            h.frame->resize(1100, 720);
            // The panes are fitted after the resize, as their share depends on the window's new
            // size.
            h.frame->FitPanes();
            h.frame->ApplyStyle(look);
            h.frame->OpenVariablesTutorial();
            CSumvelleDoc* budget = h.docs.OpenDocumentFile(Household(), false);
            QVERIFY(budget);
            h.frame->SetTabGroupCount(2);
            // The budget is made active after the split, so that each picture shows the same
            // document in front.
            h.frame->Activate(budget);
            h.Settle();
            // Gives delayed painting and layout a moment to finish; the status message is cleared
            // after that, so a late one does not end up in the picture.
            QTest::qWait(50);
            h.frame->statusBar()->clearMessage();
            // The folder must exist already: saving a pixmap creates no folders, and a failed save
            // fails the test.
            QVERIFY(h.frame->grab().save(folder +
                                         QStringLiteral("/frame-%1.png").arg(QLatin1String(name))));
        }
    }
};

// Supplies main() with a QApplication, which widgets need. The test class with Q_OBJECT is defined
// in this source file, so its moc output has to be included below the class.
QTEST_MAIN(TestMainFrame)
#include "test_main_frame.moc"
