#include "app/ProgramSetUp.h"

#include <QApplication>

#include "platform/FileRegistryStore.h"
#include "platform/MessageBox.h"
#include "platform/WinReg.h"

namespace tarnbeck {

void SetUpProgram() {
    QApplication::setApplicationName(ApplicationTitle);
    // The installed desktop entry's name, so that the desktop matches the window to its
    // menu entry and icon.
    QApplication::setDesktopFileName(QStringLiteral("org.tarnbeck.Tarnbeck"));
    // The window is laid out and coloured for this style; QT_STYLE_OVERRIDE, "-style" and a
    // platform theme's style choice would change its look.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Nor may a style sheet given with "-stylesheet" recolour it.
    qApp->setStyleSheet(QString());
    WinReg::UseStore(FileRegistryStore::ForEnvironment());
    SetMessageBoxHook(&ShowModalMessageBox);
}

}  // namespace tarnbeck
