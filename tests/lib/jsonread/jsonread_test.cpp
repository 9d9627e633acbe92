// Bounded JSON reading: the nesting limit, and lists taken element by element.
#include "lib/jsonread/jsonread.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lib/core/limits.h"

namespace vorlane::jsonread {
namespace {

using nlohmann::json;

std::string nested(size_t levels, const std::string& inner = "1") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(JsonRead, ParseKeepsValuesAndRefusesDeepNesting) {
  auto ok = Parse(R"({"a": [1, 2.5, "x", null, true, {"b": {}}]})");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(*ok, json::parse(R"({"a": [1, 2.5, "x", null, true, {"b": {}}]})"));

  auto limit = Parse(nested(kMaxNesting));
  ASSERT_TRUE(limit) << limit.error().message;
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";  // refused before the text ends
  for (const std::string& text : {nested(kMaxNesting + 1), nested(50000), objects}) {
    auto deep = Parse(text);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "nesting deeper than 1000 levels");
  }

  auto bad = Parse("{\"a\": tru}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message.rfind("parse error at line 1", 0), 0u) << bad.error().message;
  EXPECT_FALSE(Parse("{} {}"));
}

TEST(JsonRead, ForEachElementShapes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<json> elements;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {"list",
       R"({"a": 1, "result": [{"id": "x"}, 2, "s", null, [3, {"k": []}]], "z": {}})",
       {json{{"id", "x"}}, 2, "s", nullptr, json::parse(R"([3, {"k": []}])")},
       ""},
      {"nested result keys are not the list",
       R"({"other": {"result": [1]}, "result": [2]})",
       {2},
       ""},
      {"missing member", R"({"error": "none"})", {}, ""},
      {"null member", R"({"result": null})", {}, ""},
      {"null document", "null", {}, ""},
      {"member is an object", R"({"result": {"id": "x"}})", {}, "member \"result\" is not a list"},
      {"member is a string", R"({"result": "x"})", {}, "member \"result\" is not a list"},
      {"member is a number", R"({"result": 5})", {}, "member \"result\" is not a list"},
      {"document is an array", R"([{"id": "x"}])", {}, "not a JSON object"},
      {"document is a number", "42", {}, "not a JSON object"},
      {"document is a string", "\"result\"", {}, "not a JSON object"},
      {"deep element",
       "{\"result\": [" + nested(5000) + "]}",
       {},
       "nesting deeper than 1000 levels"},
      {"deep other member",
       "{\"x\": " + nested(5000) + ", \"result\": []}",
       {},
       "nesting deeper than 1000 levels"},
      {"broken after elements", R"({"result": [1, 2, )", {1, 2}, "parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool stream : {false, true}) {
      std::vector<json> got;
      auto sink = [&](json&& e) {
        got.push_back(std::move(e));
        return Ok();
      };
      std::istringstream in(c.text);
      Status st =
          stream ? ForEachElement(in, "result", sink) : ForEachElement(c.text, "result", sink);
      if (c.error.empty()) {
        ASSERT_TRUE(st) << st.error().message;
      } else {
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().message.rfind(c.error, 0), 0u) << st.error().message;
      }
      EXPECT_EQ(got, c.elements);
    }
  }
}

TEST(JsonRead, SinkFailureStopsTheReading) {
  int seen = 0;
  auto st = ForEachElement(R"({"result": [1, 2, 3]})", "result", [&](json&&) -> Status {
    if (++seen == 2) return Fail("stop here");
    return Ok();
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "stop here");
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace vorlane::jsonread
