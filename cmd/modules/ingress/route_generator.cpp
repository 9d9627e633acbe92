/*
 * Asks for one ingress route and builds its object: the project, the source, then targets one
 * after another until the user declines more. Any prompt that fails returns its error at once, so
 * no partial route comes out. The weights are added up as the targets arrive but tested only after
 * the last one, before the route id is generated.
 */
#include <algorithm>
#include <cctype>
#include <charconv>

#include "cmd/modules/ingress/ingress.h"
#include "cmd/utils/input/input.h"
#include "cmd/utils/log.h"
#include "lib/core/strings.h"
#include "lib/ksuid/ksuid.h"

namespace vorlane::modules::ingress {

using input::AskString;
using input::Question;
using nlohmann::json;

namespace {

Result<int64_t> askWeight() {
  auto text = AskString(Question::Input("Enter weight"));
  if (!text) return Fail(text.error());
  int64_t weight = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), weight);
  // from_chars skips no blanks and takes no plus sign, and the end test refuses trailing text:
  // "50" passes, while "50%", " 50" and "+50" fail. A number too large for int64_t is reported
  // through ec.
  if (ec != std::errc() || end != text->data() + text->size() || text->empty())
    return Fail("the weight \"" + *text + "\" is not a whole number");
  return weight;
}

Result<json> askSource() {
  auto hosts = AskString(Question::Input("Enter hosts by comma separated value: "));
  if (!hosts) return Fail(hosts.error());
  auto methods = input::AskList(Question::MultiSelect(
      "Select Methods: ",
      {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS", "HEAD", "CONNECT", "TRACE"}));
  if (!methods) return Fail(methods.error());
  auto url = AskString(Question::Input("Enter url", "/"));
  if (!url) return Fail(url.error());
  auto rewrite = AskString(Question::Input("Enter rewriteURL"));
  if (!rewrite) return Fail(rewrite.error());
  auto type = AskString(Question::Select("Select routing type", {"prefix", "exact"}));
  if (!type) return Fail(type.error());
  // The port is not asked for and is always 0; the hosts answer is split at its commas into a
  // list.
  return json{{"hosts", SplitString(*hosts, ',')},
              {"method", *methods},
              {"port", 0},
              {"type", *type},
              {"url", *url},
              {"rewriteURL", *rewrite}};
}

Result<json> askTarget() {
  auto host = AskString(Question::Input("Enter host"));
  if (!host) return Fail(host.error());
  auto port = AskString(Question::Input("Enter port", "8080"));
  if (!port) return Fail(port.error());
  auto scheme = AskString(Question::Select("Enter scheme", {"HTTP", "HTTPS"}));
  if (!scheme) return Fail(scheme.error());
  auto weight = askWeight();
  if (!weight) return Fail(weight.error());
  // The port stays the text that was typed, whereas the weight is stored as a number, which the
  // caller's get<int64_t>() depends on.
  return json{{"host", *host},     {"port", *port}, {"schema", *scheme},
              {"weight", *weight}, {"type", ""},    {"version", ""}};
}

}  // namespace

Result<SpecObject> generateIngressRouting() {
  auto project = AskString(Question::Input("Enter project"));
  if (!project) return Fail(project.error());
  auto source = askSource();
  if (!source) return Fail(source.error());

  json targets = json::array();
  int64_t sum = 0;
  bool overflow = false;
  for (;;) {
    auto target = askTarget();
    if (!target) return Fail(target.error());
    // On overflow the builtin stores the wrapped sum, which could land on 100 again, so the flag
    // is kept once set. The weight must be read before the target is moved into the array.
    overflow |= __builtin_add_overflow(sum, (*target)["weight"].get<int64_t>(), &sum);
    targets.push_back(std::move(*target));
    // Only the user ends the loop, even once the weights reach 100.
    auto more = AskString(Question::Input("Add another host?(Y/n)", "n"));
    if (!more) return Fail(more.error());
    // Nothing but "n" or "N" stops the loop; "no" starts another target.
    if (ToLower(*more) == "n") break;
  }
  // Weights of 60 and 40 pass; 60 and 30 fail, and all the answers are discarded.
  if (overflow || sum != 100)
    return Fail(utils::LogError("sum of weights of all targets should be 100"));
  auto id = ksuid::New();
  if (!id) return Fail(id.error());

  return MakeObject(RouteKind(), {{"project", *project}, {"id", *id}},
                    {{"source", std::move(*source)}, {"targets", std::move(targets)}});
}

}  // namespace vorlane::modules::ingress
