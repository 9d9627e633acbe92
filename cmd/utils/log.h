// The process-wide levelled logger (levels error, info, debug; info at start,
// writing to standard error) and the helpers every command uses.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::utils {

// Fields attached to an entry, shown as key=value in this order.
using Fields = std::vector<std::pair<std::string, std::string>>;

enum class Level { Error = 0, Info = 1, Debug = 2 };
enum class Sink { Stderr, Discard, Stdout };

// Writes an error entry with the message (and the cause in the field
// "error") and returns a new error whose text is the message alone.
Error LogError(const std::string& message);
Error LogError(const std::string& message, const Error& cause);
// LogError with a cause, then `output` (what a child program printed) below
// the entry, one indented line for each of its lines; control characters
// other than tab are still escaped.
Error LogErrorWithOutput(const std::string& message, const Error& cause, std::string_view output);
void LogDebug(const std::string& message, const Fields& fields = {});
void LogInfo(const std::string& message, const Fields& fields = {});
// A "warning" entry: something the user may want to act on; shown unless the level is error.
void LogWarn(const std::string& message, const Fields& fields = {});
// Writes an entry at any level (used for error entries that return nothing).
void LogAt(Level level, const std::string& message, const Fields& fields = {});

// Applies a --log-level value; an unknown one is reported and info is used.
void SetLogLevel(const std::string& level);
Level GetLogLevel();
void SetLogSink(Sink sink);

// Closes a resource and ignores the outcome.
template <class Closer>
void CloseTheCloser(Closer& closer) {
  (void)closer.Close();
}

}  // namespace vorlane::utils
