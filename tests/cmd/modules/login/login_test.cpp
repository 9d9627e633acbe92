// `login` as a process against the stand-in server.
#include <chrono>

#include "tests/support/cli_session.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using model::Account;

// These tests start `login` as its own process and judge it by exit status, the text on both
// output streams, the requests the server saw and the accounts file read back afterwards. login()
// already points the command at the test server, while run() passes the arguments as given, so a
// test about the URL or the environment uses run(). State lives in that accounts file: runs within
// one test build on each other, and seed() sets the starting accounts where a test needs some.
class LoginTest : public CliTest {
 protected:
  LoginTest() : CliTest(DemoServer()) {}
};

TEST_F(LoginTest, FromFlagsIdDefaultsToUserName) {
  auto r = login({"--username", "demo", "--key", "k3y-s3cret"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Login Successful\n");
  // Questions go to standard error and start with "Enter", so their absence shows the flags
  // answered both.
  EXPECT_EQ(r.err.find("Enter"), std::string::npos) << r.err;
  auto c = stored();
  ASSERT_EQ(c.Accounts.size(), 1u);
  // The fields are ID, user name, key, URL and default project. The last stays empty because no
  // project was added.
  EXPECT_EQ(c.Accounts[0], (Account{"demo", "demo", "k3y-s3cret", server_.url(), ""}));
  EXPECT_EQ(c.SelectedAccount, "demo");
  auto seen = server_.requests();
  ASSERT_GE(seen.size(), 1u);
  // Compared as raw text, so the order of the keys and the missing spaces count too.
  EXPECT_EQ(seen[0]["body"], R"({"key":"k3y-s3cret","user":"demo"})");
}

TEST_F(LoginTest, DefaultUrlIsTheLocalServerOnPort4122) {
  // No URL is given by flag or variable, so the default applies. The test relies on nothing
  // listening on that port: the refused connection puts the address into the error.
  auto r = run({"login", "--username", "demo", "--key", "x"});
  ASSERT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("localhost:4122"), std::string::npos) << r.err;
}

TEST_F(LoginTest, FromEnvironmentAsksNothing) {
  auto r =
      run({"login"}, "",
          {{"USER_NAME", "demo"}, {"KEY", "k3y-s3cret"}, {"URL", server_.url()}, {"ID", "env-id"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("Enter"), std::string::npos) << r.err;
  EXPECT_EQ(stored().Accounts.at(0).ID, "env-id");
  // A flag wins over its variable.
  r = run({"login", "--id", "flag-id"}, "",
          {{"USER_NAME", "demo"}, {"KEY", "k3y-s3cret"}, {"URL", server_.url()}, {"ID", "env-id"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Accounts are told apart by ID, not by user name: the second run adds an entry after the first
  // although user and key are the same.
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"env-id", "flag-id"}));
}

TEST_F(LoginTest, QuestionsAnsweredThroughAPipeIncludingTheDefaultProject) {
  addProjects({"alpha", "beta", "gamma"});
  // A user name of "None" counts as not given, so the question still comes. The three input lines
  // answer user name, key and project in that order.
  auto r = login({"--username", "None"}, "demo\nk3y-s3cret\nbeta\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Enter username:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Enter key:"), std::string::npos) << r.err;
  // The choices are numbered from 1, yet the answer in the input is the project's name.
  EXPECT_NE(
      r.err.find("Select default project for this account\n  1) alpha\n  2) beta\n  3) gamma"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("k3y-s3cret"), std::string::npos);
  EXPECT_EQ(stored().Accounts.at(0).DefaultProject, "beta");
}

TEST_F(LoginTest, AProjectGivenForTheRunIsTheDefaultProjectWithoutAQuestion) {
  addProjects({"alpha", "beta", "gamma"});
  auto r = login({"--username", "demo", "--key", "k3y-s3cret", "--project", "beta"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("Select default project"), std::string::npos) << r.err;
  EXPECT_EQ(stored().Accounts.at(0).DefaultProject, "beta");

  // run() is used to pass a variable, so the URL has to be given here. The ID is again "demo", so
  // entry 0 is replaced and its default goes from beta to gamma.
  r = run({"login", "--url", server_.url(), "--username", "demo", "--key", "k3y-s3cret"}, "",
          {{"PROJECT", "gamma"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("Select default project"), std::string::npos) << r.err;
  EXPECT_EQ(stored().Accounts.at(0).DefaultProject, "gamma");

  // Checked as set-default-project checks it.
  r = login({"--username", "demo", "--key", "k3y-s3cret", "--project", "nope"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("Error: Provided project (nope) does not exits in vorlane"),
            std::string::npos)
      << r.err;
  // The account is stored even though the project is refused: the run exits with 255, but the
  // earlier default gamma has been reset to empty.
  EXPECT_EQ(stored().Accounts.at(0).DefaultProject, "");
}

// No terminal and no more input: the error says which flag gives the answer.
TEST_F(LoginTest, UnanswerableQuestionsNameTheirFlag) {
  // The last case needs projects to choose from, or its question would not come up.
  addProjects({"alpha", "beta"});
  // Each row answers one question more than the row before, so the run gets one question further
  // before the empty input stops it.
  struct Case {
    std::vector<std::string> args;
    std::string question, flag;
  } cases[] = {
      {{}, "Enter username:", "--username"},
      {{"--username", "demo"}, "Enter key:", "--key"},
      {{"--username", "demo", "--key", "k3y-s3cret"},
       "Select default project for this account",
       "--project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    auto r = login(c.args, "");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find("Error: no answer to \"" + c.question +
                         "\": the input is not a terminal and has ended; answer it with " + c.flag +
                         "\n"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(LoginTest, LoggingInAgainReplacesInPlaceAndResetsTheDefaultProject) {
  // The account to be replaced sits between two others, and another one is selected, so a change
  // of position, a touched neighbour or an unmoved selection would all show.
  seed({{{"a", "u", "old", "http://old", "p-old"},
         {"demo", "demo", "old", "http://old", "p-old"},
         {"z", "u", "k", "http://z", "pz"}},
        "z"});
  auto r = login({"--username", "demo", "--key", "k3y-s3cret"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto c = stored();
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"a", "demo", "z"}));
  EXPECT_EQ(c.Accounts[1], (Account{"demo", "demo", "k3y-s3cret", server_.url(), ""}));
  EXPECT_EQ(c.Accounts[2].DefaultProject, "pz");
  EXPECT_EQ(c.SelectedAccount, "demo");
}

TEST_F(LoginTest, UnderATerminalTheKeyIsNotEchoed) {
  testing::PtyRunner pty;
  // HOME must be the test's own directory, because stored() reads the accounts file from there at
  // the end.
  ASSERT_TRUE(pty.Start({.argv = {CliPath(), "login", "--url", server_.url()},
                         .env = {"HOME=" + home_.path(), "NO_COLOR=1"}}))
      << pty.error();
  using std::chrono::seconds;
  // Each answer waits for its question. A key written before the program turns echo off would be
  // echoed by the terminal itself and fail the check below.
  ASSERT_TRUE(pty.WaitFor("Enter username:", seconds(10))) << pty.Output();
  // A carriage return is what the Enter key sends on a terminal.
  ASSERT_TRUE(pty.Write("demo\r"));
  ASSERT_TRUE(pty.WaitFor("Enter key:", seconds(10))) << pty.Output();
  ASSERT_TRUE(pty.Write("k3y-s3cret\r"));
  ASSERT_TRUE(pty.WaitFor("Login Successful", seconds(10))) << pty.Output();
  auto status = pty.Wait(seconds(10));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // The visible user name shows that typed text does reach the captured output, which gives the
  // missing key on the next line its meaning.
  EXPECT_NE(pty.Output().find("demo"), std::string::npos);
  EXPECT_EQ(pty.Output().find("k3y-s3cret"), std::string::npos) << pty.Output();
  EXPECT_EQ(stored().Accounts.at(0).Key, "k3y-s3cret");
}

// Bad input: a clear message, exit status 255, and the stored accounts stay.
TEST_F(LoginTest, FailuresAreClearAndLoseNothing) {
  const model::Credential before{{{"keep", "u", "k", "http://keep", "p"}}, "keep"};
  // A null rule leaves the server to its normal behaviour. The lines are fragments looked up one
  // by one in standard error, so their order is not checked. With the trailing slash the URL is
  // joined as it stands, giving //v1/config/login and a 404.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    nlohmann::json rule;  // injected on the login path when not null
    std::vector<std::string> lines;
  } cases[] = {
      {"wrong key",
       {"--key", "wrong"},
       nullptr,
       {"error in login got http status code 401 with error message - invalid user name or access "
        "key",
        "error in login start unable to login - error in login got http status code 401",
        "Error: error in login got http status code 401 with error message - invalid user name"}},
      {"server not json",
       {},
       {{"status", 502}, {"body", "<html>bad gateway</html>"}},
       {"Error: error in login got http status code 502 with error message - \n"}},
      {"closed mid reply",
       {},
       {{"mode", "close-mid-body"}, {"status", 200}, {"body", R"({"token":"abcdefabcdef"})"}},
       {"error in login unable to send http request - ", "Error: request to 127.0.0.1:"}},
      {"trailing slash",
       {"--url", server_.url() + "/"},
       nullptr,
       {"error in login got http status code 404", "//v1/config/login"}},
      {"unreachable",
       {"--url", "http://127.0.0.1:1"},
       nullptr,
       {"error in login unable to send http request - connection refused by 127.0.0.1:1",
        "Error: connection refused by 127.0.0.1:1"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded anew for each case, so that one case cannot hide what another did to the file.
    seed(before);
    if (!c.rule.is_null()) {
      nlohmann::json rule = c.rule;
      rule["path"] = "/v1/config/login";
      ASSERT_TRUE(server_.fail(rule));
    }
    std::vector<std::string> args{"--username", "demo", "--key", "k3y-s3cret"};
    // The case's flags come last and win over the same flag given earlier: "--key wrong" after the
    // valid key sends "wrong".
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = login(args);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out.find("Login Successful"), std::string::npos);
    for (const auto& line : c.lines)
      EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    EXPECT_EQ(storedIds(), std::vector<std::string>{"keep"});
    EXPECT_EQ(r.err.find("k3y-s3cret"), std::string::npos);
  }
}

TEST_F(LoginTest, CorruptAccountsFileIsRefusedAndKept) {
  // Nothing has been stored yet in this test, so the directory is made before the file is written
  // by hand.
  std::filesystem::create_directories(stateDir());
  // The bracket is never closed, which makes the text invalid YAML even though its first lines
  // read well.
  const std::string corrupt = "accounts:\n- id: keep\n  key: [unclosed\n";
  WriteFileText(accountsFile(), corrupt);
  auto r = login({"--username", "demo", "--key", "k3y-s3cret"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("error in login start unable to check credentials - "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Error: accounts file " + accountsFile() + " cannot be parsed"),
            std::string::npos)
      << r.err;
  // The comparison is byte for byte: a refused file must not be rewritten, not even in part.
  EXPECT_EQ(ReadFileText(accountsFile()), corrupt);
}

TEST_F(LoginTest, OddIdsAreStoredFaithfully) {
  // Written to YAML without quotes, several of these would come back changed: "#1" could start a
  // comment, "0777" turn into a number and "yes" into a boolean. "--x" must be taken as the value
  // of --id, not as a flag.
  for (std::string id : {"we!rd id: #1", "0777", "yes", "ä/ö\\\"'", "--x"}) {
    auto r = login({"--username", "demo", "--key", "k3y-s3cret", "--id", id});
    ASSERT_EQ(r.exitCode, 0) << id << r.err;
    // A new ID is appended, so the account just stored is the last one.
    EXPECT_EQ(stored().Accounts.back().ID, id);
    EXPECT_EQ(stored().SelectedAccount, id);
  }
  EXPECT_EQ(stored().Accounts.size(), 5u);
}

}  // namespace
}  // namespace vorlane::testing
