#pragma once

#include <benchmark/benchmark.h>

#include <QEvent>
#include <QObject>

#include "app/ACClnt01.h"
#include "userlist/UserListModel.h"

namespace tarnbeck::bench {

// Counts the paints of one widget.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The refresh as the operator has it: F5 through the window's key handler (query and fill)
// and one paint of the list's viewport per iteration.
inline void MeasureWindowRefresh(benchmark::State& state, ACClnt01& window) {
    PaintCounter counter;
    window.LV1->viewport()->installEventFilter(&counter);
    for (auto _ : state) {
        window.Form_KeyDown(Qt::Key_F5, Qt::NoModifier);
        window.LV1->viewport()->repaint();
    }
    window.LV1->viewport()->removeEventFilter(&counter);
    state.counters["rows"] = window.userList()->rowCount();
    state.counters["viewport_paints"] =
        benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
}

}  // namespace tarnbeck::bench
