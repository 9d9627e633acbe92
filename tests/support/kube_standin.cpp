#include "tests/support/kube_standin.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vorlane::testing {

namespace {
const std::string kListening = "listening on https://127.0.0.1:";
}

KubeStandin::KubeStandin(const std::string& serverName) {
  std::string exe = VORLANE_KUBE_STANDIN_PATH;
  std::vector<std::string> args = {exe, "--dir", dir_.path()};
  if (!serverName.empty()) {
    args.push_back("--server-name");
    args.push_back(serverName);
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    error_ = "cannot start " + exe;
    return;
  }
  pid_ = pid;
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (out.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (!out.starts_with(kListening)) {
    error_ = "the Kubernetes stand-in did not start: " + out;
    return;
  }
  port_ = std::atoi(out.c_str() + kListening.size());
}

KubeStandin::~KubeStandin() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int raw = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waitpid(pid_, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void KubeStandin::script(const nlohmann::json& script) {
  std::string tmp = dir_.file("script.json.tmp");
  WriteFileText(tmp, script.dump());
  std::rename(tmp.c_str(), dir_.file("script.json").c_str());
}

std::vector<nlohmann::json> KubeStandin::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(dir_.file("requests.jsonl"));
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

size_t KubeStandin::connections() const {
  std::set<int> ports;
  for (const auto& r : requests()) ports.insert(r.value("remotePort", 0));
  return ports.size();
}

std::string KubeconfigText(const std::string& server, const std::string& clusterExtra,
                           const std::string& user) {
  std::ostringstream out;
  out << "apiVersion: v1\nkind: Config\ncurrent-context: test\n"
      << "clusters:\n- name: test\n  cluster:\n    server: " << server << "\n";
  if (!clusterExtra.empty()) out << "    " << clusterExtra << "\n";
  out << "users:\n- name: tester\n  user: " << user << "\n"
      << "contexts:\n- name: test\n  context: {cluster: test, user: tester}\n";
  return out.str();
}

}  // namespace vorlane::testing
