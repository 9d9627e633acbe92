/*
 * Runs the remote-service commands as real processes and checks their output, the requests they
 * cause and the files they write. Services seeded under kP feed the get, completion and delete
 * steps. Since sent() both reads and empties the request log, it is called before a step whose
 * requests are counted. The generate steps take their answers from standard input.
 */
#include <fstream>

// The remote-service commands against the stand-in server.
#include <gtest/gtest.h>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

const std::string kP = "/v1/config/projects/p1/remote-service/service";

class RemoteServicesProcess : public SignedInCli {};

TEST_F(RemoteServicesProcess, GetCompleteDelete) {
  seed(kP + "/pay", {{"url", "http://pay"}, {"endpoints", json::object()}});
  seed(kP + "/mail", {{"url", "http://mail"}, {"endpoints", json::object()}});
  sent();

  // The server adds project and version; neither reaches `spec`. It lists by id.
  auto r = cli({"get", "remote-service", "pay", "mail"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "api: /v1/config/projects/{project}/remote-service/service/{id}\n"
            "meta:\n  id: pay\n  project: p1\n"
            "spec:\n  endpoints: {}\n  url: http://pay\n"
            "type: remote-service\n---\n");
  // Two names were given, but the first alone becomes the filter, so mail is not shown.
  EXPECT_EQ(sent().back()["params"], (json{{"id", "pay"}}));

  for (const auto& group : {"get", "delete"}) {
    auto c = cli({"__complete", group, "remote-services", "x", ""}, "", "p1");
    EXPECT_EQ(c.out, "mail\npay\n:0\n") << group;
  }
  sent();

  // A prefix that matches nothing picks nothing without a terminal; no prefix offers all.
  r = cli({"delete", "remote-services", "zz"}, "2\n", "p1");
  EXPECT_EQ(r.exitCode, 255);
  // The one request is the listing; no DELETE follows it.
  EXPECT_EQ(sent().size(), 1u);
  // The listing is in id order, mail then pay, so the typed 2 picks pay.
  r = cli({"delete", "remote-services"}, "2\n", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["method"], "DELETE");
  EXPECT_EQ(requests[1]["path"], kP + "/pay");

  expectFailed(cli({"delete", "remote-services"}), "Error: Project not specified in flag");
}

TEST_F(RemoteServicesProcess, Generate) {
  // The empty line takes the default path /, and n ends the endpoint questions.
  auto r = cli({"generate", "remote-services", "rs.yaml"},
               "p1\npay\nhttp://localhost:8090\nadd\nGET\n\nn\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileText(home_.file("rs.yaml")),
            "api: /v1/config/projects/{project}/remote-service/service/{id}\n"
            "meta:\n  id: pay\n  project: p1\n"
            "spec:\n  endpoints:\n    add:\n      method: GET\n      path: /\n"
            "  url: http://localhost:8090\n"
            "type: remote-services\n");
  expectFailed(cli({"generate", "remote-service"}, "p1\n"),
               "Error: incorrect number of arguments. Use -h to check usage instructions");
  // An interrupted question (input ends) writes nothing.
  r = cli({"generate", "remote-service", "cut.yaml"}, "p1\npay\n");
  EXPECT_EQ(r.exitCode, 255);
  // A stream opened for reading does not create the file, so good() is false when nothing was
  // written.
  EXPECT_FALSE(std::ifstream(home_.file("cut.yaml")).good());
}

}  // namespace
}  // namespace vorlane::testing
