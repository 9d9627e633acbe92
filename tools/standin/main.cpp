// vorlane-standin: a local stand-in for the Vorlane HTTP API, for tests and demos.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <thread>

#include "tools/standin/options.h"
#include "tools/standin/random.h"
#include "tools/standin/server.h"
#include "tools/standin/store.h"

using namespace vorlane::standin;

namespace {

std::optional<std::string> envLookup(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

int fail(const std::string& message) {
  std::cerr << "vorlane-standin: " << message << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Signals are taken by sigwait below; every thread started later inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), envLookup);
  if (!options) return fail(options.error().message + "\n" + kUsage);
  if (options->help) {
    std::cout << kUsage;
    return 0;
  }
  if (options->users.empty()) {
    auto key = RandomHex(16);
    if (!key) return fail(key.error().message);
    options->users.push_back({"admin", *key});
    std::cout << "generated access key for user admin: " << *key << "\n";
  }

  Store store(options->statePath);
  if (auto loaded = store.Load(); !loaded) return fail(loaded.error().message);

  Server server(*options, store);
  auto port = server.Bind();
  if (!port) return fail(port.error().message);
  std::string host =
      options->host.find(':') != std::string::npos ? "[" + options->host + "]" : options->host;
  std::cout << "listening on http://" << host << ":" << *port << std::endl;

  auto serving = std::async(std::launch::async, [&] {
    bool ran = server.Run();
    // Wake the signal wait when the server ends on its own.
    if (!ran) kill(getpid(), SIGTERM);
    return ran;
  });
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.Stop();
  // Idle keep-alive connections can hold the worker threads for seconds; the state is
  // saved after every change, so once no save is running the process may simply end.
  if (serving.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
    std::lock_guard lock(store.mutex());
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return serving.get() ? 0 : 1;
}
