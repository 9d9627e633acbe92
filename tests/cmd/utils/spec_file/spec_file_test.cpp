// Spec objects through their text form: streams, the appender and the reader's
// splitting rules, on real files in a temporary directory.
#include "cmd/utils/spec_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/capture_fd.h"
#include "tests/support/process.h"
#include "tests/support/standin.h"

namespace vorlane::utils {
namespace {

using model::SpecObject;
using nlohmann::json;
using testing::CaptureFd;
using testing::ReadFileText;
using testing::TempDir;
using testing::WriteFileText;

// Writes spec objects as YAML text, reads them back and compares, then takes the reader and the
// appender through their edge cases. The objects built here serve the round-trip and append tests;
// their values are ones a careless writer would spoil, such as hyphens at the start of a text or
// an integer too long for a double. Text is first cut into pieces at separator lines, and the
// pieces are then parsed into objects. Reading is checked on temporary files and on URLs served by
// a local server, and failures must name the file concerned.
std::vector<SpecObject> sampleObjects() {
  return {
      {"/v1/config/projects/{project}",
       "project",
       {{"project", "p1"}},
       json{{"id", "p1"}, {"name", "first"}, {"contextTimeGraphQL", 10}}},
      {"/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules",
       "db-rule",
       {{"project", "p1"}, {"dbAlias", "db"}, {"col", "users"}},
       json{{"rules", {{"read", {{"rule", "allow"}}}}},
            {"list", json::array({1, 2.5, "x", nullptr, true, json::array()})},
            {"big", int64_t{9007199254740993}},
            {"tricky", "--- not a separator: yes #no"},
            {"multi", "line one\nline two\n"}}},
      {"/v1/x/{project}", "odd", {{"project", "p2"}, {"id", "10"}}, nullptr},
  };
}

// Reads a file that is expected to parse. On failure it records the error without ending the test
// and returns an empty list, so the caller's comparison still runs. Tests that expect an error
// call the reader directly.
std::vector<SpecObject> readFile(const std::string& path) {
  auto objects = ReadSpecObjectsFromFile(path);
  EXPECT_TRUE(objects) << objects.error().message;
  return objects ? *objects : std::vector<SpecObject>{};
}

TEST(SpecFileTest, StreamsAndAppendedFilesReadBackToTheSameObjects) {
  TempDir dir;
  auto objects = sampleObjects();

  WriteFileText(dir.file("stream.yaml"), SpecObjectsToStream(objects));
  // The comparison is exact: "big" is 2^53 + 1, which would come back as 9007199254740992 had it
  // passed through a double, and the id "10" must stay a text.
  EXPECT_EQ(readFile(dir.file("stream.yaml")), objects);

  // A leading separator changes nothing.
  WriteFileText(dir.file("lead.yaml"), "---\n" + SpecObjectsToStream(objects));
  EXPECT_EQ(readFile(dir.file("lead.yaml")), objects);

  // The first call creates the file and each later one adds to it, so this also covers the
  // separator the appender puts between documents.
  for (const auto& o : objects) ASSERT_TRUE(AppendConfigToDisk(o, dir.file("appended.yaml")));
  EXPECT_EQ(readFile(dir.file("appended.yaml")), objects);

  // The stream writer ends in a separator, so an append gives two in a row.
  WriteFileText(dir.file("mixed.yaml"), SpecObjectsToStream({objects[0]}));
  ASSERT_TRUE(AppendConfigToDisk(objects[1], dir.file("mixed.yaml")));
  EXPECT_NE(ReadFileText(dir.file("mixed.yaml")).find("---\n---\n"), std::string::npos);
  // The empty piece between the two separators must not turn into an object.
  EXPECT_EQ(readFile(dir.file("mixed.yaml")), (std::vector<SpecObject>{objects[0], objects[1]}));

  // "\r\n" line ends read like "\n".
  std::string crlf;
  for (char c : SpecObjectsToStream(objects))
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteFileText(dir.file("crlf.yaml"), crlf);
  // A carriage return left at a line end could become part of a value, and the objects would no
  // longer be equal.
  EXPECT_EQ(readFile(dir.file("crlf.yaml")), objects);
}

TEST(SpecFileTest, ExactIntegersAndTextScalarsInMeta) {
  TempDir dir;
  WriteFileText(
      dir.file("a.yaml"),
      "api: /a/{id}\ntype: t\nextra: ignored\nmeta:\n  project: p\n  id: 10\n  enabled: true\n"
      "  ratio: 1.5\n  none: null\n  exp: 1e3\n  tiny: 2.5e-7\n  huge: 1.0e+21\nspec:\n  big: "
      "18446744073709551615\n  small: -9223372036854775808\n"
      "  f: 0.1\n  1: one\n");
  auto objects = readFile(dir.file("a.yaml"));
  ASSERT_EQ(objects.size(), 1u);
  const auto& o = objects[0];
  // Meta holds only texts, so each scalar is turned into one: null becomes the empty text, and
  // 2.5e-7 comes back with a two-digit exponent as 2.5e-07.
  EXPECT_EQ(o.Meta, (std::map<std::string, std::string>{
                        {"project", "p"},
                        {"id", "10"},
                        {"enabled", "true"},
                        {"ratio", "1.5"},
                        {"none", ""},
                        // The shortest text of the number, not the JSON writer's "1000.0".
                        {"exp", "1000"},
                        {"tiny", "2.5e-07"},
                        {"huge", "1e+21"}}));
  // This is 2^64 - 1, beyond the signed range and rounded up to 2^64 by a double, so it must be
  // kept as an unsigned integer.
  EXPECT_EQ(o.Spec.at("big").get<uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ(o.Spec.at("small").get<int64_t>(), INT64_MIN);
  // JSON object keys are texts, so the YAML key 1 is found under "1".
  EXPECT_EQ(o.Spec.at("1"), "one");
  // Written back, integers keep their form.
  std::string text = SpecObjectToYaml(o);
  EXPECT_NE(text.find("18446744073709551615"), std::string::npos) << text;
  EXPECT_NE(text.find("-9223372036854775808"), std::string::npos) << text;
}

TEST(SpecFileTest, SplittingRules) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  // The line end before a separator goes with the separator, while one at the end of the text
  // stays: "a: 1\n---\nb: 2\n" gives "a: 1" and "b: 2\n". Empty pieces are kept, so a leading
  // separator gives an empty first piece and a closing "---\n" an empty last one. A text that is
  // only "---" without a line end gives a single empty piece.
  std::vector<Case> cases = {
      {"", {""}},
      {"a: 1", {"a: 1"}},
      {"a: 1\n", {"a: 1\n"}},
      {"a: 1\n---\nb: 2\n", {"a: 1", "b: 2\n"}},
      {"---\na: 1\n---\n", {"", "a: 1", ""}},
      {"a\n---\n---\nb", {"a", "", "b"}},
      {"a\r\n---\r\nb\r\n", {"a", "b\n"}},
      // Only a line of exactly three hyphens separates.
      {"a\n--- \nb\n--- # c\nd\n----\ne", {"a\n--- \nb\n--- # c\nd\n----\ne"}},
      {"---", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(makeSpecString(c.text), c.pieces) << c.text;
}

TEST(SpecFileTest, ReadingEdgeCases) {
  TempDir dir;
  struct Case {
    std::string name, text;
    std::vector<std::string> types;  // types of the objects read, in order
  };
  const std::string one = "api: /a\ntype: one\nmeta:\n  project: p\n";
  const std::string two = "api: /b\ntype: two\nmeta:\n  project: p\n";
  // The splitter leaves "--- # second" and "--- " inside a piece, yet two objects are expected
  // from each such file. The reader therefore has to take every YAML document within a piece, not
  // just the first.
  std::vector<Case> cases = {
      {"short", "a: 1\n---\n" + one, {"one"}},  // 4 bytes: skipped without a word
      {"comment-sep", one + "--- # second\n" + two, {"one", "two"}},
      {"blank-sep", one + "--- \n" + two + "---\n", {"one", "two"}},
      {"comments-only", "# nothing here\n---\n" + one, {"one"}},
      {"separators-only", "---\n---\n---\n", {}},
  };
  for (const auto& c : cases) {
    WriteFileText(dir.file(c.name), c.text);
    // Comparing the types checks the number of objects and their order at once.
    std::vector<std::string> types;
    for (const auto& o : readFile(dir.file(c.name))) types.push_back(o.Type);
    EXPECT_EQ(types, c.types) << c.name;
  }
}

TEST(SpecFileTest, EmptyFileGivesNoObjectsAndSaysSo) {
  TempDir dir;
  WriteFileText(dir.file("empty.yaml"), "");
  // The capture has to be in place before the read, because the notice goes to standard error
  // during the call. An empty file is a success with no objects, unlike a missing one.
  CaptureFd err(2);
  auto objects = ReadSpecObjectsFromFile(dir.file("empty.yaml"));
  std::string log = err.Text();
  ASSERT_TRUE(objects);
  EXPECT_TRUE(objects->empty());
  EXPECT_NE(log.find("empty file provided"), std::string::npos) << log;
}

TEST(SpecFileTest, BadDocumentsFailNamingFileAndLine) {
  TempDir dir;
  struct Case {
    std::string name, text, wanted;
  };
  std::vector<Case> cases = {
      {"bad.yaml", "api: /a\ntype: t\n---\napi: /b\nspec: [1, 2\ntype: u\n", "bad.yaml: line 6"},
      {"meta.yaml", "api: /a\ntype: t\n---\napi: /b\nmeta: [p]\n", "meta must be a mapping"},
      {"scalar.yaml", "just some text\n", "must be a mapping"},
      {"nested.yaml", "api: /b\nmeta:\n  project: {a: 1}\n", "meta.project must be a text value"},
  };
  for (const auto& c : cases) {
    WriteFileText(dir.file(c.name), c.text);
    auto objects = ReadSpecObjectsFromFile(dir.file(c.name));
    ASSERT_FALSE(objects) << c.name;
    EXPECT_NE(objects.error().message.find(c.wanted), std::string::npos) << objects.error().message;
    EXPECT_NE(objects.error().message.find(dir.file(c.name)), std::string::npos)
        << objects.error().message;
  }
  EXPECT_FALSE(ReadSpecObjectsFromFile(dir.file("missing.yaml")));
}

TEST(SpecFileTest, UrlsAreFetchedWithoutSignInAndOnlyTheFirstDocumentCounts) {
  testing::StandinServer server;
  ASSERT_TRUE(server.running()) << server.error();
  // Despite its name, fail() is used here to script a successful reply for one path.
  ASSERT_TRUE(server.fail(
      {{"path", "/specs/two.yaml"},
       {"status", 200},
       {"body", "api: /a\ntype: first\nmeta:\n  project: p\n---\napi: /b\ntype: second\n"}}));
  auto objects = ReadSpecObjectsFromFile(server.url() + "/specs/two.yaml");
  ASSERT_TRUE(objects) << objects.error().message;
  ASSERT_EQ(objects->size(), 1u);
  EXPECT_EQ((*objects)[0].Type, "first");
  EXPECT_EQ((*objects)[0].Meta.at("project"), "p");
  // Taken before the next fetch, so that the last entry is the request for two.yaml.
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_FALSE(requests.back()["headers"].contains("Authorization")) << requests.back().dump();

  auto missing = ReadSpecObjectsFromFile(server.url() + "/specs/none.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "received invalid status code (404 Not Found)");

  // Only an http:// or https:// prefix (scheme in any case) makes a URL: a
  // local name that merely begins with "http" is read from the disk.
  ASSERT_TRUE(server.fail({{"path", "/specs/two.yaml"},
                           {"status", 200},
                           {"body", "api: /a\ntype: first\nmeta:\n  project: p\n"}}));
  std::string upper = server.url();
  // Replaces the four letters of "http" at the start of the URL, leaving the rest as it was.
  upper.replace(0, 4, "HTTP");
  auto shouted = ReadSpecObjectsFromFile(upper + "/specs/two.yaml");
  ASSERT_TRUE(shouted) << shouted.error().message;
  EXPECT_EQ((*shouted)[0].Type, "first");
  TempDir dir;
  WriteFileText(dir.file("httpfile.yaml"), "api: /a\ntype: t\nmeta:\n  project: p\n");
  std::string saved = std::filesystem::current_path();
  // The name must be relative, since a full path would not begin with "http". The working
  // directory belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  std::filesystem::current_path(dir.path());
  auto local = ReadSpecObjectsFromFile("httpfile.yaml");
  std::filesystem::current_path(saved);
  ASSERT_TRUE(local) << local.error().message;
  ASSERT_EQ(local->size(), 1u);
  EXPECT_EQ((*local)[0].Type, "t");
}

TEST(SpecFileTest, AppendCreatesOwnerOnlyNeverThroughALinkAndMendsAMissingLineEnd) {
  TempDir dir;
  auto objects = sampleObjects();
  const std::string path = dir.file("new.yaml");
  ASSERT_TRUE(AppendConfigToDisk(objects[0], path));
  // A new file gets the bare document; the separator comes only with the second append, ahead of
  // the new document.
  EXPECT_EQ(ReadFileText(path), SpecObjectToYaml(objects[0]));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(
      st.st_mode & 0777, 0600u & ~[] {
        // umask() reports the old mask only by setting a new one, so it is set to 0 and put back
        // at once. With a mask of 022 the expected mode is 0600 & ~022, which is 0600.
        mode_t m = umask(0);
        umask(m);
        return m;
      }());  // spec files hold keys
  ASSERT_TRUE(AppendConfigToDisk(objects[1], path));
  EXPECT_EQ(ReadFileText(path),
            SpecObjectToYaml(objects[0]) + "---\n" + SpecObjectToYaml(objects[1]));

  const std::string hand = dir.file("hand.yaml");
  // There is no line end after the last word. Were the separator simply added, the line would read
  // "type: handwritten---" and the two documents would run together.
  WriteFileText(hand, "api: /a\ntype: handwritten");
  ASSERT_TRUE(AppendConfigToDisk(objects[0], hand));
  auto back = readFile(hand);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Type, "handwritten");
  EXPECT_EQ(back[1], objects[0]);

  EXPECT_FALSE(AppendConfigToDisk(objects[0], dir.path()));  // a directory is not replaced

  // A dangling link is refused, never followed to create its target.
  const std::string link = dir.file("link.yaml"), target = dir.file("elsewhere.yaml");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  auto refused = AppendConfigToDisk(objects[0], link);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("link.yaml"), std::string::npos)
      << refused.error().message;
  // Opening the link for creation in the ordinary way would have made this file.
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace vorlane::utils

namespace vorlane::utils {
namespace {

// The printer writes each document without building the object's JSON form; it must be the
// text the JSON form gives, whatever the values.
TEST(SpecFileTest, DirectDocumentIsTheJsonFormsText) {
  // YAML limits a key written as "key: value" on one line to 1024 characters, so 1200 forces the
  // writer into the longer key form.
  const std::string longKey(1200, 'k');
  // Besides the long keys, these cover texts that need quoting, such as "yes" and "null", texts
  // with line ends, empty containers and a spec that is a bare text.
  const std::vector<SpecObject> objects = {
      {"/v1/{project}", "t", {{"project", "p"}, {"id", "a b: c"}}, json{{"x", 1}}},
      {"", "", {}, json()},
      {"a\nb\n", "line\n", {{"", "\n\n"}, {longKey, "-"}}, json::object()},
      {"x", "y", {{"project", "p"}}, json::array({1, json::array({"a", json::object()}), "s\n"})},
      {"x", "y", {{"project", "p"}}, json{{longKey, {{"deep", json::array({json{{"k", "v"}}})}}}}},
      {"x", "y", {{"project", "p"}}, json("just text")},
      {"x", "yes", {{"project", "null"}}, json{{"f", 1.5}, {"t", true}, {"n", nullptr}}},
  };
  for (const auto& o : objects) {
    // A fresh string for each object, because the function appends to what it is given. The text
    // compared includes the separator that ends a stream.
    std::string direct;
    AppendSpecDocument(direct, o);
    EXPECT_EQ(direct, SpecObjectsToStream({o}));
  }
}

}  // namespace
}  // namespace vorlane::utils
