/*
 * Switches a terminal to raw input and undoes it either in the destructor or in a signal handler.
 * The handler cannot reach the RawMode object, so Enter copies the attributes, fds and previous
 * signal actions into globals. That is why only one raw mode can exist at a time.
 */
#include "lib/prompt/raw_mode.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vorlane::prompt {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr char kShowCursor[] = "\x1b[?25h";

// What the signal handler needs; written only while no raw mode is active.
termios savedAttrs;
int savedIn = -1;
int savedOut = -1;
volatile sig_atomic_t rawActive = 0;
struct sigaction previousActions[sizeof(kSignals) / sizeof(kSignals[0])];

// Called from the handler as well as the destructor, so it must stay async-signal-safe. Neither
// caller can report a failed write.
void restoreTerminal() {
  tcsetattr(savedIn, TCSANOW, &savedAttrs);
  ssize_t ignored = write(savedOut, kShowCursor, sizeof(kShowCursor) - 1);
  (void)ignored;
}

void restorePreviousHandlers() {
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &previousActions[i], nullptr);
}

// Only async-signal-safe calls: put the terminal back, then let the signal do
// whatever it would have done without us.
void onSignal(int sig) {
  if (rawActive) {
    rawActive = 0;
    restoreTerminal();
  }
  restorePreviousHandlers();
  // The signal is blocked while its own handler runs, so the raised one is delivered after
  // returning, to the action just put back.
  raise(sig);
}

}  // namespace

Result<RawMode> RawMode::Enter(int inFd, int outFd) {
  // A second entry would save the raw attributes and our own handler as the state to return to.
  if (rawActive) return Fail("terminal is already in raw mode");
  termios attrs;
  if (tcgetattr(inFd, &attrs) != 0) {
    return Fail(std::string("read terminal attributes: ") + std::strerror(errno), errno);
  }
  savedAttrs = attrs;
  savedIn = inFd;
  savedOut = outFd;

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &action, &previousActions[i]);

  termios raw = attrs;
  // Without ICRNL Enter arrives as '\r', and without ISIG Ctrl-C arrives as byte 0x03; ReadKey
  // handles both. Output flags stay as they were.
  raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  // A read blocks until one byte is there and never returns early on a timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Set before the switch so that a signal arriving just after it still restores the terminal.
  rawActive = 1;
  if (tcsetattr(inFd, TCSANOW, &raw) != 0) {
    // Saved first, as restoring the handlers may change errno.
    int err = errno;
    rawActive = 0;
    restorePreviousHandlers();
    return Fail(std::string("set terminal attributes: ") + std::strerror(err), err);
  }
  RawMode mode(inFd, outFd);
  mode.active_ = true;
  return mode;
}

RawMode::RawMode(RawMode&& other) noexcept
    : in_(other.in_), out_(other.out_), active_(other.active_) {
  // Leaves the restoring to the new object alone.
  other.active_ = false;
}

RawMode::~RawMode() {
  if (!active_) return;
  rawActive = 0;
  restoreTerminal();
  restorePreviousHandlers();
}

}  // namespace vorlane::prompt
