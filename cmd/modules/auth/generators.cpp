/*
 * Builds an auth provider object from two answers, project first and then name; a failed answer
 * returns its error at once, so no half-filled object is made.
 */
#include "cmd/modules/auth/auth.h"
#include "cmd/utils/input/input.h"

namespace vorlane::modules::auth {

using input::AskString;
using input::Question;

Result<SpecObject> generateUserManagement() {
  auto project = AskString(Question::Input("Enter Project"));
  if (!project) return Fail(project.error());
  auto name = AskString(Question::Input("Enter Provider Name"));
  if (!name) return Fail(name.error());
  return MakeObject(ProviderKind(), {{"project", *project}, {"id", *name}},
                    {{"enabled", true}, {"secret", ""}});
}

}  // namespace vorlane::modules::auth
