// The resource areas, each a package of its own with its tables.
#pragma once

#include <vector>

#include "cmd/modules/resource.h"

namespace vorlane::modules {

namespace project { Kinds GetKinds(); }
namespace database { Kinds GetKinds(); }
namespace eventing { Kinds GetKinds(); }
namespace filestore { Kinds GetKinds(); }
namespace ingress { Kinds GetKinds(); }
namespace services { Kinds GetKinds(); }
namespace remoteservices { Kinds GetKinds(); }
namespace letsencrypt { Kinds GetKinds(); }
namespace auth { Kinds GetKinds(); }

// `get all`: the whole project into numbered files.
GetCommand GetAllCommand();

// Every area's tables, in a fixed order.
std::vector<Kinds> AllKinds();

// The three groups. The overloads taking the tables move their own rows out
// of them, so the root builds every area's tables once, not three times.
std::unique_ptr<cli::Command> FetchGenerateSubCommands();
std::unique_ptr<cli::Command> FetchGetSubCommands();
std::unique_ptr<cli::Command> FetchDeleteSubCommands();
std::unique_ptr<cli::Command> FetchGenerateSubCommands(std::vector<Kinds>& kinds);
std::unique_ptr<cli::Command> FetchGetSubCommands(std::vector<Kinds>& kinds);
std::unique_ptr<cli::Command> FetchDeleteSubCommands(std::vector<Kinds>& kinds);

}  // namespace vorlane::modules
