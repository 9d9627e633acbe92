// Reading: scalar resolution, styles, anchors, streams and error messages.
#include <gtest/gtest.h>

#include "lib/yaml/yaml.h"
#include "tests/lib/yaml/cases.h"

namespace vorlane::yaml {
namespace {

using nlohmann::json;
using testing::SameValue;

// Parse returns one document, and a text without any content gives null rather than an error.
TEST(YamlParse, Documents) {
  struct Case {
    const char* name;
    const char* text;
    json expected;
  };
  // Plain scalars follow YAML 1.1: 017 is octal 15, while 08 is no octal number and stays a
  // string. 18446744073709551616 is one past the unsigned 64-bit maximum and becomes a float. Of
  // the tags, !custom leaves 5 a number, a lone ! makes it a string, and !!binary keeps its base64
  // text. In the merge case c has its own x: 0, takes w: 1 from a because a comes first in the
  // list, and gets z: 2 from b. The keys true and yes both become "true", so the later value d
  // wins.
  const Case cases[] = {
      {"empty text", "", nullptr},
      {"comments only", "# nothing here\n", nullptr},
      {"explicit empty document", "---\n", nullptr},
      {"yaml 1.1 booleans", "[yes, No, ON, off, y, N, true, FALSE, tRuE, 'yes', !!str no]",
       json::array({true, false, true, false, true, false, true, false, "tRuE", "yes", "no"})},
      {"nulls", "- [~, null, Null, NULL, !!null '', \"null\"]\n- a:\n",
       json::parse(R"([[null, null, null, null, null, "null"], {"a": null}])")},
      {"integers", "[0, -12, +3, 0x1F, 0o17, 017, 0b101, 1_000, 9007199254740993, '7', 08]",
       json::array({0, -12, 3, 31, 15, 15, 5, 1000, int64_t{9007199254740993}, "7", "08"})},
      {"64-bit limits", "[-9223372036854775808, 9223372036854775807, 18446744073709551615]",
       json::array({std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                    std::numeric_limits<uint64_t>::max()})},
      {"floats", "[1.5, 1., .5, -1e3, 1.0e+2, 6.02_2e23, !!float 3, 18446744073709551616]",
       json::array({1.5, 1.0, 0.5, -1000.0, 100.0, 6.022e23, 3.0, 18446744073709551616.0})},
      {"tagged", "[!!int '42', !!bool 'yes', !!str 42, !custom 5, ! 5, !!binary aGk=]",
       json::array({42, true, "42", 5, "5", "aGk="})},
      {"strings stay strings", "[12:30, 2020-01-01, 1.2.3, v1, 'a''b', \"\\t\\u00e9\"]",
       json::array({"12:30", "2020-01-01", "1.2.3", "v1", "a'b", "\t\xc3\xa9"})},
      {"block and flow with comments",
       "a: # comment\n  - 1\n  - {b: [x, w], c: d}  # trailing\nz: >\n  folded\n  text\n",
       json::parse(R"({"a": [1, {"b": ["x", "w"], "c": "d"}], "z": "folded text\n"})")},
      {"anchors and aliases", "base: &b {x: 1, w: [2]}\ncopy: *b\nlist: [&s str, *s]\n",
       json::parse(R"({"base": {"x": 1, "w": [2]}, "copy": {"x": 1, "w": [2]},
                     "list": ["str", "str"]})")},
      {"merge keys, explicit keys win",
       "a: &a {x: 1, w: 1}\nb: &b {w: 2, z: 2}\nc:\n  x: 0\n  <<: [*a, *b]\n",
       json::parse(R"({"a": {"w": 1, "x": 1}, "b": {"w": 2, "z": 2},
                     "c": {"w": 1, "x": 0, "z": 2}})")},
      {"non-string keys become text", "{1: a, 0x10: b, true: c, yes: d, ~: e, 1.5: f, [1, 2]: g}",
       json::parse(R"({"1": "a", "16": "b", "true": "d", "null": "e", "1.5": "f",
                     "[1,2]": "g"})")},
      {"duplicate keys: last wins", "a: 1\na: 2\n", json{{"a", 2}}},
      {"first document only", "a: 1\n---\nb: [\n", json{{"a", 1}}},
  };
  for (const Case& c : cases) {
    // The last case has a broken second document, yet Parse succeeds because it does not go beyond
    // the first.
    auto got = Parse(c.text);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message;
    // SameValue is used instead of == so that a float read as an integer, or the reverse, fails.
    EXPECT_TRUE(SameValue(*got, c.expected)) << c.name << ": " << got->dump();
  }
}

TEST(YamlParse, StreamOfDocuments) {
  // The five documents are a map, a sequence, the number 3, an empty one closed by "..." and an
  // empty scalar tagged !!str.
  auto docs = ParseAll("a: 1\n---\n- x\n--- 3\n---\n...\n--- !!str\n");
  ASSERT_TRUE(docs) << docs.error().message;
  ASSERT_EQ(docs->size(), 5u);
  EXPECT_EQ((*docs)[0], json({{"a", 1}}));
  EXPECT_EQ((*docs)[1], json::array({"x"}));
  EXPECT_EQ((*docs)[2], 3);
  EXPECT_TRUE((*docs)[3].is_null());
  // The tag turns the empty scalar into an empty string; without it the document would be null
  // like the one before.
  EXPECT_EQ((*docs)[4], "");
  auto none = ParseAll("# only a comment\n");
  ASSERT_TRUE(none);
  // ParseAll reports no documents for a text of comments, whereas Parse turns such a text into
  // null.
  EXPECT_TRUE(none->empty());
}

TEST(YamlParse, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"a: 1\nb: 2\nc: d: e\n", "yaml: line 3: mapping values are not allowed in this context"},
      {"a: [1, 2\n", "yaml: line 2: did not find expected ',' or ']'"},
      {"a: 1\n b: 2\n", "yaml: line 2: mapping values are not allowed in this context"},
      {"x: 1\ny: *nope\n", "yaml: line 2: unknown anchor 'nope' referenced"},
      {"a: !!int abc\n", "yaml: line 1: cannot decode abc as !!int"},
      {"a: 1\n<<: 5\n", "yaml: line 2: map merge requires map or sequence of maps as the value"},
      {"ok: 1\nbad: \"\xff\"\n", "yaml: line 2: invalid leading UTF-8 octet"},
      {"a: 1\n---\n\"unterminated\n", "yaml: line 4: found unexpected end of stream"},
  };
  for (const Case& c : cases) {
    // ParseAll is needed here, since the last error lies in the second document.
    auto got = ParseAll(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message, c.message) << c.text;
  }
}

// Each list refers ten times to the one before it, so the values grow tenfold per line: a0 stands
// for 10 strings, a1 for 100 and a9 for 10^10. A few hundred bytes of text would thus expand
// beyond memory if aliases were copied without a limit.
TEST(YamlParse, AliasBombIsRefused) {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 10; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) text += prev + (j < 9 ? ", " : "]\n");
  }
  auto got = Parse(text);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message.find("excessive aliasing"), std::string::npos);
}

TEST(YamlParse, DeepNestingIsRefusedNotCrashed) {
  // The brackets are never closed, so just the refusal is checked here, not which message it
  // gives.
  auto got = Parse(std::string(200000, '['));
  ASSERT_FALSE(got);
  // Exactly 1000 levels are accepted, which together with the 1001 below pins the limit from both
  // sides.
  auto limit = Parse(std::string(1000, '[') + std::string(1000, ']'));
  EXPECT_TRUE(limit) << limit.error().message;
  auto over = Parse("a: 1\nb: " + std::string(1001, '[') + std::string(1001, ']'));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "yaml: line 2: nesting deeper than 1000 levels");
}

TEST(YamlParse, KeysWithinKeysAreRefused) {
  // Each level of a key inside a key would escape the text of the level inside once more.
  std::string bomb = "x";
  // A collection used as a key becomes its JSON text. One quote grows to 2, 4 and 8 characters as
  // it is escaped again, so forty levels would not fit in memory.
  for (int i = 0; i < 40; ++i) bomb = "{" + bomb + ": \"\\\"\"}";
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: read
  };
  const Case cases[] = {
      {"key within a key, forty levels", bomb + ": v\n",
       "yaml: line 1: a mapping key may not hold a mapping or sequence key"},
      {"two levels", "{{[1]: a}: b}: c\n",
       "yaml: line 1: a mapping key may not hold a mapping or sequence key"},
      {"through an alias", "a: &k {[1]: x}\nb: {*k : y}\n",
       "yaml: line 2: a mapping key may not hold a mapping or sequence key"},
      {"one level is text", "{[1, \"q\\\"\"]: a, {b: c}: d}\n", ""},
  };
  for (const Case& c : cases) {
    auto got = Parse(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message;
      // The key text is compact JSON without blanks: {b: c} turns into {"b":"c"}.
      EXPECT_EQ(*got, json::parse(R"({"[1,\"q\\\"\"]": "a", "{\"b\":\"c\"}": "d"})")) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message, c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace vorlane::yaml
