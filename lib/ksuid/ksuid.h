// K-sortable unique ids: 27 base62 characters encoding a 4-byte timestamp
// (seconds since 1400000000) followed by 16 random bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lib/core/result.h"

namespace vorlane::ksuid {

constexpr int64_t kEpoch = 1400000000;
constexpr size_t kBytes = 20;
constexpr size_t kTextLength = 27;

using Raw = std::array<uint8_t, kBytes>;

// Fills out with n bytes from the system's cryptographic random source.
Status FillRandom(uint8_t* out, size_t n);
// A new id from the clock and the system's cryptographic random source.
Result<std::string> New();
// The text form of a raw id: big-endian base62, left-padded with '0'.
std::string Encode(const Raw& raw);
// The raw id of timestamp seconds (Unix time) and payload.
Raw Build(int64_t unixSeconds, const std::array<uint8_t, 16>& payload);

}  // namespace vorlane::ksuid
