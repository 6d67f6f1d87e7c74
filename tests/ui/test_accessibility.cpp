// What a screen reader gets through Qt's accessibility API: the tape's text, caret
// and changes, the result pane, and ribbon controls whose actions act like clicks.
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QtGui/private/qguiapplication_p.h>

#include "app/commands.h"
#include "app/main_frame.h"
#include "app/ribbon.h"
#include "app/status_bar.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "resources/string_table.h"
#include "support/fixture.h"
#include "view_harness.h"

using namespace sv;

namespace {

// A copy of one accessibility event, needed because the event object is not ours to keep once the
// handler returns.
struct Recorded {
    QAccessible::Event type;
    // Stays -1 for event types that Record reads no position from.
    int position = -1;
    // The inserted text, the removed text of a pure removal, or the new text of an update.
    QString text;
    QString removed;  // of an update
};
// The update handler is a plain function pointer without a context argument, so the list it fills
// has to be reachable statically.
QList<Recorded>& Events() {
    static QList<Recorded> events;
    return events;
}

// The event's type decides which subclass it is cast to; types without a branch are recorded with
// the type alone, so the order of events stays complete.
void Record(QAccessibleEvent* event) {
    Recorded r{event->type(), -1, {}, {}};
    if (event->type() == QAccessible::TextInserted) {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        r.position = e->changePosition();
        r.text = e->textInserted();
    } else if (event->type() == QAccessible::TextRemoved) {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        r.position = e->changePosition();
        r.text = e->textRemoved();
    } else if (event->type() == QAccessible::TextUpdated) {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        r.position = e->changePosition();
        r.text = e->textInserted();
        r.removed = e->textRemoved();
    } else if (event->type() == QAccessible::TextCaretMoved) {
        r.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
    }
    Events().append(r);
}

QString Str(int id) { return QString::fromStdU16String(strings::Get(id)); }

// The text a reader should get: lines joined by one line break each and none after the last, so
// "+1" and "+2" give "+1\n+2", five characters.
QString TapeText(const Tape& t) {
    QStringList lines;
    for (int i = 0; i < t.LineCount(); ++i) lines << QString::fromStdU16String(t.Line(i)->text);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// Each test drives a widget, then compares what its accessible interface reports with the model
// behind it. Events reach the tests through the static list, which init empties before each one.
class TestAccessibility : public QObject {
    Q_OBJECT
    test::UiFixture fixture;

private slots:
    void initTestCase() {
        fixture.Start();
        // Qt now hands accessibility updates to Record instead of passing them to the platform's
        // bridge.
        QAccessible::installUpdateHandler(Record);
        // As when a screen reader is on: events are only delivered while active.
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        // Skipping in initTestCase skips the whole suite, since without this object no events
        // could be switched on.
        if (!platform) QSKIP("this platform has no accessibility");
        platform->setActive(true);
    }
    void init() { Events().clear(); }
    void cleanup() { fixture.CheckNoDialogs(); }

    void tapeReadsLineByLineAndFollowsTheCaret() {
        test::ViewHarness h;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.view.get());
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::EditableText);
        QCOMPARE(a->text(QAccessible::Name), Str(62850));
        QAccessibleTextInterface* text = a->textInterface();
        QVERIFY(text);
        QVERIFY(a->state().editable && a->state().multiLine);

        // Drops whatever creating the view and querying its interface raised, so the counts below
        // cover the typing alone.
        Events().clear();
        h.Type("+1");
        QList<Recorded> inserts;
        // Typing can raise caret events as well, so the insertions are picked out before they are
        // counted: two keys, two insertions.
        for (const Recorded& r : Events())
            if (r.type == QAccessible::TextInserted) inserts << r;
        QCOMPARE(inserts.size(), 2);
        QCOMPARE(inserts[0].text, QStringLiteral("+"));
        QCOMPARE(inserts[1].text, QStringLiteral("1"));
        // The "+" took offset 0, so the digit lands at offset 1.
        QCOMPARE(inserts[1].position, 1);

        h.Type("\n+2\n\n");  // the empty line's Enter closes the block
        const QString whole = TapeText(h.tape());
        // Makes sure the block really closed with 1 + 2 = 3.00; the comparisons after it would
        // also hold for a tape without a result.
        QVERIFY2(whole.contains(QStringLiteral("3.00")), qPrintable(whole));
        QCOMPARE(text->characterCount(), int(whole.size()));
        QCOMPARE(text->text(0, text->characterCount()), whole);

        // Every line can be read by itself, and the caret offset is where the tape says.
        int start = 0, end = 0;
        for (int i = 0, offset = 0; i < h.tape().LineCount(); ++i) {
            const QString line = QString::fromStdU16String(h.tape().Line(i)->text);
            // The returned line may include its line break, which the tape's line text does not
            // have, so it is removed before comparing.
            QCOMPARE(text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end).remove('\n'), line);
            QCOMPARE(start, offset);
            // The extra 1 is the line break: after a 16-character first line, the second starts at
            // offset 17.
            offset += int(line.size()) + 1;
        }
        const Cursor caret = h.tape().Caret();
        int caretOffset = caret.column;
        for (int i = 0; i < caret.line; ++i) caretOffset += int(h.tape().Line(i)->text.size()) + 1;
        QCOMPARE(text->cursorPosition(), caretOffset);
        // Separator and result must arrive within one event, as an insertion or an update; the
        // caret needs at least one event naming its final offset.
        bool closedBlockAnnounced = false, caretFollowed = false;
        for (const Recorded& r : Events()) {
            if ((r.type == QAccessible::TextInserted || r.type == QAccessible::TextUpdated) &&
                r.text.contains(QStringLiteral("---")) && r.text.contains(QStringLiteral("3.00")))
                closedBlockAnnounced = true;
            if (r.type == QAccessible::TextCaretMoved && r.position == caretOffset) caretFollowed = true;
        }
        QVERIFY2(closedBlockAnnounced, "the separator and result were not announced");
        QVERIFY(caretFollowed);

        // A reader can move the caret; the tape follows.
        text->setCursorPosition(0);
        QCOMPARE(h.tape().Caret().line, 0);
        QCOMPARE(h.tape().Caret().column, 0);
    }

    // A reader keeps its own copy of the text and patches it with each event: after
    // any edit that copy, and what the interface reads, must be the tape's text.
    void eventsKeepAReadersCopyExact() {
        test::ViewHarness h;
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(h.view.get())->textInterface();
        QVERIFY(text);
        // Read from the interface once; from here on the copy changes through recorded events
        // alone, so an event that is lost or wrong leaves it different from the tape.
        QString copy = text->text(0, text->characterCount());
        CSumvelleDoc& doc = *h.doc;
        auto key = [&](Qt::Key k, int times = 1) {
            for (int i = 0; i < times; ++i) QTest::keyClick(h.view.get(), k);
        };
        // The steps share one tape and each starts from the state its predecessor left, so
        // inserting or reordering one changes what the later ones exercise.
        const std::vector<std::pair<const char*, std::function<void()>>> steps = {
            {"three blocks", [&] { h.Type("+1\n+2\n\n*3\n\n-4\n+5\n\n"); }},
            {"a digit in the first block", [&] { doc.MoveCaretTo(0, 16); h.Type("7"); }},
            {"a line opened in the middle", [&] { doc.MoveCaretTo(1, 16); h.Type("\n+9"); }},
            {"undo", [&] { doc.Undo(); }},
            {"redo", [&] { doc.Redo(); }},
            {"four decimals", [&] {
                 // Guards against a format change that alters nothing, which would pass without
                 // testing any event. A failed QVERIFY here leaves just the lambda, but the
                 // failure is still recorded.
                 const QString before = TapeText(h.tape());
                 doc.ApplyFormat(4, 10, true, true);
                 QVERIFY(TapeText(h.tape()) != before);
             }},
            {"the last lines taken away", [&] { doc.MoveCaretTo(h.tape().LineCount() - 1, 0); key(Qt::Key_Backspace, 6); }},
            {"the first line taken away", [&] { doc.MoveCaretTo(0, 0); key(Qt::Key_Delete, 40); }},
            {"everything replaced", [&] { doc.SelectAll(); h.Type("x = 2\n+x\n"); }},
            {"all undone", [&] { while (doc.CanUndo()) doc.Undo(); }},
        };
        for (const auto& [name, step] : steps) {
            Events().clear();
            step();
            // Applied in the order received, because each position refers to the text as the
            // earlier events left it.
            for (const Recorded& r : Events()) {
                if (r.type == QAccessible::TextInserted) {
                    copy.insert(r.position, r.text);
                } else if (r.type == QAccessible::TextRemoved) {
                    // The text an event claims to remove must be what the copy holds at that
                    // position, so a wrong offset fails here and not just in the final comparison.
                    QCOMPARE(copy.mid(r.position, r.text.size()), r.text);
                    copy.remove(r.position, r.text.size());
                } else if (r.type == QAccessible::TextUpdated) {
                    QCOMPARE(copy.mid(r.position, r.removed.size()), r.removed);
                    // For example, a copy "+1" with an update at position 1 from "1" to "7"
                    // becomes "+7".
                    copy.replace(r.position, r.removed.size(), r.text);
                }
            }
            const QString whole = TapeText(h.tape());
            // The step's name is the failure message and tells which edit broke the copy.
            QVERIFY2(copy == whole, name);
            QCOMPARE(text->text(0, text->characterCount()), whole);
            int start = 0, end = 0;
            const int last = h.tape().LineCount() - 1;
            // The offset just past the last character still has to resolve to the last line, even
            // if that line is empty.
            text->textAtOffset(text->characterCount(), QAccessible::LineBoundary, &start, &end);
            QCOMPARE(text->text(start, end), h.LineText(last));
        }
    }

    void faultyCaretLineDescribesItsError() {
        test::ViewHarness h;
        h.Type("+1\n/0\n\n");
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.view.get());
        // The loop stops at the first line with an error. Only the lines before it add their
        // length plus a line break, so offset ends up at the faulty line's first character.
        int faulty = -1, offset = 0;
        for (int i = 0; i < h.tape().LineCount() && faulty < 0; ++i) {
            if (h.tape().Line(i)->error != ErrNone) faulty = i;
            else offset += int(h.tape().Line(i)->text.size()) + 1;
        }
        QVERIFY2(faulty >= 0, qPrintable(TapeText(h.tape())));
        // The description is expected to follow the caret's line, so the caret is moved there
        // through the interface first.
        a->textInterface()->setCursorPosition(offset);
        QCOMPARE(h.tape().Caret().line, faulty);
        QCOMPARE(a->text(QAccessible::Description),
                 QString::fromStdU16String(h.tape().Line(faulty)->ErrorMessage()));
    }

    void resultPaneHasNameAndValue() {
        CSumvelleStatusBar bar;
        bar.resultPane()->SetText(QStringLiteral("1,234.50"));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar.resultPane());
        QCOMPARE(a->text(QAccessible::Name), Str(62851));
        QCOMPARE(a->text(QAccessible::Value), QStringLiteral("1,234.50"));
        // The range runs past the eight characters of the value; the reply is expected to stop at
        // the end of the text.
        QCOMPARE(a->textInterface()->text(0, 20), QStringLiteral("1,234.50"));
        // The casts give the list one element type, as the slider and the buttons are different
        // classes.
        for (QWidget* w : {static_cast<QWidget*>(bar.slider()), static_cast<QWidget*>(bar.zoomInButton()),
                           static_cast<QWidget*>(bar.zoomOutButton())})
            QVERIFY(!QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty());
    }

    void ribbonControlsActLikeClicks() {
        // Declared before the frame, which is built on a reference to it, so the frame is
        // destroyed first.
        CDocManager docs;
        auto frame = std::make_unique<CMainFrame>(docs);
        docs.NewDocument();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        CRibbonBar* ribbon = frame->ribbon();

        for (QToolButton* b : ribbon->buttons()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
            QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(b->objectName() + b->toolTip()));
        }

        // Toggle on a tab-group check box runs the command.
        QToolButton* two = ribbon->FindButton(cmd::ID_TAB_GROUPS_2);
        QVERIFY(two);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(two);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // Polls for the group count instead of the check mark, which shows that the command itself
        // ran.
        QTRY_COMPARE(frame->tabGroupCount(), 2);

        // ShowMenu on a menu button opens its menu.
        QToolButton* menuButton = nullptr;
        // Without a break, the last button that has a menu wins; the application button is left
        // out.
        for (QToolButton* b : ribbon->buttons())
            if (b->menu() && b != ribbon->applicationButton()) menuButton = b;
        QVERIFY(menuButton);
        QAccessibleInterface* m = QAccessible::queryAccessibleInterface(menuButton);
        QCOMPARE(m->role(), QAccessible::ButtonMenu);
        bool shown = false;
        QMenu* menu = menuButton->menu();
        // Connected before the action, because QToolButton::showMenu does not return until the
        // menu is closed. aboutToShow comes before the menu is visible, so the close is deferred
        // to the menu's own event loop.
        connect(menu, &QMenu::aboutToShow, this, [&shown, menu] {
            shown = true;
            QTimer::singleShot(0, menu, &QMenu::close);
        });
        m->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(shown);
        // Waits for the deferred close, so no popup is left open while the documents and the frame
        // are torn down.
        QTRY_VERIFY(!menu->isVisible());
        docs.CloseAllDocuments();
    }
};

// The generated main creates the QApplication first and the test object after it, so the fixture's
// timer is created with an application in place.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
