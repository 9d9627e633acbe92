// The runner generators: question order, validation loops and the built objects.
#include <gtest/gtest.h>

#include <functional>

// Case rows name only the columns they use.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "cmd/modules/services/services.h"
#include "tests/cmd/modules/spec_checks.h"
#include "tests/support/fake_survey.h"
#include "tests/support/fake_transport.h"

namespace vorlane::modules::services {
namespace {

using nlohmann::json;
using testing::ExpectGenerated;
using testing::ScopedSurvey;
using testing::ScopedTransport;
using Answers = std::vector<std::pair<std::string, input::Answer>>;

// Drives the service, route and role generators with scripted answers and checks which questions
// they ask, what they print and the object or error they return. Three case tables are folded by
// generatorCases into one list, and the last test runs each row through the same checks. The
// smaller tests cover what the tables leave out: question defaults and options, an interrupt, the
// "auto" image and the id pattern. Answers must be scripted before the generator runs, and a
// message listed several times supplies one answer per asking, in list order.
void script(ScopedSurvey& survey, const Answers& answers) {
  for (const auto& [message, answer] : answers) survey->Answer(message, answer);
}

// Keeps repeated messages, so the comparison with AskedMessages() checks how often a question was
// asked as well as the order.
std::vector<std::string> messages(const Answers& answers) {
  std::vector<std::string> out;
  for (const auto& a : answers) out.push_back(a.first);
  return out;
}

// Builds the whole service spec, with the parts that no question changes written out as constants.
// Only the parameters vary between rows, so a change to a generator default such as cpu 250 or
// coolDownInterval 120 is made here once for the successful rows.
json expectedService(const std::string& project, const std::string& id, int port,
                     const std::string& image, const std::string& dockerSecret, const json& secrets,
                     int min, int max) {
  // One entry that names the project with service "*". The same value is expected under both
  // whitelists and upstreams. json::array makes the outer braces a list, so the result is an array
  // holding one object.
  json peer = json::array({{{"projectId", project}, {"service", "*"}}});
  return {{"autoScale",
           {{"pollingInterval", 15},
            {"coolDownInterval", 120},
            {"minReplicas", min},
            {"maxReplicas", max},
            {"triggers", json::array({{{"name", "Request per second"},
                                       {"type", "requests-per-second"},
                                       {"metadata", {{"target", "50"}}},
                                       {"authRef", nullptr}}})}}},
          {"tasks",
           json::array(
               {{{"id", id},
                 {"ports", json::array({{{"name", "http"}, {"protocol", "http"}, {"port", port}}})},
                 {"resources", {{"cpu", 250}, {"memory", 512}}},
                 {"docker",
                  {{"image", image},
                   {"cmd", json::array()},
                   {"secret", dockerSecret},
                   {"imagePullPolicy", "pull-if-not-exists"}}},
                 {"env", json::object()},
                 {"secrets", secrets},
                 {"runtime", "image"}}})},
          {"whitelists", peer},
          {"upstreams", peer},
          {"statsInclusionPrefixes", "http.inbound,cluster_manager,listener_manager"}};
}

// One run of GenerateService. Rows that succeed silently leave out printed and error, and rows
// that fail set spec to null.
struct ServiceCase {
  std::string name;
  // An empty project makes the generator ask "Enter Project ID" first, and a given one skips that
  // question. The image is passed through, so "img:1" is expected unchanged in the docker section.
  std::string project, image;
  Answers answers;  // in the order they must be asked
  // Null on failing rows, where ExpectGenerated checks the error and returns before it reads the
  // object.
  json spec;
  std::string printed;  // standard output of the validation loops
  // The full error message, compared for equality; empty means the row must succeed.
  std::string error;
};

// Starts in the middle of the message because the rows put "invalid name for serviceID: (" and the
// rejected id in front of it. It has no newline at the end, so the messages for "Upper", "-lead"
// and "end." are expected directly after one another.
const std::string kIdHelp =
    "): a DNS-1123 subdomain must consist of lower case alphanumeric characters, '-' or '.', and "
    "must start and end with an alphanumeric character (e.g. 'example.com', regex used for "
    "validation is '[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*'";
// Expected once per range that does not split into exactly two parts at "-". "5" gives one part
// and "1-2-3" gives three, so the second row expects this line twice before "9-3" is taken.
const std::string kRangeHelp =
    "Replica Range format should be lowerLimit-upperLimit (e.g. 1-100).\n";

// The answers decide how far each row gets. Only an upper-case "Y" opens the registry and secret
// follow-ups, so "y" goes on without asking for a docker secret. The secret text "a," becomes "a"
// and "", while an empty text becomes an empty array. A range with two parts ends the loop even if
// a part is no number: "1-" leaves "" as the maximum and fails with "invalid integer ()". Port
// 2147483648 is one above the largest signed 32-bit value, so the questions stop there.
std::vector<ServiceCase> serviceCases() {
  return {
      {"defaults, project asked, no registry questions",
       "",
       "",
       {{"Enter Project ID", "p1"},
        {"Enter Service ID", "greeter"},
        {"Enter Service Version", "v1"},
        {"Enter Service Port", "8080"},
        {"Are you using private docker registry (Y / N) ?", "N"},
        {"Do you want to add other secrets (Y / N) ?", "N"},
        {"Enter Replica Range", "1-100"}},
       expectedService("p1", "greeter", 8080, "", "", json::array(), 1, 100)},
      {"private registry and secrets; bad ids and ranges asked again; min above max kept",
       "p2",
       "img:1",
       {{"Enter Service ID", "Upper"},
        {"Enter Service ID", "-lead"},
        {"Enter Service ID", "end."},
        {"Enter Service ID", "a.b-c.d"},
        {"Enter Service Version", "v2"},
        {"Enter Service Port", "9000"},
        {"Are you using private docker registry (Y / N) ?", "Y"},
        {"Enter Docker Secret", "regcred"},
        {"Do you want to add other secrets (Y / N) ?", "Y"},
        {"Enter File & Environment Secret (CSV)", "a,"},
        {"Enter Replica Range", "5"},
        {"Enter Replica Range", "1-2-3"},
        {"Enter Replica Range", "9-3"}},
       expectedService("p2", "a.b-c.d", 9000, "img:1", "regcred", json::array({"a", ""}), 9, 3),
       "invalid name for serviceID: (Upper" + kIdHelp + "invalid name for serviceID: (-lead" +
           kIdHelp + "invalid name for serviceID: (end." + kIdHelp + kRangeHelp + kRangeHelp},
      {"lower-case y is no; empty secret list; a single letter id",
       "p",
       "",
       {{"Enter Service ID", "a"},
        {"Enter Service Version", "v1"},
        {"Enter Service Port", "1"},
        {"Are you using private docker registry (Y / N) ?", "y"},
        {"Do you want to add other secrets (Y / N) ?", "Y"},
        {"Enter File & Environment Secret (CSV)", ""},
        {"Enter Replica Range", "1-1"}},
       expectedService("p", "a", 1, "", "", json::array(), 1, 1)},
      {"min that is not a number fails",
       "p",
       "",
       {{"Enter Service ID", "a"},
        {"Enter Service Version", "v1"},
        {"Enter Service Port", "1"},
        {"Are you using private docker registry (Y / N) ?", "N"},
        {"Do you want to add other secrets (Y / N) ?", "N"},
        {"Enter Replica Range", "x-3"}},
       nullptr,
       "",
       "invalid integer (x)"},
      {"max that is not a number fails",
       "p",
       "",
       {{"Enter Service ID", "a"},
        {"Enter Service Version", "v1"},
        {"Enter Service Port", "1"},
        {"Are you using private docker registry (Y / N) ?", "N"},
        {"Do you want to add other secrets (Y / N) ?", "N"},
        {"Enter Replica Range", "1-"}},
       nullptr,
       "",
       "invalid integer ()"},
      {"port beyond 32 bits fails the question",
       "p",
       "",
       {{"Enter Service ID", "a"},
        {"Enter Service Version", "v1"},
        {"Enter Service Port", "2147483648"}},
       nullptr,
       "",
       "integer out of range (2147483648)"},
  };
}

// Reads the defaults from the recorded questions rather than from the built object, since the
// scripted answers may differ from them: the version is answered with "" while its default must be
// "v1".
TEST(GenerateService, QuestionsCarryTheirDefaults) {
  ScopedSurvey survey;
  script(survey, {{"Enter Service ID", "a"},
                  {"Enter Service Version", ""},
                  {"Enter Service Port", "1"},
                  {"Are you using private docker registry (Y / N) ?", "N"},
                  {"Do you want to add other secrets (Y / N) ?", "N"},
                  {"Enter Replica Range", "1-2"}});
  ASSERT_TRUE(GenerateService("p", ""));
  // Keyed by message, which loses nothing here because each question is asked once.
  std::map<std::string, std::string> defaults;
  for (const auto& q : survey->asked()) {
    // The Y / N questions are plain text inputs too, not confirmations, which is why their
    // defaults below are strings.
    EXPECT_EQ(q.kind, input::Question::Kind::Input) << q.message;
    defaults[q.message] = q.defaultValue;
  }
  EXPECT_EQ(defaults["Enter Service ID"], "");
  EXPECT_EQ(defaults["Enter Service Version"], "v1");
  EXPECT_EQ(defaults["Enter Service Port"], "8080");
  EXPECT_EQ(defaults["Are you using private docker registry (Y / N) ?"], "N");
  EXPECT_EQ(defaults["Do you want to add other secrets (Y / N) ?"], "N");
  EXPECT_EQ(defaults["Enter Replica Range"], "1-100");
}

// The first question is answered and the second one fails, so the generator has to stop halfway
// and return an error instead of a partly filled object.
TEST(GenerateService, InterruptEndsTheGenerator) {
  ScopedSurvey survey;
  survey->Answer("Enter Service ID", std::string("a")).Fail("Enter Service Version");
  auto got = GenerateService("p", "");
  ASSERT_FALSE(got);
  // The survey's error must arrive unchanged, with no prefix added by the generator.
  EXPECT_EQ(got.error().message, "interrupt");
}

// One project reply for a service generated with the image "auto". A row sets either image or
// error, and an empty error selects the success path in the test.
struct AutoCase {
  std::string name;
  json result;  // the project list reply's result
  std::string image, error;
};

// With "auto" the image is put together from the registry in the project reply and the answers.
// Registry "myregistry", project "myproject", id "greeter" and version "v1" give
// "myregistry/myproject-greeter:v1". A missing registry and an empty one lead to the same error,
// while an empty project list has its own.
TEST(GenerateService, AutoImageComesFromTheProjectRegistry) {
  std::vector<AutoCase> cases = {
      {"registry set", json::array({{{"id", "myproject"}, {"dockerRegistry", "myregistry"}}}),
       "myregistry/myproject-greeter:v1", ""},
      {"registry empty", json::array({{{"id", "myproject"}, {"dockerRegistry", ""}}}), "",
       "no docker registry provided for project (myproject)"},
      {"registry missing", json::array({{{"id", "myproject"}}}), "",
       "no docker registry provided for project (myproject)"},
      {"no project", json::array(), "", "No project found with id (myproject)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTransport transport;
    // Registered before the generator runs, because the lookup happens inside GenerateService,
    // after the port question and before the registry question.
    transport->Reply("GET", "/v1/config/projects/myproject", {{"result", c.result}});
    ScopedSurvey survey;
    script(survey, {{"Enter Service ID", "greeter"},
                    {"Enter Service Version", "v1"},
                    {"Enter Service Port", "8080"}});
    // Failing rows never reach these three questions. Scripting them anyway would leave unused
    // answers behind and make ExpectAllUsed() fail.
    if (c.error.empty()) {
      script(survey, {{"Are you using private docker registry (Y / N) ?", "N"},
                      {"Do you want to add other secrets (Y / N) ?", "N"},
                      {"Enter Replica Range", "1-2"}});
    }
    auto got = GenerateService("myproject", "auto");
    // Stands before the branch so that it covers failing and successful rows alike.
    survey.ExpectAllUsed();
    if (!c.error.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, c.error);
      // Failed before the registry question.
      EXPECT_EQ(survey->asked().back().message, "Enter Service Port");
      // A failed result holds no object, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->Spec["tasks"][0]["docker"]["image"], c.image);
  }
}

// The pattern applies to each part between dots: a part needs at least one character and must
// start and end with a lower-case letter or digit.
TEST(IsDNS1123Subdomain, MatchesTheServiceIdPattern) {
  // Hyphens may repeat inside a part, as in "a--b", and a part may be a single digit.
  for (std::string ok : {"a", "0", "a-b", "a--b", "a.b", "a1.b2.c3", "x-1.y"})
    EXPECT_TRUE(IsDNS1123Subdomain(ok)) << ok;
  // "a.", ".a" and "a..b" each contain an empty part, and "a.-b" has a second part that starts
  // with a hyphen. "é" is outside ASCII and must not count as a letter.
  for (std::string bad : {"", "A", "-a", "a-", "a.", ".a", "a..b", "a_b", "a b", "é", "a.-b"})
    EXPECT_FALSE(IsDNS1123Subdomain(bad)) << bad;
  // A matcher that recurses per character could exhaust the stack on this input. The row also
  // fixes that the check sets no length limit at this size.
  EXPECT_TRUE(IsDNS1123Subdomain(std::string(200000, 'a')));  // no deep recursion
}

// --- service routes ----------------------------------------------------

struct RouteCase {
  std::string name;
  // Empty makes the generator ask for the project; such a row must begin its answers with
  // routeHead(true).
  std::string project;
  Answers answers;
  json routes;  // the single route expected, null when the generator fails
  std::string error;
};

// The answers that open each route row. The port, protocol, retries and timeout given here come
// back as numbers and text in the expected route of routeCases, so both places must change
// together.
Answers routeHead(bool askProject) {
  Answers a;
  // "p9" is not the "p1" that generatorCases expects. That does not matter while the only row
  // using it fails, because the object is then not compared; a successful row would need matching
  // values.
  if (askProject) a.push_back({"Enter Project ID:", std::string("p9")});
  a.insert(a.end(), {{"Enter Route ID:", std::string("r1")},
                     {"Select request protocol:", std::string("tcp")},
                     {"Enter Port:", std::string("9090")},
                     {"Enter Retries:", std::string("2")},
                     {"Enter Timeout in seconds:", std::string("30")}});
  return a;
}

// Takes the first list by value and returns the extended copy, so shared lists such as head and
// urlAnswers stay unchanged between rows.
Answers concat(Answers a, const Answers& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<RouteCase> routeCases() {
  // Repeats the port and protocol answered in routeHead.
  json source = {{"port", 9090}, {"protocol", "tcp"}};
  json urlMatcher = {{"url", {{"value", "/v1"}, {"type", "prefix"}, {"isIgnoreCase", true}}}};
  // The answers that must produce urlMatcher above; the last one is a bool because that question
  // is a confirmation.
  Answers urlAnswers = {{"Select matcher type:", std::string("url")},
                        {"Select match condition:", std::string("prefix")},
                        {"Enter URL:", std::string("/v1")},
                        {"Do you want to ignore case?", true}};
  // The target loop is steered by the sum of the weights. After 60 it asks for another target; 60
  // + 40 = 100 ends it, so the next answer is already a matcher type. 60 + 50 = 110 asks again,
  // and answering no then gives the weight error. A "check-presence" header matcher is not asked
  // for a value and stores an empty one, whereas "exact" asks for it.
  return {
      {"60 and 40 end the target loop without asking again",
       "p1",
       concat(routeHead(false),
              concat({{"Select target type:", std::string("version")},
                      {"Enter service port:", std::string("8080")},
                      {"Enter Version:", std::string("v1")},
                      {"Enter weight", std::string("60")},
                      {"Do you want to another target?", true},
                      {"Select target type:", std::string("external")},
                      {"Enter service port:", std::string("443")},
                      {"Enter host address:", std::string("example.com")},
                      {"Enter weight", std::string("40")}},
                     concat(urlAnswers, {{"Do you want to add another matcher?", true},
                                         {"Select matcher type:", std::string("header")},
                                         {"Select match condition:", std::string("check-presence")},
                                         {"Enter header key:", std::string("x-user")},
                                         {"Do you want to add another matcher?", true},
                                         {"Select matcher type:", std::string("header")},
                                         {"Select match condition:", std::string("exact")},
                                         {"Enter header key:", std::string("x-a")},
                                         {"Enter header value:", std::string("1")},
                                         {"Do you want to add another matcher?", false}}))),
       {{"source", source},
        {"requestRetries", 2},
        {"requestTimeout", 30},
        {"targets",
         json::array(
             {{{"type", "version"}, {"port", 8080}, {"version", "v1"}, {"weight", 60}},
              {{"type", "external"}, {"port", 443}, {"host", "example.com"}, {"weight", 40}}})},
        {"matchers",
         json::array(
             {urlMatcher,
              {{"headers",
                json::array({{{"key", "x-user"}, {"value", ""}, {"type", "check-presence"}}})}},
              {{"headers",
                json::array({{{"key", "x-a"}, {"value", "1"}, {"type", "exact"}}})}}})}}},
      {"60 and 50 ask again; no then fails", "",
       concat(routeHead(true), {{"Select target type:", std::string("version")},
                                {"Enter service port:", std::string("1")},
                                {"Enter Version:", std::string("v1")},
                                {"Enter weight", std::string("60")},
                                {"Do you want to another target?", true},
                                {"Select target type:", std::string("version")},
                                {"Enter service port:", std::string("1")},
                                {"Enter Version:", std::string("v2")},
                                {"Enter weight", std::string("50")},
                                {"Do you want to another target?", false}}),
       nullptr, "sum of weights of all targets should be 100"},
      {"a weight that is not a number fails", "p1",
       concat(routeHead(false), {{"Select target type:", std::string("version")},
                                 {"Enter service port:", std::string("1")},
                                 {"Enter Version:", std::string("v1")},
                                 {"Enter weight", std::string("ten")}}),
       nullptr, "invalid integer (ten)"},
  };
}

TEST(GenerateServiceRoute, QuestionKindsAndOptions) {
  ScopedSurvey survey;
  // A single target of weight 100 completes the sum at once, so no question about another target
  // is scripted.
  script(survey, concat(routeHead(false), {{"Select target type:", std::string("version")},
                                           {"Enter service port:", std::string("1")},
                                           {"Enter Version:", std::string("v1")},
                                           {"Enter weight", std::string("100")},
                                           {"Select matcher type:", std::string("url")},
                                           {"Select match condition:", std::string("exact")},
                                           {"Enter URL:", std::string("/")},
                                           {"Do you want to ignore case?", false},
                                           {"Do you want to add another matcher?", false}}));
  ASSERT_TRUE(GenerateServiceRoute("p"));
  using K = input::Question::Kind;
  // Lookup by message instead of position, which works because no question repeats in this short
  // script.
  std::map<std::string, input::Question> q;
  for (const auto& asked : survey->asked()) q[asked.message] = asked;
  EXPECT_EQ(q["Select request protocol:"].kind, K::Select);
  EXPECT_EQ(q["Select request protocol:"].options, (std::vector<std::string>{"http", "tcp"}));
  EXPECT_EQ(q["Enter Port:"].defaultValue, "8080");
  EXPECT_EQ(q["Enter Retries:"].defaultValue, "3");
  EXPECT_EQ(q["Enter Timeout in seconds:"].defaultValue, "180");
  EXPECT_EQ(q["Select target type:"].options, (std::vector<std::string>{"version", "external"}));
  EXPECT_EQ(q["Select matcher type:"].options, (std::vector<std::string>{"url", "header"}));
  // These are the conditions for a url matcher. The header rows in routeCases also choose
  // "check-presence", which must not be offered here.
  EXPECT_EQ(q["Select match condition:"].options,
            (std::vector<std::string>{"exact", "prefix", "regex"}));
  EXPECT_EQ(q["Do you want to ignore case?"].kind, K::Confirm);
  // Accepting the default therefore ends the matcher loop.
  EXPECT_FALSE(q["Do you want to add another matcher?"].defaultBool);
}

// --- service roles -----------------------------------------------------

struct RoleCase {
  std::string name;
  std::string project;
  Answers answers;
  // The complete rules array, or null on failing rows, where it is not compared.
  json rules;
  std::string error;
};

// Each list answer is split at commas, and the last part must not be empty. ",apps" is accepted as
// "" and "apps", and "a, b" keeps the blank in " b". "apps,", "a,," and an empty text all end in
// an empty part and fail at that question, so the later ones are not asked.
std::vector<RoleCase> roleCases() {
  // Chooses "Cluster" rather than the default "Project", so the expected type shows that the
  // answer was used. The blank at the end of some messages belongs to the question and must stay,
  // as messages are compared exactly.
  Answers head = {{"Enter Role ID:", std::string("reader")},
                  {"Enter serviceID:", std::string("greeter")},
                  {"Choose the Type of role: ", std::string("Cluster")}};
  return {
      {"two rules; a leading comma keeps an empty first part", "p1",
       concat(head, {{"Enter APIGroups:", std::string(",apps")},
                     {"Enter Verbs:", std::string("get,list")},
                     {"Enter Resources:", std::string("pods")},
                     {"Do you want to add another rule: ", std::string("YES")},
                     {"Enter APIGroups:", std::string("batch")},
                     {"Enter Verbs:", std::string("a, b")},
                     {"Enter Resources:", std::string("jobs")},
                     {"Do you want to add another rule: ", std::string("NO")}}),
       json::array(
           {{{"apiGroups", {"", "apps"}}, {"verbs", {"get", "list"}}, {"resources", {"pods"}}},
            {{"apiGroups", {"batch"}}, {"verbs", {"a", " b"}}, {"resources", {"jobs"}}}})},
      {"API groups ending in a comma", "p1",
       concat(head, {{"Enter APIGroups:", std::string("apps,")}}), nullptr,
       "Last element of APIGroups not Specified"},
      {"empty verbs", "p1",
       concat(head, {{"Enter APIGroups:", std::string("apps")}, {"Enter Verbs:", std::string("")}}),
       nullptr, "Last element of Verbs not Specified"},
      {"resources ending in a comma, project asked", "",
       concat({{"Enter Project ID:", std::string("p1")}},
              concat(head, {{"Enter APIGroups:", std::string("apps")},
                            {"Enter Verbs:", std::string("get")},
                            {"Enter Resources:", std::string("a,,")}})),
       nullptr, "Last element of Resources not Specified"},
  };
}

TEST(GenerateServiceRole, SelectsStartOnTheirDefaults) {
  ScopedSurvey survey;
  script(survey, {{"Enter Role ID:", std::string("r")},
                  {"Enter serviceID:", std::string("s")},
                  {"Choose the Type of role: ", std::string("Project")},
                  {"Enter APIGroups:", std::string("a")},
                  {"Enter Verbs:", std::string("b")},
                  {"Enter Resources:", std::string("c")},
                  {"Do you want to add another rule: ", std::string("NO")}});
  ASSERT_TRUE(GenerateServiceRole("p"));
  // Positions work here because the project is given: the role id and service id come first, which
  // puts the role type at index 2.
  const auto& asked = survey->asked();
  EXPECT_EQ(asked[2].options, (std::vector<std::string>{"Project", "Cluster"}));
  EXPECT_EQ(asked[2].defaultValue, "Project");
  EXPECT_EQ(asked.back().options, (std::vector<std::string>{"YES", "NO"}));
  // Accepting the default ends the rule loop after the first rule.
  EXPECT_EQ(asked.back().defaultValue, "NO");
}

// --- one loop over the three tables ------------------------------------

struct GeneratorCase {
  // The common form of the three tables, which lets one test run them without knowing the kind.
  std::string name;
  Answers answers;  // in the order they must be asked
  // Holds the generator with its arguments already bound.
  std::function<Result<model::SpecObject>()> generate;
  // Filled on failing rows too, but read only when error is empty.
  model::SpecObject want;
  std::string error;
  // Kept last so that the route and role rows can leave it out; they expect no output.
  std::string printed;  // standard output of the validation loops
};

// Turns each table row into the call to make and the full object to expect. The braces in the API
// paths are literal text: the generators return the template, and the values for it are in Meta.
std::vector<GeneratorCase> generatorCases() {
  std::vector<GeneratorCase> out;
  for (const auto& c : serviceCases()) {
    // Returns the last answer given to a message, since that is the one the validation loop
    // accepted: of "Upper", "-lead", "end." and "a.b-c.d" it yields "a.b-c.d". A message that is
    // not in the row yields "". std::get would throw on a bool answer, so service rows must hold
    // text only.
    auto answerTo = [&](const std::string& m) {
      std::string last;
      for (const auto& [message, answer] : c.answers)
        if (message == m) last = std::get<std::string>(answer);
      return last;
    };
    std::string project = c.project.empty() ? answerTo("Enter Project ID") : c.project;
    // The lambda copies the row. A reference would dangle, because the vector returned by
    // serviceCases() is destroyed when this loop ends and the lambda runs later.
    out.push_back({"service: " + c.name,
                   c.answers,
                   [c] { return GenerateService(c.project, c.image); },
                   {"/v1/runner/{project}/services/{id}/{version}",
                    "service",
                    {{"id", answerTo("Enter Service ID")},
                     {"project", project},
                     {"version", answerTo("Enter Service Version")}},
                    c.spec},
                   c.error,
                   c.printed});
  }
  for (const auto& c : routeCases()) {
    // Successful rows must use id "r1" and project "p1", as Meta is fixed here. The row's route is
    // wrapped in an array because a generated object carries exactly one.
    out.push_back({"route: " + c.name,
                   c.answers,
                   [project = c.project] { return GenerateServiceRoute(project); },
                   {"/v1/runner/{project}/service-routes/{id}",
                    "service-route",
                    {{"id", "r1"}, {"project", "p1"}},
                    json{{"routes", json::array({c.routes})}}},
                   c.error});
  }
  for (const auto& c : roleCases()) {
    // The ids are expected in Meta only; id, project and service inside the spec stay empty
    // strings.
    out.push_back({"role: " + c.name,
                   c.answers,
                   [project = c.project] { return GenerateServiceRole(project); },
                   {"/v1/runner/{project}/service-roles/{serviceId}/{roleId}",
                    "service-role",
                    {{"roleId", "reader"}, {"project", "p1"}, {"serviceId", "greeter"}},
                    json{{"id", ""},
                         {"project", ""},
                         {"service", ""},
                         {"type", "Cluster"},
                         {"rules", c.rules}}},
                   c.error});
  }
  return out;
}

TEST(Generators, AskInOrderAndBuildTheirObjects) {
  for (const auto& c : generatorCases()) {
    SCOPED_TRACE(c.name);
    // A new survey for each row keeps answers and recorded questions from leaking into the next
    // one.
    ScopedSurvey survey;
    script(survey, c.answers);
    ::testing::internal::CaptureStdout();
    auto got = c.generate();
    // Ends the capture before the first check, so that failure reports reach the terminal instead
    // of the captured text, and so that the next row can start its own capture.
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(survey->AskedMessages(), messages(c.answers));
    EXPECT_EQ(printed, c.printed);
    survey.ExpectAllUsed();
    // The ASSERT checks inside this helper return from the helper only, so the loop goes on with
    // the remaining rows after a failure.
    ExpectGenerated(got, c.want, c.error);
  }
}

}  // namespace
}  // namespace vorlane::modules::services
