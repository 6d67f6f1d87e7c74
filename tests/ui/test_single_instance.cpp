// Starts the real program several times: one instance per user and version.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <thread>

#include "app/app_version.h"
#include "app/single_instance.h"
#include "support/fixture.h"

namespace {

const QString kVersionVariable = QStringLiteral("SUMVELLE_TEST_VERSION");

// The program's settings as it writes them under the private XDG_CONFIG_HOME.
QStringList RecentFiles() {
    QSettings s(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("QOR Software GmbH/QOR Sumvelle.conf"),
                QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Recent File List"));
    QStringList files;
    for (const QString& key : s.childKeys()) files << s.value(key).toString();
    return files;
}

QString ServerPath(const QString& version) {
    return SingleInstance(AppVersion::Parse(version).InstanceIdentity()).serverPath();
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
    sv::test::UiFixture fixture;
    QTemporaryDir tmp;

    std::unique_ptr<QProcess> Start(const QStringList& args, const QString& version = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), tmp.path());  // crash dumps of others stay out
        if (version.isEmpty())
            env.remove(kVersionVariable);
        else
            env.insert(kVersionVariable, version);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(SUMVELLE_APP), args);
        return p;
    }

    static bool WaitFor(const std::function<bool()>& condition, int ms = 15000) {
        return QTest::qWaitFor(condition, ms);
    }

    static bool Finished(QProcess& p, int ms = 15000) {
        return p.state() == QProcess::NotRunning || p.waitForFinished(ms);
    }

private slots:
    void initTestCase() {
        fixture.Start();
        QVERIFY(tmp.isValid());
        QVERIFY(QFileInfo(QStringLiteral(SUMVELLE_APP)).isExecutable());
    }
    void cleanup() { fixture.CheckNoDialogs(); }

    void secondStartHandsOverItsFileAndTerminateClosesTheFirst() {
        const QString current = AppVersion::Current().Text();
        QFile::remove(ServerPath(current));
        auto first = Start({});
        QVERIFY(first->waitForStarted());
        QVERIFY2(WaitFor([&] { return QFileInfo::exists(ServerPath(current)); }), "first instance never listened");

        // Only this user may reach the channel.
        const QFile::Permissions perms = QFileInfo(ServerPath(current)).permissions();
        QVERIFY(!(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                           QFile::WriteOther | QFile::ExeOther)));

        const QString doc = tmp.filePath(QStringLiteral("handed-over.smvl"));
        QVERIFY(QFile::copy(QStringLiteral(SUMVELLE_FIXTURES "/document_qt/block.smvl"), doc));
        auto second = Start({doc});
        QVERIFY(Finished(*second));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(WaitFor([&] { return RecentFiles().contains(QFileInfo(doc).absoluteFilePath()); }),
                 "first instance did not open the handed-over file");
        QCOMPARE(first->state(), QProcess::Running);

        // Another version is a first instance of its own.
        auto other = Start({}, QStringLiteral("99.1.2"));
        QVERIFY(WaitFor([&] { return QFileInfo::exists(ServerPath("99.1.2")); }));
        QCOMPARE(other->state(), QProcess::Running);
        auto stopOther = Start({QStringLiteral("-terminate")}, QStringLiteral("99.1.2"));
        QVERIFY(Finished(*stopOther));
        QVERIFY(Finished(*other));
        QCOMPARE(first->state(), QProcess::Running);

        auto stop = Start({QStringLiteral("-terminate")});
        QVERIFY(Finished(*stop));
        QCOMPARE(stop->exitCode(), 0);
        QVERIFY2(Finished(*first), "terminate did not close the first instance");
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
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
        connect(&server, &SingleInstance::messageReceived, this, [&](const QString& t) { received << t; });
        SingleInstance second(identity);
        QVERIFY(!second.TryLock());

        const QString path = QStringLiteral("/tmp/\u00e4 \u00fc/\u20ac.smvl");
        // The sender blocks until the text is taken: it runs beside the event loop.
        auto send = [&](const QString& text) {
            std::atomic<bool> done{false};
            std::thread t([&] {
                SingleInstance::Send(identity, text, 2, 50);
                done = true;
            });
            QVERIFY(WaitFor([&] { return done.load(); }, 20000));
            t.join();
        };
        send(path);
        send(QString());
        send(QString(SingleInstance::kMaxMessageBytes, QLatin1Char('x')));
        QVERIFY(WaitFor([&] { return received.size() >= 2; }, 3000));
        QTest::qWait(200);
        QCOMPARE(received, QStringList({path, QString()}));
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
