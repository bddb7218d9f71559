// Tarnbeck: the operator's administration utility of the site log-on system.

#include <QApplication>

#include "app/ACClnt01.h"
#include "platform/FileRegistryStore.h"
#include "platform/MessageBox.h"
#include "platform/WinReg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(tarnbeck::ApplicationTitle);
    // The installed desktop entry's name, so that the desktop matches the window to its
    // menu entry and icon.
    QApplication::setDesktopFileName(QStringLiteral("org.tarnbeck.Tarnbeck"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    tarnbeck::WinReg::UseStore(tarnbeck::FileRegistryStore::ForEnvironment());
    tarnbeck::SetMessageBoxHook(&tarnbeck::ShowModalMessageBox);

    tarnbeck::ACClnt01 window;
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    window.show();
    return app.exec();
}
