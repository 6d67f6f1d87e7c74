// The desktop integration against the test's own XDG folders: the autostart
// entry, the document type's registration, the switches, and closing to the
// notification area (with a stand-in for the desktop's tray).
#include <QtTest/qtestspontaneevent.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <memory>

#include "app/commands.h"
#include "app/main_frame.h"
#include "app/system_integration.h"
#include "app/tray_icon.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "platform/startup_feedback.h"
#include "platform/xdg_desktop.h"
#include "settings/config.h"
#include "support/fixture.h"

using namespace sv;
using namespace cmd;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file fails the callers'
// content checks just as an empty one would.
QString ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The folders above the file are made first, because opening for writing creates the file but not
// its folders. An empty text counts as success too, since writing zero bytes returns 0 and not a
// negative value.
bool WriteText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

// A file where a folder should be: no one, not even root, can create files below it.
void BlockFolder(const QString& folder) {
    // Two removals, because the path may hold either kind: the first clears a real folder with its
    // contents, the second a plain file. After that WriteText can put its file at the very same
    // path.
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    QVERIFY(WriteText(folder, QStringLiteral("not a folder")));
}

// This takes the blocking file away but does not bring the folder back. Code that writes there
// afterwards has to create the folder again.
void Unblock(const QString& folder) {
    QFile::remove(folder);
}

// The path of the running test binary. The commands of the frame write the autostart entry for the
// running program, so this is the key under which the tests find that entry again.
QString Program() {
    return QCoreApplication::applicationFilePath();
}

// A main frame with two open documents, the Scratchpad and an ordinary one. The frame is built on
// a reference to docs, so docs has to stay declared before it: members are destroyed in reverse
// order, and the frame goes first.
struct Frame {
    CDocManager docs;
    std::unique_ptr<CMainFrame> frame;
    CSumvelleDoc* pad = nullptr;
    CSumvelleDoc* doc = nullptr;

    explicit Frame(bool trayArgument = false) {
        frame = std::make_unique<CMainFrame>(docs, trayArgument);
        pad = docs.NewDocument(true);
        pad->LoadScratchpad();
        doc = docs.NewDocument();
        frame->show();
        // Lets the events caused by show() arrive before the command states are brought up to
        // date, so that the tests start from a settled window.
        QCoreApplication::processEvents();
        frame->UpdateCommandUI();
    }
    ~Frame() {
        // With the modified flags cleared, closing the frame has no unsaved text to ask about. A
        // prompt here would come up with no answer queued for it.
        for (CSumvelleDoc* d : docs.documents()) d->SetModifiedFlag(false);
        frame->close();
    }
};

}  // namespace

// QTest finds the private slots by name: initTestCase runs once at the start, cleanup after each
// test, and a slot ending in _data supplies the rows for the test it is named after. The tests
// share the configuration, the tray hook and the XDG folders, so what one of them changes has to
// be put back.
class TestDesktop : public QObject {
    Q_OBJECT
    test::UiFixture fixture;

private slots:
    void initTestCase() { fixture.Start(); }
    // Runs after a failed test as well, where QVERIFY or QCOMPARE has returned early. That is why
    // the shared state is reset here and not at the end of the tests themselves.
    void cleanup() {
        fixture.CheckNoDialogs();
        CTrayIcon::availabilityHook = nullptr;
        Config().ShowTrayIcon = false;
        Config().RunAtStartup = false;
        // Works for tests that wrote no entry too, because removing an absent one counts as
        // success.
        xdg::RemoveAutostart(Program());
    }

    // The column exec holds the value as it stands in the file, escaped in two layers. Quoting
    // turns a double quote into \" and the entry format then doubles the backslash, giving \\" in
    // the file; $ and the backtick go the same way. A single backslash becomes two and then four,
    // and % becomes %% so that it is not taken for a field code.
    void autostartEntryNamesAndQuotesTheProgram_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/sumvelle"
                               << ""
                               << "sumvelle.desktop"
                               << "\"/usr/bin/sumvelle\"";
        QTest::newRow("tray") << "/usr/bin/sumvelle"
                              << "/tray"
                              << "sumvelle.desktop"
                              << "\"/usr/bin/sumvelle\" /tray";
        // The entry is named after the program's file name without its extension, while the
        // command keeps the full name. The space in the folder name needs no escape inside the
        // quotes.
        QTest::newRow("extension dropped") << "/opt/My Apps/sumvelle.bin"
                                           << "/tray"
                                           << "sumvelle.desktop"
                                           << "\"/opt/My Apps/sumvelle.bin\" /tray";
        // Shell and desktop-entry specials reach the launcher as they are.
        QTest::newRow("specials") << "/opt/a\"b$c`d\\e%f/sum.v"
                                  << ""
                                  << "sum.desktop"
                                  << "\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/sum.v\"";
    }
    // Takes one entry through its whole life: the path is predicted before anything is written,
    // then the entry is written, read back, removed, and removed a second time.
    void autostartEntryNamesAndQuotesTheProgram() {
        QFETCH(QString, program);
        QFETCH(QString, arguments);
        QFETCH(QString, file);
        QFETCH(QString, exec);
        const QString path = xdg::ConfigHome() + QStringLiteral("/autostart/") + file;
        QCOMPARE(xdg::AutostartPath(program), path);
        QVERIFY(xdg::WriteAutostart(program, arguments));
        QCOMPARE(xdg::AutostartExec(program), exec);
        const QString text = ReadAll(path);
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
        QVERIFY(xdg::RemoveAutostart(program));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY2(xdg::RemoveAutostart(program), "an entry already gone counts as removed");
    }

    // The setting, the check mark and the entry on disk have to agree after each command. The test
    // switches with working folders first and then blocks the removal and the writing in turn.
    void runAtStartupFollowsTheTrayAndOnlyWhatSucceeded() {
        CTrayIcon::availabilityHook = [] { return true; };
        Frame f;
        // This matches the entry as long as the path of the test binary has no character that
        // needs escaping, such as $ or %.
        const QString quoted = QLatin1Char('"') + Program() + QLatin1Char('"');
        Config().ShowTrayIcon = true;
        QVERIFY(f.frame->OnCommand(ID_OPTION_RUN_AT_STARTUP));
        QVERIFY(Config().RunAtStartup);
        QCOMPARE(xdg::AutostartExec(Program()), quoted + QStringLiteral(" /tray"));
        QVERIFY(f.frame->action(ID_OPTION_RUN_AT_STARTUP)->isChecked());
        // Switching the icon off rewrites the entry without "/tray", and back.
        QVERIFY(f.frame->OnCommand(ID_OPTION_TRAY_ICON));
        QVERIFY(!Config().ShowTrayIcon);
        QCOMPARE(xdg::AutostartExec(Program()), quoted);
        QVERIFY(f.frame->OnCommand(ID_OPTION_TRAY_ICON));
        QCOMPARE(xdg::AutostartExec(Program()), quoted + QStringLiteral(" /tray"));
        // An entry that cannot be removed keeps the setting on.
        const QString entry = xdg::AutostartPath(Program());
        // A folder with something in it takes the place of the entry. Deleting it as a file fails,
        // and so does removing it as an empty folder, whatever the user's rights.
        QFile::remove(entry);
        QVERIFY(QDir().mkpath(entry + QStringLiteral("/inside")));
        f.frame->OnCommand(ID_OPTION_RUN_AT_STARTUP);
        QVERIFY(Config().RunAtStartup);
        QVERIFY(f.frame->action(ID_OPTION_RUN_AT_STARTUP)->isChecked());
        // With the obstacle gone there is no entry at all, which counts as removed, so the same
        // command now succeeds and clears the setting.
        QDir(entry).removeRecursively();
        QVERIFY(f.frame->OnCommand(ID_OPTION_RUN_AT_STARTUP));
        QVERIFY(!Config().RunAtStartup);
        // A folder that cannot be written keeps it off.
        const QString folder = xdg::ConfigHome() + QStringLiteral("/autostart");
        BlockFolder(folder);
        f.frame->OnCommand(ID_OPTION_RUN_AT_STARTUP);
        // Unblocked before the checks, because a failing check returns at once and would leave the
        // blocking file in place for the tests that follow.
        Unblock(folder);
        QVERIFY(!Config().RunAtStartup);
        QVERIFY(!f.frame->action(ID_OPTION_RUN_AT_STARTUP)->isChecked());
    }

    // Registers over an existing mimeapps.list, checks each kind of file written, then unregisters
    // with the same Registration and checks that they are gone.
    void registrationWritesAndRemovesTheDocumentType() {
        const xdg::Registration r = xdg::UserRegistration(QStringLiteral("/opt/Sum Apps/sumvelle"));
        QCOMPARE(r.dataDir, xdg::DataHome());
        const QString list = xdg::ConfigHome() + QStringLiteral("/mimeapps.list");
        // The list already holds settings of other programs: a default for another type, a
        // different program as default for our own type, and a second group. Registering may
        // change the second of these and nothing else.
        QVERIFY(WriteText(
            list, QStringLiteral("[Default Applications]\ntext/plain=editor.desktop\n"
                                 "application/x-sumvelle=other.desktop;\n[Added Associations]\n"
                                 "image/png=viewer.desktop;\n")));
        QString error;
        QVERIFY2(xdg::Register(r, &error), qPrintable(error));
        const QString entry = ReadAll(r.dataDir + QStringLiteral("/applications/sumvelle.desktop"));
        // The line breaks at both ends make this match a whole line. The single %f is the field
        // code that the launcher replaces by the file to open, unlike a % in the program's path,
        // which is doubled.
        QVERIFY(entry.contains(QStringLiteral("\nExec=\"/opt/Sum Apps/sumvelle\" %f\n")));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=application/x-sumvelle;\n")));
        const QString xml = ReadAll(r.dataDir + QStringLiteral("/mime/packages/sumvelle.xml"));
        // The type is recognised by two file name patterns and by the header at the very start of
        // the content. The angle brackets are escaped because the value is an XML attribute.
        for (const char* part :
             {"type=\"application/x-sumvelle\"", "pattern=\"*.smvl\"", "pattern=\"*.tvd\"",
              "offset=\"0\" value=\"&lt;QORCalculatorHeader&gt;\""})
            QVERIFY2(xml.contains(QLatin1String(part)), part);
        // Our line replaces the one naming other.desktop and comes first in its group. The line
        // for text/plain keeps its form without a semicolon, and the second group is unchanged.
        QCOMPARE(ReadAll(list),
                 QStringLiteral("[Default Applications]\napplication/x-sumvelle=sumvelle.desktop;\n"
                                "text/plain=editor.desktop\n[Added Associations]\n"
                                "image/png=viewer.desktop;\n"));
        // A missing file has size 0 for QFileInfo, so the one size check catches icons that are
        // absent, empty or cut short.
        for (const char* icon :
             {"scalable/apps/sumvelle.svg", "16x16/apps/sumvelle.png", "256x256/apps/sumvelle.png",
              "48x48/mimetypes/application-x-sumvelle.png",
              "scalable/mimetypes/application-x-sumvelle.svg"})
            QVERIFY2(QFileInfo(r.dataDir + QStringLiteral("/icons/hicolor/") + QLatin1String(icon))
                             .size() > 100,
                     icon);
        // The desktop's caches know the type where their tools are installed.
        const QString globs = r.dataDir + QStringLiteral("/mime/globs2");
        if (QFileInfo::exists(globs))
            QVERIFY(ReadAll(globs).contains(QStringLiteral("application/x-sumvelle:*.smvl")));

        QVERIFY2(xdg::Unregister(r, &error), qPrintable(error));
        QVERIFY(!QFileInfo::exists(r.dataDir + QStringLiteral("/applications/sumvelle.desktop")));
        QVERIFY(!QFileInfo::exists(r.dataDir + QStringLiteral("/mime/packages/sumvelle.xml")));
        QVERIFY(!QFileInfo::exists(r.dataDir +
                                   QStringLiteral("/icons/hicolor/16x16/apps/sumvelle.png")));
        // The default for our type is taken out, but other.desktop does not return: registering
        // replaced it, and unregistering leaves the type without a default in this list.
        QCOMPARE(ReadAll(list),
                 QStringLiteral("[Default Applications]\ntext/plain=editor.desktop\n"
                                "[Added Associations]\nimage/png=viewer.desktop;\n"));
        if (QFileInfo::exists(globs))
            QVERIFY(!ReadAll(globs).contains(QStringLiteral("x-sumvelle")));
    }

    // A program in a bin folder gets the share folder beside it, so /opt/sumvelle/bin leads to
    // /opt/sumvelle/share. Programs in /usr/bin, or in no bin folder at all, get /usr/local/share
    // instead.
    void systemRegistrationKeepsOutOfThePackageManagersShareFolder_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("dataDir");
        QTest::newRow("package") << "/usr/bin/sumvelle" << "/usr/local/share";
        QTest::newRow("local") << "/usr/local/bin/sumvelle" << "/usr/local/share";
        QTest::newRow("opt") << "/opt/sumvelle/bin/sumvelle" << "/opt/sumvelle/share";
        QTest::newRow("no bin folder") << "/opt/sumvelle/sumvelle" << "/usr/local/share";
    }
    void systemRegistrationKeepsOutOfThePackageManagersShareFolder() {
        QFETCH(QString, program);
        QFETCH(QString, dataDir);
        // Just the target folder is worked out here. Register is not called, so the test needs no
        // rights to the system folders.
        QCOMPARE(xdg::SystemRegistration(program).dataDir, dataDir);
    }

    // In the second row the id is a b\"c. The space calls for quotes around the value, and inside
    // them the backslash and the quote each get a backslash in front, which gives "a b\\\"c".
    void handOverEndsTheLaunchersStartupSequence_data() {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("plain") << QByteArray("files-1234-host_TIME99") << QByteArray("remove: ID=files-1234-host_TIME99");
        QTest::newRow("quoted") << QByteArray("a b\\\"c") << QByteArray("remove: ID=\"a b\\\\\\\"c\"");
    }
    void handOverEndsTheLaunchersStartupSequence() {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, message);
        // Appended separately because a QByteArray built from a string literal ends before the
        // terminating zero byte.
        message.append('\0');  // the receiver reads up to it across 20-byte pieces
        QCOMPARE(sv::StartupRemoveMessage(id), message);
    }

    void registrationFailureNamesWhatCouldNotBeWritten() {
        const xdg::Registration r = xdg::UserRegistration(QStringLiteral("/usr/bin/sumvelle"));
        const QString folder = r.dataDir + QStringLiteral("/mime/packages");
        BlockFolder(folder);
        QString error;
        QVERIFY(!xdg::Register(r, &error));
        Unblock(folder);
        // The error is the full path of the file that failed, not the folder that blocked it.
        QCOMPARE(error, folder + QStringLiteral("/sumvelle.xml"));
        // Unregister has to cope with a registration that was left half done: sumvelle.xml was not
        // written, and that must not count as a failure.
        QVERIFY(xdg::Unregister(r, &error));
    }

    // Runs the real program as a child process. It inherits the environment of the test, so both
    // sides resolve the same XDG folders and the test can look for the files the child wrote.
    void switchesRegisterForTheUserAndReportFailures() {
        if (geteuid() == 0) QSKIP("as root the switches register system-wide");
        QProcess p;
        p.start(QStringLiteral(SUMVELLE_APP), {QStringLiteral("-installadmin")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(
            QFileInfo::exists(xdg::DataHome() + QStringLiteral("/applications/sumvelle.desktop")));
        const QString folder = xdg::DataHome() + QStringLiteral("/applications");
        p.start(QStringLiteral(SUMVELLE_APP), {QStringLiteral("-uninstall")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/sumvelle.desktop")));
        BlockFolder(folder);
        p.start(QStringLiteral(SUMVELLE_APP), {QStringLiteral("-installadmin")});
        QVERIFY(p.waitForFinished(60000));
        Unblock(folder);
        QCOMPARE(p.exitCode(), 1);
        // A failure is reported as exactly one line, so a second message or a stray warning on
        // standard error fails the test as well.
        QCOMPARE(p.readAllStandardError().count('\n'), 1);
    }

    // Goes through the ways of closing in order: cancelled, hidden to the tray, shown again, and
    // quit. Each stage starts from the state the one before has left, so they cannot be reordered.
    void closeBoxWithTrayKeepsScratchpadAndHides() {
        // The hook and the setting both come before the frame, because the icon is expected to be
        // in place as soon as the frame has been built.
        CTrayIcon::availabilityHook = [] { return true; };
        Config().ShowTrayIcon = true;
        Frame f;
        CTrayIcon* tray = f.frame->trayIcon();
        QVERIFY(tray->IsAdded());
        bool cancelled = false;
        f.frame->onCloseCancelled = [&] { cancelled = true; };
        f.pad->TypeText(QStringLiteral("kept on the pad"));
        f.doc->TypeText(QStringLiteral("+1\n"));
        // Cancel at the save prompt keeps everything as it was.
        fixture.QueueAnswers({IDCANCEL});
        QVERIFY(!tray->CloseWindowToTray());
        QVERIFY(cancelled);
        QVERIFY(f.frame->isVisible());
        QCOMPARE(f.docs.documents().size(), 2);
        // Both documents hold new text, yet there is one message: the Scratchpad does not ask.
        QCOMPARE(fixture.TakeMessages().size(), 1);
        QDockWidget* pane = f.frame->pane(CMainFrame::IDC_NUMPAD);
        // A floating pane is a window of its own, so the test checks that it disappears and
        // returns together with the frame.
        pane->setFloating(true);
        pane->show();
        // The close box, "Don't Save": the document goes, the Scratchpad is saved and stays.
        fixture.QueueAnswers({IDNO});
        QCloseEvent closeBox;
        // Marks the event as coming from the window system, as a click on the close box would. It
        // is passed to notify() directly because sendEvent() would clear this mark again.
        QSpontaneKeyEvent::setSpontaneous(&closeBox);
        QApplication::instance()->notify(f.frame.get(), &closeBox);
        // The event is refused although the window goes away: the frame is hidden, not closed.
        QVERIFY(!closeBox.isAccepted());
        QCOMPARE(fixture.TakeMessages().size(), 1);
        QVERIFY(!f.frame->isVisible());
        QVERIFY(!pane->isVisible());
        QCOMPARE(f.docs.documents().size(), 1);
        QCOMPARE(f.docs.documents().first(), f.pad);
        // Read while the program is still running in the tray, which shows that the Scratchpad is
        // written when the window hides and not just on quitting.
        QVERIFY(
            ReadAll(CSumvelleDoc::ScratchpadPath()).contains(QStringLiteral("kept on the pad")));
        // "Show Sumvelle" brings it back; "Quit" really closes.
        QVERIFY(f.frame->OnCommand(ID_TRAY_SHOW));
        QVERIFY(f.frame->isVisible());
        QVERIFY(pane->isVisible());
        QVERIFY(f.frame->OnCommand(ID_TRAY_QUIT));
        QVERIFY(!f.frame->isVisible());
        QVERIFY(f.docs.documents().isEmpty());
        const QList<QAction*> menu = tray->menu()->actions();
        QCOMPARE(menu.size(), 3);
        // The menu holds the frame's own action objects, not copies, so text and enabled state are
        // the same in both places.
        QCOMPARE(menu[0], f.frame->action(ID_TRAY_SHOW));
        QVERIFY(menu[1]->isSeparator());
        QCOMPARE(menu[2], f.frame->action(ID_TRAY_QUIT));
    }

    // The setting and the argument both ask for the tray, but the desktop has none. The icon is
    // not added, and the option is disabled with a tooltip giving the reason.
    void withoutNotificationAreaNothingHidesTheWindow() {
        CTrayIcon::availabilityHook = [] { return false; };
        Config().ShowTrayIcon = true;
        Frame f(true);
        QVERIFY(!f.frame->trayIcon()->IsAdded());
        QAction* option = f.frame->action(ID_OPTION_TRAY_ICON);
        QVERIFY(!option->isEnabled());
        QCOMPARE(option->toolTip(), Text(CTrayIcon::kTextNoTray));
        QVERIFY(!f.frame->OnCommand(ID_OPTION_TRAY_ICON));
        // The refused command leaves the setting on, so the user's choice is not lost by one
        // session on a desktop without a tray.
        QVERIFY(Config().ShowTrayIcon);
    }
};

// Creates the QApplication that the widgets need before it runs the slots. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
