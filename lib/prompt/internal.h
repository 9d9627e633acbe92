// Shared by the two ways of asking; not part of the library's interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"
#include "lib/prompt/prompt.h"

namespace vorlane::prompt::internal {

std::string Trim(std::string_view text);
// Options, defaults and answers may come from a server: their control characters are shown
// escaped, never sent to the terminal.
std::string Shown(std::string_view text);
// The same for a message or help text, whose own line ends stay.
std::string ShownMessage(std::string_view text);
std::string Join(const std::vector<std::string>& items, std::string_view sep);
// The option to start on: the default when it is one of the options, else the first.
size_t DefaultIndex(const std::vector<std::string>& options, const std::string& def);
// Which options the defaults check.
std::vector<bool> DefaultChecks(const std::vector<std::string>& options,
                                const std::vector<std::string>& defaults);
// The options that are checked, in option order.
std::vector<std::string> Checked(const std::vector<std::string>& options,
                                 const std::vector<bool>& checks);

// An answer given as an option's text (exact, else the one option equal
// ignoring case) or its 1-based number.
Result<size_t> MatchOption(const std::vector<std::string>& options, std::string_view answer);
// y/yes/true and n/no/false in any case; empty takes the default.
Result<bool> ParseConfirm(std::string_view answer, bool def);

Result<std::string> LineInput(const InputSpec& spec, Terminal& term);
Result<std::string> LinePassword(const PasswordSpec& spec, Terminal& term);
Result<std::string> LineSelect(const SelectSpec& spec, Terminal& term);
Result<std::vector<std::string>> LineMultiSelect(const MultiSelectSpec& spec, Terminal& term);
Result<bool> LineConfirm(const ConfirmSpec& spec, Terminal& term);

Result<std::string> TtyInput(const InputSpec& spec, Terminal& term);
Result<std::string> TtyPassword(const PasswordSpec& spec, Terminal& term);
Result<std::string> TtySelect(const SelectSpec& spec, Terminal& term);
Result<std::vector<std::string>> TtyMultiSelect(const MultiSelectSpec& spec, Terminal& term);
Result<bool> TtyConfirm(const ConfirmSpec& spec, Terminal& term);

}  // namespace vorlane::prompt::internal
