/*
 * Checks the replaceable runner behind runner::Runner(): it starts real processes by default, and
 * answers from registered expectations while a ScopedRunner is in scope. The fake matches calls by
 * argument vector, passes canned output to the line callbacks and turns unexpected or unused calls
 * into test failures.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "cmd/utils/runner/runner.h"
#include "tests/support/fake_runner.h"

namespace vorlane::testing {
namespace {

TEST(RunnerSeam, RealRunnerIsInstalled) {
  auto r = runner::Runner().Run({"echo", "hi"}, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "hi\n");
}

TEST(RunnerSeam, FakeAnswersByArgumentVectorAndRelays) {
  ScopedRunner fake;
  std::string seenPath;
  // kAny accepts whatever stands in the third place, and the callback gets the real arguments, so
  // a path unknown beforehand can be picked up.
  fake->Expect(
      {"helm", "get", FakeRunner::kAny}, {0, 0, "one\ntwo\n", "warn\n"},
      [&](const std::vector<std::string>& argv, const process::Options&) { seenPath = argv[2]; });
  std::vector<std::string> lines;
  process::Options o;
  o.onOutLine = [&](std::string_view l) { lines.emplace_back(l); };
  auto r = runner::Runner().Run({"helm", "get", "/tmp/x"}, o);
  ASSERT_TRUE(r);
  EXPECT_EQ(seenPath, "/tmp/x");
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(r->err, "warn\n");
}

TEST(RunnerSeam, FakeFailsOnUnexpectedAndUnusedCalls) {
  EXPECT_NONFATAL_FAILURE(
      {
        ScopedRunner fake;
        (void)runner::Runner().Run({"docker", "push"}, {});
      },
      "unexpected call: docker push");
  // An unused call can be known only when the fake goes away, so the ScopedRunner must live and
  // end inside the checked statement.
  EXPECT_NONFATAL_FAILURE(
      {
        ScopedRunner fake;
        fake->Expect({"helm", "list"}, {});
      },
      "unused call: helm list");
}

}  // namespace
}  // namespace vorlane::testing
