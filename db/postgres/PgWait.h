#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace tarnbeck::db {

// Waits until a socket can be read (or written), at most until `until` (none: without a
// limit). With `progress`, waits in slices of a tenth of a second and calls it after each,
// so that long waits can show that the program is working. False when the time ran out;
// true also for a socket that failed, so that the caller's next libpq call reports it.
bool WaitForSocket(int socket, bool forWrite,
                   std::optional<std::chrono::steady_clock::time_point> until,
                   const std::function<void()>& progress);

}  // namespace tarnbeck::db
