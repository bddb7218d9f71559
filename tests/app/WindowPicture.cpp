// The program as main() starts it, on the site the environment names, showing each of its
// three pages in turn: saves a picture of the window per page (OUT-0.png to OUT-2.png) and
// ends. Message boxes go to standard error, since nobody is there to click them away.
//   tarnbeck_window_picture [Qt options] OUT

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/ACClnt01.h"
#include "app/ProgramSetUp.h"
#include "platform/Messages.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tarnbeck::SetUpProgram();
    tarnbeck::SetMessageBoxHook([](const tarnbeck::MessageRecord& m) {
        std::fprintf(stderr, "message box: %s\n", m.prompt.c_str());
    });
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s [Qt options] OUT\n", argv[0]);
        return 2;
    }
    tarnbeck::ACClnt01 window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 1;
    }
    for (int page = 0; page < 3; ++page) {
        QTest::mouseClick(window.cmdTab[size_t(page)], Qt::LeftButton);
        QApplication::processEvents();
        if (!window.grab().save(arguments[1] + QStringLiteral("-%1.png").arg(page))) {
            return 1;
        }
    }
    return 0;
}
