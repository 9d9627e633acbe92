// Remote services: fetcher, generator and deleter over the fake seams.
#include "cmd/modules/remote-services/remoteservices.h"

#include <gtest/gtest.h>

#include "tests/support/fake_survey.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::remoteservices {
namespace {

using nlohmann::json;
using testing::ScopedSurvey;
using testing::ScopedTransport;

// Requests go to this path with p1 filled in, while the objects carry the template below with its
// placeholders left as they are.
const std::string kList = "/v1/config/projects/p1/remote-service/service";
const std::string kApi = "/v1/config/projects/{project}/remote-service/service/{id}";

// The id moves into meta and version is dropped. The project in meta is the one asked for: item a
// has no project field and still gets p1.
TEST(RemoteServicesFetcher, ItemsLoseIdProjectAndVersion) {
  ScopedTransport t;
  t->Reply("GET", kList,
           {{"result", json::array({{{"id", "b"},
                                     {"project", "p1"},
                                     {"version", 3},
                                     {"url", "http://b"},
                                     {"endpoints", json::object()}},
                                    {{"id", "a"}, {"url", "http://a"}}})}});
  auto objects = GetRemoteServices("p1", "remote-service", {{"id", "b"}});
  ASSERT_TRUE(objects) << objects.error().message;
  EXPECT_EQ(
      *objects,
      (std::vector<SpecObject>{
          {kApi,
           "remote-service",
           {{"project", "p1"}, {"id", "b"}},
           {{"url", "http://b"}, {"endpoints", json::object()}}},
          {kApi, "remote-service", {{"project", "p1"}, {"id", "a"}}, {{"url", "http://a"}}}}));
  // The filter travels as request parameters. The scripted reply ignores it, and item a is still
  // among the objects above, so the fetcher does no filtering of its own.
  EXPECT_EQ(t->requests()[0].params, (Filter{{"id", "b"}}));

  // An item that is not an object and an id that is null both fail the whole fetch instead of
  // being skipped.
  for (const json& items : {json::array({42}), json::array({{{"id", nullptr}}})}) {
    ScopedTransport bad;
    bad->Reply("GET", kList, {{"result", items}});
    auto failed = GetRemoteServices("p1", "remote-service", {});
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("remote services"), std::string::npos);
  }
}

// The answers to one round of endpoint questions; more is the reply to whether another round
// follows.
struct Endpoint {
  std::string name, method, path, more;
};

// Feeds the generator rounds of four questions and compares both the object and the exact order of
// the prompts. A reply of n or N ends the rounds, while no and y both lead to another.
TEST(RemoteServicesGenerator, EndpointsUntilN) {
  struct Case {
    std::string name;
    std::vector<Endpoint> endpoints;
    json want;
  };
  const std::vector<Case> cases = {
      {"one endpoint",
       {{"add", "POST", "/add", "n"}},
       {{"add", {{"method", "POST"}, {"path", "/add"}}}}},
      {"no and y ask again, N ends",
       {{"a", "GET", "/a", "no"}, {"b", "PUT", "/b", "y"}, {"c", "DELETE", "/", "N"}},
       {{"a", {{"method", "GET"}, {"path", "/a"}}},
        {"b", {{"method", "PUT"}, {"path", "/b"}}},
        {"c", {{"method", "DELETE"}, {"path", "/"}}}}},
      {"the same name keeps the later endpoint",
       {{"a", "GET", "/first", "y"}, {"a", "POST", "/second", "n"}},
       {{"a", {{"method", "POST"}, {"path", "/second"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSurvey survey;
    // The empty service name is accepted as it is and ends up as an empty id in meta.
    survey->Answer("Enter Project ID: ", std::string("p1"))
        .Answer("Enter Service Name: ", std::string(""))
        .Answer("Enter Service URL: ", std::string("http://localhost:8090"));
    // Three service prompts come first, then four for each endpoint, so the case with three
    // endpoints expects 15.
    std::vector<std::string> want = {
        "Enter Project ID: ", "Enter Service Name: ", "Enter Service URL: "};
    for (const auto& e : c.endpoints) {
      survey->Answer("Enter Endpoint Name: ", e.name)
          .Answer("Select Method: ", e.method)
          .Answer("Enter URL Path:", e.path)
          .Answer("Add another host?(Y/n)", e.more);
      want.insert(want.end(), {"Enter Endpoint Name: ", "Select Method: ", "Enter URL Path:",
                               "Add another host?(Y/n)"});
    }
    auto object = generateService();
    ASSERT_TRUE(object) << object.error().message;
    survey.ExpectAllUsed();
    EXPECT_EQ(survey->AskedMessages(), want);
    EXPECT_EQ(*object, (SpecObject{kApi,
                                   "remote-services",
                                   {{"id", ""}, {"project", "p1"}},
                                   {{"url", "http://localhost:8090"}, {"endpoints", c.want}}}));
    // Indexes 0 to 2 are the service questions; 3 to 6 are the first endpoint's name, method, path
    // and whether to add another.
    const auto& q = survey->asked();
    // rfind with position 0 can match at the start alone, so a result of 0 means the help begins
    // with this text.
    EXPECT_EQ(q[2].help.rfind("e.g -> ", 0), 0u) << q[2].help;
    EXPECT_EQ(q[4].options, (std::vector<std::string>{"POST", "PUT", "GET", "DELETE"}));
    EXPECT_EQ(q[5].defaultValue, "/");
    EXPECT_EQ(q[6].defaultValue, "n");
  }
  ScopedSurvey survey;
  survey->Answer("Enter Project ID: ", std::string("p1")).Fail("Enter Service Name: ");
  auto object = generateService();
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error().message, "interrupt");
}

// MA matches mail box without regard to case, and the one match is still asked because a prefix
// was given. The space in the id becomes %20 in the path.
TEST(RemoteServicesDeleter, ChoosesAndDeletes) {
  ScopedTransport t;
  ScopedSurvey survey;
  t->Reply("GET", kList, {{"result", json::array({{{"id", "pay"}}, {{"id", "mail box"}}})}});
  t->Reply("DELETE", kList + "/mail%20box", json::object());
  survey->Answer("Choose the resource ID: ", std::string("mail box"));
  ASSERT_TRUE(deleteRemoteService("p1", "MA"));
  survey.ExpectAllUsed();
  EXPECT_EQ(survey->asked()[0].options, (std::vector<std::string>{"mail box"}));
  ASSERT_EQ(t->requests().size(), 2u);
  // The listing is sent without a filter; the prefix is applied to the ids that come back.
  EXPECT_TRUE(t->requests()[0].params.empty());
  EXPECT_EQ(t->requests()[1].method, "DELETE");
  EXPECT_TRUE(t->requests()[1].params.empty());
}

}  // namespace
}  // namespace vorlane::modules::remoteservices
