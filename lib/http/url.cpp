/*
 * Escapes and unescapes query and path text, and cuts URLs into parts and joins them again. One
 * byte-wise escaper serves both queries and path segments, which differ in how a blank is written.
 * Queries are built pair by pair through a shared helper and are taken apart by cutting first and
 * decoding afterwards.
 */
#include "lib/http/url.h"

#include <algorithm>

#include "lib/core/strings.h"

namespace vorlane::http {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// The bytes are read as unsigned, so one of 0x80 or more cannot give a negative table index. "/"
// is 0x2F: its halves 2 and 15 give "%2F".
std::string escape(std::string_view s, bool blankAsPlus) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && blankAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

void appendPair(std::string& out, const std::string& key, const std::string& value) {
  // Each pair writes at least "=", so an empty `out` means the first pair even when its key is
  // empty.
  if (!out.empty()) out += '&';
  out += QueryEscape(key);
  out += '=';
  out += QueryEscape(value);
}

}  // namespace

std::string QueryEscape(std::string_view s) { return escape(s, true); }

std::string PathEscape(std::string_view s) {
  // Dot segments would be resolved away, naming another path.
  if (s == ".") return "%2E";
  if (s == "..") return "%2E%2E";
  return escape(s, false);
}

std::string QueryUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 &&
               HexValue(s[i + 2]) >= 0) {
      // The decoded byte goes straight to the output: "%2B" gives 2 * 16 + 11 = 43, a "+" that is
      // not read again as a blank.
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string EncodeQuery(const QueryParams& params) {
  std::vector<const std::pair<std::string, std::string>*> sorted;
  sorted.reserve(params.size());
  for (const auto& p : params) sorted.push_back(&p);
  // Stable, so the values of one key keep their order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string out;
  for (const auto* p : sorted) appendPair(out, p->first, p->second);
  return out;
}

std::string EncodeQuery(const std::multimap<std::string, std::string>& params) {
  std::string out;
  // A multimap already iterates in key order, equal keys in insertion order, so no sorting is
  // needed.
  for (const auto& [key, value] : params) appendPair(out, key, value);
  return out;
}

QueryParams ParseQuery(std::string_view rawQuery) {
  QueryParams out;
  while (!rawQuery.empty()) {
    size_t amp = rawQuery.find('&');
    std::string_view part = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    if (part.empty()) continue;
    // Cutting at the first "=" before decoding keeps "a=b=c" as "a" and "b=c", and an escaped
    // "%3D" inside its key or value.
    size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      out.emplace_back(QueryUnescape(part), std::string());
    } else {
      out.emplace_back(QueryUnescape(part.substr(0, eq)), QueryUnescape(part.substr(eq + 1)));
    }
  }
  return out;
}

SplitUrlParts SplitUrl(std::string_view url) {
  SplitUrlParts parts;
  // The fragment goes first, because a "?" after "#" belongs to it: "/p#a?b" has the fragment
  // "a?b" and no query.
  size_t hash = url.find('#');
  if (hash != std::string_view::npos) {
    parts.fragment = url.substr(hash + 1);
    url = url.substr(0, hash);
  }
  size_t question = url.find('?');
  if (question != std::string_view::npos) {
    parts.rawQuery = url.substr(question + 1);
    url = url.substr(0, question);
  }
  parts.base = url;
  return parts;
}

std::string JoinUrl(const SplitUrlParts& parts) {
  std::string out = parts.base;
  if (!parts.rawQuery.empty()) out += "?" + parts.rawQuery;
  if (!parts.fragment.empty()) out += "#" + parts.fragment;
  return out;
}

}  // namespace vorlane::http
