// The operator's side of the load test (scripts/load-test.sh): the real window on the load
// schema, pressing F5 again and again for a given time while simulated clients log on and
// off. Every F5 must be one consistent snapshot: the clients keep counter rows in Rpt
// ("~count-N", logged on, their Mac holding how many clients of their group are logged on)
// in the same transactions as their log-ons and log-offs, so a list read from one moment
// holds exactly base + counters + the counters' sum rows. Prints the number of F5s, the
// inconsistent ones, the error boxes, and the F5 times (median, 95th percentile, worst).
//
// usage: tarnbeck_bench_server_load CONNECTION SECONDS BASE COUNTERS

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ACClnt01.h"
#include "bench/BenchProgram.h"
#include "bench/ServerBench.h"
#include "platform/Messages.h"
#include "userlist/UserListModel.h"

namespace {

using namespace tarnbeck;
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s CONNECTION SECONDS BASE COUNTERS\n", argv[0]);
        return 2;
    }
    bench::UseOffscreenUnlessChosen();
    const std::string connection = argv[1];
    const int seconds = std::atoi(argv[2]);
    const int base = std::atoi(argv[3]);
    const int counters = std::atoi(argv[4]);

    QTemporaryDir dir;
    bench::UseBenchRegistry(dir.path(), QString::fromStdString(connection));

    QApplication app(argc, argv);
    int boxes = 0;
    SetMessageBoxHook([&boxes](const MessageRecord& m) {
        ++boxes;
        std::fprintf(stderr, "box: %s\n", m.prompt.c_str());
    });
    ACClnt01 window;
    window.show();
    QCoreApplication::processEvents();
    window.cmdTab[1]->setFocus();
    QCoreApplication::processEvents();
    const userlist::UserListModel& list = *window.userList();

    std::vector<double> millis;
    int inconsistent = 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        const Clock::time_point start = Clock::now();
        window.Form_KeyDown(Qt::Key_F5, Qt::NoModifier);
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        long loggedOn = 0;
        bool complete = true;
        for (int c = 0; c < counters; ++c) {
            const int row = list.Find(QStringLiteral("~count-%1").arg(c));
            if (row < 0) {
                complete = false;
                break;
            }
            loggedOn += list.Text(row, userlist::ColComputer).toLong();
        }
        if (!complete || list.rowCount() != base + counters + loggedOn) {
            ++inconsistent;
            std::fprintf(stderr, "inconsistent: %d rows, counters say %ld logged on\n",
                         list.rowCount(), loggedOn);
        }
        QCoreApplication::processEvents();
    }
    std::printf("f5=%zu inconsistent=%d boxes=%d median_ms=%.1f p95_ms=%.1f worst_ms=%.1f\n",
                millis.size(), inconsistent, boxes, Percentile(millis, 0.5),
                Percentile(millis, 0.95), Percentile(millis, 1.0));
    return inconsistent == 0 && boxes == 0 ? 0 : 1;
}
