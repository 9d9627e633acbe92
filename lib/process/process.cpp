#include "lib/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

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
};

struct Pipe {
  Fd read, write;
  bool open() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    read.fd = p[0];
    write.fd = p[1];
    return true;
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

class SpawnAttrs {
 public:
  SpawnAttrs() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    // The child starts with default signal handling whatever this process
    // ignores or blocks.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttrs() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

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

}  // namespace

Result<Outcome> Run(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty()) return Fail("no program given", EINVAL);
  auto exe = FindProgram(argv[0]);
  if (!exe) return Fail(exe.error());

  Pipe in, out, err;
  Fd devNull;
  if (!out.open() || (!options.combineOutput && !err.open()))
    return Fail(osError("cannot make pipes for", argv[0], errno));
  SpawnAttrs spawn;
  auto* actions = spawn.actions();
  if (options.input) {
    if (!in.open()) return Fail(osError("cannot make pipes for", argv[0], errno));
    posix_spawn_file_actions_adddup2(actions, in.read.fd, 0);
    // Never block on a child that does not read while its output waits.
    ::fcntl(in.write.fd, F_SETFL, ::fcntl(in.write.fd, F_GETFL) | O_NONBLOCK);
  } else if (!options.inheritInput) {
    devNull.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull.fd < 0) return Fail(osError("cannot open the null device for", argv[0], errno));
    posix_spawn_file_actions_adddup2(actions, devNull.fd, 0);
  }
  posix_spawn_file_actions_adddup2(actions, out.write.fd, 1);
  posix_spawn_file_actions_adddup2(actions, options.combineOutput ? out.write.fd : err.write.fd, 2);
  if (!options.workDir.empty())
    posix_spawn_file_actions_addchdir_np(actions, options.workDir.c_str());

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto envText = childEnvironment(options);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  InterruptShield shield(options.ignoreInterrupts);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe->c_str(), actions, spawn.attr(), args.data(), envp.data());
  if (rc != 0) return Fail(osError("cannot start", argv[0], rc));
  in.read.reset();
  out.write.reset();
  err.write.reset();
  devNull.reset();

  Outcome outcome;
  Stream outStream(options.captureOutput ? &outcome.out : nullptr, &options.onOutLine);
  Stream errStream(options.captureOutput ? &outcome.err : nullptr, &options.onErrLine);
  std::string_view toWrite = options.input ? std::string_view(*options.input) : std::string_view();
  if (options.input && toWrite.empty()) in.write.reset();

  while (out.read.fd >= 0 || err.read.fd >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (out.read.fd >= 0) fds[n++] = {out.read.fd, POLLIN, 0};
    if (err.read.fd >= 0) fds[n++] = {err.read.fd, POLLIN, 0};
    if (in.write.fd >= 0) fds[n++] = {in.write.fd, POLLOUT, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in.write.fd) {
        ssize_t w = writeNoSigpipe(in.write.fd, toWrite.data(), toWrite.size());
        if (w > 0) toWrite.remove_prefix(static_cast<size_t>(w));
        if ((w < 0 && errno != EINTR && errno != EAGAIN) || toWrite.empty()) in.write.reset();
        continue;
      }
      char buf[65536];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      bool isOut = fds[i].fd == out.read.fd;
      if (got <= 0) {
        (isOut ? out.read : err.read).reset();
        (isOut ? outStream : errStream).End();
      } else {
        (isOut ? outStream : errStream).Add(std::string_view(buf, static_cast<size_t>(got)));
      }
    }
  }
  in.write.reset();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(osError("cannot wait for", argv[0], errno));
  }
  if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
    outcome.exitCode = 128 + outcome.signal;
  } else {
    outcome.exitCode = WEXITSTATUS(status);
  }
  return outcome;
}

DeferTermination::DeferTermination() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &old_);
}

DeferTermination::~DeferTermination() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace vorlane::process
