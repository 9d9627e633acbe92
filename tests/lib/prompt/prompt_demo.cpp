// Asks the questions given on its command line and prints the answers, one
// per line, so tests can drive the prompts through pipes and ptys.
//
//   prompt-demo [--out FILE] [--seam] [--page N] QUESTION...
//   QUESTION is KIND|MESSAGE|OPTIONS|DEFAULT|HELP with KIND one of input,
//   password, select, multi, confirm; OPTIONS and a multi's DEFAULT are
//   comma-separated; a confirm's DEFAULT is y or n.
// Each answer prints as "KIND: VALUE" (a list comma-joined); the first failure
// prints "error: TEXT" and exits with status 1.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/utils/input/input.h"
#include "lib/prompt/prompt.h"

namespace {

using vorlane::Result;
using vorlane::input::Question;
namespace prompt = vorlane::prompt;

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out;
}

struct Args {
  std::string kind, message, options, def, help;
};

Args parse(const std::string& spec) {
  auto parts = split(spec, '|');
  parts.resize(5);
  return {parts[0], parts[1], parts[2], parts[3], parts[4]};
}

template <class T>
Result<std::string> text(Result<T> r) {
  if (!r) return std::unexpected(r.error());
  if constexpr (std::is_same_v<T, bool>)
    return std::string(*r ? "true" : "false");
  else if constexpr (std::is_same_v<T, std::string>)
    return *r;
  else
    return join(*r);
}

Result<std::string> askLibrary(const Args& a, int page) {
  auto& term = prompt::Terminal::Standard();
  if (a.kind == "input") return text(prompt::Input({a.message, a.def, a.help}, term));
  if (a.kind == "password") return text(prompt::Password({a.message, a.help}, term));
  if (a.kind == "select") {
    return text(prompt::Select({a.message, split(a.options, ','), a.def, a.help, page}, term));
  }
  if (a.kind == "multi") {
    return text(prompt::MultiSelect(
        {a.message, split(a.options, ','), split(a.def, ','), a.help, page}, term));
  }
  if (a.kind == "confirm") return text(prompt::Confirm({a.message, a.def == "y", a.help}, term));
  return vorlane::Fail("unknown kind " + a.kind);
}

Result<std::string> askSeam(const Args& a) {
  namespace in = vorlane::input;
  Question q;
  if (a.kind == "input")
    q = Question::Input(a.message, a.def);
  else if (a.kind == "password")
    q = Question::Password(a.message);
  else if (a.kind == "select")
    q = Question::Select(a.message, split(a.options, ','), a.def);
  else if (a.kind == "multi")
    q = Question::MultiSelect(a.message, split(a.options, ','), split(a.def, ','));
  else if (a.kind == "confirm")
    q = Question::Confirm(a.message, a.def == "y");
  else
    return vorlane::Fail("unknown kind " + a.kind);
  q.help = a.help;
  if (a.kind == "confirm") return text(in::AskBool(q));
  if (a.kind == "multi") return text(in::AskList(q));
  return text(in::AskString(q));
}

}  // namespace

int main(int argc, char** argv) {
  FILE* out = stdout;
  bool seam = false;
  int page = 7;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out = std::fopen(argv[++i], "w");
      if (!out) return 2;
    } else if (arg == "--seam") {
      seam = true;
    } else if (arg == "--page" && i + 1 < argc) {
      page = std::atoi(argv[++i]);
    } else {
      break;
    }
  }
  for (; i < argc; ++i) {
    Args a = parse(argv[i]);
    auto answer = seam ? askSeam(a) : askLibrary(a, page);
    if (!answer) {
      std::fprintf(out, "error: %s\n", answer.error().message.c_str());
      std::fflush(out);
      return 1;
    }
    std::fprintf(out, "%s: %s\n", a.kind.c_str(), answer->c_str());
    std::fflush(out);
  }
  return 0;
}
