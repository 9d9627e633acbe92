/*
 * Runs a background thread that redraws a step's name and elapsed seconds for as long as the
 * object lives. The destructor sets done_, wakes the thread and joins it, so the line is gone once
 * the object is.
 */
#include "cmd/modules/deploy/status_line.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cmd/utils/clock/clock.h"
#include "lib/term/line.h"
#include "lib/term/term.h"

namespace vorlane::modules::deploy {

namespace {

void draw(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

StatusLine::StatusLine(std::string step) : step_(std::move(step)) {
  if (term::Streams::Get().IsTerminal(term::Stream::Err)) ticker_ = std::thread([this] { tick(); });
}

StatusLine::~StatusLine() {
  if (!ticker_.joinable()) return;
  {
    // Set under the mutex, so tick cannot test done_, miss the wake-up and sleep out its second.
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  ticker_.join();
}

// The step runs meanwhile on the main thread, which writes nothing until
// this thread has ended.
void StatusLine::tick() {
  auto& clock = clock::Clock();
  const auto start = clock.Now();
  std::unique_lock lock(mutex_);
  for (long seconds = 0; !done_; ++seconds) {
    draw("\r\033[K" +
         term::FitLine(step_, " (" + std::to_string(seconds) + "s)", term::Columns(STDERR_FILENO)));
    // Deadlines count from start, not from the last redraw, so delays in drawing do not add up.
    clock.WaitUntil(wake_, lock, start + std::chrono::seconds(seconds + 1),
                    [this] { return done_; });
  }
  draw("\r\033[K");
}

}  // namespace vorlane::modules::deploy
