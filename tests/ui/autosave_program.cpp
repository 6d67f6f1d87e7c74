// The program as the end-to-end tests start it: the application's own start-up,
// event loop and exit, plus a typist. It types SUMVELLE_TEST_TYPE into the active
// tape view key by key (a line break is the Return key), one line every
// SUMVELLE_TEST_LINE_MS milliseconds, and tells its parent on standard output:
//   box <text>                    a message box (answered SUMVELLE_TEST_ANSWER, default Yes)
//   doc <pad> <modified> <path> <text>   each open document once start-up is done (tabs between)
//   typed <n>                     after the n-th line
// Environment: HOME and the XDG folders of the parent test; data folders in test mode.

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/main_frame.h"
#include "app/sumvelle_app.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "platform/msgbox.h"
#include "view/sumvelle_view.h"

namespace {

QString OneLine(QString text) {
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

void Say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    const QString home = qEnvironmentVariable("HOME");
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, home + QStringLiteral("/settings"));
        QSettings::setPath(format, QSettings::SystemScope, home + QStringLiteral("/settings"));
    }
    QApplication qapp(argc, argv);
    const int answer = qEnvironmentVariableIsSet("SUMVELLE_TEST_ANSWER")
                           ? qEnvironmentVariableIntValue("SUMVELLE_TEST_ANSWER")
                           : sv::IDYES;
    sv::CMsgBox::SetHook([answer](const sv::MsgBoxRequest& r) {
        Say(QStringLiteral("box ") + OneLine(r.text));
        return answer;
    });

    CSumvelleApp app;
    if (!app.InitInstance()) return app.exitCode();

    const QStringList lines =
        qEnvironmentVariable("SUMVELLE_TEST_TYPE").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int pauseMs = qEnvironmentVariableIntValue("SUMVELLE_TEST_LINE_MS");
    int typed = 0;
    QTimer typist;
    typist.setInterval(pauseMs);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (typed >= lines.size()) {
            typist.stop();
            return;
        }
        CSumvelleView* view = app.mainWindow()->activeView();
        if (!view) return;
        QTest::keyClicks(view, lines[typed]);
        QTest::keyClick(view, Qt::Key_Return);
        Say(QStringLiteral("typed %1").arg(++typed));
    });
    // After the recovery offer, which start-up queued first.
    QTimer::singleShot(0, [&] {
        for (CSumvelleDoc* doc : app.docManager()->documents())
            Say(QStringLiteral("doc\t%1\t%2\t%3\t%4")
                    .arg(doc->isScratchpad() ? 1 : 0)
                    .arg(doc->IsModified() ? 1 : 0)
                    .arg(OneLine(doc->pathName().isEmpty() ? QStringLiteral("-") : doc->pathName()),
                         OneLine(QString::fromStdU16String(doc->tape().GetText(u"\n")))));
        Say(QStringLiteral("ready"));
        typist.start();
    });
    const int loop = QApplication::exec();
    (void)loop;
    return app.ExitInstance();
}
