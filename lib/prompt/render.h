// Draws a question's current state over its previous one.
#pragma once

#include <string>
#include <string_view>

#include "lib/core/result.h"
#include "lib/prompt/terminal.h"

namespace vorlane::prompt {

// Colours of the questions; plain text when colour is off (NO_COLOR).
struct Style {
  bool color = true;
  static Style FromEnvironment();
  std::string Question() const;  // the leading "? "
  std::string Message(std::string_view text) const;
  std::string Answer(std::string_view text) const;
  std::string Hint(std::string_view text) const;
  std::string Selected(std::string_view text) const;
  std::string Error(std::string_view text) const;
  std::string Help(std::string_view text) const;
};

// Keeps track of how many rows the last frame took so the next one replaces it.
class Renderer {
 public:
  explicit Renderer(Terminal& term) : term_(term) {}
  // Replaces the previous frame; the cursor is left at the end of the frame.
  Status Draw(std::string_view frame);
  // Replaces the previous frame with the final one and moves past it.
  Status Finish(std::string_view frame);

 private:
  Terminal& term_;
  int rows_ = 0;
};

// Rows a text takes on a terminal of the given width (escape sequences take none).
int CountRows(std::string_view frame, int width);

}  // namespace vorlane::prompt
