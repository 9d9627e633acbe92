// The pieces --help and the manual pages are both made of, so the two say
// the same.
#pragma once

#include <string>
#include <vector>

#include "lib/cli/command.h"

namespace vorlane::cli {

// "string", "int", ... ("" for a switch).
std::string FlagTypeName(const Flag& f);
// " (default \"info\")", or "" when the default is the type's zero.
std::string FlagDefaultText(const Flag& f);
// The usage lines, each without indent: "vorlane-cli get db-rules [dbAlias] [flags]".
std::vector<std::string> UsageLines(Command& cmd);
// The command's own visible flags (the built-in --help and --version
// included) and those it inherits, each sorted by name.
std::vector<Flag> OwnFlags(Command& cmd);
std::vector<Flag> InheritedFlags(Command& cmd);
// Visible sub-commands and help topics, sorted by name.
std::vector<Command*> VisibleCommands(const Command& cmd);
std::vector<Command*> HelpTopics(const Command& cmd);

}  // namespace vorlane::cli
