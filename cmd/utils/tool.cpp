/*
 * Finds an outside program by its override variable or its usual name, and words the error when
 * there is none.
 */
#include "cmd/utils/tool.h"

#include <cerrno>
#include <cstdlib>

#include "lib/process/process.h"

namespace vorlane::utils {

Result<std::string> FindTool(const Tool& tool) {
  const char* named = tool.overrideVar.empty() ? nullptr : std::getenv(tool.overrideVar.c_str());
  // A variable set to an empty string counts as unset.
  std::string program = named && *named ? named : tool.name;
  auto found = process::FindProgram(program);
  if (found) return *found;
  // Only a missing program gets the install hint; other failures pass through unchanged.
  if (found.error().code != ENOENT) return Fail(found.error());
  const std::string& need = tool.need.empty() ? tool.name : tool.need;
  std::string text = need + " is needed but \"" + program + "\" was not found; install " + need;
  if (!tool.overrideVar.empty())
    text += " or set " + tool.overrideVar + " to the path of its program";
  return Fail(text, found.error().code);
}

}  // namespace vorlane::utils
