// Values shared by the round-trip tests: scalars and structures a codec easily gets wrong.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vorlane::yaml::testing {

// Strings that would change if written without care: some read as a bool, null, number or date
// when left unquoted, some begin with a YAML indicator, and others hold control characters, line
// breaks or outer blanks. The string with a zero byte needs its explicit length of 5, since a bare
// literal would end at that byte. The one of 1500 characters is longer than the 1024 that YAML
// allows an implicit key. Entries should stay distinct, because TrickyValues also uses them as
// keys of one map.
inline std::vector<std::string> TrickyStrings() {
  return {
      "",
      " ",
      "plain",
      "true",
      "False",
      "TRUE",
      "tRuE",
      "yes",
      "No",
      "ON",
      "off",
      "y",
      "N",
      "null",
      "Null",
      "NULL",
      "~",
      "nUlL",
      "1",
      "-1",
      "+1",
      "1e3",
      "1E3",
      "1.5",
      "1.",
      ".5",
      "-.5",
      "0x1F",
      "0X1f",
      "0o17",
      "017",
      "08",
      "0b101",
      "1_000",
      ".inf",
      "-.Inf",
      ".NaN",
      ".nan",
      "12:30",
      "1:20:30.5",
      "2020-01-01",
      "2001-12-14t21:59:43.10-05:00",
      "=",
      "<<",
      " lead",
      "trail ",
      "a: b",
      "a #b",
      "a#b",
      "key:",
      "a:b",
      "- x",
      "-",
      "?",
      ":",
      ",x",
      "[x]",
      "]",
      "{x}",
      "}",
      "#c",
      "&a",
      "*a",
      "!t",
      "|",
      ">",
      "'q",
      "\"q",
      "%d",
      "@x",
      "`x",
      "---",
      "--- x",
      "...",
      "tab\there",
      "\ttab",
      "bell\a",
      std::string("nul\0x", 5),
      "del\x7f",
      "cr\rlf",
      "nel\xc2\x85",
      "ls\xe2\x80\xa8",
      "bom\xef\xbb\xbf",
      "\xc2\xa0nbsp",
      "caf\xc3\xa9",
      "\xe6\x97\xa5\xe6\x9c\xac",
      "emoji \xf0\x9f\x98\x80",
      "back\\slash",
      "quote\"in",
      "it's",
      "line\nbreak",
      "ends\n",
      "two\n\n",
      "\n",
      "\n\n",
      "\nlead",
      "  indented\nnext",
      "a\n  b\n",
      "trailing space \nx",
      "a\n\nb",
      "x\n \n",
      "crlf\r\n",
      "last line  ",
      "1.2.3",
      "10.0.0.1",
      "v1.2",
      "1-2",
      "0.1",
      "1e+300",
      std::string(1500, 'k'),
      "percent%",
      "hash # in",
      "colon :x",
      "é: x",
  };
}

inline std::vector<nlohmann::json> TrickyValues() {
  using nlohmann::json;
  std::vector<json> values;
  for (const auto& s : TrickyStrings()) values.push_back(s);
  // Numbers are picked at the edges of their types: 9007199254740993 is 2^53 + 1, which a double
  // cannot hold, the unsigned maximum does not fit int64_t, and -2.5e-310 is subnormal. 1.0 and
  // 123456789.0 must come back as floats although they have no fraction.
  for (json v : {json(nullptr),
                 json(true),
                 json(false),
                 json(0),
                 json(-1),
                 json(42),
                 json(int64_t{9007199254740993}),
                 json(std::numeric_limits<int64_t>::min()),
                 json(std::numeric_limits<int64_t>::max()),
                 json(std::numeric_limits<uint64_t>::max()),
                 json(0.1),
                 json(1.0),
                 json(-0.0),
                 json(1e300),
                 json(-2.5e-310),
                 json(1.0 / 3),
                 json(123456789.0),
                 json(std::numeric_limits<double>::infinity()),
                 json(-std::numeric_limits<double>::infinity()),
                 json(std::numeric_limits<double>::quiet_NaN()),
                 json::object(),
                 json::array()}) {
    values.push_back(v);
  }
  // Empty collections sit inside other collections here, where a block layout has no line of their
  // own to show them.
  values.push_back(json::parse(R"({"a": {}, "b": [], "c": [{}, [], [[]], {"d": {}}]})"));
  values.push_back(json::parse(R"([[1, [2, "x\ny"]], [{"k": "v\n"}], {"": "", "null": null}])"));
  json keys = json::object();
  // Using each string as its own key tests quoting on both sides of the colon.
  for (const auto& s : TrickyStrings()) keys[s] = s;
  values.push_back(keys);
  values.push_back(json::array({keys, json::array({keys})}));
  // The inner braces hold two strings and no pairs, so nlohmann builds an array for "list".
  values.push_back(json{{"text", "#!/bin/sh\necho hi\n"}, {"list", {"- a\n- b", "x"}}});
  return values;
}

// Strict equality: 1 and 1.0 differ, NaN equals NaN, -0.0 differs from 0.0.
inline bool SameValue(const nlohmann::json& a, const nlohmann::json& b) {
  using nlohmann::json;
  // Floats are settled first because nlohmann's == converts between number kinds and would call 1
  // and 1.0 equal.
  if (a.is_number_float() || b.is_number_float()) {
    if (!a.is_number_float() || !b.is_number_float()) return false;
    double x = a.get<double>(), y = b.get<double>();
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return x == y && std::signbit(x) == std::signbit(y);
  }
  if (a.is_number_integer() && b.is_number_integer()) {
    // A non-negative integer may be stored as signed on one side and unsigned on the other, such
    // as json(42) against a parsed 42, and still counts as the same. The sign checks come before
    // the cast, since -1 cast to uint64_t would equal 18446744073709551615.
    if (a.is_number_unsigned() != b.is_number_unsigned()) {
      return a.get<double>() >= 0 && b.get<double>() >= 0 && a.get<uint64_t>() == b.get<uint64_t>();
    }
    return a == b;
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!SameValue(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // nlohmann keeps object keys sorted, so equal objects give their members in the same order and
    // one parallel walk is enough. The size check above keeps ib from running past its end.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !SameValue(ia.value(), ib.value())) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace vorlane::yaml::testing
