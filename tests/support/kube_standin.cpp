#include "tests/support/kube_standin.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/server_process.h"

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
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  process_ = StartServerProcess(args, env, kListening, std::chrono::seconds(10));
  if (!process_.error.empty()) {
    error_ = "the Kubernetes stand-in did not start: " + process_.error;
    return;
  }
  pid_ = process_.pid;
  port_ = std::atoi(LineAfter(process_.output, kListening).c_str());
}

// The body runs before the members are destroyed, so the process is stopped while its directory
// still exists.
KubeStandin::~KubeStandin() { StopServerProcess(process_, std::chrono::seconds(5)); }

void KubeStandin::script(const nlohmann::json& script) {
  std::string tmp = dir_.file("script.json.tmp");
  WriteFileText(tmp, script.dump());
  // The rename within one directory swaps the file atomically, so a reader finds the old script or
  // the new one.
  std::rename(tmp.c_str(), dir_.file("script.json").c_str());
}

std::vector<nlohmann::json> KubeStandin::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(dir_.file("requests.jsonl"));
  for (std::string line; std::getline(in, line);) {
    // A line still being written does not parse; it is skipped now and can be picked up by a later
    // call.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

size_t KubeStandin::connections() const {
  std::set<int> ports;
  // Requests on one connection share a remote port, so ports 5001, 5001 and 5002 count as 2.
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
