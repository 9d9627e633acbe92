// The values map: a values file or URL with --set pairs over it.
#include "cmd/utils/values.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/helm_standin.h"

namespace vorlane::utils {
namespace {

using nlohmann::json;

// Runs each test with the temporary directory as the current one, so a bare name such as
// cluster.yaml resolves there, while server_ offers the same file by URL. dir_ is declared before
// server_ because the server is built from its path.
class ValuesTest : public ::testing::Test {
 protected:
  ValuesTest() : server_(dir_.path()) {
    testing::WriteFileText(dir_.file("cluster.yaml"), "replicas: 1\nnested:\n  a: 1\n");
    testing::WriteFileText(dir_.file("httpd.yaml"), "server: httpd\n");
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  // The body runs before the members are destroyed, so the process has left the temporary
  // directory by the time dir_ goes away.
  ~ValuesTest() override { std::filesystem::current_path(saved_); }

  testing::TempDir dir_;
  testing::ChartServer server_;
  std::filesystem::path saved_;
};

TEST_F(ValuesTest, SetPairsAreTopLevelStringsOverTheFile) {
  struct Case {
    const char* name;
    std::string set;
    std::string file;
    json want;
  };
  const std::string url = server_.url() + "/cluster.yaml";
  // Only the first four characters change, http to HTTP, so the rest still names the same file.
  std::string shouted = url;
  shouted.replace(0, 4, "HTTP");
  // The JSON types tell the sources apart: replicas=3 from a pair must come out as the string "3",
  // while replicas: 1 from the file stays the number 1. A pair replaces a whole top-level key, so
  // nested=x drops the map that nested held.
  const Case cases[] = {
      {"nothing", "", "", json::object()},
      {"strings only", "a=1,b=true", "", {{"a", "1"}, {"b", "true"}}},
      {"no nesting by dots", "a.b=1", "", {{"a.b", "1"}}},
      {"a later pair wins", "a=1,a=2", "", {{"a", "2"}}},
      {"an empty value", "a=", "", {{"a", ""}}},
      {"over the file",
       "replicas=3,nested=x",
       "cluster.yaml",
       {{"replicas", "3"}, {"nested", "x"}}},
      {"from a URL", "", url, {{"replicas", 1}, {"nested", {{"a", 1}}}}},
      {"the scheme in any case", "", shouted, {{"replicas", 1}, {"nested", {{"a", 1}}}}},
      // Only an http:// or https:// prefix makes a URL.
      {"a local file named http...", "", "httpd.yaml", {{"server", "httpd"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = ExtractValuesObj(c.set, c.file);
    ASSERT_TRUE(v) << v.error().message;
    EXPECT_EQ(*v, c.want);
  }
}

TEST_F(ValuesTest, BadInputFailsWithItsMessage) {
  const std::string shape = " provided for flag --set, it should be in format foo1=bar1,foo2=bar2";
  // The brackets show the failing pair as split at its equals signs: the trailing comma of "a=1,"
  // leaves an empty last pair, shown as [], and a=b=c falls into three parts, shown as [a b c].
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"a=1,", ""}, "invalid value ([])" + shape},
      {{"x", ""}, "invalid value ([x])" + shape},
      {{"a=b=c", ""}, "invalid value ([a b c])" + shape},
      {{"", server_.url() + "/none.yaml"}, "received invalid status code (404 Not Found)"},
  };
  for (const auto& [in, message] : cases) {
    auto v = ExtractValuesObj(in.first, in.second);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, message);
  }
}

TEST(ValuesURL, OnlyHttpAndHttpsPrefixes) {
  // Both slashes belong to the prefix, so http:/x counts as a local path.
  const std::pair<const char*, bool> cases[] = {
      {"http://h/x.yaml", true}, {"https://h/x.yaml", true},
      {"HtTpS://h", true},       {"http:/x", false},
      {"httpd.yaml", false},     {"http", false},
      {"ftp://h/x", false},      {"", false},
  };
  for (const auto& [path, url] : cases) EXPECT_EQ(IsValuesURL(path), url) << path;
}

}  // namespace
}  // namespace vorlane::utils
