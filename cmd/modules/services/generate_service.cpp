// The service generator, shared by `generate service` and `deploy`.
#include <cstdio>

#include "cmd/model/service.h"
#include "cmd/modules/project/project.h"
#include "cmd/modules/services/ask.h"
#include "cmd/modules/services/services.h"
#include "cmd/utils/log.h"
#include "lib/core/strings.h"

namespace vorlane::modules::services {

using nlohmann::json;
using utils::LogError;

namespace {

// Compares against explicit ASCII ranges, so the result does not depend on the locale, and bytes
// outside ASCII are refused.
bool isAlnumLower(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Writes the text by length, so a percent sign in a user's answer is not taken as a format. The
// flush makes the message appear before the next prompt even when it has no newline.
void printOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Repeats until the name is valid; only a failed prompt leaves the loop with an error.
Result<std::string> askServiceID() {
  for (;;) {
    auto id = askInput("Enter Service ID");
    if (!id) return id;
    if (IsDNS1123Subdomain(*id)) return id;
    printOut("invalid name for serviceID: (" + *id +
             "): a DNS-1123 subdomain must consist of lower case alphanumeric characters, '-' or "
             "'.', and must start and end with an alphanumeric character (e.g. 'example.com', "
             "regex used for validation is "
             "'[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*'");
  }
}

struct ReplicaRange {
  int32_t min = 0, max = 0;
};

// "1-100" splits into "1" and "100", giving min 1 and max 100. A wrong number of parts is asked
// again, but a part that is no integer ends the generator with an error. Since the minus sign is
// the separator, negative limits cannot be entered.
Result<ReplicaRange> askReplicaRange() {
  for (;;) {
    auto answer = askInput("Enter Replica Range", "1-100");
    if (!answer) return Fail(answer.error());
    auto parts = SplitString(*answer, '-');
    if (parts.size() != 2) {
      printOut("Replica Range format should be lowerLimit-upperLimit (e.g. 1-100).\n");
      continue;
    }
    ReplicaRange range;
    const char* names[] = {"min", "max"};
    for (int i = 0; i < 2; ++i) {
      // The int32_t bounds make the narrowing cast below lossless.
      auto value = parseInteger(parts[i], INT32_MIN, INT32_MAX);
      if (!value) {
        LogError(std::string("error in generate service config unable to convert replica ") +
                     names[i] + " which is string to integer - " + value.error().message,
                 value.error());
        return Fail(value.error());
      }
      (i == 0 ? range.min : range.max) = static_cast<int32_t>(*value);
    }
    return range;
  }
}

// "<registry>/<project>-<service>:<version>" from the project's configuration.
Result<std::string> autoImage(const std::string& project, const std::string& service,
                              const std::string& version) {
  // For registry "reg", project "shop", service "cart" and version "v1" the result is
  // "reg/shop-cart:v1".
  auto projects = project::GetProjectConfig(project, "project", {});
  if (!projects) return Fail(projects.error());
  // Must come before front(), which is undefined on an empty list.
  if (projects->empty()) return Fail(LogError("No project found with id (" + project + ")"));
  const json& spec = projects->front().Spec;
  std::string registry;
  if (spec.is_object()) {
    auto it = spec.find("dockerRegistry");
    // A registry that is not a string counts as missing and leads to the same error as an empty
    // one.
    if (it != spec.end() && it->is_string()) registry = it->get<std::string>();
  }
  if (registry.empty()) return Fail("no docker registry provided for project (" + project + ")");
  return registry + "/" + project + "-" + service + ":" + version;
}

// Fills in the fixed defaults around the user's answers: one image-based task that shares the
// service's id and exposes a single http port, and one scaling trigger. Whitelist and Upstreams
// both name the service's own project with "*" as the service.
model::Service buildService(const std::string& project, const std::string& id, int32_t port,
                            std::string image, std::string dockerSecret,
                            std::vector<std::string> secrets, ReplicaRange replicas) {
  model::AutoScaleTrigger trigger{
      .Name = "Request per second", .Type = "requests-per-second", .MetaData = {{"target", "50"}}};
  model::Task task{
      .ID = id,
      .Ports = {{.Name = "http", .Protocol = "http", .PortNumber = port}},
      .Resources = {.CPU = 250, .Memory = 512},
      .Docker = {.Image = std::move(image),
                 .Secret = std::move(dockerSecret),
                 .ImagePullPolicy = "pull-if-not-exists"},
      .Secrets = std::move(secrets),
      .Runtime = "image",
  };
  return model::Service{
      .AutoScale = model::AutoScaleConfig{.PollingInterval = 15,
                                          .CoolDownInterval = 120,
                                          .MinReplicas = replicas.min,
                                          .MaxReplicas = replicas.max,
                                          .Triggers = {trigger}},
      .Tasks = {std::move(task)},
      .Whitelist = {{.ProjectID = project, .Service = "*"}},
      .Upstreams = {{.ProjectID = project, .Service = "*"}},
      .StatsInclusionPrefixes = "http.inbound,cluster_manager,listener_manager",
  };
}

}  // namespace

// Label by label, the same language as
// ^(([a-z0-9]|[a-z0-9][a-z0-9\-]*[a-z0-9])\.)*([a-z0-9]|[a-z0-9][a-z0-9\-]*[a-z0-9])$,
// without a backtracking engine's stack depth on long answers.
bool IsDNS1123Subdomain(const std::string& text) {
  // "a.b-c" passes. "a..b" fails on its empty label and "-a" on its first character. The empty
  // test must stay first, because front() and back() are undefined on an empty string. A
  // one-character label is its own first and last character.
  for (const auto& label : SplitString(text, '.')) {
    if (label.empty() || !isAlnumLower(label.front()) || !isAlnumLower(label.back())) return false;
    for (char c : label)
      if (!isAlnumLower(c) && c != '-') return false;
  }
  return true;
}

// Collects the answers, then builds the object in one step, so an error on the way returns no
// partial service. The id and version are asked before the image is settled because an "auto"
// image name contains both.
Result<SpecObject> GenerateService(const std::string& projectIn, const std::string& imageName) {
  std::string project = projectIn;
  if (project.empty()) {
    auto asked = askInput("Enter Project ID");
    if (!asked) return Fail(asked.error());
    project = *asked;
  }
  auto id = askServiceID();
  if (!id) return Fail(id.error());
  auto version = askInput("Enter Service Version", "v1");
  if (!version) return Fail(version.error());
  auto port = askInt32("Enter Service Port", "8080");
  if (!port) return Fail(port.error());

  // Any name other than "auto", including an empty one, is used exactly as the caller gave it.
  std::string image = imageName;
  if (imageName == "auto") {
    auto made = autoImage(project, *id, *version);
    if (!made) return Fail(made.error());
    image = *made;
  }

  auto privateRegistry = askInput("Are you using private docker registry (Y / N) ?", "N");
  if (!privateRegistry) return Fail(privateRegistry.error());
  std::string dockerSecret;
  // Only an exact capital "Y" counts as yes; "y" or "yes" is treated like the default "N" and
  // leaves the secret empty.
  if (*privateRegistry == "Y") {
    auto secret = askInput("Enter Docker Secret");
    if (!secret) return Fail(secret.error());
    dockerSecret = *secret;
  }

  auto otherSecrets = askInput("Do you want to add other secrets (Y / N) ?", "N");
  if (!otherSecrets) return Fail(otherSecrets.error());
  std::vector<std::string> secrets;
  if (*otherSecrets == "Y") {
    auto csv = askInput("Enter File & Environment Secret (CSV)");
    if (!csv) return Fail(csv.error());
    // An empty answer is not split, so it yields no secrets rather than a list with one blank
    // name.
    if (!csv->empty()) secrets = SplitString(*csv, ',');
  }

  auto replicas = askReplicaRange();
  if (!replicas) return Fail(replicas.error());

  auto service = buildService(project, *id, *port, std::move(image), std::move(dockerSecret),
                              std::move(secrets), *replicas);
  // The version goes into meta and is not part of the spec; apart from the tag of an "auto" image,
  // this is the only place it is recorded.
  return MakeObject(ServiceKind(), {{"id", *id}, {"project", project}, {"version", *version}},
                    model::ToJson(service));
}

}  // namespace vorlane::modules::services
