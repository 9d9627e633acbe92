/*
 * Keeps at most one piece of advice in a static slot of the process, filled where a failure is
 * noticed and printed later. The setters with fixed wording go through SetHint, which decides
 * whether new advice displaces the stored one; showing or clearing empties the slot.
 */
#include "cmd/utils/hint.h"

#include <cstdio>
#include <optional>

namespace vorlane::utils {

namespace {

struct Hint {
  HintKind kind;
  std::string text;
};

std::optional<Hint>& current() {
  static std::optional<Hint> hint;
  return hint;
}

}  // namespace

void SetHint(HintKind kind, std::string text) {
  auto& hint = current();
  // The order of HintKind's enumerators is the rank: with Account (1) stored, a Project (0) hint
  // is dropped, while an equal rank falls through and overwrites.
  if (hint && hint->kind > kind) return;
  hint = Hint{kind, std::move(text)};
}

void SetNoAccountHint() {
  SetHint(HintKind::Account,
          "hint: no account is stored; sign in first with vorlane-cli login --url URL "
          "--username USER --key KEY");
}

void SetSignInHint(const std::string& accountID, const std::string& serverURL) {
  SetHint(HintKind::Account,
          "hint: the selected account (" + accountID + ") could not sign in to " + serverURL +
              "; check the server, sign in again with vorlane-cli login, or select another "
              "account with vorlane-cli accounts set ID");
}

void SetNoProjectHint() {
  SetHint(HintKind::Project,
          "hint: name the project with --project ID or the PROJECT environment variable, or store "
          "a default with vorlane-cli accounts set-default-project ID");
}

void ClearHint() { current().reset(); }

void ShowHint() {
  auto& hint = current();
  if (!hint) return;
  // Pushes out buffered standard output first, so that the advice comes after it on a shared
  // terminal.
  std::fflush(stdout);
  std::string line = hint->text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  hint.reset();
}

}  // namespace vorlane::utils
