// The helm driver in-process: against a fake runner where helm's replies are
// the point, and against the helm stand-in where its state is.
#include "cmd/utils/helm/helm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/support/fake_runner.h"
#include "tests/support/helm_standin.h"
#include "tests/support/pty_runner.h"
#include "tests/support/scoped_env.h"

namespace vorlane::utils {
namespace {

using nlohmann::json;
using testing::FakeRunner;
using testing::ScopedRunner;

using testing::ScopedEnv;

TEST(HelmChartURL, AppendsTheArchiveOfTheLastPiece) {
  // The archive is named after the text behind the last slash. A base that ends in a slash has an
  // empty last piece, which gives "//-0.21.5.tgz"; a base without a slash, such as "mongo", is
  // itself the last piece.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"https://charts.example/vorlane/helm/vorlane", "0.21.5"},
       "https://charts.example/vorlane/helm/vorlane/vorlane-0.21.5.tgz"},
      {{"https://charts.example/vorlane/helm/", "0.21.5"},
       "https://charts.example/vorlane/helm//-0.21.5.tgz"},
      {{"mongo", "0.1.0"}, "mongo/mongo-0.1.0.tgz"},
  };
  for (const auto& [in, want] : cases)
    EXPECT_EQ(GetHelmChartDownloadURL(in.first, in.second), want);

  // Both trailing slashes are cut, so that a path can be joined on with a single one.
  ScopedEnv repo("VORLANE_CHART_REPO", "http://127.0.0.1:1/base//");
  EXPECT_EQ(ChartRepoURL(), "http://127.0.0.1:1/base");
  ::unsetenv("VORLANE_CHART_REPO");
  // Removing the variable takes effect at the next call, so the value is read anew each time and
  // not kept from the first one.
  EXPECT_EQ(ChartRepoURL(), kDefaultChartRepo);
  EXPECT_TRUE(std::string(kDefaultChartRepo).starts_with("https://"));
  EXPECT_TRUE(std::string(kDefaultChartRepo).ends_with("/vorlane/helm"));
}

// helm in the fake runner: its path is whatever FindProgram gives for "true".
class HelmFake : public ::testing::Test {
 protected:
  // The driver needs a program that exists, and "true" is found on practically any Unix system. It
  // is not started, since the fake runner gives the answers.
  HelmFake() : helm_("VORLANE_HELM", "true") {}
  // Looked up afresh because the path differs between systems; the expected command lines must
  // hold the same full path that the driver finds.
  std::string program() const { return *process::FindProgram("true"); }
  ScopedEnv helm_;
  ScopedRunner runner_;
};

TEST_F(HelmFake, FailuresCarryHelmsOwnMessage) {
  // The first number is the exit status and the last text is standard error. From the "Error: "
  // line on, the text is kept without that prefix, up to the debug line, and warnings before it
  // are dropped. Without such a line the message is the exit status plus the last line of standard
  // error, or the status alone when there is no text.
  const std::pair<process::Outcome, std::string> cases[] = {
      {{1, 0, "", "WARNING: kubeconfig is group-readable\nError: UPGRADE FAILED: boom\n"},
       "UPGRADE FAILED: boom"},
      // The reason is on the lines below the first; debug lines after it are not.
      {{1, 0, "",
        "Error: INSTALLATION FAILED: 2 errors occurred:\n\t* ConfigMap \"x\" is invalid\n\t* "
        "Secret \"y\" is invalid\n\nhelm.go:84: [debug] 2 errors occurred:\n\t* ConfigMap\n"},
       "INSTALLATION FAILED: 2 errors occurred:\n\t* ConfigMap \"x\" is invalid\n\t* Secret \"y\" "
       "is invalid"},
      {{2, 0, "", "panic: something\ngoroutine 1\n"},
       "helm failed with exit status 2: goroutine 1"},
      {{137, 9, "", ""}, "helm failed with exit status 137"},
  };
  for (const auto& [outcome, message] : cases) {
    // Expect sets the exact command line and the outcome to return for it. The "--" keeps a
    // release name that starts with a dash from being read as an option.
    runner_->Expect({program(), "uninstall", "--namespace", "db", "--", "r"}, outcome);
    auto s = HelmUninstall("r", "db");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, message);
  }
  // This is helm failing to start, not helm failing. The runner's message comes through without
  // the exit status text used above.
  runner_->ExpectError({program(), "get", "values", "--output", "json", "--", "r"},
                       Error("cannot start helm: Permission denied"));
  auto g = HelmGet("r");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().message, "cannot start helm: Permission denied");
  // Exit status 0 is not enough: output that does not parse as JSON is a failure too.
  runner_->Expect({program(), "get", "values", "--output", "json", "--", "r"},
                  {0, 0, "not json", ""});
  EXPECT_FALSE(HelmGet("r"));
}

TEST_F(HelmFake, InstallHandsTheValuesOnStandardInputAndNamesAfterTheFlags) {
  testing::TempDir dir;
  std::string chart = testing::MakeChart(dir.path());
  // The release is called "-db" to show that it comes after "--", where helm cannot take it for a
  // flag. The "-" after --values makes helm read the values from standard input, which keeps the
  // password out of the command line that other users can see in a process list.
  runner_->Expect({program(), "install", "--namespace", "db", "--create-namespace", "--devel",
                   "--values", "-", "--output", "json", "--", "-db", chart},
                  {0, 0, R"({"name":"-db"})", ""},
                  [](const std::vector<std::string>&, const process::Options& options) {
                    // The hook sees what the command line does not show: the JSON on standard
                    // input, the separate process group and the limit on the output.
                    EXPECT_EQ(options.input, R"({"password":"s3cret"})");
                    EXPECT_TRUE(options.ownProcessGroup);
                    EXPECT_EQ(options.maxOutputBytes, process::kMaxOutputBytes);
                  });
  // The empty third argument is the download address, which is not needed with a local chart.
  auto r = HelmInstall("-db", chart, "", "db", {{"password", "s3cret"}});
  ASSERT_TRUE(r) << r.error().message;
}

TEST_F(HelmFake, ListKeepsHelmsOrderAndFindsChartNames) {
  // Of these four releases "a" must be dropped, because its namespace does not contain "vorlane";
  // "b" stays, as "my-vorlane" does. "c" has no chart to name.
  const std::string listed =
      R"([{"name":"z","namespace":"vorlane","revision":"2","updated":"u1","status":"failed","chart":"vorlane-0.21.5","app_version":"0.21.5"},)"
      R"({"name":"a","namespace":"default","revision":"1","updated":"u2","status":"deployed","chart":"x-1.0.0","app_version":""},)"
      R"({"name":"b","namespace":"my-vorlane","revision":"1","updated":"u3","status":"deployed","chart":"my-2-chart-1.0.0-rc-1","app_version":"2"},)"
      R"({"name":"c","namespace":"vorlane","revision":"1","updated":"-","status":"deployed","chart":"MISSING","app_version":""}])"
      "\n";
  runner_->Expect(
      {program(), "list", "--all-namespaces", "--deployed", "--failed", "--output", "json"},
      {0, 0, listed, ""});
  // Metadata is asked for z and b only. There is no expected run for the dropped "a", nor for "c",
  // whose chart is MISSING and whose name is left empty.
  runner_->Expect(
      {program(), "get", "metadata", "--namespace", "vorlane", "--output", "json", "--", "z"},
      {0, 0, R"({"chart":"vorlane","version":"0.21.5","appVersion":"0.21.5"})", ""});
  // helm before 3.13: the name comes from the list's text.
  runner_->Expect(
      {program(), "get", "metadata", "--namespace", "my-vorlane", "--output", "json", "--", "b"},
      {1, 0, "", "Error: unknown command \"metadata\" for \"helm get\"\n"});
  auto list = HelmList("vorlane", true);
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 3u);
  // The order is the one helm listed, not by name. For b the name is cut out of
  // "my-2-chart-1.0.0-rc-1": cutting at the first dash before a digit would give "my", and at the
  // last dash "my-2-chart-1.0.0-rc". The version begins at "1.0.0", which leaves "my-2-chart".
  const std::tuple<std::string, std::string, std::string, std::string, std::string> want[] = {
      {"z", "vorlane", "failed", "vorlane", "0.21.5"},
      {"b", "my-vorlane", "deployed", "my-2-chart", "2"},
      {"c", "vorlane", "deployed", "", ""},
  };
  for (size_t i = 0; i < 3; ++i) {
    const auto& r = (*list)[i];
    EXPECT_EQ(std::tie(r.name, r.ns, r.status, r.chart.name, r.chart.appVersion), want[i]);
  }

  // Without chart names there is one helm run and no chart name.
  runner_->Expect(
      {program(), "list", "--all-namespaces", "--deployed", "--failed", "--output", "json"},
      {0, 0, listed, ""});
  auto cheap = HelmList("vorlane");
  ASSERT_TRUE(cheap);
  ASSERT_EQ(cheap->size(), 3u);
  EXPECT_EQ((*cheap)[0].chart.name, "");
  // The app version is part of the list's own output, so it is there even without the extra runs.
  EXPECT_EQ((*cheap)[0].chart.appVersion, "0.21.5");

  // Any other failure of get metadata is the list's failure.
  runner_->Expect(
      {program(), "list", "--all-namespaces", "--deployed", "--failed", "--output", "json"},
      {0, 0, listed, ""});
  // The exit status is 1, as in the reply of the older helm above, so only the text tells the two
  // apart. The list stops at z and asks nothing about b.
  runner_->Expect(
      {program(), "get", "metadata", "--namespace", "vorlane", "--output", "json", "--", "z"},
      {1, 0, "", "Error: release: not found\n"});
  auto failed = HelmList("vorlane", true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "release: not found");
}

// The real runner and the helm stand-in.
class HelmStandinDriver : public ::testing::Test {
 protected:
  // state_ reads standin_.dir(), so standin_ must stay declared before it. The chart is made in
  // the body, when dir_ already exists.
  HelmStandinDriver()
      : helm_("VORLANE_HELM", testing::HelmStandinPath()),
        state_("HELM_STANDIN_STATE", standin_.dir()) {
    chart_ = testing::MakeChart(dir_.path());
  }
  testing::TempDir dir_;
  testing::HelmStandin standin_;
  ScopedEnv helm_, state_;
  std::string chart_;
};

TEST_F(HelmStandinDriver, OnlyNamespacesOtherThanTheKnownOneAreCreated) {
  // Only "default" exists at first, so both installs below name a namespace that is not there yet.
  standin_.setState({{"namespaces", {"default"}}, {"releases", json::array()}});
  auto db = HelmInstall("postgres", chart_, "", "db", {{"name", "postgres"}});
  ASSERT_TRUE(db) << db.error().message;
  // The result describes the chart and not the release: its name is "vorlane" although the release
  // is "postgres", and its values hold the chart's own defaults, which were not passed in.
  EXPECT_EQ(db->name, "vorlane");
  EXPECT_EQ(db->values["admin"]["username"], "chart-admin");
  // For "vorlane" the driver leaves out --create-namespace, and the install fails because nobody
  // made that namespace.
  auto vorlane = HelmInstall("vorlane-x", chart_, "", "vorlane", json::object());
  ASSERT_FALSE(vorlane);
  auto argvs = standin_.argvs();
  ASSERT_EQ(argvs.size(), 2u);
  auto has = [](const std::vector<std::string>& argv) {
    return std::find(argv.begin(), argv.end(), "--create-namespace") != argv.end();
  };
  EXPECT_TRUE(has(argvs[0]));
  EXPECT_FALSE(has(argvs[1]));
  EXPECT_EQ(standin_.state()["namespaces"], (json{"default", "db"}));

  auto gone = HelmUninstall("postgres", "db");
  ASSERT_TRUE(gone) << gone.error().message;
  // Removing a release twice is an error, so a caller that wants it to count as done has to handle
  // this message.
  auto again = HelmUninstall("postgres", "db");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "uninstall: Release not loaded: postgres: release: not found");
}

TEST_F(HelmStandinDriver, ArchivesFromALocalPathOrADownloadAreLoaded) {
  testing::TempDir repo;
  std::filesystem::create_directories(repo.file("vorlane/helm/vorlane"));
  testing::PackChart(chart_, repo.file("vorlane/helm/vorlane/vorlane-0.21.5.tgz"));
  testing::ChartServer server(repo.path());
  const std::string url = server.url() + "/vorlane/helm/vorlane/vorlane-0.21.5.tgz";
  // Each pair gives one source, a local archive or an address, and leaves the other empty.
  for (const auto& [local, from] : std::vector<std::pair<std::string, std::string>>{
           {repo.file("vorlane/helm/vorlane/vorlane-0.21.5.tgz"), ""}, {"", url}}) {
    auto made = CreateChart(local, from);
    ASSERT_TRUE(made) << made.error().message;
    auto values = HelmShowValues(made->first, made->second);
    ASSERT_TRUE(values) << values.error().message;
    // The values come back with one line break more than the text the chart was made from.
    EXPECT_EQ(*values, std::string(testing::kPlatformChartValues) + "\n");
    if (!from.empty()) {
      // The download lives in a private directory that goes with the chart.
      std::string dir = made->second.dir->path();
      // The comparison is exact: the owner has all rights, and the group and others have none.
      EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_all);
      // Assigning an error destroys the chart held in the result and with it the owner of the
      // directory. The path was copied before, so it can still be checked.
      made = Fail("dropped");
      EXPECT_FALSE(std::filesystem::exists(dir));
    }
  }
  // One request in all: the local archive does not touch the server, and showing the values of a
  // downloaded chart does not fetch it again.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/vorlane/helm/vorlane/vorlane-0.21.5.tgz"}));
}

// The download line on a terminal: "received / total" when the server announces the size,
// and cut to the terminal's width, where the name gives way, the amounts stay and the line
// keeps off the last column.
TEST(HelmDownload, ShowsProgressOnATerminalWithinItsWidth) {
  // An empty `absent` means there is nothing to look for in that row.
  struct Case {
    unsigned short cols;
    std::string shown, absent;
  };
  // The full line is 44 characters long and fits into 80 columns. At 34 the name shrinks to
  // "vorl...", which makes 33 characters and leaves the last column free. The line starts by going
  // back to column one and clearing what was there, so each update overwrites the one before. The
  // test chart is too small to show more than 0.0 MB.
  const Case cases[] = {
      {80, "\r\033[KDownloading vorlane-0.21.5.tgz: 0.0 / 0.0 MB", ""},
      {34, "\r\033[KDownloading vorl...: 0.0 / 0.0 MB\r\n", "Downloading vorlane-0.21.5.tgz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cols);
    testing::TempDir dir, repo, home;
    testing::HelmStandin standin;
    std::filesystem::create_directories(repo.file("vorlane/helm/vorlane"));
    testing::PackChart(testing::MakeChart(dir.path()),
                       repo.file("vorlane/helm/vorlane/vorlane-0.21.5.tgz"));
    testing::ChartServer server(repo.path());
    test::PtyRunner pty;
    // The program runs on a pseudo-terminal of the given width and takes its chart from the local
    // server through VORLANE_CHART_REPO, so nothing is fetched from outside.
    ASSERT_TRUE(pty.Start(
        {.argv = {testing::CliPath(), "setup", "--get-defaults"},
         .env = {"VORLANE_HELM=" + testing::HelmStandinPath(),
                 "HELM_STANDIN_STATE=" + standin.dir(),
                 "VORLANE_CHART_REPO=" + server.url() + "/vorlane/helm", "HOME=" + home.path()},
         .cols = c.cols}))
        << pty.error();
    auto status = pty.Wait(std::chrono::seconds(20));
    ASSERT_TRUE(status);
    // A substring is enough, as the output may hold several updates of the line and the command's
    // own result after them.
    EXPECT_NE(pty.Output().find(c.shown), std::string::npos) << pty.Output();
    if (!c.absent.empty()) {
      EXPECT_EQ(pty.Output().find(c.absent), std::string::npos);
    }
    // This text comes from the chart's default values, so the command went on to print them after
    // the download.
    EXPECT_NE(pty.Output().find("chart-pass-123"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorlane::utils
