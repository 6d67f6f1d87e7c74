// The three panes and the rename box, driven by real clicks in a real main window.
// The suite runs with a German number format (decimal comma, thousands point), so
// the locale-dependent keys and button texts show their converted form.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QProgressDialog>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "app/custom_button_dialog.h"
#include "app/custom_buttons.h"
#include "app/main_frame.h"
#include "app/num_pad.h"
#include "app/variables_pane.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "settings/config.h"
#include "support/fixture.h"
#include "view/rename_box.h"
#include "view/sumvelle_view.h"

using namespace sv;

namespace {

// Before QApplication reads the system locale.
[[maybe_unused]] const bool kCommaNumbers = (qputenv("LC_NUMERIC", "de_DE.UTF-8"), true);

// Joins the lines with a line feed. Nearly all the tests compare tapes in this form, before and
// after an action or against a tape typed on the keyboard.
QString TapeText(const CSumvelleDoc* doc) {
    return QString::fromStdU16String(doc->tape().GetText(u"\n"));
}

// A main window with one open document, built anew for each test row. The frame works on docs, so
// docs is declared first and outlives it. doc points to the document made at the start and is not
// to be used once a test has closed that document.
struct Harness {
    CDocManager docs;
    std::unique_ptr<CMainFrame> frame;
    CSumvelleDoc* doc = nullptr;

    Harness() {
        frame = std::make_unique<CMainFrame>(docs);
        doc = docs.NewDocument();
        frame->show();
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame.get());
        // The window must be active before a test starts, since QApplication::focusWidget() is
        // null without an active window and many tests check the focus.
        Settle();
    }
    ~Harness() {
        // Clears the modified flag of each open document, those made by Typed included, so that
        // closing the frame finds no unsaved changes to ask about.
        for (CSumvelleDoc* d : docs.documents()) d->SetModifiedFlag(false);
        frame->close();
        frame.reset();
    }
    // Runs the events that are already queued, such as layout and repaint requests. It does not
    // wait for timers that are still to come; tests use QTRY_ macros or qWait for those.
    void Settle() { QCoreApplication::processEvents(); }
    // Null when no document is open, as numPadClearKeys checks after closing the only one.
    CSumvelleView* view() const { return frame->activeView(); }
    CNumPad* numPad() const {
        return qobject_cast<CNumPad*>(frame->pane(CMainFrame::IDC_NUMPAD)->widget());
    }
    CCustomButtonsDockWindow* buttons() const {
        return qobject_cast<CCustomButtonsDockWindow*>(
            frame->pane(CMainFrame::IDC_CUSTOM_BUTTONS)->widget());
    }
    CVariableListDockWindow* variables() const {
        return qobject_cast<CVariableListDockWindow*>(
            frame->pane(CMainFrame::IDC_VARIABLES)->widget());
    }
    // QVERIFY returns only from this helper: a hidden or null button marks the test as failed, but
    // the test function goes on. The click lands a quarter of the way in and at half height, so on
    // a button of 40 by 30 at (10, 15).
    void Click(QAbstractButton* b) {
        QVERIFY(b && b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 4, b->height() / 2));
        Settle();
    }
    // Keys typed into the view of a fresh document; its tape text.
    QString Typed(const QString& keys, char16_t decimal = 0) {
        // Types into a second document so that h.doc stays untouched, and makes h.doc active again
        // before returning. The second document stays open until the harness closes. This gives
        // the expected text from the keyboard path itself, so tests need not spell out how the
        // tape formats its lines.
        CSumvelleDoc* other = docs.NewDocument();
        Settle();
        frame->Activate(other);
        // Must come before the typing, as the keys are read with the tape's separators. The
        // thousands separator becomes the other sign: a decimal point goes with a comma and the
        // reverse. With 0 the document keeps its own separators.
        if (decimal) other->editor().tape().ChangeSeparators(decimal, decimal == u'.' ? u',' : u'.');
        // view() is asked for only after Activate, so it is the view of the new document.
        QTest::keyClicks(view(), keys);
        const QString text = TapeText(other);
        frame->Activate(doc);
        Settle();
        return text;
    }
};

void ClickKeys(Harness& h, const QList<int>& ids) {
    for (int id : ids) h.Click(h.numPad()->button(id));
}

}  // namespace

class TestPanes : public QObject {
    Q_OBJECT
    test::UiFixture fixture;

private slots:
    void initTestCase() { fixture.Start(); }
    void cleanup() { fixture.CheckNoDialogs(); }

    void numPadKeysTypeLikeTheKeyboard_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("typed");
        // 100 ⌫, 102 xⁿ, 103 %, 105 /, 106 ×, 107 -, 111 +, 119 =, 122 separator
        QTest::newRow("times types *") << QList<int>{116, 117, 106, 118, 119} << "12*3\r";
        // Here 119 is the "=" key, which does what Enter does on the keyboard: it ends the line.
        QTest::newRow("power, = ends the line") << QList<int>{117, 102, 114, 119} << "2^6\r";
        QTest::newRow("percent and minus")
            << QList<int>{113, 120, 120, 107, 116, 120, 103, 119} << "500-10%\r";
        QTest::newRow("comma separator key")
            << QList<int>{116, 122, 113, 111, 117, 119} << "1,5+2\r";
        // Types 1, 2, takes the 2 back, then 3, "/", 2 and "=", which leaves 13/2.
        QTest::newRow("backspace") << QList<int>{116, 117, 100, 118, 105, 117, 119} << "13/2\r";
    }
    void numPadKeysTypeLikeTheKeyboard() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, typed);
        Harness h;
        // The key shows the sign of the German number format, not a fixed point.
        QCOMPARE(h.numPad()->button(122)->text(), QStringLiteral(","));
        // Computed first: Typed switches documents and returns with h.doc active, so the clicks
        // that follow go to h.doc.
        const QString expected = h.Typed(typed);
        // The last key is clicked apart from the rest, so that the tape just before it is known
        // and the undo below can be compared with it.
        ClickKeys(h, keys.mid(0, keys.size() - 1));
        const QString beforeLast = TapeText(h.doc);
        ClickKeys(h, {keys.last()});
        QCOMPARE(TapeText(h.doc), expected);
        // A click on the pad must not keep the focus, or the next key from the keyboard would miss
        // the tape.
        QCOMPARE(QApplication::focusWidget(), h.view());
        // One undo takes back exactly one pad key. For "12*3" and "=" it returns to the tape as it
        // was before the "=".
        h.doc->Undo();
        QCOMPARE(TapeText(h.doc), beforeLast);
    }

    void numPadClearKeys() {
        Harness h;
        h.Click(h.numPad()->button(104));  // C on the only, empty line
        // Clearing never removes the last line: an empty tape still has one line.
        QCOMPARE(h.doc->tape().LineCount(), 1);
        QCOMPARE(TapeText(h.doc), QString());
        h.doc->TypeText(QStringLiteral("12\n+3"));
        const QString full = TapeText(h.doc);
        // The caret is on the second line, so C removes the +3 from there. The undo below brings
        // it back in one step.
        h.Click(h.numPad()->button(104));
        QVERIFY2(!TapeText(h.doc).contains(QLatin1Char('3')), qPrintable(TapeText(h.doc)));
        h.doc->Undo();
        QCOMPARE(TapeText(h.doc), full);
        // AC empties the whole tape down to one empty line and is likewise a single undo step.
        h.Click(h.numPad()->button(101));  // AC
        QCOMPARE(h.doc->tape().LineCount(), 1);
        QCOMPARE(TapeText(h.doc), QString());
        h.doc->Undo();
        QCOMPARE(TapeText(h.doc), full);
        // Without a tape the keys and buttons do nothing.
        h.doc->SetModifiedFlag(false);
        // Closes the only document, after which h.doc is not touched any more. The clicks below go
        // to panes that have no tape to type into.
        h.docs.CloseDocument(h.doc);
        h.Settle();
        QVERIFY(!h.frame->activeView());
        h.Click(h.numPad()->button(108));
        h.Click(h.buttons()->buttons().first());
        QVERIFY(!h.variables()->showsList());
    }

    // A screen reader's Press reaches pane keys that a modal dialog (here a load's
    // progress) covers for the mouse: they do nothing while it is open.
    void paneKeysWaitForAModalDialog() {
        Harness h;
        h.doc->TypeText(QStringLiteral("12\n"));
        const QString before = TapeText(h.doc);
        QProgressDialog modal(h.frame.get());
        modal.setWindowModality(Qt::WindowModal);
        modal.show();
        // The press must not be sent before Qt counts the dialog as the active modal widget,
        // otherwise the test would try the unblocked case.
        QTRY_VERIFY(QApplication::activeModalWidget() == &modal);
        // One key from each pane. AC is the telling choice on the pad, since it would empty the
        // tape if it got through.
        for (QWidget* key : {static_cast<QWidget*>(h.numPad()->button(101)),
                             static_cast<QWidget*>(h.buttons()->buttons().first())}) {
            // The action is called on the widget's accessible interface and so passes by the mouse
            // event filtering that a modal dialog brings.
            QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(key)->actionInterface();
            QVERIFY(actions);
            actions->doAction(QAccessibleActionInterface::pressAction());
        }
        QTest::qWait(400);  // a button's Press clicks after a short delay
        QCOMPARE(TapeText(h.doc), before);
        modal.close();
        // The same key works once the dialog is closed, which shows that the unchanged tape above
        // was due to the dialog and not to a dead key.
        h.Click(h.numPad()->button(101));  // AC
        QCOMPARE(TapeText(h.doc), QString());
    }

    void numPadKeysStaySquareAsThePaneGrows() {
        Harness h;
        QDockWidget* dock = h.frame->pane(CMainFrame::IDC_NUMPAD);
        CNumPad* pad = h.numPad();
        int last = 0;
        for (int width : {190, 300}) {
            // The width asked for is that of the dock, and the layout may give the pad a different
            // one. The key size below is therefore worked out from the pad's actual width.
            h.frame->resizeDocks({dock}, {width}, Qt::Horizontal);
            h.Settle();
            // Four columns share what is left after 24 pixels of spacing. For a pad 184 wide a is
            // 40, a key across two cells measures 86 because it takes in the 6 pixel gap, and the
            // pad is 276 high. The division drops a remainder, so up to 3 pixels stay unused.
            const int a = (pad->width() - 24) / 4;
            QVERIFY2(a > last, "a wider pane has larger keys");
            last = a;
            QCOMPARE(pad->button(108)->size(), QSize(a, a));
            QCOMPARE(pad->button(111)->height(), 2 * a + 6);  // "+" spans two rows
            QCOMPARE(pad->button(120)->width(), 2 * a + 6);   // "0" spans two columns
            QCOMPARE(pad->height(), 6 * a + 36);
        }
    }

    void everyPaneControlHasAnAccessibleName() {
        Harness h;
        // The list needs a variable, as item 0 is read at the end.
        h.doc->TypeText(QStringLiteral("Rate = 3\n"));
        h.Settle();
        for (QWidget* pane :
             {static_cast<QWidget*>(h.numPad()), static_cast<QWidget*>(h.buttons())})
            for (QAbstractButton* b : pane->findChildren<QAbstractButton*>())
                QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
        QCOMPARE(h.numPad()->button(100)->accessibleName(), QStringLiteral("Backspace"));
        QCOMPARE(h.numPad()->button(106)->accessibleName(), QStringLiteral("\u00D7"));
        // The multiply key keeps its sign as the name and gives the word in the description,
        // whereas backspace has the word as its name.
        QCOMPARE(h.numPad()->button(106)->accessibleDescription(), QStringLiteral("Multiply"));
        QCOMPARE(h.numPad()->button(122)->accessibleName(), h.numPad()->button(122)->text());
        QCOMPARE(h.numPad()->button(122)->accessibleDescription(), QStringLiteral("Decimal separator"));
        QCOMPARE(h.buttons()->buttons().first()->accessibleDescription(),
                 QStringLiteral("Add Sales Tax"));
        QListWidget* list = h.variables()->list();
        // The item is read as name, value and shortcut in one text. The value has the German
        // comma.
        QCOMPARE(list->item(0)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Rate, 3,00, Ctrl+1"));
    }

    // The same button gives /1,10 on a comma tape and /1.10 on a point tape. The last row goes
    // through the accessible press instead of the mouse.
    void customButtonsTypeTheirTextWithTheDocumentsSeparators_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byReader");
        QTest::newRow("+TAX") << 0 << QChar(u',') << "+10%\r" << false;
        QTest::newRow("-TAX, comma tape") << 1 << QChar(u',') << "/1,10\r" << false;
        QTest::newRow("-TAX, point tape") << 1 << QChar(u'.') << "/1.10\r" << false;
        QTest::newRow("-TAX, a screen reader's Press") << 1 << QChar(u',') << "/1,10\r" << true;
    }
    void customButtonsTypeTheirTextWithTheDocumentsSeparators() {
        QFETCH(int, button);
        QFETCH(QChar, decimal);
        QFETCH(QString, typed);
        QFETCH(bool, byReader);
        // Comes before the Harness, so that the pane is built from the default buttons and not
        // from those an earlier test stored.
        fixture.ClearSettings();
        Harness h;
        const QList<CCustomButton*>& buttons = h.buttons()->buttons();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), QStringLiteral("+TAX"));
        // The id is 200 plus the position in the pane, so the second button has 201.
        QCOMPARE(buttons[1]->id(), 201);
        const char16_t d = decimal.unicode();
        const QString expected = h.Typed(QStringLiteral("100\r") + typed, d);
        // The tape under test gets the same separators as the one used for the expected text, and
        // gets them before anything is typed.
        h.doc->editor().tape().ChangeSeparators(d, d == u'.' ? u',' : u'.');
        h.doc->TypeText(QStringLiteral("100\n"));
        const QString before = TapeText(h.doc);
        if (byReader) {
            QAccessibleActionInterface* actions =
                QAccessible::queryAccessibleInterface(buttons[button])->actionInterface();
            QVERIFY(actions);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            actions->doAction(QAccessibleActionInterface::pressAction());
            // The accessible press clicks after a short delay, so the result is polled for. A
            // plain comparison would look too early.
            QTRY_COMPARE(TapeText(h.doc), expected);
        } else {
            h.Click(buttons[button]);
        }
        QCOMPARE(TapeText(h.doc), expected);
        QCOMPARE(QApplication::focusWidget(), h.view());
        // All the characters of the button and its Enter form one undo step, so one undo is enough
        // to return to the first line alone.
        h.doc->Undo();
        QCOMPARE(TapeText(h.doc), before);
    }

    // A text stored with CR LF (an edited settings file) types one Enter a break.
    void customButtonLineBreaksAreOneEnterEach() {
        fixture.ClearSettings();
        Harness h;
        // Written while the pane already exists, so the click has to work with the text stored by
        // then.
        Config().WriteButtonText(0, QStringLiteral("+1\r\n+2\r\n"));
        // Without this the button would add an Enter of its own after the text, and the count of
        // line breaks would no longer come from the text alone.
        Config().WriteButtonEnter(0, false);
        const QString expected = h.Typed(QStringLiteral("+1\r+2\r"));
        h.Click(h.buttons()->buttons()[0]);
        QCOMPARE(TapeText(h.doc), expected);
    }

    // A button without a caption is named by its hint, else by what it types.
    void customButtonWithoutCaptionHasAName() {
        fixture.ClearSettings();
        // The settings are written before the Harness, so the buttons are built with the blank
        // captions. Button 0 has a hint to fall back on, button 1 only its text.
        Config().WriteButtonCount(2);
        Config().WriteButtonText(1, QStringLiteral("*2"));
        Config().WriteButtonCaption(0, QString());
        Config().WriteButtonHint(0, QStringLiteral("Add tax"));
        Config().WriteButtonCaption(1, QString());
        Config().WriteButtonHint(1, QString());
        Harness h;
        QCOMPARE(h.buttons()->buttons()[0]->accessibleName(), QStringLiteral("Add tax"));
        QCOMPARE(h.buttons()->buttons()[1]->accessibleName(), Config().ReadButtonText(1));
        // Guards the comparison above, which two empty strings would also pass.
        QVERIFY(!Config().ReadButtonText(1).isEmpty());
    }

    void customButtonMenuOpensForAScreenReader() {
        Harness h;
        CCustomButton* b = h.buttons()->buttons().first();
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(b)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        const QString before = TapeText(h.doc);
        bool shown = false;
        // The menu is closed from a zero timer, which runs only after the menu has begun to show.
        // Left open it would stay as a popup over the rest of the test.
        connect(b->menu(), &QMenu::aboutToShow, this, [&shown, b] {
            shown = true;
            QTimer::singleShot(0, b->menu(), &QMenu::close);
        });
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(shown);
        QTRY_VERIFY(!b->menu()->isVisible());
        // Opening the menu must not also press the button, so nothing is typed.
        QCOMPARE(TapeText(h.doc), before);
    }

    void customButtonDialogRoundTripsTheStoredText() {
        fixture.ClearSettings();
        Harness h;
        CCustomButtonsDockWindow* pane = h.buttons();
        QString shown;
        // Takes the place of running the dialog modally: it reads the field, unchecks Enter and
        // accepts, so no window waits for a user.
        pane->execDialog = [&](CCustomButtonDialog& dialog) {
            shown = dialog.textEdit()->text();
            dialog.enterCheck()->setChecked(false);
            dialog.accept();
            return int(QDialog::Accepted);
        };
        pane->buttons()[1]->menuAction(CCustomButton::ID_EDIT)->trigger();
        QCOMPARE(shown, QStringLiteral("/1,10"));
        // The dialog shows the comma of the number format, while the settings keep a point. Stored
        // this way, the text still means the same under another number format.
        QCOMPARE(Config().ReadButtonStoredText(1), QStringLiteral("/1.10"));
        // Without Enter the text stays on its line.
        const QString expected = h.Typed(QStringLiteral("100\r/1,10"));
        h.doc->TypeText(QStringLiteral("100\n"));
        h.Click(pane->buttons()[1]);
        QCOMPARE(TapeText(h.doc), expected);
    }

    void deletingTheMiddleOfThreeButtons() {
        fixture.ClearSettings();
        Harness h;
        CCustomButtonsDockWindow* pane = h.buttons();
        bool accept = false;
        // The fields are filled in before the decision, so the first, cancelled run shows that
        // entered text is dropped on Rejected.
        pane->execDialog = [&](CCustomButtonDialog& dialog) {
            dialog.captionEdit()->setText(QStringLiteral("Half"));
            dialog.hintEdit()->setText(QStringLiteral("Divide by two"));
            dialog.textEdit()->setText(QStringLiteral("/2"));
            if (!accept) return int(QDialog::Rejected);
            dialog.accept();
            return int(QDialog::Accepted);
        };
        pane->buttons()[0]->menuAction(CCustomButton::ID_ADD)->trigger();  // cancelled
        QCOMPARE(pane->buttons().size(), 2);
        QCOMPARE(Config().ReadButtonCount(false), 2);
        accept = true;
        pane->buttons()[0]->menuAction(CCustomButton::ID_ADD)->trigger();
        QCOMPARE(pane->buttons().size(), 3);
        // A new button goes to the end, whichever button's menu was used to add it.
        QCOMPARE(pane->buttons()[2]->text(), QStringLiteral("Half"));

        // Must be queued before the trigger, because the question is asked and answered during
        // that call.
        fixture.QueueAnswers({IDYES});
        pane->buttons()[1]->menuAction(CCustomButton::ID_DELETE)->trigger();
        h.Settle();
        const QList<MsgBoxRequest> asked = fixture.TakeMessages();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, QStringLiteral("Delete custom button \"-TAX\"?"));
        QCOMPARE(pane->buttons().size(), 2);
        QCOMPARE(pane->buttons()[0]->id(), 200);
        // The button behind the deleted one moves up: "Half" was third and now has position 1 and
        // id 201. Its settings move with it, as the reads from index 1 below show.
        QCOMPARE(pane->buttons()[1]->id(), 201);
        QCOMPARE(pane->buttons()[1]->text(), QStringLiteral("Half"));
        QCOMPARE(Config().ReadButtonCount(false), 2);
        QCOMPARE(Config().ReadButtonCaption(1), QStringLiteral("Half"));
        QCOMPARE(Config().ReadButtonStoredText(1), QStringLiteral("/2"));
        // Opens the settings directly to see that the keys of the vacated index 2 are really gone,
        // and not merely ignored because the count is 2.
        QSettings store(QStringLiteral("QOR Software GmbH"), QStringLiteral("QOR Sumvelle"));
        for (const char* name : {"CustomButtonCaption2", "CustomButtonHint2", "CustomButtonText2",
                                 "CustomButtonEnter2"})
            QVERIFY2(!store.contains(QStringLiteral("Settings/") + QLatin1String(name)), name);

        // The last one stays.
        pane->buttons()[1]->menuAction(CCustomButton::ID_DELETE)->trigger();
        // Removes the question of this second deletion, so that the list taken next holds only the
        // refusal.
        fixture.TakeMessages();
        pane->buttons()[0]->menuAction(CCustomButton::ID_DELETE)->trigger();
        const QList<MsgBoxRequest> refused = fixture.TakeMessages();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0].text, QStringLiteral("The last button cannot be deleted."));
        QCOMPARE(pane->buttons().size(), 1);
        // Buttons made in one run come back in the next.
        Harness again;
        // The second window is built from the stored settings and finds the single button that was
        // left.
        QCOMPARE(again.buttons()->buttons().size(), 1);
        QCOMPARE(again.buttons()->buttons()[0]->text(), QStringLiteral("+TAX"));
    }

    void variablesPaneListsEntriesInDefinitionOrder() {
        Harness h;
        CVariableListDockWindow* pane = h.variables();
        // Without variables the pane shows an explanation and a link in place of the list.
        QVERIFY(!pane->showsList());
        QVERIFY(pane->explanation()->isVisible());
        QVERIFY(pane->link()->isVisible());
        h.doc->TypeText(QStringLiteral("zeta = 2\nAlpha = 1\nmid = zeta + Alpha\n"));
        h.Settle();
        QVERIFY(pane->showsList());
        QStringList names;
        for (const CVariableListBox::Entry& e : pane->list()->entries()) names << e.name;
        // Neither alphabetical order nor its reverse would give this sequence, so only the order
        // of definition passes.
        QCOMPARE(names, (QStringList{"zeta", "Alpha", "mid"}));
        // 2 and 1 add up to 3,00. The third row carries Ctrl+2, so the shortcut number is not to
        // be taken for the row number.
        QCOMPARE(pane->list()->item(2)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("mid, 3,00, Ctrl+2"));
        // Another tab shows its own variables.
        CSumvelleDoc* other = h.docs.NewDocument();
        h.Settle();
        h.frame->Activate(other);
        h.Settle();
        // The new document has no variables, so the pane goes back to the explanation although the
        // first document still has three.
        QVERIFY(!pane->showsList());
    }

    void variablesPaneAreasInsertGoToAndChooseShortcuts() {
        Harness h;
        CVariableListBox* list = h.variables()->list();
        // The empty line at the end puts the caret below both definitions, where their names may
        // be inserted.
        h.doc->TypeText(QStringLiteral("Rate = 3\nBase = 100\n\n"));
        h.Settle();
        QCOMPARE(list->count(), 2);
        // Clicks the middle of one area of a row. AreaRect is in viewport coordinates, and an item
        // view gets its mouse events through the viewport, so the click is sent there and not to
        // the list itself.
        auto clickArea = [&](int row, CVariableListBox::Area area) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->AreaRect(row, area).center());
            h.Settle();
        };
        // The name goes in at the caret, one undo step.
        const QString before = TapeText(h.doc);
        clickArea(0, CVariableListBox::NameArea);
        QVERIFY2(h.doc->tape().CurrentLine()->text.find(u"Rate") != std::u16string::npos,
                 qPrintable(TapeText(h.doc)));
        QCOMPARE(QApplication::focusWidget(), h.view());
        h.doc->Undo();
        QCOMPARE(TapeText(h.doc), before);
        // The same through the accessibility interface: the item's action.
        QAccessibleInterface* listFace = QAccessible::queryAccessibleInterface(list);
        // The row is looked up by the start of its accessible name and not by a fixed child
        // number. If none matches, rate stays null and the QVERIFY below stops the test before it
        // is used.
        QAccessibleInterface* rate = nullptr;
        for (int i = 0; i < listFace->childCount() && !rate; ++i)
            if (listFace->child(i)->text(QAccessible::Name).startsWith(QLatin1String("Rate,")))
                rate = listFace->child(i);
        QVERIFY(rate && rate->actionInterface());
        // Runs the first action the item offers, which must insert the name just as the click did.
        rate->actionInterface()->doAction(rate->actionInterface()->actionNames().value(0));
        h.Settle();
        QVERIFY(h.doc->tape().CurrentLine()->text.find(u"Rate") != std::u16string::npos);
        h.doc->Undo();
        QCOMPARE(TapeText(h.doc), before);
        // Above the definition: message 1022 and no change.
        h.doc->MoveCaretTo(0, 0);
        clickArea(1, CVariableListBox::NameArea);
        const QList<MsgBoxRequest> refused = fixture.TakeMessages();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0].text,
                 QStringLiteral("Variables can only be inserted below the definition line."));
        QCOMPARE(TapeText(h.doc), before);
        // The arrow goes to the definition, at the end of its value.
        clickArea(1, CVariableListBox::GoToArea);
        // The pointer is read again after the shortcuts have changed, so the test relies on the
        // variable staying at its place in memory.
        const Variable* base = h.doc->tape().FindVariable(u"Base");
        QCOMPARE(h.doc->tape().Caret(), (Cursor{1, h.doc->tape().DefinitionColumn(*base)}));
        // Ctrl+3 is taken from the variable that had it.
        h.doc->SetVariableHotkey(QStringLiteral("Rate"), 3);
        // Replaces the popup menu and picks its third entry. With fewer entries value(2) would
        // give a null action instead of reading past the end.
        list->execMenu = [](QMenu& menu, QPoint) {
            const QList<QAction*> items = menu.actions();
            return items.value(2);  // "Ctrl+3"
        };
        clickArea(1, CVariableListBox::ShortcutArea);
        // A shortcut belongs to one variable at a time, so giving 3 to Base takes it from Rate.
        QCOMPARE(base->hotkey, 3);
        QVERIFY(h.doc->tape().FindVariable(u"Rate")->hotkey != 3);
    }

    void renameBoxButtonsAndRefusals() {
        Harness h;
        h.doc->TypeText(QStringLiteral("Price = 5\nCost = 2\n"));
        h.Settle();
        CSumvelleView* view = h.view();
        CVariableRenameEdit* box = view->renameBox();
        auto openOnCost = [&] {
            h.doc->MoveCaretTo(1, 2);
            view->UpdateCaret();
            QTest::keyClick(view, Qt::Key_X);
            h.Settle();
            QVERIFY(box->isVisible());
        };
        openOnCost();
        // Two squares as high as the edit at its right end.
        QCOMPARE(box->okButton()->width(), box->okButton()->height());
        // One pixel is left free above and below: a box 26 high has buttons of 24 by 24.
        QCOMPARE(box->okButton()->height(), box->height() - 2);
        // right() is the last column inside the button. In a box 100 wide it is 98, which leaves
        // column 99 free at the edge.
        QCOMPARE(box->cancelButton()->geometry().right(), box->width() - 2);
        QVERIFY(box->hasFocus());
        // A name in use is refused and the box stays.
        const QString before = TapeText(h.doc);
        // Differs from Price only in its case, so names are compared without regard to case.
        box->setText(QStringLiteral("price"));
        h.Click(box->okButton());
        const QList<MsgBoxRequest> refused = fixture.TakeMessages();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0].text,
                 QStringLiteral("A variable with the name \"price\" already exists."));
        QVERIFY(box->isVisible());
        QCOMPARE(TapeText(h.doc), before);
        // Cancel closes without a change; OK renames in one undo step.
        h.Click(box->cancelButton());
        QVERIFY(!box->isVisible());
        QCOMPARE(TapeText(h.doc), before);
        openOnCost();
        box->setText(QStringLiteral("Net cost"));
        h.Click(box->okButton());
        QVERIFY(!box->isVisible());
        // The blank of "Net cost" is turned into an underscore, and both the tape and the pane use
        // that form.
        QVERIFY(h.doc->tape().FindVariable(u"Net_cost"));
        QCOMPARE(h.variables()->list()->entries().value(1).name, QStringLiteral("Net_cost"));
        h.doc->Undo();
        QCOMPARE(TapeText(h.doc), before);
        // A button's text typed on a name goes to the rename box, as from the keyboard.
        h.doc->MoveCaretTo(0, 2);
        view->UpdateCaret();
        h.Click(h.buttons()->buttons().first());
        QVERIFY(box->isVisible());
        // The plus sign of the button's text lands in the name at the caret, between "Pr" and
        // "ice", and the tape itself stays as it was.
        QCOMPARE(box->text(), QStringLiteral("Pr+ice"));
        QCOMPARE(TapeText(h.doc), before);
        h.Click(box->cancelButton());
    }

    // F6 and Shift+F6 go round the tape and the panes and back, with or without
    // variables (the Variables pane then shows only its explanation).
    void nextAndPreviousPaneGoRound_data() {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("tape");
        QTest::newRow("F6, no variables") << true << QString();
        QTest::newRow("Shift+F6, no variables") << false << QString();
        QTest::newRow("F6, a variable") << true << QStringLiteral("v = 3\n");
        QTest::newRow("Shift+F6, a variable") << false << QStringLiteral("v = 3\n");
    }
    void nextAndPreviousPaneGoRound() {
        QFETCH(bool, forward);
        QFETCH(QString, tape);
        Harness h;
        h.doc->TypeText(tape);
        h.Settle();
        h.view()->setFocus();
        QList<QDockWidget*> visited;
        // Goes on until the focus is back in the tape. The first pass is let through because the
        // focus starts there. A full round takes four presses, three panes and the return, and the
        // limit of 5 ends the loop if the tape is never reached.
        for (int i = 0; i < 5 && (i == 0 || QApplication::focusWidget() != h.view()); ++i) {
            QWidget* before = QApplication::focusWidget();
            // The key goes to whatever has the focus, so F6 has to work from inside each pane as
            // well as from the tape.
            QTest::keyClick(before, Qt::Key_F6, forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* now = QApplication::focusWidget();
            QVERIFY2(now != before, qPrintable(QStringLiteral("stuck at step %1").arg(i)));
            // A pane counts as visited when the focused widget lies anywhere within its dock. A
            // pane entered twice would appear twice and fail the comparison.
            for (int id : {CMainFrame::IDC_NUMPAD, CMainFrame::IDC_CUSTOM_BUTTONS, CMainFrame::IDC_VARIABLES})
                if (h.frame->pane(id)->isAncestorOf(now)) visited << h.frame->pane(id);
        }
        QCOMPARE(QApplication::focusWidget(), h.view());
        QList<QDockWidget*> expected{h.frame->pane(CMainFrame::IDC_NUMPAD),
                                     h.frame->pane(CMainFrame::IDC_CUSTOM_BUTTONS),
                                     h.frame->pane(CMainFrame::IDC_VARIABLES)};
        if (!forward) std::reverse(expected.begin(), expected.end());
        QCOMPARE(visited, expected);
    }

    void tutorialLinkWorksWithoutAMouse_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("F6 then Return") << 0;
        QTest::newRow("F6 then Space") << 1;
        QTest::newRow("screen reader's Press") << 2;
    }
    void tutorialLinkWorksWithoutAMouse() {
        QFETCH(int, way);
        Harness h;
        QLabel* link = h.variables()->link();
        QVERIFY(link->isVisible());
        // The link has to present itself as a link with a press action, since a screen reader uses
        // neither the mouse nor the focus.
        if (way == 2) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(link);
            QCOMPARE(face->role(), QAccessible::Link);
            QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Click here to open the variables tutorial"));
            QVERIFY(face->actionInterface());
            face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            h.view()->setFocus();
            // Three presses lead past the pad and the custom buttons to the Variables pane, where
            // the link takes the focus because there is no list.
            for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
            QCOMPARE(QApplication::focusWidget(), link);
            QTest::keyClick(link, way == 0 ? Qt::Key_Return : Qt::Key_Space);
        }
        // Polled, as the tutorial may open only after the key or press has returned. The two
        // documents are the first one and the tutorial.
        QTRY_COMPARE(h.docs.documents().size(), 2);
        QCOMPARE(h.frame->activeDocument()->title(), QStringLiteral("Variables Tutorial"));
        QCOMPARE(QApplication::focusWidget(), h.view());
    }

    // A message box takes the window's activation away; when the window has it back
    // the name being edited keeps the keys.
    void renameBoxHasTheFocusAfterItsMessages_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer");
        QTest::newRow("not a name (1000)") << QStringLiteral("1abc") << int(IDOK);
        QTest::newRow("name in use (1001)") << QStringLiteral("price") << int(IDOK);
        // An empty name asks whether to delete the variable. Answering IDNO must leave the box
        // open, with the variable unchanged.
        QTest::newRow("empty, Don't Delete (1002)") << QString() << int(IDNO);
    }
    void renameBoxHasTheFocusAfterItsMessages() {
        QFETCH(QString, name);
        QFETCH(int, answer);
        Harness h;
        h.doc->TypeText(QStringLiteral("Price = 5\nCost = 2\n"));
        h.Settle();
        CSumvelleView* view = h.view();
        CVariableRenameEdit* box = view->renameBox();
        h.doc->MoveCaretTo(1, 2);
        view->UpdateCaret();
        QTest::keyClick(view, Qt::Key_X);
        QVERIFY(box->isVisible());
        box->setText(name);
        const QString before = TapeText(h.doc);
        QWidget message;
        // Acts as a real message box does for the focus: a window of its own becomes active, is
        // hidden again and the answer is returned. Waiting for the activation matters, because
        // without it the main window might never lose its own.
        const MsgBoxHook previous = CMsgBox::SetHook([&](const MsgBoxRequest&) {
            message.show();
            message.activateWindow();
            (void)QTest::qWaitForWindowActive(&message);
            message.hide();
            return answer;
        });
        QTest::keyClick(box, Qt::Key_Return);
        // Put back before any check can leave the function, since the hook refers to the local
        // variables message and answer.
        CMsgBox::SetHook(previous);
        h.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.frame.get()));
        h.Settle();
        QVERIFY(box->isVisible());
        // The name field, and not the tape, must have the focus when the window is active again.
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
        // The z is added at the end. Had the text been left selected, the z would have replaced
        // it; had the tape taken the key, the next check would fail.
        QCOMPARE(box->text(), name + "z");
        QCOMPARE(TapeText(h.doc), before);
        // Leaves the rename box before the harness closes the window.
        QTest::keyClick(box, Qt::Key_Escape);
    }
};

QTEST_MAIN(TestPanes)
#include "test_panes.moc"
