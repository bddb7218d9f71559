#include "db/postgres/PgWait.h"

#include <poll.h>

#include <cerrno>

namespace tarnbeck::db {

bool WaitForSocket(int socket, bool forWrite,
                   std::optional<std::chrono::steady_clock::time_point> until,
                   const std::function<void()>& progress) {
    if (socket < 0) {
        return true;  // nothing to wait for: the next libpq call reports the broken connection
    }
    for (;;) {
        int timeout = -1;
        if (until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            timeout = static_cast<int>(left.count());
        }
        constexpr int ProgressSliceMs = 100;
        if (progress && (timeout < 0 || timeout > ProgressSliceMs)) {
            timeout = ProgressSliceMs;
        }
        pollfd fd{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        const int ready = ::poll(&fd, 1, timeout);
        if (ready > 0) {
            return true;
        }
        if (ready == 0 && progress) {
            progress();
        }
        if (ready < 0 && errno != EINTR) {
            return true;  // let libpq find out what is wrong with the socket
        }
    }
}

}  // namespace tarnbeck::db
