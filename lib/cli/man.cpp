#include "lib/cli/man.h"

#include <algorithm>
#include <cctype>

#include "lib/cli/help_parts.h"

namespace vorlane::cli {

namespace {

std::string pageName(const Command& cmd) {
  std::string name = cmd.CommandPath();
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

// Text as roff shows it literally: backslashes escaped, and no line taken
// for a request.
std::string roffText(const std::string& text) {
  std::string out;
  // The text is taken to start a line of the page. In the middle of a line the extra "\&" prints
  // nothing, so roffWord can share this code.
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    lineStart = c == '\n';
  }
  // A request may follow directly, so a missing line end is added. Empty text stays empty and adds
  // no blank line.
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

// One line of roff text without its line end.
std::string roffWord(const std::string& text) {
  std::string out = roffText(text);
  // Only the last line end goes; one inside the text would stay and split the request it is put
  // in.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char can hold for bytes above 127.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Paragraphs of the help text: blank lines part them, other lines flow.
std::string paragraphs(const std::string& text) {
  std::string out, para;
  auto flush = [&] {
    if (para.empty()) return;
    out += ".PP\n" + roffText(para);
    para.clear();
  };
  size_t at = 0;
  // The bound includes text.size(), so the piece after the last line end is handled too. For
  // "a\nb\n\nc", a and b gather in one paragraph, the blank line flushes it, and the flush after
  // the loop writes c.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.find_first_not_of(" \t") == std::string::npos)
      flush();
    else
      para += line + "\n";
    at = end + 1;
  }
  flush();
  return out;
}

std::string synopsis(Command& cmd) {
  std::string out = ".SH SYNOPSIS\n";
  for (const auto& line : UsageLines(cmd)) {
    // The command's own words in bold, what the user fills in as it stands.
    const std::string path = cmd.CommandPath();
    // The extra 1 skips the space after the path. For "vorlane-cli get db-rules [dbAlias] [flags]"
    // the path has 24 characters, so the rest starts at 25 with "[dbAlias]". Each usage line must
    // therefore begin with the command path.
    std::string rest = line.size() > path.size() ? line.substr(path.size() + 1) : "";
    out +=
        "\\fB" + roffWord(path) + "\\fR" + (rest.empty() ? "" : " " + roffWord(rest)) + "\n.br\n";
  }
  return out;
}

void flagItems(std::string& out, const std::vector<Flag>& flags) {
  for (const auto& f : flags) {
    // After .TP the next line is the tag and what follows is the indented text, so the names and
    // the type must stay on one line.
    out += ".TP\n";
    if (f.shorthand) out += "\\fB\\-" + std::string(1, f.shorthand) + "\\fR, ";
    out += "\\fB\\-\\-" + roffWord(f.name) + "\\fR";
    if (auto t = FlagTypeName(f); !t.empty()) out += " \\fI" + t + "\\fR";
    out += "\n" + roffText(f.help + FlagDefaultText(f));
    if (!f.env.empty())
      out += ".br\nAlso set by the environment variable \\fB" + roffWord(f.env) + "\\fR.\n";
  }
}

void entries(std::string& out, const std::string& title, const std::vector<ManEntry>& items,
             const char* font) {
  // No items means no heading either, so a page has no empty section.
  if (items.empty()) return;
  out += ".SH " + title + "\n";
  for (const auto& e : items) {
    out += ".TP\n." + std::string(font) + " " + roffWord(e.name) + "\n" + roffText(e.meaning);
    if (!e.def.empty()) out += ".br\n" + roffText("Default: " + e.def + ".");
  }
}

std::string page(Command& cmd, const std::string& source, const ManSections& sections) {
  const std::string name = pageName(cmd);
  std::string out = ".TH \"" + upper(name) + "\" \"1\" \"\" \"" + source + "\" \"User Commands\"\n";
  // whatis wants "name - summary"; the command line stands in for a missing summary.
  out += ".SH NAME\n" +
         roffText(name + " - " +
                  std::string(cmd.SummaryText().empty() ? cmd.OneLine() : cmd.SummaryText()));
  out += synopsis(cmd);

  out += ".SH DESCRIPTION\n";
  const std::string desc(cmd.LongHelp().empty() ? cmd.OneLine() : cmd.LongHelp());
  out += paragraphs(desc.empty() ? cmd.CommandPath() : desc);
  if (!cmd.AliasList().empty()) {
    std::string aliases;
    for (const auto& a : cmd.AliasList()) aliases += (aliases.empty() ? "" : ", ") + a;
    out += ".PP\n" + roffText("Also called: " + aliases + ".");
  }

  auto children = VisibleCommands(cmd);
  if (!children.empty()) {
    out += ".SH COMMANDS\n";
    for (Command* c : children)
      out += ".TP\n.B " + roffWord(c->Name()) + "\n" + roffText(std::string(c->OneLine()));
  }

  out += ".SH OPTIONS\n";
  flagItems(out, OwnFlags(cmd));
  if (auto inherited = InheritedFlags(cmd); !inherited.empty()) {
    out += ".SS \"Global options\"\n";
    flagItems(out, inherited);
  }

  if (sections.environment) entries(out, "ENVIRONMENT", sections.environment(cmd), "B");
  if (sections.files) entries(out, "FILES", sections.files(cmd), "I");

  out += ".SH \"EXIT STATUS\"\n.TP\n.B 0\nThe command succeeded.\n.TP\n.B 255\n";
  out += roffText(
      "The command failed, or its command line was wrong (an unknown command or flag, a "
      "missing or bad value); the reason is on standard error.");

  std::string examples(cmd.ExampleText().empty() ? cmd.ManualExampleText() : cmd.ExampleText());
  if (examples.empty() && !children.empty())
    examples = cmd.CommandPath() + " " + children.front()->Name() + " --help";
  if (!examples.empty()) out += ".SH EXAMPLES\n.nf\n.RS 4\n" + roffText(examples) + ".RE\n.fi\n";

  std::vector<std::string> related;
  if (cmd.Parent()) related.push_back(pageName(*cmd.Parent()));
  for (Command* c : children) related.push_back(pageName(*c));
  if (!related.empty()) {
    out += ".SH \"SEE ALSO\"\n";
    for (size_t i = 0; i < related.size(); ++i)
      out += ".BR " + roffWord(related[i]) + " (1)" + (i + 1 < related.size() ? "," : "") + "\n";
  }
  return out;
}

void collect(Command& cmd, const std::string& source, const ManSections& sections,
             std::vector<ManPage>& out) {
  out.push_back({pageName(cmd), cmd.CommandPath(), page(cmd, source, sections)});
  // A hidden command is not visited, so nothing below it gets a page.
  for (Command* c : VisibleCommands(cmd)) collect(*c, source, sections, out);
}

}  // namespace

std::vector<ManPage> ManPages(Command& root, const std::string& source,
                              const ManSections& sections) {
  std::vector<ManPage> out;
  collect(root, source, sections, out);
  return out;
}

}  // namespace vorlane::cli
