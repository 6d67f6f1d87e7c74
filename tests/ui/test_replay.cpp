// The tape view and the bare editor are one road: the same keys and clicks, sent
// as Qt events to a real view and as calls to an Editor, leave the same text,
// caret, selection, modified mark, undo depth and beeps after every step.

#include <QTest>
#include <random>

#include "support/fixture.h"
#include "view_harness.h"

using namespace sv;
using sv::test::ViewHarness;

namespace {

// Play switches on this, and failure messages print it as a number counted from 0, so kind 2 is a
// click.
enum class Kind { Char, Key, Click, Undo, Redo };

// One input for both roads. Char reads c; Key reads key and mods; Click reads line, column and the
// shift modifier; Undo and Redo read none of them.
struct Step {
    Kind kind = Kind::Char;
    char16_t c = 0;
    Key key = Key::Left;
    KeyModifiers mods;
    // For a click this is a row offset from the first whole row on screen, not a tape line; Play
    // turns one into the other.
    int line = 0;
    int column = 0;
};

// The beep hook is static and holds this object's address, so only one Road may be alive at a
// time: a second would take over the hook, and its end would clear it.
struct Road {
    ViewHarness h;
    Editor editor;
    int viewBeeps = 0;
    int editorBeeps = 0;

    // The editor is built from the view's separators, so the harness has to stay declared before
    // it. The other layout settings are copied as well; otherwise the texts would differ through
    // setup alone.
    Road() : editor(h.tape().decimalSeparator, h.tape().thousandsSeparator) {
        const Tape& t = h.tape();
        Tape& e = editor.tape();
        e.decimals = t.decimals;
        e.indentation = t.indentation;
        e.roundLines = t.roundLines;
        e.roundResults = t.roundResults;
        e.separatorLineEditing = t.separatorLineEditing;
        CSumvelleDoc::beepHook = [this] { ++viewBeeps; };
        editor.onBeep = [this] { ++editorBeeps; };
    }
    // This body runs before the members are destroyed, so a beep during the view's teardown can no
    // longer reach the counter.
    ~Road() { CSumvelleDoc::beepHook = nullptr; }

    // The view gets the step first, then the editor gets the matching call. Both must see each
    // step, or neither, since Difference compares them right afterwards.
    void Play(const Step& s) {
        switch (s.kind) {
        case Kind::Char:
            QTest::keyClicks(h.view.get(), QString(QChar(s.c)));
            editor.Char(s.c);
            break;
        case Kind::Key: PlayKey(s); break;
        case Kind::Click: {
            // A row of the viewport, counted from the first whole row shown; a point
            // outside the viewport would scroll it between press and release.
            const int lh = h.fonts().lineHeight;
            // Rounds up to the first row that is not cut at the top: with a line height of 20, a
            // scroll value of 30 gives (30 + 19) / 20 = 2, while 40 also gives 2.
            const int first = (h.view->verticalScrollBar()->value() + lh - 1) / lh;
            // Short tapes may have fewer lines than the offset asks for, so the last line is taken
            // instead.
            const int line = std::min(first + s.line, editor.tape().LineCount() - 1);
            const QPoint at = h.Cell(line, s.column, {1, 3});
            // The area is narrowed by one character on the right and one line at the bottom. A
            // point outside it is skipped for both roads, so the step then counts as doing
            // nothing.
            if (!h.port()->rect().adjusted(0, 0, -h.fonts().charWidth, -lh).contains(at)) break;
            QTest::mouseClick(h.port(), Qt::LeftButton, s.mods.shift ? Qt::ShiftModifier : Qt::NoModifier, at);
            // The click may land right of the text, but the editor's caret needs a column within
            // it: column 20 on a line of 5 characters becomes 5.
            const int column = std::min<int>(s.column, static_cast<int>(editor.tape().Line(line)->text.size()));
            // These calls spell out what a click does in the view. Shift keeps the selection, and
            // the snap comes last because it works on the caret where the move left it.
            if (!s.mods.shift) editor.ClearSelection();
            editor.MoveCaretTo(line, column, s.mods.shift);
            editor.SnapCaretToOperatorGap();
            break;
        }
        case Kind::Undo:
            QTest::keyClick(h.view.get(), Qt::Key_Z, Qt::ControlModifier);
            editor.Undo();
            break;
        case Kind::Redo:
            QTest::keyClick(h.view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            editor.Redo();
            break;
        }
    }

    // The view gets a Qt key event and the editor the same key as a direct call, with equal
    // modifiers.
    void PlayKey(const Step& s) {
        // A key without a row here would be sent to the editor only, and the roads would part. Add
        // a row before using a new key in a step.
        static const std::pair<Key, Qt::Key> kKeys[] = {
            {Key::Enter, Qt::Key_Return}, {Key::Tab, Qt::Key_Tab},     {Key::Backspace, Qt::Key_Backspace},
            {Key::Delete, Qt::Key_Delete}, {Key::Left, Qt::Key_Left},  {Key::Right, Qt::Key_Right},
            {Key::Up, Qt::Key_Up},         {Key::Down, Qt::Key_Down},  {Key::Home, Qt::Key_Home},
            {Key::End, Qt::Key_End},       {Key::KeypadDecimal, Qt::Key_Period},
        };
        Qt::KeyboardModifiers mods;
        if (s.mods.ctrl) mods |= Qt::ControlModifier;
        if (s.mods.shift) mods |= Qt::ShiftModifier;
        // The keypad modifier is what tells this key from the period on the main keyboard, as both
        // arrive as Qt::Key_Period.
        if (s.key == Key::KeypadDecimal) mods |= Qt::KeypadModifier;
        for (const auto& [key, qt] : kKeys)
            if (key == s.key) QTest::keyClick(h.view.get(), qt, mods);
        // The editor has no viewport, so the number of visible rows is lent to it by the view.
        editor.KeyDown(s.key, s.mods, h.view->VisibleRows());
    }

    // Empty when both roads agree.
    QString Difference() {
        // Checks run from text to beeps and the first mismatch is returned, so a text difference
        // hides the caret or undo differences that may follow from it.
        const Tape& v = h.tape();
        const Tape& e = editor.tape();
        // The two-argument arg fills both places in one pass, so a percent sign typed into the
        // tape is not mistaken for a place marker. The other messages put tape text in last for
        // the same reason.
        if (v.GetText(u"\n") != e.GetText(u"\n"))
            return QStringLiteral("text\n view [%1]\n edit [%2]")
                .arg(QString::fromStdU16String(v.GetText(u"\n")), QString::fromStdU16String(e.GetText(u"\n")));
        if (!(v.Caret() == e.Caret()))
            return QStringLiteral("caret %1,%2 vs %3,%4 in [%5]")
                .arg(v.caretLine).arg(v.caretColumn).arg(e.caretLine).arg(e.caretColumn)
                .arg(QString::fromStdU16String(v.GetText(u"\n")));
        const Selection a = v.GetSelection(), b = e.GetSelection();
        if (!(a == b))
            return QStringLiteral("selection %1,%2-%3,%4 vs %5,%6-%7,%8")
                .arg(a.startLine).arg(a.startColumn).arg(a.endLine).arg(a.endColumn)
                .arg(b.startLine).arg(b.startColumn).arg(b.endLine).arg(b.endColumn);
        if (h.doc->IsModified() != editor.modified) return QStringLiteral("modified mark");
        // Both depths count: two roads can show equal text and yet have grouped their changes into
        // different undo steps.
        if (h.doc->editor().undo().UndoCount() != editor.undo().UndoCount() ||
            h.doc->editor().undo().RedoCount() != editor.undo().RedoCount())
            return QStringLiteral("undo depth %1/%2 vs %3/%4")
                .arg(h.doc->editor().undo().UndoCount()).arg(h.doc->editor().undo().RedoCount())
                .arg(editor.undo().UndoCount()).arg(editor.undo().RedoCount());
        // The counts run over the whole replay, but as Run stops at the first mismatch, a
        // difference belongs to the step just played.
        if (viewBeeps != editorBeeps) return QStringLiteral("beeps %1 vs %2").arg(viewBeeps).arg(editorBeeps);
        return {};
    }

    // Runs the steps and names the first one after which the roads differ.
    QString Run(const std::vector<Step>& steps, const QString& what) {
        // Comparing after every step, not just at the end, catches differences that later steps
        // would cancel out. The reported index counts from 0.
        for (size_t i = 0; i < steps.size(); ++i) {
            Play(steps[i]);
            const QString diff = Difference();
            if (!diff.isEmpty())
                return QStringLiteral("%1, step %2 (kind %3 char %4 key %5 ctrl %6 shift %7 at %8,%9): %10")
                    .arg(what).arg(i).arg(int(steps[i].kind)).arg(int(steps[i].c)).arg(int(steps[i].key))
                    .arg(steps[i].mods.ctrl).arg(steps[i].mods.shift).arg(steps[i].line).arg(steps[i].column).arg(diff);
        }
        return {};
    }
};

// A line break becomes the Enter key and every other character a Char step, so "12\n" gives three
// steps. Each byte is one character, so the text should be plain ASCII.
std::vector<Step> Typed(const char* text) {
    std::vector<Step> steps;
    for (const char* p = text; *p; ++p) {
        Step s;
        if (*p == '\n') {
            s.kind = Kind::Key;
            s.key = Key::Enter;
        } else {
            s.c = static_cast<char16_t>(*p);
        }
        steps.push_back(s);
    }
    return steps;
}

Step Press(Key key, KeyModifiers mods = {}) {
    Step s;
    s.kind = Kind::Key;
    s.key = key;
    s.mods = mods;
    return s;
}

// Mostly typing with some navigation, selection, clicks and undo, so that tapes
// grow blocks, results and separators. No '=': the rename box would take keys
// typed on a variable name, which a bare editor has no box for.
std::vector<Step> RandomSteps(uint32_t seed, int count) {
    // The row's seed fixes the generator's sequence, so a failing row can be run again by its
    // name.
    std::mt19937 random(seed);
    // Repeated characters raise their odds: of the 25 entries, four are zeros, three are plus and
    // three are minus. The string's closing null is left out of the draw by the "- 1" below.
    static const char kChars[] = "0123456789000+++---*/. %x";
    static const Key kMoves[] = {Key::Left, Key::Right, Key::Up, Key::Down, Key::Home, Key::End};
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        // The bounds add up to 100: 50 characters, 10 Enter, 8 deleting keys, 16 caret moves, 2
        // Tab or keypad decimal, 8 clicks and 6 undo or redo.
        const unsigned roll = random() % 100;
        Step s;
        if (roll < 50) {
            s.c = static_cast<char16_t>(kChars[random() % (sizeof kChars - 1)]);
        } else if (roll < 60) {
            s = Press(Key::Enter);
        } else if (roll < 68) {
            s = Press(random() % 2 ? Key::Backspace : Key::Delete);
        } else if (roll < 84) {
            s = Press(kMoves[random() % std::size(kMoves)], {random() % 5 == 0, random() % 4 == 0});
        } else if (roll < 86) {
            s = Press(random() % 2 ? Key::Tab : Key::KeypadDecimal);
        } else if (roll < 94) {
            s.kind = Kind::Click;
            s.line = static_cast<int>(random() % 12);  // rows from the top of the viewport
            // Columns reach 23, past the end of short lines, so clicks beyond the text are covered
            // too.
            s.column = static_cast<int>(random() % 24);
            s.mods.shift = random() % 4 == 0;
        } else {
            // Only a remainder of 0 gives redo, so undo comes about twice as often.
            s.kind = random() % 3 ? Kind::Undo : Kind::Redo;
        }
        steps.push_back(s);
    }
    return steps;
}

}  // namespace

class TestReplay : public QObject {
    Q_OBJECT
    sv::test::UiFixture fixture;

private slots:
    void initTestCase() { fixture.Start(); }
    void cleanup() { fixture.CheckNoDialogs(); }

    // Leaving an edited line by an arrow key lays it out at once.
    void caretLeavingAnEditedLineLaysItOut() {
        Road road;
        std::vector<Step> steps = Typed("+100 a-50 b\n");
        // From the tape's start, End and two steps left put the caret between the number and " a".
        // Six Backspaces then take out "100.00" and "80" is typed in its place.
        steps.push_back(Press(Key::Home, {true, false}));
        steps.push_back(Press(Key::End));
        steps.push_back(Press(Key::Left));
        steps.push_back(Press(Key::Left));
        for (int i = 0; i < 6; ++i) steps.push_back(Press(Key::Backspace));
        for (const Step& s : Typed("80")) steps.push_back(s);
        // Down leaves the edited line, and the expected text below shows the bare "80" laid out
        // again as "80.00".
        steps.push_back(Press(Key::Down));
        const QString diff = road.Run(steps, QStringLiteral("fixed case"));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(road.h.LineText(0), QStringLiteral(" +         80.00 a"));
    }

    // Backspace at the tape's start and Delete at its end change nothing and take
    // no undo step, also through the view.
    void keysThatChangeNothingTakeNoStep() {
        Road road;
        std::vector<Step> steps = Typed("12\n");
        steps.push_back(Press(Key::End, {true, false}));
        steps.push_back(Press(Key::Delete));
        steps.push_back(Press(Key::Home, {true, false}));
        steps.push_back(Press(Key::Backspace));
        const QString diff = road.Run(steps, QStringLiteral("no-op keys"));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // The three steps come from typing 1, 2 and Enter; Delete at the end and Backspace at the
        // start must add none.
        QCOMPARE(road.editor.undo().UndoCount(), size_t{3});
    }

    void randomKeysAndClicksTakeOneRoad_data() {
        QTest::addColumn<uint>("seed");
        for (uint seed : {11u, 2024u, 31337u, 777001u}) QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void randomKeysAndClicksTakeOneRoad() {
        QFETCH(uint, seed);
        // Each seed gets a new view and editor, so no text, undo history or beep count carries
        // over.
        Road road;
        const QString diff = road.Run(RandomSteps(seed, 300), QStringLiteral("seed %1").arg(seed));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included here
// for the test to link.
QTEST_MAIN(TestReplay)
#include "test_replay.moc"
