/*
 * Puts Qt's wait cursor on the override stack once Tick sees that After has passed since
 * construction. The destructor removes it only if Tick set it, so the stack stays balanced.
 */
#include "app/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <utility>

namespace tarnbeck {

BusyCursor::BusyCursor(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) {
        // Without a clock the real steady clock serves, so a default BusyCursor waits the full 100
        // ms.
        clock_ = &std::chrono::steady_clock::now;
    }
    start_ = clock_();
}

BusyCursor::~BusyCursor() {
    if (shown_) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void BusyCursor::Tick() noexcept {
    if (shown_) {
        return;
    }
    try {
        if (clock_() - start_ >= After) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            shown_ = true;
        }
    } catch (...) {
        // The cursor is a courtesy; the work goes on without it.
    }
}

}  // namespace tarnbeck
