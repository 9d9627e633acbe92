// The ingress generators: question order, the target loop and the built object.
#include <gtest/gtest.h>

#include "cmd/modules/ingress/ingress.h"
#include "tests/support/fake_survey.h"

namespace vorlane::modules::ingress {
namespace {

using input::Answer;
using input::Question;
using nlohmann::json;
using testing::ScopedSurvey;

using Strings = std::vector<std::string>;
// Compared as a whole with the options offered, so the order counts as well as the names.
const Strings kMethods = {"GET",     "POST", "PUT",     "PATCH", "DELETE",
                          "OPTIONS", "HEAD", "CONNECT", "TRACE"};
// Asked once per route, before the first target question. The texts must match the generator's
// letter for letter, because the scripted answers are looked up by them.
const Strings kSourceQuestions = {"Enter project",    "Enter hosts by comma separated value: ",
                                  "Select Methods: ", "Enter url",
                                  "Enter rewriteURL", "Select routing type"};
// Asked as a block for each target; the answer to the last question decides whether the block is
// asked again.
const Strings kTargetQuestions = {"Enter host", "Enter port", "Enter scheme", "Enter weight",
                                  "Add another host?(Y/n)"};

// One pass through the target questions, as typed. The weight stays text so that rows can also
// hold input that is no number, such as "ten" or "100%". In the last target of a list, more has to
// be a refusal, or the generator would ask for a further target that has no answers.
struct Target {
  std::string host, port, scheme, weight, more;
};

// Scripts one full run of the route generator. Project, url, rewriteURL and routing type are fixed
// here, so the expected objects below can spell them out as constants.
void scriptRoute(testing::FakeSurvey& s, const std::string& hosts, const Strings& methods,
                 const std::vector<Target>& targets) {
  s.Answer("Enter project", std::string("p1"))
      .Answer("Enter hosts by comma separated value: ", hosts)
      .Answer("Select Methods: ", methods)
      .Answer("Enter url", std::string("/v1"))
      .Answer("Enter rewriteURL", std::string("/"))
      .Answer("Select routing type", std::string("exact"));
  // The same five questions are scripted again for each target, in list order, which is how the
  // second pass of the loop gets the second target's answers.
  for (const auto& t : targets) {
    s.Answer("Enter host", t.host).Answer("Enter port", t.port).Answer("Enter scheme", t.scheme);
    s.Answer("Enter weight", t.weight).Answer("Add another host?(Y/n)", t.more);
  }
}

// The expected JSON of one target. The scheme is stored under the key "schema", the port stays a
// string and the weight becomes an integer; type and version are never asked for and come out
// empty.
json target(const std::string& host, const std::string& port, const std::string& scheme,
            int64_t weight) {
  return {{"host", host},     {"port", port}, {"schema", scheme},
          {"weight", weight}, {"type", ""},   {"version", ""}};
}

TEST(IngressRouteGenerator, BuildsTheRouteAskingInOrder) {
  struct Case {
    std::string name;
    std::string hosts;
    Strings methods;
    std::vector<Target> targets;
    json wantHosts;
    json wantTargets;
  };
  // The refusals "no", "N" and "n" each end the loop. Hosts are split at commas and kept as typed:
  // " a, b" gives " a" and " b", and an empty answer gives one empty host, not an empty list.
  // Weights need only add up to 100, so 120 and -20 are accepted.
  const std::vector<Case> cases = {
      {"two targets, N ends the loop",
       "a.com,b.com",
       {"GET", "POST"},
       {{"s1", "8080", "HTTP", "50", "no"}, {"s2", "9090", "HTTPS", "50", "N"}},
       json::array({"a.com", "b.com"}),
       json::array({target("s1", "8080", "HTTP", 50), target("s2", "9090", "HTTPS", 50)})},
      {"empty hosts and no methods",
       "",
       {},
       {{"s1", "8080", "HTTP", "100", "n"}},
       json::array({""}),
       json::array({target("s1", "8080", "HTTP", 100)})},
      {"hosts are not trimmed; negative weights count",
       " a, b",
       {"TRACE"},
       {{"s1", "80", "HTTP", "120", "y"}, {"s2", "80", "HTTP", "-20", "n"}},
       json::array({" a", " b"}),
       json::array({target("s1", "80", "HTTP", 120), target("s2", "80", "HTTP", -20)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each row, so neither answers nor recorded questions carry over from the row
    // before.
    ScopedSurvey survey;
    scriptRoute(survey.fake(), c.hosts, c.methods, c.targets);
    auto object = generateIngressRouting();
    ASSERT_TRUE(object) << object.error().message;
    // Catches a target loop that stops too early, which would leave the answers of the later
    // targets unused.
    survey.ExpectAllUsed();

    // Six source questions, then five per target: 11 messages for one target, 16 for two.
    Strings want = kSourceQuestions;
    for (size_t i = 0; i < c.targets.size(); ++i)
      want.insert(want.end(), kTargetQuestions.begin(), kTargetQuestions.end());
    EXPECT_EQ(survey->AskedMessages(), want);

    // The path keeps its placeholders; their values are in Meta, under the same names.
    EXPECT_EQ(object->API, "/v1/config/projects/{project}/routing/ingress/{id}");
    EXPECT_EQ(object->Type, "ingress-routes");
    ASSERT_EQ(object->Meta.size(), 2u);
    EXPECT_EQ(object->Meta.at("project"), "p1");
    // The id is generated, so its value can't be foreseen and only the length is checked here; the
    // next test checks that two ids differ.
    EXPECT_EQ(object->Meta.at("id").size(), 27u);
    // The port is 0 though no question asks for it, and the chosen methods go under the singular
    // key "method". Without any methods the value must be an empty list, not null.
    json source = {{"hosts", c.wantHosts}, {"method", c.methods}, {"port", 0},
                   {"type", "exact"},      {"url", "/v1"},        {"rewriteURL", "/"}};
    EXPECT_EQ(object->Spec, (json{{"source", source}, {"targets", c.wantTargets}}));
  }
}

TEST(IngressRouteGenerator, QuestionKindsAndDefaults) {
  ScopedSurvey survey;
  // One target keeps the indexes below fixed: 0 to 5 are the source questions and 6 to 10 the
  // target questions.
  scriptRoute(survey.fake(), "h", {}, {{"s", "8080", "HTTP", "100", "n"}});
  auto first = generateIngressRouting();
  ASSERT_TRUE(first) << first.error().message;
  const auto& q = survey->asked();
  // Has to be fatal, since the lines below index up to q[10].
  ASSERT_EQ(q.size(), 11u);
  using K = Question::Kind;
  EXPECT_EQ(q[2].kind, K::MultiSelect);
  EXPECT_EQ(q[2].options, kMethods);
  // No method is preselected, so accepting the question as it stands leaves the list empty.
  EXPECT_TRUE(q[2].defaults.empty());
  EXPECT_EQ(q[3].defaultValue, "/");
  EXPECT_EQ(q[5].kind, K::Select);
  EXPECT_EQ(q[5].options, (Strings{"prefix", "exact"}));
  EXPECT_EQ(q[7].defaultValue, "8080");
  EXPECT_EQ(q[8].kind, K::Select);
  EXPECT_EQ(q[8].options, (Strings{"HTTP", "HTTPS"}));
  EXPECT_EQ(q[10].defaultValue, "n");
  // Project, hosts, rewriteURL, target host and weight offer no default.
  for (int i : {0, 1, 4, 6, 9}) EXPECT_EQ(q[i].defaultValue, "") << q[i].message;
  // Two routes never share an id.
  ScopedSurvey again;
  // The answers are the same as in the first run, so a difference between the ids can't come from
  // the input.
  scriptRoute(again.fake(), "h", {}, {{"s", "8080", "HTTP", "100", "n"}});
  auto second = generateIngressRouting();
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_NE(first->Meta.at("id"), second->Meta.at("id"));
}

TEST(IngressRouteGenerator, Failures) {
  struct Case {
    std::string name;
    std::vector<Target> targets;
    std::string error;
  };
  // The sum is checked only after the loop has ended: 50 + 60 gives 110, and a first target of 100
  // followed by 50 gives 150. Twice the largest 64-bit value would wrap to -2 and must be reported
  // like any other wrong sum. A weight has to be a number to its last character, so "100%" is
  // refused, and the message quotes the text as typed.
  const std::vector<Case> cases = {
      {"50 and 60",
       {{"a", "1", "HTTP", "50", "y"}, {"b", "1", "HTTP", "60", "n"}},
       "sum of weights of all targets should be 100"},
      {"reaching 100 does not end the loop",
       {{"a", "1", "HTTP", "100", "yes"}, {"b", "1", "HTTP", "50", "n"}},
       "sum of weights of all targets should be 100"},
      {"overflowing sum",
       {{"a", "1", "HTTP", "9223372036854775807", "y"},
        {"b", "1", "HTTP", "9223372036854775807", "n"}},
       "sum of weights of all targets should be 100"},
      {"weight not a number",
       {{"a", "1", "HTTP", "ten", "n"}},
       "the weight \"ten\" is not a whole number"},
      {"weight with trailing text",
       {{"a", "1", "HTTP", "100%", "n"}},
       "the weight \"100%\" is not a whole number"},
      {"empty weight", {{"a", "1", "HTTP", "", "n"}}, "the weight \"\" is not a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that answers left over after a failure vanish with the row.
    ScopedSurvey survey;
    // A failure ends the questions early: later answers go unasked.
    survey->AllowAnswersOutsideOptions().AllowUnused();
    scriptRoute(survey.fake(), "h", {}, c.targets);
    auto object = generateIngressRouting();
    ASSERT_FALSE(object);
    EXPECT_EQ(object.error().message, c.error);
  }
  // An interrupted question ends the generator with its error.
  ScopedSurvey survey;
  survey->Answer("Enter project", std::string("p1")).Fail("Enter hosts by comma separated value: ");
  auto object = generateIngressRouting();
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error().message, "interrupt");
  // The interrupted question itself counts as asked, and nothing may be asked after it.
  EXPECT_EQ(survey->asked().size(), 2u);
}

TEST(IngressGlobalGenerator, OneRequestAndOneResponseOperation) {
  ScopedSurvey survey;
  // The project question is worded differently from the one in the route generator, so
  // kSourceQuestions can't be reused. The empty response value is deliberate: it must reach the
  // object as "" and not turn into the default "Bar".
  survey->Answer("Enter Project:", std::string("p1"))
      .Answer("Enter Request Header Key:", std::string("X-Req"))
      .Answer("Enter Request Header Value:", std::string("1"))
      .Answer("Enter Request Header Operation:", std::string("add"))
      .Answer("Enter Response Header Key:", std::string("X-Res"))
      .Answer("Enter Response Header Value:", std::string(""))
      .Answer("Enter Response Header Operation:", std::string("del"));
  auto object = generateIngressGlobal();
  ASSERT_TRUE(object) << object.error().message;
  survey.ExpectAllUsed();
  EXPECT_EQ(survey->AskedMessages(),
            (Strings{"Enter Project:", "Enter Request Header Key:", "Enter Request Header Value:",
                     "Enter Request Header Operation:", "Enter Response Header Key:",
                     "Enter Response Header Value:", "Enter Response Header Operation:"}));
  const auto& q = survey->asked();
  EXPECT_EQ(q[1].defaultValue, "Foo");
  EXPECT_EQ(q[2].defaultValue, "Bar");
  // No question offers to add another header, so the seven messages above are the complete
  // dialogue.
  EXPECT_EQ(q[3].options, (Strings{"set", "add", "del"}));
  EXPECT_EQ(q[4].defaultValue, "Foo");
  EXPECT_EQ(q[5].defaultValue, "Bar");
  EXPECT_EQ(q[6].options, (Strings{"set", "add", "del"}));
  // Each header operation is wrapped in a list of one, the request's under "headers" and the
  // response's under "resHeaders". Meta has no id, because the path ends in the fixed word
  // "global".
  EXPECT_EQ(
      *object,
      (SpecObject{
          "/v1/config/projects/{project}/routing/ingress/global",
          "ingress-global",
          {{"project", "p1"}},
          {{"headers", json::array({{{"key", "X-Req"}, {"value", "1"}, {"op", "add"}}})},
           {"resHeaders", json::array({{{"key", "X-Res"}, {"value", ""}, {"op", "del"}}})}}}));
}

}  // namespace
}  // namespace vorlane::modules::ingress
