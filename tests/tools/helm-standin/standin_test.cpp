// The helm stand-in keeps to helm's command line, output and error texts.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/helm_standin.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

class HelmStandinTest : public ::testing::Test {
 protected:
  HelmStandinTest() {
    ChartSpec spec;
    // The characters <, > and & serve the JSON escaping check, and the comment line serves "show
    // values", which must return the file's text.
    spec.values = "# defaults\nadmin:\n  username: a<b>&c\n";
    chart_ = MakeChart(dir_.path(), spec);
    WriteFileText(dir_.file("v.yaml"), "a: 1\nnested:\n  x: 1\n");
    WriteFileText(dir_.file("w.json"), R"({"nested":{"y":2},"b":"two"})");
  }
  ProcResult helm(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                  std::string input = "") {
    return helm_.helm(args, std::move(env), std::move(input));
  }
  TempDir dir_;
  HelmStandin helm_;
  std::string chart_;
};

// Takes one namespace through install, get, status, show, upgrade and list. The order matters:
// later checks build on r1 and r2, and r1 is at revision 2 because of the single upgrade.
TEST_F(HelmStandinTest, ReleaseJsonFollowsHelmsConventions) {
  auto r = helm({"install", "r1", chart_, "-n", "vorlane", "-f",
                 dir_.file("v.yaml") + "," + dir_.file("w.json"), "--output", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // One compact line, keys sorted, HTML-safe escapes.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  // The raw text is searched because parsing turns the escapes back into <, > and &, which would
  // hide a missing escape.
  EXPECT_NE(r.out.find(R"("username":"a\u003cb\u003e\u0026c")"), std::string::npos) << r.out;
  // Sorted keys put "chart" first in the release and "files" first in the chart.
  EXPECT_TRUE(r.out.starts_with(R"({"chart":{"files":)")) << r.out.substr(0, 60);
  auto release = json::parse(r.out);
  // "a" and "x" come from v.yaml, "b" and "y" from w.json: the second file adds to "nested" and
  // does not replace it.
  EXPECT_EQ(release["config"], (json{{"a", 1}, {"b", "two"}, {"nested", {{"x", 1}, {"y", 2}}}}));
  EXPECT_EQ(release["version"], 1);
  EXPECT_EQ(release["info"]["description"], "Install complete");
  EXPECT_EQ(release["info"]["status"], "deployed");
  // The time differs from run to run, so just its shape is checked: an optional fraction, then Z
  // or a numeric offset such as +01:00.
  EXPECT_TRUE(
      std::regex_match(release["info"]["last_deployed"].get<std::string>(),
                       std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d))")));
  EXPECT_EQ(release["chart"]["values"]["admin"]["username"], "a<b>&c");
  EXPECT_FALSE(release.contains("deployedNanos"));

  // No user values: no config key; get values says null.
  auto bare = helm({"install", "r2", chart_, "-n", "vorlane", "-o", "json"});
  ASSERT_EQ(bare.exitCode, 0) << bare.err;
  EXPECT_FALSE(json::parse(bare.out).contains("config"));
  // Without --all the command reports user-supplied values, of which r2 has none; --all brings in
  // the chart's defaults.
  EXPECT_EQ(helm({"get", "values", "r2", "-n", "vorlane", "-o", "json"}).out, "null\n");
  EXPECT_EQ(json::parse(helm({"get", "values", "r2", "-n", "vorlane", "-o", "json", "--all"}).out),
            (json{{"admin", {{"username", "a<b>&c"}}}}));
  auto status = json::parse(helm({"status", "r1", "-n", "vorlane", "-o", "json"}).out);
  EXPECT_FALSE(status.contains("chart"));
  // Two newlines end the expected text: one from the values file, the other added by the command.
  EXPECT_EQ(helm({"show", "values", chart_}).out, "# defaults\nadmin:\n  username: a<b>&c\n\n");

  auto upgraded = helm({"upgrade", "r1", chart_, "-n", "vorlane", "-o", "json"});
  ASSERT_EQ(upgraded.exitCode, 0) << upgraded.err;
  EXPECT_EQ(json::parse(upgraded.out)["version"], 2);
  EXPECT_EQ(json::parse(upgraded.out)["info"]["description"], "Upgrade complete");
  auto listed = json::parse(helm({"list", "-n", "vorlane", "-o", "json"}).out);
  ASSERT_EQ(listed.size(), 2u);
  // The revision is a string in a listing, while the release JSON above gives its version as a
  // number.
  EXPECT_EQ(listed[0]["revision"], "2");
  EXPECT_EQ(listed[0]["chart"], "vorlane-0.21.5");
  EXPECT_EQ(listed[0]["app_version"], "0.21.5");
}

// As helm reads them: "-" is standard input, and after "--" every word is
// positional, so a name that looks like a flag is refused as a name.
TEST_F(HelmStandinTest, ValuesFromStandardInputAndNamesAfterTheFlags) {
  auto r = helm({"install", "-n", "vorlane", "--values", "-", "-o", "json", "--", "r1", chart_}, {},
                R"({"a":{"b":1}})");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["config"], (json{{"a", {{"b", 1}}}}));
  // The recorded call keeps the text read from standard input, with "-" as its path.
  EXPECT_EQ(helm_.calls().back()["values"],
            (json{{{"path", "-"}, {"content", R"({"a":{"b":1}})"}}}));
  // The word -r1 gets as far as the release lookup here, while below, without "--", flag parsing
  // rejects it.
  auto dashed = helm({"uninstall", "-n", "vorlane", "--", "-r1"});
  EXPECT_EQ(dashed.exitCode, 1);
  EXPECT_EQ(dashed.err, "Error: uninstall: Release not loaded: -r1: release: not found\n");
  auto flag = helm({"uninstall", "-n", "vorlane", "-r1"});
  EXPECT_EQ(flag.err, "Error: unknown shorthand flag: 'r' in -r1\n");
}

// Runs a table of failing commands that must exit with 1, print nothing on standard output and
// give the listed text on standard error. "taken" is installed first because the name reuse row
// and the closing uninstall need it.
TEST_F(HelmStandinTest, ErrorsAndExitStatusesAreHelms) {
  ASSERT_EQ(helm({"install", "taken", chart_}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // An empty text skips this comparison; exit status and empty output are still checked.
    std::string err;
  };
  // The 54-letter name is one over the limit of 53 quoted in the Bad_Name message. A row's env
  // applies to its own run, for example to make list fail with the text "boom".
  const Case cases[] = {
      {{"install", "taken", chart_},
       {},
       "Error: INSTALLATION FAILED: cannot re-use a name that is still in use\n"},
      {{"install", "Bad_Name", chart_},
       {},
       "Error: INSTALLATION FAILED: release name \"Bad_Name\": invalid release name, must match "
       "regex "
       "^[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*$ and the length must not "
       "be longer than 53\n"},
      {{"install", std::string(54, 'a'), chart_}, {}, ""},
      {{"install", "x", chart_, "-n", "nowhere"},
       {},
       "Error: INSTALLATION FAILED: create: failed to create: namespaces \"nowhere\" not found\n"},
      {{"upgrade", "ghost", chart_},
       {},
       "Error: UPGRADE FAILED: \"ghost\" has no deployed releases\n"},
      {{"uninstall", "ghost"},
       {},
       "Error: uninstall: Release not loaded: ghost: release: not found\n"},
      {{"status", "ghost"}, {}, "Error: release: not found\n"},
      {{"get", "values", "ghost"}, {}, "Error: release: not found\n"},
      {{"list"}, {{"HELM_DRIVER", "x"}}, "Error: unknown driver \"x\"\n"},
      {{"get", "metadata", "taken"},
       {{"HELM_STANDIN_VERSION", "3.12.0"}},
       "Error: unknown command \"metadata\" for \"helm get\"\n"},
      {{"list"}, {{"HELM_STANDIN_FAIL", "list=boom"}}, "Error: boom\n"},
      {{"list", "--bogus"}, {}, "Error: unknown flag: --bogus\n"},
  };
  for (const auto& c : cases) {
    // The modulo keeps the index in range: a one-word row such as {"list"} gives 1 % 1 = 0 and
    // repeats that word, a three-word row gives 1 % 3 = 1.
    SCOPED_TRACE(c.args[0] + " " + c.args[1 % c.args.size()]);
    auto r = helm(c.args, c.env);
    // EXPECT rather than ASSERT, so one wrong row does not keep the others from running.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
  }
  auto gone = helm({"uninstall", "taken"});
  EXPECT_EQ(gone.exitCode, 0);
  EXPECT_EQ(gone.out, "release \"taken\" uninstalled\n");
}

// Fills namespaces a and b with the same three names, one deployed, one failed and one pending,
// then checks which of them different flags select.
TEST_F(HelmStandinTest, ListSelectsByStateAndNamespace) {
  for (const char* ns : {"a", "b"}) {
    for (const char* name : {"dep", "bad", "wip"})
      ASSERT_EQ(helm({"install", name, chart_, "-n", ns, "--create-namespace"}).exitCode, 0);
    helm_.setStatus("bad", ns, "failed");
    helm_.setStatus("wip", ns, "pending-upgrade");
  }
  // Reduces a listing to "namespace/name" strings in printed order, so the comparisons below check
  // order as well as selection.
  auto names = [&](std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.end(), {"-o", "json"});
    auto r = helm(args, env);
    // ASSERT macros return void, so a lambda that returns a value has to use EXPECT.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> out;
    for (const auto& item : json::parse(r.out))
      out.push_back(item["namespace"].get<std::string>() + "/" + item["name"].get<std::string>());
    return out;
  };
  using V = std::vector<std::string>;
  // With no state flag, deployed and failed releases are listed and the pending wip is left out.
  EXPECT_EQ(names({"list", "-n", "a"}), (V{"a/bad", "a/dep"}));
  EXPECT_EQ(names({"list"}, {{"HELM_NAMESPACE", "b"}}), (V{"b/bad", "b/dep"}));
  EXPECT_EQ(names({"list", "-n", "a", "--deployed"}), (V{"a/dep"}));
  EXPECT_EQ(names({"list", "-n", "a", "--failed"}), (V{"a/bad"}));
  // Two state flags select the union. Across namespaces the order is by name first, so both "bad"
  // entries come before both "dep" entries.
  EXPECT_EQ(names({"list", "-A", "--deployed", "--failed"}),
            (V{"a/bad", "b/bad", "a/dep", "b/dep"}));
  // Without a namespace option or variable the listing does not reach a or b, so it is empty.
  EXPECT_EQ(names({"list"}), V{});
}

}  // namespace
}  // namespace vorlane::testing
