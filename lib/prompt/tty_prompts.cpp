// Questions on a terminal in raw mode, redrawn in place after every key.
#include <string>
#include <vector>

#include "lib/prompt/internal.h"
#include "lib/prompt/keys.h"
#include "lib/prompt/raw_mode.h"
#include "lib/prompt/render.h"

namespace vorlane::prompt::internal {
namespace {

// Used by the list questions only. RawMode shows the cursor again when it restores the terminal.
constexpr char kHideCursor[] = "\x1b[?25l";

// State shared by every question asked in raw mode.
struct Session {
  // Must stay declared before renderer, whose initialiser uses it.
  Terminal& term;
  Style style = Style::FromEnvironment();
  Renderer renderer{term};
  std::string help;
  bool showHelp = false;

  explicit Session(Terminal& t, std::string h) : term(t), help(std::move(h)) {}

  // The help line (when asked for) and the "? message " start of the question.
  std::string head(const std::string& message) const {
    std::string out;
    if (showHelp) out += style.Help("i " + ShownMessage(help)) + "\n";
    return out + style.Question() + style.Message(ShownMessage(message)) + " ";
  }
  // Disappears once the help is open, as there is nothing more to ask for.
  std::string helpHint() const { return help.empty() || showHelp ? "" : ", ? for more help"; }
  // Returns true only when this key opened the help. With no help text, or with the help already
  // open, "?" is left to the caller as an ordinary character. The help stays open until the
  // question is finished.
  bool toggleHelp(const Key& key) {
    if (key.kind != Key::Kind::Char || key.text != "?" || help.empty() || showHelp) return false;
    showHelp = true;
    return true;
  }
  // Closes the help first, so that the final frame keeps just the question and its answer.
  Status finish(const std::string& message, const std::string& answer) {
    showHelp = false;
    return renderer.Finish(head(message) + style.Answer(Shown(answer)));
  }
  // Fails on every path: normally with kInterrupt, which IsInterrupt recognises, or with the write
  // error if the last frame could not be drawn.
  Result<std::string> interrupted(const std::string& message) {
    showHelp = false;
    VORLANE_TRY(renderer.Finish(head(message)));
    return Fail(std::string(kInterrupt));
  }
};

// Takes continuation bytes off until the lead byte is gone too: for the bytes e2 82 ac it pops ac,
// 82 and e2, then stops. Empty text stays empty.
void popCharacter(std::string& text) {
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xc0) != 0x80) break;  // stop after the first byte of a UTF-8 character
  }
}

// Reads a line of text with simple editing, drawing `hint` after the message
// and `error` above the question. Leaves the frame for the caller to finish.
Result<std::string> readLine(Session& s, const std::string& message, const std::string& hint,
                             bool secret, const std::string& error) {
  // Starts empty on each call, so after a rejected answer nothing has to be deleted first.
  std::string text;
  for (;;) {
    std::string frame;
    if (!error.empty()) frame += s.style.Error("X " + error) + "\n";
    frame += s.head(message) + s.style.Hint(hint);
    if (!s.help.empty() && !s.showHelp) frame += s.style.Hint("[? for help] ");
    // A secret is not drawn at all, not even as placeholders, so its length stays hidden as well.
    if (!secret) frame += text;
    VORLANE_TRY(s.renderer.Draw(frame));

    auto key = ReadKey(s.term);
    if (!key) return Fail(key.error());
    switch (key->kind) {
      case Key::Kind::Interrupt:
      case Key::Kind::Eof:
        return s.interrupted(message);
      case Key::Kind::Enter:
        return text;
      case Key::Kind::Backspace:
        popCharacter(text);
        break;
      case Key::Kind::KillLine:
        text.clear();
        break;
      case Key::Kind::Char:
      case Key::Kind::Space:
        // "?" asks for help only as the first character; later in the text it is typed like any
        // other.
        if (text.empty() && s.toggleHelp(*key)) break;
        text += key->text;
        break;
      default:
        break;
    }
  }
}

Result<RawMode> enterRaw(Terminal& term) { return RawMode::Enter(term.in(), term.out()); }

// Moves a cursor over n options, wrapping at both ends; true when the key moved it.
bool moveCursor(const Key& key, size_t n, size_t& cursor) {
  // Needs n to be at least 1, or n - 1 would wrap round; Select and MultiSelect return early for
  // empty lists. With three options, Up from 0 goes to 2 and Down from 2 goes to 0.
  bool up = key.kind == Key::Kind::Up || (key.kind == Key::Kind::Char && key.text == "k");
  bool down = key.kind == Key::Kind::Down || (key.kind == Key::Kind::Char && key.text == "j");
  if (up)
    cursor = cursor == 0 ? n - 1 : cursor - 1;
  else if (down)
    cursor = cursor + 1 == n ? 0 : cursor + 1;
  else if (key.kind == Key::Kind::Home)
    cursor = 0;
  else if (key.kind == Key::Kind::End)
    cursor = n - 1;
  else
    return false;
  return true;
}

// The first option shown so that the cursor stays inside a window of `page`.
size_t scrollTop(size_t top, size_t cursor, size_t page) {
  // Moves the window no further than needed. With a page of 7 and top 0, cursor 7 gives top 1, and
  // wrapping back to cursor 0 gives top 0 again.
  if (cursor < top) return cursor;
  if (cursor >= top + page) return cursor - page + 1;
  return top;
}

}  // namespace

Result<std::string> TtyInput(const InputSpec& spec, Terminal& term) {
  // Held until the function returns, whichever way that is, since its destructor puts the terminal
  // back. Declared before the session, it is also destroyed after it.
  auto raw = enterRaw(term);
  if (!raw) return Fail(raw.error());
  Session s(term, spec.help);
  std::string hint = spec.defaultValue.empty() ? "" : "(" + Shown(spec.defaultValue) + ") ";
  auto text = readLine(s, spec.message, hint, false, "");
  if (!text) return text;
  // The default was escaped for the hint only; the caller gets it unchanged.
  std::string answer = text->empty() ? spec.defaultValue : *text;
  VORLANE_TRY(s.finish(spec.message, answer));
  return answer;
}

Result<std::string> TtyPassword(const PasswordSpec& spec, Terminal& term) {
  auto raw = enterRaw(term);
  if (!raw) return Fail(raw.error());
  Session s(term, spec.help);
  auto text = readLine(s, spec.message, "", true, "");
  if (!text) return text;
  // Finishes with an empty answer so that the screen shows nothing of the password.
  VORLANE_TRY(s.finish(spec.message, ""));
  return *text;
}

Result<bool> TtyConfirm(const ConfirmSpec& spec, Terminal& term) {
  auto raw = enterRaw(term);
  if (!raw) return Fail(raw.error());
  Session s(term, spec.help);
  std::string hint = spec.defaultValue ? "(Y/n) " : "(y/N) ";
  std::string error;
  // Raw mode and session span all attempts. readLine leaves its frame unfinished, so the next
  // attempt draws over it, now with the error above the question.
  for (;;) {
    auto text = readLine(s, spec.message, hint, false, error);
    if (!text) return Fail(text.error());
    auto answer = ParseConfirm(*text, spec.defaultValue);
    if (answer) {
      // Shows the parsed meaning, not the typed text: "y", "true" or Enter on a true default all
      // end as "Yes".
      VORLANE_TRY(s.finish(spec.message, *answer ? "Yes" : "No"));
      return *answer;
    }
    // Someone at the keyboard can simply try again.
    error = answer.error().message;
  }
}

Result<std::string> TtySelect(const SelectSpec& spec, Terminal& term) {
  auto raw = enterRaw(term);
  if (!raw) return Fail(raw.error());
  // Sent only once raw mode is active, because from then on every way out shows the cursor again.
  VORLANE_TRY(term.Write(kHideCursor));
  Session s(term, spec.help);
  const auto& options = spec.options;
  // A page size of zero or less shows all options at once.
  size_t page = spec.pageSize > 0 ? static_cast<size_t>(spec.pageSize) : options.size();
  size_t cursor = DefaultIndex(options, spec.defaultValue);
  // Scrolls to a default far down the list: index 9 with a page of 7 gives top 3, so options 3 to
  // 9 are visible.
  size_t top = scrollTop(0, cursor, page);
  for (;;) {
    std::string frame = s.head(spec.message) +
                        s.style.Hint("[Use arrows to move, enter to select" + s.helpHint() + "]");
    for (size_t i = top; i < options.size() && i < top + page; ++i) {
      frame += "\n";
      // Both prefixes are two columns wide, so the text does not shift as the cursor passes.
      frame += i == cursor ? s.style.Selected("> " + Shown(options[i])) : "  " + Shown(options[i]);
    }
    VORLANE_TRY(s.renderer.Draw(frame));

    auto key = ReadKey(term);
    if (!key) return Fail(key.error());
    if (key->kind == Key::Kind::Interrupt || key->kind == Key::Kind::Eof) {
      return s.interrupted(spec.message);
    }
    if (key->kind == Key::Kind::Enter) {
      // Replaces the whole list with a single question and answer before returning. The answer is
      // escaped on screen but returned as it is.
      VORLANE_TRY(s.finish(spec.message, options[cursor]));
      return options[cursor];
    }
    // A key that moves the cursor is never tried as a request for help. The window follows only
    // after a move, as nothing else changes the cursor.
    if (moveCursor(*key, options.size(), cursor))
      top = scrollTop(top, cursor, page);
    else
      s.toggleHelp(*key);
  }
}

Result<std::vector<std::string>> TtyMultiSelect(const MultiSelectSpec& spec, Terminal& term) {
  auto raw = enterRaw(term);
  if (!raw) return Fail(raw.error());
  VORLANE_TRY(term.Write(kHideCursor));
  Session s(term, spec.help);
  const auto& options = spec.options;
  // Checks are kept by position, so scrolling does not disturb them and options with equal text
  // can be toggled separately.
  std::vector<bool> checks = DefaultChecks(options, spec.defaults);
  size_t page = spec.pageSize > 0 ? static_cast<size_t>(spec.pageSize) : options.size();
  // Starts on the first option whatever the defaults are; they only set the check marks.
  size_t cursor = 0;
  size_t top = 0;
  for (;;) {
    std::string frame =
        s.head(spec.message) +
        s.style.Hint("[Use arrows to move, space to select, enter to finish" + s.helpHint() + "]");
    for (size_t i = top; i < options.size() && i < top + page; ++i) {
      // The marks are plain text, so cursor and checks can be told apart without colour.
      std::string line = std::string(i == cursor ? "> " : "  ") + (checks[i] ? "[x] " : "[ ] ") +
                         Shown(options[i]);
      frame += "\n";
      frame += i == cursor ? s.style.Selected(line) : line;
    }
    VORLANE_TRY(s.renderer.Draw(frame));

    auto key = ReadKey(term);
    if (!key) return Fail(key.error());
    if (key->kind == Key::Kind::Interrupt || key->kind == Key::Kind::Eof) {
      // interrupted returns a Result of another type, so only its error is passed on.
      auto failed = s.interrupted(spec.message);
      return Fail(failed.error());
    }
    if (key->kind == Key::Kind::Enter) {
      // Comes out in option order, whatever the order of toggling. With nothing checked, Enter is
      // still a valid answer and returns an empty list.
      std::vector<std::string> chosen = Checked(options, checks);
      VORLANE_TRY(s.finish(spec.message, Join(chosen, ", ")));
      return chosen;
    }
    // Tested ahead of moving and help, which do not use the space key.
    if (key->kind == Key::Kind::Space)
      checks[cursor] = !checks[cursor];
    else if (moveCursor(*key, options.size(), cursor))
      top = scrollTop(top, cursor, page);
    else
      s.toggleHelp(*key);
  }
}

}  // namespace vorlane::prompt::internal
