/*
 * Builds a remote service's spec object from answers typed by the user: project, name and URL
 * first, then endpoints in a loop. A failed prompt returns its error at once, so no partial object
 * comes out.
 */
#include <algorithm>
#include <cctype>

#include "cmd/modules/remote-services/remoteservices.h"
#include "cmd/utils/input/input.h"
#include "lib/core/strings.h"

namespace vorlane::modules::remoteservices {

using input::AskString;
using input::Question;
using nlohmann::json;

namespace {

Question urlQuestion() {
  auto q = Question::Input("Enter Service URL: ");
  q.help = "e.g -> http://localhost:8090";
  return q;
}

}  // namespace

Result<SpecObject> generateService() {
  auto project = AskString(Question::Input("Enter Project ID: "));
  if (!project) return Fail(project.error());
  auto name = AskString(Question::Input("Enter Service Name: "));
  if (!name) return Fail(name.error());
  auto url = AskString(urlQuestion());
  if (!url) return Fail(url.error());

  // Endpoints are keyed by name, so a name entered again replaces the earlier one.
  json endpoints = json::object();
  // The question about going on comes last, so a service has at least one endpoint.
  for (;;) {
    auto endpoint = AskString(Question::Input("Enter Endpoint Name: "));
    if (!endpoint) return Fail(endpoint.error());
    auto method = AskString(Question::Select("Select Method: ", {"POST", "PUT", "GET", "DELETE"}));
    if (!method) return Fail(method.error());
    auto path = AskString(Question::Input("Enter URL Path:", "/"));
    if (!path) return Fail(path.error());
    // Answers "list", "GET" and "/items" are stored as "list": {"method": "GET", "path":
    // "/items"}.
    endpoints[*endpoint] = {{"method", *method}, {"path", *path}};
    auto more = AskString(Question::Input("Add another host?(Y/n)", "n"));
    if (!more) return Fail(more.error());
    // Either "n" or "N" ends the loop; other answers ask for a further endpoint.
    if (ToLower(*more) == "n") break;
  }
  // The service name becomes the "id" in the meta and is not repeated in the spec.
  return MakeObject(ServiceKind(), {{"id", *name}, {"project", *project}},
                    {{"url", *url}, {"endpoints", std::move(endpoints)}});
}

}  // namespace vorlane::modules::remoteservices
