// The resource pattern: every resource kind supplies tables of what differs
// (paths, meta keys, removed keys, type names, questions) and these flows do
// the rest for the get, generate and delete commands and their completions.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "cmd/model/spec_object.h"
#include "cmd/utils/flat_listing.h"
#include "cmd/utils/spec_printer.h"
#include "cmd/utils/transport/transport.h"
#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules {

using model::SpecObject;
using Filter = std::map<std::string, std::string>;
using Objects = std::vector<SpecObject>;
// Receives each object of a listing as soon as it is built; a failure ends the listing.
using ObjectSink = std::function<Status(SpecObject&& object)>;

// A value moved from a reply item into meta.
struct MetaKey {
  std::string meta;    // key in meta
  std::string item;    // key in the reply item ("" = same as meta)
  bool remove = true;  // removed from the item before it becomes spec
};

// How a kind's list reply becomes spec objects.
struct FetchSpec {
  std::string kind;      // named in errors, e.g. "database rules"
  std::string listPath;  // "/v1/config/projects/{project}/<kind>", listed with GET
  std::string api;       // the apply template written into every object
  std::vector<MetaKey> meta;
  std::vector<std::string> removeKeys;              // further keys dropped from spec
  std::vector<utils::SkipRule> skipIf;              // items left out
  std::function<bool(const nlohmann::json&)> skip;  // further items left out (may be empty)
  // Builds spec from the item once the meta keys are out (default: the item).
  std::function<Result<nlohmann::json>(nlohmann::json item)> spec;
  // Adjusts each object once built (may be empty).
  std::function<void(SpecObject&)> finish;
  // Replaces the common listing for kinds whose reply has another shape.
  std::function<Status(const FetchSpec& spec, const std::string& project, const std::string& type,
                       const Filter& filter, const ObjectSink& sink)>
      list;
};

using Fetcher = std::function<Result<Objects>(const std::string& project, const std::string& type,
                                              const Filter& filter)>;
// A fetcher that hands each object over as it is decoded instead of returning the list.
using Streamer = std::function<Status(const std::string& project, const std::string& type,
                                      const Filter& filter, const ObjectSink& sink)>;
// Prints a listing's YAML stream straight from the reply's text; nullopt, with nothing sent,
// when it cannot (the listing then goes through objects).
using FlatPrinter = std::function<std::optional<Status>(
    const std::string& project, const std::string& type, const Filter& filter)>;

// Fills the {name} placeholders of a path with percent-encoded values.
std::string FillPath(const std::string& tmpl, const std::map<std::string, std::string>& values);
// GETs a list path and hands each of the reply's result items to onItem as it is decoded.
Status StreamItems(const std::string& path, const Filter& filter,
                   const transport::ItemSink& onItem);
// GETs a list path and hands back the reply's result items.
Result<std::vector<nlohmann::json>> FetchItems(const std::string& path, const Filter& filter);
// The common listing: each object to the sink as soon as its item is decoded, so memory
// follows the largest item, not the reply.
Status StreamObjects(const FetchSpec& spec, const std::string& project, const std::string& type,
                     const Filter& filter, const ObjectSink& sink);
// StreamObjects printed by utils::PrintFlatListing, for a spec without listing hooks (nullopt
// for one with them).
std::optional<Status> PrintFlatObjects(const FetchSpec& spec, const std::string& project,
                                       const std::string& type, const Filter& filter);
// The common fetcher: StreamObjects into a list.
Result<Objects> FetchObjects(const FetchSpec& spec, const std::string& project,
                             const std::string& type, const Filter& filter);
// The objects a streaming listing hands over, as a list.
Result<Objects> CollectObjects(const std::function<Status(const ObjectSink& sink)>& listing);
// The listing of kinds held once per project: every result item, whatever its
// JSON type, is spec as it is, and meta "id" is the type name handed in.
Status ListSingletons(const FetchSpec& spec, const std::string& project, const std::string& type,
                      const Filter& filter, const ObjectSink& sink);
// Reads a string member of a reply item, failing with an error naming the kind.
Result<std::string> ItemString(const nlohmann::json& item, const std::string& key,
                               const std::string& kind);

// --- get ---------------------------------------------------------------
enum class ArgRule {
  None,      // arguments ignored
  One,       // first argument as key1
  TwoLevel,  // one argument sets key1, two set key1 and key2, more set none
};

// A get command's work once its flags are read: the arguments, and the form
// -o asked the listing in.
using GetAction =
    std::function<Status(const std::vector<std::string>& args, const utils::ListingForm& form)>;

struct GetCommand {
  std::string name;  // "" = no get command (in a kind's row)
  std::vector<std::string> aliases;
  std::string type;  // type name of the fetched objects
  ArgRule args = ArgRule::One;
  std::string key1 = "id", key2;  // what the arguments fill (and completion offers)
  std::string shortHelp;
  Streamer streamer;  // prints each object as it arrives
  FlatPrinter flat;   // tried first for the YAML stream (may be empty)
  // Replaces the common get action (kinds that deviate).
  GetAction action;
  Fetcher fetcher;                 // used when there is no streamer
  cli::CompletionFunc completion;  // may be empty
};

// --- generate ----------------------------------------------------------
using Generator = std::function<Result<SpecObject>()>;

struct GenerateCommand {
  std::string use;  // "db-rule [path to config file]"; "" = none (in a kind's row)
  std::vector<std::string> aliases;
  std::string example;
  std::string type;  // type name of the generated object
  std::string api;   // in a kind's row: "" = fetch.api
  Generator generator;
  // The ingress actions capitalise their argument-count message.
  bool capitalisedArgError = false;
};

// --- delete ------------------------------------------------------------
enum class DeleteArgs {
  None,    // arguments ignored
  Prefix,  // first argument, if any, is the chooser's prefix
  Parent,  // the parent key, required; an optional second argument is the prefix
};

// (project, parent or "", prefix or "").
using Deleter = std::function<Status(const std::string& project, const std::string& parent,
                                     const std::string& prefix)>;

struct DeleteCommand {
  std::string name;  // "" = no delete command (in a kind's row)
  std::vector<std::string> aliases;
  std::string example;
  DeleteArgs args = DeleteArgs::Prefix;
  Deleter deleter;  // in a kind's row: replaces the derived deleter
  cli::CompletionFunc completion;
};

// The common deleter of kinds with many resources: fetch, choose, DELETE.
struct ChooserDelete {
  Fetcher fetcher;
  std::string type;
  std::string parentKey;  // meta key the parent argument fills ("" = none)
  std::string idKey;      // meta key whose values are offered
  // Asks the server for {idKey: "*"} even when there is no parent.
  bool wildcardWithoutParent = false;
  std::string deletePath;  // placeholders: {project}, {<parentKey>}, {<idKey>}
  // Query sent with the DELETE (may be empty).
  std::function<transport::Params(const std::string& parent, const std::string& id)> query;
};
Status DeleteChosen(const ChooserDelete& spec, const std::string& project,
                    const std::string& parent, const std::string& prefix);
Deleter MakeChooserDeleter(ChooserDelete spec);

// Sends one request through the transport, ignoring the decoded reply.
Status SendRequest(const std::string& method, const std::string& path,
                   const transport::Params& params = {});

// --- completion --------------------------------------------------------
// Offers meta[key1] of every fetched object while no argument is typed, then
// meta[key2] (when given) for the second position; the same list at every
// position for single-level kinds.
cli::CompletionFunc MetaCompletion(Fetcher fetcher, std::string type, std::string key1,
                                   std::string key2 = "");

// Builds the commands from the tables.
std::unique_ptr<cli::Command> MakeGetCommand(GetCommand spec);
std::unique_ptr<cli::Command> MakeGenerateCommand(GenerateCommand spec);
std::unique_ptr<cli::Command> MakeDeleteCommand(DeleteCommand spec);

// The project of the command, or the logged "Project not specified in flag".
Result<std::string> RequireProject();

}  // namespace vorlane::modules
