#pragma once

#include <malloc.h>

#include <QByteArray>
#include <QFile>

namespace tarnbeck::bench {

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM"), or -1.
inline long StatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').front().toLong();
        }
    }
    return -1;
}

// How far the process's peak rises above the memory in use before, while `work` runs (kB):
// freed memory is given back first, and the peak is set back to what is in use.
template <class Work>
long PeakRiseKb(Work work) {
    malloc_trim(0);
    const long before = StatusKb("VmRSS");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
    work();
    return StatusKb("VmHWM") - before;
}

}  // namespace tarnbeck::bench
