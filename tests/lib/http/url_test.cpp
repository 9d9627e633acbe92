#include "lib/http/url.h"

#include <gtest/gtest.h>

namespace vorlane::http {
namespace {

TEST(UrlEscape, QueryAndPathTable) {
  struct Case {
    std::string in, query, path;
  };
  const Case cases[] = {
      {"", "", ""},
      {"a b", "a+b", "a%20b"},
      {"a/b?c&d=e#f", "a%2Fb%3Fc%26d%3De%23f", "a%2Fb%3Fc%26d%3De%23f"},
      {"-_.~AZaz09", "-_.~AZaz09", "-_.~AZaz09"},
      {"+%", "%2B%25", "%2B%25"},
      {"\xC3\xA9\xE2\x82\xAC", "%C3%A9%E2%82%AC", "%C3%A9%E2%82%AC"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF", "%00%7F%FF"},
      {"*'()!:@,;$", "%2A%27%28%29%21%3A%40%2C%3B%24", "%2A%27%28%29%21%3A%40%2C%3B%24"},
      {".", ".", "%2E"},
      {"..", "..", "%2E%2E"},
      {"...", "...", "..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QueryEscape(c.in), c.query) << c.in;
    EXPECT_EQ(PathEscape(c.in), c.path) << c.in;
    EXPECT_EQ(QueryUnescape(c.query), c.in) << c.query;
  }
}

TEST(UrlEscape, UnescapeKeepsBrokenEscapes) {
  EXPECT_EQ(QueryUnescape("100%"), "100%");
  EXPECT_EQ(QueryUnescape("%zz%4"), "%zz%4");
  EXPECT_EQ(QueryUnescape("%4a%4A"), "JJ");
}

TEST(EncodeQuery, SortsKeysByteWiseAndKeepsValueOrder) {
  QueryParams params = {{"b", "2"},        {"a", "z"},     {"B", "upper"}, {"a", "y"},
                        {"\xC3\xA9", "e"}, {"a b", "c d"}, {"b", "1"}};
  EXPECT_EQ(EncodeQuery(params), "B=upper&a=z&a=y&a+b=c+d&b=2&b=1&%C3%A9=e");

  std::multimap<std::string, std::string> map = {{"x", "1"}, {"w", "2"}, {"x", "0"}};
  EXPECT_EQ(EncodeQuery(map), "w=2&x=1&x=0");
  EXPECT_EQ(EncodeQuery(QueryParams{}), "");
  EXPECT_EQ(EncodeQuery(QueryParams{{"k", ""}}), "k=");
}

TEST(ParseQuery, DecodesInOrderAndRoundTrips) {
  EXPECT_EQ(
      ParseQuery("b=2&a=x+y&a=%2F%26&&flag&=v&e="),
      (QueryParams{{"b", "2"}, {"a", "x y"}, {"a", "/&"}, {"flag", ""}, {"", "v"}, {"e", ""}}));
  EXPECT_TRUE(ParseQuery("").empty());

  QueryParams sorted = {{"a", "1 2"}, {"a", "&="}, {"b", "\xE2\x82\xAC"}, {"c", "+%"}};
  EXPECT_EQ(ParseQuery(EncodeQuery(sorted)), sorted);
}

TEST(SplitUrl, SeparatesQueryAndFragment) {
  struct Case {
    std::string url, base, query, fragment;
  };
  const Case cases[] = {
      {"http://h:1/p", "http://h:1/p", "", ""},
      {"http://h/p?a=1&b=2", "http://h/p", "a=1&b=2", ""},
      {"http://h/p?a=1#frag?x", "http://h/p", "a=1", "frag?x"},
      {"http://h/p#f", "http://h/p", "", "f"},
      {"/v1/logs?follow=true", "/v1/logs", "follow=true", ""},
  };
  for (const auto& c : cases) {
    SplitUrlParts parts = SplitUrl(c.url);
    EXPECT_EQ(parts.base, c.base) << c.url;
    EXPECT_EQ(parts.rawQuery, c.query) << c.url;
    EXPECT_EQ(parts.fragment, c.fragment) << c.url;
    EXPECT_EQ(JoinUrl(parts), c.url);
  }
}

TEST(SplitUrl, MergesExistingQueryWithExtraParams) {
  SplitUrlParts parts = SplitUrl("http://h/p?z=1&a=b+c");
  QueryParams params = ParseQuery(parts.rawQuery);
  params.emplace_back("a", "d");
  params.emplace_back("m", "x/y");
  parts.rawQuery = EncodeQuery(params);
  EXPECT_EQ(JoinUrl(parts), "http://h/p?a=b+c&a=d&m=x%2Fy&z=1");
}

}  // namespace
}  // namespace vorlane::http
