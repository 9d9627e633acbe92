/*
 * Keeps the one clock of the process and builds a periodic ticker on it. Clock() hands out a
 * reference to the installed clock, and SetClock swaps it and passes the old one to the caller.
 */
#include "cmd/utils/clock/clock.h"

#include <thread>

namespace vorlane::clock {

namespace {

class steadyClock : public clockInterface {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepUntil(TimePoint when) override { std::this_thread::sleep_until(when); }
  bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 TimePoint deadline, const std::function<bool()>& ready) override {
    return cv.wait_until(lock, deadline, ready);
  }
};

std::unique_ptr<clockInterface>& current() {
  static std::unique_ptr<clockInterface> clock = std::make_unique<steadyClock>();
  return clock;
}

}  // namespace

clockInterface& Clock() { return *current(); }

// The swap takes no lock, so no other thread may be using the clock meanwhile.
std::unique_ptr<clockInterface> SetClock(std::unique_ptr<clockInterface> next) {
  auto prev = std::move(current());
  current() = next ? std::move(next) : std::make_unique<steadyClock>();
  return prev;
}

Ticker::Ticker(Duration period) : period_(period), next_(Clock().Now() + period) {}

void Ticker::Wait() {
  auto& clock = Clock();
  // With a period of 10, a tick due at 10 and the time at 35, next_ moves to 30, the sleep ends at
  // once and the following tick is due at 40.
  TimePoint now = clock.Now();
  // Like a ticker with a one-tick buffer: a missed tick fires at once, the
  // ones before it are dropped.
  if (next_ <= now) next_ += ((now - next_) / period_) * period_;
  clock.SleepUntil(next_);
  next_ += period_;
}

}  // namespace vorlane::clock
