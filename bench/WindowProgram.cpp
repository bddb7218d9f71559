// The real program's start-up (as main.cpp), ending at its first painted frame; with
// --refreshes K it then presses F5 K times on the users list, each until the list has
// painted, as an operator would, and ends. For the whole-process figures of ProcessBench.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ACClnt01.h"
#include "bench/BenchProgram.h"
#include "bench/FirstFrame.h"
#include "bench/KeyPath.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tarnbeck::bench::SetUpLikeTheProgram();
    const int refreshes =
        argc > 2 && std::strcmp(argv[1], "--refreshes") == 0 ? std::atoi(argv[2]) : 0;

    tarnbeck::ACClnt01 window;
    tarnbeck::bench::FirstFrameReporter reporter([&window, refreshes] {
        window.cmdTab[1]->setFocus();
        window.LV1->setFocus();
        for (int i = 0; i < refreshes; ++i) {
            const tarnbeck::bench::PaintCounter counter(window.LV1->viewport());
            tarnbeck::bench::PressKey(window.windowHandle(), Qt::Key_F5);
            tarnbeck::bench::WaitForPaint(window.LV1->viewport(), counter, 0);
        }
    });
    window.installEventFilter(&reporter);
    window.show();
    return app.exec();
}
