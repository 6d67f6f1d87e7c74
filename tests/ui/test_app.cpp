/*
 * Exercises the application shell from command line to exit: switch parsing, version text, string
 * tables, closing with unsaved work, crash dumps and files handed over by another instance. Tests
 * whose names end in _data fill a table, and the function of the same name then runs once per row.
 * Nearly everything is called in process, with message boxes answered from a queue that has to be
 * filled before the call that asks. The crash test instead starts the real program twice and
 * steers it by environment, signal and instance message. The helpers at the top read files, modes
 * and ids, and plant decoys.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_version.h"
#include "app/crash_handler.h"
#include "app/instance_inbox.h"
#include "app/single_instance.h"
#include "app/sumvelle_app.h"
#include "app/sumvelle_args.h"
#include "app/main_frame.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "platform/file_name.h"
#include "resources/string_table.h"
#include "support/fixture.h"

using namespace sv;

namespace {

// Ends in a slash because file names are appended to it directly.
const QString kResources = QStringLiteral(SUMVELLE_FIXTURES "/../../resources/");

// The names come out in this fixed order, whatever the order of the arguments, so expected strings
// in the data rows have to list them the same way.
QString Flags(const CSumvelleArgs& a) {
    QStringList on;
    if (a.tray) on << "tray";
    if (a.terminate) on << "terminate";
    if (a.installAdmin) on << "installadmin";
    if (a.installUser) on << "installuser";
    if (a.uninstall) on << "uninstall";
    if (a.minidump) on << "minidump";
    return on.join(',');
}

// Collects the number in the pattern's first capture group. A file that can't be opened gives an
// empty set, not an error, so callers have to notice an unexpectedly empty result themselves.
QSet<int> IdsIn(const QString& path, const QRegularExpression& pattern) {
    QFile f(path);
    QSet<int> ids;
    if (!f.open(QIODevice::ReadOnly)) return ids;
    const QString text = QString::fromUtf8(f.readAll());
    for (auto it = pattern.globalMatch(text); it.hasNext();) ids.insert(it.next().captured(1).toInt());
    return ids;
}

// Permission bits as octal text without a leading zero, such as "700". lstat keeps a symlink from
// passing for its target, and "missing" makes a failed comparison say what went wrong.
QString Mode(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("missing");
    return QString::number(st.st_mode & 07777, 8);
}

void Plant(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(content);
}

// Newer than anything the program writes, so that it would be picked if it counted.
void MakeNewest(const QString& path) {
    // The access time is left alone and the modification time goes one hour ahead.
    // AT_SYMLINK_NOFOLLOW dates a link itself; otherwise its target would get the new time.
    timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 3600, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

class TestApp : public QObject {
    Q_OBJECT
    test::UiFixture fixture;

private slots:
    void initTestCase() { fixture.Start(); }
    void cleanup() { fixture.CheckNoDialogs(); }

    void switchesAreExactAndCaseSensitive_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("file");
        QTest::newRow("none") << QStringList{} << "" << "";
        QTest::newRow("dash") << QStringList{"-tray"} << "tray" << "";
        QTest::newRow("double dash") << QStringList{"--minidump"} << "minidump" << "";
        QTest::newRow("slash") << QStringList{"/terminate"} << "terminate" << "";
        QTest::newRow("capital is not a switch") << QStringList{"-Tray"} << "" << "";
        QTest::newRow("all six") << QStringList{"-tray", "-terminate", "-installadmin", "-installuser",
                                                "-uninstall", "-minidump"}
                                 << "tray,terminate,installadmin,installuser,uninstall,minidump" << "";
        // A leading slash also introduces a switch, as in "/terminate", so a path is told apart by
        // not matching a switch name exactly.
        QTest::newRow("absolute path") << QStringList{"/home/u/a.smvl"} << "" << "/home/u/a.smvl";
        QTest::newRow("first path wins") << QStringList{"a.smvl", "-tray", "b.smvl"} << "tray" << "a.smvl";
        // Near misses are dropped: they neither set a flag nor end up as the file name.
        QTest::newRow("prefix of a switch") << QStringList{"-tra", "-trayx"} << "" << "";
    }
    void switchesAreExactAndCaseSensitive() {
        QFETCH(QStringList, args);
        QFETCH(QString, flags);
        QFETCH(QString, file);
        CSumvelleArgs parsed;
        parsed.Parse(args);
        QCOMPARE(Flags(parsed), flags);
        QCOMPARE(parsed.fileName, file);
    }

    void versionTextParsesFourNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("points") << "1.2.3.4" << "1.2.3.4";
        QTest::newRow("commas with blanks") << "1, 2, 3, 4" << "1.2.3.4";
        QTest::newRow("short") << "7.1" << "7.1.0.0";
        // The empty second number ends parsing, so the 3 is discarded and does not move up into
        // second or third place.
        QTest::newRow("two separators stop") << "1..3" << "1.0.0.0";
        QTest::newRow("empty") << "" << "0.0.0.0";
        QTest::newRow("junk") << "x.y" << "0.0.0.0";
    }
    void versionTextParsesFourNumbers() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const AppVersion v = AppVersion::Parse(text);
        QCOMPARE(QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.build).arg(v.revision), expected);
    }

    void instanceIdentityNamesTheVersion() {
        // The fourth number, 9, is left out, so builds differing in revision alone share one
        // identity and count as the same instance.
        QCOMPARE(AppVersion::Parse("2.5.7.9").InstanceIdentity(), QStringLiteral("QORSoftwareGmbH.Sumvelle.Windows.2.5.7"));
    }

    void germanTableCoversEveryEnglishText() {
        // Matches the start of a table entry, such as {1051, u"..., and captures 1051.
        const QRegularExpression english(QStringLiteral("\\{\\s*(\\d+)\\s*,\\s*u\""));
        QSet<int> ids;
        for (const char* inc : {"strings_core.inc", "strings_app.inc", "strings_view.inc", "strings_settings.inc"})
            ids.unite(IdsIn(kResources + QLatin1String(inc), english));
        // Without this floor, unreadable or reformatted tables would give no ids, nothing would be
        // missing and the test would pass without checking anything.
        QVERIFY(ids.size() > 20);
        const QSet<int> german =
            IdsIn(kResources + "SumvelleDEU", QRegularExpression(QStringLiteral("(?m)^(\\d+)\\t")));
        // The difference goes one way: a German id with no English counterpart is not reported.
        // Sorting is for the message, since QSet has no defined order.
        QList<int> missing = (ids - german).values();
        std::sort(missing.begin(), missing.end());
        QStringList text;
        for (int id : missing) text << QString::number(id);
        QVERIFY2(missing.isEmpty(), qPrintable("no German text for " + text.join(' ')));
    }

    void languageTableIsFoundOnlyForItsLanguage() {
        QCOMPARE(CSumvelleApp::LanguageTableName(7), QStringLiteral("SumvelleDEU"));
        QVERIFY(CSumvelleApp::LanguageTableName(9).isEmpty());
        QVERIFY(CSumvelleApp::LanguageTableName(0x7F).isEmpty());
        QVERIFY(!CSumvelleApp::LoadLanguageTable(0x7F));
        QVERIFY(strings::LoadOverlay(QFile::encodeName(kResources + "SumvelleDEU").toStdString()));
        QVERIFY(QString::fromStdU16String(strings::Get(1051)) != QStringLiteral("Scratchpad"));
        // Other tests compare English button texts, so the overlay must not outlast this one. The
        // lookup that follows shows the built-in text is back.
        strings::ClearOverlay();
        QCOMPARE(QString::fromStdU16String(strings::Get(1051)), QStringLiteral("Scratchpad"));
    }

    void cancelledCloseKeepsWindowAndDropsExitActions() {
        CSumvelleApp app;
        CDocManager docs;
        CMainFrame window(docs);
        // The window reports a cancelled close through this callback; here it is what connects
        // that event to the app's exit actions.
        window.onCloseCancelled = [&] { app.CancelExitActions(); };
        window.show();
        CSumvelleDoc* doc = docs.NewDocument();
        // The typed text makes the document modified, which is why closing asks at all.
        QVERIFY(doc->TypeText(QStringLiteral("x")));
        app.RestartOnExit = true;
        app.RunInstallerOnExit = true;
        app.InstallerPath = QStringLiteral("/tmp/setup");
        fixture.QueueAnswers({IDCANCEL});
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(docs.documents().size(), 1);
        QVERIFY(!app.RestartOnExit && !app.RunInstallerOnExit && app.InstallerPath.isEmpty());
        const QList<MsgBoxRequest> asked = fixture.TakeMessages();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().buttonTexts, QStringList({"Save", "Don't Save", "Cancel"}));

        // "Don't Save" lets the window go.
        fixture.QueueAnswers({IDNO});
        QVERIFY(window.close());
        QVERIFY(docs.documents().isEmpty());
        fixture.TakeMessages();
    }

    // A crash writes its dump into the user's private folder; the next start reports
    // that dump and none that others placed beside it or in the temporary folder.
    void crashDumpGoesToThePrivateFolderAndOnlyOwnDumpsAreReported() {
        QTemporaryDir temp;
        // A version of its own gives the child processes a separate instance identity and dump
        // name, so they don't meet another running copy.
        const QString version = QStringLiteral("97.0.1");
        const QString server = SingleInstance(AppVersion::Parse(version).InstanceIdentity()).serverPath();
        // Both runs share this environment. TMPDIR points at the folder checked for stray dumps,
        // and XDG_DATA_HOME is inherited from the test process. If a check returns early,
        // destroying the QProcess kills the child.
        auto start = [&](const QStringList& args) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TMPDIR"), temp.path());
            env.insert(QStringLiteral("SUMVELLE_TEST_VERSION"), version);
            env.insert(QStringLiteral("SUMVELLE_TEST_MSGBOX"), QStringLiteral("1"));
            p->setProcessEnvironment(env);
            p->start(QStringLiteral(SUMVELLE_APP), args);
            return p;
        };
        auto crashing = start({QStringLiteral("-minidump")});
        // The server path serves as the sign that startup has got far enough; a signal sent right
        // after start() could arrive before the handler is in place.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(server); }, 15000));
        ::kill(static_cast<pid_t>(crashing->processId()), SIGSEGV);
        QVERIFY(crashing->waitForFinished(15000));
        // CrashExit means the process still died abnormally after the dump was written, so the
        // handler must not turn the crash into an ordinary exit.
        QCOMPARE(crashing->exitStatus(), QProcess::CrashExit);

        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/QOR Software GmbH/QOR Sumvelle/CrashDumps");
        QCOMPARE(Mode(folder), QStringLiteral("700"));
        const QStringList dumps = QDir(folder).entryList({QStringLiteral("SumvelleMiniDump-97.0.1-*.dmp")}, QDir::Files);
        // Exactly one is expected, so a dump of this version left from an earlier run under the
        // same XDG_DATA_HOME would fail here.
        QCOMPARE(dumps.size(), 1);
        const QString dump = folder + QLatin1Char('/') + dumps.first();
        QCOMPARE(Mode(dump), QStringLiteral("600"));
        QFile file(dump);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readLine().startsWith("Sumvelle 97.0.1 signal 11 pid"));
        QVERIFY(QDir(temp.path()).entryList({QStringLiteral("*.dmp")}).isEmpty());

        // Planted beside it: a dump in the temporary folder, a symlink, another user's file.
        const QString shared = temp.filePath(QStringLiteral("SumvelleMiniDump-97.0.1-1.dmp"));
        Plant(shared, "x");
        MakeNewest(shared);
        const QString link = folder + QStringLiteral("/SumvelleMiniDump-97.0.1-2.dmp");
        QVERIFY(QFile::link(shared, link));
        MakeNewest(link);
        // Giving a file to another user takes root, so this decoy is left out in ordinary runs.
        if (::geteuid() == 0) {
            const QString foreign = folder + QStringLiteral("/SumvelleMiniDump-97.0.1-3.dmp");
            Plant(foreign, "x");
            QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
            MakeNewest(foreign);
        }
        auto next = start({});
        QByteArray err;
        // Reading drains the pipe and the text may arrive in pieces, so it is accumulated across
        // polls.
        QVERIFY(QTest::qWaitFor([&] {
            err += next->readAllStandardError();
            return err.contains("crashed!");
        }, 15000));
        // All decoys are dated an hour ahead, so choosing by time alone would name one of them
        // instead of the real dump.
        QVERIFY2(err.contains(QStringLiteral("MiniDump has been written to \"%1\".").arg(dump).toLocal8Bit()),
                 err.constData());
        QVERIFY(SingleInstance::Send(AppVersion::Parse(version).InstanceIdentity(),
                                     QString::fromUtf16(SingleInstance::kTerminate)));
        QVERIFY(next->waitForFinished(15000));
        QCOMPARE(next->exitStatus(), QProcess::NormalExit);
    }

    // The handler creates a new file; a name that is taken, even by a symlink, is
    // never written through.
    void dumpFileIsNeverWrittenThroughATakenName() {
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("victim"));
        Plant(victim, "keep");
        QVERIFY(QFile::link(victim, dir.filePath(QStringLiteral("d.dmp"))));
        char path[512];
        // The name is passed without its suffix. As d.dmp is taken by the link, the next
        // candidate, d-1.dmp, is created and its path is returned in the buffer.
        const int fd = crash::CreateDumpFile(QFile::encodeName(dir.filePath(QStringLiteral("d"))).constData(), path,
                                             sizeof path);
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(QFile::decodeName(path), dir.filePath(QStringLiteral("d-1.dmp")));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("keep"));
    }

    // A name in another encoding than UTF-8 opens when handed over, as it does on
    // the command line.
    void handedOverNameInAnotherEncodingOpens() {
        QTemporaryDir dir;
        // The byte e9 followed by a point is not valid UTF-8, so the file is created through the
        // raw system call and the name has to survive the round trip through QString.
        const QByteArray bytes = QFile::encodeName(dir.path()) + QByteArray("/caf\xe9.smvl");
        const int fd = ::open(bytes.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "+ 1\n", 4), 4);
        ::close(fd);
        CDocManager docs;
        InstanceInbox inbox(docs);
        inbox.Post(sv::DecodeFileName(bytes));
        QVERIFY(QTest::qWaitFor([&] { return docs.documents().size() == 1; }, 5000));
        // The text ends in a newline, so the tape counts the line itself and the empty one after
        // it.
        QCOMPARE(docs.documents().first()->tape().LineCount(), 2);
        ::unlink(bytes.constData());  // a name the temporary folder cannot spell to remove it
    }

    // Failures of handed-over files join one box; what arrives while it is shown
    // waits for it to close instead of stacking a second box on top.
    void handedOverErrorsJoinOneBoxAtATime() {
        QTemporaryDir dir;
        CDocManager docs;
        InstanceInbox inbox(docs);
        // A folder exists but can't be opened as a document, which gives a dependable failure with
        // a known reason.
        auto folder = [&](int i) {
            const QString path = dir.filePath(QStringLiteral("f%1").arg(i));
            QDir().mkpath(path);
            return path;
        };
        int open = 0, deepest = 0;
        QStringList texts;
        const MsgBoxHook previous = CMsgBox::SetHook([&](const MsgBoxRequest& request) {
            deepest = std::max(deepest, ++open);
            texts << request.text;
            // During the first box three more failures are posted and the event loop runs. An
            // inbox that didn't wait would call the hook again from inside itself, and deepest
            // would reach 2.
            if (texts.size() == 1) {
                for (int i = 10; i < 13; ++i) inbox.Post(folder(i));
                QTest::qWait(100);  // the event loop of a box on screen
            }
            --open;
            return IDOK;
        });
        for (int i = 0; i < 8; ++i) inbox.Post(folder(i));
        inbox.Post(folder(0));                          // already waiting
        inbox.Post(QStringLiteral("relative/path"));  // names nothing
        const bool done = QTest::qWaitFor([&] { return texts.size() >= 2 && inbox.queued() == 0; }, 5000);
        // Leaves time for a surplus third box to show up before the hook is removed.
        QTest::qWait(50);
        // Has to come before the checks: a failing one returns at once and would leave a hook
        // installed that refers to dead locals.
        CMsgBox::SetHook(previous);
        QVERIFY(done);
        QCOMPARE(deepest, 1);
        QCOMPARE(texts.size(), 2);
        // Ten posts leave eight failures, f0 to f7, as the repeated folder and the relative path
        // add none. Those beyond the limit are only counted, here 3.
        QCOMPARE(texts[0].count(QStringLiteral("it is a folder")), InstanceInbox::kMaxErrorsShown);
        QVERIFY(texts[0].endsWith(QStringLiteral("3 more files could not be opened.")));
        // f10 to f12, posted during the first box, and nothing repeated from it.
        QCOMPARE(texts[1].count(QStringLiteral("it is a folder")), 3);
        QVERIFY(docs.documents().isEmpty());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a source file, not in
// a header.
QTEST_MAIN(TestApp)
#include "test_app.moc"
