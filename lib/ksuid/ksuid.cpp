/*
 * Makes ids that sort by time: New() draws a 16-byte random payload, Build() puts a big-endian
 * timestamp in front of it, and Encode() writes the 20 bytes as base62 text. The time leads, the
 * width is fixed and the alphabet is in ASCII order, so text order follows the timestamp.
 */
#include "lib/ksuid/ksuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vorlane::ksuid {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

Status FillRandom(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop asks
    // again for the rest.
    ssize_t got = getrandom(out + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("getrandom: ") + std::strerror(errno), errno);
    }
    done += static_cast<size_t>(got);
  }
  return Ok();
}

Raw Build(int64_t unixSeconds, const std::array<uint8_t, 16>& payload) {
  Raw raw{};
  // Seconds count from kEpoch: kEpoch + 258 gives the leading bytes 0, 0, 1, 2.
  auto ts = static_cast<uint32_t>(unixSeconds - kEpoch);
  raw[0] = static_cast<uint8_t>(ts >> 24);
  raw[1] = static_cast<uint8_t>(ts >> 16);
  raw[2] = static_cast<uint8_t>(ts >> 8);
  raw[3] = static_cast<uint8_t>(ts);
  std::memcpy(raw.data() + 4, payload.data(), payload.size());
  return raw;
}

std::string Encode(const Raw& raw) {
  // Long division of the 160-bit big-endian number by 62, in 32-bit words.
  uint32_t words[5];
  for (int i = 0; i < 5; ++i) {
    words[i] = (uint32_t{raw[4 * i]} << 24) | (uint32_t{raw[4 * i + 1]} << 16) |
               (uint32_t{raw[4 * i + 2]} << 8) | uint32_t{raw[4 * i + 3]};
  }
  std::string out(kTextLength, '0');
  for (size_t pos = kTextLength; pos-- > 0;) {
    uint64_t rem = 0;
    bool nonZero = false;
    // One pass divides the whole number by 62; rem stays below 62, so each quotient fits 32 bits.
    for (auto& w : words) {
      uint64_t acc = (rem << 32) | w;
      w = static_cast<uint32_t>(acc / 62);
      rem = acc % 62;
      nonZero = nonZero || w != 0;
    }
    out[pos] = kAlphabet[rem];
    // Once the quotient is zero, the places further left keep their '0' fill.
    if (!nonZero) break;
  }
  return out;
}

Result<std::string> New() {
  std::array<uint8_t, 16> payload{};
  VORLANE_TRY(FillRandom(payload.data(), payload.size()));
  return Encode(Build(static_cast<int64_t>(std::time(nullptr)), payload));
}

}  // namespace vorlane::ksuid
