// Opening a big file: the load runs on a worker thread behind a progress dialog
// with Cancel; cancelling leaves every document, the list of open documents and
// the recent files as they were.

// The generator is the benchmarks' own; the tests link no bench library. It
// comes before Qt, whose "emit" it uses as a name.
#include "bench/tape_gen.cpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <QTimer>

#include "document/editor.h"
#include "document/qt/doc_manager.h"
#include "document/qt/load_progress.h"
#include "document/qt/sumvelle_doc.h"
#include "platform/file_name.h"
#include "resources/string_table.h"
#include "support/fixture.h"

using namespace sv;

namespace {

QString StringText(int id) { return QString::fromStdU16String(strings::Get(id)); }
QString TapeText(const CSumvelleDoc& doc) { return QString::fromStdU16String(doc.tape().GetText(u"\n")); }

// What a watcher saw of the progress dialog while a load ran.
struct Seen {
    bool dialog = false;
    int lastValue = -1;
    QString dialogName, barName, cancelName, label;
};

// Polls for the progress dialog while the load runs in the event loop; once the
// bar has moved, clicks Cancel when asked to.
class Watcher : public QObject {
public:
    // Holds every load until its dialog shows, so the load's speed decides nothing.
    Watcher(Seen& seen, bool cancel) : seen_(seen), cancel_(cancel) {
        CLoadProgress::workerStartHook = [this] {
            for (int i = 0; i < 6000 && !release_; ++i) QThread::msleep(5);
        };
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start();
    }
    ~Watcher() override { CLoadProgress::workerStartHook = nullptr; }
    // A load too small for the dialog goes on by itself.
    void Release() { release_ = true; }

private:
    void Look() {
        QProgressDialog* dialog = CLoadProgress::activeDialog();
        if (!dialog || !dialog->isVisible()) return;
        seen_.dialog = true;
        release_ = true;
        seen_.dialogName = dialog->accessibleName();
        seen_.label = dialog->labelText();
        if (auto* bar = dialog->findChild<QProgressBar*>()) seen_.barName = bar->accessibleName();
        auto* cancel = dialog->findChild<QPushButton*>();
        if (cancel) seen_.cancelName = cancel->accessibleName();
        seen_.lastValue = dialog->value();
        if (!cancel_ || pressed_ || dialog->value() <= 0 || !cancel) return;
        pressed_ = true;
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(cancel);
        QVERIFY(button && button->actionInterface());
        QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // A click as the window system delivers it: through the dialog's window.
        const QPoint at = cancel->mapTo(dialog, cancel->rect().center());
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, at);
    }

    Seen& seen_;
    std::atomic<bool> release_{false};
    bool cancel_;
    bool pressed_ = false;
    QTimer timer_;
};

}  // namespace

class TestLoadProgress : public QObject {
    Q_OBJECT
    test::UiFixture fixture;
    QTemporaryDir dir;
    QWidget window;
    QString big;

private slots:
    void initTestCase() {
        fixture.Start();
        QVERIFY(dir.isValid());
        window.resize(400, 300);
        window.show();
        CSumvelleDoc::progressParent = &window;
        // Long enough for the bar to move before the load ends.
        bench::TapeGenOptions opts;
        opts.lines = 200000;
        big = dir.filePath(QStringLiteral("big.smvl"));
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(bench::GenerateTapeText(opts)));
    }
    void cleanupTestCase() { CSumvelleDoc::progressParent = nullptr; }
    void init() { fixture.TakeMessages(); }
    void cleanup() { fixture.CheckNoDialogs(); }

    void cancellingLeavesEverythingAsItWas() {
        CDocManager docs;
        CSumvelleDoc* first = docs.NewDocument();
        QVERIFY(first->TypeText(QStringLiteral("12\n+30\n\n")));
        const QString firstText = TapeText(*first);
        const QStringList recent = docs.recentFiles();

        Seen seen;
        CSumvelleDoc* opened = nullptr;
        {
            Watcher watcher(seen, true);
            opened = docs.OpenDocumentFile(big);
        }
        QVERIFY(seen.dialog);
        QVERIFY2(seen.lastValue > 0 && seen.lastValue < 1000, qPrintable(QString::number(seen.lastValue)));
        QCOMPARE(seen.dialogName, StringText(CLoadProgress::kTextTitle));
        QCOMPARE(seen.barName, StringText(CLoadProgress::kTextProgressBar));
        QCOMPARE(seen.cancelName, StringText(IDS_CANCEL));
        QVERIFY(seen.label.contains(QStringLiteral("big.smvl")));

        QVERIFY(!opened);
        QVERIFY(docs.lastOpenCancelled());
        QCOMPARE(docs.documents(), QList<CSumvelleDoc*>{first});
        QVERIFY(!docs.FindByPath(big));
        QCOMPARE(docs.recentFiles(), recent);
        QCOMPARE(TapeText(*first), firstText);
        QVERIFY(first->IsModified());
        QVERIFY(fixture.TakeMessages().isEmpty());  // a cancel is no error
        QVERIFY(!CLoadProgress::activeDialog());
    }

    void aLoadLetRunShowsProgressAndGivesTheWholeTape() {
        CDocManager docs;
        Seen seen;
        CSumvelleDoc* opened = nullptr;
        {
            Watcher watcher(seen, false);
            opened = docs.OpenDocumentFile(big, false);
        }
        QVERIFY(opened);
        QVERIFY(!docs.lastOpenCancelled());
        QVERIFY(seen.dialog);
        QVERIFY(!CLoadProgress::activeDialog());
        QVERIFY(!opened->IsModified());
        QCOMPARE(opened->pathName(), big);
        // The same tape as a load on this thread.
        Editor plain;
        QVERIFY(plain.Load(EncodeFileName(big).toStdString()));
        QCOMPARE(opened->tape().LineCount(), plain.tape().LineCount());
        QVERIFY(opened->tape().GetText(u"\n") == plain.tape().GetText(u"\n"));
        QCOMPARE(opened->tape().Caret().line, plain.tape().Caret().line);

        // A small file opens without a dialog.
        Seen small;
        const QString tiny = dir.filePath(QStringLiteral("tiny.smvl"));
        QFile f(tiny);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(" 1\n+2\n");
        f.close();
        {
            Watcher watcher(small, false);
            watcher.Release();
            QVERIFY(docs.OpenDocumentFile(tiny, false));
        }
        QVERIFY(!small.dialog);
    }

    void aFileThatCannotBeReadKeepsItsMessage() {
        CDocManager docs;
        QVERIFY(!docs.OpenDocumentFile(dir.filePath(QStringLiteral("missing.smvl")), false));
        QVERIFY(!docs.lastOpenCancelled());
        const QList<MsgBoxRequest> messages = fixture.TakeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].text.startsWith(StringText(CSumvelleDoc::kTextFailedToOpen).section(QStringLiteral("%s"), 0, 0)));
        QVERIFY(docs.documents().isEmpty());
    }
};

QTEST_MAIN(TestLoadProgress)
#include "test_load_progress.moc"
