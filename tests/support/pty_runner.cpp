#include "tests/support/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace vorlane::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& x : extra) {
      auto name = x.substr(0, x.find('='));
      // The equals sign is part of the comparison: an extra TERM=dumb replaces TERM=xterm but
      // leaves TERMINFO=/x alone.
      if (entry.substr(0, name.size() + 1) == name + "=") replaced = true;
    }
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers refer into items, which must stay unchanged and alive until execve.
std::vector<char*> pointers(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

bool PtyRunner::Start(const Options& options) {
  if (options.argv.empty()) {
    error_ = "no program given";
    return false;
  }
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error_ = std::string("open pty: ") + std::strerror(errno);
    return false;
  }
  const char* name = ptsname(master_);
  if (!name) {
    error_ = "ptsname failed";
    return false;
  }
  slavePath_ = name;
  int slave = open(name, O_RDWR | O_NOCTTY);
  if (slave < 0) {
    error_ = std::string("open pty slave: ") + std::strerror(errno);
    return false;
  }
  winsize ws{};
  ws.ws_row = options.rows;
  ws.ws_col = options.cols;
  // Size and attributes are handled before the fork, so the child starts with this size and
  // initial_ shows the terminal before the child can change it.
  ioctl(slave, TIOCSWINSZ, &ws);
  tcgetattr(slave, &initial_);

  // Everything the child needs is prepared before fork.
  std::vector<std::string> argv = options.argv;
  std::vector<std::string> env = mergedEnvironment(options.env);
  std::vector<char*> argvp = pointers(argv);
  std::vector<char*> envp = pointers(env);

  pid_ = fork();
  if (pid_ < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    close(slave);
    return false;
  }
  if (pid_ == 0) {
    // A process has to lead a session without a controlling terminal before TIOCSCTTY can give it
    // this one.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    // Signals ignored by the test runner would otherwise stay ignored in the child.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    execve(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  // While the parent held a slave descriptor, the master would not report the end of output.
  close(slave);
  return true;
}

PtyRunner::~PtyRunner() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyRunner::Resize(unsigned short rows, unsigned short cols) {
  winsize ws{};
  ws.ws_row = rows;
  ws.ws_col = cols;
  return master_ >= 0 && ioctl(master_, TIOCSWINSZ, &ws) == 0;
}

bool PtyRunner::Write(std::string_view keys) {
  while (!keys.empty()) {
    ssize_t n = write(master_, keys.data(), keys.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    keys.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool PtyRunner::pump(std::chrono::milliseconds timeout) {
  if (eof_) return false;
  pollfd p{master_, POLLIN, 0};
  int r = poll(&p, 1, static_cast<int>(timeout.count()));
  // No data in time, or an interrupted poll, is not the end: true means only that more may come.
  if (r <= 0) return true;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n > 0) {
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  // EIO: every slave fd is closed, the child is gone.
  eof_ = true;
  return false;
}

bool PtyRunner::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  // Searches all output since the start, so text read before this call matches at once.
  while (output_.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (!pump(left)) return output_.find(text) != std::string::npos;
  }
  return true;
}

std::optional<int> PtyRunner::Wait(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!exited_) {
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    if (!pump(std::chrono::milliseconds(20)))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Collect what is left: the terminal hands the child's last writes over
  // on its own time, so read until every writer is gone (end of output)
  // rather than until nothing is readable at this instant.
  while (!eof_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pump(std::min(left, std::chrono::milliseconds(100)));
  }
  return status_;
}

bool PtyRunner::Signal(int sig) { return pid_ > 0 && !exited_ && kill(pid_, sig) == 0; }

std::optional<termios> PtyRunner::CurrentAttributes() const {
  termios t{};
  int fd = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    int r = tcgetattr(fd, &t);
    close(fd);
    if (r == 0) return t;
  }
  // Linux answers for the slave when asked on the master.
  if (tcgetattr(master_, &t) == 0) return t;
  return std::nullopt;
}

}  // namespace vorlane::testing
