#include "cmd/utils/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <memory>

#include "lib/term/term.h"
#include "lib/term/visible.h"

namespace vorlane::utils {

namespace {

struct State {
  Level level = Level::Info;
  std::shared_ptr<spdlog::logger> logger;
};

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

void write(spdlog::level::level_enum level, const std::string& message, const Fields& fields) {
  std::string text = term::Visible(message);
  for (const auto& [k, v] : fields) text += "  " + k + "=" + (needsQuotes(v) ? quote(v) : v);
  std::fflush(stdout);
  state().logger->log(level, "{}", text);
}

}  // namespace

void LogAt(Level level, const std::string& message, const Fields& fields) {
  if (static_cast<int>(level) > static_cast<int>(state().level)) return;
  write(toSpd(level), message, fields);
}

void LogWarn(const std::string& message, const Fields& fields) {
  if (state().level == Level::Error) return;
  write(spdlog::level::warn, message, fields);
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
  s.logger->sinks().clear();
  s.logger->sinks().push_back(makeSink(sink));
  s.logger->set_pattern("%^%l%$ %v");
}

}  // namespace vorlane::utils
