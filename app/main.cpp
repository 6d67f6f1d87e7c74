#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/sumvelle_app.h"
#include "platform/msgbox.h"

namespace {

// Tests that start the program read its boxes from standard error. Each box is
// printed with how many boxes are open at once, keeps an event loop running for a
// moment as a real box does, and answers with its first button.
void PrintBoxesForTests() {
    sv::CMsgBox::SetHook([](const sv::MsgBoxRequest& request) {
        static int open = 0;
        ++open;
        QString text = request.text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "msgbox[%d]: %s\n", open, text.toLocal8Bit().constData());
        std::fflush(stderr);
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        --open;
        return request.buttonCodes.empty() ? sv::IDCANCEL : request.buttonCodes.front();
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Exporting and the usage need no display.
    for (int i = 1; i < argc; ++i)
        if ((!std::strcmp(argv[i], "--export-pdf") || !std::strcmp(argv[i], "--help")) &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");  // Qt takes it from the environment
    QApplication qapp(argc, argv);
    if (qEnvironmentVariableIsSet("SUMVELLE_TEST_MSGBOX")) PrintBoxesForTests();
    CSumvelleApp app;
    app.commandLine = CSumvelleArgs::Decode(argc, argv);
    app.startupId = startupId;
    return app.Run();
}
