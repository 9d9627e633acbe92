/*
 * Builds the command tree, answers lookups in it, and turns the text of flag values into integers,
 * durations and booleans. A parent owns its children and each child keeps a plain pointer back,
 * which flag lookup, the command path and the search for the root follow upwards. Lookups are
 * linear and take the nearest declaration first. The parsers return a failed Result quoting the
 * text they refuse.
 */
#include "lib/cli/command.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vorlane::cli {

namespace {

Flag makeFlag(std::string name, FlagType type, std::string def, std::string help, char shorthand) {
  Flag f;
  f.name = std::move(name);
  f.type = type;
  f.defaultValue = std::move(def);
  f.help = std::move(help);
  f.shorthand = shorthand;
  return f;
}

}  // namespace

Flag& Command::AddFlag(std::string name, FlagType type, std::string def, std::string help,
                       char shorthand) {
  flags_.push_back(makeFlag(std::move(name), type, std::move(def), std::move(help), shorthand));
  return flags_.back();
}

Flag& Command::AddPersistentFlag(std::string name, FlagType type, std::string def, std::string help,
                                 char shorthand) {
  persistentFlags_.push_back(
      makeFlag(std::move(name), type, std::move(def), std::move(help), shorthand));
  return persistentFlags_.back();
}

// Finds only flags already declared on this command, so declare the flag first. An ancestor's
// persistent flag fails here, though LookupFlag would find it.
Status Command::RegisterFlagCompletion(const std::string& flag, CompletionFunc f) {
  for (auto* list : {&flags_, &persistentFlags_}) {
    for (auto& fl : *list) {
      if (fl.name == flag) {
        fl.completion = std::move(f);
        return Ok();
      }
    }
  }
  return Fail("flag " + flag + " does not exist");
}

// The child must not be null. The returned reference survives later additions, because a growing
// vector moves the pointers and not the commands.
Command& Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

void Command::AddCommands(std::vector<std::unique_ptr<Command>> children) {
  for (auto& c : children) AddCommand(std::move(c));
}

Flag* Command::LookupFlag(const std::string& name) {
  for (auto& f : flags_)
    if (f.name == name) return &f;
  // The walk starts at this command, so its own persistent flags count too; an ancestor's local
  // flags are not searched.
  for (Command* c = this; c != nullptr; c = c->parent_)
    for (auto& f : c->persistentFlags_)
      if (f.name == name) return &f;
  return nullptr;
}

// Flags without a shorthand hold 0, so ch must not be 0 or the first of them would match.
Flag* Command::LookupShorthand(char ch) {
  for (auto& f : flags_)
    if (f.shorthand == ch) return &f;
  for (Command* c = this; c != nullptr; c = c->parent_)
    for (auto& f : c->persistentFlags_)
      if (f.shorthand == ch) return &f;
  return nullptr;
}

Command* Command::FindChild(const std::string& nameOrAlias) {
  for (auto& c : children_) {
    if (c->Name() == nameOrAlias) return c.get();
  }
  // Aliases get a second pass so that a sibling's real name wins over an alias declared earlier.
  for (auto& c : children_) {
    for (auto& a : c->aliases_)
      if (a == nameOrAlias) return c.get();
  }
  return nullptr;
}

const std::string& Command::LongHelp() const {
  // A text set with Long keeps the maker from running. A maker that returns empty text is called
  // again at the next request.
  if (makeLong_ != nullptr && long_.empty()) long_ = makeLong_(const_cast<Command&>(*this));
  return long_;
}

std::string Command::CommandPath() const {
  return parent_ ? parent_->CommandPath() + " " + Name() : Name();
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_) c = c->parent_;
  return *c;
}

Result<std::chrono::nanoseconds> ParseDuration(const std::string& text) {
  // Go-style: [-+]? (number unit)+ ; "0" alone is allowed.
  auto bad = [&] { return Fail("invalid duration \"" + text + "\""); };
  std::string_view s = text;
  if (s.empty()) return bad();
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // The sign is already removed, so "-0" and "+0" pass as well.
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return bad();
  long double total = 0;
  // Each round takes one number with its unit: "1m30s" adds 60e9, then 30e9, for 9e10 nanoseconds.
  while (!s.empty()) {
    size_t i = 0;
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
    if (i == 0) return bad();
    std::string num(s.substr(0, i));
    // The scan takes any run of digits and dots, but stold would throw on "." and read "1.2.3" as
    // 1.2.
    if (num == "." || std::count(num.begin(), num.end(), '.') > 1) return bad();
    long double value = std::stold(num);
    s.remove_prefix(i);
    size_t j = 0;
    while (j < s.size() && !std::isdigit(static_cast<unsigned char>(s[j])) && s[j] != '.') ++j;
    std::string_view unit = s.substr(0, j);
    s.remove_prefix(j);
    long double scale;
    if (unit == "ns")
      scale = 1;
    else if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs")
      scale = 1e3;
    else if (unit == "ms")
      scale = 1e6;
    else if (unit == "s")
      scale = 1e9;
    else if (unit == "m")
      scale = 60e9;
    else if (unit == "h")
      scale = 3600e9;
    else if (unit.empty())
      return Fail("missing unit in duration \"" + text + "\"");
    else
      return Fail("unknown unit \"" + std::string(unit) + "\" in duration \"" + text + "\"");
    total += value * scale;
    // The bound lies just under the signed 64-bit maximum of about 9.22e18, so the cast and the
    // negation below can't overflow.
    if (total > 9.2e18L) return bad();
  }
  // The cast drops a fraction of a nanosecond: "1.5ns" gives 1.
  auto ns = static_cast<long long>(total);
  return std::chrono::nanoseconds(neg ? -ns : ns);
}

Result<long long> ParseInt(const std::string& text) {
  long long v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  // from_chars accepts a minus sign but no plus, so the plus is stepped over.
  if (!text.empty() && text[0] == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  // Comparing p with e refuses trailing text such as "12x"; ec reports a number too large for 64
  // bits.
  if (text.empty() || ec != std::errc() || p != e) return Fail("invalid integer \"" + text + "\"");
  return v;
}

Result<bool> ParseBool(const std::string& text) {
  if (text == "1" || text == "t" || text == "T" || text == "true" || text == "TRUE" ||
      text == "True")
    return true;
  if (text == "0" || text == "f" || text == "F" || text == "false" || text == "FALSE" ||
      text == "False")
    return false;
  return Fail("invalid boolean \"" + text + "\"");
}

}  // namespace vorlane::cli
