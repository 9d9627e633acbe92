// The resource areas, each a package of its own with its kinds' rows.
#pragma once

#include <memory>

#include "cmd/modules/kind.h"

namespace vorlane::modules {

// The exported kinds' files in the order apply sends them; the position, from
// 1, is the file's two-digit prefix ("01-projects.yaml").
const std::vector<std::string>& ExportOrder();

// `get all`: the whole project into numbered files, one per exported kind.
GetCommand GetAllCommand(const KindList& kinds);

// Every area's kinds, in a fixed order.
KindList AllKinds();

// The three groups, each derived from the kinds' rows.
std::unique_ptr<cli::Command> FetchGenerateSubCommands(const KindList& kinds);
std::unique_ptr<cli::Command> FetchGetSubCommands(const KindList& kinds);
std::unique_ptr<cli::Command> FetchDeleteSubCommands(const KindList& kinds);

// The flags of the get group, which its commands share.
struct GetOptions {
  std::vector<std::string> filter;  // "key=value" texts
};
GetOptions GetOptionsFromRegistry();

}  // namespace vorlane::modules
