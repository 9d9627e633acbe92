// Reply items of the runner list paths become the exact spec objects.
#include <gtest/gtest.h>

// Case rows name only the columns they use.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "cmd/modules/services/services.h"
#include "tests/cmd/modules/spec_checks.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::services {
namespace {

using nlohmann::json;
using testing::ScopedTransport;

using testing::FetchCase;
using testing::RunFetchCase;

// These are the templates that objects carry, with their placeholders left unfilled; the values
// for them stand in meta. They differ from the list paths in the rows below, where the project is
// already filled in.
const std::string kServiceApi = "/v1/runner/{project}/services/{serviceId}/{version}";
const std::string kRouteApi = "/v1/runner/{project}/service-routes/{id}";
const std::string kRoleApi = "/v1/runner/{project}/service-roles/{serviceId}/{roleId}";
const std::string kSecretApi = "/v1/runner/{project}/secrets/{id}";

// Each row holds a title, the fetcher, the list path, the filter, the result in the reply, the
// expected objects and, for a failure, a part of the error text. A row without the last column
// must succeed. "T" is an arbitrary type that has to come back unchanged in each object. The
// nullptr row stands for a reply without a result, which gives an empty list and no error.
std::vector<FetchCase> cases() {
  // An item without an id is not treated alike by the four fetchers: services and roles leave it
  // out quietly, while routes and secrets fail the whole call. In the grouping row, zeta (n 1),
  // alpha (n 2) and zeta (n 3) become two objects, zeta with routes 1 and 3, then alpha with route
  // 2. project and version are stripped from each route, and the project in meta is the one asked
  // for.
  return {
      {"services lose identity keys, one object per version, id-less items left out",
       GetServices,
       "/v1/runner/p1/services",
       {{"serviceId", "greeter"}},
       json::array({{{"id", "greeter"},
                     {"name", "greeter"},
                     {"version", "v1"},
                     {"projectId", "p1"},
                     {"tasks", json::array()}},
                    {{"name", "anonymous"}, {"version", "v9"}},
                    {{"id", "greeter"}, {"version", "v2"}, {"labels", {{"a", "b"}}}}}),
       {{kServiceApi,
         "T",
         {{"project", "p1"}, {"serviceId", "greeter"}, {"version", "v1"}},
         {{"tasks", json::array()}}},
        {kServiceApi,
         "T",
         {{"project", "p1"}, {"serviceId", "greeter"}, {"version", "v2"}},
         {{"labels", {{"a", "b"}}}}}}},
      {"routes group by id in order of first appearance, routes keep server order",
       GetServicesRoutes,
       "/v1/runner/p1/service-routes",
       {{"id", "*"}},
       json::array({{{"id", "zeta"}, {"project", "p1"}, {"version", "1"}, {"n", 1}},
                    {{"id", "alpha"}, {"project", "p1"}, {"n", 2}},
                    {{"id", "zeta"}, {"n", 3}, {"source", {{"port", 80}}}}}),
       {{kRouteApi,
         "T",
         {{"project", "p1"}, {"id", "zeta"}},
         {{"routes", json::array({{{"n", 1}}, {{"n", 3}, {"source", {{"port", 80}}}}})}}},
        {kRouteApi,
         "T",
         {{"project", "p1"}, {"id", "alpha"}},
         {{"routes", json::array({{{"n", 2}}})}}}}},
      {"roles take service and id into meta",
       GetServicesRole,
       "/v1/runner/p1/service-roles",
       {{"serviceID", "s"}, {"roleID", "r"}},
       json::array({{{"id", "r"},
                     {"service", "s"},
                     {"project", "p1"},
                     {"type", "Project"},
                     {"rules", json::array()}},
                    {{"service", "s"}, {"type", "Cluster"}}}),
       {{kRoleApi,
         "T",
         {{"project", "p1"}, {"serviceId", "s"}, {"roleId", "r"}},
         {{"type", "Project"}, {"rules", json::array()}}}}},
      {"secrets lose id and name",
       GetServicesSecrets,
       "/v1/runner/p1/secrets",
       {},
       json::array({{{"id", "db"}, {"name", "db"}, {"type", "env"}, {"data", {{"k", "v"}}}}}),
       {{kSecretApi,
         "T",
         {{"project", "p1"}, {"id", "db"}},
         {{"type", "env"}, {"data", {{"k", "v"}}}}}}},
      {"absent result is an empty list",
       GetServicesRoutes,
       "/v1/runner/p1/service-routes",
       {},
       nullptr,
       {}},
      {"service version that is not a string",
       GetServices,
       "/v1/runner/p1/services",
       {},
       json::array({{{"id", "a"}, {"version", 2}}}),
       {},
       "invalid runner service"},
      {"service item that is not an object",
       GetServices,
       "/v1/runner/p1/services",
       {},
       json::array({"oops"}),
       {},
       "invalid runner service"},
      {"role without its service",
       GetServicesRole,
       "/v1/runner/p1/service-roles",
       {},
       json::array({{{"id", "r"}}}),
       {},
       "invalid service role in the server's reply: \"service\""},
      {"route without an id",
       GetServicesRoutes,
       "/v1/runner/p1/service-routes",
       {},
       json::array({{{"n", 1}}}),
       {},
       "invalid service route"},
      {"route that is not an object",
       GetServicesRoutes,
       "/v1/runner/p1/service-routes",
       {},
       json::array({7}),
       {},
       "invalid service route"},
      {"secret without an id",
       GetServicesSecrets,
       "/v1/runner/p1/secrets",
       {},
       json::array({{{"name", "x"}}}),
       {},
       "invalid secret"},
  };
}

TEST(ServicesFetchers, ReplyItemsBecomeSpecObjects) {
  for (const auto& c : cases()) RunFetchCase(c);
}

TEST(ServicesFetchers, TransportFailureIsReturnedUnchanged) {
  // Wrapping the functions in Fetcher gives them one type, so a single loop can cover the four of
  // them.
  for (Fetcher f : {Fetcher(GetServices), Fetcher(GetServicesRoutes), Fetcher(GetServicesRole),
                    Fetcher(GetServicesSecrets)}) {
    ScopedTransport transport;
    // No reply is scripted, so the request fails with the transport's own message. Finding that
    // text in the result shows that the fetcher passed the failure on.
    transport->AllowUnexpected();
    auto got = f("p1", "T", {});
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("no reply scripted"), std::string::npos);
  }
}

TEST(ServicesFetchers, ProjectIsEncodedInTheListPath) {
  ScopedTransport transport;
  // The slash in a/b must reach the server as %2F. Left as it is, it would make a different path,
  // for which no reply is scripted, and the call would fail. The empty object has no result, which
  // counts as an empty list.
  transport->Reply("GET", "/v1/runner/a%2Fb/secrets", json::object());
  ASSERT_TRUE(GetServicesSecrets("a/b", "secret", {}));
}

// Many route sets stay in first-appearance order however their ids sort.
TEST(ServicesFetchers, ManyRouteGroupsKeepFirstAppearanceOrder) {
  ScopedTransport transport;
  json items = json::array();
  std::vector<std::string> order;
  for (int i = 0; i < 300; ++i) {
    // 7919 leaves 19 when divided by 100, so the ids run g0, g19, g38, g57, g76, g95, g14 and so
    // on, which is not sorted order. 19 shares no factor with 100, so 100 different ids appear,
    // each of them three times in 300 items.
    std::string id = "g" + std::to_string((i * 7919) % 100);
    // Builds the expected order independently of the fetcher: an id is added only when it is met
    // for the first time.
    if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    items.push_back({{"id", id}, {"i", i}});
  }
  transport->Reply("GET", "/v1/runner/p/service-routes", {{"result", items}});
  auto got = GetServicesRoutes("p", "service-route", {});
  ASSERT_TRUE(got);
  // Has to hold before the loop, which indexes the result by the positions in order.
  ASSERT_EQ(got->size(), order.size());
  size_t routes = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ((*got)[i].Meta.at("id"), order[i]);
    // Starts below 0 because the first item has i equal to 0. Within a group i must rise, as for
    // g19, which holds 1, 101 and 201; a falling or repeated value means the server's order was
    // lost.
    int last = -1;
    for (const auto& r : (*got)[i].Spec["routes"]) {
      EXPECT_GT(r["i"].get<int>(), last);
      last = r["i"].get<int>();
      ++routes;
    }
  }
  // The order check alone would not notice a missing route, so the total confirms that the 300
  // items all arrived in some group.
  EXPECT_EQ(routes, 300u);
}

}  // namespace
}  // namespace vorlane::modules::services
