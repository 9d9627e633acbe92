/*
 * Builds the escape sequences for coloured text and for redrawing a question in place. Renderer
 * remembers the height of the last frame, moves up that far, erases and writes the next one. This
 * relies on the cursor still being where the last frame ended, so nothing else may print between
 * two draws.
 */
#include "lib/prompt/render.h"

#include "lib/term/term.h"

namespace vorlane::prompt {
namespace {

// The closing reset ends every attribute, so styled text must not be nested inside other styled
// text.
std::string wrap(bool on, std::string_view code, std::string_view text) {
  if (!on) return std::string(text);
  return std::string("\x1b[") + std::string(code) + "m" + std::string(text) + "\x1b[0m";
}

}  // namespace

Style Style::FromEnvironment() {
  Style s;
  s.color = term::Streams::Get().ColourWanted();
  return s;
}

std::string Style::Question() const { return wrap(color, "1;92", "?") + " "; }
std::string Style::Message(std::string_view text) const { return wrap(color, "1", text); }
std::string Style::Answer(std::string_view text) const { return wrap(color, "36", text); }
std::string Style::Hint(std::string_view text) const { return wrap(color, "2", text); }
std::string Style::Selected(std::string_view text) const { return wrap(color, "1;36", text); }
std::string Style::Error(std::string_view text) const { return wrap(color, "31", text); }
std::string Style::Help(std::string_view text) const { return wrap(color, "36", text); }

int CountRows(std::string_view frame, int width) {
  if (width <= 0) width = 80;
  int rows = 0;
  int col = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(frame[i]);
    if (c == 0x1b) {
      // Skip a CSI sequence up to its final byte.
      if (i + 1 < frame.size() && frame[i + 1] == '[') {
        i += 2;
        while (i < frame.size() && !(frame[i] >= 0x40 && frame[i] <= 0x7e)) ++i;
      }
      continue;
    }
    if (c == '\n') {
      rows += 1;
      col = 0;
      continue;
    }
    if ((c & 0xc0) == 0x80) continue;  // UTF-8 continuation byte
    // Wraps only when a further character comes: at width 10, ten characters take one row and the
    // eleventh opens a second. A line end right after a full row therefore adds one row, not two.
    if (col == width) {
      rows += 1;
      col = 0;
    }
    col += 1;
  }
  return rows + 1;  // the row the cursor ends on
}

Status Renderer::Draw(std::string_view frame) {
  std::string out;
  // The cursor is on the frame's last row, so three rows mean moving up two. One row needs no
  // move, and terminals take a count of 0 as 1.
  if (rows_ > 1) out += "\x1b[" + std::to_string(rows_ - 1) + "A";
  // Erases to the end of the screen, so a shorter frame leaves no remains of a longer one.
  out += "\r\x1b[J";
  out += frame;
  rows_ = CountRows(frame, term_.Width());
  return term_.Write(out);
}

Status Renderer::Finish(std::string_view frame) {
  VORLANE_TRY(Draw(frame));
  // The next frame starts fresh below and must not climb over the finished one.
  rows_ = 0;
  return term_.Write("\n");
}

}  // namespace vorlane::prompt
