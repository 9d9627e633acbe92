// Runs a program as a child process with a bounded time, feeding standard
// input and capturing both output streams.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vorlane::testing {

struct ProcResult {
  int exitCode = -1;  // -1 when killed by a signal or timed out
  std::string out;
  std::string err;
  bool timedOut = false;
};

struct ProcOptions {
  std::map<std::string, std::string> env;  // set or override
  std::vector<std::string> unsetEnv;
  std::string input;  // written to standard input, which is then closed
  std::string cwd;
  std::chrono::milliseconds timeout{30000};
  // When set, standard output goes to this file (ProcResult::out stays empty).
  std::string stdoutPath;
  // When positive, the child's address space is limited to this many bytes.
  size_t memoryLimit = 0;
};

ProcResult RunProcess(const std::string& exe, const std::vector<std::string>& args,
                      const ProcOptions& options = {});

// The program under test and the stand-in server, as built.
std::string CliPath();
std::string StandinPath();

// Runs vorlane-cli with the arguments.
ProcResult RunCli(const std::vector<std::string>& args, const ProcOptions& options = {});

// A loopback port nobody listens on (it was free a moment ago).
int DeadLoopbackPort();

// Whether the process is gone, or a zombie nobody reaps (its parent died).
bool ProcessGone(pid_t pid);
// Waits (bounded) for ProcessGone.
bool ProcessGoneWithin(pid_t pid, std::chrono::milliseconds limit);
// Whether a live process of the session has started the program of that
// command name (so it runs with the program's own signal handling).
bool SessionRuns(pid_t session, const std::string& command);

// A fresh directory removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

}  // namespace vorlane::testing
