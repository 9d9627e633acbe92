// A clock for tests: time stands still until the program sleeps, and a
// sleep or a time limit passes at once. Installed for the life of the guard.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <utility>

#include "cmd/utils/clock/clock.h"

namespace vorlane::testing {

class FakeClock : public clock::clockInterface {
 public:
  // Whether the program's own sources (a stand-in's watch, say) have
  // delivered all they are going to. A time limit is taken as reached only
  // then, so time moves at a known state; without it, at once.
  using Settled = std::function<bool()>;

  explicit FakeClock(Settled settled = {}) : settled_(std::move(settled)) {}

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
    if (settled_) {
      // A delivery wakes the wait at once; the short period only paces the
      // looks at settled_. A program that never settles fails its test's
      // checks after kGiveUp instead of hanging it.
      auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
      while (!settled_() && std::chrono::steady_clock::now() < giveUp)
        if (cv.wait_for(lock, std::chrono::milliseconds(2), ready)) return true;
      if (ready()) return true;
    }
    SleepUntil(deadline);
    return false;
  }
  // Virtual time passed since the clock was made.
  std::chrono::steady_clock::duration Elapsed() { return Now() - clock::TimePoint{}; }

 private:
  static constexpr auto kGiveUp = std::chrono::seconds(30);
  std::mutex mutex_;
  clock::TimePoint now_{};
  Settled settled_;
};

// Installs a FakeClock for its scope and puts the real one back.
class ScopedClock {
 public:
  explicit ScopedClock(FakeClock::Settled settled = {}) {
    auto owned = std::make_unique<FakeClock>(std::move(settled));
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
