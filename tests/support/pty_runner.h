// Runs a program under a fresh pseudo-terminal so tests can type at it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::testing {

// One child process whose standard input, output and error are the slave side
// of a new pty (its controlling terminal). Everything is bounded in time; the
// child is killed and reaped on destruction.
class PtyRunner {
 public:
  struct Options {
    std::vector<std::string> argv;  // argv[0] is the program path
    std::vector<std::string> env;   // "NAME=value" added to (or replacing in) the environment
    unsigned short rows = 24;
    unsigned short cols = 80;
  };

  PtyRunner() = default;
  ~PtyRunner();
  PtyRunner(const PtyRunner&) = delete;
  PtyRunner& operator=(const PtyRunner&) = delete;

  // Starts the child; false (with error()) when the pty or the fork fails.
  bool Start(const Options& options);
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

  // Types the bytes at the terminal.
  bool Write(std::string_view keys);
  // Reads until the output so far contains the text; false at the deadline or at end of output.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout);
  // Everything the child wrote to the terminal so far.
  const std::string& Output() const { return output_; }
  // Waits for the child to end, reading its output meanwhile; the raw wait
  // status, or nullopt at the deadline.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  bool Signal(int sig);
  // Gives the terminal a new size, as a resized window does (the child gets SIGWINCH).
  bool Resize(unsigned short rows, unsigned short cols);

  // Attributes of the terminal as the child saw it at start, and now.
  const termios& InitialAttributes() const { return initial_; }
  std::optional<termios> CurrentAttributes() const;

 private:
  // Reads what is available within the time; false at end of output.
  bool pump(std::chrono::milliseconds timeout);

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  bool eof_ = false;
  termios initial_{};
  std::string slavePath_;
  std::string output_;
  std::string error_;
};

// Key sequences as a terminal sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kSpace = " ";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlD = "\x04";
inline constexpr std::string_view kBackspace = "\x7f";
}  // namespace keys

}  // namespace vorlane::testing

namespace vorlane {
// The tests' namespace under its former name, for tests still written against it.
namespace test = testing;
}  // namespace vorlane
