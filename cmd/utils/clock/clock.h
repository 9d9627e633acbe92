// The time seam: every wait of the program (periodic checks, time limits,
// timers) goes through Clock(), so tests can run a three-minute wait at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vorlane::clock {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

class clockInterface {
 public:
  virtual ~clockInterface() = default;
  virtual TimePoint Now() = 0;
  // Returns at `when` (at once when it has passed).
  virtual void SleepUntil(TimePoint when) = 0;
  // Waits on cv, with lock held by the caller, until ready() holds or the
  // deadline passes; returns ready(). Whoever makes ready() true must notify
  // cv under the same mutex.
  virtual bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         TimePoint deadline, const std::function<bool()>& ready) = 0;
};

// The process-wide seam; the real clock is installed at start.
clockInterface& Clock();
// Replaces the seam (tests); null puts the real clock back. Returns the previous one.
std::unique_ptr<clockInterface> SetClock(std::unique_ptr<clockInterface> next);

// Ticks every period from its start, like a metronome: the first tick one
// period after construction; a check that outlasts a period drops the missed
// ticks instead of catching up.
class Ticker {
 public:
  explicit Ticker(Duration period);
  // Waits for the next tick.
  void Wait();

 private:
  Duration period_;
  TimePoint next_;
};

}  // namespace vorlane::clock
