// Exact text where the output is the contract: order, quoting, number forms, layout.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lib/yaml/yaml.h"

namespace vorlane::yaml {
namespace {

using nlohmann::json;

TEST(YamlEmit, ExactText) {
  struct Case {
    const char* name;
    json value;
    const char* text;
  };
  // Keys come out in byte order, so "Z" precedes "api". Strings that would read back as another
  // type are quoted, as with "true", "10" and the key "null". In the literal blocks, "-" marks
  // text with no final newline, and " x\ny" needs the explicit indent 2 because its first line
  // starts with a space.
  const Case cases[] = {
      {"keys ascending at every depth",
       json::parse(R"({"type": "t", "spec": {"b": 1, "a": [2]}, "meta": {"project": "p"},
                     "api": "/v1/{project}", "Z": 0})"),
       "Z: 0\napi: /v1/{project}\nmeta:\n  project: p\nspec:\n  a:\n  - 2\n  b: 1\ntype: t\n"},
      {"numbers", json::parse(R"([1, -7, 1.0, 0.1, 1e300, 18446744073709551615])"),
       "- 1\n- -7\n- 1.0\n- 0.1\n- 1.0e+300\n- 18446744073709551615\n"},
      {"special floats",
       json::array({std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::quiet_NaN(), -0.0}),
       "- .inf\n- -.inf\n- .nan\n- -0.0\n"},
      {"quoting",
       json{{"empty", ""},
            {"bool", "true"},
            {"num", "10"},
            {"null", nullptr},
            {"yes", "yes"},
            {"tab", "a\tb"},
            {"ok", "hello world"}},
       "bool: \"true\"\nempty: \"\"\n\"null\": null\nnum: \"10\"\nok: hello world\ntab: \"a\\tb\"\n"
       "\"yes\": \"yes\"\n"},
      {"empty collections", json{{"m", json::object()}, {"l", json::array()}}, "l: []\nm: {}\n"},
      {"top-level scalars", json("x"), "x\n"},
      {"null document", json(nullptr), "null\n"},
      {"literal blocks",
       json{{"clip", "a\nb\n"}, {"strip", "a\n b"}, {"lead", " x\ny"}, {"keep", "a\n\n"}},
       "clip: |\n  a\n  b\nkeep: \"a\\n\\n\"\nlead: |2-\n   x\n  y\nstrip: |-\n  a\n   b\n"},
      {"nested sequences and maps", json::parse(R"([[1, 2], {"a": 1, "b": [{"c": "x\n"}]}])"),
       "- - 1\n  - 2\n- a: 1\n  b:\n  - c: |\n      x\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Emit(c.value), c.text) << c.name;
}

TEST(YamlEmit, EmitToAppends) {
  std::string out = "---\n";
  // The braces make an object here because the one element is a pair led by a string; the next
  // call names json::array to get a sequence.
  EmitTo(out, json{{"a", 1}});
  EmitTo(out, json::array({true}));
  EXPECT_EQ(out, "---\na: 1\n- true\n");
}

TEST(YamlEmit, MalformedUtf8IsReplacedNotFatal) {
  // The byte 0xff never occurs in valid UTF-8; the writer puts U+FFFD (ef bf bd) in its place.
  std::string text = Emit(json(std::string("bad\xff")));
  EXPECT_EQ(text, "\"bad\xef\xbf\xbd\"\n");
  auto back = Parse(text);
  // Stops the test here on a parse error, since the next line dereferences the result.
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, "bad\xef\xbf\xbd");
}

TEST(YamlEmit, DeepValuesDoNotExhaustTheStack) {
  // Deeper than any reader accepts: values built in code reach the writer too.
  constexpr size_t kLevels = 500000;
  json value = "leaf";
  for (size_t i = 0; i < kLevels; ++i) {
    json wrap = json::array();
    // Moving keeps each level cheap; a copy would walk the whole nest built so far, on every pass.
    wrap.push_back(std::move(value));
    value = std::move(wrap);
  }
  std::string expected;
  // A sequence directly inside another continues on the same line, so two levels give "- - leaf"
  // and the full depth gives 1,000,000 characters before the leaf.
  for (size_t i = 0; i < kLevels; ++i) expected += "- ";
  EXPECT_EQ(Emit(value), expected + "leaf\n");
}

}  // namespace
}  // namespace vorlane::yaml
