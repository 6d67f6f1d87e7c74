#include <QApplication>

#include "app/sumvelle_app.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    CSumvelleApp app;
    app.commandLine = CSumvelleArgs::Decode(argc, argv);
    return app.Run();
}
