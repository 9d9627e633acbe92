// helm's command line: command words, then flags in any position.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace helmstandin {

struct Args {
  std::vector<std::string> words;                          // command words and positional arguments
  std::map<std::string, std::vector<std::string>> values;  // flag (long name) -> values given
  std::vector<std::string> switches;                       // boolean flags given (long names)
  bool Has(const std::string& name) const;
  // The last value of the flag, if given.
  std::optional<std::string> Value(const std::string& name) const;
  std::vector<std::string> All(const std::string& name) const;
};

// Parses argv (without the program name). On an unknown flag or a missing
// value returns nullopt with helm's message in *error.
std::optional<Args> ParseArgs(const std::vector<std::string>& argv, std::string* error);

}  // namespace helmstandin
