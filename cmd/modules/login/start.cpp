/*
 * Carries out a login: fills in what was not given, signs in, stores the account and sets its
 * default project. The order matters, since an account is stored only after the sign-in succeeded,
 * and the project is set once the account is in place. A failure up to that point is logged and
 * returned, and the later steps do not run.
 */
#include <cstdio>

#include "cmd/modules/login/login.h"
#include "cmd/utils/credentials.h"
#include "cmd/utils/default_project.h"
#include "cmd/utils/input/direct.h"
#include "cmd/utils/log.h"
#include "cmd/utils/login.h"

namespace vorlane::modules::login {

namespace {

// The flags' word for "not given".
constexpr const char* kNotGiven = "None";

}  // namespace

Status RunLogin(LoginOptions opts) {
  using utils::LogError;
  // These are references into opts, so the answers below replace its fields.
  auto& [username, id, key, url, project] = opts;
  if (username == kNotGiven) {
    auto answer = input::AskInputDirect("Enter username:", "--username");
    if (!answer) {
      LogError("error in login start unable to get username - " + answer.error().message);
      return Fail(answer.error());
    }
    username = std::move(*answer);
  }
  // Has to follow the username prompt, so that a missing id takes the answer and not the word
  // "None".
  if (id == kNotGiven) id = username;
  if (key == kNotGiven) {
    auto answer = input::AskPasswordDirect("Enter key:", "--key");
    if (!answer) {
      LogError("error in login start unable to get key - " + answer.error().message);
      return Fail(answer.error());
    }
    key = std::move(*answer);
  }

  model::Account account{id, username, key, url, ""};
  if (auto reply = utils::login(account); !reply) {
    LogError("error in login start unable to login - " + reply.error().message);
    return Fail(reply.error());
  }
  if (auto stored = utils::StoreCredentials(account); !stored) {
    LogError("error in login start unable to check credentials - " + stored.error().message);
    return stored;
  }
  std::fputs("Login Successful\n", stdout);
  // Flushed at once because the next step may ask the user to choose a project.
  std::fflush(stdout);
  // A project given for this run is the account's default: a script has no one to ask.
  return utils::SetDefaultProject(project, "--project");
}

}  // namespace vorlane::modules::login
