// Random bytes and mutated documents must never crash the reader; whatever it accepts must
// survive a round trip through the writer.
#include <gtest/gtest.h>

#include <random>

#include "lib/yaml/yaml.h"
#include "tests/lib/yaml/cases.h"

namespace vorlane::yaml {
namespace {

// The generator has a fixed seed, so every run tries the same 20000 inputs and a failure can be
// repeated. Even rounds use up to 63 random bytes, odd rounds a valid stream with up to four
// edits.
TEST(YamlFuzz, ArbitraryInputNeverCrashes) {
  const std::string seed =
      "a: &x [1, 'two', \"th\\nree\", {b: ~}]\n---\n- *x\n- |\n  lit\n- !!str 5\n? k\n: v\n";
  const std::string alphabet = "-:[]{},&*!|>'\"%@#? \n\t0123456789abcxyz.~\\";
  std::mt19937 rng(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    if (round % 2 == 0) {
      size_t n = rng() % 64;
      for (size_t i = 0; i < n; ++i) text += static_cast<char>(rng() % 256);
    } else {
      text = seed;
      for (int m = 0; m < 4; ++m) {
        // The position may equal the length, so that an insert can append; an erase there is
        // skipped.
        size_t pos = rng() % (text.size() + 1);
        if (rng() % 2) {
          text.insert(pos, 1, alphabet[rng() % alphabet.size()]);
        } else if (pos < text.size()) {
          text.erase(pos, 1);
        }
      }
    }
    auto docs = ParseAll(text);
    if (!docs) {
      // A refusal is a valid outcome, but its message must begin with "yaml: ".
      EXPECT_EQ(docs.error().message.rfind("yaml: ", 0), 0u) << docs.error().message;
      continue;
    }
    for (const auto& doc : *docs) {
      auto back = Parse(Emit(doc));
      ASSERT_TRUE(back) << back.error().message << "\n" << Emit(doc);
      EXPECT_TRUE(testing::SameValue(*back, doc)) << Emit(doc);
    }
  }
}

}  // namespace
}  // namespace vorlane::yaml
