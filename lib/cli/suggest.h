// Suggestions for a mistyped command name, and the error that carries them.
#pragma once

#include <string>
#include <vector>

#include "lib/cli/command.h"

namespace vorlane::cli {

// The visible sub-commands of parent that the word may have meant: a name or alias within two
// edits of it (case ignored), or the one name it begins. Names only, nearest first.
std::vector<std::string> SuggestionsFor(const Command& parent, const std::string& word);

// `unknown command "word" for "<parent's path>"`, followed by the suggestions, if any, as
// "Did you mean this?" lines.
std::string UnknownCommandText(const Command& parent, const std::string& word);

}  // namespace vorlane::cli
