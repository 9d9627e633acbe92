/*
 * Builds the global ingress object from the user's answers. The project is asked for first, then
 * askHeader runs once for the request and once for the response, and MakeObject puts the results
 * together. The first prompt that fails ends the sequence with its error, and no object is built.
 */
#include "cmd/modules/ingress/ingress.h"
#include "cmd/utils/input/input.h"

namespace vorlane::modules::ingress {

using input::AskString;
using input::Question;
using nlohmann::json;

namespace {

// One header operation: key, value and what to do with it.
Result<json> askHeader(const std::string& side) {
  auto key = AskString(Question::Input("Enter " + side + " Header Key:", "Foo"));
  if (!key) return Fail(key.error());
  auto value = AskString(Question::Input("Enter " + side + " Header Value:", "Bar"));
  if (!value) return Fail(value.error());
  // Asked for last, so a "del" entry carries a value as well.
  auto op =
      AskString(Question::Select("Enter " + side + " Header Operation:", {"set", "add", "del"}));
  if (!op) return Fail(op.error());
  return json{{"key", *key}, {"value", *value}, {"op", *op}};
}

}  // namespace

Result<SpecObject> generateIngressGlobal() {
  auto project = AskString(Question::Input("Enter Project:"));
  if (!project) return Fail(project.error());
  auto request = askHeader("Request");
  if (!request) return Fail(request.error());
  auto response = askHeader("Response");
  if (!response) return Fail(response.error());
  return MakeObject(
      GlobalKind(), {{"project", *project}},
      {{"headers", json::array({*request})}, {"resHeaders", json::array({*response})}});
}

}  // namespace vorlane::modules::ingress
