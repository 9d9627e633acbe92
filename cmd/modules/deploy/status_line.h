// One line on a terminal's standard error saying which step runs and for
// how long, redrawn every second (cut to the terminal's width of the moment)
// and cleared when the step ends.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vorlane::modules::deploy {

class StatusLine {
 public:
  // Draws nothing unless standard error is a terminal.
  explicit StatusLine(std::string step);
  ~StatusLine();
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

 private:
  void tick();

  std::string step_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread ticker_;
};

}  // namespace vorlane::modules::deploy
