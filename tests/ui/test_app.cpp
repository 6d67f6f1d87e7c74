#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "app/app_version.h"
#include "app/sumvelle_app.h"
#include "app/sumvelle_args.h"
#include "app/main_frame.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "resources/string_table.h"
#include "support/fixture.h"

using namespace sv;

namespace {

const QString kResources = QStringLiteral(SUMVELLE_FIXTURES "/../../resources/");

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

QSet<int> IdsIn(const QString& path, const QRegularExpression& pattern) {
    QFile f(path);
    QSet<int> ids;
    if (!f.open(QIODevice::ReadOnly)) return ids;
    const QString text = QString::fromUtf8(f.readAll());
    for (auto it = pattern.globalMatch(text); it.hasNext();) ids.insert(it.next().captured(1).toInt());
    return ids;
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
        QTest::newRow("absolute path") << QStringList{"/home/u/a.smvl"} << "" << "/home/u/a.smvl";
        QTest::newRow("first path wins") << QStringList{"a.smvl", "-tray", "b.smvl"} << "tray" << "a.smvl";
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
        QCOMPARE(AppVersion::Parse("2.5.7.9").InstanceIdentity(), QStringLiteral("QORSoftwareGmbH.Sumvelle.Windows.2.5.7"));
    }

    void germanTableCoversEveryEnglishText() {
        const QRegularExpression english(QStringLiteral("\\{\\s*(\\d+)\\s*,\\s*u\""));
        QSet<int> ids;
        for (const char* inc : {"strings_core.inc", "strings_app.inc", "strings_view.inc", "strings_settings.inc"})
            ids.unite(IdsIn(kResources + QLatin1String(inc), english));
        QVERIFY(ids.size() > 20);
        const QSet<int> german =
            IdsIn(kResources + "SumvelleDEU", QRegularExpression(QStringLiteral("(?m)^(\\d+)\\t")));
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
        strings::ClearOverlay();
        QCOMPARE(QString::fromStdU16String(strings::Get(1051)), QStringLiteral("Scratchpad"));
    }

    void cancelledCloseKeepsWindowAndDropsExitActions() {
        CSumvelleApp app;
        CDocManager docs;
        CMainFrame window(docs);
        window.onCloseCancelled = [&] { app.CancelExitActions(); };
        window.show();
        CSumvelleDoc* doc = docs.NewDocument();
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
};

QTEST_MAIN(TestApp)
#include "test_app.moc"
