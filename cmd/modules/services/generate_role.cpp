// The service-role generator: a role type and its rules.
#include "cmd/model/service.h"
#include "cmd/modules/services/ask.h"
#include "cmd/modules/services/services.h"
#include "cmd/utils/log.h"
#include "lib/core/strings.h"

namespace vorlane::modules::services {

namespace {

// One comma-separated answer; the last part may not be empty.
Result<std::vector<std::string>> askList(const std::string& message, const std::string& what) {
  // Needs SplitString to return at least one part even for an empty answer, because back() on an
  // empty vector is undefined. "get,list" gives two parts, while a trailing comma as in "get," is
  // logged and fails the generator.
  auto answer = askInput(message);
  if (!answer) return Fail(answer.error());
  auto parts = SplitString(*answer, ',');
  if (parts.back().empty())
    return Fail(utils::LogError("Last element of " + what + " not Specified"));
  return parts;
}

}  // namespace

// Asks for the project only when the caller has none. The object is built after the last question,
// so a failed question at any point returns its error and no partial role.
Result<SpecObject> GenerateServiceRole(const std::string& projectIn) {
  std::string project = projectIn;
  if (project.empty()) {
    auto asked = askInput("Enter Project ID:");
    if (!asked) return Fail(asked.error());
    project = *asked;
  }
  auto roleId = askInput("Enter Role ID:");
  if (!roleId) return Fail(roleId.error());
  auto serviceId = askInput("Enter serviceID:");
  if (!serviceId) return Fail(serviceId.error());
  auto type = askSelect("Choose the Type of role: ", {"Project", "Cluster"}, "Project");
  if (!type) return Fail(type.error());

  model::Role role{.Type = *type};
  // The first rule is asked without a choice, so a role has at least one. The rule is declared
  // inside the loop so that each round starts with empty lists.
  for (;;) {
    model::Rule rule;
    auto groups = askList("Enter APIGroups:", "APIGroups");
    if (!groups) return Fail(groups.error());
    rule.APIGroups = std::move(*groups);
    auto verbs = askList("Enter Verbs:", "Verbs");
    if (!verbs) return Fail(verbs.error());
    rule.Verbs = std::move(*verbs);
    auto resources = askList("Enter Resources:", "Resources");
    if (!resources) return Fail(resources.error());
    rule.Resources = std::move(*resources);
    role.Rules.push_back(std::move(rule));
    auto more = askSelect("Do you want to add another rule: ", {"YES", "NO"}, "NO");
    if (!more) return Fail(more.error());
    if (*more != "YES") break;
  }
  // The meta keys are the placeholder names in the role path and the ones GetServicesRole fills,
  // so generated and fetched roles are addressed alike.
  return MakeObject(RoleKind(),
                    {{"roleId", *roleId}, {"project", project}, {"serviceId", *serviceId}},
                    model::ToJson(role));
}

}  // namespace vorlane::modules::services
