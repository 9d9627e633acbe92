// What the process knows of its standard streams: which are terminals, and
// whether questions and colours are wanted. Asked in one place so that
// progress lines, prompts and the logger agree, and tests can override it.
#pragma once

#include <optional>

namespace vorlane::term {

enum class Stream { In = 0, Out = 1, Err = 2 };

// Facts a test forces; unset ones are asked of the system.
struct Overrides {
  std::optional<bool> in, out, err;
  std::optional<bool> colour;  // colour wanted at all (NO_COLOR, TERM)
};

class Streams {
 public:
  static Streams& Get();

  bool IsTerminal(Stream s) const;
  // The standard descriptors through the facts above, others through isatty.
  bool IsTerminalFd(int fd) const;
  // Questions are read from standard input and drawn on standard error.
  bool MayPrompt() const { return IsTerminal(Stream::In) && IsTerminal(Stream::Err); }
  // NO_COLOR is unset or empty and TERM is not "dumb".
  bool ColourWanted() const;
  bool MayColour(Stream s) const { return IsTerminal(s) && ColourWanted(); }

  void SetOverrides(Overrides o) { overrides_ = o; }
  const Overrides& GetOverrides() const { return overrides_; }

 private:
  Overrides overrides_;
};

// Installs overrides for a scope and restores the previous ones.
class ScopedOverrides {
 public:
  explicit ScopedOverrides(Overrides o) : saved_(Streams::Get().GetOverrides()) {
    Streams::Get().SetOverrides(o);
  }
  ~ScopedOverrides() { Streams::Get().SetOverrides(saved_); }
  ScopedOverrides(const ScopedOverrides&) = delete;
  ScopedOverrides& operator=(const ScopedOverrides&) = delete;

 private:
  Overrides saved_;
};

}  // namespace vorlane::term
