#include "lib/cli/man.h"

#include <algorithm>
#include <cctype>

#include "lib/cli/runner.h"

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
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<Command*> visibleChildren(const Command& cmd) {
  std::vector<Command*> out;
  for (auto& c : cmd.Children())
    if (!c->IsHidden()) out.push_back(c.get());
  std::sort(out.begin(), out.end(), [](Command* a, Command* b) { return a->Name() < b->Name(); });
  return out;
}

std::string page(Command& cmd, const std::string& source) {
  const std::string name = pageName(cmd);
  std::string out = ".TH \"" + upper(name) + "\" \"1\" \"\" \"" + source + "\" \"User Commands\"\n";
  // whatis wants "name - summary"; the command line stands in for a missing summary.
  out += ".SH NAME\n" +
         roffText(name + " - " + (cmd.ShortHelp().empty() ? cmd.CommandPath() : cmd.ShortHelp()));
  out += ".SH SYNOPSIS\n.nf\n";
  std::string parent = cmd.Parent() ? cmd.Parent()->CommandPath() + " " : "";
  if (cmd.Runnable()) out += roffText(parent + cmd.Use() + " [flags]");
  if (!visibleChildren(cmd).empty()) out += roffText(cmd.CommandPath() + " [command]");
  out += ".fi\n";
  // The help itself, verbatim: the page cannot drift from --help.
  out += ".SH DESCRIPTION\n.nf\n" + roffText(HelpText(cmd)) + ".fi\n";
  std::vector<std::string> related;
  if (cmd.Parent()) related.push_back(pageName(*cmd.Parent()));
  for (Command* c : visibleChildren(cmd)) related.push_back(pageName(*c));
  if (!related.empty()) {
    out += ".SH SEE ALSO\n";
    for (size_t i = 0; i < related.size(); ++i) {
      std::string ref = roffText(related[i]);
      ref.pop_back();
      out += ".BR " + ref + " (1)" + (i + 1 < related.size() ? "," : "") + "\n";
    }
  }
  return out;
}

void collect(Command& cmd, const std::string& source, std::vector<ManPage>& out) {
  out.push_back({pageName(cmd), cmd.CommandPath(), page(cmd, source)});
  for (Command* c : visibleChildren(cmd)) collect(*c, source, out);
}

}  // namespace

std::vector<ManPage> ManPages(Command& root, const std::string& source) {
  std::vector<ManPage> out;
  collect(root, source, out);
  return out;
}

}  // namespace vorlane::cli
