// The list reader against jsonread, which it must match: the same elements (as values), the
// same failures with the same messages, however the text is cut into pieces.
#include "lib/jsonscan/jsonscan.h"

#include <gtest/gtest.h>

#include "lib/core/limits.h"
#include "lib/jsonread/jsonread.h"
#include "lib/jsonscan/handoff.h"

namespace vorlane::jsonscan {
namespace {

using nlohmann::json;

// The value at tokens[at] as a JSON tree builds it (a later equal key replaces an earlier one).
json valueOf(const Item& item, uint32_t at) {
  const Token& t = item.tokens[at];
  switch (t.kind) {
    case Kind::Null:
      return nullptr;
    case Kind::True:
      return true;
    case Kind::False:
      return false;
    case Kind::Integer:
      // The number goes back through json::parse so that the tree library picks its type, as it
      // does for the reference: 18446744073709551615 stays an unsigned integer, while
      // 18446744073709551616 no longer fits 64 bits and becomes a float.
      return json::parse(IntegerText(item, t));
    case Kind::Float:
      return t.number;
    case Kind::String:
      return std::string(item.Text(t));
    case Kind::Object: {
      json object = json::object();
      // Keys and values are tokens side by side, and t.end is the index just past the object. For
      // {"a": [1], "b": 2} at 0 the end is 6: the key at 1 has its value at 2, Skip(2) jumps over
      // the array's contents to the key at 4, and Skip(5) gives 6, which stops the loop.
      for (uint32_t k = at + 1; k < t.end; k = item.Skip(k + 1))
        object[std::string(item.Text(item.tokens[k]))] = valueOf(item, k + 1);
      return object;
    }
    case Kind::Array: {
      json array = json::array();
      // Elements have no key token, so each step skips one whole value, nested contents included.
      for (uint32_t e = at + 1; e < t.end; e = item.Skip(e)) array.push_back(valueOf(item, e));
      return array;
    }
  }
  // Every kind listed above returns by itself; this covers a kind that is none of them.
  return nullptr;
}

// What one reader made of one text, in a form shared by all three readers, so that expectSame can
// compare them field by field.
struct Reading {
  std::string error;                  // "" when the reading succeeded
  std::vector<std::string> elements;  // each dumped, so 1 and 1.0 differ
  bool bodyFault = false;
};

// The text in pieces of `size` bytes (the whole text for 0).
PieceSource pieces(const std::string& text, size_t size, size_t& at) {
  // Holds text and at by reference, so both must outlive the source. Ten bytes in pieces of 7 come
  // as 7, then 3, then empty views for as long as it is called; the empty view is the only sign of
  // the end.
  return [&text, size, &at]() -> std::string_view {
    size_t left = text.size() - at;
    // Size 0 needs its own branch, since the minimum would be 0 and the text would look empty.
    size_t n = size == 0 ? left : std::min(size, left);
    std::string_view piece(text.data() + at, n);
    at += n;
    return piece;
  };
}

Reading scanned(const std::string& text, size_t pieceSize, size_t stopAfter = SIZE_MAX) {
  Reading r;
  size_t at = 0;
  Status st = ForEachItem(
      pieces(text, pieceSize, at), "result",
      [&](const Item& item) -> Status {
        // Checked before the element is kept: with stopAfter at 2 the third element fails and two
        // remain. The default, SIZE_MAX, is a count no list here reaches.
        if (r.elements.size() == stopAfter) return Fail("enough");
        r.elements.push_back(valueOf(item, 0).dump());
        return Ok();
      },
      &r.bodyFault);
  if (!st) r.error = st.error().message;
  return r;
}

// The elements read where they are written, on the handoff's threads; their dumps come back
// one per line.
Reading handedOver(const std::string& text, size_t pieceSize) {
  Reading r;
  std::string committed;
  Handoff handoff(
      [] {
        // The writer captures nothing and touches just its own item and out, so several threads
        // can run it at once without a lock.
        return [](const Item& item, std::string& out) -> Status {
          // A dump without indentation escapes line ends inside strings, so a newline can only be
          // the end of an element.
          out += valueOf(item, 0).dump() + "\n";
          return Ok();
        };
      },
      [&](std::string& piece) -> Status {
        committed += piece;
        return Ok();
      });
  size_t at = 0;
  Status st = WriteEachItem(pieces(text, pieceSize, at), "result", handoff, &r.bodyFault);
  if (!st) r.error = st.error().message;
  // Relies on every line being ended, so find always succeeds. For "1\n{}\n" it takes [0, 1), goes
  // on from 2, takes [2, 4) and stops at 5, the size.
  for (size_t from = 0; from < committed.size();) {
    size_t to = committed.find('\n', from);
    r.elements.push_back(committed.substr(from, to - from));
    from = to + 1;
  }
  return r;
}

// The reference result. Its sink never fails, so any error comes from the text itself, which is
// why bodyFault is simply the opposite of success.
Reading expected(const std::string& text, size_t pieceSize) {
  Reading r;
  size_t at = 0;
  Status st = jsonread::ForEachElement(pieces(text, pieceSize, at), "result", [&](json&& v) {
    r.elements.push_back(v.dump());
    return Ok();
  });
  if (!st) r.error = st.error().message;
  r.bodyFault = !st;
  return r;
}

void expectSame(const std::string& text) {
  // Pieces of 1 byte put a cut at every place, inside escapes, literals and multi-byte characters;
  // the larger sizes move the cuts about, and 0 gives the text uncut.
  for (size_t size : {0, 1, 2, 3, 7, 64}) {
    // Only the first 200 bytes go in the trace, as some texts are tens of thousands of bytes long.
    SCOPED_TRACE("pieces of " + std::to_string(size) + ": " + text.substr(0, 200));
    Reading want = expected(text, size);
    Reading got = scanned(text, size);
    EXPECT_EQ(got.error, want.error);
    EXPECT_EQ(got.elements, want.elements);
    EXPECT_EQ(got.bodyFault, want.bodyFault);
    Reading handed = handedOver(text, size);
    EXPECT_EQ(handed.error, want.error);
    EXPECT_EQ(handed.bodyFault, want.bodyFault);
    // Before a failure the elements may be committed or not; on success every one is.
    if (want.error.empty()) {
      EXPECT_EQ(handed.elements, want.elements);
    } else {
      // Must come before the comparison: std::equal takes its length from the first range and
      // would read past the end of want if handed held more. What was committed has to be a prefix
      // of the expected elements.
      ASSERT_LE(handed.elements.size(), want.elements.size());
      EXPECT_TRUE(
          std::equal(handed.elements.begin(), handed.elements.end(), want.elements.begin()));
    }
    // One wrong message is enough; the other piece sizes would mostly repeat it.
    if (got.error != want.error || handed.error != want.error) return;
  }
}

std::string nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A raw string, so the escapes reach the readers undecoded. The numbers sit on both sides of the
// 64-bit limits, 1e-400 is too small for a double, and the last key spells "id" with an escape.
const char* const kRich = R"({"before": {"x": [1, "two", null]}, "result": [
  {"id": "a", "n": -0, "f": 1.0, "e": 1E3, "neg": -2.5e-300, "tiny": 1e-400, "big": 18446744073709551615,
   "bigger": 18446744073709551616, "low": -9223372036854775808, "lower": -9223372036854775809,
   "esc": "q\" b\\ s\/ \b\f\n\r\t \u0000 \u00e9 \u2028 \ud83d\ude00", "utf": "héllo ✓ 😀",
   "dup": 1, "dup": 2, "empty": {}, "none": [], "deep": {"a": [[{"b": [true, false]}]]}},
  "text", 12, null, [1, [2]], {"\u0069d": "escaped key"}
], "after": "done"})";

// The list and the object around it take two levels, so nested(kMaxNesting - 2) reaches the limit
// exactly. The text with a NUL needs its length of 48 given, or the string would end at the NUL.
TEST(JsonScan, ElementsAreTheTreeReadersElements) {
  for (const std::string& text : {
           std::string(kRich),
           std::string("\xEF\xBB\xBF{\"result\": [{\"a\": 1}]}"),
           std::string("null"),
           std::string(" {} "),
           std::string(R"({"result": null})"),
           std::string(R"({"other": [1, 2]})"),
           std::string(R"({"result": [1], "result": [2, 3]})"),
           std::string(R"({"a": {"result": [9]}, "result": []})"),
           "{\"result\": [" + nested(kMaxNesting - 2) + "]}",
           std::string("{\"result\": [1]} \0 what follows a NUL is not read", 48),
       }) {
    expectSame(text);
  }
}

TEST(JsonScan, BadTextFailsAsTheTreeReaderDoes) {
  // One more level than the good texts is one too many, hence kMaxNesting - 1 inside the list and
  // kMaxNesting inside a lone object. The byte strings are malformed UTF-8: overlong forms, an
  // encoded surrogate, a value past U+10FFFF and a character cut short. Texts with line ends put
  // the fault on a later line.
  const std::vector<std::string> texts = {
      "",
      "   ",
      "[1]",
      "42",
      R"("result")",
      "nul",
      "nullx",
      "{\"result\": [" + nested(kMaxNesting - 1) + "]}",
      "{\"result\": [" + std::string(50000, '{'),
      "{\"x\": " + nested(kMaxNesting) + "}",
      R"({"result": {"id": "x"}})",
      R"({"result": "x"})",
      R"({"result": true})",
      R"({"result": [1, 2, ]})",
      R"({"result": [1 2]})",
      R"({"result": [01]})",
      R"({"result": [-]})",
      R"({"result": [1.]})",
      R"({"result": [1e]})",
      R"({"result": [1e+]})",
      R"({"result": [1e400]})",
      R"({"result": [-1e400]})",
      "{\"result\": [1" + std::string(400, '0') + "]}",
      R"({"result": [tru]})",
      R"({"result": [nulL]})",
      R"({"result": ["a\x"]})",
      R"({"result": ["\u12"]})",
      R"({"result": ["\u12G4"]})",
      R"({"result": ["\ud800"]})",
      R"({"result": ["\ud800\u0041"]})",
      R"({"result": ["\udc00"]})",
      R"({"result": ["\ud800x"]})",
      "{\"result\": [\"a\x01\"]}",
      "{\"result\": [\"a\nb\"]}",
      "{\"result\": [\"\xC0\xAF\"]}",
      "{\"result\": [\"\xE0\x80\xAF\"]}",
      "{\"result\": [\"\xED\xA0\x80\"]}",
      "{\"result\": [\"\xF4\x90\x80\x80\"]}",
      "{\"result\": [\"\xF5\"]}",
      "{\"result\": [\"\xE2\x9C\"]}",
      "\xEF\xBB{}",
      std::string("{\"result\": [\0]}", 15),
      std::string("\0{}", 3),
      R"({"result": [{"a" 1}]})",
      R"({"result": [{"a": 1,}]})",
      R"({"result": [{1: 1}]})",
      R"({"result": [{"a": 1}}])",
      R"({"result": [], })",
      R"({"result": []} x)",
      R"({"result": []}})",
      R"({"result": [{"a": "b"}, x]})",
      R"({"result": [true, true, x]})",
      "{\"result\": [\n  {\"a\": 1},\n  {\"b\": 2},\n  {\"c\": tru}\n]}",
      "{\"result\": [\n\n  {\"a\": \"x\"}, {\"b\": \"y\"},\r\n   @]}",
  };
  for (const auto& text : texts) expectSame(text);
}

TEST(JsonScan, EveryCutOfTheTextFailsAsTheTreeReaderDoes) {
  const std::string text = kRich;
  // Stops one short of the full text, which is good. Cuts fall between bytes, so some split a
  // character.
  for (size_t n = 0; n < text.size(); ++n) expectSame(text.substr(0, n));
}

// Elements spanning many blocks of 64 bytes, strings holding brackets and quotes (escaped or
// not), line ends inside elements: the elements are the tree reader's, and so is the place of
// a fault inside them or after them.
TEST(JsonScan, LongAndPrettyElementsAreBoundedRight) {
  json list = json::array();
  for (int i = 0; i < 40; ++i) {
    // The lengths go 0, 7, 14 up to 147 and then wrap to 4, so the quotes and the brackets after
    // them land at shifting offsets within a block.
    json e = {{"id", std::string(static_cast<size_t>(i * 7 % 150), 'x') + "]}[{"},
              {"n", i},
              {"nested", {{"a", json::array({i, "q}", json::object(), "\n\t"})}}}};
    if (i % 5 == 0) e["esc"] = "back\\slash \"quoted\" " + std::string(static_cast<size_t>(i), 'y');
    list.push_back(e);
  }
  const json doc = {{"result", list}};
  // -1 writes everything on one line, 0 adds line ends without indentation, and 2 adds both.
  for (int indent : {-1, 0, 2}) {
    SCOPED_TRACE(indent);
    const std::string text = doc.dump(indent);
    expectSame(text);
    // The last bracket closes the result list, so the broken literal lands after the final
    // element, on a line of its own.
    const size_t close = text.rfind(']');
    expectSame(text.substr(0, close) + ",\n  tru" + text.substr(close));
    std::string inside = text;
    // Keys are dumped in sorted order, so the first "37" is the "n" of element 37, ahead of its
    // "nested".
    inside.replace(inside.find("37"), 2, "3@");
    expectSame(inside);
    std::string control = text;
    // Hits the last element's id, 123 letters long, three letters before the run ends: a raw
    // control byte deep inside a long string.
    control.replace(control.rfind("xxx"), 1, "\x01");
    expectSame(control);
  }
  // Left without its closing bracket, which each text below adds. At 889 bytes it spans about 14
  // blocks with no string in it.
  std::string numbers = "[0";
  for (int i = 1; i < 200; ++i) numbers += ", " + std::to_string(i);
  expectSame("{\"result\": [" + numbers + "], [true, false, null], {}, " + numbers + "]]}");
  expectSame("{\"result\": [" + numbers + "], [true, false, null], " + numbers + ", tru]]}");
}

// The third element makes the sink fail, so its message comes back, bodyFault stays false and the
// two elements before it are kept.
TEST(JsonScan, TheSinksFailureEndsTheReadingAndIsNotTheBodys) {
  Reading r = scanned(kRich, 5, 2);
  EXPECT_EQ(r.error, "enough");
  EXPECT_FALSE(r.bodyFault);
  EXPECT_EQ(r.elements.size(), 2u);
}

TEST(JsonScan, MembersAreSortedAndTheLastOfEqualKeysWins) {
  const std::string text =
      R"({"result": [{"b": 1, "a": 2, "c": 3, "a": 4, "": 5, "é": 6, "B": 7}]})";
  std::vector<std::pair<std::string, std::string>> got;
  size_t at = 0;
  bool fault = false;
  ASSERT_TRUE(ForEachItem(
      pieces(text, 0, at), "result",
      [&](const Item& item) -> Status {
        std::vector<Member> members;
        SortedMembers(item, 0, members);
        for (const auto& m : members)
          got.emplace_back(std::string(m.key), valueOf(item, m.value).dump());
        return Ok();
      },
      &fault));
  // The order is by bytes: "B" comes before "a", and "é", whose first byte is above ASCII, comes
  // last. Seven members give six, as "a" keeps just its later value, 4.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"", "5"}, {"B", "7"}, {"a", "4"}, {"b", "1"}, {"c", "3"}, {"é", "6"}};
  EXPECT_EQ(got, want);
}

TEST(JsonScan, SimpleStringsArePlainAsciiWithoutColonsOrSpaces) {
  const std::string text =
      R"({"result": ["abc-1/x", "a b", "a:b", "é", "a\nb", "tab\t", "\u0041", "x" ]})";
  std::vector<bool> got;
  size_t at = 0;
  bool fault = false;
  ASSERT_TRUE(ForEachItem(
      pieces(text, 3, at), "result",
      [&](const Item& item) -> Status {
        got.push_back(item.tokens[0].simple);
        return Ok();
      },
      &fault));
  EXPECT_EQ(got, (std::vector<bool>{true, false, false, false, false, false, false, true}));
}

}  // namespace
}  // namespace vorlane::jsonscan
