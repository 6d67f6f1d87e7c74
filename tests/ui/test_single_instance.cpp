// Starts the real program several times: one instance per user and version.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "app/app_version.h"
#include "app/single_instance.h"
#include "support/fixture.h"

namespace {

// Start puts this into a child's environment when it is given a version and removes it otherwise,
// so a value inherited from the test's own environment cannot change which version a plain start
// runs as.
const QString kVersionVariable = QStringLiteral("SUMVELLE_TEST_VERSION");

// The program's settings as it writes them under the private XDG_CONFIG_HOME.
QStringList RecentFiles() {
    // A new QSettings object for each call reads the file again, so a caller can poll until the
    // running program, a separate process, has written its list.
    QSettings s(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("QOR Software GmbH/QOR Sumvelle.conf"),
                QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Recent File List"));
    QStringList files;
    for (const QString& key : s.childKeys()) files << s.value(key).toString();
    return files;
}

// The temporary object is only asked for its path; it neither locks nor listens here. The name
// comes from the class the program itself uses, so the tests hold no copy of the naming rule.
QString ServerPath(const QString& version) {
    return SingleInstance(AppVersion::Parse(version).InstanceIdentity()).serverPath();
}

QString LockPath(const QString& version) {
    return SingleInstance(AppVersion::Parse(version).InstanceIdentity()).lockPath();
}

// Serves as user id and group id alike. Switching to it needs root, which is why the tests that
// act as this user are skipped otherwise.
constexpr uid_t kOtherUser = 65534;  // nobody

// QDir::System selects sockets, pipes and devices, so descriptors of regular files are not in this
// count. It is meant for comparing two readings or setting a margin, not as an exact total.
int OpenFds() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System).size()); }

// A raw peer: connected (or -1), nothing sent.
int ConnectRaw(const QString& path) {
    // SOCK_CLOEXEC keeps the descriptor out of programs started later. On success it belongs to
    // the caller, who must close it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The address starts zeroed and at most sizeof sun_path - 1 bytes are copied, so the name
    // stays terminated. With Linux's 108 bytes that means 107 at most; a longer path is cut and
    // simply names another file.
    std::memcpy(addr.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof addr.sun_path - 1));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs body in a child process as another user; the child's exit code, -1 when it failed.
int AsOtherUser(const std::function<int()>& body, const std::function<void()>& beforeDrop = {}) {
    // The child gets a copy of this process, so nothing it changes in memory comes back: its exit
    // code is the only result. The alarm ends a child that hangs.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(20);
        // Runs while the child still has its original rights, for preparations the other user
        // could not make.
        if (beforeDrop) beforeDrop();
        // The group has to change first: once the user id is no longer root, setgid would be
        // refused. Exit code 99 stays clear of the codes the body returns.
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    // Polling with WNOHANG keeps the event loop running, which a server in this process needs to
    // answer the child; a blocking waitpid would stall both. The 25 s exceed the child's 20 s
    // alarm, so a hanging child is normally reaped here and, killed by a signal, also yields -1.
    if (!QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 25000)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QString Mode(const QString& path) {
    struct stat st {};
    // lstat does not follow a symlink, so a link planted at the path shows its own mode and not
    // that of its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("missing");
    // Masks off the file type and prints octal without a leading zero: a folder with st_mode
    // 040700 gives "700".
    return QString::number(st.st_mode & 07777, 8);
}

}  // namespace

// Tests work in two ways: Start runs the real program as a separate process, while SingleInstance
// objects made here play server or sender inside the test. Each test uses versions of its own,
// such as 0.0.405 or 98.0.1, because lock and socket names follow from the version and a leftover
// of one test must not disturb another.
class TestSingleInstance : public QObject {
    Q_OBJECT
    sv::test::UiFixture fixture;
    QTemporaryDir tmp;

    // Returns without waiting for the program to be up; callers wait for its socket file or its
    // end. The caller owns the process, and destroying a QProcess kills a program still running,
    // so a check that returns early leaves none behind.
    std::unique_ptr<QProcess> Start(const QStringList& args, const QString& version = {}, bool readBoxes = false) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), tmp.path());  // crash dumps of others stay out
        if (version.isEmpty())
            env.remove(kVersionVariable);
        else
            env.insert(kVersionVariable, version);
        if (readBoxes) env.insert(QStringLiteral("SUMVELLE_TEST_MSGBOX"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        // With readBoxes the error channel is kept for the test, which finds the program's message
        // boxes there as "msgbox[n]: ..." lines. Otherwise errors go straight to the test's own
        // output.
        p->setProcessChannelMode(readBoxes ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(SUMVELLE_APP), args);
        return p;
    }

    // Runs the event loop between checks, so servers in this process accept peers and deliver
    // messageReceived while a test waits.
    static bool WaitFor(const std::function<bool()>& condition, int ms = 15000) {
        return QTest::qWaitFor(condition, ms);
    }

    static bool Finished(QProcess& p, int ms = 15000) {
        // The state is asked first because waitForFinished returns false for a process that has
        // already ended, which can happen during an earlier wait. A program that never started
        // also counts as finished here, so exit status and code need their own checks.
        return p.state() == QProcess::NotRunning || p.waitForFinished(ms);
    }

private slots:
    void initTestCase() {
        fixture.Start();
        QVERIFY(tmp.isValid());
        // A wrong path fails here, before the tests; QTest runs none of them after a failed
        // initTestCase.
        QVERIFY(QFileInfo(QStringLiteral(SUMVELLE_APP)).isExecutable());
    }
    void cleanup() { fixture.CheckNoDialogs(); }

    void secondStartHandsOverItsFileAndTerminateClosesTheFirst() {
        const QString current = AppVersion::Current().Text();
        // A socket file left by an earlier run would satisfy the wait below before the new program
        // listens.
        QFile::remove(ServerPath(current));
        auto first = Start({});
        QVERIFY(first->waitForStarted());
        QVERIFY2(WaitFor([&] { return QFileInfo::exists(ServerPath(current)); }), "first instance never listened");

        // Only this user may reach the channel.
        const QFile::Permissions perms = QFileInfo(ServerPath(current)).permissions();
        QVERIFY(!(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                           QFile::WriteOther | QFile::ExeOther)));

        const QString doc = tmp.filePath(QStringLiteral("handed-over.smvl"));
        // The copy gives the document a path no earlier run has used, so finding it in the recent
        // files proves that this hand-over arrived.
        QVERIFY(QFile::copy(QStringLiteral(SUMVELLE_FIXTURES "/document_qt/block.smvl"), doc));
        auto second = Start({doc});
        QVERIFY(Finished(*second));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The file is opened in another process, so the evidence is its saved list of recent
        // files. The second program may end before the first has written it, hence the wait.
        QVERIFY2(WaitFor([&] { return RecentFiles().contains(QFileInfo(doc).absoluteFilePath()); }),
                 "first instance did not open the handed-over file");
        QCOMPARE(first->state(), QProcess::Running);

        // Another version is a first instance of its own.
        auto other = Start({}, QStringLiteral("99.1.2"));
        QVERIFY(WaitFor([&] { return QFileInfo::exists(ServerPath("99.1.2")); }));
        QCOMPARE(other->state(), QProcess::Running);
        // The request reaches only the instance of its own version: 99.1.2 ends while the first
        // program, checked after it, keeps running.
        auto stopOther = Start({QStringLiteral("-terminate")}, QStringLiteral("99.1.2"));
        QVERIFY(Finished(*stopOther));
        QVERIFY(Finished(*other));
        QCOMPARE(first->state(), QProcess::Running);

        auto stop = Start({QStringLiteral("-terminate")});
        QVERIFY(Finished(*stop));
        QCOMPARE(stop->exitCode(), 0);
        QVERIFY2(Finished(*first), "terminate did not close the first instance");
        // Asked to terminate, the first instance must leave through its regular exit with code 0,
        // not by a signal.
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
    }

    // Without XDG_RUNTIME_DIR the channel lives in a folder of the user's own, never
    // in the shared temporary folder itself nor in a folder someone else planted there.
    void runtimeFolderIsTheUsersOwn_data() {
        QTest::addColumn<QString>("xdg");      // unset, private, open
        QTest::addColumn<QString>("planted");  // what waits at <temp>/sumvelle-<uid>
        // Names the folder that must be chosen: "xdg" is the runtime folder, "temp" is
        // <temp>/sumvelle-<uid> and "cache" is <cache>/sumvelle-runtime-<uid>.
        QTest::addColumn<QString>("expected");
        QTest::newRow("runtime dir") << "private" << "" << "xdg";
        QTest::newRow("runtime dir open to others") << "open" << "" << "temp";
        QTest::newRow("unset: created") << "unset" << "" << "temp";
        QTest::newRow("unset: own private folder") << "unset" << "own 700" << "temp";
        // Differs from the row before only in the mode: 755 instead of 700 is enough to pass the
        // folder over and fall back to the cache.
        QTest::newRow("unset: own open folder") << "unset" << "own 755" << "cache";
        QTest::newRow("unset: symlink") << "unset" << "symlink" << "cache";
        QTest::newRow("unset: another user's folder") << "unset" << "other user" << "cache";
    }
    void runtimeFolderIsTheUsersOwn() {
        QFETCH(QString, xdg);
        QFETCH(QString, planted);
        QFETCH(QString, expected);
        // Giving a folder to someone else takes root, so only this row is skipped for ordinary
        // users.
        if (planted == "other user" && ::geteuid() != 0) QSKIP("needs root to plant another user's folder");
        QTemporaryDir base;
        const QString temp = base.filePath("tmp"), runtime = base.filePath("run"), cache = base.filePath("cache");
        // The cache folder is deliberately not made here: rows that expect it also show that
        // RuntimeFolder creates the missing parents.
        QVERIFY(QDir().mkpath(temp) && QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), xdg == "open" ? 0755 : 0700);
        const QString own = temp + QStringLiteral("/sumvelle-%1").arg(::geteuid());
        if (planted.startsWith("own")) {
            QVERIFY(QDir().mkpath(own));
            ::chmod(QFile::encodeName(own).constData(), planted == "own 700" ? 0700 : 0755);
        } else if (planted == "symlink") {
            // The link leads to a folder of our own with mode 0700, so the target gives no reason
            // to refuse it; being a link must be the reason.
            QVERIFY(QFile::link(runtime, own));
        } else if (planted == "other user") {
            QVERIFY(QDir().mkpath(own));
            ::chmod(QFile::encodeName(own).constData(), 0700);
            // Mode 0700 matches the accepted private folder, which leaves the owner as the only
            // difference.
            QCOMPARE(::chown(QFile::encodeName(own).constData(), kOtherUser, kOtherUser), 0);
        }
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedTemp = qgetenv("TMPDIR"),
                         savedCache = qgetenv("XDG_CACHE_HOME");
        if (xdg == "unset")
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(temp));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        // The environment has to be read anew on each call; a remembered folder would give a row
        // the result of the one before.
        const QString folder = SingleInstance::RuntimeFolder();
        // Put back before the first comparison, since a failing QCOMPARE returns at once and later
        // tests would then look for their sockets in this row's temporary folders.
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTemp);
        qputenv("XDG_CACHE_HOME", savedCache);

        const QString want = expected == "xdg"    ? runtime
                             : expected == "temp" ? own
                                                  : cache + QStringLiteral("/sumvelle-runtime-%1").arg(::geteuid());
        QCOMPARE(folder, want);
        QCOMPARE(Mode(folder), QStringLiteral("700"));
        if (planted == "own 755") QCOMPARE(Mode(own), QStringLiteral("755"));  // refused, not changed
    }

    // What a file left behind holds does not matter: only a live holder keeps the lock.
    void lockLeftBehindIsTakenOver_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("symlink");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("\x01\xff garbage\nmore") << false;
        QTest::newRow("pid of an ended process") << QByteArray("2147483646\nsumvelle\nhost\n") << false;
        QTest::newRow("symlink to another file") << QByteArray() << true;
    }
    void lockLeftBehindIsTakenOver() {
        QFETCH(QByteArray, content);
        QFETCH(bool, symlink);
        const QString identity = AppVersion::Parse("0.0.406").InstanceIdentity();
        SingleInstance first(identity);
        const QString victim = tmp.filePath(QStringLiteral("victim.txt"));
        // Clears a leftover lock first; QFile::link does not replace an existing file.
        QFile::remove(first.lockPath());
        if (symlink) {
            QFile v(victim);
            QVERIFY(v.open(QIODevice::WriteOnly));
            v.write("keep me");
            v.close();
            QVERIFY(QFile::link(victim, first.lockPath()));
        } else {
            QFile lock(first.lockPath());
            QVERIFY(lock.open(QIODevice::WriteOnly));
            // The content reaches the disk when lock goes out of scope at the end of this branch,
            // before TryLock looks at the file.
            lock.write(content);
        }
        QVERIFY(first.TryLock());
        QCOMPARE(first.lockState(), SingleInstance::LockState::Owned);
        if (symlink) {
            // Taking the lock must replace the link or leave it alone, never write through it: the
            // file it pointed to still holds its text.
            QFile v(victim);
            QVERIFY(v.open(QIODevice::ReadOnly));
            QCOMPARE(v.readAll(), QByteArray("keep me"));
        }
        // A live holder is never taken over, and says who it is.
        SingleInstance second(identity);
        // Both objects live in this process, so the lock has to exclude a second holder even here,
        // and the reported holder is our own pid.
        QVERIFY(!second.TryLock());
        QCOMPARE(second.lockState(), SingleInstance::LockState::Held);
        QCOMPARE(second.holderPid(), static_cast<long long>(::getpid()));
        first.Release();
        // The same object that was refused can try again and succeed once the holder has released
        // the lock.
        QVERIFY(second.TryLock());
    }

    void lockGarbageDoesNotStopTheProgramAndAMuteHolderIsReported() {
        const QString version = QStringLiteral("98.0.1");
        {
            // The block closes the file before the program starts, so the garbage is on disk and
            // this process does not keep the file open.
            QFile lock(LockPath(version));
            QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write("not a lock");
        }
        auto program = Start({}, version);
        QVERIFY2(WaitFor([&] { return QFileInfo::exists(ServerPath(version)); }), "garbage lock stopped the start");
        auto stop = Start({QStringLiteral("-terminate")}, version);
        QVERIFY(Finished(*stop));
        QVERIFY(Finished(*program));

        // A live holder that does not listen: the new start says so and fails.
        SingleInstance mute(AppVersion::Parse(version).InstanceIdentity());
        // Holds the lock but never calls Listen, so a new start finds a live holder and no one to
        // talk to.
        QVERIFY(mute.TryLock());
        auto second = Start({}, version, true);
        QVERIFY(Finished(*second, 20000));
        QCOMPARE(second->exitCode(), 1);
        const QString err = QString::fromLocal8Bit(second->readAllStandardError());
        // The box must name the holder's process, which is this test itself.
        QVERIFY2(err.contains(QStringLiteral("msgbox[1]: Sumvelle is already running (process %1) but does not answer")
                                  .arg(::getpid())),
                 qPrintable(err));
    }

    void senderGivesUpWhenNobodyListens() {
        QVERIFY(!SingleInstance::Send(QStringLiteral("QORSoftwareGmbH.Sumvelle.Windows.0.0.404"), QString(), 3, 10));
    }

    void messagesArriveWholeAndOversizedOnesAreDropped() {
        const QString identity = AppVersion::Parse("0.0.405").InstanceIdentity();
        SingleInstance server(identity);
        QVERIFY(server.TryLock());
        QVERIFY(server.Listen());
        QStringList received;
        // The signal is delivered on this thread while a wait runs the event loop, so the list
        // needs no locking.
        connect(&server, &SingleInstance::messageReceived, this, [&](const QString& t) { received << t; });
        SingleInstance second(identity);
        QVERIFY(!second.TryLock());

        // Umlauts, a space and the euro sign show that the text survives the transport unchanged,
        // not just ASCII.
        const QString path = QStringLiteral("/tmp/\u00e4 \u00fc/\u20ac.smvl");
        // The sender blocks until the text is taken: it runs beside the event loop.
        auto send = [&](const QString& text) {
            std::atomic<bool> done{false};
            std::thread t([&] {
                // The result is not looked at: what counts is which texts arrive.
                SingleInstance::Send(identity, text, 2, 50);
                done = true;
            });
            QVERIFY(WaitFor([&] { return done.load(); }, 20000));
            t.join();
        };
        send(path);
        send(QString());
        // The limit counts bytes and this text has that many characters, so it reaches the limit
        // even at one byte each.
        send(QString(SingleInstance::kMaxMessageBytes, QLatin1Char('x')));
        QVERIFY(WaitFor([&] { return received.size() >= 2; }, 3000));
        // Two messages are due. The extra time lets a third one, wrongly accepted, arrive before
        // the lists are compared; the empty text must come through as a message of its own.
        QTest::qWait(200);
        QCOMPARE(received, QStringList({path, QString()}));
    }

    // Both ends refuse a process of another user: the server reads nothing from it,
    // and a sender never hands a path to a server someone else runs.
    void peersOfAnotherUserAreRefused() {
        if (::geteuid() != 0) QSKIP("needs root to act as another user");
        const QString identity = AppVersion::Parse("0.0.407").InstanceIdentity();
        const QByteArray folder = QFile::encodeName(SingleInstance::RuntimeFolder());
        {
            // The block ends the server before the second half, where another process binds the
            // same socket name.
            SingleInstance server(identity);
            QVERIFY(server.TryLock());
            QVERIFY(server.Listen());
            QStringList received;
            connect(&server, &SingleInstance::messageReceived, this, [&](const QString& t) { received << t; });
            // Opened up for the other user for this test only.
            const QByteArray socketPath = QFile::encodeName(server.serverPath());
            const QByteArray parent = QFile::encodeName(QFileInfo(QFile::decodeName(folder)).absolutePath());
            // Keeps the parent's mode for putting it back. Mode 0711 lets others pass through the
            // folders and 0777 lets them connect, so file permissions no longer stand in the way
            // and the refusal must come from the server itself.
            struct stat parentStat {};
            QCOMPARE(::stat(parent.constData(), &parentStat), 0);
            ::chmod(parent.constData(), 0711);
            ::chmod(folder.constData(), 0711);
            ::chmod(socketPath.constData(), 0777);
            // Exit codes tell the cases apart: 2 for no connection, 4 when the server answered
            // with data, 0 when it closed the connection. The modes are restored before the code
            // is compared, as that comparison may return.
            const int code = AsOtherUser([&] {
                const int fd = ConnectRaw(QFile::decodeName(socketPath));
                if (fd < 0) return 2;
                ::signal(SIGPIPE, SIG_IGN);  // the server may close before we write
                // Three two-byte units, low byte first: '/', 'x' and a zero at the end. It is a
                // complete message, so a server that read it would report "/x".
                const char message[] = {'/', 0, 'x', 0, 0, 0};
                [[maybe_unused]] const ssize_t written = ::write(fd, message, sizeof message);
                char byte;
                return ::read(fd, &byte, 1) <= 0 ? 0 : 4;  // closed by the server
            });
            ::chmod(folder.constData(), 0700);
            ::chmod(parent.constData(), parentStat.st_mode & 07777);
            QCOMPARE(code, 0);
            QTest::qWait(100);
            QVERIFY(received.isEmpty());
        }
        // A server of another user at our name.
        const QString path = ServerPath("0.0.407");
        QFile::remove(path);
        // Carries one byte back from the child: 'y' if the sender gave it any data, 'n' if not.
        int report[2];
        QCOMPARE(::pipe(report), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(10);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            std::memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()));
            // Bound while still root, because the folder has mode 0700 again and the other user
            // could not create a name in it.
            if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(2);
            if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(3);
            if (::listen(fd, 4) != 0) ::_exit(4);  // the credentials a peer sees are taken here
            const int peer = ::accept(fd, nullptr, nullptr);
            char buffer[256];
            ssize_t total = 0, n = 0;
            while ((n = ::read(peer, buffer, sizeof buffer)) > 0) total += n;
            // The loop before this ends when the sender closes the connection, so 'n' means that
            // not one byte was sent.
            const char got = total > 0 ? 'y' : 'n';
            ::write(report[1], &got, 1);
            ::_exit(0);
        }
        ::close(report[1]);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 5000));
        // Can block this thread without harm, since the server here is another process and does
        // not need our event loop.
        QVERIFY(!SingleInstance::Send(identity, QStringLiteral("/secret/plan.smvl"), 3, 100));
        char got = 0;
        // Our copy of the write end is closed, so a child that ends without reporting gives 0 here
        // and not an endless wait.
        QCOMPARE(::read(report[0], &got, 1), 1);
        ::close(report[0]);
        ::waitpid(pid, nullptr, 0);
        QFile::remove(path);
        QCOMPARE(got, 'n');
    }

    // Many peers that connect and say nothing: the server keeps a bounded number of
    // them, drops the silent ones, and stays reachable.
    void silentPeersAreCappedAndDropped() {
        const QString identity = AppVersion::Parse("0.0.408").InstanceIdentity();
        SingleInstance server(identity);
        // A short idle time of 300 ms lets the drop show well within the 3 s wait below.
        server.setIdleTimeout(300);
        QVERIFY(server.TryLock());
        QVERIFY(server.Listen());
        QStringList received;
        connect(&server, &SingleInstance::messageReceived, this, [&](const QString& t) { received << t; });
        // Read after Listen, so the listening socket is part of the baseline and only the peers
        // add to it.
        const int before = OpenFds();
        QList<int> peers;
        for (int i = 0; i < 40; ++i) {
            const int fd = ConnectRaw(server.serverPath());
            QVERIFY(fd >= 0);
            peers << fd;
            QTest::qWait(1);
        }
        QTest::qWait(50);
        // Ours, plus at most the peers served and those waiting to be.
        QVERIFY2(OpenFds() <= before + peers.size() + 2 * SingleInstance::kMaxPeers + 2,
                 qPrintable(QString::number(OpenFds() - before - peers.size())));
        // The first peer is dropped once silent for the idle time.
        QVERIFY(WaitFor([&] {
            char byte;
            // 0 means the server closed the connection; while it is open and silent the call
            // returns -1 and the wait goes on. Without MSG_DONTWAIT it would block the event loop
            // the server needs to drop anyone.
            return ::recv(peers.first(), &byte, 1, MSG_DONTWAIT) == 0;
        }, 3000));
        for (int fd : peers) ::close(fd);
        QVERIFY(server.isListening());
        std::atomic<bool> sent{false};
        // Runs on its own thread because the server it talks to needs this thread's event loop.
        std::thread t([&] { sent = SingleInstance::Send(identity, QStringLiteral("/after/flood.smvl"), 30, 100); });
        QVERIFY(WaitFor([&] { return received.contains(QStringLiteral("/after/flood.smvl")); }, 10000));
        t.join();
        QVERIFY(sent);
    }

    // accept() failing for want of descriptors closes a bare local server for good,
    // and a cleaner may delete its socket file: the channel listens again either way.
    void channelListensAgainAfterServerErrors() {
        const QString identity = AppVersion::Parse("0.0.409").InstanceIdentity();
        SingleInstance server(identity);
        QVERIFY(server.TryLock());
        QVERIFY(server.Listen());
        QStringList received;
        connect(&server, &SingleInstance::messageReceived, this, [&](const QString& t) { received << t; });

        QVERIFY(QFile::remove(server.serverPath()));
        QVERIFY(WaitFor([&] { return server.isListening(); }, 5000));

        // The child reports through ready once its connections are made and keeps them open until
        // a byte comes through release. Using a child keeps the client ends out of this process's
        // own descriptor limit.
        int ready[2], release[2];
        QCOMPARE(::pipe(ready), 0);
        QCOMPARE(::pipe(release), 0);
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        const QString path = server.serverPath();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(20);
            QList<int> fds;
            for (int i = 0; i < 12; ++i) fds << ConnectRaw(path);
            char byte = 'r';
            ::write(ready[1], &byte, 1);
            ::read(release[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        // Blocks on purpose: no events run here, so the connections are still waiting to be
        // accepted when the limit drops.
        QCOMPARE(::read(ready[0], &byte, 1), 1);
        rlimit low = saved;
        // Only the soft limit is lowered, so it can be raised again. With a count of 10 it becomes
        // 12, too little for the 12 waiting peers.
        low.rlim_cur = static_cast<rlim_t>(OpenFds() + 2);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        QTest::qWait(300);  // accept() runs out of descriptors
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        ::write(release[1], &byte, 1);
        ::waitpid(pid, nullptr, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);

        QVERIFY(WaitFor([&] { return server.isListening(); }, 5000));
        std::atomic<bool> sent{false};
        std::thread t([&] { sent = SingleInstance::Send(identity, QStringLiteral("/still/here.smvl"), 30, 100); });
        QVERIFY(WaitFor([&] { return received.contains(QStringLiteral("/still/here.smvl")); }, 10000));
        t.join();
        QVERIFY(sent);
    }

    // Hundreds of starts naming folders: the program opens them one by one, shows
    // its error boxes one at a time with the failures joined, and lives on.
    void floodOfUnopenablePathsShowsOneBoxAtATime() {
        const QString version = QStringLiteral("98.0.2");
        auto program = Start({}, version, true);
        QVERIFY(WaitFor([&] { return QFileInfo::exists(ServerPath(version)); }));
        const QString identity = AppVersion::Parse(version).InstanceIdentity();
        QStringList folders;
        for (int i = 0; i < 40; ++i) {
            folders << tmp.filePath(QStringLiteral("folder%1").arg(i));
            QVERIFY(QDir().mkpath(folders.last()));
        }
        std::atomic<int> sent{0};
        std::vector<std::thread> senders;
        for (int t = 0; t < 4; ++t)
            senders.emplace_back([&, t] {
                // Four threads with 150 sends each make 600. The index i * 4 + t runs through 0 to
                // 599 without repeats, so each of the 40 folders is named 15 times: thread 1 at i
                // = 10 gives 41 and takes folder 1.
                for (int i = 0; i < 150; ++i)
                    if (SingleInstance::Send(identity, folders[(i * 4 + t) % folders.size()], 50, 100)) ++sent;
            });
        // Also stops when the program ends, so a crash is reported by the next checks and not only
        // after two minutes.
        QVERIFY(WaitFor([&] { return sent.load() == 600 || program->state() != QProcess::Running; }, 120000));
        for (std::thread& t : senders) t.join();
        QCOMPARE(program->state(), QProcess::Running);
        QCOMPARE(sent.load(), 600);
        QTest::qWait(500);
        auto stop = Start({QStringLiteral("-terminate")}, version);
        QVERIFY(Finished(*stop));
        QVERIFY(Finished(*program, 30000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        // Read after the program has ended, so the list holds the boxes of the whole run,
        // including those shown while it was closing.
        const QStringList boxes = QString::fromLocal8Bit(program->readAllStandardError())
                                      .split(QLatin1Char('\n'))
                                      .filter(QStringLiteral("msgbox["));
        QVERIFY(!boxes.isEmpty());
        // The number in brackets has to be 1 in each line, which is how boxes shown one at a time
        // appear.
        QVERIFY2(boxes.filter(QStringLiteral("msgbox[1]")).size() == boxes.size(), qPrintable(boxes.join('\n')));
        // 600 failures must come out as fewer boxes than there are folders, which only works if
        // failures that pile up behind an open box are joined.
        QVERIFY2(boxes.size() < 40, qPrintable(QString::number(boxes.size())));
        QVERIFY(boxes.first().contains(QStringLiteral("it is a folder")));
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
