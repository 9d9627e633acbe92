// One row per resource kind: everything the get, generate, delete,
// completion and export flows need to know of it. Adding or changing a kind
// touches its row alone.
#pragma once

#include <string>
#include <vector>

#include "cmd/modules/resource.h"

namespace vorlane::modules {

struct Kind {
  // Paths, meta keys, removed keys and listing hooks; fetch.api is the apply
  // template written into fetched objects.
  FetchSpec fetch;

  // The get command; its fetcher and completion are derived from the row.
  // A streamer replaces the kind's listing for the command alone.
  GetCommand get;

  // Replaces the completion derived from the get keys (none for ArgRule::None).
  cli::CompletionFunc completion;

  // The generate command, built from the row as it is.
  GenerateCommand generate;

  enum class DeleteMode {
    Chooser,  // fetch, choose one, DELETE it
    Reset,    // POST the transport's empty body over the one resource
  };
  // The delete command; its completion is derived, and so is its deleter
  // unless the row sets one.
  DeleteCommand del;
  // How the derived deleter deletes.
  struct DeleteBy {
    DeleteMode mode = DeleteMode::Chooser;
    // Chooser: DeleteArgs::Parent takes the parent from get.key1 and the id
    // from get.key2; otherwise the id is get.key1.
    bool wildcardWithoutParent = false;  // ask for {id: "*"} even without a parent
    bool queryKeys = false;              // the DELETE query names the keys again
    std::string path;                    // "" = the generate api
    std::string resetId;                 // Reset: what {id} of the path becomes
  } deleteBy;

  struct Export {
    std::string file;  // "" = not exported; its place is in ExportOrder()
    std::string type;
  } exportAs;
};

// The api generated objects carry.
const std::string& GenerateApi(const Kind& kind);
// A generated object of the kind.
SpecObject MakeObject(const Kind& kind, std::map<std::string, std::string> meta,
                      nlohmann::json spec);

// The flows, derived from the row. The kind must outlive what is derived.
Result<Objects> FetchKind(const Kind& kind, const std::string& project, const std::string& type,
                          const Filter& filter);
// FetchKind one object at a time, each handed to the sink as it is decoded.
Status StreamKind(const Kind& kind, const std::string& project, const std::string& type,
                  const Filter& filter, const ObjectSink& sink);
Fetcher KindFetcher(const Kind& kind);
cli::CompletionFunc KindCompletion(const Kind& kind);
Status DeleteKind(const Kind& kind, const std::string& project, const std::string& parent,
                  const std::string& prefix);
ChooserDelete KindChooser(const Kind& kind);

GetCommand KindGetCommand(const Kind& kind);
GenerateCommand KindGenerateCommand(const Kind& kind);
DeleteCommand KindDeleteCommand(const Kind& kind);

using KindList = std::vector<const Kind*>;

}  // namespace vorlane::modules
