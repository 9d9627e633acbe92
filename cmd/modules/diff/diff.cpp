#include "cmd/modules/diff/diff.h"

#include <cstdio>
#include <map>
#include <optional>

#include "cmd/modules/areas.h"
#include "cmd/modules/diff/unified.h"
#include "cmd/modules/operations/operations.h"
#include "cmd/utils/file/file.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/log.h"
#include "cmd/utils/output.h"
#include "cmd/utils/paths.h"
#include "cmd/utils/spec_file.h"
#include "cmd/utils/values.h"
#include "lib/cli/runner.h"
#include "lib/term/term.h"

namespace vorlane::modules::diff {

namespace {

using model::SpecObject;
using utils::LogError;

const std::vector<std::string> kOutputs = {"name"};

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A missing key and an empty value look the same to callers.
std::string metaValue(const SpecObject& o, const std::string& key) {
  auto it = o.Meta.find(key);
  return it == o.Meta.end() ? "" : it->second;
}

// The objects of one file, and the name its diff headers show.
struct Source {
  std::string label;
  std::vector<SpecObject> objects;
};

Result<std::vector<SpecObject>> readObjects(const std::string& path) {
  auto objects = utils::ReadSpecObjectsFromFile(path);
  if (!objects) return Fail(LogError("Unable to read spec objects from file", objects.error()));
  return objects;
}

// As apply reads them: standard input, a URL or a file as one, else every
// ".yaml" file of the directory in name order.
Result<std::vector<Source>> readSources(const std::string& path) {
  if (utils::IsStandardInput(path)) {
    VORLANE_TRY_ASSIGN(auto objects, readObjects(path));
    return std::vector<Source>{{"-", std::move(objects)}};
  }
  auto& fs = file::File();
  auto info = fs.Stat(path);
  // The ".yaml" ending counts even when Stat fails or finds a directory. Another path that cannot
  // be looked up falls through to the directory listing, and an error from there is the one
  // reported.
  if (utils::IsValuesURL(path) || endsWith(path, ".yaml") || (info && !fs.IsDir(*info))) {
    VORLANE_TRY_ASSIGN(auto objects, readObjects(path));
    return std::vector<Source>{{path, std::move(objects)}};
  }
  auto names = utils::ListFileNames(path);
  if (!names) return Fail(LogError("Unable to fetch config files from " + path, names.error()));
  std::vector<Source> sources;
  for (const auto& name : *names) {
    if (!endsWith(name, ".yaml")) continue;
    VORLANE_TRY_ASSIGN(auto objects, readObjects(path + "/" + name));
    // The label is the bare file name, without the directory.
    sources.push_back({name, std::move(objects)});
  }
  return sources;
}

// A kind may use different type names for getting, generating and exporting, so a match on any of
// the three will do. The first match in list order wins; nullptr means no kind knows the type.
const Kind* kindOf(const KindList& kinds, const std::string& type) {
  for (const Kind* kind : kinds)
    if (kind->get.type == type || kind->generate.type == type || kind->exportAs.type == type)
      return kind;
  return nullptr;
}

// The server's objects of one kind in one project, by the path apply would post them to.
using Current = std::map<std::string, SpecObject>;

// Looks up current objects with one fetch for each pair of kind and project: ten objects of one
// kind in one project cost a single fetch. It keeps a reference to the kind list, which must
// outlive it.
class Server {
 public:
  explicit Server(const KindList& kinds) : kinds_(kinds) {}

  // The object's current state, or nullopt when the server has none.
  Result<std::optional<SpecObject>> Fetch(const SpecObject& o, const std::string& target) {
    const Kind* kind = kindOf(kinds_, o.Type);
    if (kind == nullptr)
      return Fail(LogError(
          "Unable to diff spec object with id (" + metaValue(o, "id") + ") type (" + o.Type + ")",
          Error("no resource kind has the type " + o.Type)));
    const std::string project = metaValue(o, "project");
    // The kind's address serves as its identity, so two types that lead to the same kind share one
    // entry.
    auto key = std::make_pair(kind, project);
    auto cached = fetched_.find(key);
    if (cached == fetched_.end()) {
      auto objects = FetchKind(*kind, project, o.Type, {});
      if (!objects)
        return Fail(LogError(
            "Unable to fetch the current " + kind->fetch.kind + " of project (" + project + ")",
            objects.error()));
      Current current;
      // Indexing by adjusted path lets the server's objects be matched with the file's. One whose
      // path cannot be worked out is left out, and of two with the same path the first stays.
      for (auto& s : *objects) {
        auto path = operations::adjustPath(s.API, s.Meta);
        if (path) current.emplace(*path, std::move(s));
      }
      cached = fetched_.emplace(key, std::move(current)).first;
    }
    auto it = cached->second.find(target);
    if (it == cached->second.end()) return std::nullopt;
    // Returns a copy; the cached object stays for later lookups.
    return it->second;
  }

 private:
  const KindList& kinds_;
  std::map<std::pair<const Kind*, std::string>, Current> fetched_;
};

// Colours of a terminal (git's: bold headers, cyan ranges, red and green
// lines), none elsewhere.
struct Paint {
  bool on = term::Streams::Get().MayColour(term::Stream::Out);
  std::string line(const std::string& text, const char* colour) const {
    // The reset code stands before the line end, so the colour does not run into the next line.
    return on && colour != nullptr ? colour + text + "\033[0m\n" : text + "\n";
  }
  std::string header(const std::string& text) const { return line(text, "\033[1m"); }
  std::string hunks(const std::string& text) const {
    std::string out;
    // The first character alone decides. Context lines begin with a space, so an unchanged YAML
    // list item such as "- a" stays uncoloured.
    for (const auto& l : SplitLines(text)) {
      const char* colour = l.starts_with('@')   ? "\033[36m"
                           : l.starts_with('-') ? "\033[31m"
                           : l.starts_with('+') ? "\033[32m"
                                                : nullptr;
      out += line(l, colour);
    }
    return out;
  }
};

Status write(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    return Fail("cannot write to standard output");
  return Ok();
}

}  // namespace

std::string ObjectName(const SpecObject& object) {
  std::string name = object.Type;
  bool named = false;
  // Walks the {key} parts of the api. For type "db-rules" and an api of "/{project}/{db}/{col}",
  // project is skipped and the values "mydb" and "users" give "db-rules/mydb/users". A brace
  // without its partner ends the walk.
  for (size_t open = object.API.find('{'); open != std::string::npos;
       open = object.API.find('{', open + 1)) {
    size_t close = object.API.find('}', open);
    if (close == std::string::npos) break;
    std::string key = object.API.substr(open + 1, close - open - 1);
    if (key == "project") continue;
    name += "/" + metaValue(object, key);
    named = true;
  }
  // With no key but the project named, the id is used if the meta has one, else the project.
  if (!named) name += "/" + metaValue(object, object.Meta.count("id") ? "id" : "project");
  return name;
}

namespace {

// Its own key: apply's --file also reads FILE.
constexpr utils::FlagRow<DiffOptions> kFlags[] = {
    {utils::Bind<&DiffOptions::path>,
     {.name = "file",
      .shorthand = 'f',
      .help = "Path to the resource yaml file or directory (- for standard input)",
      .key = "diff-file"}},
};

}  // namespace

Result<DiffOptions> DiffOptionsFromRegistry(const std::vector<std::string>& args) {
  VORLANE_TRY_ASSIGN(auto output, utils::OutputFromRegistry(kOutputs));
  DiffOptions options{.namesOnly = output == utils::Output::Name};
  utils::FillOptions(options, kFlags);
  if (options.path.empty() && !args.empty()) options.path = args[0];
  if (options.path.empty())
    return Fail("provide the path for spec file or directory using -f flag");
  return options;
}

Result<bool> RunDiff(const DiffOptions& options, const KindList& kinds) {
  // Every source is read before the first fetch, so an unreadable file fails the run before any
  // difference is printed.
  VORLANE_TRY_ASSIGN(auto sources, readSources(options.path));
  Server server(kinds);
  const Paint paint;
  bool changed = false;
  for (const auto& source : sources) {
    for (const auto& o : source.objects) {
      auto target = operations::adjustPath(o.API, o.Meta);
      if (!target)
        return Fail(LogError(
            "Unable to diff spec object with id (" + metaValue(o, "id") + ") type (" + o.Type + ")",
            target.error()));
      VORLANE_TRY_ASSIGN(auto current, server.Fetch(o, *target));
      // Apply posts only the object's spec field to its path: the server's side shows the
      // file's api, meta and type, so only a change apply would make shows.
      std::string before;
      // With no object on the server, before stays empty and the file's whole YAML shows as added
      // lines.
      if (current)
        before = utils::SpecObjectToYaml(SpecObject{o.API, o.Type, o.Meta, current->Spec});
      std::string after = utils::SpecObjectToYaml(o);
      std::string hunks = UnifiedHunks(SplitLines(before), SplitLines(after));
      // No hunks means both YAML texts have the same lines; such an object prints nothing and
      // leaves changed as it was.
      if (hunks.empty()) continue;
      changed = true;
      const std::string name = ObjectName(o);
      if (options.namesOnly) {
        VORLANE_TRY(write(name + "\n"));
        continue;
      }
      // Each difference is written as it is found, so an error on a later object leaves the
      // earlier ones already printed.
      VORLANE_TRY(write(paint.header("--- " + name + " (server)") +
                        paint.header("+++ " + name + " (" + source.label + ")") +
                        paint.hunks(hunks)));
    }
  }
  return changed;
}

cli::Commands Commands() {
  auto cmd = std::make_unique<cli::Command>("diff");
  cmd->Short("Shows what apply would change: the server's state against a config file");
  cmd->Example("vorlane-cli diff config.yaml");
  utils::DeclareFlags(*cmd, kFlags);
  utils::DeclareOutputFlag(*cmd, kOutputs);
  cmd->Run([](cli::Command&, const std::vector<std::string>& args) -> Status {
    VORLANE_TRY_ASSIGN(auto options, DiffOptionsFromRegistry(args));
    VORLANE_TRY_ASSIGN(bool changed, RunDiff(options, AllKinds()));
    // As diff(1): 0 the same, 1 differences, 255 (an error) neither known.
    if (changed) cli::SetSuccessStatus(1);
    return Ok();
  });
  cli::Commands c;
  c.push_back(std::move(cmd));
  return c;
}

}  // namespace vorlane::modules::diff
