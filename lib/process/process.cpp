#include "lib/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "lib/process/termination.h"

extern char** environ;

namespace vorlane::process {

namespace {

// Closes what it holds on every path.
struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Moves the descriptor above standard input, output and error, so that
  // setting those up in the child never overwrites it.
  bool lift() {
    if (fd < 0 || fd > 2) return true;
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (high < 0) return false;
    reset();
    fd = high;
    return true;
  }
};

struct Pipe {
  Fd read, write;
  bool open() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    read.fd = p[0];
    write.fd = p[1];
    return read.lift() && write.lift();
  }
};

std::vector<std::string> childEnvironment(const Options& options) {
  std::map<std::string, std::string> added;
  for (const auto& [k, v] : options.env) added[k] = v;  // later additions win
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string_view::npos && added.count(std::string(kv.substr(0, eq)))) continue;
    out.emplace_back(kv);
  }
  for (const auto& [k, v] : added) out.push_back(k + "=" + v);
  return out;
}

// Splits a stream into lines for the relay and keeps what was asked for.
class Stream {
 public:
  Stream(std::string* keep, const LineHandler* relay) : keep_(keep), relay_(relay) {}
  void Add(std::string_view data) {
    if (keep_) keep_->append(data);
    if (!relay_ || !*relay_) return;
    pending_.append(data);
    size_t start = 0;
    for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1)
      (*relay_)(std::string_view(pending_).substr(start, nl - start));
    pending_.erase(0, start);
  }
  void End() {
    if (relay_ && *relay_ && !pending_.empty()) (*relay_)(pending_);
    pending_.clear();
  }
  size_t Held() const { return (keep_ ? keep_->size() : 0) + pending_.size(); }

 private:
  std::string* keep_;
  const LineHandler* relay_;
  std::string pending_;
};

// Writes to the child's standard input without letting a child that stopped
// reading raise SIGPIPE in this process.
ssize_t writeNoSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE);
  ssize_t n = ::write(fd, data, size);
  int saved = errno;
  // A reader that goes away during a partial write raises SIGPIPE too.
  sigpending(&pending);
  if (!wasPending && sigismember(&pending, SIGPIPE)) {
    timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return n;
}

using Clock = std::chrono::steady_clock;

// What the child does between fork and exec: only async-signal-safe calls.
struct ChildSetup {
  const char* exe;
  char* const* argv;
  char* const* envp;
  int stdinFd;  // -1 keeps ours
  int stdoutFd;
  int stderrFd;
  const char* workDir;  // null keeps ours
  bool ownGroup;
  pid_t parent;
  int reportFd;  // gets errno when exec fails
};

[[noreturn]] void childFail(int reportFd) {
  int err = errno;
  (void)!::write(reportFd, &err, sizeof err);
  ::_exit(127);
}

bool dupTo(int from, int to) {
  if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
  return ::dup2(from, to) == to;
}

[[noreturn]] void startChild(const ChildSetup& c) {
  // Default handling and an empty mask, whatever this process ignores or blocks.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (c.ownGroup) {
    if (::setpgid(0, 0) != 0) childFail(c.reportFd);
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) childFail(c.reportFd);
    // The parent may have died before the line above took effect.
    if (::getppid() != c.parent) ::_exit(128 + SIGTERM);
  }
  if (c.stdinFd >= 0 && !dupTo(c.stdinFd, 0)) childFail(c.reportFd);
  if (!dupTo(c.stdoutFd, 1) || !dupTo(c.stderrFd, 2)) childFail(c.reportFd);
  if (c.workDir && ::chdir(c.workDir) != 0) childFail(c.reportFd);
  ::execve(c.exe, c.argv, c.envp);
  childFail(c.reportFd);
}

// Ignores SIGINT and SIGQUIT for its lifetime when asked to.
class InterruptShield {
 public:
  explicit InterruptShield(bool on) : on_(on) {
    if (!on_) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~InterruptShield() {
    if (!on_) return;
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  InterruptShield(const InterruptShield&) = delete;
  InterruptShield& operator=(const InterruptShield&) = delete;

 private:
  bool on_;
  struct sigaction oldInt_ {
  }, oldQuit_{};
};

Error osError(const std::string& what, const std::string& program, int err) {
  return Error(what + " " + program + ": " + std::strerror(err), err);
}

std::string secondsText(std::chrono::milliseconds d) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(d.count()) / 1000);
  return text;
}

std::string sizeText(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// A started child until it has been waited for: killed and reaped on every
// path that leaves it behind.
class Child {
 public:
  Child(pid_t pid, bool ownGroup) : pid_(pid), ownGroup_(ownGroup) {}
  ~Child() {
    if (reaped_) return;
    Signal(SIGKILL);
    Wait(true);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // The child, or its whole group.
  void Signal(int sig) const { ::kill(ownGroup_ ? -pid_ : pid_, sig); }
  // Reaps the child if it has ended (or, blocking, once it does).
  bool Wait(bool block) {
    if (reaped_) return true;
    for (;;) {
      pid_t got = ::waitpid(pid_, &status_, block ? 0 : WNOHANG);
      if (got == pid_) return reaped_ = true;
      if (got == 0 || errno != EINTR) return false;
    }
  }
  bool reaped() const { return reaped_; }
  int status() const { return status_; }

 private:
  pid_t pid_;
  bool ownGroup_;
  bool reaped_ = false;
  int status_ = 0;
};

// The poll timeout until the earliest of the deadlines; without a way to
// hear of the child's end, at most a tick, so a child that ended while its
// pipes stay open is noticed.
int pollTimeout(Clock::time_point now, std::initializer_list<std::optional<Clock::time_point>> at,
                bool tick) {
  auto wait = tick ? std::chrono::milliseconds(50) : std::chrono::milliseconds::max();
  for (const auto& t : at) {
    if (!t) continue;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*t - now);
    wait = std::min(wait, std::max(left, std::chrono::milliseconds(0)));
  }
  if (wait == std::chrono::milliseconds::max()) return -1;
  return static_cast<int>(std::min<long long>(wait.count(), 1 << 30));
}

}  // namespace

Result<Outcome> Run(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty()) return Fail("no program given", EINVAL);
  auto exe = FindProgram(argv[0]);
  if (!exe) return Fail(exe.error());
  const std::string& program = argv[0];

  std::optional<internal::TerminationWatch> watch;
  if (options.ownProcessGroup) {
    watch.emplace();
    if (int sig = watch->Caught()) internal::EndAfterTermination(sig);
  }

  Pipe in, out, err, report;
  Fd devNull;
  if (!out.open() || (!options.combineOutput && !err.open()) || !report.open())
    return Fail(osError("cannot make pipes for", program, errno));
  int stdinFd = -1;
  if (options.input) {
    if (!in.open()) return Fail(osError("cannot make pipes for", program, errno));
    stdinFd = in.read.fd;
    // Never block on a child that does not read while its output waits.
    ::fcntl(in.write.fd, F_SETFL, ::fcntl(in.write.fd, F_GETFL) | O_NONBLOCK);
  } else if (!options.inheritInput) {
    devNull.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull.fd < 0 || !devNull.lift())
      return Fail(osError("cannot open the null device for", program, errno));
    stdinFd = devNull.fd;
  }

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto envText = childEnvironment(options);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  ChildSetup setup{exe->c_str(),
                   args.data(),
                   envp.data(),
                   stdinFd,
                   out.write.fd,
                   options.combineOutput ? out.write.fd : err.write.fd,
                   options.workDir.empty() ? nullptr : options.workDir.c_str(),
                   options.ownProcessGroup,
                   ::getpid(),
                   report.write.fd};

  InterruptShield shield(options.ignoreInterrupts && !options.ownProcessGroup);
  pid_t pid = ::fork();
  if (pid < 0) return Fail(osError("cannot start", program, errno));
  if (pid == 0) startChild(setup);
  Child child(pid, options.ownProcessGroup);
  // Set here too, so a signal to the group cannot race the child's own call.
  if (options.ownProcessGroup) ::setpgid(pid, pid);
  in.read.reset();
  out.write.reset();
  err.write.reset();
  devNull.reset();
  report.write.reset();
  int execErr = 0;
  ssize_t got;
  while ((got = ::read(report.read.fd, &execErr, sizeof execErr)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof execErr)) {
    child.Wait(true);
    return Fail(osError("cannot start", program, execErr));
  }
  report.read.reset();
  // Readable once the child has ended (close-on-exec by its nature).
  Fd ended;
  ended.fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const bool tick = ended.fd < 0;

  Outcome outcome;
  Stream outStream(options.captureOutput ? &outcome.out : nullptr, &options.onOutLine);
  Stream errStream(options.captureOutput ? &outcome.err : nullptr, &options.onErrLine);
  std::string_view toWrite = options.input ? std::string_view(*options.input) : std::string_view();
  if (options.input && toWrite.empty()) in.write.reset();

  const auto started = Clock::now();
  std::optional<Clock::time_point> deadline, drainUntil, killAt;
  if (options.timeout.count() > 0) deadline = started + options.timeout;
  int stopping = 0;  // the termination request passed on to the child
  bool killed = false;
  auto stopReading = [&] {
    out.read.reset();
    err.read.reset();
    outStream.End();
    errStream.End();
  };

  while (out.read.fd >= 0 || err.read.fd >= 0 || !child.reaped()) {
    auto now = Clock::now();
    if (!child.reaped() && child.Wait(false)) drainUntil = now + options.drainGrace;
    if (child.reaped() && drainUntil && now >= *drainUntil) stopReading();
    if (child.reaped() && out.read.fd < 0 && err.read.fd < 0) break;
    if (watch && !stopping && watch->Caught()) {
      stopping = watch->Caught();
      child.Signal(stopping);
      killAt = now + options.stopGrace;
    }
    if (killAt && now >= *killAt && !killed) {
      child.Signal(SIGKILL);
      killed = true;
    }
    if (deadline && now >= *deadline && !stopping && !child.reaped()) {
      stopReading();
      child.Signal(SIGKILL);
      child.Wait(true);
      return Fail(
          program + " did not finish within " + secondsText(options.timeout) + " s; it was stopped",
          ETIMEDOUT);
    }

    pollfd fds[5];
    nfds_t n = 0;
    if (ended.fd >= 0 && !child.reaped()) fds[n++] = {ended.fd, POLLIN, 0};
    if (out.read.fd >= 0) fds[n++] = {out.read.fd, POLLIN, 0};
    if (err.read.fd >= 0) fds[n++] = {err.read.fd, POLLIN, 0};
    if (in.write.fd >= 0) fds[n++] = {in.write.fd, POLLOUT, 0};
    if (watch && !stopping && watch->fd() >= 0) fds[n++] = {watch->fd(), POLLIN, 0};
    if (::poll(fds, n, pollTimeout(now, {deadline, drainUntil, killAt}, tick)) < 0) {
      if (errno == EINTR) continue;
      return Fail(osError("cannot wait for", program, errno));
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      // Both are handled at the top of the loop.
      if (fds[i].fd == ended.fd || (watch && fds[i].fd == watch->fd())) continue;
      if (fds[i].fd == in.write.fd) {
        ssize_t w = writeNoSigpipe(in.write.fd, toWrite.data(), toWrite.size());
        if (w > 0) toWrite.remove_prefix(static_cast<size_t>(w));
        if ((w < 0 && errno != EINTR && errno != EAGAIN) || toWrite.empty()) in.write.reset();
        continue;
      }
      char buf[65536];
      ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      bool isOut = fds[i].fd == out.read.fd;
      if (r <= 0) {
        (isOut ? out.read : err.read).reset();
        (isOut ? outStream : errStream).End();
        continue;
      }
      (isOut ? outStream : errStream).Add(std::string_view(buf, static_cast<size_t>(r)));
      if (options.maxOutputBytes > 0 && !stopping &&
          outStream.Held() + errStream.Held() > options.maxOutputBytes) {
        stopReading();
        child.Signal(SIGKILL);
        child.Wait(true);
        return Fail(program + " wrote more than " + sizeText(options.maxOutputBytes) +
                        " of output; it was stopped",
                    EFBIG);
      }
    }
  }
  in.write.reset();
  if (stopping) internal::EndAfterTermination(stopping);

  int status = child.status();
  if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
    outcome.exitCode = 128 + outcome.signal;
  } else {
    outcome.exitCode = WEXITSTATUS(status);
  }
  return outcome;
}

}  // namespace vorlane::process
