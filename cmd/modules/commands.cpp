// Turns a kind's table rows into get, generate and delete commands.
#include "cmd/modules/resource.h"
#include "cmd/utils/flat_listing.h"
#include "cmd/utils/log.h"
#include "cmd/utils/output.h"
#include "cmd/utils/spec_file.h"
#include "cmd/utils/spec_printer.h"

namespace vorlane::modules {

using utils::LogError;

namespace {

// Turns positional arguments into filter entries under the row's key names. With TwoLevel, key1
// dbAlias and key2 col, the arguments "mongo users" give dbAlias=mongo and col=users, while
// "mongo" alone sets just dbAlias. An absent argument leaves its key out, so the filter does not
// mention it.
Filter filterFromArgs(const GetCommand& g, const std::vector<std::string>& args) {
  Filter f;
  switch (g.args) {
    case ArgRule::None:
      break;
    case ArgRule::One:
      if (!args.empty()) f[g.key1] = args[0];
      break;
    case ArgRule::TwoLevel:
      if (args.size() == 1) f[g.key1] = args[0];
      if (args.size() == 2) {
        f[g.key1] = args[0];
        f[g.key2] = args[1];
      }
      break;
  }
  return f;
}

// Used both to declare the output flag and to read it back, so the accepted forms cannot differ
// between the two.
const std::vector<std::string> kGetOutputs = {"yaml", "json", "name"};

constexpr const char* kArgCount =
    "incorrect number of arguments. Use -h to check usage instructions";
constexpr const char* kArgCountCapitalised =
    "Incorrect number of arguments. Use -h to check usage instructions";

}  // namespace

std::unique_ptr<cli::Command> MakeGetCommand(GetCommand spec) {
  auto cmd = std::make_unique<cli::Command>(spec.name);
  // What the run does not need moves into the command.
  cmd->Aliases(std::move(spec.aliases)).Short(std::move(spec.shortHelp));
  if (spec.completion) cmd->ValidArgs(std::move(spec.completion));
  // `get all` writes files, not a listing: it has no output forms.
  const bool listing = spec.name != "all";
  std::vector<std::string> nameKeys{spec.key1};
  if (!spec.key2.empty()) nameKeys.push_back(spec.key2);
  GetAction run = spec.action;
  if (!run) {
    run = [spec = std::move(spec)](const std::vector<std::string>& args,
                                   const utils::ListingForm& form) -> Status {
      auto project = RequireProject();
      if (!project) return Fail(project.error());
      const Filter filter = filterFromArgs(spec, args);
      if (!spec.streamer) {
        auto objects = spec.fetcher(*project, spec.type, filter);
        if (!objects) return Fail(objects.error());
        return utils::PrintYaml(*objects, form);
      }
      // Each object is written as it arrives; nothing reaches standard output unless the
      // whole listing succeeds.
      utils::SpecPrinter printer(form);
      if (spec.flat && utils::IsYamlStream(form)) {
        if (auto printed = spec.flat(*project, spec.type, filter)) return *printed;
      }
      VORLANE_TRY(spec.streamer(*project, spec.type, filter,
                                [&](SpecObject&& o) { return printer.Print(std::move(o)); }));
      return printer.Flush();
    };
  }
  if (!listing) {
    cmd->Run([run = std::move(run)](cli::Command&, const std::vector<std::string>& args) {
      return run(args, {});
    });
    return cmd;
  }
  utils::DeclareOutputFlag(*cmd, kGetOutputs);
  cmd->Run([run = std::move(run), nameKeys = std::move(nameKeys)](
               cli::Command&, const std::vector<std::string>& args) -> Status {
    // Refused before anything is asked of the server.
    VORLANE_TRY_ASSIGN(auto output, utils::OutputFromRegistry(kGetOutputs));
    return run(args, {output, nameKeys});
  });
  return cmd;
}

std::unique_ptr<cli::Command> MakeGenerateCommand(GenerateCommand spec) {
  auto cmd = std::make_unique<cli::Command>(std::move(spec.use));
  cmd->Aliases(std::move(spec.aliases)).Example(std::move(spec.example));
  cmd->Run([generator = std::move(spec.generator), capitalised = spec.capitalisedArgError](
               cli::Command&, const std::vector<std::string>& args) -> Status {
    if (args.size() != 1) return Fail(LogError(capitalised ? kArgCountCapitalised : kArgCount));
    auto object = generator();
    if (!object) return Fail(object.error());
    return utils::AppendConfigToDisk(*object, args[0]);
  });
  return cmd;
}

std::unique_ptr<cli::Command> MakeDeleteCommand(DeleteCommand spec) {
  auto cmd = std::make_unique<cli::Command>(std::move(spec.name));
  cmd->Aliases(std::move(spec.aliases)).Example(std::move(spec.example));
  if (spec.completion) cmd->ValidArgs(std::move(spec.completion));
  cmd->Run([deleter = std::move(spec.deleter), rule = spec.args](
               cli::Command&, const std::vector<std::string>& args) -> Status {
    auto project = RequireProject();
    if (!project) return Fail(project.error());
    switch (rule) {
      case DeleteArgs::None:
        return deleter(*project, "", "");
      case DeleteArgs::Prefix:
        return deleter(*project, "", args.empty() ? "" : args[0]);
      case DeleteArgs::Parent:
        // The examples show the resource as an optional second argument; it
        // narrows the chooser like a prefix.
        if (args.empty() || args.size() > 2) return Fail(LogError(kArgCount));
        return deleter(*project, args[0], args.size() == 2 ? args[1] : "");
    }
    return Ok();
  });
  return cmd;
}

}  // namespace vorlane::modules
