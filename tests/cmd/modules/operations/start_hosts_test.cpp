// The hosts file that `start` writes, against a fake engine: what the engine
// may put in it, what others write beside it, and how it is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "lib/hosts/hosts.h"
#include "tests/support/fake_docker.h"
#include "tests/support/process.h"

// POSIX leaves this declaration to the program. spawnCli reads it to build the child's
// environment.
extern char** environ;

namespace vorlane::testing {
namespace {

namespace fs = std::filesystem;

// Holds a comment line, a plain entry and an entry with a trailing comment. The tests compare it
// byte for byte, so start may not reformat lines that are not its own.
const std::string kMine = "# by hand\n127.0.0.1 localhost\n10.9.9.9 mine.example # keep\n";

// An add-on container as the engine lists it. The host name is made from the two labels, not from
// the container's name: name "mydb" with service "db" becomes mydb.db.svc.cluster.local. The
// container's name appears only in warnings.
FakeContainer addon(const std::string& id, const std::string& name, const std::string& address,
                    const std::string& service = "db") {
  return {.id = id,
          .name = "/vorlane--" + id,
          .labels = {{"app", "addon"}, {"service", service}, {"name", name}},
          .networks = {{"vorlane", address}}};
}

// A container of the platform itself. It has no name label, so its host name is the service under
// "vorlane", as in gateway.vorlane.svc.cluster.local. The id equals the service, which lets a test
// recognise a request such as /containers/runner/start.
FakeContainer core(const std::string& service, const std::string& address) {
  return {.id = service,
          .name = "/vorlane-" + service,
          .labels = {{"app", "vorlane"}, {"service", service}},
          .networks = {{"vorlane", address}}};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Gives each test a fake engine and a home directory of its own, with a hosts file already in it.
// Tests add containers to the engine, run start as a process and then read the file.
class StartHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The assertion stops the test early with the engine's own error if it could not open its
    // socket.
    ASSERT_TRUE(engine_.listening()) << engine_.error();
    fs::create_directories(home_.path() + "/.vorlane");
    path_ = home_.path() + "/.vorlane/hosts";
    WriteFileText(path_, kMine);
  }

  // Adds the gateway and runner containers. Their two entries come after those of the add-ons in
  // the expected files.
  void cluster(FakeDockerEngine& engine, const std::string& runner = "10.0.0.3") {
    engine.Add(core("gateway", "10.0.0.2"));
    engine.Add(core("runner", runner));
  }

  // HOME points at the temporary directory, which is how start finds this test's hosts file. The
  // two names are appended to unsetEnv, so whatever ApplyTo put there stays, and settings of the
  // machine running the tests cannot change the result.
  ProcOptions options(const FakeDockerEngine& engine) const {
    ProcOptions o;
    engine.ApplyTo(o);
    o.env["HOME"] = home_.path();
    o.unsetEnv.insert(o.unsetEnv.end(), {"CLUSTER_NAME", "LOG_LEVEL"});
    o.timeout = std::chrono::seconds(30);
    return o;
  }
  // Blocks until the process has ended. A test that needs two at once runs this in a thread, and
  // one that has to kill the process uses spawnCli.
  ProcResult start(const FakeDockerEngine& engine) { return RunCli({"start"}, options(engine)); }

  FakeDockerEngine engine_;
  TempDir home_;
  std::string path_;
};

// Labels and addresses come from the engine: none may add a line of its own.
TEST_F(StartHosts, HostileLabelsAndAddressesNeverBecomeLines) {
  cluster(engine_);
  engine_.Add(addon("good", "mydb", "10.0.0.5"));
  engine_.Add(addon("forged", "x", "10.0.0.6", "db\n6.6.6.6 bank.example.com #"));
  engine_.Add(addon("blank", "a b", "10.0.0.7"));
  engine_.Add(addon("hash", "a#b", "10.0.0.8"));
  // 8 << 20 is 8,388,608 characters, far beyond any valid host name. The size check on standard
  // error below shows that the label is not echoed.
  engine_.Add(addon("long", std::string(8 << 20, 'n'), "10.0.0.9"));
  engine_.Add(addon("newline-ip", "ip1", "10.0.0.10\n6.6.6.6 bank.example.com"));
  engine_.Add(addon("not-ip", "ip2", "bank.example.com"));
  engine_.Add(addon("escape", "e\x1b[31m", "10.0.0.11"));
  // Of the eight add-ons only "good" gets an entry; the other seven break the rules for a host
  // name or an address.
  const std::string expected = kMine +
                               "10.0.0.5 mydb.db.svc.cluster.local\n"
                               "10.0.0.2 gateway.vorlane.svc.cluster.local\n"
                               "10.0.0.3 runner.vorlane.svc.cluster.local\n";
  // The second run starts from the file the first one wrote and must leave it the same, so entries
  // are not added twice.
  for (int run = 0; run < 2; ++run) {
    ProcResult r = start(engine_);
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(ReadFileText(path_), expected) << "run " << run;
    // One warning per container left out, naming it; nothing of the labels
    // reaches the terminal raw.
    for (const char* id : {"forged", "blank", "hash", "long", "newline-ip", "not-ip", "escape"})
      EXPECT_NE(r.err.find("container=/vorlane--" + std::string(id) + "\n"), std::string::npos)
          << id << "\n"
          << r.err.substr(0, 2000);
    // Seven containers left out, seven line feeds. A label printed raw would add its own line
    // break and raise the count.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 7) << r.err.substr(0, 2000);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_LT(r.err.size(), 2000u);
  }
}

// A line the user adds while start runs stays.
TEST_F(StartHosts, LineAddedDuringStartStays) {
  cluster(engine_);
  engine_.Add(addon("db1", "mydb", "10.0.0.5"));
  // The hook runs when the runner is about to be started. The add-on's entry has been saved by
  // then and those of the platform have not, which is why the added line ends up between them. It
  // survives only if the second save starts from the file as it is at that moment.
  engine_.OnRequest([&](const std::string& method, const std::string& target) {
    if (method == "POST" && target == "/containers/runner/start")
      WriteFileText(path_, ReadFileText(path_) + "10.9.9.8 added.meanwhile\n");
  });
  ProcResult r = start(engine_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileText(path_), kMine +
                                     "10.0.0.5 mydb.db.svc.cluster.local\n"
                                     "10.9.9.8 added.meanwhile\n"
                                     "10.0.0.2 gateway.vorlane.svc.cluster.local\n"
                                     "10.0.0.3 runner.vorlane.svc.cluster.local\n");
}

// Two starts on one file at once: both sets of entries stay.
TEST_F(StartHosts, ConcurrentStartsKeepBothSets) {
  // A second engine with other containers, but the same HOME and so the same hosts file. Addresses
  // in 10.0.1.x belong to the first engine and those in 10.0.2.x to the second.
  FakeDockerEngine other;
  ASSERT_TRUE(other.listening()) << other.error();
  cluster(engine_);
  cluster(other);
  for (int i = 0; i < 5; ++i) {
    engine_.Add(
        addon("a" + std::to_string(i), "a" + std::to_string(i), "10.0.1." + std::to_string(i + 1)));
    other.Add(
        addon("b" + std::to_string(i), "b" + std::to_string(i), "10.0.2." + std::to_string(i + 1)));
  }
  // The first start has read the file and waits on the engine while the
  // second runs from beginning to end.
  std::atomic<bool> firstWaits{false}, secondDone{false};
  engine_.OnRequest([&](const std::string& method, const std::string& target) {
    if (method != "POST" || target != "/containers/a0/start") return;
    firstWaits = true;
    // Waits at most 2000 times 5 ms, about 10 seconds, so a failure elsewhere cannot hang the
    // test. That also stays below the 30 seconds each process is given.
    for (int i = 0; i < 2000 && !secondDone; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  ProcResult first;
  std::thread t([&] { first = start(engine_); });
  for (int i = 0; i < 2000 && !firstWaits; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ProcResult second = start(other);
  // Releases the hook. The join after it has to come before first is read, since the thread writes
  // to it.
  secondDone = true;
  t.join();
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  auto names = hosts::Hosts::Parse(ReadFileText(path_));
  for (int i = 0; i < 5; ++i) {
    std::string n = std::to_string(i);
    // Compares the whole list for the address, so a missing entry and a doubled one both fail.
    EXPECT_EQ(names.Names("10.0.1." + std::to_string(i + 1)),
              std::vector<std::string>{"a" + n + ".db.svc.cluster.local"});
    EXPECT_EQ(names.Names("10.0.2." + std::to_string(i + 1)),
              std::vector<std::string>{"b" + n + ".db.svc.cluster.local"});
  }
  EXPECT_EQ(ReadFileText(path_).substr(0, kMine.size()), kMine);
}

// The file is rewritten in place (containers bind-mount its inode), new lines
// follow its line ending, a read-only file is refused, and copies that killed
// writers left are removed.
TEST_F(StartHosts, WrittenInPlaceInTheFilesOwnWay) {
  cluster(engine_);
  engine_.Add(addon("db1", "mydb", "10.0.0.5"));
  const std::string crlf = "# by hand\r\n127.0.0.1 localhost\r\n";
  WriteFileText(path_, crlf);
  // A mode unlike the usual default, so that keeping it can be told from creating the file anew.
  fs::permissions(path_, fs::perms(0640));
  // The child exits at once and is reaped, which yields a process id that no longer belongs to a
  // running process. The stale copy below carries that id in its name, as a killed writer's would.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string stale = path_ + ".tmp-" + std::to_string(dead) + "-0";
  WriteFileText(stale, crlf);
  struct stat before {};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);

  ProcResult r = start(engine_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileText(path_), crlf +
                                     "10.0.0.5 mydb.db.svc.cluster.local\r\n"
                                     "10.0.0.2 gateway.vorlane.svc.cluster.local\r\n"
                                     "10.0.0.3 runner.vorlane.svc.cluster.local\r\n");
  struct stat after {};
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  // A new file renamed over the old one would have another inode, and a container that bind-mounts
  // the file would go on seeing the old text.
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The mask keeps the permission bits and drops the file type, which st_mode also holds.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_FALSE(fs::exists(stale));
  // The text before the last write, to restore by hand.
  EXPECT_EQ(ReadFileText(path_ + ".previous"), crlf + "10.0.0.5 mydb.db.svc.cluster.local\r\n");

  const std::string now = ReadFileText(path_);
  // From here on the file may not be written. The new add-on gives start a reason to change it.
  fs::permissions(path_, fs::perms(0444));
  engine_.Add(addon("db2", "other", "10.0.0.6"));
  r = start(engine_);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("is read-only (mode 0444)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Error: Unable to open hosts file\n"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileText(path_), now);
  // The refusal comes before the add-on is started, so a failed run leaves the container as it
  // was.
  EXPECT_FALSE(engine_.Running("db2"));
}

// Starts the program without waiting and returns its process id, or -1 if it could not be started.
// The caller has to reap it with waitpid. The environment is put together by hand from the same
// options that RunCli takes.
pid_t spawnCli(const ProcOptions& o) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // The name is the part before the first "=". Inherited entries that the options set or unset
    // are skipped, so no name appears twice in the child's environment.
    std::string entry = *e, name = entry.substr(0, entry.find('='));
    if (o.env.count(name) ||
        std::find(o.unsetEnv.begin(), o.unsetEnv.end(), name) != o.unsetEnv.end())
      continue;
    env.push_back(entry);
  }
  for (const auto& [k, v] : o.env) env.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  // The pointers lead into the strings of env, so they are taken only after its last push_back; a
  // later one could move the strings.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Named variables rather than literals, because argv takes pointers to writable characters that
  // must stay valid until the spawn.
  std::string exe = CliPath(), arg = "start";
  argv = {exe.data(), arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number and not -1, and the id is not to be relied on after a
  // failure, hence the reset.
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Killed at any moment, start never leaves the file missing, empty, cut
// short, or without one of the lines that are not its own.
TEST_F(StartHosts, KilledAtAnyMomentLeavesAWholeFile) {
  std::string mine = kMine;
  for (int i = 0; i < 40; ++i)
    mine += "10.8.0." + std::to_string(i) + " keep" + std::to_string(i) + ".example\n";
  cluster(engine_);
  for (int i = 0; i < 40; ++i)
    engine_.Add(
        addon("d" + std::to_string(i), "d" + std::to_string(i), "10.0.3." + std::to_string(i + 1)));
  // A stale entry of every add-on, so each save both removes and adds.
  std::string stale;
  for (int i = 0; i < 40; ++i)
    stale += "10.7.0.1 d" + std::to_string(i) + ".db.svc.cluster.local\n";
  // The kills are spread over the length of one whole run, however long it takes here
  // (the second: the first also starts the containers).
  WriteFileText(path_, mine + stale);
  ASSERT_EQ(start(engine_).exitCode, 0);
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(start(engine_).exitCode, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - began)
                         .count();
  std::mt19937 rng(42);
  int cut = 0;
  for (int round = 0; round < 40; ++round) {
    if (round % 8 == 0) WriteFileText(path_, mine + stale);
    pid_t pid = spawnCli(options(engine_));
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % std::max<long long>(whole, 1)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++cut;
    ASSERT_TRUE(fs::exists(path_)) << "round " << round;
    const std::string text = ReadFileText(path_);
    ASSERT_FALSE(text.empty()) << "round " << round;
    ASSERT_EQ(text.back(), '\n') << "round " << round << "\n" << text;
    // The unrelated lines, in order, then only whole entries of start's own or blanks.
    ASSERT_EQ(text.substr(0, mine.size()), mine) << "round " << round << "\n" << text;
    for (const std::string& line : lines(text.substr(mine.size()))) {
      if (line.empty()) continue;
      std::istringstream words(line);
      std::string address, name, more;
      words >> address >> name;
      EXPECT_TRUE(hosts::IsAddress(address) && hosts::IsHostName(name) &&
                  name.ends_with(".svc.cluster.local") && !(words >> more))
          << "round " << round << ": [" << line << "]";
    }
  }
  EXPECT_GT(cut, 10);
  // A start that runs to its end leaves no copy of a killed one behind.
  ASSERT_EQ(start(engine_).exitCode, 0);
  for (const auto& e : fs::directory_iterator(home_.path() + "/.vorlane"))
    EXPECT_TRUE(std::set<std::string>({"hosts", "hosts.lock", "hosts.previous"})
                    .count(e.path().filename().string()))
        << e.path();
}

}  // namespace
}  // namespace vorlane::testing
