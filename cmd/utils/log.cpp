#include "cmd/utils/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "lib/term/term.h"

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
    st.logger->set_level(spdlog::level::trace);
    st.logger->flush_on(spdlog::level::trace);
    return st;
  }();
  return s;
}

bool needsQuotes(const std::string& v) {
  if (v.empty()) return true;
  for (unsigned char c : v)
    if (c <= ' ' || c == '"' || c == '=' || c >= 0x7f) return true;
  return false;
}

void appendHex(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

// Appends c, or an escape when it is a control character: text from a server or a file must
// not colour the terminal, move its cursor or start a forged entry on a new line.
void appendVisible(std::string& out, char c, bool keepTab) {
  auto byte = static_cast<unsigned char>(c);
  if ((byte >= 0x20 && byte != 0x7f) || (keepTab && c == '\t')) {
    out += c;
  } else if (c == '\n') {
    out += "\\n";
  } else if (c == '\r') {
    out += "\\r";
  } else if (c == '\t') {
    out += "\\t";
  } else {
    out += "\\x";
    appendHex(out, byte);
  }
}

// The text with control characters escaped, C1 ones (U+0080 to U+009F, which some terminals
// obey like ESC) included; quoted adds a backslash before '"' and '\\'.
std::string visible(std::string_view text, bool quoted = false, bool keepTab = false) {
  std::string out;
  out.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (static_cast<unsigned char>(c) == 0xc2 && next >= 0x80 && next <= 0x9f) {
      out += "\\u00";
      appendHex(out, next);
      ++i;
      continue;
    }
    if (quoted && (c == '"' || c == '\\')) out += '\\';
    appendVisible(out, c, keepTab);
  }
  return out;
}

// Each line of a program's output below an entry, indented so that no line can pass for an
// entry of its own.
std::string outputLines(std::string_view output) {
  std::string out;
  while (!output.empty()) {
    size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out += "\n    " + visible(line, false, true);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return out;
}

std::string quote(const std::string& v) { return "\"" + visible(v, true) + "\""; }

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

void logEntry(Level level, const std::string& message, const Fields& fields,
              std::string_view output) {
  State& s = state();
  if (static_cast<int>(level) > static_cast<int>(s.level)) return;
  std::string text = visible(message);
  for (const auto& [k, v] : fields) text += "  " + k + "=" + (needsQuotes(v) ? quote(v) : v);
  text += outputLines(output);
  std::lock_guard lock(sinkMutex());
  std::fflush(stdout);
  s.logger->log(toSpd(level), "{}", text);
}

}  // namespace

void LogAt(Level level, const std::string& message, const Fields& fields) {
  logEntry(level, message, fields, {});
}

Error LogErrorWithOutput(const std::string& message, const Error& cause, std::string_view output) {
  logEntry(Level::Error, message, {{"error", cause.message}}, output);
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
    LogError("Invalid log level (" + level + ") provided");
    LogInfo("Defaulting to `info` level");
    s.level = Level::Info;
  }
}

Level GetLogLevel() { return state().level; }

void SetLogSink(Sink sink) {
  State& s = state();
  std::lock_guard lock(sinkMutex());
  s.logger->sinks().clear();
  s.logger->sinks().push_back(makeSink(sink));
  s.logger->set_pattern("%^%l%$ %v");
}

}  // namespace vorlane::utils
