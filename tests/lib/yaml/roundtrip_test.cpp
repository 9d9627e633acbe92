// Every tricky value must read back unchanged from any position in a document.
#include <gtest/gtest.h>

#include "lib/yaml/yaml.h"
#include "tests/lib/yaml/cases.h"

namespace vorlane::yaml {
namespace {

using nlohmann::json;
using testing::SameValue;
using testing::TrickyValues;

// Puts the value at the top level, under a key, twice in a sequence, in a map within a sequence
// within a map, and in a nested sequence. Indentation and quoting depend on the position.
std::vector<json> placements(const json& v) {
  std::vector<json> out = {v, json{{"k", v}}, json::array({v, v}),
                           json{{"a", json::array({json{{"b", v}, {"c", 1}}})}},
                           json::array({json::array({v})})};
  // A string also serves as a key, with a second key beside it to show that the entry ends
  // correctly.
  if (v.is_string()) out.push_back(json{{v.get<std::string>(), v}, {"z", 1}});
  return out;
}

TEST(YamlRoundTrip, EveryValueInEveryPlacement) {
  for (const json& original : TrickyValues()) {
    for (const json& doc : placements(original)) {
      std::string text = Emit(doc);
      // This check must stop the test, because back() on an empty string is undefined.
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text.back(), '\n');
      auto back = Parse(text);
      ASSERT_TRUE(back) << back.error().message << "\n" << text;
      EXPECT_TRUE(SameValue(*back, doc)) << "emitted:\n" << text << "read: " << back->dump();
      // Writing the value just read must give the same text, so repeated saving changes nothing.
      EXPECT_EQ(Emit(*back), text);
    }
  }
}

TEST(YamlRoundTrip, StreamOfDocumentsReadsBackInOrder) {
  std::string stream;
  auto values = TrickyValues();
  for (const json& v : values) {
    stream += "---\n";
    EmitTo(stream, v);
  }
  auto docs = ParseAll(stream);
  ASSERT_TRUE(docs) << docs.error().message;
  // A value that wrongly starts or ends a document shows up as a different count.
  ASSERT_EQ(docs->size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_TRUE(SameValue((*docs)[i], values[i])) << i << ": " << values[i].dump();
  }
}

}  // namespace
}  // namespace vorlane::yaml
