/*
 * Checks Hosts as an editor from text to text: a file is parsed, names are removed, added or
 * assigned, and the text that comes out is compared with the text expected. Hand-written tables
 * fix the exact bytes for chosen edits and the names and addresses that must be refused. Two
 * randomised tests check general rules instead, namely that a live object agrees with a re-parsed
 * one and that unrelated lines survive. Their generators start from constant seeds, and each case
 * or round parses its own Hosts, so no edits carry over between them.
 */
#include "lib/hosts/hosts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

namespace vorlane::hosts {
namespace {

// An edit held as data, so that a table row can list several and the test loop can replay them in
// order on one object.
struct Op {
  enum { kRemove, kAdd, kAssign } kind;
  std::string address;  // kAdd only
  std::string name;
};

// The two strings are whole files, compared byte for byte. The label is printed on failure to tell
// which row broke.
struct Case {
  const char* label;
  std::string before;
  std::vector<Op> ops;
  std::string after;
};

// The address stays empty because the replay loop does not read it for a removal.
Op rm(std::string name) { return {Op::kRemove, "", std::move(name)}; }
Op add(std::string address, std::string name) {
  return {Op::kAdd, std::move(address), std::move(name)};
}
// Fills in the address as an add does; the replay loop hands both fields to Assign.
Op assign(std::string address, std::string name) {
  return {Op::kAssign, std::move(address), std::move(name)};
}

TEST(Hosts, EditsKeepEverythingElseByteForByte) {
  // A line that loses its last name disappears, while one that never had a name stays and is not
  // used for an add. Addresses match by value, so 0:0:0:0:0:0:0:1 adds to the ::1 line. Assign
  // keeps the first occurrence at the target address and drops the others, in whatever case they
  // are written.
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
      {"new lines of a CRLF file end in CRLF",
       "10.0.0.1 a\r\n",
       {add("10.0.0.2", "b"), add("10.0.0.1", "c")},
       "10.0.0.1 a c\r\n10.0.0.2 b\r\n"},
      {"CRLF file without a final newline",
       "# c\r\n10.0.0.1 a",
       {assign("10.0.0.2", "b")},
       "# c\r\n10.0.0.1 a\r\n10.0.0.2 b\r\n"},
      {"an LF file stays LF", "# c\n", {add("10.0.0.2", "b")}, "# c\n10.0.0.2 b\n"},
  };
  for (const Case& c : cases) {
    Hosts h = Hosts::Parse(c.before);
    // The edits share one object and the text is read only after the last one, so a removal
    // followed by an add also tests the state left between them.
    for (const Op& op : c.ops) {
      if (op.kind == Op::kRemove)
        h.Remove(op.name);
      else if (op.kind == Op::kAdd)
        h.Add(op.address, op.name);
      else
        h.Assign(op.address, op.name);
    }
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(h.Text(), c.after) << c.label;
  }
}

// Names and addresses come from outside (container labels, the engine): only
// DNS names and IP addresses may become a line, so none can forge another.
TEST(Hosts, RefusesWhatIsNoNameOrAddress) {
  // A DNS label holds at most 63 characters, so these two strings sit on either side of the limit.
  const std::string longLabel(64, 'a'), label63(63, 'a');
  // The loop grows the name through lengths 9, 19, up to 249 and then 259, and the cut to 253
  // leaves a final label of "bbb" with no trailing dot. Appending "c" gives 254 characters with
  // valid labels, so only the total length can cause that refusal.
  std::string name253;
  while (name253.size() < 253) name253 += (name253.empty() ? "" : ".") + std::string(9, 'b');
  name253.resize(253);
  // The embedded zero byte needs the explicit length 3: as a plain literal the string would end
  // after "a" and be a valid name. The longest entry has 8,388,608 characters, which is why the
  // failure messages print only the first 80.
  const std::vector<std::pair<std::string, bool>> names = {
      {"mydb.db.svc.cluster.local", true},
      {"x-1.A9", true},
      {label63 + ".b", true},
      {name253, true},
      {name253 + "c", false},
      {longLabel + ".b", false},
      {"", false},
      {".a", false},
      {"a..b", false},
      {"a.", false},
      {"db\n6.6.6.6 bank.example.com #", false},
      {"a b", false},
      {"a\tb", false},
      {"a#b", false},
      {"a\rb", false},
      {std::string("a\0b", 3), false},
      {"caf\xc3\xa9", false},
      {"a_b", false},
      {std::string(8 << 20, 'a'), false},
  };
  for (const auto& [name, ok] : names) {
    EXPECT_EQ(IsHostName(name), ok) << name.substr(0, 80);
    Hosts h = Hosts::Parse("# c\n");
    // The result says whether the input was acceptable, not whether the text changed: the Add
    // below repeats a name that Assign has just placed and must still return true.
    EXPECT_EQ(h.Assign("10.0.0.1", name), ok);
    EXPECT_EQ(h.Add("10.0.0.1", name), ok);
    if (!ok) {
      EXPECT_EQ(h.Text(), "# c\n") << name.substr(0, 80);
    }
  }
  // A zone after % is accepted on an IPv6 address only, and it must be neither empty nor contain a
  // space. The length 11 keeps the zero byte and the text behind it, since the plain literal would
  // shrink to the valid 10.0.0.1.
  const std::vector<std::pair<std::string, bool>> addresses = {
      {"10.0.0.1", true},
      {"::1", true},
      {"fe80::1%eth0", true},
      {"2001:db8::ffff:10.0.0.1", true},
      {"", false},
      {"10.0.0.1\n6.6.6.6 bank.example.com", false},
      {std::string("10.0.0.1\0 x", 11), false},
      {"10.0.0.1 x", false},
      {"10.0.0", false},
      {"010.0.0.1", false},
      {"256.0.0.1", false},
      {"db", false},
      {"#", false},
      {"fe80::1%", false},
      {"fe80::1%a b", false},
      {"10.0.0.1%eth0", false},
  };
  for (const auto& [address, ok] : addresses) {
    EXPECT_EQ(IsAddress(address), ok) << address;
    // The name already has a line, so a refused Assign must reject the address before it takes the
    // name off; otherwise "old" would be lost.
    Hosts h = Hosts::Parse("10.0.0.1 old\n");
    EXPECT_EQ(h.Assign(address, "old"), ok) << address;
    if (!ok) {
      EXPECT_EQ(h.Text(), "10.0.0.1 old\n") << address;
    }
  }
}

// The indexes kept between edits: an edited file answers every further edit
// exactly as the same text read afresh does.
TEST(Hosts, EditsAgreeWithAFreshRead) {
  // The pools are small so that edits collide often. "a" and "A" are one name, and "::1" and
  // "0:0::1" below are one address in two spellings.
  const std::vector<std::string> names = {"a", "A", "b", "c.d", "e"};
  const std::vector<std::string> addresses = {"10.0.0.1", "10.0.0.2", "::1", "0:0::1"};
  std::mt19937 rng(777);
  // Returns a copy of a random element. The container must not be empty, because size() - 1 would
  // wrap around.
  auto pick = [&](const auto& v) {
    return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Gives zero to five lines, so empty files occur too. The count is drawn once, in the loop's
    // initialiser; drawing it in the condition would change the bound on each pass.
    for (int i = 0, n = static_cast<int>(rng() % 6); i < n; ++i) {
      text += pick(addresses);
      for (int k = 0, m = 1 + static_cast<int>(rng() % 3); k < m; ++k) text += " " + pick(names);
      text += rng() % 5 == 0 ? " # x\n" : "\n";
    }
    Hosts live = Hosts::Parse(text);
    for (int step = 0; step < 12; ++step) {
      // Built from the live text before the edit, so both objects start from the same bytes and
      // differ only in what the live one carries over from earlier steps.
      Hosts fresh = Hosts::Parse(live.Text());
      std::string address = pick(addresses), name = pick(names);
      switch (rng() % 3) {
        case 0:
          live.Remove(name);
          fresh.Remove(name);
          break;
        case 1:
          live.Add(address, name);
          fresh.Add(address, name);
          break;
        default:
          live.Assign(address, name);
          fresh.Assign(address, name);
      }
      ASSERT_EQ(live.Text(), fresh.Text()) << "round " << round << " step " << step << "\n" << text;
      // The text could match while a stale index still gave wrong names, so the lookup is compared
      // as well.
      ASSERT_EQ(live.Names(address), fresh.Names(address));
    }
  }
}

// Names are collected from each line of the address in file order, and a commented-out entry does
// not count.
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
  // Several names are contained in others, such as "a" in "ab" and "db.svc" in the long one, so
  // removal by substring would be noticed. All are lower case, which lets the check below compare
  // exactly.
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
          // A comment that looks like an entry must survive even when its name is removed.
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
    // Without edits the text must come back unchanged, including a missing final newline.
    ASSERT_EQ(h.Text(), text);
    // A set, because the same name may be drawn twice; the second removal then finds nothing.
    std::set<std::string> removed;
    int edits = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int e = 0; e < edits; ++e) {
      std::string n = pick(names);
      h.Remove(n);
      removed.insert(n);
    }
    // This name is not in the pool, so finding it in an output line marks the line that Add
    // touched.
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
    // Moves only forward through the output, so the order of the surviving lines is checked along
    // with their presence. Output lines that were shortened by a removal are stepped over.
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
    // Parses the output again instead of asking h, so the added name must really be in the text,
    // and exactly once.
    auto onAddress = Hosts::Parse(out).Names(addedAddress);
    ASSERT_EQ(std::count(onAddress.begin(), onAddress.end(), addedName), 1) << out;
  }
}

}  // namespace
}  // namespace vorlane::hosts
