// A clock for tests: time stands still until the program sleeps, and a
// sleep or a time limit passes at once. Installed for the life of the guard.
#pragma once

#include <chrono>
#include <mutex>

#include "cmd/utils/clock/clock.h"

namespace vorlane::testing {

class FakeClock : public clock::clockInterface {
 public:
  // `quiet`: how long (in real time) a wait with a time limit gives the
  // program's own sources (a watch stream, say) to deliver before the limit
  // is taken as reached.
  explicit FakeClock(std::chrono::milliseconds quiet = std::chrono::milliseconds(1500))
      : quiet_(quiet) {}

  clock::TimePoint Now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void SleepUntil(clock::TimePoint when) override {
    std::lock_guard lock(mutex_);
    if (when > now_) now_ = when;
  }
  bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 clock::TimePoint deadline, const std::function<bool()>& ready) override {
    if (ready()) return true;
    if (Now() >= deadline) return false;
    if (cv.wait_for(lock, quiet_, ready)) return true;
    SleepUntil(deadline);
    return false;
  }
  // Virtual time passed since the clock was made.
  std::chrono::steady_clock::duration Elapsed() { return Now() - clock::TimePoint{}; }

 private:
  std::mutex mutex_;
  clock::TimePoint now_{};
  std::chrono::milliseconds quiet_;
};

// Installs a FakeClock for its scope and puts the real one back.
class ScopedClock {
 public:
  explicit ScopedClock(std::chrono::milliseconds quiet = std::chrono::milliseconds(1500)) {
    auto owned = std::make_unique<FakeClock>(quiet);
    clock_ = owned.get();
    prev_ = clock::SetClock(std::move(owned));
  }
  ~ScopedClock() { clock::SetClock(std::move(prev_)); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
  FakeClock& clock() { return *clock_; }

 private:
  FakeClock* clock_;
  std::unique_ptr<clock::clockInterface> prev_;
};

}  // namespace vorlane::testing
