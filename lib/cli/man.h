// Manual pages made from the command tree, so they say what --help says.
#pragma once

#include <string>
#include <vector>

#include "lib/cli/command.h"

namespace vorlane::cli {

struct ManPage {
  std::string name;     // "vorlane-cli-get-db-rules": the command path joined by '-'
  std::string command;  // "vorlane-cli get db-rules"
  std::string text;     // the page in roff (man(7)) form, section 1
};

// One page for the command and each visible command below it, parents first.
// `source` goes in the page footer (for example "vorlane-cli 1.2.3").
std::vector<ManPage> ManPages(Command& root, const std::string& source);

}  // namespace vorlane::cli
