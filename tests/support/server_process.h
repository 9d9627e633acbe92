// Starting and stopping a stand-in server as a child process: its standard
// output on a pipe, read until it says where it listens.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vorlane::testing {

struct ServerProcess {
  pid_t pid = -1;
  int outFd = -1;      // the read end of its standard output, kept open
  std::string output;  // everything read so far
  std::string error;   // why it did not come up
};

// Spawns args[0] with `env` ("NAME=value" entries) and reads its standard
// output until a whole line holding `marker` has arrived, within `timeout`.
ServerProcess StartServerProcess(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, const std::string& marker,
                                 std::chrono::milliseconds timeout);

// SIGTERM, a bounded wait, then SIGKILL; reaps the child and closes its pipe.
// Returns the exit status, -1 when it had to be killed or did not exit normally.
int StopServerProcess(ServerProcess& server, std::chrono::milliseconds grace);

// The text after `marker` on its line ("" when absent).
std::string LineAfter(const std::string& text, const std::string& marker);

}  // namespace vorlane::testing
