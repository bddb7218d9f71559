#pragma once

#include <chrono>
#include <functional>

namespace tarnbeck {

// Shows the busy cursor while one piece of work on the window's thread takes longer than
// about a tenth of a second, and puts the cursor back when the work ends, also when it
// fails. The work calls Tick() now and then; nothing shows for work that ends sooner.
class BusyCursor {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds After{100};

    explicit BusyCursor(Clock clock);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void Tick() noexcept;
    bool shown() const noexcept { return shown_; }

  private:
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    bool shown_ = false;
};

}  // namespace tarnbeck
