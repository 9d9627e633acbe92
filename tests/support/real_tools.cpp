/*
 * Resolves a tool name to an executable path, from an environment variable built out of the
 * upper-cased name, else from the project's tools directory.
 */
#include "tests/support/real_tools.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace vorlane::testing {

std::optional<std::string> FindRealTool(const std::string& name) {
  std::string variable = "VORLANE_";
  for (char ch : name) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // A set variable is final: a path that cannot be executed gives nullopt, not a fallback.
  if (const char* set = std::getenv(variable.c_str()); set != nullptr && *set != '\0')
    return ::access(set, X_OK) == 0 ? std::optional<std::string>(set) : std::nullopt;
  std::string tools = std::string(VORLANE_SOURCE_DIR) + "/build/tools/bin/" + name;
  if (::access(tools.c_str(), X_OK) == 0) return tools;
  return std::nullopt;
}

}  // namespace vorlane::testing
