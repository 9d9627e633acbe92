#include "cmd/utils/filter/filter.h"

#include <algorithm>
#include <cctype>

#include "cmd/utils/input/input.h"
#include "cmd/utils/log.h"
#include "lib/core/strings.h"

namespace vorlane::filter {

namespace {

Result<std::string> choose(const std::vector<std::string>& options) {
  return input::AskString(input::Question::Select("Choose the resource ID: ", options, options[0]));
}

}  // namespace

Result<std::string> DeleteOptions(const std::string& prefix, const std::vector<std::string>& ids) {
  if (ids.empty()) return Fail(utils::LogError("No resource found"));
  if (!prefix.empty()) {
    const std::string p = ToLower(prefix);
    std::vector<std::string> matches;
    for (const auto& id : ids)
      if (ToLower(id).rfind(p, 0) == 0) matches.push_back(id);
    if (!matches.empty()) return choose(matches);
  }
  if (ids.size() == 1) return ids[0];
  if (!prefix.empty())
    utils::LogInfo("Warning! No resource found for prefix provided, showing all");
  return choose(ids);
}

}  // namespace vorlane::filter
