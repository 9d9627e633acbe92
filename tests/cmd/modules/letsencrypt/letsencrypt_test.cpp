// The Let's Encrypt configuration: fetcher, generator and deleter over the fake seams.
#include "cmd/modules/letsencrypt/letsencrypt.h"

#include <gtest/gtest.h>

#include "tests/support/fake_survey.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::letsencrypt {
namespace {

using nlohmann::json;
using testing::ScopedSurvey;
using testing::ScopedTransport;

// The path that lists the configuration; the deleter test appends the fixed id to it.
const std::string kList = "/v1/config/projects/p1/letsencrypt/config";
const std::string kApi = "/v1/config/projects/{project}/letsencrypt/config/{id}";

TEST(LetsEncryptFetcher, FixedMetaIdAndNoServerId) {
  ScopedTransport t;
  // The first entry has an id of its own and the second has none. Both must come out with the
  // fixed meta id "letsencrypt", and the server's id must not leak into the spec.
  t->Reply("GET", kList,
           {{"result", json::array({{{"id", "server-side"}, {"domains", {"a.com"}}, {"email", "e"}},
                                    {{"email", "no id"}}})}});
  auto objects = GetLetsEncryptDomain("p1", "letsencrypt", {});
  ASSERT_TRUE(objects) << objects.error().message;
  EXPECT_EQ(*objects, (std::vector<SpecObject>{{kApi,
                                                "letsencrypt",
                                                {{"id", "letsencrypt"}, {"project", "p1"}},
                                                {{"domains", {"a.com"}}, {"email", "e"}}},
                                               {kApi,
                                                "letsencrypt",
                                                {{"id", "letsencrypt"}, {"project", "p1"}},
                                                {{"email", "no id"}}}}));
  // The fixed id isn't sent as a parameter, so the server returns the whole list.
  EXPECT_TRUE(t->requests()[0].params.empty());

  ScopedTransport bad;
  // A null entry in the list fails the whole call; it isn't skipped.
  bad->Reply("GET", kList, {{"result", json::array({nullptr})}});
  auto failed = GetLetsEncryptDomain("p1", "letsencrypt", {});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("Let's Encrypt"), std::string::npos);
}

TEST(LetsEncryptGenerator, DomainsAndQuestionOrder) {
  struct Case {
    std::string answer;
    std::vector<std::string> domains;
  };
  // The answer is split at commas without trimming, and one empty piece after a final comma is
  // dropped. So "a,b," gives a and b, while "a,," splits into "a", "" and "" and keeps the first
  // empty piece. An empty answer has no comma and still yields one empty domain.
  const std::vector<Case> cases = {
      {"a,b,", {"a", "b"}}, {"a,,b", {"a", "", "b"}},  {",", {""}},
      {"", {""}},           {" a , b", {" a ", " b"}}, {"a,,", {"a", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ScopedSurvey survey;
    survey->Answer("Enter White Listed Domain by comma seperated value: ", c.answer)
        .Answer("Enter Email ID: ", std::string("me@x.com"))
        .Answer("Enter project: ", std::string("p1"));
    auto object = generateLetsEncryptDomain();
    ASSERT_TRUE(object) << object.error().message;
    survey.ExpectAllUsed();
    EXPECT_EQ(survey->AskedMessages(),
              (std::vector<std::string>{"Enter White Listed Domain by comma seperated value: ",
                                        "Enter Email ID: ", "Enter project: "}));
    // The generator writes the id "letsencrypt-config", whereas the fetcher reports "letsencrypt";
    // the two must not be mixed up when either is changed.
    EXPECT_EQ(*object, (SpecObject{kApi,
                                   "letsencrypt",
                                   {{"id", "letsencrypt-config"}, {"project", "p1"}},
                                   {{"domains", c.domains}, {"email", "me@x.com"}}}));
  }
  ScopedSurvey survey;
  // An interrupt at the second question ends the generator with an error, not with a half-filled
  // object.
  survey->Answer("Enter White Listed Domain by comma seperated value: ", std::string("a"))
      .Fail("Enter Email ID: ");
  EXPECT_FALSE(generateLetsEncryptDomain());
}

TEST(LetsEncryptDeleter, PostsTheFixedId) {
  ScopedTransport t;
  // Nothing is scripted here: the survey exists only to show that the deleter asks no question.
  ScopedSurvey survey;
  // Deleting is a POST to the fixed id, so no list has to be fetched first, and exactly one
  // request is expected.
  t->Reply("POST", kList + "/letsencrypt", json::object());
  ASSERT_TRUE(deleteLetsencryptDomains("p1"));
  ASSERT_EQ(t->requests().size(), 1u);
  EXPECT_EQ(t->requests()[0].method, "POST");
  EXPECT_TRUE(t->requests()[0].params.empty());
  EXPECT_TRUE(survey->asked().empty());
}

}  // namespace
}  // namespace vorlane::modules::letsencrypt
