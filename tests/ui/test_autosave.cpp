// Nothing typed is lost: the Scratchpad writes itself after a pause or while typing
// goes on, modified documents keep private recovery copies that follow their
// modified mark, copies of a run that ended uncleanly are offered once, and the
// real program survives kill -9 and ends the orderly way on SIGTERM.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "document/qt/autosave.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "resources/string_table.h"
#include "support/fixture.h"

using namespace sv;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList Copies() {
    return QDir(CAutosave::RecoveryFolder())
        .entryList({QStringLiteral("*.smvl")}, QDir::Files, QDir::Name);
}

QString Head(int id) {
    return QString::fromStdU16String(strings::Get(id)).section(QStringLiteral("%s"), 0, 0);
}

const QStringList kLines = {"note 01", "note 02", "note 03", "note 04", "note 05", "note 06",
                            "note 07", "note 08", "note 09", "note 10", "note 11", "note 12"};

// One run of the program built for these tests (the application plus a typist).
struct Program {
    QProcess process;
    QStringList out;

    void Start(const QStringList& args, const QStringList& lines = {}, int answer = IDYES) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SUMVELLE_TEST_TYPE"), lines.join(QLatin1Char('\n')));
        env.insert(QStringLiteral("SUMVELLE_TEST_ANSWER"), QString::number(answer));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setReadChannel(QProcess::StandardOutput);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine()) out << QString::fromUtf8(process.readLine()).chopped(1);
        });
        process.start(QStringLiteral(SUMVELLE_AUTOSAVE_PROGRAM), args);
    }
    bool Said(const QString& line, int ms = 30000) {
        return QTest::qWaitFor([&] { return out.contains(line); }, ms);
    }
    // The "doc" line of the document with this path ("-" for none) or the Scratchpad.
    QStringList Document(const QString& path) const {
        for (const QString& line : out) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.size() == 5 && f[0] == QLatin1String("doc") &&
                (path.isEmpty() ? f[1] == "1" : f[3] == path))
                return f;
        }
        return {};
    }
    void Kill() {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) Kill();
    }
};

bool HasEveryLine(const QString& text) {
    for (const QString& line : kLines)
        if (!text.contains(line)) return false;
    return true;
}

}  // namespace

class TestAutosave : public QObject {
    Q_OBJECT
    test::UiFixture fixture;
    QTemporaryDir dir;

    static void ClearData() {
        QDir(CAutosave::RecoveryFolder()).removeRecursively();
        QFile::remove(
            QDir(CAutosave::RecoveryFolder()).filePath(QStringLiteral("../Scratchpad.smvl")));
    }

private slots:
    void initTestCase() {
        fixture.Start();
        QVERIFY(dir.isValid());
    }
    void init() {
        ClearData();
        fixture.TakeMessages();
    }
    void cleanup() { fixture.CheckNoDialogs(); }

    // A pause writes it; so does typing that goes on past the latest bound.
    void scratchpadIsWrittenWithoutClosing_data() {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("latestMs");
        QTest::newRow("typing pauses") << 20 << 3600000;
        QTest::newRow("typing goes on") << 3600000 << 20;
    }
    void scratchpadIsWrittenWithoutClosing() {
        QFETCH(int, idleMs);
        QFETCH(int, latestMs);
        CDocManager docs;
        CAutosave autosave(docs);
        autosave.idleMs = idleMs;
        autosave.latestMs = latestMs;
        CSumvelleDoc* pad = docs.NewDocument(true);
        pad->LoadScratchpad();
        const QString own = CSumvelleDoc::ScratchpadPath();
        QVERIFY(pad->TypeText(QStringLiteral("\n+41\n+1\n")));
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(ReadAll(own)).contains(QStringLiteral("41")),
                                 20000);
        QVERIFY(fixture.TakeMessages().isEmpty());
    }

    void recoveryCopyFollowsTheModifiedMark() {
        const QString path = dir.filePath(QStringLiteral("kept.smvl"));
        QVERIFY(WriteAll(path, "+1\n"));
        const QByteArray original = ReadAll(path);
        CDocManager docs;
        CAutosave autosave(docs);
        autosave.idleMs = 10;
        CSumvelleDoc* doc = docs.OpenDocumentFile(path, false);
        QVERIFY(doc);
        const QString copy = autosave.RecoveryFile(doc);
        QVERIFY(doc->TypeText(QStringLiteral("+2\n")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(ReadAll(copy)).contains(QStringLiteral("2")),
                                 20000);
        QCOMPARE(QFileInfo(copy).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(QFileInfo(CAutosave::RecoveryFolder()).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                     QFile::WriteUser | QFile::ExeUser);
        QCOMPARE(ReadAll(path), original);

        // Saved: gone. Changed again and closed without saving: gone too.
        QVERIFY(docs.Save(doc));
        autosave.FlushAll();
        QVERIFY(!QFile::exists(copy));
        QVERIFY(doc->TypeText(QStringLiteral("+3\n")));
        autosave.FlushAll();
        QVERIFY(QFile::exists(copy));
        fixture.QueueAnswers({IDNO});
        QVERIFY(docs.CloseDocument(doc));
        autosave.FlushAll();
        QVERIFY(Copies().isEmpty());
    }

    // A copy of a run that is gone is offered; Recover, Discard, or any other answer.
    void copiesOfAnEndedRunAreOffered_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("copyLeft");
        QTest::newRow("recover") << IDYES << true << true;
        QTest::newRow("discard") << IDNO << false << false;
        QTest::newRow("escape") << IDCANCEL << false << true;
    }
    void copiesOfAnEndedRunAreOffered() {
        QFETCH(int, answer);
        QFETCH(bool, opened);
        QFETCH(bool, copyLeft);
        const QString path = dir.filePath(QStringLiteral("ended.txt"));
        QVERIFY(WriteAll(path, "first line\r\n"));
        const QByteArray original = ReadAll(path);

        CDocManager before;
        auto crashed = std::make_unique<CAutosave>(before);
        CSumvelleDoc* doc = before.OpenDocumentFile(path, false);
        QVERIFY(doc->TypeText(QStringLiteral("unsaved")));
        crashed->FlushAll();
        CDocManager after;
        CAutosave next(after);
        // While its run is alive, a copy is nobody else's.
        next.OfferRecovery();
        QVERIFY(fixture.TakeMessages().isEmpty());
        crashed.reset();  // the run ends without closing its documents
        QCOMPARE(Copies().size(), 1);
        // A write it left half done goes; the copy itself is what is offered.
        const QString halfDone =
            QDir(CAutosave::RecoveryFolder())
                .filePath(QLatin1Char('.') + Copies()[0] + QStringLiteral(".tmp42"));
        QVERIFY(WriteAll(halfDone, "half"));

        fixture.QueueAnswers({answer});
        next.OfferRecovery();
        const QList<MsgBoxRequest> asked = fixture.TakeMessages();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].text.startsWith(Head(CAutosave::kTextRecoverOffer)));
        QVERIFY(asked[0].text.contains(QDir::toNativeSeparators(path)));
        QCOMPARE(asked[0].labels,
                 QStringList({QStringLiteral("Recover"), QStringLiteral("Discard")}));
        QCOMPARE(after.documents().size(), opened ? 1 : 0);
        QCOMPARE(!Copies().isEmpty(), copyLeft);
        QVERIFY(!QFile::exists(halfDone));
        QCOMPARE(ReadAll(path), original);
        if (!opened) return;

        CSumvelleDoc* back = after.documents().first();
        QCOMPARE(back->pathName(), path);
        QVERIFY(back->IsModified());
        const QString text = QString::fromStdU16String(back->tape().GetText(u"\r\n"));
        QVERIFY(text.contains(QStringLiteral("unsaved")) &&
                text.contains(QStringLiteral("first line\r\n")));
        // Saved as the file it came from (plain text, CR LF), without asking
        // whether another program changed it; the copy goes.
        QVERIFY(after.Save(back));
        QVERIFY(fixture.TakeMessages().isEmpty());
        next.FlushAll();
        QCOMPARE(ReadAll(path), text.toUtf8());
        QVERIFY(Copies().isEmpty());
    }

    // "Don't Save" counts only when the close goes on: a cancelled one keeps the
    // copy, which a session end later leaves for the next start.
    void dontSaveInACancelledCloseKeepsTheCopy() {
        CDocManager docs;
        CAutosave autosave(docs);
        QList<CSumvelleDoc*> open;
        for (const char* name : {"first.smvl", "second.smvl"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QVERIFY(WriteAll(path, "+1\n"));
            open.append(docs.OpenDocumentFile(path, false));
            QVERIFY(open.last() && open.last()->TypeText(QStringLiteral("+2\n")));
        }
        autosave.FlushAll();
        QCOMPARE(Copies().size(), 2);
        fixture.QueueAnswers({IDNO, IDCANCEL});
        QVERIFY(!docs.SaveAllModified());
        QCOMPARE(fixture.TakeMessages().size(), 2);
        docs.endingSession = true;
        docs.CloseAllDocuments();
        autosave.FlushAll();
        QCOMPARE(Copies().size(), 2);
    }

    // A Scratchpad that cannot be written is not closed unasked: the failure is
    // shown with its reason, then the question any modified document gets.
    void scratchpadThatCannotBeWrittenIsAskedAbout() {
        CDocManager docs;
        CAutosave autosave(docs);
        CSumvelleDoc* pad = docs.NewDocument(true);
        pad->LoadScratchpad();
        QVERIFY(pad->TypeText(QStringLiteral("+7\n")));
        const QString own = CSumvelleDoc::ScratchpadPath();
        QFile::remove(own);
        QVERIFY(QDir().mkpath(own + QStringLiteral("/blocked")));  // no file can go there
        fixture.QueueAnswers({IDOK, IDCANCEL});
        QVERIFY(!docs.SaveAllModified());
        QList<MsgBoxRequest> asked = fixture.TakeMessages();
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked[0].text.startsWith(Head(CSumvelleDoc::kTextFailedToSave)));
        QVERIFY(asked[0].text.contains(Head(CSumvelleDoc::kTextReason)));
        QVERIFY(asked[1].text.startsWith(Head(CDocManager::kTextAskToSave)));
        // "Don't Save": the close goes on, and no second failure follows it.
        fixture.QueueAnswers({IDOK, IDNO});
        QVERIFY(docs.SaveAllModified());
        QCOMPARE(fixture.TakeMessages().size(), 2);
        docs.CloseAllDocuments();
        QVERIFY(fixture.TakeMessages().isEmpty());
        QDir(own).removeRecursively();
    }

    // A data folder removed while the program runs is made again by the next write.
    void scratchpadFolderRemovedIsMadeAgain() {
        CDocManager docs;
        CAutosave autosave(docs);
        CSumvelleDoc* pad = docs.NewDocument(true);
        pad->LoadScratchpad();
        const QString own = CSumvelleDoc::ScratchpadPath();
        QVERIFY(QFileInfo::exists(own));
        QVERIFY(QDir(QFileInfo(own).absolutePath()).removeRecursively());
        QVERIFY(pad->TypeText(QStringLiteral("+8\n")));
        autosave.FlushAll();
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(ReadAll(own)).contains(QStringLiteral("8")), 20000);
        QVERIFY(fixture.TakeMessages().isEmpty());
    }

    // The real program, typed into through its view, killed without warning.
    void typingSurvivesKill9() {
        Program first;
        first.Start({}, kLines);
        QVERIFY(first.Said(QStringLiteral("typed %1").arg(kLines.size())));
        const QString own =
            QDir(CAutosave::RecoveryFolder()).filePath(QStringLiteral("../Scratchpad.smvl"));
        QTRY_VERIFY_WITH_TIMEOUT(HasEveryLine(QString::fromUtf8(ReadAll(own))), 30000);
        first.Kill();
        Program second;
        second.Start({});
        QVERIFY(second.Said(QStringLiteral("ready")));
        QVERIFY(HasEveryLine(second.Document({}).value(4)));
        second.Kill();

        // A named document: the next start offers its changes, as modified, under its path.
        const QString path = dir.filePath(QStringLiteral("named.smvl"));
        QVERIFY(WriteAll(path, "+1\n"));
        const QByteArray original = ReadAll(path);
        Program third;
        third.Start({path}, kLines);
        QVERIFY(third.Said(QStringLiteral("typed %1").arg(kLines.size())));
        QTRY_VERIFY_WITH_TIMEOUT(
            Copies().size() == 1 &&
                HasEveryLine(QString::fromUtf8(
                    ReadAll(QDir(CAutosave::RecoveryFolder()).filePath(Copies().value(0))))),
            30000);
        third.Kill();
        // Named on the command line again: its changes take the one tab of that file.
        Program fourth;
        fourth.Start({path});
        QVERIFY(fourth.Said(QStringLiteral("ready")));
        QVERIFY(fourth.out.filter(QStringLiteral("box ")).join(QString()).contains(path));
        QCOMPARE(fourth.out.filter(QLatin1Char('\t') + path + QLatin1Char('\t')).size(), 1);
        const QStringList back = fourth.Document(path);
        QCOMPARE(back.value(2), QStringLiteral("1"));
        QVERIFY(HasEveryLine(back.value(4)));
        QCOMPARE(ReadAll(path), original);
    }

    void sigtermLeavesACurrentCopyAndEnds() {
        const QString path = dir.filePath(QStringLiteral("term.smvl"));
        QVERIFY(WriteAll(path, "+1\n"));
        Program p;
        p.Start({path}, kLines);
        QVERIFY(p.Said(QStringLiteral("typed %1").arg(kLines.size())));
        ::kill(static_cast<pid_t>(p.process.processId()), SIGTERM);
        QVERIFY(p.process.waitForFinished(5000));
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);
        QCOMPARE(Copies().size(), 1);
        QVERIFY(HasEveryLine(
            QString::fromUtf8(ReadAll(QDir(CAutosave::RecoveryFolder()).filePath(Copies()[0])))));
    }
};

QTEST_MAIN(TestAutosave)
#include "test_autosave.moc"
