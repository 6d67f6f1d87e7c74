// The update check, the download dialog and the About box against a small HTTP
// server on loopback inside the test.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "resources/string_table.h"
#include "settings/config.h"
#include "support/fixture.h"
#include "update/about_dialog.h"
#include "update/download_dialog.h"
#include "update/test_keys.h"
#include "update/update_checker.h"

using namespace sv;
using namespace sv::update;
using Fixture = sv::test::UiFixture;
using Keys = sv::update::test::KeyPair;

namespace {

// Runs the update checker, the download dialog and the About box against an HTTP server inside the
// test process, whose routes decide what a request gets. A test fills the routes, points a checker
// or an UpdateInfo at the server's port, starts the action and then runs the event loop until a
// signal or a widget shows the outcome. The server lives in the test's own thread, so it answers
// while the test waits and not between plain statements. Configuration, timeouts and the temporary
// folder are shared by the tests: init resets the next check time and deletes installers, but a
// test that raises the idle timeout has to put it back itself.
QString Text(int id) { return QString::fromStdU16String(strings::Get(id)); }

// Answers GET requests from a table of routes; unknown paths get a 404.
class HttpServer : public QObject {
public:
    // Normal sends the whole answer and closes. The endless modes keep sending without finishing
    // the header or the body. The last three leave the socket open in held until ReleaseHeld or
    // the client ends it.
    enum Mode { Normal, EndlessHeader, EndlessBody, OneByteThenSilence, Hold, PartThenHold };
    // A default Route is a complete 200 answer with an empty body and a correct length, so a test
    // sets just the fields it varies.
    struct Route {
        QByteArray status = "200 OK";
        QByteArray body;
        // Without the header, the closing of the connection is what marks the end of the body.
        bool sendLength = true;
        qint64 lengthDelta = 0;  // a wrong Content-Length
        Mode mode = Normal;
    };

    HttpServer() {
        // No port is given, so the system picks a free one; base() and endpoint() must therefore
        // ask the server for it.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { OnRead(s); });
                // The socket deletes itself once the connection ends, which is why held stores
                // QPointers.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    Endpoint endpoint() const { return Endpoint{"127.0.0.1", server_.serverPort()}; }

    // Keyed by the path as it stands in the request line, with its leading slash. Indexing creates
    // a default route, so setting one field is enough to make a path known.
    QHash<QByteArray, Route> routes;
    QList<QByteArray> requests;
    QList<QPointer<QTcpSocket>> held;

    // Closing lets a client that still waits see the end of its answer. Sockets whose client has
    // already gone are null here and are skipped.
    void ReleaseHeld() {
        for (auto& s : held)
            if (s) s->disconnectFromHost();
        held.clear();
    }

private:
    // A request may arrive in pieces, so its bytes gather per socket until the blank line that
    // ends the header. A request body is not waited for.
    void OnRead(QTcpSocket* s) {
        QByteArray& buffer = pending_[s];
        buffer += s->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        requests << buffer;
        // Splitting "GET /a HTTP/1.0" at the blanks puts "/a" at index 1. If there is no second
        // part, value() gives an empty path, which leads to the 404 unless a route has that key.
        const QByteArray path = buffer.split(' ').value(1);
        // buffer refers into pending_ and must not be used after this, so the request and the path
        // are copied first.
        pending_.remove(s);
        // The missing-signature case depends on this fallback: it adds no .sig route and so gets
        // the 404.
        const Route route = routes.value(path, Route{"404 Not Found", "missing", true, 0, Normal});
        switch (route.mode) {
        case EndlessHeader:
        case EndlessBody: {
            // EndlessBody ends its header first, so the filler counts as body. EndlessHeader skips
            // this, and its filler never contains the blank line that would end the header.
            if (route.mode == EndlessBody) s->write("HTTP/1.0 200 OK\r\n\r\n");
            // As a child of the socket, the timer stops when the socket is deleted.
            auto* timer = new QTimer(s);
            connect(timer, &QTimer::timeout, s, [s] {
                // Nothing more is queued once 1 MiB waits to be sent, so a slow client cannot make
                // the buffer grow without limit.
                if (s->bytesToWrite() < (1 << 20)) s->write(QByteArray(64 * 1024, 'x'));
            });
            timer->start(1);
            return;
        }
        case OneByteThenSilence:
            s->write("H");
            held << s;
            return;
        case Hold:
            held << s;
            return;
        default: break;
        }
        QByteArray head = "HTTP/1.0 " + route.status + "\r\nServer: test\r\n";
        // With a lengthDelta of 10, a body of 307,203 bytes is announced as 307,213, and the
        // connection closes ten bytes short.
        if (route.sendLength)
            head += "Content-Length: " + QByteArray::number(route.body.size() + route.lengthDelta) + "\r\n";
        s->write(head + "\r\n");
        if (route.mode == PartThenHold) {
            // A body of 512 KiB is announced in full but stops after 256 KiB, with the connection
            // left open.
            s->write(route.body.left(route.body.size() / 2));
            held << s;
            return;
        }
        s->write(route.body);
        // Qt sends the bytes still waiting before it closes, so the body is not cut off here.
        s->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

// Builds a small PAD file with the offered version and two addresses on the test's own server, so
// following them stays on loopback.
QByteArray Pad(const QByteArray& version, const QString& base) {
    return "<?xml version=\"1.0\"?><XML_DIZ_INFO><Program_Info><Program_Version>" + version +
           "</Program_Version></Program_Info><Web_Info><Download_URLs><Primary_Download_URL>" +
           base.toLatin1() + "/files/SumvelleSetup.exe</Primary_Download_URL><Additional_Download_URL_2>" +
           base.toLatin1() + "/notes-xx.rtf</Additional_Download_URL_2></Download_URLs></Web_Info></XML_DIZ_INFO>";
}

// The version the checkers are told is running; the rows with offered versions are chosen around
// it.
const Version kRunning{1, 0, 5};
const QByteArray kPadPath = "/pad/sumvelle-pc-1.pad.xml";

}  // namespace

class TestUpdate : public QObject {
    Q_OBJECT
    Fixture fixture;
    // The dialogs get this pair's public key, so what signer signs counts as valid for them.
    Keys signer;
    QString tempFolder;

    // A frame-like owner: a window with a message bar and the details command.
    struct Frame {
        QWidget window;
        // window is declared first because bar and details take its address as their parent; it
        // also deletes both.
        QFrame* bar = new QFrame(&window);
        QAction* details = new QAction(&window);
        Frame() {
            bar->setLayout(new QHBoxLayout);
            bar->hide();
        }
    };

    // Runs one check to its end. wait() counts signals that arrive while it waits, so
    // checkFinished has to come through the event loop and not from inside StartCheck. On a
    // timeout QVERIFY leaves just this helper, and newer keeps the caller's value.
    void Check(CUpdateChecker& checker, bool* newer = nullptr) {
        QSignalSpy finished(&checker, &CUpdateChecker::checkFinished);
        checker.StartCheck();
        QVERIFY(finished.wait(10000));
        if (newer) *newer = finished.first().first().toBool();
    }

    // Sorted by name, so the result can be compared with a fixed list.
    QStringList Installers() const {
        return QDir(tempFolder).entryList({QStringLiteral("SumvelleSetup-*")}, QDir::Files, QDir::Name);
    }

    // Fills in by hand what a check would have found, so the download tests need no checker.
    UpdateInfo Info(const HttpServer& server) const {
        UpdateInfo info;
        info.primaryUrl = (server.base() + QStringLiteral("/files/SumvelleSetup.exe")).toStdString();
        info.detailsUrl = (server.base() + QStringLiteral("/notes-xx.rtf")).toStdString();
        return info;
    }

private slots:
    void initTestCase() {
        fixture.Start();
        tempFolder = sv::test::TempRoot() + QStringLiteral("/tmp");
        QDir().mkpath(tempFolder);
        // Qt takes its temporary folder from TMPDIR on Unix, so this is set before the first
        // download, and to a folder that exists.
        qputenv("TMPDIR", QFile::encodeName(tempFolder));
        // Short limits let the row with the silent server fail quickly. They hold for the whole
        // process.
        CurrentTimeouts().idleMs = 400;
        CurrentTimeouts().connectMs = 1000;
    }
    void init() {
        for (const QString& f : Installers()) QFile::remove(QDir(tempFolder).filePath(f));
        // Gives the tests a known start: a failed check can be seen to leave the zero, a
        // successful one to replace it.
        Config().NextUpdateCheckTime = 0;
    }
    void cleanup() { fixture.CheckNoDialogs(); }

    void weeklyCheckComparesVersions_data() {
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<bool>("newer");
        QTest::newRow("higher build") << QByteArray("1.0.6") << true;
        QTest::newRow("same") << QByteArray("1.0.5") << false;
        // The last part, 9, is higher than the 5 of 1.0.5, yet the version is older: the parts
        // count from the left.
        QTest::newRow("older") << QByteArray("0.9.9") << false;
        QTest::newRow("higher minor") << QByteArray("1.1.0") << true;
    }
    void weeklyCheckComparesVersions() {
        QFETCH(QByteArray, offered);
        QFETCH(bool, newer);
        HttpServer server;
        server.routes[kPadPath].body = Pad(offered, server.base());
        // Locals die in reverse order, so the checker goes first, while the window, bar and action
        // it was given still exist.
        Frame frame;
        CUpdateChecker checker(&frame.window, frame.bar, frame.details, kRunning);
        checker.setServer(server.endpoint());
        bool reported = false;
        Check(checker, &reported);
        QCOMPARE(reported, newer);
        // The window itself is never shown, so isVisible() would be false in both cases;
        // isVisibleTo leaves the window's own state out.
        QCOMPARE(frame.bar->isVisibleTo(&frame.window), newer);
        QVERIFY(checker.info().error.empty());
        const auto now = static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch());
        // 604800 seconds are seven days. now is read after the check has set the time, so five
        // seconds of slack are allowed.
        QVERIFY(Config().NextUpdateCheckTime >= now + 604800 - 5);
        QVERIFY(server.requests.value(0).startsWith("GET /pad/sumvelle-pc-1.pad.xml HTTP/1.0\r\n"));
        QVERIFY(server.requests.value(0).contains("User-Agent: QOR Sumvelle 1.0.5\r\n"));
        if (newer) {
            // The checker passes on the address with its "xx" still in place.
            QCOMPARE(checker.info().detailsUrl, (server.base() + "/notes-xx.rtf").toStdString());
            QStringList texts;
            for (QLabel* label : frame.bar->findChildren<QLabel*>()) texts << label->text();
            QVERIFY(texts.contains(Text(1045)));
        }
    }

    void failedChecksKeepTheNextTime_data() {
        // -1 serves a file without a version, -2 adds no route and so gets the 404, and values
        // from 0 up are a HttpServer::Mode.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("no Program_Version") << -1 << Text(1145);
        QTest::newRow("404") << -2 << QStringLiteral("Could not download update information: HTTP error.");
        // Data keeps flowing in the two endless rows, so the check must stop for a reason other
        // than silence. The row that falls silent expects a different text.
        QTest::newRow("endless header") << int(HttpServer::EndlessHeader) << Text(62800);
        QTest::newRow("endless body") << int(HttpServer::EndlessBody) << Text(62800);
        QTest::newRow("one byte, then silence") << int(HttpServer::OneByteThenSilence) << Text(62801);
    }
    void failedChecksKeepTheNextTime() {
        QFETCH(int, mode);
        QFETCH(QString, error);
        HttpServer server;
        if (mode == -1) server.routes[kPadPath].body = "<XML><Program_Name>Sumvelle</Program_Name></XML>";
        if (mode >= 0) server.routes[kPadPath].mode = static_cast<HttpServer::Mode>(mode);
        Frame frame;
        CUpdateChecker checker(&frame.window, frame.bar, frame.details, kRunning);
        checker.setServer(server.endpoint());
        Check(checker);
        QVERIFY2(QString::fromStdU16String(checker.info().error).contains(error),
                 qPrintable(QString::fromStdU16String(checker.info().error)));
        // The zero set by init is still there, so a failed check does not put off the next one.
        QCOMPARE(Config().NextUpdateCheckTime, std::uint64_t(0));
        QVERIFY(!frame.bar->isVisibleTo(&frame.window));
        server.ReleaseHeld();
    }

    void askedOnceThenCheckedWhenDue() {
        Frame frame;
        HttpServer server;
        server.routes[kPadPath].body = Pad("1.0.5", server.base());
        CUpdateChecker checker(&frame.window, frame.bar, frame.details, kRunning);
        checker.setServer(server.endpoint());
        Config().CheckForUpdatesQueryShown = false;
        Config().CheckForUpdates = false;
        // Queued beforehand because the question is asked and answered inside OnDeferredStartup.
        fixture.QueueAnswers({IDYES});
        const QByteArray noNetwork = qgetenv("SUMVELLE_NO_NETWORK");
        // Unset while OnDeferredStartup runs, with the old value kept for putting back afterwards.
        qunsetenv("SUMVELLE_NO_NETWORK");
        checker.OnDeferredStartup();
        auto messages = fixture.TakeMessages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, Text(1033));
        QCOMPARE(messages[0].buttonTexts.value(0), Text(IDS_CHECK_FOR_UPDATES));
        QVERIFY(Config().CheckForUpdatesQueryShown && Config().CheckForUpdates);
        QVERIFY(checker.checkRunning());
        // Connecting after the start loses nothing, as the event loop has not run since and the
        // check is still running.
        QSignalSpy finished(&checker, &CUpdateChecker::checkFinished);
        QVERIFY(finished.wait(10000));
        // Not due again for a week, and never asked again.
        checker.OnDeferredStartup();
        QVERIFY(!checker.checkRunning());
        QVERIFY(fixture.TakeMessages().isEmpty());
        qputenv("SUMVELLE_NO_NETWORK", noNetwork);
        Config().CheckForUpdates = false;
    }

    void downloadKeepsOnlyVerifiedInstallers_data() {
        QTest::addColumn<bool>("sendLength");
        QTest::addColumn<int>("lengthDelta");
        QTest::addColumn<QString>("signature");  // valid, invalid, missing
        QTest::addColumn<bool>("zeroTaken");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("signed") << true << 0 << "valid" << false << true;
        QTest::newRow("no length sent") << false << 0 << "valid" << false << true;
        QTest::newRow("number 0 taken") << true << 0 << "valid" << true << true;
        QTest::newRow("wrong length") << true << 10 << "valid" << false << false;
        // Signed with the right key but over other content, so the signature does not fit the
        // file.
        QTest::newRow("invalid signature") << true << 0 << "invalid" << false << false;
        QTest::newRow("missing signature") << true << 0 << "missing" << false << false;
    }
    void downloadKeepsOnlyVerifiedInstallers() {
        QFETCH(bool, sendLength);
        QFETCH(int, lengthDelta);
        QFETCH(QString, signature);
        QFETCH(bool, zeroTaken);
        QFETCH(bool, accepted);
        if (zeroTaken) {
            // Occupies the first file name, so the download has to move on to number 1. The file
            // is closed at the end of the block.
            QFile taken(QDir(tempFolder).filePath(QStringLiteral("SumvelleSetup-0.exe")));
            QVERIFY(taken.open(QIODevice::WriteOnly));
            taken.write("someone else's");
        }
        const QByteArray installer = QByteArray(300 * 1024, 'I') + "end";
        HttpServer server;
        // A reference into the hash, which a later insert may move. The route is therefore filled
        // in before the .sig route is added.
        HttpServer::Route& file = server.routes["/files/SumvelleSetup.exe"];
        file.body = installer;
        file.sendLength = sendLength;
        file.lengthDelta = lengthDelta;
        if (signature == "valid")
            server.routes["/files/SumvelleSetup.exe.sig"].body = QByteArray::fromStdString(signer.Sign(installer.toStdString()));
        if (signature == "invalid")
            server.routes["/files/SumvelleSetup.exe.sig"].body = QByteArray::fromStdString(signer.Sign("other"));
        CDownloadUpdateDialog dialog(Info(server), "en", "QOR Sumvelle 1.0.5", signer.publicKey);
        dialog.show();
        QTest::mouseClick(dialog.installButton(), Qt::LeftButton);
        const QString expected = QDir(tempFolder).filePath(zeroTaken ? "SumvelleSetup-1.exe" : "SumvelleSetup-0.exe");
        if (accepted) {
            QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), 10000);
            QCOMPARE(dialog.installerPath(), expected);
            QFile f(expected);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), installer);
            // The body has 300 * 1024 + 3 = 307,203 bytes. The title counts in thousands, giving
            // 307; dividing by 1024 would give 300.
            if (!sendLength) QCOMPARE(dialog.windowTitle(), QStringLiteral("Downloaded 307 KByte..."));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(dialog.status()->isVisible(), 10000);
            // After a failure the dialog stays open with its button enabled, so the user can try
            // again.
            QVERIFY(dialog.isVisible());
            QVERIFY(dialog.installButton()->isEnabled());
            QCOMPARE(Installers(), zeroTaken ? QStringList{"SumvelleSetup-0.exe"} : QStringList{});
            const auto messages = fixture.TakeMessages();
            // The wrong-length row carries a valid signature, so its messages are taken but not
            // compared.
            if (signature != "valid") {
                QCOMPARE(messages.size(), 1);
                QCOMPARE(messages[0].text, Text(62803));
            }
        }
    }

    void cancellingADownloadDeletesThePartialFile() {
        HttpServer server;
        HttpServer::Route& file = server.routes["/files/SumvelleSetup.exe"];
        file.body = QByteArray(512 * 1024, 'x');
        file.mode = HttpServer::PartThenHold;
        // Long enough that the idle timeout does not end the stalled download before the test
        // cancels it.
        CurrentTimeouts().idleMs = 30000;
        CDownloadUpdateDialog dialog(Info(server), "en", "agent", signer.publicKey);
        dialog.show();
        QTest::mouseClick(dialog.installButton(), Qt::LeftButton);
        // Progress above zero shows that part of the body has arrived, so there is a partial file
        // to delete.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.progress()->value() > 0, 10000);
        QCOMPARE(Installers(), QStringList{"SumvelleSetup-0.exe"});
        dialog.reject();
        // The file may go after reject() has returned, so its removal is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(Installers().isEmpty(), 5000);
        CurrentTimeouts().idleMs = 400;
        server.ReleaseHeld();
    }

    void releaseNotesShowInTheUsersLanguage() {
        HttpServer server;
        QFile rtf(QStringLiteral(SUMVELLE_FIXTURES "/update/notes.rtf"));
        QVERIFY(rtf.open(QIODevice::ReadOnly));
        // Info() names notes-xx.rtf, but just the "de" file is served. The text can appear only if
        // the dialog puts its language in place of "xx".
        server.routes["/notes-de.rtf"].body = rtf.readAll();
        CDownloadUpdateDialog dialog(Info(server), "de", "agent", signer.publicKey);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.notes()->toPlainText().contains("What's new in 1.0.2"), 10000);
        QVERIFY(dialog.notes()->toPlainText().contains(QString::fromUtf8("\u00e4nderung")));
        QVERIFY(!dialog.notes()->toPlainText().contains("Hidden"));
        QVERIFY(!dialog.progress()->isVisible());
    }

    void aboutBoxShowsVersionAndChecks() {
        Frame frame;
        HttpServer server;
        server.routes[kPadPath].body = Pad("1.0.5", server.base());
        CUpdateChecker checker(&frame.window, frame.bar, frame.details, kRunning);
        checker.setServer(server.endpoint());
        CAboutDialog about(checker);
        about.show();
        QCOMPARE(about.versionLabel()->text(), QStringLiteral("Version 1.0.5"));
        QVERIFY(!about.cancelButton()->isVisible());
        QTest::mouseClick(about.checkButton(), Qt::LeftButton);
        // Checked without waiting: the click itself must switch the buttons, before an answer can
        // arrive.
        QVERIFY(about.cancelButton()->isVisible());
        QVERIFY(!about.okButton()->isEnabled());
        // OK becoming enabled again marks the end of the check.
        QTRY_VERIFY_WITH_TIMEOUT(about.okButton()->isEnabled(), 10000);
        const auto messages = fixture.TakeMessages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, Text(1044));
        QVERIFY(about.checkButton()->isVisible());
    }

    // Enter closes the box from its first focus, as its default button says.
    void aboutBoxClosesOnEnter() {
        Frame frame;
        CUpdateChecker checker(&frame.window, frame.bar, frame.details, kRunning);
        CAboutDialog about(checker);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // Activation gives the window its first focus, which may take a moment, hence the retry
        // that follows.
        QApplication::setActiveWindow(&about);
        QTRY_VERIFY(about.focusWidget());
        QCOMPARE(about.focusWidget(), about.okButton());
        QTest::keyClick(about.focusWidget(), Qt::Key_Return);
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    void aboutBoxClosedWhileCheckingLeavesNothingBehind() {
        Frame frame;
        HttpServer server;
        // The request is taken but not answered, so the check is still under way when the box
        // closes.
        server.routes[kPadPath].mode = HttpServer::Hold;
        CurrentTimeouts().idleMs = 30000;
        CUpdateChecker checker(&frame.window, frame.bar, frame.details, kRunning);
        checker.setServer(server.endpoint());
        {
            CAboutDialog about(checker);
            about.show();
            QTest::mouseClick(about.checkButton(), Qt::LeftButton);
            // Waits until the request has reached the server; rejecting earlier would not test a
            // running check.
            QTRY_COMPARE_WITH_TIMEOUT(server.held.size(), 1, 5000);
            about.reject();
        }
        server.ReleaseHeld();
        // Runs the event loop after the connection has ended, so a late result would have time to
        // open a message or a dialog.
        QTest::qWait(600);
        QVERIFY(fixture.TakeMessages().isEmpty());
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<CDownloadUpdateDialog*>(w));
        CurrentTimeouts().idleMs = 400;
    }
};

QTEST_MAIN(TestUpdate)
#include "test_update.moc"
