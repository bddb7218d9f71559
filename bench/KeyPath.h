#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <ctime>

namespace tarnbeck::bench {

// Milliseconds of CPU the calling thread has used.
inline double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Counts the paints of one widget.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintCounter() override { widget_->removeEventFilter(this); }
    int paints() const { return paints_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            ++paints_;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* widget_;
    int paints_ = 0;
};

// Lets the event loop run until `painted` has painted once more (a bounded wait).
inline void WaitForPaint(QWidget* painted, const PaintCounter& counter, int before) {
    for (int round = 0; round < 1000 && counter.paints() == before; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    (void)painted;
}

// A key press as the window system delivers it: to the window, then its focused widget,
// through the window's key preview, as when the operator presses the key.
inline void PressKey(QWindow* window, Qt::Key key,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window, key, modifiers);
}

// A mouse click as the window system delivers it, at a point of a widget.
inline void ClickAt(QWidget* widget, const QPoint& at) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, at));
}

// A click on the middle of a column's header, as the operator sorts by it.
inline void ClickHeader(QHeaderView* header, int column) {
    ClickAt(header->viewport(),
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                   header->height() / 2));
}

}  // namespace tarnbeck::bench
