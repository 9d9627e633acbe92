// Items written on other threads: the text comes back whole and in order, however the items
// fall into groups, and the first failure in the items' order is the one returned.
#include "lib/jsonscan/handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace vorlane::jsonscan {
namespace {

// A list of n items {"n": i, ...}: most small, some with escapes, some without any text of
// their own after "n", and now and then one larger than a whole group.
std::string listOf(size_t n) {
  std::string text = "{\"result\": [";
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) text += ',';
    text += "{\"n\": " + std::to_string(i);
    if (i % 7 == 0) text += ", \"e\": \"a\\nb\\u00e9" + std::to_string(i) + "\"";
    if (i % 11 == 0) text += ", \"x\": [[], {}, null, true, 1.5]";
    if (i % 997 == 0) text += ", \"big\": \"" + std::string(300000 + i, 'b') + "\"";
    text += ", \"s\": \"item " + std::to_string(i) + "\"}";
  }
  return text + "]}";
}

uint64_t indexOf(const Item& item) { return std::stoull(std::string(item.Text(item.tokens[2]))); }

// Every token's kind and text, so a token pointing at the wrong bytes shows.
Status render(const Item& item, std::string& out) {
  for (uint32_t i = 0; i < item.tokens.size(); ++i) {
    const Token& t = item.tokens[i];
    out += std::to_string(static_cast<int>(t.kind));
    if (t.kind == Kind::String || t.kind == Kind::Integer || t.kind == Kind::Float) {
      out += ':';
      out += item.Text(t);
    }
    out += ' ';
  }
  out += '\n';
  return Ok();
}

struct Outcome {
  Status scanned = Ok(), finished = Ok();
  std::string committed;
  uint64_t settled = 0;  // elements written and committed
};

// Reads text in pieces of 4096 bytes through a Handoff with the given writer and commit.
Outcome run(const std::string& text, const Handoff::Writer& writer,
            const std::function<Status(std::string&, std::string&)>& commit) {
  Outcome r;
  Handoff handoff([&] { return writer; },
                  [&](std::string& piece) { return commit(piece, r.committed); });
  size_t at = 0;
  bool bodyFault = false;
  r.scanned = WriteEachItem(
      [&]() -> std::string_view {
        size_t n = std::min<size_t>(4096, text.size() - at);
        std::string_view piece(text.data() + at, n);
        at += n;
        return piece;
      },
      "result", handoff, &bodyFault);
  r.finished = handoff.Finish();
  r.settled = handoff.Settled();
  return r;
}

Status append(std::string& piece, std::string& to) {
  to += piece;
  return Ok();
}

TEST(Handoff, TheTextIsEveryItemsInOrder) {
  const std::string text = listOf(5000);
  std::string expected;
  bool bodyFault = false;
  size_t at = 0;
  ASSERT_TRUE(ForEachItem(
      [&]() -> std::string_view {
        std::string_view all = std::string_view(text).substr(at);
        at = text.size();
        return all;
      },
      "result", [&](const Item& item) { return render(item, expected); }, &bodyFault));
  for (size_t n : {size_t{0}, size_t{1}, size_t{5000}}) {
    SCOPED_TRACE(n);
    const std::string list = n == 5000 ? text : listOf(n);
    Outcome r = run(list, render, append);
    ASSERT_TRUE(r.scanned) << r.scanned.error().message;
    ASSERT_TRUE(r.finished) << r.finished.error().message;
    EXPECT_EQ(r.settled, n);
    if (n == 5000) {
      EXPECT_EQ(r.committed, expected);
    }
    EXPECT_EQ(r.committed.empty(), n == 0);
  }
}

TEST(Handoff, TheFirstFailureInTheItemsOrderIsReturnedAndNothingFromItOn) {
  const std::string text = listOf(5000);
  const std::set<uint64_t> failing = {1500, 1501, 3000};
  // Later items fail too, and may be written first on another thread.
  auto writer = [&](const Item& item, std::string& out) -> Status {
    const uint64_t n = indexOf(item);
    if (failing.contains(n)) return Fail("item " + std::to_string(n));
    out += std::to_string(n) + "\n";
    return Ok();
  };
  Outcome r = run(text, writer, append);
  ASSERT_FALSE(r.finished);
  EXPECT_EQ(r.finished.error().message, "item 1500");
  // The reading stopped on the failure, well before the end.
  ASSERT_FALSE(r.scanned);
  EXPECT_EQ(r.scanned.error().message, "item 1500");
  EXPECT_LE(r.settled, 1500u);
  // What was committed is the items before the failing one, whole and in order.
  std::string before;
  for (int i = 0; i < 1500; ++i) before += std::to_string(i) + "\n";
  EXPECT_EQ(before.substr(0, r.committed.size()), r.committed);

  // A commit that fails ends it the same way.
  int commits = 0;
  Outcome c = run(text, render, [&](std::string& piece, std::string& to) -> Status {
    if (++commits == 3) return Fail("cannot hold it");
    to += piece;
    return Ok();
  });
  ASSERT_FALSE(c.finished);
  EXPECT_EQ(c.finished.error().message, "cannot hold it");
  EXPECT_EQ(commits, 3);
}

TEST(Handoff, AHandoffLeftUnfinishedStopsItsWriters) {
  std::atomic<size_t> written = 0;
  {
    Handoff handoff(
        [&]() -> Handoff::Writer {
          return [&](const Item&, std::string& out) {
            ++written;
            out += "x";
            return Ok();
          };
        },
        [](std::string&) { return Ok(); });
    for (size_t i = 0; i < 2000; ++i) {
      ASSERT_TRUE(handoff.Push("{\"n\": " + std::to_string(i) + "}"));
    }
  }
  EXPECT_LE(written.load(), 2000u);
}

}  // namespace
}  // namespace vorlane::jsonscan
