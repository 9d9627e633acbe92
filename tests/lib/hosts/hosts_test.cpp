#include "lib/hosts/hosts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

namespace vorlane::hosts {
namespace {

struct Op {
  enum { kRemove, kAdd, kAssign } kind;
  std::string address;  // kAdd only
  std::string name;
};

struct Case {
  const char* label;
  std::string before;
  std::vector<Op> ops;
  std::string after;
};

Op rm(std::string name) { return {Op::kRemove, "", std::move(name)}; }
Op add(std::string address, std::string name) {
  return {Op::kAdd, std::move(address), std::move(name)};
}
Op assign(std::string address, std::string name) {
  return {Op::kAssign, std::move(address), std::move(name)};
}

TEST(Hosts, EditsKeepEverythingElseByteForByte) {
  const std::vector<Case> cases = {
      {"no change",
       "# c\n\n127.0.0.1\tlocalhost  # me\n",
       {},
       "# c\n\n127.0.0.1\tlocalhost  # me\n"},
      {"no final newline kept", "10.0.0.1 a", {}, "10.0.0.1 a"},
      {"empty file gets a line", "", {add("10.0.0.1", "a")}, "10.0.0.1 a\n"},
      {"line added after a last line without newline",
       "# x",
       {add("10.0.0.1", "a")},
       "# x\n10.0.0.1 a\n"},
      {"comments and blanks stay",
       "# head\n\n10.0.0.1 a b\n   # indented\n",
       {rm("a")},
       "# head\n\n10.0.0.1 b\n   # indented\n"},
      {"tabs of the other names stay",
       "10.0.0.1\ta\t\tb\tc # tail\n",
       {rm("b")},
       "10.0.0.1\ta\tc # tail\n"},
      {"first name removed", "10.0.0.1  a\tb\n", {rm("a")}, "10.0.0.1  b\n"},
      {"line left empty goes with its comment",
       "1.1.1.1 keep\n10.0.0.1 a # old\n2.2.2.2 keep2\n",
       {rm("a")},
       "1.1.1.1 keep\n2.2.2.2 keep2\n"},
      {"name on two lines goes from both",
       "10.0.0.1 a x\n10.0.0.2 a\n10.0.0.3 y a\n",
       {rm("a")},
       "10.0.0.1 x\n10.0.0.3 y\n"},
      {"prefix of another name is a different name",
       "10.0.0.1 gateway gateway.vorlane gateway.vorlane.svc.cluster.local\n",
       {rm("gateway.vorlane")},
       "10.0.0.1 gateway gateway.vorlane.svc.cluster.local\n"},
      {"name inside a comment stays", "10.0.0.1 b # a\n# a\n", {rm("a")}, "10.0.0.1 b # a\n# a\n"},
      {"names compare without case", "10.0.0.1 MyDB other\n", {rm("mydb")}, "10.0.0.1 other\n"},
      {"several names at once", "10.0.0.1 a b c\n", {rm("a"), rm("c")}, "10.0.0.1 b\n"},
      {"add to the address's first line",
       "10.0.0.1 a\n10.0.0.2 b\n10.0.0.1 c\n",
       {add("10.0.0.1", "d")},
       "10.0.0.1 a d\n10.0.0.2 b\n10.0.0.1 c\n"},
      {"add keeps the line's separator",
       "10.0.0.1\ta # c\n",
       {add("10.0.0.1", "b")},
       "10.0.0.1\ta\tb # c\n"},
      {"add of a name already there", "10.0.0.1 a\n", {add("10.0.0.1", "A")}, "10.0.0.1 a\n"},
      {"move a name",
       "10.0.0.1 a b\n",
       {rm("a"), add("10.0.0.9", "a")},
       "10.0.0.1 b\n10.0.0.9 a\n"},
      {"re-add to a line that lost every name",
       "10.0.0.1 a\n",
       {rm("a"), add("10.0.0.1", "a")},
       "10.0.0.1 a\n"},
      {"IPv6 addresses",
       "::1 localhost ip6-localhost\nfe80::1%lo0 link\n",
       {rm("ip6-localhost"), add("0:0:0:0:0:0:0:1", "v6"), add("fe80::1%lo0", "l2")},
       "::1 localhost v6\nfe80::1%lo0 link l2\n"},
      {"an address alone stays",
       "10.0.0.1\n10.0.0.2 a\n",
       {rm("a"), add("10.0.0.1", "b")},
       "10.0.0.1\n10.0.0.1 b\n"},
      {"assign leaves a name in place",
       "10.0.0.1 a b\n10.0.0.2 c\n",
       {assign("10.0.0.1", "a")},
       "10.0.0.1 a b\n10.0.0.2 c\n"},
      {"assign moves a name from another address",
       "10.0.0.2 a c\n10.0.0.1 b\n",
       {assign("10.0.0.1", "a")},
       "10.0.0.2 c\n10.0.0.1 b a\n"},
      {"assign keeps one occurrence",
       "10.0.0.1 a\n10.0.0.1 x A\n10.0.0.3 a\n",
       {assign("10.0.0.1", "a")},
       "10.0.0.1 a\n10.0.0.1 x\n"},
      {"assign to a new address", "# c\n", {assign("::1", "a")}, "# c\n::1 a\n"},
      {"carriage returns kept", "10.0.0.1 a b\r\n# c\r\n", {rm("b")}, "10.0.0.1 a\r\n# c\r\n"},
  };
  for (const Case& c : cases) {
    Hosts h = Hosts::Parse(c.before);
    for (const Op& op : c.ops) {
      if (op.kind == Op::kRemove)
        h.Remove(op.name);
      else if (op.kind == Op::kAdd)
        h.Add(op.address, op.name);
      else
        h.Assign(op.address, op.name);
    }
    EXPECT_EQ(h.Text(), c.after) << c.label;
  }
}

TEST(Hosts, NamesOfAnAddress) {
  Hosts h = Hosts::Parse("10.0.0.1 a b\n# 10.0.0.1 c\n10.0.0.2 x\n10.0.0.1 d\n");
  EXPECT_EQ(h.Names("10.0.0.1"), (std::vector<std::string>{"a", "b", "d"}));
  h.Remove(std::vector<std::string>{"b", "x"});
  EXPECT_EQ(h.Names("10.0.0.1"), (std::vector<std::string>{"a", "d"}));
  EXPECT_TRUE(h.Names("10.0.0.2").empty());
}

// Random files and edits: every line that holds none of the removed names
// comes out unchanged and in order, and no removed name is left.
TEST(Hosts, NeverLosesAnUnrelatedLine) {
  const std::vector<std::string> names = {
      "a", "ab", "a.b", "b", "db.svc", "mydb.db.svc.cluster.local", "x-1"};
  const std::vector<std::string> addresses = {"10.0.0.1", "10.0.0.2", "::1", "fe80::2",
                                              "192.168.1.10"};
  const std::vector<std::string> seps = {" ", "\t", "  ", " \t"};
  std::mt19937 rng(12345);
  auto pick = [&](const auto& v) {
    return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> lines;
    int count = std::uniform_int_distribution<int>(0, 8)(rng);
    for (int i = 0; i < count; ++i) {
      switch (rng() % 5) {
        case 0:
          lines.push_back("# " + pick(names) + " " + pick(addresses));
          break;
        case 1:
          lines.push_back(rng() % 2 ? "" : " \t");
          break;
        default: {
          std::string line = (rng() % 4 == 0 ? "\t" : "") + pick(addresses);
          int n = std::uniform_int_distribution<int>(1, 3)(rng);
          for (int k = 0; k < n; ++k) line += pick(seps) + pick(names);
          if (rng() % 3 == 0) line += " # note " + pick(names);
          lines.push_back(line);
        }
      }
    }
    std::string text;
    for (auto& l : lines) text += l + "\n";
    // Sometimes no newline after a last line that has text.
    if (!lines.empty() && !lines.back().empty() && rng() % 4 == 0) text.pop_back();

    Hosts h = Hosts::Parse(text);
    ASSERT_EQ(h.Text(), text);
    std::set<std::string> removed;
    int edits = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int e = 0; e < edits; ++e) {
      std::string n = pick(names);
      h.Remove(n);
      removed.insert(n);
    }
    std::string addedName = "new.host", addedAddress = pick(addresses);
    h.Add(addedAddress, addedName);
    std::string out = h.Text();

    auto holdsRemoved = [&](const std::string& line) {
      std::string data = line.substr(0, line.find('#'));
      std::istringstream words(data);
      std::string w;
      words >> w;  // the address
      while (words >> w)
        if (removed.count(w)) return true;
      return false;
    };
    std::vector<std::string> outLines;
    std::istringstream outStream(out);
    for (std::string l; std::getline(outStream, l);) outLines.push_back(l);
    size_t at = 0;
    for (const std::string& line : lines) {
      if (holdsRemoved(line)) continue;
      // The one line that took the new name is the only unrelated line that may change.
      while (at < outLines.size() && outLines[at] != line &&
             outLines[at].find(addedName) == std::string::npos)
        ++at;
      ASSERT_LT(at, outLines.size()) << "lost line [" << line << "] of\n" << text << "---\n" << out;
      ++at;
    }
    for (const std::string& l : outLines) ASSERT_FALSE(holdsRemoved(l)) << l << "\n" << out;
    auto onAddress = Hosts::Parse(out).Names(addedAddress);
    ASSERT_EQ(std::count(onAddress.begin(), onAddress.end(), addedName), 1) << out;
  }
}

}  // namespace
}  // namespace vorlane::hosts
