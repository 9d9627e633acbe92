// Eventing deleters: the config is replaced by an empty one, the rest chosen and deleted.
#include <gtest/gtest.h>

#include <functional>

#include "cmd/modules/eventing/eventing.h"
#include "lib/term/term.h"
#include "tests/support/fake_survey.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::eventing {
namespace {

using nlohmann::json;
using testing::ScopedSurvey;
using testing::ScopedTransport;

// Runs the eventing deleters on scripted replies and answers, then checks the requests sent and
// the questions asked. Triggers, schemas and rules are listed with GET, narrowed by prefix, put to
// the user when a choice is needed, and the chosen one is removed with DELETE. The config takes
// another path: a single POST, with no listing and no question. Each case supplies the ids to
// serve, the options that should be offered and the answer, and the loop builds its replies from
// them.
struct DeleteCase {
  std::string name;
  std::function<Status()> del;
  std::string listPath;
  std::vector<std::string> ids;
  std::vector<std::string> options;  // the chooser's options; empty = not asked
  std::string answer;
  std::string deletePath;
};

const std::string kBase = "/v1/config/projects/p/eventing";

// Prefix "AB" finds "abc", so case does not count, and even a single match is put to the user. "q"
// finds nothing, so the whole list is offered. Only a lone resource without a prefix is taken
// unasked. The id "b/c" must appear as "b%2Fc" in the path, or its slash would start another path
// segment.
std::vector<DeleteCase> cases() {
  return {
      {"trigger prefix matches one, still asked",
       [] { return deleteEventingTriggers("p", "AB"); },
       kBase + "/triggers",
       {"abc", "xyz"},
       {"abc"},
       "abc",
       kBase + "/triggers/abc"},
      {"single schema, unmatched prefix, asked",
       [] { return deleteEventingSchemas("p", "q"); },
       kBase + "/schema",
       {"abc"},
       {"abc"},
       "abc",
       kBase + "/schema/abc"},
      {"single schema, no prefix, no question",
       [] { return deleteEventingSchemas("p", ""); },
       kBase + "/schema",
       {"abc"},
       {},
       "",
       kBase + "/schema/abc"},
      {"rules without prefix show all",
       [] { return deleteEventingRules("p", ""); },
       kBase + "/rules",
       {"a", "b/c"},
       {"a", "b/c"},
       "b/c",
       kBase + "/rules/b%2Fc"},
  };
}

TEST(EventingDeleters, FetchChooseDelete) {
  // Someone at a terminal answers; without one an unmatched prefix fails (chooser_test).
  term::ScopedOverrides terminal({.in = true, .err = true});
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    ScopedTransport t;
    ScopedSurvey survey;
    json items = json::array();
    for (const auto& id : c.ids) items.push_back({{"id", id}});
    t->Reply("GET", c.listPath, {{"result", items}});
    t->Reply("DELETE", c.deletePath, json::object());
    // Cases without options script no answer; for them the check further down requires that
    // nothing was asked.
    if (!c.options.empty()) survey->Answer("Choose the resource ID: ", c.answer);
    ASSERT_TRUE(c.del());
    survey.ExpectAllUsed();
    if (!c.options.empty()) {
      // This has to be an ASSERT, since the next line indexes the first question.
      ASSERT_EQ(survey->asked().size(), 1u);
      EXPECT_EQ(survey->asked()[0].options, c.options);
    } else {
      EXPECT_TRUE(survey->asked().empty());
    }
    const auto& reqs = t->requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The listing carries no parameters even when a prefix was given: the narrowing is done on the
    // client, after the full list has arrived.
    EXPECT_TRUE(reqs[0].params.empty());
    EXPECT_EQ(reqs[1].method, "DELETE");
    EXPECT_EQ(reqs[1].path, c.deletePath);
    EXPECT_TRUE(reqs[1].params.empty());
  }
}

TEST(EventingDeleters, ConfigIsPostedEmptyWithoutAChooser) {
  ScopedTransport t;
  ScopedSurvey survey;
  t->Reply("POST", kBase + "/config/eventing-config", json::object());
  ASSERT_TRUE(deleteEventingConfig("p"));
  // One request in total shows that the config is neither listed first nor removed with DELETE.
  ASSERT_EQ(t->requests().size(), 1u);
  EXPECT_EQ(t->requests()[0].method, "POST");
  EXPECT_TRUE(t->requests()[0].params.empty());
  EXPECT_TRUE(survey->asked().empty());
}

TEST(EventingDeleters, FetchFailureDeletesNothing) {
  ScopedTransport t;
  // The listing's error must come back with its message unchanged, and the count of one request
  // shows that no DELETE followed.
  t->ReplyError("GET", kBase + "/rules", "status 500");
  auto st = deleteEventingRules("p", "");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "status 500");
  EXPECT_EQ(t->requests().size(), 1u);
}

}  // namespace
}  // namespace vorlane::modules::eventing
