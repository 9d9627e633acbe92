// `start`, `stop` and the cluster-name completion against a private, real
// Docker engine holding two local clusters, "default" and "dev".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/docker_sandbox.h"
#include "tests/support/process.h"

namespace vorlane::testing {
namespace {

namespace fs = std::filesystem;

// Two lines name hosts that the default cluster will own. The mydb entry shares its line with
// another name and a trailing comment, so that line has to survive without it; the orders entry
// stands alone, so its whole line goes. The last line holds a longer name that merely begins with
// the mydb one and has to stay, so a substring match would not do.
const std::string kUnrelated =
    "# local cluster\n"
    "127.0.0.1 localhost\n"
    "\n"
    "10.9.9.9\tmydb.db.svc.cluster.local stale.example # kept\n"
    "10.9.9.8 orders.shop.svc.cluster.local\n"
    "::1 ip6-localhost mydb.db.svc.cluster.local.example\n";
// What start leaves of kUnrelated: the stale entries of the cluster's names go.
const std::string kUnrelatedAfter =
    "# local cluster\n"
    "127.0.0.1 localhost\n"
    "\n"
    "10.9.9.9\tstale.example # kept\n"
    "::1 ip6-localhost mydb.db.svc.cluster.local.example\n";

// Nanoseconds since the epoch of an RFC 3339 time with up to nine fraction
// digits (the engine drops trailing zeros, so texts do not sort).
long long nanos(const std::string& t) {
  // get_time fills just the fields its format mentions; zeroing first gives the others a defined
  // value.
  std::tm tm{};
  // The first 19 characters are the date and time, as in 2030-01-02T03:04:05; the fraction is
  // picked up separately below.
  std::istringstream in(t.substr(0, 19));
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
  // timegm reads the fields as UTC whatever the local zone is, and the zone suffix is not looked
  // at, so the text has to be in UTC. The product by a billion below fits a long long for years
  // from about 1678 to 2262, so a container must really have started, or finished, before its time
  // is read.
  long long s = timegm(&tm);
  std::string frac;
  if (t.size() > 20 && t[19] == '.')
    for (size_t i = 20; i < t.size() && isdigit(static_cast<unsigned char>(t[i])); ++i)
      frac += t[i];
  // Pads on the right: .5 becomes 500000000, and .012 becomes 012000000, which stoll reads as
  // decimal 12000000. Without a fraction this gives nine zeros.
  frac.resize(9, '0');
  return s * 1000000000LL + std::stoll(frac);
}

// googletest builds a new fixture object for each test, so each has its own docker_ and home_. A
// test makes containers through docker_, writes hosts files under home_, runs the program against
// both, then asks the engine and the files what changed.
class LocalCluster : public ::testing::Test {
 protected:
  void SetUp() override {
    VORLANE_REQUIRE_DOCKER(docker_);
    // Makes .vorlane as well, the parent of the default hosts file. The hosts files themselves are
    // left to the tests, since one of them needs the file to be missing.
    fs::create_directories(home_.path() + "/.vorlane/dev");
  }

  // The default cluster: an add-on, the gateway and the runner, a service and
  // a side container that shares the service's network. All made, none started.
  void makeDefaultCluster(bool withCore = true) {
    ASSERT_TRUE(docker_.CreateNetwork("vorlane"));
    // The name and service labels match the host name the tests expect: mydb and db give
    // mydb.db.svc.cluster.local.
    create("vorlane--mydb", "vorlane", {"app=addon", "service=db", "name=mydb"});
    if (withCore) {
      create("vorlane-gateway", "vorlane", {"app=vorlane", "service=gateway"});
      create("vorlane-runner", "vorlane", {"app=vorlane", "service=runner"});
    }
    // Two host names are expected from these labels: orders.shop, which leads to the runner, and
    // orders.shop-v1, which leads to this container.
    create("vorlane--orders-shop-v1", "vorlane",
           {"service=orders", "task=orders", "version=v1", "project=shop"});
    // Docker joins a container's network only while that container runs, so this one can start
    // only after the service. It has no address of its own, and the tests expect no hosts line for
    // it.
    create("vorlane--orders-shop-v1-side", "container:vorlane--orders-shop-v1",
           {"service=orders", "task=orders", "version=v1", "project=shop"});
  }

  // The cluster "dev", with a running gateway named as the setup names it.
  void makeDevCluster() {
    ASSERT_TRUE(docker_.CreateNetwork("vorlane-dev"));
    create("vorlane-dev-db--devdb", "vorlane-dev", {"app=addon", "service=db", "name=devdb"});
    // Only created here, like the rest of dev: it runs once a test starts it, directly or through
    // the program.
    create("vorlane-dev-gateway--1", "vorlane-dev", {"app=vorlane", "service=gateway"});
    create("vorlane-dev-runner", "vorlane-dev", {"app=vorlane", "service=runner"});
    create("vorlane-dev-billing--acme-v2", "vorlane-dev",
           {"service=billing", "task=billing", "version=v2", "project=acme"});
  }

  // An ASSERT macro returns from the function it stands in, which has to be void. A failure here
  // ends this helper and marks the test as failed, but the caller goes on.
  void create(const std::string& name, const std::string& network,
              const std::vector<std::string>& labels) {
    std::vector<std::string> args{"--name", name, "--network", network};
    for (const auto& l : labels) args.insert(args.end(), {"-l", l});
    ASSERT_FALSE(docker_.Create(args).empty());
  }

  // The default cluster's file lies directly in .vorlane, a named cluster's in a subdirectory of
  // that name, so dev gives .vorlane/dev/hosts.
  std::string hostsPath(const std::string& cluster = "default") const {
    return cluster == "default" ? home_.path() + "/.vorlane/hosts"
                                : home_.path() + "/.vorlane/" + cluster + "/hosts";
  }

  // Settings are layered: the sandbox's first, then env over them, then HOME, which a caller
  // therefore cannot change.
  ProcResult cli(const std::vector<std::string>& args,
                 std::map<std::string, std::string> env = {}) {
    ProcOptions o;
    docker_.ApplyTo(o);
    for (auto& [k, v] : env) o.env[k] = v;
    o.env["HOME"] = home_.path();
    // Keeps the tester's own settings out. CLUSTER_NAME is listed even when env sets it, so the
    // test that passes CLUSTER_NAME=dev depends on set values outlasting the unsetting.
    o.unsetEnv.insert(o.unsetEnv.end(), {"CLUSTER_NAME", "LOG_LEVEL"});
    o.timeout = std::chrono::seconds(90);
    return RunCli(args, o);
  }

  std::string inspect(const std::string& format, const std::string& name) {
    ProcResult r = docker_.Docker({"inspect", "-f", format, name});
    // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. A
    // container that does not exist therefore fails the test even where running() is expected to
    // be false.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  bool running(const std::string& name) { return inspect("{{.State.Running}}", name) == "true"; }
  std::string address(const std::string& name, const std::string& network = "vorlane") {
    // The network is looked up with index because a name such as vorlane-dev has a hyphen, which a
    // dotted template path cannot contain. The address is there only while the container runs.
    return inspect("{{(index .NetworkSettings.Networks \"" + network + "\").IPAddress}}", name);
  }
  // Turns StartedAt or FinishedAt into a number, so that the order of two events can be compared
  // with a plain less-than.
  long long at(const char* field, const std::string& name) {
    return nanos(inspect(std::string("{{.State.") + field + "}}", name));
  }

  // The lines after the unrelated ones, sorted: their order follows the
  // engine's listing order, which the file's meaning does not depend on.
  static std::set<std::string> addedLines(const std::string& text, const std::string& prefix) {
    // This check does not stop the function, so text may be shorter than prefix further down; the
    // min there keeps substr from throwing in that case.
    EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
    std::set<std::string> out;
    std::istringstream in(text.substr(std::min(prefix.size(), text.size())));
    for (std::string l; std::getline(in, l);) out.insert(l);
    return out;
  }

  DockerSandbox docker_;
  TempDir home_;
};

// Covers start, a second start, stop and a second stop on one set of containers. The stages are
// told apart by the engine's own start and finish times: add-ons, then gateway and runner, then
// services, and the reverse for stop.
TEST_F(LocalCluster, StartRunsEveryStageInOrderAndStopReversesIt) {
  makeDefaultCluster();
  makeDevCluster();
  WriteFileText(hostsPath(), kUnrelated);
  WriteFileText(hostsPath("dev"), "# dev\n");
  // A mode that a newly made file would not usually get, so the check after start notices if the
  // file was replaced without carrying its mode over.
  fs::permissions(hostsPath(), fs::perms(0640));

  ProcResult r = cli({"start"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");  // nothing is logged on success
  // The checks below use the positions: 0 is the add-on, 1 and 2 the gateway and the runner, 3 the
  // service, 4 its side container. The order between 1 and 2 is left open.
  const std::vector<std::string> order = {"vorlane--mydb", "vorlane-gateway", "vorlane-runner",
                                          "vorlane--orders-shop-v1",
                                          "vorlane--orders-shop-v1-side"};
  for (const auto& name : order) EXPECT_TRUE(running(name)) << name;
  // The add-on is compared with the earlier of gateway and runner, and the service with the later
  // one, so each stage has to be complete before the next begins.
  long long addon = at("StartedAt", order[0]),
            core = std::min(at("StartedAt", order[1]), at("StartedAt", order[2]));
  long long coreLast = std::max(at("StartedAt", order[1]), at("StartedAt", order[2]));
  EXPECT_LT(addon, core);
  EXPECT_LT(coreLast, at("StartedAt", order[3]));
  EXPECT_LT(at("StartedAt", order[3]), at("StartedAt", order[4]));

  const std::string runner = address("vorlane-runner");
  // Addresses are read after start because a container gets its address when it starts. The
  // runner's line carries its own name and the unversioned orders.shop, while orders.shop-v1
  // points at the service container itself.
  const std::set<std::string> expected = {
      address("vorlane--mydb") + " mydb.db.svc.cluster.local",
      address("vorlane-gateway") + " gateway.vorlane.svc.cluster.local",
      runner + " runner.vorlane.svc.cluster.local orders.shop.svc.cluster.local",
      address("vorlane--orders-shop-v1") + " orders.shop-v1.svc.cluster.local",
  };
  const std::string afterStart = ReadFileText(hostsPath());
  EXPECT_EQ(addedLines(afterStart, kUnrelatedAfter), expected) << afterStart;
  // The mask keeps the nine read, write and execute bits and drops the set-id and sticky ones.
  EXPECT_EQ(fs::status(hostsPath()).permissions() & fs::perms::all, fs::perms(0640));
  // The other cluster is left alone.
  EXPECT_EQ(ReadFileText(hostsPath("dev")), "# dev\n");
  for (const char* name : {"vorlane-dev-db--devdb", "vorlane-dev-gateway--1", "vorlane-dev-runner",
                           "vorlane-dev-billing--acme-v2"})
    EXPECT_FALSE(running(name)) << name;

  // Starting a running cluster changes nothing.
  r = cli({"start"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A start that merely appended would leave each entry twice; identical text shows that its
  // earlier lines are replaced or kept.
  EXPECT_EQ(ReadFileText(hostsPath()), afterStart);

  r = cli({"stop"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (const auto& name : order) EXPECT_FALSE(running(name)) << name;
  // The later finish of service and side container has to precede the earlier finish of gateway
  // and runner. The order within a stage is not checked.
  long long services = std::max(at("FinishedAt", order[3]), at("FinishedAt", order[4]));
  EXPECT_LT(services, std::min(at("FinishedAt", order[1]), at("FinishedAt", order[2])));
  EXPECT_LT(std::max(at("FinishedAt", order[1]), at("FinishedAt", order[2])),
            at("FinishedAt", order[0]));
  // stop leaves the entries in the file, so after it the names still point at the addresses of
  // stopped containers until the next start.
  EXPECT_EQ(ReadFileText(hostsPath()), afterStart);

  // Stopping a stopped cluster succeeds too.
  r = cli({"stop"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The cluster's containers bind-mount the hosts file: a running one reads
// every name that start wrote.
TEST_F(LocalCluster, ContainerBindMountingTheFileSeesEveryNewName) {
  makeDefaultCluster();
  WriteFileText(hostsPath(), kUnrelated);
  // A bind mount of a single file stays tied to the inode it was made with. If start wrote a new
  // file and renamed it into place, the reader would go on seeing the old text, so start has to
  // write in place. The hosts file must exist before this run, or Docker would make a directory at
  // that path.
  ASSERT_FALSE(
      docker_.Run({"--name", "reader", "-v", hostsPath() + ":/etc/cluster-hosts:ro"}).empty());
  ProcResult r = cli({"start"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string written = ReadFileText(hostsPath());
  for (const char* name : {"mydb.db.svc.cluster.local", "gateway.vorlane.svc.cluster.local",
                           "runner.vorlane.svc.cluster.local", "orders.shop.svc.cluster.local",
                           "orders.shop-v1.svc.cluster.local"})
    EXPECT_NE(written.find(name), std::string::npos) << name;
  ProcResult seen = docker_.Docker({"exec", "reader", "cat", "/etc/cluster-hosts"});
  ASSERT_EQ(seen.exitCode, 0) << seen.err;
  EXPECT_EQ(seen.out, written);
}

TEST_F(LocalCluster, ClusterNameSelectsOnlyThatCluster) {
  makeDefaultCluster();
  makeDevCluster();
  WriteFileText(hostsPath(), kUnrelated);
  WriteFileText(hostsPath("dev"), "# dev\n");

  // The flag and its environment variable.
  for (auto [args, env] :
       std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>>{
           {{"start", "--cluster-name", "dev"}, {}}, {{"start"}, {{"CLUSTER_NAME", "dev"}}}}) {
    // The second round starts a cluster that already runs. If the variable were ignored, it would
    // start the default cluster instead, and the checks on those containers below would fail.
    ProcResult r = cli(args, env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  for (const char* name : {"vorlane-dev-db--devdb", "vorlane-dev-gateway--1", "vorlane-dev-runner",
                           "vorlane-dev-billing--acme-v2"})
    EXPECT_TRUE(running(name)) << name;
  for (const char* name :
       {"vorlane--mydb", "vorlane-gateway", "vorlane-runner", "vorlane--orders-shop-v1"})
    EXPECT_FALSE(running(name)) << name;
  // Even the stale entries stay, as the default cluster's file is not touched at all.
  EXPECT_EQ(ReadFileText(hostsPath()), kUnrelated);
  const std::string runner = address("vorlane-dev-runner", "vorlane-dev");
  // The cluster name does not appear in the host names: gateway.vorlane is the same name in both
  // clusters, and only the separate hosts files keep them apart.
  EXPECT_EQ(
      addedLines(ReadFileText(hostsPath("dev")), "# dev\n"),
      (std::set<std::string>{
          address("vorlane-dev-db--devdb", "vorlane-dev") + " devdb.db.svc.cluster.local",
          address("vorlane-dev-gateway--1", "vorlane-dev") + " gateway.vorlane.svc.cluster.local",
          runner + " runner.vorlane.svc.cluster.local billing.acme.svc.cluster.local",
          address("vorlane-dev-billing--acme-v2", "vorlane-dev") +
              " billing.acme-v2.svc.cluster.local",
      }));

  ASSERT_TRUE(running("vorlane-dev-runner"));
  ProcResult r = cli({"stop", "--cluster-name", "dev"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"vorlane-dev-db--devdb", "vorlane-dev-gateway--1", "vorlane-dev-runner",
                           "vorlane-dev-billing--acme-v2"})
    EXPECT_FALSE(running(name)) << name;
}

// The stages are not undone on failure: the add-on is running and its name is written when the
// runner turns out to be missing, and the service is never reached.
TEST_F(LocalCluster, WithoutCoreContainersStartFailsAfterWritingTheAddOns) {
  makeDefaultCluster(/*withCore=*/false);
  WriteFileText(hostsPath(), kUnrelated);
  ProcResult r = cli({"start"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find(
                "Error: Unable to set ip address of runner. Did you run vorlane-cli setup once?\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(running("vorlane--mydb"));
  EXPECT_FALSE(running("vorlane--orders-shop-v1"));
  // Differs from kUnrelatedAfter in that the stale orders.shop line is still there: at this point
  // only the add-on's name has been replaced.
  EXPECT_EQ(ReadFileText(hostsPath()),
            "# local cluster\n127.0.0.1 localhost\n\n10.9.9.9\tstale.example # kept\n"
            "10.9.9.8 orders.shop.svc.cluster.local\n"
            "::1 ip6-localhost mydb.db.svc.cluster.local.example\n" +
                address("vorlane--mydb") + " mydb.db.svc.cluster.local\n");
}

// The file has to be checked before any container is touched, which is why the add-on must still
// be stopped.
TEST_F(LocalCluster, MissingHostsFileIsAnErrorAndIsNotCreated) {
  makeDefaultCluster();
  ProcResult r = cli({"start"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("Error: Unable to open hosts file\n"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(hostsPath()));
  EXPECT_FALSE(running("vorlane--mydb"));
}

TEST_F(LocalCluster, CompletionOffersRunningNamedClusters) {
  makeDevCluster();
  ASSERT_TRUE(docker_.CreateNetwork("vorlane"));
  // A default cluster's gateway (never offered), a stopped named gateway, and
  // the running one of dev.
  ASSERT_FALSE(
      docker_.Run({"--name", "vorlane-gateway--1", "--network", "vorlane", "-l", "service=gateway"})
          .empty());
  // Sits on the default network because this test makes no vorlane-qa network. It is created but
  // not started, so qa must not be offered.
  create("vorlane-qa-gateway--1", "vorlane", {"service=gateway"});
  ASSERT_EQ(docker_.Docker({"start", "vorlane-dev-gateway--1"}).exitCode, 0);
  for (const char* command : {"start", "stop"}) {
    // The last argument is the word being completed. The reply is one name per line and then the
    // line :0, which comes even when there are no names.
    ProcResult r = cli({"__complete", command, "--cluster-name", ""});
    EXPECT_EQ(r.out, "dev\n:0\n") << command << r.err;
  }
  ASSERT_EQ(docker_.Docker({"stop", "vorlane-dev-gateway--1"}).exitCode, 0);
  // With its gateway stopped, dev is no longer offered, though its containers still exist.
  EXPECT_EQ(cli({"__complete", "start", "--cluster-name", ""}).out, ":0\n");
}

// The engine found through TLS settings and contexts, as the docker program
// finds it; `stop` of a cluster without containers succeeds.
TEST(LocalClusterEngine, FoundThroughTlsAndContexts) {
  DockerSandbox docker({.tls = true});
  VORLANE_REQUIRE_DOCKER(docker);
  TempDir home;
  const std::string cfg = home.path() + "/cfg";
  // Writes a context the way the docker program stores it: meta.json under contexts/meta and the
  // certificates under contexts/tls, both in a directory named by the SHA-256 of the context name.
  // printf adds no newline, which would change the digest, and the first 64 characters of the
  // output are the digest in hex.
  auto context = [&](const std::string& name, const std::string& host, bool withTls) {
    // Named by the digest of the name, computed here by another program.
    std::string id =
        RunProcess("/bin/sh", {"-c", "printf %s \"$0\" | sha256sum", name}).out.substr(0, 64);
    fs::create_directories(cfg + "/contexts/meta/" + id);
    WriteFileText(
        cfg + "/contexts/meta/" + id + "/meta.json",
        "{\"Name\":\"" + name + "\",\"Endpoints\":{\"docker\":{\"Host\":\"" + host + "\"}}}");
    if (withTls) {
      std::string dir = cfg + "/contexts/tls/" + id + "/docker";
      fs::create_directories(dir);
      for (const char* f : {"ca.pem", "cert.pem", "key.pem"})
        fs::copy_file(docker.tlsCerts() + "/" + f, dir + "/" + f);
    }
  };
  context("box", docker.host(), false);
  context("tlsbox", docker.tlsHost(), true);
  // A second configuration directory that selects box through currentContext instead of a
  // variable. It shares the context metadata through a link but has no TLS directory, which box
  // does not need.
  fs::create_directories(home.path() + "/current");
  WriteFileText(home.path() + "/current/config.json", "{\"currentContext\": \"box\"}");
  fs::create_directories(home.path() + "/current/contexts");
  fs::create_symlink(cfg + "/contexts/meta", home.path() + "/current/contexts/meta");

  // error is a part of the expected standard error, not the whole text.
  struct Row {
    const char* label;
    std::map<std::string, std::string> env;
    std::string error;  // "" for success
  };
  // Success means that the engine was reached. In the last row the context named missing would be
  // an error if it were used, so success there shows that DOCKER_HOST comes first.
  const std::vector<Row> rows = {
      {"TLS with a client certificate",
       {{"DOCKER_HOST", docker.tlsHost()},
        {"DOCKER_TLS_VERIFY", "1"},
        {"DOCKER_CERT_PATH", docker.tlsCerts()}},
       ""},
      // As docker: no ca.pem in the configuration directory is an error before any request.
      {"TLS without the engine's CA",
       {{"DOCKER_HOST", docker.tlsHost()}, {"DOCKER_TLS_VERIFY", "1"}},
       "unable to resolve docker endpoint: open " + home.path() +
           "/.docker/ca.pem: no such file or directory"},
      {"plain HTTP to the TLS port",
       {{"DOCKER_HOST", docker.tlsHost()}},
       "Client sent an HTTP request to an HTTPS server"},
      {"DOCKER_CONTEXT", {{"DOCKER_CONFIG", cfg}, {"DOCKER_CONTEXT", "box"}}, ""},
      {"a TLS context", {{"DOCKER_CONFIG", cfg}, {"DOCKER_CONTEXT", "tlsbox"}}, ""},
      {"currentContext", {{"DOCKER_CONFIG", home.path() + "/current"}}, ""},
      {"unknown context",
       {{"DOCKER_CONFIG", cfg}, {"DOCKER_CONTEXT", "missing"}},
       "does not exist (no " + cfg + "/contexts/meta/"},
      {"DOCKER_HOST wins over the context",
       {{"DOCKER_HOST", docker.host()}, {"DOCKER_CONTEXT", "missing"}},
       ""},
  };
  for (const Row& row : rows) {
    ProcOptions o;
    o.env = row.env;
    o.env["HOME"] = home.path();
    // Each variable the row does not set is removed, so the tester's own Docker setup cannot
    // decide the outcome. HOME is moved for the same reason, and the row without a CA expects the
    // path under it.
    for (const char* v : {"DOCKER_HOST", "DOCKER_CONTEXT", "DOCKER_CONFIG", "DOCKER_TLS_VERIFY",
                          "DOCKER_CERT_PATH", "DOCKER_API_VERSION", "CLUSTER_NAME"})
      if (!row.env.count(v)) o.unsetEnv.push_back(v);
    o.timeout = std::chrono::seconds(60);
    ProcResult r = RunCli({"stop"}, o);
    if (row.error.empty()) {
      EXPECT_EQ(r.exitCode, 0) << row.label << ": " << r.err;
    } else {
      EXPECT_EQ(r.exitCode, 255) << row.label;
      EXPECT_NE(r.err.find(row.error), std::string::npos) << row.label << ": " << r.err;
    }
  }
}

TEST(LocalClusterEngine, UnreachableEngineNamesTheEndpoint) {
  TempDir home;
  ProcOptions o;
  // The socket lies in a fresh temporary directory where nothing creates it, so connecting has to
  // fail.
  o.env = {{"HOME", home.path()}, {"DOCKER_HOST", "unix://" + home.path() + "/none.sock"}};
  o.unsetEnv = {"DOCKER_CONTEXT", "DOCKER_CONFIG", "DOCKER_TLS_VERIFY", "DOCKER_CERT_PATH",
                "DOCKER_API_VERSION"};
  for (const char* command : {"start", "stop"}) {
    ProcResult r = RunCli({command}, o);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(
        r.err.find("Cannot connect to the Docker engine at unix://" + home.path() + "/none.sock"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Error: Unable to initialize docker client\n"), std::string::npos)
        << r.err;
    // Completion stays quiet.
    ProcResult c = RunCli({"__complete", command, "--cluster-name", ""}, o);
    // A shell calls completion while the user types, so a missing engine gives an empty list and
    // exit code 0 instead of an error.
    EXPECT_EQ(c.out, ":0\n");
    EXPECT_EQ(c.exitCode, 0);
  }
}

}  // namespace
}  // namespace vorlane::testing
