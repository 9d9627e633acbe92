// apply --dry-run against the recording stand-in: the requests a real run
// would send are printed, and nothing reaches the server, not even a sign-in.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

// The {project} in the path is filled from meta, giving /v1/config/projects/p1, and spec becomes
// the request body. The closing "---" lets these constants be joined with + into one file of
// several documents.
constexpr const char* kProject =
    "api: /v1/config/projects/{project}\ntype: project\nmeta:\n  project: p1\nspec:\n  id: p1\n"
    "  name: p1\n---\n";
constexpr const char* kSchema =
    "api: /v1/config/projects/{project}/database/{dbAlias}/collections/{col}/schema/mutate\n"
    "type: db-schema\nmeta:\n  project: p1\n  dbAlias: db\n  col: users\nspec:\n  schema: type "
    "users {}\n---\n";
// The ids hold a space, a slash and a question mark, which must be escaped to stay within one path
// segment: "a b/c" becomes a%20b%2Fc. The count is above 2^53, so passing it through a double
// would change its last digit.
constexpr const char* kOddIds =
    "api: /v1/runner/{project}/services/{serviceId}/{version}\ntype: service\nmeta:\n  project: "
    "p1\n"
    "  serviceId: a b/c\n  version: v1?x\n  id: a b/c\nspec:\n  id: a b/c\n  count: "
    "12345678901234567\n"
    "---\n";
// The path needs {dbAlias}, but meta has only project and id.
constexpr const char* kMissingKey =
    "api: /v1/config/projects/{project}/database/{dbAlias}/config/{id}\ntype: db-config\nmeta:\n"
    "  project: p1\n  id: x\nspec:\n  conn: c\n---\n";

class DryRun : public SignedInCli {
 protected:
  // Nothing at all since the last look, sign-ins included.
  void expectNothingSent() {
    // Sign-ins are counted apart from the other calls, so an empty list alone would not show that
    // none took place.
    int logins = 0;
    EXPECT_TRUE(calls(&logins).empty());
    EXPECT_EQ(logins, 0);
  }
};

TEST_F(DryRun, PrintsEachRequestInOrderAndSendsNothing) {
  // The files are expected in name order. The .yml file repeats the project, so reading it would
  // add a second POST for p1 to the output.
  write("dir/01-projects.yaml", kProject);
  write("dir/02-more.yaml", std::string(kSchema) + kOddIds);
  write("dir/03-skipped.yml", kProject);
  const std::string url = server_.url();
  // Body keys come out sorted: the service's spec has id before count, the printed JSON has count
  // first.
  const std::string expected =
      "POST " + url + "/v1/config/projects/p1\n{\"id\":\"p1\",\"name\":\"p1\"}\n" + "POST " + url +
      "/v1/config/projects/p1/database/db/collections/users/schema/mutate\n"
      "{\"schema\":\"type users {}\"}\n" +
      "POST " + url +
      "/v1/runner/p1/services/a%20b%2Fc/v1%3Fx\n{\"count\":12345678901234567,\"id\":\"a b/c\"}\n";
  // The second case names one file, so its expected text is the first one's without the leading
  // project request. Its one-hour delay must not be waited out in a dry run.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"apply", "--dry-run", home_.file("dir")}, expected},
      {{"apply", "--dry-run", "-f", home_.file("dir/02-more.yaml"), "--delay", "1h"},
       expected.substr(expected.find("POST " + url + "/v1/config/projects/p1/database"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    // No answer on standard input: the schema question is not asked.
    auto r = cli(c.args, "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.find("Are you sure"), std::string::npos) << r.err;
    expectNothingSent();
  }
}

TEST_F(DryRun, ABadObjectFailsAsInARealRun) {
  // A valid object comes before the bad one, so the test also shows what is printed before the
  // failure.
  const std::string file = write("bad.yaml", std::string(kProject) + kMissingKey);
  auto dry = cli({"apply", "--dry-run", file});
  // Has to be checked before the real run, which does send requests.
  expectNothingSent();
  auto real = cli({"apply", file});
  expectFailed(dry, "provided key (dbAlias) does not exist in metadata");
  EXPECT_EQ(real.exitCode, 255);
  // The same messages, minus the real run's report of what it applied.
  std::string realErr = real.err;
  auto applied = realErr.find("Successfully applied project\n");
  ASSERT_NE(applied, std::string::npos) << realErr;
  // Cuts the whole line, including any prefix before the message. The message with its newline is
  // 29 characters, so the cut runs from the line's start to applied + 29. If no newline comes
  // before it, rfind gives npos, npos + 1 wraps to 0 and the count becomes applied + 29.
  realErr.erase(realErr.rfind('\n', applied) + 1, applied + 29 - realErr.rfind('\n', applied) - 1);
  EXPECT_EQ(dry.err, realErr);
  EXPECT_EQ(dry.out,
            "POST " + server_.url() + "/v1/config/projects/p1\n{\"id\":\"p1\",\"name\":\"p1\"}\n");
}

TEST_F(DryRun, WithoutAnAccountFailsBeforeReadingTheFiles) {
  const std::string file = write("p.yaml", kProject);
  std::filesystem::remove(home_.file(".vorlane/accounts.yaml"));
  auto r = cli({"apply", "--dry-run", file});
  expectFailed(r, "Couldn't get account details or login token");
  // The file is valid and would have printed a request, so empty output shows that the account is
  // checked first.
  EXPECT_EQ(r.out, "");
  expectNothingSent();
}

}  // namespace
}  // namespace vorlane::testing
