/*
 * Starts and stops a private Docker engine through a shell script and runs the docker client
 * against it. The constructor turns the script's KEY=value output into the addresses that the
 * other methods use. A non-empty work_ means the engine is up, and it is also the handle that Stop
 * gives back to the script. Run, Create and CreateNetwork all go through Docker, which uses
 * ApplyTo to point the client at this engine.
 */
#include "tests/support/docker_sandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace vorlane::testing {

namespace {

std::string scriptPath() {
  return std::string(VORLANE_SOURCE_DIR) + "/tests/support/docker-sandbox.sh";
}

bool dockerRequired() {
  const char* v = std::getenv("VORLANE_REQUIRE_DOCKER");
  return v && std::string(v) == "1";
}

std::string lastLine(const std::string& text) {
  // Trailing newlines go first, or the last line would be empty: "a\nb\n" gives "b".
  std::string s = text;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  auto nl = s.rfind('\n');
  return nl == std::string::npos ? s : s.substr(nl + 1);
}

}  // namespace

std::string DockerProgram() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry means the current directory, as in a shell, so "/usr/bin::/bin" also
    // tries "./docker". The first executable match wins.
    std::string candidate = (dir.empty() ? "." : dir) + "/docker";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

DockerSandbox::DockerSandbox(DockerSandboxOptions options) {
  std::vector<std::string> args{scriptPath(), "up", "--owner", std::to_string(getpid())};
  if (options.registry) args.push_back("--registry");
  if (options.tls) args.push_back("--tls");
  ProcOptions po;
  po.timeout = std::chrono::seconds(120);
  ProcResult r = RunProcess("/bin/bash", args, po);
  // The script reports with 77 that Docker cannot run here. VORLANE_REQUIRE_DOCKER(sandbox) then
  // skips the test, but with the environment variable set to 1 unavailable_ stays false and the
  // macro's running() check fails it.
  if (r.exitCode == 77) {
    unavailable_ = !dockerRequired();
    error_ = "Docker cannot run here: " + lastLine(r.err);
    return;
  }
  if (r.exitCode != 0) {
    error_ = r.timedOut ? "start-up timed out" : "start-up failed: " + r.err;
    return;
  }
  std::stringstream lines(r.out);
  std::string line, work;
  while (std::getline(lines, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Splits at the first '=', so a value may itself contain one. Unknown keys are ignored.
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "WORK")
      work = value;
    else if (key == "DOCKER_HOST")
      host_ = value;
    else if (key == "DOCKER_CONFIG")
      configDir_ = value;
    else if (key == "IMAGE")
      image_ = value;
    else if (key == "REGISTRY")
      registry_ = value;
    else if (key == "SUBNET")
      subnet_ = value;
    else if (key == "TLS_HOST")
      tlsHost_ = value;
    else if (key == "TLS_CERTS")
      tlsCerts_ = value;
  }
  socket_ = host_.substr(std::string("unix://").size());
  // Set last, so running() is false until the other fields are filled, and Stop() has nothing to
  // do after a failed start.
  work_ = work;
}

DockerSandbox::~DockerSandbox() { Stop(); }

void DockerSandbox::Stop() {
  if (work_.empty()) return;
  ProcOptions po;
  po.timeout = std::chrono::seconds(120);
  RunProcess("/bin/bash", {scriptPath(), "down", work_}, po);
  // Makes a second call return at once, such as the destructor's after an explicit Stop().
  work_.clear();
}

void DockerSandbox::ApplyTo(ProcOptions& options) const {
  options.env["DOCKER_HOST"] = host_;
  options.env["DOCKER_CONFIG"] = configDir_;
  for (const char* name :
       {"DOCKER_CONTEXT", "DOCKER_TLS_VERIFY", "DOCKER_CERT_PATH", "DOCKER_API_VERSION"})
    options.unsetEnv.push_back(name);
}

ProcResult DockerSandbox::Docker(const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeout) const {
  ProcOptions po;
  ApplyTo(po);
  po.timeout = timeout;
  std::string docker = DockerProgram();
  if (docker.empty()) {
    ProcResult r;
    r.err = "no docker program on PATH";
    return r;
  }
  return RunProcess(docker, args, po);
}

std::string DockerSandbox::Run(const std::vector<std::string>& args) const {
  return container("run", args);
}

std::string DockerSandbox::Create(const std::vector<std::string>& args) const {
  return container("create", args);
}

std::string DockerSandbox::container(const char* verb, const std::vector<std::string>& args) const {
  std::vector<std::string> full{verb};
  // Only run takes -d; without it the client would stay attached to the sleep until the timeout.
  if (std::string(verb) == "run") full.push_back("-d");
  full.insert(full.end(), {"--pull=never", "--init"});
  // The caller's arguments must be options only: they stand before the image, so a bare word among
  // them would be taken as the image name.
  full.insert(full.end(), args.begin(), args.end());
  full.insert(full.end(), {image_, "sleep", "1000"});
  ProcResult r = Docker(full);
  EXPECT_EQ(r.exitCode, 0) << "docker " << verb << " failed: " << r.err;
  if (r.exitCode != 0) return "";
  std::string id = r.out;
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

bool DockerSandbox::CreateNetwork(const std::string& name) const {
  ProcResult r = Docker({"network", "create", name});
  EXPECT_EQ(r.exitCode, 0) << "docker network create " << name << " failed: " << r.err;
  return r.exitCode == 0;
}

}  // namespace vorlane::testing
