// KSUID text form against known values, and fresh ids.
#include "lib/ksuid/ksuid.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace vorlane::ksuid {
namespace {

Raw fromHex(const std::string& hex) {
  Raw raw{};
  // Two digits make one byte, so hex needs two for each byte of Raw; a shorter text throws.
  for (size_t i = 0; i < raw.size(); ++i)
    raw[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return raw;
}

// Decodes the timestamp back from the text, to check the layout.
int64_t timestampOf(const std::string& text) {
  static const std::string kAlphabet =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // 160-bit number in 5 words, multiplied up digit by digit.
  uint64_t words[5] = {0, 0, 0, 0, 0};
  for (char c : text) {
    uint64_t carry = kAlphabet.find(c);
    // Multiplies the whole number by 62 and adds the digit, from the lowest word up. A 32-bit word
    // times 62 plus the carry fits 64 bits, so nothing is lost; the high half moves to the next
    // word.
    for (int i = 4; i >= 0; --i) {
      uint64_t v = words[i] * 62 + carry;
      words[i] = v & 0xffffffffu;
      carry = v >> 32;
    }
  }
  // The top word is the first four bytes, the seconds since kEpoch.
  return static_cast<int64_t>(words[0]) + kEpoch;
}

TEST(KsuidTest, KnownValues) {
  EXPECT_EQ(Encode(Raw{}), "000000000000000000000000000");
  Raw max;
  max.fill(0xff);
  EXPECT_EQ(Encode(max), "aWgEPTl1tmebfsQzFP4bxwgy80V");
  EXPECT_EQ(Encode(fromHex("0669F7EFB5A1CD34B5F99D1154FB6853345C9735")),
            "0ujtsYcgvSTl8PAuAdqWYSMnLOv");
  std::array<uint8_t, 16> payload{};
  auto raw = Build(kEpoch + 1, payload);
  // One second past kEpoch shows in the fourth byte, so the timestamp is stored high byte first.
  EXPECT_EQ(raw[3], 1);
  EXPECT_EQ(Encode(raw), "000007n42DGM5Tflk9n8mt7Fhc8");
}

TEST(KsuidTest, FreshIdsAreDistinctAndCarryTheClock) {
  std::set<std::string> seen;
  int64_t before = std::time(nullptr);
  for (int i = 0; i < 1000; ++i) {
    auto id = New();
    ASSERT_TRUE(id) << id.error().message;
    ASSERT_EQ(id->size(), kTextLength);
    for (char c : *id) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << *id;
    seen.insert(*id);
    int64_t ts = timestampOf(*id);
    // The clock was read before the first id and is read again here, so the id's second must lie
    // between the two.
    EXPECT_GE(ts, before);
    EXPECT_LE(ts, std::time(nullptr));
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace vorlane::ksuid
