/*
 * Tests the message box layer from button codes and text formatting up to a real QMessageBox on
 * screen. The first tests call the pure helpers directly, the later ones go through CMsgBox::Show
 * with either a queued answer or a real click. The fixture, shared by all tests, hands out queued
 * answers, records the requests and notes dialogs nobody expected. The hook is process-wide state,
 * so a test that swaps it has to put it back before it can fail.
 */
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/msgbox.h"
#include "support/fixture.h"

using namespace sv;

// Lets std::vector<int> travel through QVariant, which addColumn and QFETCH need for the codes
// column.
Q_DECLARE_METATYPE(std::vector<int>)

class TestMsgBox : public QObject {
    Q_OBJECT
    test::UiFixture fixture;

private slots:
    void initTestCase() { fixture.Start(); }
    void cleanup() { fixture.CheckNoDialogs(); }

    // With more labels than the type has buttons, the last code repeats: MB_OKCANCEL with 3 labels
    // gives IDOK, IDCANCEL, IDCANCEL.
    void labelsTakeTheStandardButtonsCodes_data() {
        QTest::addColumn<unsigned>("type");
        QTest::addColumn<int>("labels");
        QTest::addColumn<std::vector<int>>("codes");
        QTest::newRow("ok, 1") << MB_OK << 1 << std::vector<int>{IDOK};
        QTest::newRow("ok, 3") << MB_OK << 3 << std::vector<int>{IDOK, IDOK, IDOK};
        QTest::newRow("okcancel, 3")
            << MB_OKCANCEL << 3 << std::vector<int>{IDOK, IDCANCEL, IDCANCEL};
        QTest::newRow("yesno, 2") << MB_YESNO << 2 << std::vector<int>{IDYES, IDNO};
        QTest::newRow("yesno, 3") << MB_YESNO << 3 << std::vector<int>{IDYES, IDNO, IDNO};
        // An icon flag combined with the button type must not change the codes.
        QTest::newRow("yesnocancel, 3")
            << (MB_YESNOCANCEL | MB_ICONQUESTION) << 3 << std::vector<int>{IDYES, IDNO, IDCANCEL};
    }
    void labelsTakeTheStandardButtonsCodes() {
        QFETCH(unsigned, type);
        QFETCH(int, labels);
        QFETCH(std::vector<int>, codes);
        QCOMPARE(LabelResultCodes(type, static_cast<std::size_t>(labels)), codes);
    }

    void labelListEndsAtZero() {
        // The 0 ends the list, so IDS_CANCEL after it is dropped and one id is left.
        QCOMPARE(ButtonLabelList(IDS_SAVE, 0, IDS_CANCEL).Ids(), std::vector<int>{IDS_SAVE});
        QCOMPARE(ButtonLabelList(IDS_DELETE, IDS_DONT_DELETE).Texts(),
                 QStringList({"Delete", "Don't Delete"}));
    }

    void customLabelsReplaceOnlyTheirStandardButtons() {
        MsgBoxRequest r = CMsgBox::MakeRequest(
            MB_YESNOCANCEL, ButtonLabelList(IDS_SAVE, IDS_DONT_SAVE), QStringLiteral("q"));
        QCOMPARE(r.buttonCodes, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
        // Two labels for three buttons: the third keeps its standard text, "Cancel".
        QCOMPARE(r.buttonTexts, QStringList({"Save", "Don't Save", "Cancel"}));
        r = CMsgBox::MakeRequest(MB_OKCANCEL | MB_ICONERROR, ButtonLabelList(),
                                 QStringLiteral("e"));
        QCOMPARE(r.buttonCodes, (std::vector<int>{IDOK, IDCANCEL}));
        QVERIFY(r.labels.isEmpty());
    }

    void formatsLikePrintfWithoutTrustingTheArguments_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("int and string") << "%d of %s"
                                        << "7 of a.smvl";
        QTest::newRow("percent") << "100%% %d"
                                 << "100% 7";
        QTest::newRow("width") << "[%4d|%-3s]"
                               << "[   7|a.smvl]";
        QTest::newRow("precision") << "%.1s"
                                   << "7";
        // The third conversion finds no argument and yields nothing, but the blank before it and
        // the bar after it stay.
        QTest::newRow("missing argument prints nothing") << "%d %s %d|"
                                                         << "7 a.smvl |";
        // The kind of the argument decides, not the conversion letter: %s prints the number 7 and
        // %d prints the string.
        QTest::newRow("string given for a number") << "%s %d"
                                                   << "7 a.smvl";
        // An unknown conversion uses up no argument, so the %d after it still gets the 7.
        QTest::newRow("unknown conversion kept") << "%y%d"
                                                 << "%y7";
        QTest::newRow("trailing percent") << "%d%"
                                          << "7%";
        QTest::newRow("hex, long") << "%lx"
                                   << "7";
        // The padding stands before the 7, so the first 1023 units are all blanks.
        QTest::newRow("huge width is bounded") << "%999999999d" << QString(1023, ' ');
    }
    void formatsLikePrintfWithoutTrustingTheArguments() {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        const std::vector<MsgArg> args = {7LL, QStringLiteral("a.smvl")};
        QCOMPARE(FormatMessageText(format, args).left(1023), expected);
    }

    void textIsCutTo1023UnitsWithoutSplittingAPair() {
        const QString longName(2000, QLatin1Char('x'));
        QCOMPARE(FormatMessageText(QStringLiteral("%s"), {longName}).size(), 1023);
        // 1022 letters and a surrogate pair make 1024 units. A plain cut at 1023 would keep half
        // of the pair, so the whole pair has to go and 1022 units remain.
        QString pairs = QString(1022, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x98\x80");
        QCOMPARE(FormatMessageText(pairs, {}), QString(1022, QLatin1Char('y')));
    }

    void showFormatsTheStringAndReturnsTheHooksAnswer() {
        // Drops what was recorded earlier, so that the count of 1 below belongs to this call
        // alone.
        fixture.TakeMessages();
        fixture.QueueAnswers({IDNO});
        const int code = CMsgBox::Show(MB_YESNOCANCEL | MB_ICONQUESTION,
                                       ButtonLabelList(IDS_SAVE, IDS_DONT_SAVE, IDS_CANCEL), 1052,
                                       std::u16string(u"/tmp/a.smvl"));
        QCOMPARE(code, IDNO);
        const auto seen = fixture.TakeMessages();
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.startsWith("Cannot save the document as \"/tmp/a.smvl\""));
        QCOMPARE(seen[0].labels, QStringList({"Save", "Don't Save", "Cancel"}));
        QCOMPARE(seen[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
    }

    void realBoxMapsTheClickedLabelToItsCode_data() {
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("expected");
        QTest::newRow("save") << "Save" << IDYES;
        QTest::newRow("don't save") << "Don't Save" << IDNO;
        QTest::newRow("cancel") << "Cancel" << IDCANCEL;
    }
    void realBoxMapsTheClickedLabelToItsCode() {
        QFETCH(QString, click);
        QFETCH(int, expected);
        // Without a hook Show opens the real box. The previous hook is kept for line-by-line tests
        // that follow and is set again below.
        MsgBoxHook hook = CMsgBox::SetHook({});
        QString shownText;
        Qt::TextFormat format = Qt::AutoText;
        // Queued before Show, because Show does not return until the box is answered. The timer
        // fires inside the box's own event loop, reads the text and clicks the button with the
        // wanted label.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                shownText = box->text();
                format = box->textFormat();
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text() == click) b->click();
                }
            }
        });
        const int code = CMsgBox::Show(MB_YESNOCANCEL | MB_ICONQUESTION,
                                       ButtonLabelList(IDS_SAVE, IDS_DONT_SAVE, IDS_CANCEL), 1052,
                                       QStringLiteral("<b>x</b>"));
        // Restored before the checks: a failing QCOMPARE leaves the function at once and would
        // leave later tests without the hook.
        CMsgBox::SetHook(hook);
        QCOMPARE(code, expected);
        QVERIFY(shownText.contains("<b>x</b>"));
        // Plain text format keeps markup in an argument literal, so the tags are seen and not
        // interpreted.
        QCOMPARE(format, Qt::PlainText);
    }

    void watchdogClosesAnUnexpectedModalDialog() {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("stray"));
        // Accepting gives a result other than Rejected, so a watchdog that does nothing makes the
        // test fail instead of hang.
        QTimer::singleShot(2000, &dialog, &QDialog::accept);  // only if the watchdog failed
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(fixture.unexpectedDialogs, QStringList{"stray"});
        // The stray dialog was intended here, so its entry is removed before cleanup() runs.
        fixture.unexpectedDialogs.clear();
    }
};

QTEST_MAIN(TestMsgBox)
#include "test_msgbox.moc"
