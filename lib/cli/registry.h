// The configuration registry: keys bound to flags and environment variables.
// A key resolves to the flag when given on the command line, else the
// environment variable when set and not empty, else the flag's default.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::cli {

class Registry {
 public:
  static Registry& Get();

  Status BindFlag(const std::string& key, Flag* flag);
  Status BindEnv(const std::string& key, const std::string& envVar);
  // Overrides a key outright (tests, and values computed at run time).
  void Set(const std::string& key, std::string value);
  void Reset();

  std::string GetString(const std::string& key) const;
  bool GetBool(const std::string& key) const;
  long long GetInt(const std::string& key) const;
  std::chrono::nanoseconds GetDuration(const std::string& key) const;
  std::vector<std::string> GetStringList(const std::string& key) const;

 private:
  struct Binding {
    Flag* flag = nullptr;
    std::string env;
    bool overridden = false;
    std::string value;
  };
  // The raw texts a key resolves to (a list for list flags).
  std::vector<std::string> raw(const std::string& key, bool* found) const;
  std::map<std::string, Binding> bindings_;
};

// Splits a comma-separated list value; quotes group a value holding commas.
std::vector<std::string> SplitList(const std::string& text);

}  // namespace vorlane::cli
