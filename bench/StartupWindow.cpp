// The real program's start-up, ending at its first painted frame (see FirstFrame.h).

#include <QApplication>

#include "ACClnt01.h"
#include "FileRegistryStore.h"
#include "FirstFrame.h"
#include "MessageBox.h"
#include "WinReg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(tarnbeck::ApplicationTitle);
    QApplication::setStyle(QStringLiteral("Fusion"));

    tarnbeck::WinReg::UseStore(tarnbeck::FileRegistryStore::ForEnvironment());
    tarnbeck::ACClnt01 window;
    tarnbeck::bench::FirstFrameReporter reporter;
    window.installEventFilter(&reporter);
    window.show();
    return app.exec();
}
