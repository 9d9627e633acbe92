// The service-route generator: one route with its weighted targets and matchers.
#include "cmd/modules/services/ask.h"
#include "cmd/modules/services/services.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::services {

using nlohmann::json;

namespace {

// Asks targets until their weights sum to exactly 100.
Result<json> askTargets() {
  // Weights of 60 and 40 return after the second target. A lone 60 leads to the question about
  // another target, and declining it is an error, so no list with a different total gets out.
  json targets = json::array();
  int64_t sum = 0;
  for (;;) {
    auto type = askSelect("Select target type:", {"version", "external"});
    if (!type) return Fail(type.error());
    auto port = askInt64("Enter service port:");
    if (!port) return Fail(port.error());
    json target = {{"type", *type}, {"port", *port}};
    // One flag picks both the question and the key, so a target carries either "host" or
    // "version", not both.
    bool external = *type == "external";
    auto where = askInput(external ? "Enter host address:" : "Enter Version:");
    if (!where) return Fail(where.error());
    target[external ? "host" : "version"] = *where;
    auto weight = askInt64("Enter weight");
    if (!weight) return Fail(weight.error());
    target["weight"] = *weight;
    targets.push_back(std::move(target));
    // Wrapping cannot end the loop by accident: only an exact 100 does.
    sum = static_cast<int64_t>(static_cast<uint64_t>(sum) + static_cast<uint64_t>(*weight));
    // The addition above goes through uint64_t because signed overflow is undefined and a weight
    // can be as large as int64_t allows. Testing before the next question lets a complete set
    // finish without asking for more.
    if (sum == 100) return targets;
    auto more = askConfirm("Do you want to another target?");
    if (!more) return Fail(more.error());
    if (!*more) return Fail(utils::LogError("sum of weights of all targets should be 100"));
  }
}

// Builds one matcher with a single top-level key, "url" or "headers", according to the first
// answer. The two forms differ: "url" holds an object, "headers" a list with one entry.
Result<json> askMatcher() {
  auto kind = askSelect("Select matcher type:", {"url", "header"});
  if (!kind) return Fail(kind.error());
  if (*kind == "url") {
    auto condition = askSelect("Select match condition:", {"exact", "prefix", "regex"});
    if (!condition) return Fail(condition.error());
    auto url = askInput("Enter URL:");
    if (!url) return Fail(url.error());
    auto ignoreCase = askConfirm("Do you want to ignore case?");
    if (!ignoreCase) return Fail(ignoreCase.error());
    return json{{"url", {{"value", *url}, {"type", *condition}, {"isIgnoreCase", *ignoreCase}}}};
  }
  auto condition =
      askSelect("Select match condition:", {"exact", "prefix", "regex", "check-presence"});
  if (!condition) return Fail(condition.error());
  auto key = askInput("Enter header key:");
  if (!key) return Fail(key.error());
  // Stays empty for "check-presence", where no value is asked; the "value" key is written all the
  // same.
  std::string value;
  if (*condition != "check-presence") {
    auto asked = askInput("Enter header value:");
    if (!asked) return Fail(asked.error());
    value = *asked;
  }
  // The explicit json::array keeps nlohmann from having to tell a list from an object by the shape
  // of nested braces.
  return json{{"headers", json::array({{{"key", *key}, {"value", value}, {"type", *condition}}})}};
}

}  // namespace

// Asks in a fixed order: identity, connection settings, targets, then matchers. Targets come back
// only with a total of 100, so the route needs no further check of them, and any failed question
// discards the answers given so far.
Result<SpecObject> GenerateServiceRoute(const std::string& projectIn) {
  std::string project = projectIn;
  if (project.empty()) {
    auto asked = askInput("Enter Project ID:");
    if (!asked) return Fail(asked.error());
    project = *asked;
  }
  auto id = askInput("Enter Route ID:");
  if (!id) return Fail(id.error());
  auto protocol = askSelect("Select request protocol:", {"http", "tcp"});
  if (!protocol) return Fail(protocol.error());
  auto port = askInt64("Enter Port:", "8080");
  if (!port) return Fail(port.error());
  auto retries = askInt64("Enter Retries:", "3");
  if (!retries) return Fail(retries.error());
  auto timeout = askInt64("Enter Timeout in seconds:", "180");
  if (!timeout) return Fail(timeout.error());

  auto targets = askTargets();
  if (!targets) return Fail(targets.error());

  json matchers = json::array();
  // Asks before offering to stop, so the route has at least one matcher.
  for (;;) {
    auto matcher = askMatcher();
    if (!matcher) return Fail(matcher.error());
    matchers.push_back(std::move(*matcher));
    auto more = askConfirm("Do you want to add another matcher?");
    if (!more) return Fail(more.error());
    if (!*more) break;
  }

  // Port, retries and timeout come from askInt64 and are therefore written as JSON numbers, not
  // text. Targets and matchers are moved because they are not used again.
  json route = {{"source", {{"port", *port}, {"protocol", *protocol}}},
                {"requestRetries", *retries},
                {"requestTimeout", *timeout},
                {"targets", std::move(*targets)},
                {"matchers", std::move(matchers)}};
  // Wraps the single route in a "routes" list and keeps the id in meta only, the same shape
  // GetServicesRoutes gives fetched routes.
  return MakeObject(RouteKind(), {{"id", *id}, {"project", project}},
                    json{{"routes", json::array({std::move(route)})}});
}

}  // namespace vorlane::modules::services
