// `get <kind>` writes its YAML straight from the reply's text for kinds whose objects are
// the items nearly as they are, and through objects for the rest, as `-o json` always does.
// Through the real program and the stand-in, for every kind: the YAML is byte for byte the
// stream of the objects `-o json` prints, for items of every JSON form, and a bad reply fails
// both forms alike.
#include <gtest/gtest.h>

#include "cmd/modules/areas.h"
#include "cmd/utils/spec_file.h"
#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

class FlatGetTest : public SignedInCli {
 protected:
  FlatGetTest() { loginAnswers_ = "p2\n"; }
  void beforeLogin() override {
    for (const char* id : {"p1", "p2"})
      seed(std::string("/v1/config/projects/") + id, json{{"id", id}, {"name", id}});
  }

  // The one list request `get <kind>` sends, or "" for a kind that sends another number.
  std::string listPath(const std::string& name) {
    calls();
    (void)cli({"get", name});
    auto sent = calls();
    if (sent.size() != 1 || !sent[0].starts_with("GET ")) return "";
    std::string path = sent[0].substr(4);
    return path.substr(0, path.find('?'));
  }

  struct Both {
    ProcResult yaml, json;
  };
  Both getBoth(const std::string& name, const std::string& path, const std::string& body) {
    EXPECT_TRUE(server_.fail({{"path", path}, {"status", 200}, {"body", body}, {"count", 2}}));
    Both both{cli({"get", name}), cli({"get", name, "-o", "json"})};
    server_.clearRequests();
    return both;
  }
};

// Members of every JSON form and every quoting rule of the writer; metaKeys (the kind's own)
// hold strings, one of them written with an escape.
std::string richItem(const std::vector<std::string>& metaKeys, int i) {
  std::string item = "{";
  for (size_t k = 0; k < metaKeys.size(); ++k) {
    item +=
        "\"" + metaKeys[k] + "\": \"m" + std::to_string(i) + (k == 0 ? "-\\u00e9" : "") + "\", ";
  }
  item += R"("zeta": 1, "alpha": {"b": [1, -0, 1.0, 1E3, -2.5e-300, 1e-400, 18446744073709551615,
      18446744073709551616, -9223372036854775808, -9223372036854775809, 0.1], "a": null},
    "texts": ["yes", "123", "1e3", "- x", "a: b", "a #b", " lead", "trail ", "", "~", "null",
      "é ✓ 😀", "\u0000\u0007\u001b\u007f\u0085\u2028\ufeff", "tab\there", "q\"b\\s\/",
      "line one\nline two\n", "  lead\n\nend", "ends\n\n", "\n", "..." , "---", ".5", "+1"],
    "empty": {}, "none": [], "t": true, "f": false, "dup": 1, "dup": [2],
    "nest": [[1, [2, {}]], {"y": [[]], "x": {"k": [{"a": 1, "b": [true]}]}}],
    "key: with colon": 1, "": "empty key", "#hash": 2, "-dash": 3, "multi\nline key": 4,
    "é": "x", ")" +
          std::string(1100, 'k') + R"(": "a long key"})";
  return item;
}

std::vector<std::string> metaKeysOf(const modules::Kind& kind) {
  std::vector<std::string> keys{"id"};
  for (const auto& m : kind.fetch.meta) {
    std::string key = m.item.empty() ? m.meta : m.item;
    if (key != "id") keys.push_back(key);
  }
  return keys;
}

// The objects of a `-o json` listing written as the YAML stream.
std::string streamOf(const std::string& jsonOut) {
  std::vector<model::SpecObject> objects;
  for (const auto& value : json::parse(jsonOut)) {
    model::SpecObject object;
    EXPECT_TRUE(utils::SpecObjectFromJson(value, &object));
    objects.push_back(std::move(object));
  }
  return utils::SpecObjectsToStream(objects);
}

TEST_F(FlatGetTest, EveryKindsYamlIsTheStreamOfItsObjects) {
  size_t checked = 0;
  for (const modules::Kind* kind : modules::AllKinds()) {
    const std::string& name = kind->get.name;
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    const std::string path = listPath(name);
    if (path.empty()) continue;
    const auto keys = metaKeysOf(*kind);
    // Pretty-printed and packed, keys in another order the second time.
    std::string body = "{\"result\": [\n  " + richItem(keys, 1) + ",\n  " + richItem(keys, 2) +
                       "\r\n], \"error\": null}";
    auto both = getBoth(name, path, body);
    ASSERT_EQ(both.json.exitCode, 0) << both.json.err;
    ASSERT_EQ(both.yaml.exitCode, 0) << both.yaml.err;
    EXPECT_EQ(both.yaml.out, streamOf(both.json.out));
    EXPECT_NE(both.yaml.out, "");
    ++checked;
  }
  EXPECT_GE(checked, 10u);
}

// Items a kind leaves out (a member missing, or holding one of some strings) are left out of
// both forms alike, wherever they stand.
TEST_F(FlatGetTest, ItemsLeftOutAreLeftOutOfBothForms) {
  size_t checked = 0;
  for (const modules::Kind* kind : modules::AllKinds()) {
    const std::string& name = kind->get.name;
    if (name.empty() || kind->fetch.skipIf.empty()) continue;
    SCOPED_TRACE(name);
    const std::string path = listPath(name);
    ASSERT_NE(path, "");
    const auto keys = metaKeysOf(*kind);
    std::string body = "{\"result\": [" + richItem(keys, 1);
    for (const auto& rule : kind->fetch.skipIf) {
      std::vector<std::string> others;
      for (const auto& k : keys)
        if (k != rule.key) others.push_back(k);
      if (rule.strings.empty()) body += ", " + richItem(others, 3);
      for (const auto& value : rule.strings)
        body += ", {\"" + rule.key + "\": \"" + value + "\", " + richItem(others, 4).substr(1);
    }
    body += ", " + richItem(keys, 2) + "]}";
    auto both = getBoth(name, path, body);
    ASSERT_EQ(both.json.exitCode, 0) << both.json.err;
    ASSERT_EQ(both.yaml.exitCode, 0) << both.yaml.err;
    EXPECT_EQ(both.yaml.out, streamOf(both.json.out));
    EXPECT_EQ(json::parse(both.json.out).size(), 2u);
    ++checked;
  }
  EXPECT_GE(checked, 3u);
}

TEST_F(FlatGetTest, BadRepliesFailBothFormsAlike) {
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"an item that is no object", R"({"result": [{"id": "a", "dbAlias": "d"}, 7]})"},
      {"an item that is no object, bad text after it",
       R"({"result": [{"id": "a", "dbAlias": "d", "col": "c"}, 7, {"id": tru]})"},
      {"a key that is no string", R"({"result": [{"id": 5, "dbAlias": 5, "col": 5}]})"},
      {"a key missing", R"({"result": [{"other": "x"}]})"},
      {"cut short", R"({"result": [{"id": "a", "dbAlias": "d", "col": "c"}, {"id": "b)"},
      {"cut after a number", R"({"result": [{"id": "a"}, 5)"},
      {"a control character in a string", "{\"result\": [{\"id\": \"a\x01\"}]}"},
      {"a bad escape", R"({"result": [{"id": "\ud800"}]})"},
      {"too deep", "{\"result\": [" + std::string(2000, '[') + "]}"},
      {"text after the document", R"({"result": []} {"x": 1})"},
      {"result is no list", R"({"result": {"id": "a"}})"},
      {"a number too large", R"({"result": [{"id": "a", "n": 1e999}]})"},
  };
  for (const char* name : {"projects", "ingress-routes", "db-rules", "db-configs"}) {
    const std::string path = listPath(name);
    ASSERT_NE(path, "") << name;
    for (const auto& [what, body] : bodies) {
      SCOPED_TRACE(std::string(name) + ": " + what);
      auto both = getBoth(name, path, body);
      EXPECT_EQ(both.yaml.exitCode, both.json.exitCode);
      EXPECT_NE(both.yaml.exitCode, 0);
      EXPECT_EQ(both.yaml.err, both.json.err);
      EXPECT_EQ(both.yaml.out, "");
    }
  }
}

}  // namespace
}  // namespace vorlane::testing
