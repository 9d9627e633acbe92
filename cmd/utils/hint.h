// One line of advice after a failed command, on what to do about the most
// common failures (no account, a sign-in that fails, no project). The
// failure's own messages and the exit status stay as they are.
#pragma once

#include <string>

namespace vorlane::utils {

enum class HintKind { Project, Account };

// Remembers advice for the run; account advice outranks project advice, and
// a later hint of the same rank replaces an earlier one.
void SetHint(HintKind kind, std::string text);
void SetNoAccountHint();
void SetSignInHint(const std::string& accountID, const std::string& serverURL);
void SetNoProjectHint();

// Forgets the advice, for a lookup whose failure the command does not mind.
void ClearHint();

// Writes the remembered advice, if any, as one line on standard error.
void ShowHint();

}  // namespace vorlane::utils
