// Serves a local cluster "default" on a Unix socket until SIGTERM or SIGINT:
// ADDONS add-on containers (each with its own address), a gateway and a runner.
//   fake-docker-engine SOCKET ADDONS
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/fake_docker.h"

int main(int argc, char** argv) {
  using vorlane::testing::FakeContainer;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOCKET ADDONS\n", argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the engine's threads inherit it

  vorlane::testing::FakeDockerEngine engine(argv[1]);
  if (!engine.listening()) {
    std::fprintf(stderr, "%s\n", engine.error().c_str());
    return 1;
  }
  long addons = std::strtol(argv[2], nullptr, 10);
  auto address = [](long i) {
    return "10." + std::to_string(1 + i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
           std::to_string(i % 256);
  };
  for (long i = 0; i < addons; ++i) {
    std::string n = "db" + std::to_string(i);
    engine.Add({.id = n,
                .name = "/vorlane--" + n,
                .labels = {{"app", "addon"}, {"service", "db"}, {"name", n}},
                .networks = {{"vorlane", address(i)}}});
  }
  for (const char* service : {"gateway", "runner"})
    engine.Add(
        {.id = service,
         .name = std::string("/vorlane-") + service,
         .labels = {{"app", "vorlane"}, {"service", service}},
         .networks = {{"vorlane", std::string("10.0.0.") + (service[0] == 'g' ? "2" : "3")}}});
  std::printf("listening on %s\n", engine.host().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
