/*
 * Turns a prefix and a list of ids into one id, either directly or through a select question whose
 * default is the first option offered. DeleteOptions turns away an empty list and then calls
 * ChooseByPrefix with the strict settings. ChooseByPrefix reads the front of the list, so it must
 * be given at least one id.
 */
#include "cmd/utils/filter/filter.h"

#include "cmd/utils/input/input.h"
#include "cmd/utils/log.h"
#include "lib/core/strings.h"
#include "lib/term/term.h"

namespace vorlane::filter {

Result<std::string> ChooseByPrefix(const PrefixChoice& how, const std::string& prefix,
                                   const std::vector<std::string>& ids) {
  auto ask = [&](const std::vector<std::string>& options) {
    return input::AskString(input::Question::Select(how.question, options, options.front()));
  };
  if (!prefix.empty()) {
    const std::string p = ToLower(prefix);
    std::vector<std::string> matches;
    for (const auto& id : ids)
      if (ToLower(id).starts_with(p)) matches.push_back(id);
    if (matches.size() == 1 && !how.askSingleMatch) return matches.front();
    if (!matches.empty()) return ask(matches);
    if (how.strictNoMatch) {
      if (!term::Streams::Get().MayPrompt()) return Fail(utils::LogError(how.noMatch));
      utils::LogInfo(how.noMatch);
      return ask(ids);
    }
  }
  // Reached with an empty prefix, or with an unmatched one when strictNoMatch is off. The strict
  // branch has returned by now, so a lone id is not taken here.
  if (ids.size() == 1) return ids.front();
  if (!prefix.empty()) utils::LogInfo(how.noMatch);
  return ask(ids);
}

Result<std::string> DeleteOptions(const std::string& prefix, const std::vector<std::string>& ids) {
  if (ids.empty()) return Fail(utils::LogError("No resource found"));
  return ChooseByPrefix({.question = "Choose the resource ID: ",
                         .noMatch = "Warning! No resource found for prefix provided, showing all",
                         .askSingleMatch = true,
                         .strictNoMatch = true},
                        prefix, ids);
}

}  // namespace vorlane::filter
