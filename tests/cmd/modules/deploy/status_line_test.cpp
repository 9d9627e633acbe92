// The status line in-process on a fake clock, drawn on a real terminal: the
// test lets each second pass only once the line of the one before has been
// drawn, so every drawing is known.
#include "cmd/modules/deploy/status_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "lib/term/term.h"
#include "tests/support/fake_clock.h"

namespace vorlane::testing {
namespace {

using std::chrono::seconds;

// Standard error on the far side of a new pseudo-terminal for the scope.
class TerminalStderr {
 public:
  explicit TerminalStderr(unsigned short columns) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    int slave = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return;
    Resize(columns);
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(slave, STDERR_FILENO);
    close(slave);
  }
  ~TerminalStderr() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
    if (master_ >= 0) close(master_);
  }
  TerminalStderr(const TerminalStderr&) = delete;
  TerminalStderr& operator=(const TerminalStderr&) = delete;

  bool ok() const { return saved_ >= 0; }
  void Resize(unsigned short columns) {
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = columns;
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Reads until the output holds the text (bounded); whether it does.
  bool WaitFor(const std::string& text) {
    auto giveUp = std::chrono::steady_clock::now() + seconds(10);
    while (out_.find(text) == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) out_.append(buf, static_cast<size_t>(n));
    }
    return out_.find(text) != std::string::npos;
  }
  const std::string& Output() const { return out_; }

 private:
  int master_ = -1;
  int saved_ = -1;
  std::string out_;
};

// A fake clock whose time limits pass one at a time, as the test allows.
class SteppedClock {
 public:
  SteppedClock()
      : clock_([this] {
          int n = allowed_.load();
          return n > 0 && allowed_.compare_exchange_strong(n, n - 1);
        }) {}
  void Allow() { ++allowed_; }
  FakeClock& clock() { return clock_.clock(); }

 private:
  std::atomic<int> allowed_{0};
  ScopedClock clock_;
};

TEST(StatusLine, EachStepCountsItsSecondsFromZeroAndIsClearedAtItsEnd) {
  term::ScopedOverrides terminal({.err = true});
  TerminalStderr err(200);
  ASSERT_TRUE(err.ok());
  SteppedClock time;
  std::string want;
  for (const std::string step :
       {"Building docker image (reg.local/x:v1)", "Pushing docker image (reg.local/x:v1)"}) {
    {
      modules::deploy::StatusLine line(step);
      for (int s = 0; s < 3; ++s) {
        if (s > 0) time.Allow();
        ASSERT_TRUE(err.WaitFor(step + " (" + std::to_string(s) + "s)")) << err.Output();
        want += "\r\033[K" + step + " (" + std::to_string(s) + "s)";
      }
    }
    want += "\r\033[K";
  }
  ASSERT_TRUE(err.WaitFor(want)) << err.Output();
  EXPECT_EQ(err.Output(), want);
  EXPECT_EQ(time.clock().Elapsed(), seconds(4));
}

TEST(StatusLine, EachDrawingFitsTheTerminalOfItsMoment) {
  const std::string image = "registry.example.com/a-rather-long-team/greeter:v1";
  const std::string step = "Building docker image (" + image + ")";
  term::ScopedOverrides terminal({.err = true});
  TerminalStderr err(40);
  ASSERT_TRUE(err.ok());
  SteppedClock time;
  {
    modules::deploy::StatusLine line(step);
    // The step is cut and its time stays; the last column is left free.
    ASSERT_TRUE(err.WaitFor("\r\033[KBuilding docker image (registry... (0s)")) << err.Output();
    err.Resize(120);
    time.Allow();
    ASSERT_TRUE(err.WaitFor("\r\033[K" + step + " (1s)")) << err.Output();
    err.Resize(30);
    time.Allow();
    ASSERT_TRUE(err.WaitFor("\r\033[KBuilding docker image... (2s)")) << err.Output();
  }
  ASSERT_TRUE(err.WaitFor("(2s)\r\033[K")) << err.Output();
  EXPECT_EQ(err.Output(), "\r\033[KBuilding docker image (registry... (0s)\r\033[K" + step +
                              " (1s)\r\033[KBuilding docker image... (2s)\r\033[K");
}

}  // namespace
}  // namespace vorlane::testing
