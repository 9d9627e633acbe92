/*
 * Finds the sub-commands a mistyped word may have meant and words the error for it. SuggestionsFor
 * measures the edit distance from the word to the names and aliases of each offered child, then
 * adds a unique prefix match. UnknownCommandText puts the result below the error line.
 */
#include "lib/cli/suggest.h"

#include <algorithm>
#include <utility>

#include "lib/core/strings.h"

namespace vorlane::cli {

namespace {

// Two edits still cover a swapped pair of letters: "gte" is at distance 2 from "get".
constexpr size_t kMaxDistance = 2;

// Levenshtein distance, one row at a time.
size_t distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Names that begin with "__", such as "__complete", stay out even when not marked hidden.
bool offered(const Command& c) { return !c.IsHidden() && c.Name().rfind("__", 0) != 0; }

}  // namespace

std::vector<std::string> SuggestionsFor(const Command& parent, const std::string& word) {
  const std::string typed = ToLower(word);
  std::vector<std::pair<size_t, std::string>> near;
  std::vector<std::string> prefixed;
  for (const auto& child : parent.Children()) {
    if (!offered(*child)) continue;
    std::vector<std::string> names{child->Name()};
    names.insert(names.end(), child->AliasList().begin(), child->AliasList().end());
    // Starts one past the limit, which means that no name is near. An alias can lower it, but the
    // child's main name is what gets listed, once.
    size_t best = kMaxDistance + 1;
    for (const auto& n : names) best = std::min(best, distance(typed, ToLower(n)));
    if (best <= kMaxDistance) near.emplace_back(best, child->Name());
    // An empty word begins every name, so it is left out here.
    if (!typed.empty() && ToLower(child->Name()).starts_with(typed))
      prefixed.push_back(child->Name());
  }
  // Pairs sort by distance first, and equal distances by name.
  std::sort(near.begin(), near.end());
  std::vector<std::string> out;
  for (auto& [d, name] : near) out.push_back(std::move(name));
  // A prefix names a command only when it begins no other.
  if (prefixed.size() == 1 && std::find(out.begin(), out.end(), prefixed[0]) == out.end())
    out.push_back(prefixed[0]);
  return out;
}

std::string UnknownCommandText(const Command& parent, const std::string& word) {
  std::string text = "unknown command \"" + word + "\" for \"" + parent.CommandPath() + "\"";
  auto suggestions = SuggestionsFor(parent, word);
  if (suggestions.empty()) return text;
  text += "\n\nDid you mean this?";
  for (const auto& s : suggestions) text += "\n\t" + s;
  return text;
}

}  // namespace vorlane::cli
