// helm-standin: plays the helm 3 program for tests.
//
// Environment:
//   HELM_STANDIN_STATE    the state directory (required; see store.h)
//   HELM_STANDIN_VERSION  the helm version to play (default 3.16.0; before
//                         3.13 there is no "get metadata")
//   HELM_STANDIN_FAIL     "<command words>=<message>": that command fails with
//                         "Error: <message>" and exit status 1
//   HELM_STANDIN_DELAY_MS milliseconds to wait before answering
//   HELM_STANDIN_HOSTILE  misbehaves as a broken helm would (see hostile.h)
// plus helm's own HELM_NAMESPACE, HELM_DRIVER, HELM_DEBUG, HELM_KUBECONTEXT
// and KUBECONFIG. Every call is appended to calls.jsonl with its arguments,
// those variables, the contents and modes of its --values files and its
// exit status ("-" is standard input). Each run first appends its process id
// to "pids" in the state directory.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "tools/helm-standin/args.h"
#include "tools/helm-standin/commands.h"
#include "tools/helm-standin/hostile.h"
#include "tools/helm-standin/store.h"

namespace {

using nlohmann::json;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

json valuesFiles(const helmstandin::Args& args, const std::string& stdinText) {
  json out = json::array();
  for (const auto& path : helmstandin::ValuesPaths(args)) {
    json f = {{"path", path}};
    struct stat st {};
    if (path == "-") {
      f["content"] = stdinText;
    } else if (::stat(path.c_str(), &st) == 0) {
      f["mode"] = st.st_mode & 07777;
      std::ifstream in(path);
      std::stringstream ss;
      ss << in.rdbuf();
      f["content"] = ss.str();
    }
    out.push_back(f);
  }
  return out;
}

bool knownDriver(const std::string& d) {
  for (const char* ok : {"", "secret", "secrets", "configmap", "configmaps", "memory", "sql"})
    if (d == ok) return true;
  return false;
}

// The injected failure for this command, if any.
bool injectedFailure(const helmstandin::Args& args, std::string* message) {
  std::string rule = env("HELM_STANDIN_FAIL");
  auto eq = rule.find('=');
  if (eq == std::string::npos) return false;
  std::string want = rule.substr(0, eq), have;
  for (size_t i = 0; i < args.words.size() && have.size() < want.size(); ++i)
    have += (i ? " " : "") + args.words[i];
  if (have != want) return false;
  *message = rule.substr(eq + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> raw(argv + 1, argv + argc);
  std::string stateDir = env("HELM_STANDIN_STATE");
  if (!stateDir.empty()) std::ofstream(stateDir + "/pids", std::ios::app) << ::getpid() << "\n";
  helmstandin::Misbehave(env("HELM_STANDIN_HOSTILE"), stateDir);
  if (int delay = std::atoi(env("HELM_STANDIN_DELAY_MS").c_str()); delay > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (stateDir.empty()) {
    std::cerr << "Error: HELM_STANDIN_STATE is not set\n";
    return 1;
  }
  helmstandin::Store store(stateDir);
  json call = {{"argv", raw},
               {"env",
                {{"HELM_NAMESPACE", env("HELM_NAMESPACE")},
                 {"HELM_DRIVER", env("HELM_DRIVER")},
                 {"HELM_KUBECONTEXT", env("HELM_KUBECONTEXT")},
                 {"KUBECONFIG", env("KUBECONFIG")}}}};
  auto finish = [&](int code) {
    call["exit"] = code;
    store.Record(call);
    std::cout.flush();
    return code;
  };
  std::string error;
  auto args = helmstandin::ParseArgs(raw, &error);
  if (!args) {
    std::cerr << "Error: " << error << "\n";
    return finish(1);
  }
  std::string stdinText;
  for (const auto& path : helmstandin::ValuesPaths(*args)) {
    if (path != "-") continue;
    std::stringstream ss;
    ss << std::cin.rdbuf();
    stdinText = ss.str();
    break;
  }
  call["values"] = valuesFiles(*args, stdinText);
  std::string driver = env("HELM_DRIVER");
  if (!knownDriver(driver)) {
    std::cerr << "Error: unknown driver \"" << driver << "\"\n";
    return finish(1);
  }
  std::string injected;
  if (injectedFailure(*args, &injected)) {
    std::cerr << "Error: " << injected << "\n";
    return finish(1);
  }
  helmstandin::Call c{*args, &store, "default", false, "3.16.0", stdinText};
  if (auto ns = args->Value("namespace"))
    c.ns = *ns;
  else if (!env("HELM_NAMESPACE").empty())
    c.ns = env("HELM_NAMESPACE");
  c.debug = args->Has("debug") || env("HELM_DEBUG") == "true" || env("HELM_DEBUG") == "1";
  if (!env("HELM_STANDIN_VERSION").empty()) c.version = env("HELM_STANDIN_VERSION");
  return finish(helmstandin::RunCommand(c));
}
