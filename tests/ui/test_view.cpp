// The tape view driven by real key and mouse events.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "support/fixture.h"
#include "view/rename_box.h"
#include "view_harness.h"

using sv::test::ViewHarness;

namespace {

// Delivers a drag of mime data to a view as the platform's drag loop would: enter
// and move at a point, then drop there. Returns the action the target chose.
Qt::DropAction DeliverDrag(CSumvelleView* target, QMimeData* mime, QPoint at, Qt::KeyboardModifiers mods) {
    // Both actions are on offer, so the view has to choose, with the modifiers given in each
    // event.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, mime, Qt::LeftButton, mods);
    // A scroll area gets its drag events through the viewport. sendEvent returns after the handler
    // has run, so the answer can be read at once.
    QApplication::sendEvent(target->viewport(), &enter);
    // A refused enter ends the drag, so the target sees neither a move nor a drop.
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(at, actions, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(target->viewport(), &move);
    if (!move.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), actions, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(target->viewport(), &drop);
    // A drop event carries a proposed action even when it is refused, so acceptance is checked
    // before the action is reported.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

sv::Cursor Caret(ViewHarness& h) { return h.tape().Caret(); }

}  // namespace

class TestView : public QObject {
    Q_OBJECT
    sv::test::UiFixture fixture;

private slots:
    void initTestCase() { fixture.Start(); }
    void cleanup() { fixture.CheckNoDialogs(); }

    void typingABlockAndEnterClosesIt() {
        ViewHarness h;
        h.Type(QStringLiteral("+10\n+20.5\n"));
        // The lines below are read by index, so a tape that is too short has to stop the test
        // here.
        QVERIFY2(h.tape().LineCount() >= 4, qPrintable(QString::number(h.tape().LineCount())));
        QCOMPARE(h.tape().Line(2)->kind, sv::LineKind::Separator);
        QVERIFY(h.tape().Line(3)->value.Get().NumericEquals(sv::DecimalValue::FromAscii("30.5")));
        // The value is 30.5, but the line shows it with two decimals.
        QVERIFY(h.LineText(3).contains(QStringLiteral("30.50")));
        // Typing goes on in column 0 of the new line below the result.
        QCOMPARE(Caret(h), (sv::Cursor{4, 0}));
    }

    void clickPutsTheCaretByTheTwoPixelRule_data() {
        // Pixels from the left margin, where column 0 begins. Up to 2 px the caret stays before
        // the first character; from 3 px it goes behind it.
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("column");
        QTest::newRow("2 px right of the margin") << 2 << 0;
        QTest::newRow("3 px right of the margin") << 3 << 1;
        // A click left of the text is held at column 0, and one far to the right at column 5, the
        // length of the line.
        QTest::newRow("far left") << -30 << 0;
        QTest::newRow("past the end") << 2000 << 5;
    }
    void clickPutsTheCaretByTheTwoPixelRule() {
        QFETCH(int, dx);
        QFETCH(int, column);
        ViewHarness h;
        // Both lines have five characters, so the same x must give the same column on either of
        // them.
        h.doc->TypeText(QStringLiteral("hello\nworld"));
        const QPoint p(h.margins().left + dx, h.Cell(0, 0).y() + 3);
        QTest::mouseClick(h.port(), Qt::LeftButton, {}, p);
        QCOMPARE(Caret(h), (sv::Cursor{0, column}));
        // Below the last line the click acts on the last line.
        QTest::mouseClick(h.port(), Qt::LeftButton, {}, QPoint(p.x(), h.port()->height() - 2));
        QCOMPARE(Caret(h), (sv::Cursor{1, column}));
    }

    void shiftRightSelectsAndLeftCollapses() {
        ViewHarness h;
        h.doc->TypeText(QStringLiteral("abc"));
        h.tape().SetCaret(0, 0);
        QTest::keyClick(h.view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(h.tape().HasSelection());
        QCOMPARE(h.tape().GetSelection(), (sv::Selection{0, 0, 0, 1}));
        QCOMPARE(Caret(h), (sv::Cursor{0, 1}));
        // With one character selected, the start of the selection and one step to the left are the
        // same place, column 0.
        QTest::keyClick(h.view.get(), Qt::Key_Left);
        QVERIFY(!h.tape().HasSelection());
        QCOMPARE(Caret(h), (sv::Cursor{0, 0}));
    }

    void ctrlDownScrollsWithoutMovingTheCaret() {
        ViewHarness h;
        QString text;
        // Enough lines to overflow the view, so there is room to scroll.
        for (int i = 0; i < 80; ++i) text += QStringLiteral("line %1\n").arg(i);
        h.doc->TypeText(text);
        h.tape().SetCaret(0, 0);
        h.view->RequestEnsureCaretVisible();
        h.view->UpdateCaret();
        QCOMPARE(h.view->verticalScrollBar()->value(), 0);
        QTest::keyClick(h.view.get(), Qt::Key_Down, Qt::ControlModifier);
        // One key press scrolls by exactly one line height, and the caret stays where it was.
        QCOMPARE(h.view->verticalScrollBar()->value(), h.fonts().lineHeight);
        QCOMPARE(Caret(h), (sv::Cursor{0, 0}));
        QTest::keyClick(h.view.get(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(h.view->verticalScrollBar()->value(), 0);
        // Scrolled away, the next caret move brings the caret back into view.
        for (int i = 0; i < 30; ++i) QTest::keyClick(h.view.get(), Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(h.view.get(), Qt::Key_Right);
        QCOMPARE(h.view->verticalScrollBar()->value(), 0);
    }

    void keypadDecimalKeyTypesTheTapesSeparator_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QChar>("decimal");
        QTest::newRow("period key, comma tape") << int(Qt::Key_Period) << QChar(u',');
        QTest::newRow("period key, period tape") << int(Qt::Key_Period) << QChar(u'.');
        QTest::newRow("comma key, comma tape") << int(Qt::Key_Comma) << QChar(u',');
        QTest::newRow("comma key, period tape") << int(Qt::Key_Comma) << QChar(u'.');
    }
    // The tape's separator decides, not the key: the period key on a comma tape gives "1,5".
    void keypadDecimalKeyTypesTheTapesSeparator() {
        QFETCH(int, key);
        QFETCH(QChar, decimal);
        ViewHarness h;
        // Just the comma rows change the tape; the period rows depend on the separator it starts
        // with.
        if (decimal == u',') h.tape().ChangeSeparators(u',', u'.');
        h.Type(QStringLiteral("+1"));
        // The modifier is what tells the keypad's key from the period or comma of the main
        // keyboard.
        QTest::keyClick(h.view.get(), Qt::Key(key), Qt::KeypadModifier);
        h.Type(QStringLiteral("5"));
        const QString expected = QStringLiteral("1") + decimal + QStringLiteral("5");
        QVERIFY2(h.LineText(0).contains(expected), qPrintable(h.LineText(0)));
    }

    void rightClickKeepsASelectionItHits() {
        ViewHarness h;
        h.doc->TypeText(QStringLiteral("hello world"));
        // Selects "hello", columns 0 to 5. The first right click, at column 2, falls inside and
        // leaves selection and caret alone.
        h.tape().SetSelection(0, 0, 0, 5);
        h.tape().SetCaret(0, 5);
        QTest::mouseClick(h.port(), Qt::RightButton, {}, h.Cell(0, 2, {4, 3}));
        QVERIFY(h.tape().HasSelection());
        QCOMPARE(Caret(h), (sv::Cursor{0, 5}));
        QVERIFY(h.view->IsCommandEnabled(ID_EDIT_CUT));
        // The context menu's Copy then acts on that selection.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, h.Cell(0, 2, {4, 3}), h.port()->mapToGlobal(h.Cell(0, 2, {4, 3})));
        QApplication::sendEvent(h.port(), &menuEvent);
        // The menu is still open although sendEvent has returned, so the view must open it without
        // a blocking loop of its own.
        auto* menu = h.view->findChild<QMenu*>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 3);
        // Emptied first, so text left from an earlier test cannot pass for a copy.
        QApplication::clipboard()->clear();
        menu->actions().at(1)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
        menu->close();
        // Column 8 lies outside the selection, so this click drops it and moves the caret, and Cut
        // is disabled again.
        QTest::mouseClick(h.port(), Qt::RightButton, {}, h.Cell(0, 8, {1, 3}));
        QVERIFY(!h.tape().HasSelection());
        QCOMPARE(Caret(h), (sv::Cursor{0, 8}));
        QVERIFY(!h.view->IsCommandEnabled(ID_EDIT_CUT));
    }

    void copyIconCopiesTheResult_data() {
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("expected");
        // 1000 + 234.5 = 1234.5. A plain click copies the number as shown, with its thousands
        // separator; Ctrl leaves the separator out.
        QTest::newRow("plain") << false << QStringLiteral("1,234.50");
        QTest::newRow("ctrl") << true << QStringLiteral("1234.50");
    }
    void copyIconCopiesTheResult() {
        QFETCH(bool, ctrl);
        QFETCH(QString, expected);
        ViewHarness h;
        // The decimal separator comes first, then the one for thousands.
        h.tape().ChangeSeparators(u'.', u',');
        h.Type(QStringLiteral("+1000\n+234.5\n"));
        const int result = 3;
        QCOMPARE(h.tape().Line(2)->kind, sv::LineKind::Separator);
        // Caret and selection are put away from the result, to show that a click on the icon keeps
        // the caret but clears the selection.
        h.tape().SetCaret(0, 1);
        h.tape().SetSelection(0, 0, 0, 1);
        h.Grab();  // the icon rectangle comes from the last paint
        QVERIFY(!h.view->copyIconRect().isEmpty());
        // The x comes from the painted rectangle and the y from the result's own row;
        // IsOverCopyIcon then confirms that the point hits.
        const QPoint icon(h.view->copyIconRect().center().x(), h.Cell(result, 0).y() + 2);
        QVERIFY(h.view->IsOverCopyIcon(result, icon));
        QApplication::clipboard()->clear();
        QTest::mouseClick(h.port(), Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier, icon);
        QCOMPARE(QApplication::clipboard()->text(), expected);
        QCOMPARE(Caret(h), (sv::Cursor{0, 1}));
        QVERIFY(!h.tape().HasSelection());
        // A press elsewhere that is released over the icon copies nothing.
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        QTest::mousePress(h.port(), Qt::LeftButton, {}, h.Cell(0, 1, {1, 3}));
        QTest::mouseMove(h.port(), icon);
        QTest::mouseRelease(h.port(), Qt::LeftButton, {}, icon);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    // The icon of a variable without a valid value copies nothing and beeps.
    void copyIconOfAnInvalidValueBeeps() {
        ViewHarness h;
        int beeps = 0;
        // The hook is static and so shared by all documents, and it captures a local variable by
        // reference. It has to be cleared before that variable is gone.
        CSumvelleDoc::beepHook = [&] { ++beeps; };
        // Dividing by zero leaves the variable without a value, but the line still counts as a
        // definition and has its icon.
        h.Type(QStringLiteral("Bad = 1/0\n"));
        QCOMPARE(h.tape().Line(0)->kind, sv::LineKind::VariableDefinition);
        h.Grab();
        const QPoint icon(h.view->copyIconRect().center().x(), h.Cell(0, 0).y() + 2);
        QVERIFY(h.view->IsOverCopyIcon(0, icon));
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        QTest::mouseClick(h.port(), Qt::LeftButton, {}, icon);
        // Cleared before the comparisons, because a failing one returns at once and would leave
        // the hook with a dead local.
        CSumvelleDoc::beepHook = nullptr;
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
        QCOMPARE(beeps, 1);
    }

    void dragMovesAndCtrlDragCopies_data() {
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("expected");
        // Taking "abc " out of "abc xx yy " and adding it at the end gives "xx yy abc ". A copy
        // leaves the first one in place.
        QTest::newRow("move") << false << QStringLiteral("xx yy abc ");
        QTest::newRow("copy") << true << QStringLiteral("abc xx yy abc ");
    }
    void dragMovesAndCtrlDragCopies() {
        QFETCH(bool, ctrl);
        QFETCH(QString, expected);
        ViewHarness h;
        // Calculator mode is off, so the line is handled as plain text.
        h.tape().SetCalculatorMode(false);
        h.doc->TypeText(QStringLiteral("abc xx yy "));
        h.tape().SetSelection(0, 0, 0, 4);
        h.tape().SetCaret(0, 4);
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        // Column 10 is the end of the ten characters typed.
        const QPoint target = h.Cell(0, 10, {3, 3});
        Qt::DropAction seen = Qt::IgnoreAction;
        // Takes the place of the platform's blocking drag loop: the whole drag is delivered inside
        // this call, and the returned action tells the view how it ended.
        h.view->dragExec = [&](QMimeData* mime, Qt::DropActions) {
            seen = DeliverDrag(h.view.get(), mime, target, mods);
            return seen;
        };
        // Column 1 lies inside the selection, so the press can begin a drag instead of a new
        // selection.
        const QPoint start = h.Cell(0, 1, {4, 3});
        QTest::mousePress(h.port(), Qt::LeftButton, {}, start);
        // 12 px is more than Qt's default drag distance of 10, so this move starts the drag. The
        // hook has run, drop included, by the time it returns.
        QTest::mouseMove(h.port(), start + QPoint(12, 0));
        QCOMPARE(seen, ctrl ? Qt::CopyAction : Qt::MoveAction);
        // The drop is already done; the release that follows must not change the text again.
        QTest::mouseRelease(h.port(), Qt::LeftButton, {}, target);
        QCOMPARE(h.LineText(0), expected);
    }

    void dropOntoAResultIsRefused() {
        ViewHarness h;
        h.Type(QStringLiteral("+1\n+2\n"));
        // The test keeps ownership; the drag events merely point to it, so it must outlive them.
        QMimeData mime;
        mime.setText(QStringLiteral("+5"));
        const int before = h.tape().LineCount();
        const QString result = h.LineText(3);
        QCOMPARE(DeliverDrag(h.view.get(), &mime, h.Cell(3, 1, {3, 3}), {}), Qt::IgnoreAction);
        QCOMPARE(h.tape().LineCount(), before);
        QCOMPARE(h.LineText(3), result);
    }

    void findWrapsAroundAndCentresTheMatch() {
        ViewHarness h;
        QString text = QStringLiteral("x Apple\nApple pie\n");
        for (int i = 0; i < 100; ++i) text += QStringLiteral("filler %1\n").arg(i);
        h.doc->TypeText(text);
        // The caret starts below both matches, so the first search can find one only by wrapping
        // to the top.
        h.tape().SetCaret(90, 0);
        QVERIFY(h.view->FindNext(QStringLiteral("apple")));
        QCOMPARE(Caret(h), (sv::Cursor{0, 2}));
        // The five letters from column 2 to 7 are selected, while the caret sits at the start of
        // the match. The case of the search text does not matter.
        QCOMPARE(h.tape().GetSelection(), (sv::Selection{0, 2, 0, 7}));
        QVERIFY(h.view->FindNext(QStringLiteral("APPLE")));
        QCOMPARE(Caret(h), (sv::Cursor{1, 0}));
        // From column 0 the caret's own line is left for the wrap.
        QVERIFY(h.view->FindPrevious(QStringLiteral("apple")));
        QCOMPARE(Caret(h), (sv::Cursor{0, 2}));
        QVERIFY(h.view->FindNext(QStringLiteral("filler 50")));
        // Turns the scroll position in pixels into the first visible line.
        const int row = (h.view->verticalScrollBar()->value() - h.margins().top) / h.fonts().lineHeight;
        // The match should lie half a view below that line, give or take two lines. With 20 lines
        // in view, that means 8 to 12 lines below the top.
        QVERIFY2(std::abs(Caret(h).line - row - h.view->viewport()->height() / h.fonts().lineHeight / 2) <= 2,
                 "a match out of view is scrolled to the middle");
        // An empty search text counts as not found rather than as a match everywhere.
        QVERIFY(!h.view->FindNext(QString()));
        QVERIFY(!h.view->FindNext(QStringLiteral("no such text")));
    }

    void typingOnAVariableNameOpensTheRenameBox() {
        ViewHarness h;
        h.Type(QStringLiteral("Price = 5\n"));
        QCOMPARE(h.tape().Line(0)->kind, sv::LineKind::VariableDefinition);
        const QString before = h.LineText(0);
        h.tape().SetCaret(0, 2);
        // Brings the view up to date with the caret set directly on the tape, so that it knows the
        // caret is inside a name.
        h.view->UpdateCaret();
        QCOMPARE(h.view->nameCaretLine(), 0);
        QTest::keyClick(h.view.get(), Qt::Key_X);
        CVariableRenameEdit* box = h.view->renameBox();
        QVERIFY(box->isVisible());
        // The key that opens the box is already applied: "x" at column 2 of "Price" gives
        // "Prxice".
        QCOMPARE(box->text(), QStringLiteral("Prxice"));
        // The tape keeps the old name until Enter is pressed in the box.
        QCOMPARE(h.LineText(0), before);
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!box->isVisible());
        QVERIFY2(h.LineText(0).startsWith(QStringLiteral("Prxice")), qPrintable(h.LineText(0)));
        // The variable itself can be found by its new name, so the change reaches further than the
        // line's text.
        QVERIFY(h.tape().FindVariable(u"Prxice"));
        // Escape goes to normal editing and changes nothing.
        h.tape().SetCaret(0, 1);
        QTest::keyClick(h.view.get(), Qt::Key_Escape);
        QVERIFY(!box->isVisible());
        QVERIFY(h.LineText(0).startsWith(QStringLiteral("Prxice")));
    }

    void renameBoxAppliesTheTypedKey_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caret");
        // A selection of -1 to -1 means that nothing is selected.
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selEnd");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("insert") << "x" << 2 << -1 << -1 << "Prxice" << 3;
        QTest::newRow("tab is a blank") << "\t" << 2 << -1 << -1 << "Pr ice" << 3;
        // Removes the "r" before the caret, so the caret moves back from 2 to 1.
        QTest::newRow("backspace") << "\b" << 2 << -1 << -1 << "Pice" << 1;
        // Character 24 acts as Delete: it removes the "i" after the caret, and the caret stays at
        // 2.
        QTest::newRow("delete") << QString(QChar(24)) << 2 << -1 << -1 << "Prce" << 2;
        // Columns 1 to 3, "ri", give way to "o", and the caret ends up behind the new letter.
        QTest::newRow("replace selection") << "o" << 1 << 1 << 3 << "Poce" << 2;
    }
    void renameBoxAppliesTheTypedKey() {
        QFETCH(QString, typed);
        QFETCH(int, caret);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QFETCH(QString, text);
        QFETCH(int, caretAfter);
        // ApplyTyped also writes the new position into caret, so the text has to be compared first
        // and the caret after it.
        QCOMPARE(CVariableRenameEdit::ApplyTyped(QStringLiteral("Price"), typed, caret, selStart, selEnd), text);
        QCOMPARE(caret, caretAfter);
    }

    void mouseSelectsByShiftClickDraggingAndDoubleClick() {
        ViewHarness h;
        h.doc->TypeText(QStringLiteral("alpha beta gamma\nsecond line"));
        QTest::mouseClick(h.port(), Qt::LeftButton, {}, h.Cell(0, 1, {1, 3}));
        QTest::mouseClick(h.port(), Qt::LeftButton, Qt::ShiftModifier, h.Cell(1, 3, {1, 3}));
        QCOMPARE(h.tape().GetSelection(), (sv::Selection{0, 1, 1, 3}));
        QCOMPARE(Caret(h), (sv::Cursor{1, 3}));
        // A plain click elsewhere clears it; dragging selects from the press point.
        QTest::mouseClick(h.port(), Qt::LeftButton, {}, h.Cell(1, 0, {1, 3}));
        QVERIFY(!h.tape().HasSelection());
        // "beta" takes up columns 6 to 10 of the first line.
        QTest::mousePress(h.port(), Qt::LeftButton, {}, h.Cell(0, 6, {1, 3}));
        QTest::mouseMove(h.port(), h.Cell(0, 10, {1, 3}));
        QTest::mouseRelease(h.port(), Qt::LeftButton, {}, h.Cell(0, 10, {1, 3}));
        QCOMPARE(h.tape().GetSelection(), (sv::Selection{0, 6, 0, 10}));
        QCOMPARE(QString::fromStdU16String(h.tape().GetSelectedText(u"\n")), QStringLiteral("beta"));
        QTest::mouseClick(h.port(), Qt::LeftButton, {}, h.Cell(0, 13, {1, 3}));
        // Column 13 is in the middle of "gamma", and the double click selects the whole word.
        QTest::mouseDClick(h.port(), Qt::LeftButton, {}, h.Cell(0, 13, {1, 3}));
        QCOMPARE(QString::fromStdU16String(h.tape().GetSelectedText(u"\n")), QStringLiteral("gamma"));
    }

    void hoverTooltipsComeInTheirOrder() {
        ViewHarness h;
        h.tape().ChangeSeparators(u'.', u',');
        h.Type(QStringLiteral("Price = 1200\n+Price\n+2\n"));
        // The expression breaks off after the plus sign, so this line carries an error to show. It
        // is also the line the caret is on.
        h.doc->TypeText(QStringLiteral("x = 1 +"));
        h.Grab();
        const int result = 4, faulty = h.tape().caretLine;
        QCOMPARE(h.tape().Line(result - 1)->kind, sv::LineKind::Separator);
        auto hover = [&](QPoint p) {
            // A move without a button, as the platform delivers it while hovering.
            QMouseEvent move(QEvent::MouseMove, p, h.port()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(h.port(), &move);
            return h.view->tooltipText();
        };
        QCOMPARE(hover(h.Cell(faulty, 1, {1, 3})), QString::fromStdU16String(sv::ErrorText(h.tape().Line(faulty)->error)));
        const QString copyHint = hover(QPoint(h.view->copyIconRect().center().x(), h.Cell(result, 0).y() + 2));
        QVERIFY2(copyHint.startsWith(QStringLiteral("Click to copy the value (1,202.00)")), qPrintable(copyHint));
        // The name's column is looked up in the displayed line; one column further puts the
        // pointer inside it.
        const int reference = h.LineText(1).indexOf(QStringLiteral("Price"));
        QCOMPARE(hover(h.Cell(1, reference + 1, {1, 3})), QStringLiteral("Price = 1,200.00"));
        h.tape().SetSelection(1, 0, 2, static_cast<int>(h.LineText(2).size()));
        QCOMPARE(hover(h.Cell(1, reference + 1, {1, 3})), QStringLiteral("1,202.00"));
        // Below the last line there is nothing to explain, so the tooltip is empty although the
        // selection remains.
        QCOMPARE(hover(QPoint(h.margins().left + 5, h.port()->height() - 2)), QString());
    }

    void typingHidesAVariablesTooltip() {
        ViewHarness h;
        h.Type(QStringLiteral("Price = 12\n+Price\n"));
        h.Grab();
        const QPoint over = h.Cell(1, h.LineText(1).indexOf(QStringLiteral("Price")) + 1, {1, 3});
        QMouseEvent move(QEvent::MouseMove, over, h.port()->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(h.port(), &move);
        QVERIFY(h.view->tooltipText().startsWith(QStringLiteral("Price = ")));
        // No mouse move follows, so it must be the typing itself that clears the tooltip.
        h.Type(QStringLiteral("3"));
        QCOMPARE(h.view->tooltipText(), QString());
    }

    void commandsFollowTheirEnableRules() {
        ViewHarness h;
        // An empty tape has nothing to select and nothing to undo; a single typed letter enables
        // both commands.
        QVERIFY(!h.view->IsCommandEnabled(ID_EDIT_SELECT_ALL));
        QVERIFY(!h.view->IsCommandEnabled(ID_EDIT_UNDO));
        h.Type(QStringLiteral("a"));
        QVERIFY(h.view->IsCommandEnabled(ID_EDIT_SELECT_ALL));
        QVERIFY(h.view->IsCommandEnabled(ID_EDIT_UNDO));
        bool checked = false;
        // The optional second argument receives the check mark. A new tape starts in calculator
        // mode.
        QVERIFY(h.view->IsCommandEnabled(ID_CALCULATOR_MODE, &checked));
        QVERIFY(checked);
        // The two modes exclude each other, so choosing the text editor switches the calculator
        // off.
        h.view->OnCommand(ID_TEXT_EDITOR_MODE);
        QVERIFY(!h.tape().calculatorMode);
        h.view->IsCommandEnabled(ID_TEXT_EDITOR_MODE, &checked);
        QVERIFY(checked);
    }
};

QTEST_MAIN(TestView)
#include "test_view.moc"
