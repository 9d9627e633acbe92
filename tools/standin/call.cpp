/*
 * Turns the query part of a request target into decoded name and value pairs, kept in the order
 * sent, and looks values up by name. MakeCall splits the text first and decodes each half
 * afterwards, so an escaped "&" or "=" stays inside its value.
 */
#include "tools/standin/call.h"

namespace vorlane::standin {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeQueryComponent(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      // Both digits must exist, so "%4" at the end is copied as it stands. "%2B" gives 2 * 16 + 11
      // = 43, a plus sign, which is not turned into a blank.
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<std::string> Call::Param(const std::string& key) const {
  for (const auto& [k, v] : query) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::string Call::ParamOr(const std::string& key, const std::string& fallback) const {
  auto value = Param(key);
  return value ? *value : fallback;
}

Call MakeCall(std::string method, const httplib::Request& req) {
  Call call{std::move(method), req, "", {}};
  auto mark = req.target.find('?');
  if (mark == std::string::npos) return call;
  call.rawQuery = req.target.substr(mark + 1);
  size_t start = 0;
  // After the last pair start becomes size + 1, which ends the loop.
  while (start <= call.rawQuery.size()) {
    size_t amp = call.rawQuery.find('&', start);
    if (amp == std::string::npos) amp = call.rawQuery.size();
    std::string pair = call.rawQuery.substr(start, amp - start);
    if (!pair.empty()) {
      auto eq = pair.find('=');
      // Only the first "=" splits: "a=b=c" has the value "b=c".
      std::string key = eq == std::string::npos ? pair : pair.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
      call.query.emplace_back(DecodeQueryComponent(key), DecodeQueryComponent(value));
    }
    start = amp + 1;
  }
  return call;
}

}  // namespace vorlane::standin
