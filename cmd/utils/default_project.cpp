#include "cmd/utils/default_project.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cmd/utils/credentials.h"
#include "cmd/utils/global_flags.h"
#include "cmd/utils/hint.h"
#include "cmd/utils/input/input.h"
#include "cmd/utils/log.h"
#include "cmd/utils/transport/transport.h"
#include "lib/jsonread/jsonread.h"

namespace vorlane::utils {

namespace {

using nlohmann::json;

// The transport's twin for the project list: the same flow, but no request body.
Status Get(const std::string& method, const std::string& path, const transport::Params& params,
           json* target) {
  return transport::SendSignedIn(method, path, params, std::nullopt, target);
}

}  // namespace

std::optional<std::string> GetProjectID() {
  if (auto p = GlobalOptionsFromRegistry().project; !p.empty()) return p;
  // The store has already reported why it could not answer.
  if (auto account = getSelectedAccount(); account && !account->DefaultProject.empty())
    return account->DefaultProject;
  SetNoProjectHint();
  return std::nullopt;
}

Result<std::vector<model::Projects>> GetProjectsFromVorlane() {
  json reply;
  VORLANE_TRY(Get("GET", "/v1/config/projects/*", {}, &reply));
  std::vector<model::Projects> projects;
  if (!reply.is_object()) return Fail("invalid project list from the server: not a JSON object");
  auto result = reply.find("result");
  // A missing or null result means no projects, while {"result": {}} is refused by the check
  // below.
  if (result == reply.end() || result->is_null()) return projects;
  if (!result->is_array())
    return Fail("invalid project list from the server: result is not a list");
  for (const auto& item : *result) {
    if (!item.is_object())
      return Fail("invalid project list from the server: an entry is not an object");
    projects.push_back({jsonread::MemberText(item, "name"), jsonread::MemberText(item, "id")});
  }
  return projects;
}

Status SetDefaultProject(const std::string& project, const std::string& answeredBy) {
  // A failed fetch is not the user's concern here: the list is just empty.
  SetLogSink(Sink::Discard);
  auto fetched = GetProjectsFromVorlane();
  // The sink has to be back before the checks below, or their LogError messages would be discarded
  // too.
  SetLogSink(Sink::Stdout);
  std::vector<model::Projects> projects =
      fetched ? std::move(*fetched) : std::vector<model::Projects>{};

  // With an empty list neither branch runs: a given id is stored unchecked, and an empty one
  // clears the account's default.
  std::string chosen = project;
  if (!project.empty() && !projects.empty()) {
    bool known = std::any_of(projects.begin(), projects.end(),
                             [&](const model::Projects& p) { return p.ID == project; });
    if (!known)
      return Fail(LogError("Provided project (" + project + ") does not exits in vorlane"));
  } else if (project.empty() && !projects.empty()) {
    std::vector<std::string> ids;
    // The ids themselves are the choices, so the answer can be stored without mapping it back from
    // a name.
    for (const auto& p : projects) ids.push_back(p.ID);
    auto question =
        input::Question::Select("Select default project for this account", std::move(ids));
    question.answeredBy = answeredBy;
    auto answer = input::AskString(question);
    if (!answer) return Fail(answer.error());
    chosen = std::move(*answer);
  }

  // Loaded only after the fetch and the question, because StoreCredentials replaces the whole
  // account and a copy read earlier could be out of date by now.
  auto account = getSelectedAccount();
  if (!account) return Fail(account.error());
  // Storing the empty account the store hands back would add an account without an id.
  if (account->ID.empty()) {
    return Fail(LogError(
        "No stored account is selected; choose one with `vorlane-cli accounts set` first"));
  }
  account->DefaultProject = chosen;
  return StoreCredentials(*account);
}

}  // namespace vorlane::utils
