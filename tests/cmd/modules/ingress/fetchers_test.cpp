// The ingress fetchers: reply items to spec objects, the --filter narrowing
// and the global configuration's null items.
#include <gtest/gtest.h>

#include "cmd/modules/ingress/ingress.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::ingress {
namespace {

using nlohmann::json;
using testing::ScopedTransport;

// Feeds canned replies to the ingress fetchers and checks the spec objects they build. For routes,
// a reply item's id moves into the metadata, the rest becomes the spec, and filters then narrow
// the result on the client. The global fetcher works differently: it drops null items and keeps
// the others whole, an "id" member included. The fake transport also records requests, which shows
// what is sent to the server and what is handled locally.
const std::string kList = "/v1/config/projects/p1/routing/ingress";
const std::string kApi = "/v1/config/projects/{project}/routing/ingress/{id}";
const std::string kGlobalPath = "/v1/config/projects/p1/routing/ingress/global";
const std::string kGlobalApi = "/v1/config/projects/{project}/routing/ingress/global";

// Only the id and the url vary, so a url filter that keeps some routes and drops others can only
// have looked at the url.
json route(const std::string& id, const std::string& url) {
  return {{"id", id},
          {"source", {{"hosts", json::array()}, {"url", url}}},
          {"targets", json::array({{{"host", "greeter.p1.svc.cluster.local"}}})}};
}

TEST(IngressRoutesFetcher, ItemsBecomeObjectsAndFiltersNarrowThem) {
  struct Case {
    std::string name;
    Filter params;
    std::vector<std::string> filters;
    std::vector<std::string> wantIds;
  };
  // "url=/v1" matches anywhere in the url: "/v1/a" and "/api/v1" stay, "/home" goes. The id "r1"
  // still yields all three routes, because the fetcher leaves that narrowing to the server and
  // does not repeat it on the reply.
  const std::vector<Case> cases = {
      {"no filters keeps all, in order", {}, {}, {"r2", "r1", "r3"}},
      {"the id argument is a query parameter", {{"id", "r1"}}, {}, {"r2", "r1", "r3"}},
      {"a url filter keeps matching routes", {}, {"url=/v1"}, {"r2", "r3"}},
      {"a filter without = hides everything", {}, {"url"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTransport t;
    // The ids are deliberately out of order (r2, r1, r3), so a fetcher that sorted them would
    // fail.
    t->Reply("GET", kList,
             {{"result",
               json::array({route("r2", "/v1/a"), route("r1", "/home"), route("r3", "/api/v1")})}});
    auto objects = GetIngressRoutes("p1", "ingress-route", c.params, c.filters);
    ASSERT_TRUE(objects) << objects.error().message;
    std::vector<std::string> ids;
    for (const auto& o : *objects) ids.push_back(o.Meta.at("id"));
    EXPECT_EQ(ids, c.wantIds);
    ASSERT_EQ(t->requests().size(), 1u);
    // The parameters reach the request unchanged. In the filter cases they are empty, which shows
    // that filters are not sent to the server.
    EXPECT_EQ(t->requests()[0].params, c.params);
  }
}

TEST(IngressRoutesFetcher, ExactObject) {
  ScopedTransport t;
  t->Reply("GET", kList, {{"result", json::array({route("r1", "/x")})}});
  auto objects = GetIngressRoutes("p1", "ingress-routes", {}, {});
  ASSERT_TRUE(objects) << objects.error().message;
  ASSERT_EQ(objects->size(), 1u);
  json spec = route("r1", "/x");
  // The id must appear only in the metadata, so it is taken out of the expected spec. The type is
  // the string the caller passed, here the plural "ingress-routes".
  spec.erase("id");
  EXPECT_EQ((*objects)[0],
            (SpecObject{kApi, "ingress-routes", {{"project", "p1"}, {"id", "r1"}}, spec}));
}

TEST(IngressRoutesFetcher, MalformedRepliesFailNamingTheKind) {
  // One bad item fails the whole fetch, and no partial list is returned. The message must name the
  // ingress routes, so the user can tell which listing was malformed.
  const std::vector<std::pair<std::string, json>> cases = {
      {"item not an object", json::array({"r1"})},
      {"id not a string", json::array({{{"id", 7}}})},
      {"id missing", json::array({{{"source", json::object()}}})},
  };
  for (const auto& [name, items] : cases) {
    SCOPED_TRACE(name);
    ScopedTransport t;
    t->Reply("GET", kList, {{"result", items}});
    auto objects = GetIngressRoutes("p1", "ingress-route", {}, {});
    ASSERT_FALSE(objects);
    EXPECT_NE(objects.error().message.find("ingress routes"), std::string::npos)
        << objects.error().message;
  }
  // No result at all is an empty list, and transport errors pass through unchanged.
  ScopedTransport t;
  t->Reply("GET", kList, json::object());
  auto none = GetIngressRoutes("p1", "ingress-route", {}, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  t->ReplyError("GET", kList, "server said no");
  // A filter is passed as well, to show that filtering does not turn a transport error into an
  // empty result.
  auto failed = GetIngressRoutes("p1", "ingress-route", {}, {"url=/"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "server said no");
}

TEST(IngressGlobalFetcher, NullItemsAreSkippedAndTheRestKeptWhole) {
  ScopedTransport t;
  // The "id" member is there to show that it stays in the spec: the expected metadata holds only
  // the project, unlike that of a route.
  json headers = {{"headers", json::array({{{"key", "Foo"}, {"op", "set"}, {"value", "Bar"}}})},
                  {"id", "kept"}};
  // Nulls before and after the real item check that skipping neither ends the loop early nor
  // leaves empty objects: three items give one object.
  t->Reply("GET", kGlobalPath, {{"result", json::array({nullptr, headers, nullptr})}});
  auto objects = GetIngressGlobal("p1", "ingress-global");
  ASSERT_TRUE(objects) << objects.error().message;
  ASSERT_EQ(objects->size(), 1u);
  EXPECT_EQ((*objects)[0],
            (SpecObject{kGlobalApi, "ingress-global", {{"project", "p1"}}, headers}));
  ASSERT_EQ(t->requests().size(), 1u);
  EXPECT_TRUE(t->requests()[0].params.empty());
}

}  // namespace
}  // namespace vorlane::modules::ingress
