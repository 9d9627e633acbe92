// The --filter expressions, one row per rule.
#include <gtest/gtest.h>

#include "cmd/modules/ingress/ingress.h"

namespace vorlane::modules::ingress {
namespace {

using nlohmann::json;

// Starts the targets as an explicit array, so a route without targets holds [] and not null. The
// port is the same for each target, since no filter in the table looks at it.
json route(json hosts, std::string url, std::vector<std::string> targetHosts) {
  json targets = json::array();
  for (auto& h : targetHosts) targets.push_back({{"host", h}, {"port", "8080"}});
  return {{"source", {{"hosts", std::move(hosts)}, {"url", std::move(url)}}},
          {"targets", std::move(targets)}};
}

TEST(IngressFilters, Table) {
  // Its single target carries the full cluster name under p1, the project passed to applyFilters
  // below, which is what lets service=greeter match here but not on the plain host greeter of
  // anyHost.
  const json api =
      route(json::array({"example.com"}), "/v1/items", {"greeter.p1.svc.cluster.local"});
  const json anyHost = route(json::array(), "/", {"greeter", "cache"});
  // The * stands second in the list, so a check of the first host alone would miss it.
  const json star = route(json::array({"a.com", "*"}), "/", {});
  // Without a source, the url and request-host filters have nothing to match and fail, while
  // target-host still works on the targets.
  const json noSource = {{"targets", json::array({{{"host", "greeter"}}})}};
  const json badTargets = {{"source", {{"hosts", json::array()}, {"url", "/"}}},
                           {"targets", {{"host", "greeter"}}}};
  // Each value has the wrong JSON type: hosts is a string, url a number, and the targets hold a
  // numeric host, a string and a null. The filters must answer false without converting, so url=5
  // does not match the number 5.
  const json oddTypes = {{"source", {{"hosts", "example.com"}, {"url", 5}}},
                         {"targets", json::array({{{"host", 1}}, "x", nullptr})}};
  struct Case {
    std::string name;
    std::vector<std::string> filters;
    json route;
    bool want;
  };
  // All filters of a row must hold, and an unknown key or a missing = makes the result false. The
  // value is everything after the first =, so url=a=b looks for "a=b" inside "/x?a=b"; url=a=c
  // would pass there too if the value were cut at the second =.
  const std::vector<Case> cases = {
      {"no filters", {}, api, true},
      {"url substring", {"url=/v1"}, api, true},
      {"url substring anywhere", {"url=items"}, api, true},
      {"url not contained", {"url=/v2"}, api, false},
      {"url value with =", {"url=a=b"}, route(json::array(), "/x?a=b", {}), true},
      {"url value with = compares the whole rest",
       {"url=a=c"},
       route(json::array(), "/x?a=b", {}),
       false},
      {"empty url value matches any url", {"url="}, api, true},
      {"no = at all", {"url"}, api, false},
      {"key outside the table", {"host=example.com"}, api, false},
      {"keys are case-sensitive", {"URL=/v1"}, api, false},
      {"service in project namespace", {"service=greeter"}, api, true},
      {"service is not a plain host", {"service=greeter"}, anyHost, false},
      {"target-host exact", {"target-host=greeter"}, anyHost, true},
      {"target-host is not a substring", {"target-host=greet"}, anyHost, false},
      {"two target-hosts, both present",
       {"target-host=greeter", "target-host=cache"},
       anyHost,
       true},
      {"two target-hosts, one missing", {"target-host=greeter", "target-host=db"}, anyHost, false},
      {"request-host listed", {"request-host=example.com"}, api, true},
      {"request-host not listed", {"request-host=other.com"}, api, false},
      {"request-host with empty hosts", {"request-host=anything"}, anyHost, true},
      {"request-host with *", {"request-host=anything"}, star, true},
      {"one matching, one unknown key", {"url=/v1", "colour=red"}, api, false},
      {"all four matching",
       {"url=/v1", "service=greeter", "request-host=example.com",
        "target-host=greeter.p1.svc.cluster.local"},
       api,
       true},
      {"no source fails url", {"url=/"}, noSource, false},
      {"no source fails request-host", {"request-host=a"}, noSource, false},
      {"no source still has targets", {"target-host=greeter"}, noSource, true},
      {"targets not a list", {"target-host=greeter"}, badTargets, false},
      {"odd types reject url", {"url=5"}, oddTypes, false},
      {"odd types reject request-host", {"request-host=example.com"}, oddTypes, false},
      {"odd types reject target-host", {"target-host=1"}, oddTypes, false},
      {"route not an object", {"url=/"}, json::array({1, 2}), false},
      {"route null", {"service=x"}, nullptr, false},
  };
  // The row name goes into the failure message, and EXPECT lets the remaining rows run after a
  // mismatch.
  for (const auto& c : cases) {
    EXPECT_EQ(applyFilters("p1", c.filters, c.route), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vorlane::modules::ingress
