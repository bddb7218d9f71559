// Tarnbeck: the operator's administration utility of the site log-on system.

#include <QApplication>

#include "app/ACClnt01.h"
#include "app/ProgramSetUp.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tarnbeck::SetUpProgram();

    tarnbeck::ACClnt01 window;
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    window.show();
    return app.exec();
}
