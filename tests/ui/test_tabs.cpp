/*
 * Runs the main window inside the test process and checks its document tabs: their text and icons,
 * how they close, how they spread over one to three groups, and which document gets focus, keys
 * and commands. A test builds a Harness, acts on it through commands, simulated input or direct
 * calls, and reads the result back from the document manager, the tab groups and the focus widget.
 * The configuration is reset once before the first window exists. Most lookups go from a document
 * to its frame, then to the group holding it, so they stay right after tabs have moved.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFileInfo>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/child_frame.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/tab_groups.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "settings/config.h"
#include "support/fixture.h"
#include "view/sumvelle_view.h"

using namespace sv;

namespace {

// A main window with its document manager, new for each test. The manager is declared before the
// frame, so it is destroyed after the frame that was built on it.
struct Harness {
    CDocManager docs;
    std::unique_ptr<CMainFrame> frame;
    // The Scratchpad document. It counts in docs.documents(), so a new Harness already has one
    // document, at tab 0.
    CSumvelleDoc* pad = nullptr;
    // Milliseconds the tab groups read as the current time. Tests move it forward by hand, which
    // makes time limits exact and needs no sleeping.
    qint64 now = 1000;

    Harness() {
        frame = std::make_unique<CMainFrame>(docs);
        // The lambda reads this object's field at each call, so the Harness must stay where it was
        // built while the frame lives.
        frame->tabGroups()->clock = [this] { return now; };
        pad = docs.NewDocument(true);
        frame->show();
        // Focus checks need an active window. The outcome of the wait is not tested here, so a
        // window that stays inactive shows up in those checks.
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame.get());
    }
    ~Harness() {
        // Clearing the flags first keeps close() from asking about unsaved documents, which would
        // leave a dialog for cleanup to find.
        for (CSumvelleDoc* d : docs.documents()) d->SetModifiedFlag(false);
        frame->close();
    }
    CTabGroups* groups() const { return frame->tabGroups(); }
    CChildFrame* FrameOf(const CSumvelleDoc* doc) const { return groups()->FindFrame(doc); }
    QTabBar* BarOf(const CSumvelleDoc* doc) const {
        // Asks for the group each time, because a document's strip changes when its tab moves to
        // another group.
        return groups()->group(groups()->GroupOf(FrameOf(doc)))->tabBar();
    }
    QWidget* CloseButtonOf(const CSumvelleDoc* doc) const {
        QTabBar* bar = BarOf(doc);
        // The style decides on which side the close button sits, and asking for the other side
        // would give null. A null result therefore means that the tab has no button.
        const auto side = static_cast<QTabBar::ButtonPosition>(
            bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
        QTabWidget* g = groups()->group(groups()->GroupOf(FrameOf(doc)));
        return bar->tabButton(g->indexOf(FrameOf(doc)), side);
    }
};

}  // namespace

class TestTabs : public QObject {
    Q_OBJECT
    test::UiFixture fixture;
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        fixture.Start();
        // Stored settings go before Load, so the tests start from the defaults and not from what
        // an earlier run saved.
        fixture.ClearSettings();
        Config().SetDefaults();
        Config().Load();
    }
    void cleanup() {
        fixture.TakeMessages();
        fixture.CheckNoDialogs();
    }

    void tabTextIconAndTooltipFollowTheDocument() {
        Harness h;
        CSumvelleDoc* doc = h.docs.NewDocument();
        CChildFrame* f = h.FrameOf(doc);
        QTabWidget* g = h.groups()->group(0);
        // Stays valid through the save and the mode change below, since no tab is added or removed
        // before the second document is made.
        const int i = g->indexOf(f);
        QCOMPARE(g->tabText(i), doc->title());
        QCOMPARE(f->TabIconId(), int(CChildFrame::IDI_CALCULATOR_TAB));
        QVERIFY(f->Tooltip().isEmpty());
        doc->TypeText("+ 5");
        QCOMPARE(g->tabText(i), doc->title() + "*");
        QCOMPARE(h.frame->windowTitle(), doc->title() + "* - Sumvelle");
        // After saving the asterisk goes and the tooltip is the file's path.
        const QString path = dir.filePath("budget.smvl");
        // Stands in for the file dialog and answers with the path, so the save command runs
        // through without a user.
        h.docs.fileNameHook = [&](bool, CSumvelleDoc*) { return path; };
        QVERIFY(h.frame->OnCommand(cmd::ID_FILE_SAVE));
        QCOMPARE(g->tabText(i), QStringLiteral("budget.smvl"));
        QCOMPARE(f->Tooltip(), QFileInfo(path).absoluteFilePath());
        // Text-editor mode changes the tab icon and, on activation, the small icon.
        h.frame->OnCommand(cmd::ID_TEXT_EDITOR_MODE);
        QCOMPARE(f->TabIconId(), int(CChildFrame::IDI_TEXT_EDITOR_TAB));
        QCOMPARE(f->SmallIconId(), int(CChildFrame::IDI_TEXT_EDITOR_SMALL));
        // A title that ends with "*" while not modified loses it.
        CSumvelleDoc* other = h.docs.NewDocument();
        other->SetTitle("Budget*");
        QCOMPARE(h.FrameOf(other)->FrameText(), QStringLiteral("Budget"));
        // The Scratchpad: its own text, icon, hint and no close button.
        CChildFrame* pf = h.FrameOf(h.pad);
        QCOMPARE(pf->FrameText(), QStringLiteral("Scratchpad"));
        QCOMPARE(pf->TabIconId(), int(CChildFrame::IDI_SCRATCHPAD_TAB));
        QCOMPARE(pf->Tooltip(), QStringLiteral("Hint: Press F4 to activate the Scratchpad"));
        h.frame->ActivateScratchpad();
        QWidget* close = h.CloseButtonOf(h.pad);
        // Either no button at all or a hidden one will do; the ordinary tab checked next must have
        // a visible one.
        QVERIFY(!close || !close->isVisible());
        h.frame->Activate(other);
        QVERIFY(h.CloseButtonOf(other) && h.CloseButtonOf(other)->isVisible());
    }

    void scratchpadIsNeverClosed_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("close command") << 0;
        QTest::newRow("middle button") << 1;
        QTest::newRow("close request of the strip") << 2;
        QTest::newRow("middle double click") << 3;
    }
    void scratchpadIsNeverClosed() {
        QFETCH(int, way);
        Harness h;
        h.frame->ActivateScratchpad();
        QTabBar* bar = h.BarOf(h.pad);
        const QPoint at = bar->tabRect(0).center();
        switch (way) {
            case 0:
                // The command must also report that it did nothing, besides leaving the document
                // in place.
                QVERIFY(!h.frame->OnCommand(cmd::ID_FILE_CLOSE));
                break;
            case 1:
                QTest::mouseClick(bar, Qt::MiddleButton, {}, at);
                break;
            case 2:
                // Sends the signal a close button would cause, as the Scratchpad shows no button
                // to click.
                emit h.groups()->group(0)->tabCloseRequested(0);
                break;
            case 3:
                QTest::mouseDClick(bar, Qt::MiddleButton, {}, at);
                break;
        }
        QCOMPARE(h.docs.documents().size(), 1);
        QVERIFY(h.FrameOf(h.pad));
    }

    void middleButtonClosesAnOrdinaryTab() {
        Harness h;
        CSumvelleDoc* doc = h.docs.NewDocument();
        QTabBar* bar = h.BarOf(doc);
        // Tab 0 is the Scratchpad, so the new document sits at index 1.
        QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(1).center());
        QCOMPARE(h.docs.documents().size(), 1);
        // The document may be gone by now: its pointer is only compared here, never followed.
        QVERIFY(!h.docs.documents().contains(doc));
    }

    void twoGroupsWithOnlyTheScratchpadMakeANewDocument() {
        Harness h;
        QVERIFY(h.frame->OnCommand(cmd::ID_TAB_GROUPS_2));
        QCOMPARE(h.groups()->groupCount(), 2);
        // A second group needs a tab of its own. With the Scratchpad staying on the left, a new
        // document has to be made for the right.
        QCOMPARE(h.docs.documents().size(), 2);
        QCOMPARE(h.groups()->GroupOf(h.FrameOf(h.pad)), 0);
        QCOMPARE(h.groups()->GroupOf(h.FrameOf(h.docs.documents().last())), 1);
        QVERIFY(h.frame->action(cmd::ID_TAB_GROUPS_2)->isChecked());
        QVERIFY(!h.frame->action(cmd::ID_TAB_GROUPS_1)->isChecked());
    }

    // The first crowded group gives its last tab to the last group; the new group on
    // the right takes the active tab. Documents by number (0 is the Scratchpad), the
    // groups left to right.
    void moreGroupsSplitOffTheActiveTab_data() {
        QTest::addColumn<int>("documents");
        QTest::addColumn<int>("active");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QString>("layout");
        QTest::newRow("2, the Scratchpad active") << 3 << 0 << QList<int>{2} << "1,2,3|0";
        QTest::newRow("3 from one group") << 2 << 1 << QList<int>{3} << "0|2|1";
        // Starts as 0,1,2,3 with 1 active. Two groups give 0,2,3|1. For three, the crowded left
        // group hands its last tab, 3, to the right one, and the new group takes 1 from there:
        // 0,2|3|1.
        QTest::newRow("2, then 3") << 3 << 1 << QList<int>{2, 3} << "0,2|3|1";
    }
    void moreGroupsSplitOffTheActiveTab() {
        QFETCH(int, documents);
        QFETCH(int, active);
        QFETCH(QList<int>, counts);
        QFETCH(QString, layout);
        Harness h;
        // A document's place in this list is its number in the layout string, whatever tab or
        // group it ends up in.
        QList<CSumvelleDoc*> docs{h.pad};
        for (int i = 0; i < documents; ++i) docs << h.docs.NewDocument();
        for (int n : counts) {
            // The active document decides what splits off, so it is set again before each change
            // of the count.
            h.frame->Activate(docs[active]);
            h.frame->SetTabGroupCount(n);
        }
        QStringList groups;
        for (int g = 0; g < h.groups()->groupCount(); ++g) {
            QStringList tabs;
            for (int i = 0; i < h.groups()->group(g)->count(); ++i)
                tabs << QString::number(docs.indexOf(
                            qobject_cast<CChildFrame*>(h.groups()->group(g)->widget(i))->document()));
            groups << tabs.join(',');
        }
        QCOMPARE(groups.join('|'), layout);
        QCOMPARE(h.frame->activeDocument(), docs[active]);
        QCOMPARE(QApplication::focusWidget(), h.frame->activeView());
    }

    void threeGroupsToOneKeepsEveryDocument() {
        Harness h;
        for (int i = 0; i < 3; ++i) h.docs.NewDocument();
        h.frame->SetTabGroupCount(3);
        QCOMPARE(h.groups()->groupCount(), 3);
        // No group may be left empty, however few tabs there are to share out.
        for (int g = 0; g < 3; ++g) QVERIFY(h.groups()->group(g)->count() >= 1);
        QCOMPARE(h.docs.documents().size(), 4);
        h.frame->SetTabGroupCount(1);
        QCOMPARE(h.groups()->groupCount(), 1);
        QCOMPARE(h.groups()->group(0)->count(), 4);
        QCOMPARE(h.docs.documents().size(), 4);
        QVERIFY(h.frame->action(cmd::ID_TAB_GROUPS_1)->isChecked());
    }

    void doubleClickOnEmptyStripMakesOneDocumentAndGuardsCloses() {
        Harness h;
        CSumvelleDoc* doc = h.docs.NewDocument();
        QTabWidget* g = h.groups()->group(0);
        QTabBar* bar = g->tabBar();
        // A point at half the strip's height and 4 pixels from the right edge, in the tab widget's
        // coordinates. The next check makes sure no tab lies there.
        const QPoint empty =
            bar->mapTo(g, QPoint(0, bar->height() / 2)) + QPoint(g->width() - 4, 0);
        QVERIFY(bar->tabAt(bar->mapFrom(g, empty)) < 0);
        // The strip may end before this point, so the event goes to whichever child covers it, in
        // that child's coordinates, or else to the tab widget itself.
        QTest::mouseDClick(g->childAt(empty) ? g->childAt(empty) : g, Qt::LeftButton, {},
                           g->childAt(empty) ? g->childAt(empty)->mapFrom(g, empty) : empty);
        QCOMPARE(h.docs.documents().size(), 3);
        // Within 350 ms a close request from that strip is ignored ...
        h.now += 349;
        // The double click happened at 1000 on the test clock and it is now 1349, one millisecond
        // inside the guard. The next step moves it to 1351, just past it.
        QVERIFY(!h.groups()->RequestClose(h.FrameOf(doc)));
        QVERIFY(h.docs.documents().contains(doc));
        // ... afterwards it is carried out.
        h.now += 2;
        QVERIFY(h.groups()->RequestClose(h.FrameOf(doc)));
        QVERIFY(!h.docs.documents().contains(doc));
    }

    void f4ActivatesTheScratchpad() {
        Harness h;
        h.docs.NewDocument();
        h.frame->SetTabGroupCount(2);
        QVERIFY(h.frame->activeDocument() != h.pad);
        // The key goes to the view in the other group, so reaching the Scratchpad takes a switch
        // of group as well as of tab.
        QTest::keyClick(h.frame->activeView(), Qt::Key_F4);
        QCOMPARE(h.frame->activeDocument(), h.pad);
        QCOMPARE(QApplication::focusWidget(), h.frame->activeView());
    }

    void savePromptShowsTheDocumentsTabFirst() {
        Harness h;
        CSumvelleDoc* first = h.docs.NewDocument();
        first->TypeText("+ 1");
        CSumvelleDoc* second = h.docs.NewDocument();
        second->TypeText("+ 2");
        QList<CSumvelleDoc*> shown;
        const MsgBoxHook previous = CMsgBox::SetHook([&](const MsgBoxRequest&) {
            // Notes which document is active at the moment each question appears; the answer No
            // lets closing go on to the next one.
            shown.append(h.frame->activeDocument());
            return IDNO;
        });
        QVERIFY(h.frame->close());
        CMsgBox::SetHook(previous);
        // One question for each modified document, in the order they were made. The Scratchpad was
        // not changed and brings none.
        QCOMPARE(shown, QList<CSumvelleDoc*>({first, second}));
    }

    void activateDocumentWindowSwitchesGroup() {
        Harness h;
        CSumvelleDoc* doc = h.docs.NewDocument();
        h.frame->SetTabGroupCount(2);
        h.frame->ActivateScratchpad();
        QCOMPARE(h.frame->activeDocument(), h.pad);
        // A drag entering the other document's view activates its window.
        emit h.FrameOf(doc)->view()->activateRequested();
        QCOMPARE(h.frame->activeDocument(), doc);
        // The window is activated where it is: the document stays in the right group and is not
        // fetched over to the Scratchpad's.
        QCOMPARE(h.groups()->GroupOf(h.FrameOf(doc)), 1);
    }

    // Whatever makes a tab of the other group current, keys and commands then go to
    // that one document.
    void choosingATabOfAnotherGroupMovesTheFocusThere_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("click on a tab behind") << 0;
        QTest::newRow("click on the group's shown tab") << 1;
        QTest::newRow("screen reader's Press on a tab") << 2;
    }
    void choosingATabOfAnotherGroupMovesTheFocusThere() {
        QFETCH(int, way);
        Harness h;
        CSumvelleDoc* a = h.docs.NewDocument();
        CSumvelleDoc* b = h.docs.NewDocument();
        h.frame->SetTabGroupCount(2);
        QCOMPARE(h.groups()->GroupOf(h.FrameOf(b)), 1);
        // The split takes b, the active tab, to the right. The Scratchpad and a stay on the left,
        // with a shown and the Scratchpad behind it.
        QCOMPARE(h.groups()->group(0)->currentWidget(), h.FrameOf(a));
        a->TypeText("+ 1\n");
        QCOMPARE(QApplication::focusWidget(), h.FrameOf(b)->view());
        // No Enter follows, so b is left in the middle of an entry when another tab is chosen.
        QTest::keyClicks(QApplication::focusWidget(), "+ 2");

        // Way 1 clicks the tab its group already shows. The strip's current index does not change
        // then, so the focus cannot depend on a change signal.
        CSumvelleDoc* chosen = way == 1 ? a : h.pad;
        QTabBar* bar = h.BarOf(chosen);
        const int index = h.groups()->group(0)->indexOf(h.FrameOf(chosen));
        if (way == 2) {
            // The strip's accessible children begin with its tabs, so the tab index serves as the
            // child index too.
            QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(bar)->child(index);
            QVERIFY(tab && tab->actionInterface());
            tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        }
        QCOMPARE(h.frame->activeDocument(), chosen);
        QCOMPARE(h.frame->windowTitle(), h.FrameOf(chosen)->FrameText() + " - Sumvelle");
        QCOMPARE(QApplication::focusWidget(), h.FrameOf(chosen)->view());

        // What is typed and what Undo takes back are in the same document.
        const std::u16string bText = b->tape().GetText(u"\n");
        // Both texts are read after the switch, so anything the switch itself did to an unfinished
        // entry is not taken for an effect of the key or of Undo.
        const std::u16string chosenText = chosen->tape().GetText(u"\n");
        // Typed into whatever has the focus, while Undo goes through the main window's command.
        // Only if both reach the same document does its text change and then return, with b
        // untouched.
        QTest::keyClicks(QApplication::focusWidget(), "7");
        QVERIFY(chosen->tape().GetText(u"\n") != chosenText);
        QVERIFY(h.frame->OnCommand(cmd::ID_EDIT_UNDO));
        QCOMPARE(chosen->tape().GetText(u"\n"), chosenText);
        QCOMPARE(b->tape().GetText(u"\n"), bText);
    }

    void closingATabOfAnotherGroupLeavesActiveDocumentAndFocus() {
        Harness h;
        CSumvelleDoc* a = h.docs.NewDocument();
        CSumvelleDoc* b = h.docs.NewDocument();
        h.frame->SetTabGroupCount(2);
        QCOMPARE(h.frame->activeDocument(), b);
        // a is the shown tab of the other group: closing it shows another tab there.
        h.docs.CloseDocument(a);
        QCOMPARE(h.frame->activeDocument(), b);
        // Another tab becoming current in the left group must not draw the focus there, unlike a
        // tab the user chooses.
        QCOMPARE(QApplication::focusWidget(), h.FrameOf(b)->view());
    }
};

QTEST_MAIN(TestTabs)
#include "test_tabs.moc"
