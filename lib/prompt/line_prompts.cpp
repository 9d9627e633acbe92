// Questions answered one line at a time, for input that is not a terminal.
#include <string>
#include <vector>

#include "lib/prompt/internal.h"

namespace vorlane::prompt::internal {
namespace {

// The help is printed at once, above the question, as nothing is redrawn here that could show it
// later.
std::string header(const std::string& message, const std::string& help) {
  std::string out;
  if (!help.empty()) out += "  Help: " + ShownMessage(help) + "\n";
  return out + "? " + ShownMessage(message);
}

// Writes the question, reads the answer line and ends the question's line
// (the answer itself is not echoed, a piped answer may be secret).
Result<std::string> ask(Terminal& term, const std::string& question) {
  VORLANE_TRY(term.Write(question));
  auto line = term.ReadLine();
  // Comes before the checks on the line so that the question's row also ends when reading failed
  // or the input was over.
  VORLANE_TRY(term.Write("\n"));
  if (!line) return Fail(line.error());
  // Only end of input with nothing read counts as an interruption. An empty line is an empty
  // answer, which callers can turn into the default.
  if (!*line) return Fail(std::string(kInterrupt));
  return **line;
}

// Each entry begins with a line end, so the list attaches directly to the header. Numbers start at
// 1, as MatchOption expects.
std::string numberedOptions(const std::vector<std::string>& options) {
  std::string out;
  for (size_t i = 0; i < options.size(); ++i) {
    out += "\n  " + std::to_string(i + 1) + ") " + Shown(options[i]);
  }
  return out;
}

std::string range(const std::vector<std::string>& options) {
  return "(1-" + std::to_string(options.size()) + ")";
}

}  // namespace

// The answer is not trimmed, so a line of spaces does not take the default. The default is escaped
// for display only and returned as given.
Result<std::string> LineInput(const InputSpec& spec, Terminal& term) {
  std::string q = header(spec.message, spec.help) + " ";
  if (!spec.defaultValue.empty()) q += "(" + Shown(spec.defaultValue) + ") ";
  auto answer = ask(term, q);
  if (!answer) return answer;
  return answer->empty() ? spec.defaultValue : *answer;
}

// Returned untrimmed, since spaces may belong to a password; an empty line gives an empty one.
Result<std::string> LinePassword(const PasswordSpec& spec, Terminal& term) {
  return ask(term, header(spec.message, spec.help) + " ");
}

Result<std::string> LineSelect(const SelectSpec& spec, Terminal& term) {
  // Needs at least one option, which Select checks before coming here. With an unknown default
  // this is the first option.
  const std::string& def = spec.options[DefaultIndex(spec.options, spec.defaultValue)];
  std::string q = header(spec.message, spec.help) + numberedOptions(spec.options) + "\n  Answer " +
                  range(spec.options) + " [" + Shown(def) + "]: ";
  auto answer = ask(term, q);
  if (!answer) return answer;
  std::string a = Trim(*answer);
  if (a.empty()) return def;
  auto index = MatchOption(spec.options, a);
  // A wrong answer ends the question with an error instead of asking again, unlike the terminal
  // version of a confirmation.
  if (!index) return Fail(index.error());
  return spec.options[*index];
}

Result<std::vector<std::string>> LineMultiSelect(const MultiSelectSpec& spec, Terminal& term) {
  std::vector<bool> checks = DefaultChecks(spec.options, spec.defaults);
  std::vector<std::string> defs = Checked(spec.options, checks);
  std::string q = header(spec.message, spec.help) + numberedOptions(spec.options) +
                  "\n  Answers, comma-separated " + range(spec.options) + " [" +
                  Shown(Join(defs, ", ")) + "]: ";
  auto answer = ask(term, q);
  if (!answer) return Fail(answer.error());
  std::string a = Trim(*answer);
  if (a.empty()) return defs;
  // A non-empty answer replaces the defaults; it does not add to them.
  checks.assign(spec.options.size(), false);
  // A lone "-" chooses nothing, unless it is an option itself.
  if (a == "-" && !MatchOption(spec.options, a)) return std::vector<std::string>{};
  size_t start = 0;
  // The bound includes a.size() so that the piece after a last comma is visited too: "1," yields
  // "1", then an empty piece at start 2, which is skipped, and start 3 ends the loop. As the split
  // comes first, an option containing a comma has to be given by its number.
  while (start <= a.size()) {
    size_t comma = a.find(',', start);
    if (comma == std::string::npos) comma = a.size();
    std::string piece = Trim(std::string_view(a).substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    auto index = MatchOption(spec.options, piece);
    if (!index) return Fail(index.error());
    // Setting flags makes repeats harmless and brings back option order: with three options,
    // "3,1,3" returns the first and the third.
    checks[*index] = true;
  }
  return Checked(spec.options, checks);
}

Result<bool> LineConfirm(const ConfirmSpec& spec, Terminal& term) {
  std::string q = header(spec.message, spec.help) + (spec.defaultValue ? " (Y/n) " : " (y/N) ");
  auto answer = ask(term, q);
  if (!answer) return Fail(answer.error());
  return ParseConfirm(*answer, spec.defaultValue);
}

}  // namespace vorlane::prompt::internal
