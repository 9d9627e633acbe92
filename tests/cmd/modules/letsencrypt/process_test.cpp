// The Let's Encrypt commands against the stand-in server.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Adds nothing to the base; TEST_F takes the suite name from the fixture class, so this gives the
// tests a name of their own.
class LetsEncryptProcess : public SignedInCli {};

TEST_F(LetsEncryptProcess, GetDeleteGenerate) {
  // Stored under letsencrypt-config on purpose: the output below must still show the fixed id
  // letsencrypt.
  seed("/v1/config/projects/p1/letsencrypt/config/letsencrypt-config",
       {{"domains", {"a.com"}}, {"email", "me@x.com"}});
  // Empties the request record, so the checks below see only the commands' own requests.
  sent();
  const std::string config =
      "api: /v1/config/projects/{project}/letsencrypt/config/{id}\n"
      "meta:\n  id: letsencrypt\n  project: p1\n"
      "spec:\n  domains:\n  - a.com\n  email: me@x.com\n"
      "type: letsencrypt\n";
  auto r = cli({"get", "letsencrypt", "ignored"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, config + "---\n");
  EXPECT_TRUE(sent().back()["params"].empty());

  // Extra arguments are ignored and nothing is asked.
  r = cli({"delete", "letsencrypt", "a", "b"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  // The request goes to the fixed id, not to the id seeded above.
  EXPECT_EQ(requests[0]["path"], "/v1/config/projects/p1/letsencrypt/config/letsencrypt");
  EXPECT_EQ(requests[0]["body"], "{}");

  // The answers are domains, email and project, in that order. The comma after b.com adds no third
  // domain.
  r = cli({"generate", "letsencrypts", "le.yaml"}, "a.com,b.com,\nme@x.com\np1\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileText(home_.file("le.yaml")),
            "api: /v1/config/projects/{project}/letsencrypt/config/{id}\n"
            "meta:\n  id: letsencrypt-config\n  project: p1\n"
            "spec:\n  domains:\n  - a.com\n  - b.com\n  email: me@x.com\n"
            "type: letsencrypt\n");

  // The check comes before the questions, so no input is needed to reach it.
  expectFailed(cli({"generate", "letsencrypt", "a.yaml", "b.yaml"}),
               "Error: incorrect number of arguments. Use -h to check usage instructions");
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"get", "letsencrypt"}, {"delete", "letsencrypt"}}) {
    // No project is passed to cli here, and neither command falls back to another one.
    expectFailed(cli(args), "Error: Project not specified in flag");
  }
}

}  // namespace
}  // namespace vorlane::testing
