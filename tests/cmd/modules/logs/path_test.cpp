// The log request's path and query, built before anything is sent.
#include <gtest/gtest.h>

#include "cmd/modules/logs/logs.h"

namespace vorlane::testing {
namespace {

using modules::logs::LogsOptions;
using modules::logs::ServiceLogsPath;

// ServiceLogsPath turns the options into the request's path and query without a server, so the
// tests compare whole strings. Unset text options stay in the query with an empty value, while
// follow appears only when true. Escaping differs by place: a space in the query becomes "+", and
// a slash in the project becomes %2F, which keeps it one segment.
TEST(ServiceLogsPath, KeysInByteOrderEmptyValuesKept) {
  struct Case {
    LogsOptions options;
    std::string path;
  } cases[] = {
      {{.project = "myproject", .replicaID = "service1--v1", .follow = true},
       "/v1/runner/myproject/services/logs?follow=true&replicaId=service1--v1&since=&since-time=&"
       "tail=&taskId="},
      {{.project = "p", .taskID = "greeting", .replicaID = "r", .tail = "20"},
       "/v1/runner/p/services/logs?replicaId=r&since=&since-time=&tail=20&taskId=greeting"},
      {{.project = "p", .replicaID = "a b&c", .sinceTime = "2020-01-01T10:00:00+01:00"},
       "/v1/runner/p/services/logs?replicaId=a+b%26c&since=&since-time=2020-01-01T10%3A00%3A00%"
       "2B01%3A00&tail=&taskId="},
      // A project is one path segment, whatever it holds.
      {{.project = "a/b?c", .replicaID = "r", .since = "5m"},
       "/v1/runner/a%2Fb%3Fc/services/logs?replicaId=r&since=5m&since-time=&tail=&taskId="},
  };
  for (const auto& c : cases) {
    auto path = ServiceLogsPath(c.options);
    ASSERT_TRUE(path) << path.error().message;
    EXPECT_EQ(*path, c.path);
  }
}

TEST(ServiceLogsPath, SinceAndSinceTimeTogetherFail) {
  // "x" is no valid time, yet the error is about the two flags being set together.
  auto path = ServiceLogsPath({.project = "p", .replicaID = "r", .since = "5m", .sinceTime = "x"});
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message, "cannot set both flags --since and --since-time at once");
}

}  // namespace
}  // namespace vorlane::testing
