#include "cmd/modules/project/project.h"

#include <charconv>

#include "cmd/utils/flat_listing.h"
#include "cmd/utils/global_flags.h"
#include "cmd/utils/input/input.h"
#include "cmd/utils/log.h"
#include "cmd/utils/spec_printer.h"
#include "lib/ksuid/ksuid.h"

namespace vorlane::modules::project {

using nlohmann::json;

namespace {

// The whole text must be a decimal number in range: "10" gives 10, while "", "10s", " 10" and
// "+10" fail. Overflow is reported with the same message.
Result<long long> atoi(const std::string& text) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return Fail("strconv.Atoi: parsing \"" + text + "\": invalid syntax");
  return value;
}

// Projects are listed at their own api.
std::string listPath(const std::string& projectID, const Filter& filter) {
  std::string segment = projectID;
  if (segment.empty()) {
    auto it = filter.find("id");
    // With no project id, a filter id of "p1" asks for p1 alone, and no filter id asks for "*".
    segment = it != filter.end() ? it->second : "*";
  }
  return FillPath(ProjectKind().fetch.api, {{"project", segment}});
}

// Each reply item, checked to carry its id, as the project it names.
Status streamProjects(const std::string& projectID, const std::string& type, const Filter& filter,
                      const ObjectSink& sink) {
  const std::string& api = ProjectKind().fetch.api;
  return StreamItems(listPath(projectID, filter), filter, [&](json&& item) -> Status {
    // The id is copied out before the item is moved into the object on the next line. An item that
    // fails this check ends the callback with an error and never reaches the sink.
    VORLANE_TRY_ASSIGN(auto id, ItemString(item, "id", "project"));
    return sink(SpecObject{api, type, {{"project", std::move(id)}}, std::move(item)});
  });
}

// Deviates from the common get action: the account's default project is not
// used. Each project is printed as it is decoded, so a long list is never
// held whole; nothing is printed for a bad reply.
Status actionGetProjectConfig(const std::vector<std::string>& args,
                              const utils::ListingForm& form) {
  Filter filter;
  if (!args.empty()) filter["id"] = args[0];
  const std::string projectID = utils::GlobalOptionsFromRegistry().project;
  if (utils::IsYamlStream(form)) {
    utils::FlatListing listing{.path = listPath(projectID, filter),
                               .kind = "project",
                               .api = ProjectKind().fetch.api,
                               .type = ProjectKind().get.type,
                               .fromItem = {{"project", "id", false}}};
    if (auto printed = utils::PrintFlatListing(listing, filter)) return *printed;
  }
  utils::SpecPrinter printer(form);
  VORLANE_TRY(streamProjects(projectID, ProjectKind().get.type, filter,
                             [&](SpecObject&& o) { return printer.Print(std::move(o)); }));
  return printer.Flush();
}

// The project comes from --project, PROJECT or the default; a differing argument would
// otherwise be ignored and another project deleted without a question.
Status deleteProject(const std::string& projectID, const std::string&, const std::string& named) {
  // An empty argument passes, since the project is then named by projectID alone.
  if (!named.empty() && named != projectID) {
    return Fail(utils::LogError("the project given as an argument (" + named +
                                ") is not the project to delete (" + projectID +
                                ", from --project, PROJECT or the default project); nothing was "
                                "deleted"));
  }
  return DeleteProject(projectID);
}

// The project of a listing is the one handed in, not the command's.
Status listProjects(const FetchSpec&, const std::string& projectID, const std::string& type,
                    const Filter& filter, const ObjectSink& sink) {
  return streamProjects(projectID, type, filter, sink);
}

}  // namespace

const Kind& ProjectKind() {
  // Built on the first call and shared by reference afterwards. The callbacks call ProjectKind
  // themselves, which works because they are merely stored here and run once the table is
  // complete.
  static const Kind kind{
      .fetch = {.api = "/v1/config/projects/{project}", .list = listProjects},
      .get = {.name = "projects",
              .aliases = {"project"},
              .type = "project",
              .action = actionGetProjectConfig},
      .completion = projectAutoCompletionFun,
      .generate = {.use = "project [path to config file]",
                   .aliases = {"projects"},
                   .example = "vorlane-cli generate project config.yaml --project myproject "
                              "--log-level info",
                   .type = "project",
                   .generator = generateProject},
      .del = {.name = "projects",
              .aliases = {"project"},
              .example = "vorlane-cli delete projects --project myproject",
              .deleter = deleteProject},
      .exportAs = {"projects", "project"},
  };
  return kind;
}

KindList Kinds() { return {&ProjectKind()}; }

Result<Objects> GetProjectConfig(const std::string& projectID, const std::string& type,
                                 const Filter& filter) {
  return FetchKind(ProjectKind(), projectID, type, filter);
}

Result<SpecObject> generateProject() {
  auto id = input::AskString(input::Question::Input("Enter Project ID: "));
  if (!id) return Fail(id.error());
  if (id->empty()) return Fail(utils::LogError("project id cannot be empty"));
  // The id just entered is offered as the default name.
  auto name = input::AskString(input::Question::Input("Enter Project Name: ", *id));
  if (!name) return Fail(name.error());
  auto aesKey = input::AskString(input::Question::Input("Enter AES Key: "));
  if (!aesKey) return Fail(aesKey.error());
  auto timeout = input::AskString(input::Question::Input("Enter Graphql Query Timeout: ", "10"));
  if (!timeout) return Fail(timeout.error());
  // The timeout is typed as text but stored as a number, so a bad value ends the generation here,
  // before a secret is made.
  auto seconds = atoi(*timeout);
  if (!seconds) return Fail(seconds.error());
  auto secret = ksuid::New();
  if (!secret) return Fail(secret.error());
  json spec = {
      {"id", *id},
      {"name", *name},
      {"aesKey", *aesKey},
      {"secrets", json::array({json{{"isPrimary", true}, {"secret", *secret}}})},
      {"contextTimeGraphQL", *seconds},
  };
  // The id is stored twice: in the meta, where it matches {project} of the API path, and in the
  // spec as the project's own id.
  return MakeObject(ProjectKind(), {{"project", *id}}, std::move(spec));
}

Status DeleteProject(const std::string& projectID) {
  return SendRequest("DELETE", FillPath(ProjectKind().fetch.api, {{"project", projectID}}));
}

}  // namespace vorlane::modules::project
