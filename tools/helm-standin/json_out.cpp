/*
 * Turns values, bytes and times into the texts the commands print and store. JsonLine escapes an
 * already serialized document, while both time formatters share split, which breaks a nanosecond
 * count into local calendar fields and a trimmed fraction.
 */
#include "tools/helm-standin/json_out.h"

#include <chrono>
#include <ctime>

namespace helmstandin {

std::string JsonLine(const nlohmann::json& value) {
  // Invalid UTF-8 is replaced instead of making dump throw.
  std::string raw = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(raw.size() + 1);
  // The three bytes never occur outside strings in JSON, so this is safe.
  for (char c : raw) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  out += '\n';
  return out;
}

std::string Base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Each three bytes form a 24-bit number, read out as four 6-bit indexes from the top; one or two
  // leftover bytes are handled after the loop.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    // Padding fills the group to four characters: "Ma" gives "TWE=" and "M" gives "TQ==".
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

struct Parts {
  std::tm tm{};
  std::string frac;  // ".354029945" without trailing zeros, or ""
};

Parts split(int64_t nanos) {
  Parts p;
  std::time_t secs = static_cast<std::time_t>(nanos / 1000000000);
  long ns = static_cast<long>(nanos % 1000000000);
  localtime_r(&secs, &p.tm);
  // A remainder of 354000000 becomes ".354". Whole seconds get no fraction, and the nonzero test
  // guarantees that the trimming stops at a digit.
  if (ns) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%09ld", ns);
    p.frac = buf;
    while (p.frac.back() == '0') p.frac.pop_back();
  }
  return p;
}

}  // namespace

std::string RFC3339Nano(int64_t nanos) {
  Parts p = split(nanos);
  char date[32], zone[8];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &p.tm);
  std::strftime(zone, sizeof zone, "%z", &p.tm);
  std::string z = zone;
  // strftime writes "+0300" where RFC 3339 wants "+03:00"; a zero offset becomes "Z".
  std::string offset = z == "+0000" ? "Z" : z.substr(0, 3) + ":" + z.substr(3);
  return date + p.frac + offset;
}

std::string GoTimeText(int64_t nanos) {
  Parts p = split(nanos);
  char date[32], zone[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &p.tm);
  std::strftime(zone, sizeof zone, "%z %Z", &p.tm);
  return std::string(date) + p.frac + " " + zone;
}

}  // namespace helmstandin
