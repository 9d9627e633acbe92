// Placeholder filling of apply: every value one escaped segment.
#include <gtest/gtest.h>

#include "cmd/modules/operations/operations.h"

namespace vorlane::modules::operations {
namespace {

// adjustPath replaces each {key} of a URL with its value from the metadata, escaped so that it
// stays within one path segment. One table holds results and errors.
TEST(AdjustPathTest, Cases) {
  // The values hold what could bend a URL: "../", "?", "#", a space, a slash and a placeholder of
  // their own.
  std::map<std::string, std::string> meta = {
      {"project", "p1"}, {"id", "../x"}, {"q", "a?b#c"}, {"self", "{id}"}, {"sp", "a b/c"}};
  struct Case {
    // A row with an empty error expects the exact result; otherwise the error need only contain
    // the text. A lone closing brace passes, but one ahead of a placeholder does not.
    std::string url, result, error;
  };
  std::vector<Case> cases = {
      {"http://h:1/v1/{project}/x/{id}", "http://h:1/v1/p1/x/..%2Fx", ""},
      {"http://h/{q}", "http://h/a%3Fb%23c", ""},
      {"http://h/{self}", "http://h/%7Bid%7D", ""},  // no second round over inserted text
      {"http://h/{sp}", "http://h/a%20b%2Fc", ""},
      {"http://h/plain}", "http://h/plain}", ""},
      {"http://h/{missing}", "", "provided key (missing) does not exist in metadata"},
      {"http://h/{project", "", "unbalanced braces"},
      {"http://h/}x{project}", "", "unbalanced braces"},
  };
  for (const auto& c : cases) {
    auto got = adjustPath(c.url, meta);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.url << ": " << got.error().message;
      EXPECT_EQ(*got, c.result);
    } else {
      ASSERT_FALSE(got) << c.url;
      EXPECT_NE(got.error().message.find(c.error), std::string::npos) << got.error().message;
    }
  }
}

}  // namespace
}  // namespace vorlane::modules::operations
