/*
 * Holds the process-wide trace sink and masks parts of the URLs meant for a trace. RedactURL cuts
 * the URL with SplitUrl, replaces user-info, the values of secret-looking query parameters and the
 * fragment, and joins the pieces again. The sink is one shared object without a lock, so it has to
 * be set before other threads use it.
 */
#include "lib/http/trace.h"

#include <array>

#include "lib/http/url.h"

namespace vorlane::http {

namespace {

constexpr std::string_view kRedacted = "REDACTED";

TraceSink& sink() {
  static TraceSink s;
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The name is decoded first, so "%74oken" is caught as "token". The listed parts match anywhere in
// the name, as in "api_key"; "code" has to be the whole name, so "zipcode" keeps its value.
bool secretName(std::string_view rawKey) {
  const std::string key = lower(QueryUnescape(rawKey));
  static constexpr std::array<std::string_view, 9> kParts = {
      "token", "secret", "passw", "pwd", "key", "auth", "sig", "cred", "session"};
  for (auto part : kParts)
    if (key.find(part) != std::string::npos) return true;
  return key == "code";
}

std::string redactQuery(std::string_view query) {
  std::string out;
  while (true) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && secretName(pair.substr(0, eq))) {
      out += std::string(pair.substr(0, eq + 1)) + std::string(kRedacted);
    } else {
      out += pair;
    }
    if (amp == std::string_view::npos) return out;
    out += '&';
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

void SetTraceSink(TraceSink s) { sink() = std::move(s); }
const TraceSink& GetTraceSink() { return sink(); }

std::string RedactURL(std::string_view url) {
  SplitUrlParts parts = SplitUrl(url);
  std::string& base = parts.base;
  size_t authority = base.find("://");
  authority = authority == std::string::npos ? 0 : authority + 3;
  size_t end = base.find('/', authority);
  size_t at = base.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at != std::string::npos && at >= authority)
    base.replace(authority, at - authority, kRedacted);
  if (!parts.rawQuery.empty()) parts.rawQuery = redactQuery(parts.rawQuery);
  // A fragment never reaches the server; it may still hold a token.
  if (!parts.fragment.empty()) parts.fragment = kRedacted;
  return JoinUrl(parts);
}

}  // namespace vorlane::http
