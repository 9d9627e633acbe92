/*
 * Turns an argument list into command words, switches and flag values, guided by one table of
 * known flags. ParseArgs looks each flag up by its long or short form and files it under the long
 * name, so the lookups in Args need only that name. The table also decides whether a flag uses up
 * the next argument, so a wrong entry there would shift the meaning of what follows.
 */
#include "tools/helm-standin/args.h"

#include <algorithm>

namespace helmstandin {

namespace {

// A shorthand of 0 means the flag has only its long form.
struct FlagSpec {
  const char* name;
  char shorthand;
  bool takesValue;
};

constexpr FlagSpec kFlags[] = {
    {"namespace", 'n', true},
    {"values", 'f', true},
    {"output", 'o', true},
    {"kube-context", 0, true},
    {"kubeconfig", 0, true},
    {"version", 0, true},
    {"max", 'm', true},
    {"create-namespace", 0, false},
    {"devel", 0, false},
    {"debug", 0, false},
    {"all-namespaces", 'A', false},
    {"deployed", 0, false},
    {"failed", 0, false},
    {"all", 'a', false},
    {"short", 0, false},
    {"help", 'h', false},
};

const FlagSpec* findLong(const std::string& name) {
  for (const auto& f : kFlags)
    if (name == f.name) return &f;
  return nullptr;
}

const FlagSpec* findShort(char c) {
  for (const auto& f : kFlags)
    if (f.shorthand == c) return &f;
  return nullptr;
}

}  // namespace

// Covers both kinds of flag, and one given with an empty value still counts as present.
bool Args::Has(const std::string& name) const {
  return std::find(switches.begin(), switches.end(), name) != switches.end() || values.count(name);
}

std::optional<std::string> Args::Value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

// Keeps the order of the command line, for flags that may be repeated; a flag not given yields an
// empty list.
std::vector<std::string> Args::All(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

std::optional<Args> ParseArgs(const std::vector<std::string>& argv, std::string* error) {
  Args out;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    // After a bare "--" everything is a word, even if it starts with a dash.
    if (a == "--") {
      out.words.insert(out.words.end(), argv.begin() + static_cast<long>(i) + 1, argv.end());
      break;
    }
    const FlagSpec* spec = nullptr;
    std::optional<std::string> inlineValue;
    if (a.rfind("--", 0) == 0) {
      std::string name = a.substr(2);
      // Splits at the first "=", so a value may contain more of them: "--version=a=b" gives "a=b".
      // "--output=" gives an empty value, which is not the same as a missing one.
      if (auto eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      spec = findLong(name);
      if (!spec) {
        *error = "unknown flag: --" + name;
        return std::nullopt;
      }
    } else if (a.size() >= 2 && a[0] == '-') {
      spec = findShort(a[1]);
      if (!spec) {
        *error = std::string("unknown shorthand flag: '") + a[1] + "' in " + a;
        return std::nullopt;
      }
      // "-nfoo" and "-n=foo" both give "foo"; a plain "-n" leaves the value to the next argument.
      if (a.size() > 2) inlineValue = a.substr(a[2] == '=' ? 3 : 2);
    } else {
      // A lone "-" ends up here too, since a shorthand needs a character after the dash.
      out.words.push_back(a);
      continue;
    }
    if (!spec->takesValue) {
      out.switches.push_back(spec->name);
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= argv.size()) {
        *error = std::string("flag needs an argument: --") + spec->name;
        return std::nullopt;
      }
      // The next argument is taken as it is, even with a leading dash, and the loop then skips it.
      inlineValue = argv[++i];
    }
    out.values[spec->name].push_back(*inlineValue);
  }
  return out;
}

}  // namespace helmstandin
