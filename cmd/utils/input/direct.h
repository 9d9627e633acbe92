// Questions asked straight on the terminal, bypassing the prompt seam: the
// login's user name and key and the yes/no confirmations of risky commands.
#pragma once

#include <string>

#include "lib/core/result.h"

namespace vorlane::input {

// Each names answeredBy, the flag that gives the answer instead, when nobody can answer (see
// NoAnswerError).

// Free text; an interrupt gives the error "interrupt".
Result<std::string> AskInputDirect(const std::string& message, const std::string& answeredBy = "");
// Free text that is never echoed.
Result<std::string> AskPasswordDirect(const std::string& message,
                                      const std::string& answeredBy = "");
// Yes or no with the given default.
Result<bool> AskConfirmDirect(const std::string& message, bool def,
                              const std::string& answeredBy = "");

}  // namespace vorlane::input
