/*
 * Chooses for each question between the raw-mode and the line version, and holds the helpers both
 * share. The choice is made on every call from the terminal's two fds. Empty option lists are
 * settled here before either version runs, because those index into the list without checking. The
 * helpers turn defaults into positions or check marks and answers into options or booleans; a bad
 * answer comes back as an error text that the caller may return or show.
 */
#include "lib/prompt/prompt.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "lib/core/strings.h"
#include "lib/prompt/internal.h"
#include "lib/term/visible.h"

namespace vorlane::prompt {
namespace internal {

// Text that is all whitespace ends with b equal to e and gives an empty string. The casts are
// needed because isspace is undefined for negative char values.
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

std::string Shown(std::string_view text) { return term::Visible(text); }
std::string ShownMessage(std::string_view text) { return term::VisibleLines(text); }

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// The first match wins among duplicates. The result is 0 for an empty list as well, so callers
// must not index with it before ruling that out.
size_t DefaultIndex(const std::vector<std::string>& options, const std::string& def) {
  auto it = std::find(options.begin(), options.end(), def);
  return it == options.end() ? 0 : static_cast<size_t>(it - options.begin());
}

// Defaults that are not options have no effect, and options with equal text are all checked.
std::vector<bool> DefaultChecks(const std::vector<std::string>& options,
                                const std::vector<std::string>& defaults) {
  std::vector<bool> checks(options.size(), false);
  for (size_t i = 0; i < options.size(); ++i) {
    checks[i] = std::find(defaults.begin(), defaults.end(), options[i]) != defaults.end();
  }
  return checks;
}

// Expects one check per option; a shorter vector would be read past its end.
std::vector<std::string> Checked(const std::vector<std::string>& options,
                                 const std::vector<bool>& checks) {
  std::vector<std::string> out;
  for (size_t i = 0; i < options.size(); ++i) {
    if (checks[i]) out.push_back(options[i]);
  }
  return out;
}

// Text goes before numbers: with the options "2" and "1", the answer "1" picks the second one,
// whose text it is.
Result<size_t> MatchOption(const std::vector<std::string>& options, std::string_view answer) {
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i] == answer) return i;
  }
  std::optional<size_t> folded;
  int foldedCount = 0;
  for (size_t i = 0; i < options.size(); ++i) {
    if (ToLower(options[i]) == ToLower(answer)) {
      folded = i;
      ++foldedCount;
    }
  }
  // Two options that differ only in case are ambiguous here: "dev" matches neither "Dev" nor
  // "DEV", though either exact spelling was accepted above.
  if (foldedCount == 1) return *folded;
  // all_of is true for an empty range, so the emptiness test keeps an empty answer away from
  // stoul, which would throw.
  if (!answer.empty() &&
      std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Nine digits fit any unsigned long, so stoul cannot throw for overflow.
    if (answer.size() <= 9) {
      size_t n = std::stoul(std::string(answer));
      // The lower bound keeps 0 from wrapping round in n - 1.
      if (n >= 1 && n <= options.size()) return n - 1;
    }
  }
  return Fail("invalid answer \"" + std::string(answer) + "\": choose one of " +
              Join(options, ", "));
}

Result<bool> ParseConfirm(std::string_view answer, bool def) {
  std::string a = ToLower(Trim(answer));
  if (a.empty()) return def;
  if (a == "y" || a == "yes" || a == "true") return true;
  if (a == "n" || a == "no" || a == "false") return false;
  return Fail("invalid answer \"" + Trim(answer) + "\": answer yes or no");
}

}  // namespace internal

using namespace internal;

Result<std::string> Input(const InputSpec& spec, Terminal& term) {
  return term.Interactive() ? TtyInput(spec, term) : LineInput(spec, term);
}

Result<std::string> Password(const PasswordSpec& spec, Terminal& term) {
  return term.Interactive() ? TtyPassword(spec, term) : LinePassword(spec, term);
}

Result<std::string> Select(const SelectSpec& spec, Terminal& term) {
  // A single choice has no valid result without options, so this fails, whereas MultiSelect below
  // returns the empty set without asking.
  if (spec.options.empty()) return Fail("no options to choose from for \"" + spec.message + "\"");
  return term.Interactive() ? TtySelect(spec, term) : LineSelect(spec, term);
}

Result<std::vector<std::string>> MultiSelect(const MultiSelectSpec& spec, Terminal& term) {
  if (spec.options.empty()) return std::vector<std::string>{};
  return term.Interactive() ? TtyMultiSelect(spec, term) : LineMultiSelect(spec, term);
}

Result<bool> Confirm(const ConfirmSpec& spec, Terminal& term) {
  return term.Interactive() ? TtyConfirm(spec, term) : LineConfirm(spec, term);
}

}  // namespace vorlane::prompt
