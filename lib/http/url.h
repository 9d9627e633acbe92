// Query and path encoding for URLs: pure functions, independent of libcurl.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlane::http {

// Query parameters in order; a key may appear more than once.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Escapes a query key or value: a blank becomes "+", everything but ASCII
// letters, digits and "-_.~" becomes %XX (upper-case hex).
std::string QueryEscape(std::string_view s);

// Escapes one path segment: everything but ASCII letters, digits and "-_.~"
// becomes %XX (so a blank is "%20" and "/" is "%2F"); the dot segments "." and
// ".." become "%2E" and "%2E%2E", so the segment is never resolved away.
std::string PathEscape(std::string_view s);

// Decodes "+" to a blank and %XX to its byte; a "%" not followed by two hex
// digits is kept as it is.
std::string QueryUnescape(std::string_view s);

// Encodes parameters as a raw query (without "?"): keys in ascending byte
// order, the values of one key in their given order, each part query-escaped,
// pairs joined by "&". Empty parameters give "".
std::string EncodeQuery(const QueryParams& params);
std::string EncodeQuery(const std::multimap<std::string, std::string>& params);

// Splits a raw query (without "?") at "&" into decoded pairs, in order; a part
// without "=" is a key with an empty value, empty parts are skipped.
QueryParams ParseQuery(std::string_view rawQuery);

// A URL cut at its first "?" and first "#": `base` keeps scheme, host and path.
struct SplitUrlParts {
  std::string base;
  std::string rawQuery;
  std::string fragment;
};
SplitUrlParts SplitUrl(std::string_view url);

// The inverse of SplitUrl: "?" and "#" are added only before non-empty parts.
std::string JoinUrl(const SplitUrlParts& parts);

}  // namespace vorlane::http
