#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <utility>

namespace tarnbeck::bench {

// Watches a window for its first paint; once that paint pass is done, writes "frame" to
// standard output (the benchmark driver times the line), runs what comes after (if
// anything), writes "done" and ends the program.
class FirstFrameReporter : public QObject {
  public:
    explicit FirstFrameReporter(std::function<void()> after = {}) : after_(std::move(after)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Zero timer: runs after the whole paint pass, children and flush included.
            QTimer::singleShot(0, [this] {
                std::fputs("frame\n", stdout);
                std::fflush(stdout);
                if (after_) {
                    after_();
                }
                std::fputs("done\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> after_;
    bool seen_ = false;
};

}  // namespace tarnbeck::bench
