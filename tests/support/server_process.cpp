/*
 * Runs a server as a child process and captures its standard output. StartServerProcess spawns it
 * and reads the pipe until the marker's line is complete. The returned struct holds the pid and
 * the read end even when the wait failed, so StopServerProcess must still be called on it to reap
 * the child and close the descriptor. LineAfter picks the rest of the marker's line out of the
 * collected text.
 */
#include "tests/support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace vorlane::testing {

ServerProcess StartServerProcess(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, const std::string& marker,
                                 std::chrono::milliseconds timeout) {
  ServerProcess s;
  int fds[2];
  // O_CLOEXEC keeps both ends from being inherited; the dup2 action below gives the child its own
  // copy of the write end as standard output.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    s.error = "pipe failed";
    return s;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<std::string> argCopy = args, envCopy = env;
  std::vector<char*> argv, envp;
  for (auto& a : argCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, read() would not report end of file when the child exits.
  close(fds[1]);
  s.outFd = fds[0];
  if (spawned != 0) {
    s.error = "cannot start " + args[0];
    return s;
  }
  s.pid = pid;

  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The marker alone is not enough: a port after it may have arrived in part, so a newline behind
  // the marker is required too.
  while (s.output.find(marker) == std::string::npos ||
         s.output.find('\n', s.output.find(marker)) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      s.error = "no \"" + marker + "\" line in time; output so far: " + s.output;
      return s;
    }
    pollfd p{s.outFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = read(s.outFd, buf, sizeof buf);
    if (n <= 0) {
      s.error = "the server ended before listening; output: " + s.output;
      return s;
    }
    s.output.append(buf, static_cast<size_t>(n));
  }
  return s;
}

int StopServerProcess(ServerProcess& s, std::chrono::milliseconds grace) {
  int status = -1;
  if (s.pid > 0) {
    kill(s.pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + grace;
    int raw = 0;
    pid_t done = 0;
    while ((done = waitpid(s.pid, &raw, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
      kill(s.pid, SIGKILL);
      waitpid(s.pid, &raw, 0);
    } else if (done == s.pid && WIFEXITED(raw)) {
      status = WEXITSTATUS(raw);
    }
    // Cleared so that a second call does not signal or wait for a pid already reaped.
    s.pid = -1;
  }
  if (s.outFd >= 0) {
    close(s.outFd);
    s.outFd = -1;
  }
  return status;
}

std::string LineAfter(const std::string& text, const std::string& marker) {
  auto at = text.find(marker);
  if (at == std::string::npos) return "";
  auto end = text.find('\n', at);
  // For "at :80\n" and the marker ":", at is 3 and end is 6, so 6 - 3 - 1 = 2 characters remain,
  // "80". Without a newline the result runs to the end of the text.
  return text.substr(at + marker.size(), end == std::string::npos ? end : end - at - marker.size());
}

}  // namespace vorlane::testing
