// list and inspect as processes against the helm stand-in.
#include <gtest/gtest.h>

#include "lib/yaml/yaml.h"
#include "tests/cmd/modules/operations/cluster_fixture.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// The order matters: the tests address cells by these positions, 0 for the id up to 5 for the app
// version.
const std::vector<std::string> kHeader{"CLUSTER ID", "NAMESPACE", "UPDATED",
                                       "STATUS",     "CHART",     "APP VERSION"};

// The cells of a bordered table's rows (header first), checking its frame.
std::vector<std::vector<std::string>> cellsOf(const std::string& table) {
  // Expects a rule, the header, a rule, the rows and a closing rule. A table without rows
  // therefore has four lines and yields the header alone.
  std::vector<std::string> lines;
  std::stringstream ss(table);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  EXPECT_GE(lines.size(), 4u) << table;
  // EXPECT does not stop the function, so this return keeps lines[2] and lines.back() below within
  // bounds.
  if (lines.size() < 4) return {};
  std::regex rule("-+");
  EXPECT_TRUE(std::regex_match(lines[0], rule) && lines[0] == lines[2] && lines[0] == lines.back())
      << table;
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    if (i == 2) continue;
    const std::string& l = lines[i];
    EXPECT_TRUE(l.starts_with("| ") && l.ends_with(" |")) << l;
    EXPECT_EQ(l.size(), lines[0].size()) << "rule and row differ in length:\n" << table;
    std::vector<std::string> cells;
    // Drops the two border characters at each end, then splits at the inner bars: "| a  | b |"
    // becomes "a  | b" and, after trimming, the cells "a" and "b".
    std::stringstream cs(l.substr(2, l.size() - 4));
    for (std::string cell; std::getline(cs, cell, '|');) {
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
      cells.push_back(cell);
    }
    rows.push_back(cells);
  }
  return rows;
}

using ClusterList = ClusterCli;

TEST_F(ClusterList, RowsOfDeployedAndFailedReleasesInNamespacesHoldingVorlane) {
  // Having no releases is not an error: the header is still printed.
  auto empty = cli({"list"});
  ASSERT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(cellsOf(empty.out), (std::vector<std::vector<std::string>>{kHeader}));

  seedRelease("vorlane-b", "vorlane");
  seedRelease("vorlane-a", "my-vorlane");
  seedRelease("vorlane-c", "vorlane-x");
  // This one is to be left out for its namespace, and "pending" for its status once that is set
  // below. Of six releases four remain, which with the header makes five rows.
  seedRelease("in-default", "default");
  seedRelease("pending", "vorlane");
  seedRelease("upgraded", "vorlane");
  helm_.setStatus("vorlane-c", "vorlane-x", "failed");
  helm_.setStatus("pending", "vorlane", "pending-install");
  // Gives the release a second revision; it must still show up as a single, deployed row.
  auto upgrade = helm_.helm({"upgrade", "upgraded", chartDir_, "-n", "vorlane"});
  ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err;
  // seedRelease clears its own calls, but the direct upgrade was recorded too and would upset the
  // count of helm calls below.
  helm_.clearCalls();

  auto r = cli({"list", "ignored-argument"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto rows = cellsOf(r.out);
  ASSERT_EQ(rows.size(), 5u) << r.out;
  EXPECT_EQ(rows[0], kHeader);
  // Sorted by release name, not by namespace or by the order of seeding.
  const std::pair<std::string, std::string> expected[] = {{"upgraded", "vorlane"},
                                                          {"vorlane-a", "my-vorlane"},
                                                          {"vorlane-b", "vorlane"},
                                                          {"vorlane-c", "vorlane-x"}};
  // The way Go prints a time, such as "2024-01-02 03:04:05.123 +0000 UTC"; the fraction is
  // optional.
  std::regex goTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d+)? [+-]\d{4} \S+)");
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].first);
    ASSERT_EQ(rows[i + 1].size(), 6u);
    EXPECT_EQ(rows[i + 1][0], expected[i].first);
    EXPECT_EQ(rows[i + 1][1], expected[i].second);
    EXPECT_TRUE(std::regex_match(rows[i + 1][2], goTime)) << rows[i + 1][2];
    // Index 3 is vorlane-c, whose status was set to failed above.
    EXPECT_EQ(rows[i + 1][3], i == 3 ? "failed" : "deployed");
    EXPECT_EQ(rows[i + 1][4], "vorlane");
    EXPECT_EQ(rows[i + 1][5], cmd::kVersion);
  }
  // One list across namespaces, then the chart's parts of each release.
  auto argvs = helm_.argvs();
  // One list and one metadata call for each of the four rows shown; the releases left out cost no
  // call.
  ASSERT_EQ(argvs.size(), 5u);
  EXPECT_EQ(argvs[0], (std::vector<std::string>{"list", "--all-namespaces", "--deployed",
                                                "--failed", "--output", "json"}));
  EXPECT_EQ(argvs[1], (std::vector<std::string>{"get", "metadata", "--namespace", "vorlane",
                                                "--output", "json", "--", "upgraded"}));

  // helm before 3.13 has no "get metadata": the name comes from the list's chart text.
  auto old = cli({"list"}, {{"HELM_STANDIN_VERSION", "3.12.3"}});
  ASSERT_EQ(old.exitCode, 0) << old.err;
  auto oldRows = cellsOf(old.out);
  ASSERT_EQ(oldRows.size(), 5u);
  EXPECT_EQ(oldRows[1][4], "vorlane");
  EXPECT_EQ(oldRows[1][5], cmd::kVersion);

  // When the list fails, helm's message becomes the error and not even a table header reaches
  // standard output.
  auto failing = cli({"list"}, {{"HELM_STANDIN_FAIL", "list=Kubernetes cluster unreachable"}});
  expectFailed(failing, "Kubernetes cluster unreachable");
  EXPECT_EQ(failing.out, "");
}

using ClusterInspect = ClusterCli;

TEST_F(ClusterInspect, PrintsTheUserSuppliedValuesOfACluster) {
  auto none = cli({"inspect"});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "info vorlane cluster not found, setup a new cluster using the setup command\n");

  seedRelease("vorlane-a", "vorlane");  // no user values
  seedRelease("vorlane-b", "my-vorlane",
              R"({"clusterId":"vorlane-b","admin":{"password":"x<y"},"list":[1,"two"]})");
  // By name this would sort ahead of vorlane-a, but its namespace keeps it out of the list, so
  // inspect without a name still picks vorlane-a.
  seedRelease("elsewhere", "default", R"({"clusterId":"elsewhere"})");
  // Keys come out sorted although clusterId was seeded first, and the "<" is neither escaped nor
  // quoted. The YAML ends with its own newline and a blank line follows it.
  const std::string bValues =
      "admin:\n  password: x<y\nclusterId: vorlane-b\nlist:\n- 1\n- two\n\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  // Only exactly one argument names a cluster. With two, even an existing first name is ignored
  // and the first listed cluster is shown.
  const Case cases[] = {
      {"the first listed cluster, installed with no values", {"inspect"}, "{}\n\n"},
      {"a named cluster, in its own namespace", {"inspect", "vorlane-b"}, bValues},
      {"two arguments: the first listed cluster", {"inspect", "vorlane-b", "x"}, "{}\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = cli(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // A failing list fails the inspection of the first cluster only.
  const std::map<std::string, std::string> noList{{"HELM_STANDIN_FAIL", "list=forbidden"}};
  expectFailed(cli({"inspect"}, noList), "forbidden");
  auto named = cli({"inspect", "elsewhere"}, noList);
  ASSERT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, "clusterId: elsewhere\n\n");

  // An unknown name is an error with helm's own message, unlike inspect without any cluster above,
  // which exits with 0.
  auto missing = cli({"inspect", "no-such-cluster"});
  expectFailed(missing, "release: not found");
  EXPECT_EQ(missing.out, "");
}

TEST_F(ClusterList, AsJsonOrYamlTheTablesRows) {
  seedRelease("vorlane-b", "vorlane");
  seedRelease("vorlane-a", "my-vorlane");
  auto table = cli({"list"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  auto rows = cellsOf(table.out);
  ASSERT_EQ(rows.size(), 3u) << table.out;

  auto asJson = cli({"list", "-o", "json"});
  ASSERT_EQ(asJson.exitCode, 0) << asJson.err;
  // With exceptions turned off, bad JSON gives a discarded value, so the next check fails and
  // prints the output instead of the test ending in a throw.
  auto parsed = json::parse(asJson.out, nullptr, false);
  ASSERT_TRUE(parsed.is_array()) << asJson.out;
  ASSERT_EQ(parsed.size(), 2u);
  // Same order as kHeader, so key k belongs to column k. The i + 1 below steps over the table's
  // header row.
  const char* keys[] = {"id", "namespace", "updated", "status", "chart", "appVersion"};
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(parsed[i].size(), 6u) << parsed[i];
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(parsed[i][keys[k]], rows[i + 1][k]) << keys[k];
  }
  auto asYaml = cli({"list", "--output", "yaml"});
  ASSERT_EQ(asYaml.exitCode, 0) << asYaml.err;
  auto fromYaml = yaml::Parse(asYaml.out);
  ASSERT_TRUE(fromYaml.has_value()) << asYaml.out;
  // The JSON was already checked cell by cell against the table, so equality here covers the YAML
  // as well.
  EXPECT_EQ(*fromYaml, parsed);

  helm_.clearCalls();
  auto bad = cli({"list", "-o", "name"});
  EXPECT_EQ(bad.exitCode, 255);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("invalid output format \"name\": use yaml, json"), std::string::npos)
      << bad.err;
  // An unknown format must be refused before helm is run at all.
  EXPECT_TRUE(helm_.argvs().empty());
}

}  // namespace
}  // namespace vorlane::testing
