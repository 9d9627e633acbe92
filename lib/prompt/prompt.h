// Interactive questions: redrawn prompts on a terminal, one answer per
// line when the input is a pipe or a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"
#include "lib/prompt/terminal.h"

namespace vorlane::prompt {

// The error text of a question the user broke off (Ctrl-C, Ctrl-D, end of input).
inline constexpr std::string_view kInterrupt = "interrupt";

// Whether the error is an interrupted question.
inline bool IsInterrupt(const Error& e) { return e.message == kInterrupt; }

// Free text; Enter on an empty line takes the default.
struct InputSpec {
  std::string message;
  std::string defaultValue;
  std::string help;
};

// Free text that is never echoed.
struct PasswordSpec {
  std::string message;
  std::string help;
};

// One of the options; starts on the default (or the first option).
struct SelectSpec {
  std::string message;
  std::vector<std::string> options;
  std::string defaultValue;
  std::string help;
  // Options shown at once in terminal mode; the list scrolls beyond it.
  int pageSize = 7;
};

// Any subset of the options, returned in option order; defaults start checked.
struct MultiSelectSpec {
  std::string message;
  std::vector<std::string> options;
  std::vector<std::string> defaults;
  std::string help;
  int pageSize = 7;
};

// Yes or no; Enter takes the default.
struct ConfirmSpec {
  std::string message;
  bool defaultValue = false;
  std::string help;
};

// Each question asks on the terminal in raw mode when both of its fds are
// terminals, and reads one line otherwise.
Result<std::string> Input(const InputSpec& spec, Terminal& term);
Result<std::string> Password(const PasswordSpec& spec, Terminal& term);
Result<std::string> Select(const SelectSpec& spec, Terminal& term);
Result<std::vector<std::string>> MultiSelect(const MultiSelectSpec& spec, Terminal& term);
Result<bool> Confirm(const ConfirmSpec& spec, Terminal& term);

}  // namespace vorlane::prompt
