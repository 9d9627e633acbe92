// The listing printer: each form's exact text, through both ways of handing
// objects over.
#include "cmd/utils/spec_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/utils/spec_file.h"
#include "tests/support/capture_fd.h"

namespace vorlane::utils {
namespace {

using model::SpecObject;
using nlohmann::json;
using testing::CaptureFd;

// Captures standard output and compares the listing printer's text, byte for byte, in its YAML,
// JSON and name forms. Objects reach it either as a whole list through PrintYaml or one at a time
// through SpecPrinter, which is flushed before the text is read. Both routes must give the same
// text for the same form, also when there are no objects.
TEST(SpecPrinterTest, PrintYamlWritesEachDocumentThenASeparator) {
  std::vector<SpecObject> objects = {
      {"/v1/config/projects/{project}",
       "project",
       {{"project", "p1"}},
       json{{"id", "p1"},
            {"secrets", json::array({json{{"isPrimary", true}, {"secret", "s"}}})},
            {"contextTimeGraphQL", 10},
            {"ratio", 0.5}}},
      {"/b", "t", {}, nullptr},
  };
  CaptureFd out(1);
  ASSERT_TRUE(PrintYaml(objects));
  // An empty listing must add nothing, so the expected text below is that of the first call alone.
  ASSERT_TRUE(PrintYaml({}));
  // Keys come out sorted, because a JSON object keeps them in that order: contextTimeGraphQL
  // precedes id although id was given first. Empty meta is written as null.
  EXPECT_EQ(out.Text(),
            "api: /v1/config/projects/{project}\n"
            "meta:\n"
            "  project: p1\n"
            "spec:\n"
            "  contextTimeGraphQL: 10\n"
            "  id: p1\n"
            "  ratio: 0.5\n"
            "  secrets:\n"
            "  - isPrimary: true\n"
            "    secret: s\n"
            "type: project\n"
            "---\n"
            "api: /b\n"
            "meta: null\n"
            "spec: null\n"
            "type: t\n"
            "---\n");
}

// The printer is handed objects moved (a streamed listing) or shared (a fetched list); both
// must give the form's text, and no form may leak into the next listing.
TEST(SpecPrinterTest, EachFormsTextWhicheverWayTheObjectsCome) {
  // Each object has one meta key fewer than the one before, so the name form passes through each
  // of its fallbacks.
  const std::vector<SpecObject> rules = {
      {"/r", "db-rule", {{"project", "p1"}, {"dbAlias", "db"}, {"col", "users"}}, json{{"n", 1}}},
      {"/r", "db-rule", {{"project", "p1"}, {"dbAlias", "db"}}, json::array({"x"})},
      {"/r", "db-rule", {{"project", "p1"}}, nullptr},
      {"/r", "db-rule", {}, json{{"big", 12345678901234567LL}}},
  };
  // This order decides the joined name: dbAlias before col gives "db/users", whereas the sorted
  // order of the meta map would give "users/db".
  const std::vector<std::string> ruleKeys{"dbAlias", "col"};
  struct Case {
    std::string name;
    ListingForm form;
    std::vector<SpecObject> objects;
    std::string text;
  } cases[] = {
      {"yaml", {Output::Yaml, ruleKeys}, rules, SpecObjectsToStream(rules)},
      {"empty yaml", {Output::Yaml, {}}, {}, ""},
      {"json",
       {Output::Json, ruleKeys},
       rules,
       "[\n" + SpecObjectToJson(rules[0]).dump() + ",\n" + SpecObjectToJson(rules[1]).dump() +
           ",\n" + SpecObjectToJson(rules[2]).dump() + ",\n" +
           R"({"api":"/r","meta":null,"spec":{"big":12345678901234567},"type":"db-rule"})" +
           "\n]\n"},
      {"empty json", {Output::Json, ruleKeys}, {}, "[]\n"},
      // The keys found, joined; else the project; else an empty line.
      {"names", {Output::Name, ruleKeys}, rules, "db/users\ndb\np1\n\n"},
      {"names by other keys", {Output::Name, {"col"}}, rules, "users\np1\np1\n\n"},
      {"empty names", {Output::Name, ruleKeys}, {}, ""},
      {"default", {}, rules, SpecObjectsToStream(rules)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      CaptureFd out(1);
      ASSERT_TRUE(PrintYaml(c.objects, c.form));
      EXPECT_EQ(out.Text(), c.text);
    }
    {
      CaptureFd out(1);
      SpecPrinter printer(c.form);
      // The loop variable is a copy, so moving from it leaves the table intact.
      for (auto o : c.objects) ASSERT_TRUE(printer.Print(std::move(o)));
      // With no objects Print is never called, so the "[]" of an empty JSON listing must have been
      // written by the time this returns.
      ASSERT_TRUE(printer.Flush());
      EXPECT_EQ(out.Text(), c.text);
    }
  }
}

}  // namespace
}  // namespace vorlane::utils
