#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QtGlobal>
#include <cstdio>
#include <memory>

#include "app/ACClnt01.h"
#include "app/ProgramSetUp.h"
#include "platform/Messages.h"

namespace tarnbeck::bench {

// Before the QApplication: offscreen, unless a platform was chosen (a display to look at).
inline void UseOffscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// After the QApplication: set up as main.cpp sets up the program (names, style, registry on
// the file the environment names), with message boxes written to standard error instead of
// waiting for a click.
inline void SetUpLikeTheProgram() {
    SetUpProgram();
    SetMessageBoxHook([](const MessageRecord& m) {
        std::fprintf(stderr, "message box: %s\n", m.prompt.c_str());
    });
}

// The real window on the site the environment names, shown, with its Users page in front
// and the list focused, as the operator has it before pressing F5.
inline std::unique_ptr<ACClnt01> OpenUsersPage() {
    auto window = std::make_unique<ACClnt01>();
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    window->cmdTab[1]->setFocus();
    window->LV1->setFocus();
    QCoreApplication::processEvents();
    return window;
}

}  // namespace tarnbeck::bench
