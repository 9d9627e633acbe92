// Questions asked straight on the terminal, bypassing the prompt seam: the
// login's user name and key and the yes/no confirmations of risky commands.
#pragma once

#include <string>

#include "lib/core/result.h"

namespace vorlane::input {

// Free text; an interrupt gives the error "interrupt".
Result<std::string> AskInputDirect(const std::string& message);
// Free text that is never echoed.
Result<std::string> AskPasswordDirect(const std::string& message);
// Yes or no with the given default.
Result<bool> AskConfirmDirect(const std::string& message, bool def);

}  // namespace vorlane::input
