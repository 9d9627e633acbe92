// Auth providers: fetcher, generator and deleter over the fake seams.
#include "cmd/modules/auth/auth.h"

#include <gtest/gtest.h>

#include "tests/support/fake_survey.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::auth {
namespace {

using nlohmann::json;
using testing::ScopedSurvey;
using testing::ScopedTransport;

// The request path has the project filled in, while kApi keeps its placeholders: an object carries
// the template, and the values for it sit beside it in its "project" and "id" entries.
const std::string kList = "/v1/config/projects/p1/user-management/provider";
const std::string kApi = "/v1/config/projects/{project}/user-management/provider/{id}";

TEST(AuthProvidersFetcher, ItemsBecomeObjects) {
  ScopedTransport t;
  t->Reply("GET", kList,
           {{"result", json::array({{{"id", "email"}, {"enabled", true}, {"secret", "s"}}})}});
  auto objects = GetAuthProviders("p1", "auth-providers", {{"id", "email"}});
  ASSERT_TRUE(objects) << objects.error().message;
  // The ID moves out of the item and next to the project, and the fields left over become the
  // spec. The second value is the name passed in by the caller.
  EXPECT_EQ(*objects, (std::vector<SpecObject>{{kApi,
                                                "auth-providers",
                                                {{"project", "p1"}, {"id", "email"}},
                                                {{"enabled", true}, {"secret", "s"}}}}));
  EXPECT_EQ(t->requests()[0].params, (Filter{{"id", "email"}}));
  // Two broken items: a bare string where an object is expected, and an object without an "id".
  // Either one must fail the whole call and not be skipped.
  for (const json& items : {json::array({"email"}), json::array({{{"enabled", true}}})}) {
    ScopedTransport bad;
    bad->Reply("GET", kList, {{"result", items}});
    auto failed = GetAuthProviders("p1", "auth-provider", {});
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("auth providers"), std::string::npos);
  }
}

TEST(AuthProvidersGenerator, EnabledWithAnEmptySecret) {
  ScopedSurvey survey;
  survey->Answer("Enter Project", std::string("p1"))
      .Answer("Enter Provider Name", std::string("email"));
  auto object = generateUserManagement();
  ASSERT_TRUE(object) << object.error().message;
  survey.ExpectAllUsed();
  // Only two questions are asked. The secret is not one of them; it is left as an empty string in
  // the object for the user to fill in.
  EXPECT_EQ(survey->AskedMessages(),
            (std::vector<std::string>{"Enter Project", "Enter Provider Name"}));
  EXPECT_EQ(*object, (SpecObject{kApi,
                                 "auth-providers",
                                 {{"project", "p1"}, {"id", "email"}},
                                 {{"enabled", true}, {"secret", ""}}}));
  ScopedSurvey interrupted;
  interrupted->Fail("Enter Project");
  EXPECT_FALSE(generateUserManagement());
  // The first failed question ends the generator, so the provider name is never asked for.
  EXPECT_EQ(interrupted->asked().size(), 1u);
}

// A single provider is deleted without a question. In the second case the prefix "go" leaves only
// "google" out of two, and the question is still asked.
TEST(AuthProvidersDeleter, WildcardListingAndTheIdTwice) {
  struct Case {
    std::string name, prefix;
    std::vector<std::string> ids;
    bool asked;
    std::string chosen;
  };
  const std::vector<Case> cases = {
      {"single provider", "", {"email"}, false, "email"},
      {"prefix narrows", "go", {"email", "google"}, true, "google"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTransport t;
    ScopedSurvey survey;
    json items = json::array();
    for (const auto& id : c.ids) items.push_back({{"id", id}, {"enabled", true}});
    t->Reply("GET", kList, {{"result", items}});
    // Only the path of the chosen provider has an answer here, so a delete sent for another ID
    // does not find this reply.
    t->Reply("DELETE", kList + "/" + c.chosen, json::object());
    if (c.asked) survey->Answer("Choose the resource ID: ", c.chosen);
    ASSERT_TRUE(deleteAuthProvider("p1", c.prefix));
    survey.ExpectAllUsed();
    EXPECT_EQ(survey->asked().size(), c.asked ? 1u : 0u);
    const auto& reqs = t->requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The list is requested with the wildcard and not with the prefix, so the narrowing is done
    // after the answer has arrived.
    EXPECT_EQ(reqs[0].params, (Filter{{"id", "*"}}));
    EXPECT_EQ(reqs[1].method, "DELETE");
    // The ID is sent twice: at the end of the path, as in the reply set up above, and again as a
    // parameter.
    EXPECT_EQ(reqs[1].params, (Filter{{"id", c.chosen}}));
  }
}

}  // namespace
}  // namespace vorlane::modules::auth
