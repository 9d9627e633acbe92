/*
 * Turns a message, its key=value fields and optional program output into one text entry and hands
 * it to a single spdlog logger. Text is built outside the lock; the mutex covers the flush and
 * write of an entry and the change of sink. The functions that log an error also return the
 * message as an Error, so that a caller can log and fail in one step.
 */
#include "cmd/utils/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "lib/term/term.h"
#include "lib/term/visible.h"

namespace vorlane::utils {

namespace {

struct State {
  Level level = Level::Info;
  std::shared_ptr<spdlog::logger> logger;
};

// Entries may come from a helper thread too (a watch's request trace); the sinks are
// single-threaded.
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

spdlog::color_mode colorMode(term::Stream stream) {
  // Settled once, when the sink is built, and given as always or never so that spdlog does not
  // apply its own terminal detection.
  return term::Streams::Get().MayColour(stream) ? spdlog::color_mode::always
                                                : spdlog::color_mode::never;
}

std::shared_ptr<spdlog::sinks::sink> makeSink(Sink sink) {
  switch (sink) {
    case Sink::Discard:
      return std::make_shared<spdlog::sinks::null_sink_st>();
    case Sink::Stdout:
      return std::make_shared<spdlog::sinks::stdout_color_sink_st>(colorMode(term::Stream::Out));
    case Sink::Stderr:
      break;
  }
  return std::make_shared<spdlog::sinks::stderr_color_sink_st>(colorMode(term::Stream::Err));
}

State& state() {
  static State s = [] {
    State st;
    st.logger = std::make_shared<spdlog::logger>("vorlane", makeSink(Sink::Stderr));
    st.logger->set_pattern("%^%l%$ %v");
    // The logger lets everything through, because the level is checked against State::level before
    // an entry reaches it.
    st.logger->set_level(spdlog::level::trace);
    st.logger->flush_on(spdlog::level::trace);
    return st;
  }();
  return s;
}

bool needsQuotes(const std::string& v) {
  if (v.empty()) return true;
  // Bytes from 0x7f up count too, so a value with any non-ASCII UTF-8 character is quoted.
  for (unsigned char c : v)
    if (c <= ' ' || c == '"' || c == '=' || c >= 0x7f) return true;
  return false;
}

// The line with control characters escaped, tabs kept.
std::string visibleKeepingTabs(std::string_view line) {
  std::string out;
  for (;;) {
    // Without a further tab this is npos, and substr then takes the whole rest. For a, tab, b the
    // loop escapes "a", adds the tab, escapes "b" and stops.
    size_t tab = line.find('\t');
    out += term::Visible(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    out += '\t';
    line.remove_prefix(tab + 1);
  }
  return out;
}

// Each line of a program's output below an entry, indented so that no line can pass for an
// entry of its own.
std::string outputLines(std::string_view output) {
  std::string out;
  // A final newline leaves output empty here, so it adds no blank indented line: "a\nb\n" gives
  // two lines, while "a\n\nb" keeps its empty middle one.
  while (!output.empty()) {
    size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out += "\n    " + visibleKeepingTabs(line);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return out;
}

// Text from a server or a file must not colour the terminal, move its cursor or start a
// forged entry on a new line.
std::string quote(const std::string& v) { return "\"" + term::Visible(v, true) + "\""; }

spdlog::level::level_enum toSpd(Level l) {
  switch (l) {
    case Level::Error:
      return spdlog::level::err;
    case Level::Info:
      return spdlog::level::info;
    case Level::Debug:
      return spdlog::level::debug;
  }
  return spdlog::level::info;
}

void logEntry(spdlog::level::level_enum level, const std::string& message, const Fields& fields,
              std::string_view output) {
  std::string text = term::Visible(message);
  // A value that passes needsQuotes holds only printable ASCII without spaces, quotes or equals
  // signs, so it can go in unescaped.
  for (const auto& [k, v] : fields) text += "  " + k + "=" + (needsQuotes(v) ? quote(v) : v);
  text += outputLines(output);
  std::lock_guard lock(sinkMutex());
  // Standard output is flushed first so that the entry follows what was printed before it.
  std::fflush(stdout);
  state().logger->log(level, "{}", text);
}

}  // namespace

void LogAt(Level level, const std::string& message, const Fields& fields) {
  // The numeric order of Level decides what is shown: an entry passes when its value is at most
  // the set one.
  if (static_cast<int>(level) > static_cast<int>(state().level)) return;
  logEntry(toSpd(level), message, fields, {});
}

void LogWarn(const std::string& message, const Fields& fields) {
  // Warnings bypass LogAt and go out at spdlog's warn level; only the Error setting silences them.
  if (state().level == Level::Error) return;
  logEntry(spdlog::level::warn, message, fields, {});
}

Error LogErrorWithOutput(const std::string& message, const Error& cause, std::string_view output) {
  // Written without a level check. The cause appears only in the entry's error field, as the
  // returned Error carries just the message.
  logEntry(spdlog::level::err, message, {{"error", cause.message}}, output);
  return Error(message);
}

Error LogError(const std::string& message) {
  LogAt(Level::Error, message);
  return Error(message);
}

Error LogError(const std::string& message, const Error& cause) {
  LogAt(Level::Error, message, {{"error", cause.message}});
  return Error(message);
}

void LogDebug(const std::string& message, const Fields& fields) {
  LogAt(Level::Debug, message, fields);
}
void LogInfo(const std::string& message, const Fields& fields) {
  LogAt(Level::Info, message, fields);
}

void SetLogLevel(const std::string& level) {
  State& s = state();
  if (level == "info") {
    s.level = Level::Info;
  } else if (level == "debug") {
    s.level = Level::Debug;
  } else if (level == "error") {
    s.level = Level::Error;
  } else {
    // Both entries are filtered by the level set before this call, since the reset to Info comes
    // after them.
    LogError("Invalid log level (" + level + ") provided");
    LogInfo("Defaulting to `info` level");
    s.level = Level::Info;
  }
}

Level GetLogLevel() { return state().level; }

void SetLogSink(Sink sink) {
  State& s = state();
  // Keeps another thread from writing an entry while the sink list is empty or being changed.
  std::lock_guard lock(sinkMutex());
  s.logger->sinks().clear();
  s.logger->sinks().push_back(makeSink(sink));
  // In spdlog the pattern is held by each sink, so the new one needs it set again.
  s.logger->set_pattern("%^%l%$ %v");
}

}  // namespace vorlane::utils
