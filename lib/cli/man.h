// Manual pages made from the command tree, so they say what --help says.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/cli/command.h"

namespace vorlane::cli {

struct ManPage {
  std::string name;     // "vorlane-cli-get-db-rules": the command path joined by '-'
  std::string command;  // "vorlane-cli get db-rules"
  std::string text;     // the page in roff (man(7)) form, section 1
};

// One entry of a page's ENVIRONMENT or FILES section.
struct ManEntry {
  std::string name;     // "VORLANE_READ_TIMEOUT", "~/.vorlane/accounts.yaml"
  std::string meaning;  // a sentence or two
  std::string def;      // the default ("" = none worth saying)
};

// What the program knows of each command beyond its help: the variables it
// reads and the files it keeps. Either may be empty.
struct ManSections {
  std::function<std::vector<ManEntry>(Command&)> environment;
  std::function<std::vector<ManEntry>(Command&)> files;
};

// One page for the command and each visible command below it, parents first.
// `source` goes in the page footer (for example "vorlane-cli 1.2.3").
std::vector<ManPage> ManPages(Command& root, const std::string& source,
                              const ManSections& sections = {});

}  // namespace vorlane::cli
