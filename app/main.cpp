#include <QApplication>

#include "app/sumvelle_app.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    CSumvelleApp app;
    return app.Run();
}
