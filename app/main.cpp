#include <QApplication>
#include <cstring>

#include "app/sumvelle_app.h"

int main(int argc, char** argv) {
    // Exporting and the usage need no display.
    for (int i = 1; i < argc; ++i)
        if ((!std::strcmp(argv[i], "--export-pdf") || !std::strcmp(argv[i], "--help")) &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    CSumvelleApp app;
    return app.Run();
}
