// The ingress deleters: routes are chosen and deleted, the global
// configuration is overwritten by an empty POST.
#include <gtest/gtest.h>

#include "cmd/modules/ingress/ingress.h"
#include "lib/term/term.h"
#include "tests/support/fake_survey.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::ingress {
namespace {

using nlohmann::json;
using testing::ScopedSurvey;
using testing::ScopedTransport;

// Calls the two ingress deleters in-process, with a fake transport that replies and records
// requests and a fake survey that answers and records questions. Deleting a route lists the
// routes, asks for one where needed and sends a DELETE for its id; deleting the global
// configuration is one POST without a question. The fakes hold for the scope they are declared in,
// so each case starts with empty records. The route tests use the project "p 1", whose space must
// appear as %20 in the path.
const std::string kList = "/v1/config/projects/p%201/routing/ingress";

TEST(IngressRouteDeleter, FetchChooseDelete) {
  struct Case {
    std::string name, prefix;
    std::vector<std::string> ids;
    std::vector<std::string> options;  // empty: not asked
    std::string answer, deletePath;
  };
  // The question is skipped only when there is one route and the prefix is empty. A prefix that
  // matches narrows the options without regard to case ("AB" leaves "abc") but is still confirmed,
  // and one that matches nothing falls back to the full list.
  const std::vector<Case> cases = {
      {"prefix matches one, still asked", "AB", {"abc", "xyz"}, {"abc"}, "abc", kList + "/abc"},
      {"single route, unmatched prefix, asked", "q", {"only"}, {"only"}, "only", kList + "/only"},
      {"single route, no prefix, no question", "", {"only"}, {}, "", kList + "/only"},
      {"no prefix shows all; id is escaped",
       "",
       {"a", "b/c"},
       {"a", "b/c"},
       "b/c",
       kList + "/b%2Fc"},
      {"unmatched prefix shows all", "zz", {"a", "b"}, {"a", "b"}, "b", kList + "/b"},
  };
  // Someone at a terminal answers; without one an unmatched prefix fails (chooser_test).
  term::ScopedOverrides terminal({.in = true, .err = true});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTransport t;
    ScopedSurvey survey;
    json items = json::array();
    for (const auto& id : c.ids) items.push_back({{"id", id}, {"source", json::object()}});
    t->Reply("GET", kList, {{"result", items}});
    // Only the expected path gets a DELETE reply. For the id "b/c" that is "b%2Fc", as a bare
    // slash would split the id into two path segments.
    t->Reply("DELETE", c.deletePath, json::object());
    if (!c.options.empty()) survey->Answer("Choose the resource ID: ", c.answer);
    ASSERT_TRUE(deleteIngressRoute("p 1", c.prefix));
    // Catches a queued answer that was not asked for; the branch below covers the opposite, a
    // question where none is expected.
    survey.ExpectAllUsed();
    if (c.options.empty()) {
      EXPECT_TRUE(survey->asked().empty());
    } else {
      ASSERT_EQ(survey->asked().size(), 1u);
      EXPECT_EQ(survey->asked()[0].options, c.options);
    }
    const auto& reqs = t->requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The prefix is not sent to the server: the request lists all routes and the matching happens
    // locally.
    EXPECT_TRUE(reqs[0].params.empty());
    EXPECT_EQ(reqs[1].method, "DELETE");
    EXPECT_EQ(reqs[1].path, c.deletePath);
    EXPECT_TRUE(reqs[1].params.empty());
  }
}

TEST(IngressRouteDeleter, FailuresDeleteNothing) {
  {
    ScopedTransport t;
    // When the listing fails, its message is returned unchanged and no DELETE follows.
    t->ReplyError("GET", kList, "boom");
    auto status = deleteIngressRoute("p 1", "");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "boom");
    EXPECT_EQ(t->requests().size(), 1u);
  }
  {
    ScopedTransport t;
    ScopedSurvey survey;
    // Two routes and no prefix force a question. When it fails, the delete must stop, with the
    // listing as the only request.
    t->Reply("GET", kList, {{"result", json::array({{{"id", "a"}}, {{"id", "b"}}})}});
    survey->Fail("Choose the resource ID: ");
    ASSERT_FALSE(deleteIngressRoute("p 1", ""));
    EXPECT_EQ(t->requests().size(), 1u);
  }
  {
    ScopedTransport t;
    ScopedSurvey survey;
    // An empty list is an error and not a silent success, and no question with zero options is put
    // to the user.
    t->Reply("GET", kList, {{"result", json::array()}});
    ASSERT_FALSE(deleteIngressRoute("p 1", ""));
    EXPECT_TRUE(survey->asked().empty());
    EXPECT_EQ(t->requests().size(), 1u);
  }
}

TEST(IngressGlobalDeleter, PostsToTheGlobalPath) {
  ScopedTransport t;
  ScopedSurvey survey;
  t->Reply("POST", "/v1/config/projects/p1/routing/ingress/global", json::object());
  ASSERT_TRUE(deleteIngressGlobalConfig("p1"));
  // Exactly one request: the global configuration is not looked up before it is overwritten.
  ASSERT_EQ(t->requests().size(), 1u);
  EXPECT_EQ(t->requests()[0].method, "POST");
  EXPECT_TRUE(t->requests()[0].params.empty());
  EXPECT_TRUE(survey->asked().empty());
  // Registers an error for the same method and path, which the second call then receives and
  // passes on unchanged.
  t->ReplyError("POST", "/v1/config/projects/p1/routing/ingress/global", "denied");
  auto status = deleteIngressGlobalConfig("p1");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "denied");
}

}  // namespace
}  // namespace vorlane::modules::ingress
