// The accounts commands as processes on a throw-away HOME.
#include "lib/yaml/yaml.h"
#include "tests/support/cli_session.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using model::Account;

// Each test seeds the accounts file, runs the command line tool through run(), and then reads the
// file back with stored() or storedIds(). A command is judged by what it leaves on disk as well as
// by its exit code and text.
class AccountsTest : public CliTest {
 protected:
  AccountsTest() : CliTest(DemoServer()) {}
  // The values are picked for the checks below. "Prod-1" and "prod-2" share a prefix only when
  // case is ignored, the key lengths (6, 2, 2) set the mask lengths that view must print, and only
  // "local" has a default project. The order matters too, since the numbered questions and the
  // table list the accounts as they are stored here.
  void seedThree(const std::string& selected = "local") {
    seed({{{"local", "admin", "abcdef", "http://l", "p1"},
           {"Prod-1", "ops", "k1", "http://p1", ""},
           {"prod-2", "ops", "k2", "http://p2", ""}},
          selected});
  }
};

// Both the question and the warning are looked for on standard error. A prefix that leaves one
// account selects it without asking; several matches, no match or no argument lead to a numbered
// question. The answer may be an ID or a number: "3" in the full list of local, Prod-1, prod-2
// selects prod-2.
TEST_F(AccountsTest, SetChoosesByCaseInsensitivePrefix) {
  struct Case {
    std::string name, arg, answer, selected;
    bool asked;
    std::string question;  // expected part of the question when asked
    bool warned;
  } cases[] = {
      {"several matches", "PROD", "prod-2\n", "prod-2", true,
       "Choose the account ID: \n  1) Prod-1\n  2) prod-2\n  Answer (1-2) [Prod-1]", false},
      {"one match", "loc", "", "local", false, "", false},
      {"exact case not needed", "prod-1", "", "Prod-1", false, "", false},
      {"no match shows all", "zz", "\n", "local", true,
       "  1) local\n  2) Prod-1\n  3) prod-2\n  Answer (1-3) [local]", true},
      {"no argument shows all", "", "3\n", "prod-2", true, "[local]", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded afresh for each case, because the case before has changed the selection. Prod-1 is
    // selected every time, yet the full list offers [local] as its default: the default is the
    // first entry shown, not the current selection. That is why the bare newline in the "zz" case
    // ends with "local" selected.
    seedThree("Prod-1");
    std::vector<std::string> args{"accounts", "set"};
    if (!c.arg.empty()) args.push_back(c.arg);
    auto r = run(args, c.answer);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Comparing the search result with the flag checks both directions, so a question that appears
    // when none is expected fails as well.
    EXPECT_EQ(r.err.find("Choose the account ID") != std::string::npos, c.asked) << r.err;
    if (!c.question.empty()) {
      EXPECT_NE(r.err.find(c.question), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("Warning! No account found for prefix provided, showing all") !=
                  std::string::npos,
              c.warned)
        << r.err;
    EXPECT_EQ(stored().SelectedAccount, c.selected);
    // Choosing changes only the selection; the three accounts must all still be there.
    EXPECT_EQ(stored().Accounts.size(), 3u);
  }
}

// With one account there is nothing to choose between, so set ignores the prefix and prints not
// even the "No account found" warning. Delete is stricter with the same input, as the tests
// further down show.
TEST_F(AccountsTest, SingleAccountIsChosenWhateverThePrefix) {
  seed({{{"only", "u", "k", "http://o", ""}}, ""});
  auto r = run({"accounts", "set", "nothing-like-it"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(stored().SelectedAccount, "only");
}

TEST_F(AccountsTest, DeleteRefusesTheSelectedAccountAndRemovesOthers) {
  seedThree();
  // The raw text is kept rather than the parsed accounts, so a refused delete that changed only
  // the layout of the file would be noticed too.
  std::string before = ReadFileText(accountsFile());
  auto r = run({"accounts", "delete", "local"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("Chosen account cannot be deleted. Use vorlane-cli accounts set to change "
                       "the selected account"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;  // errors are silenced
  EXPECT_EQ(ReadFileText(accountsFile()), before);

  r = run({"accounts", "delete", "prod-1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The argument was "prod-1" and the stored ID "Prod-1", so delete matches without regard to
  // case. The remaining accounts keep their order.
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"local", "prod-2"}));
  EXPECT_EQ(stored().SelectedAccount, "local");
}

// A retried or mistyped delete in a script must not take another account.
TEST_F(AccountsTest, DeleteWithAPrefixThatMatchesNothingDeletesNothingWithoutATerminal) {
  const std::string warning = "Warning! No account found for prefix provided, showing all";
  // Selecting prod-2 gives this test its force. If delete fell back to the full list, the newline
  // sent below would take the default, "local". That account is not the selected one, so the rule
  // protecting the selection would not save it and the file would change.
  seedThree("prod-2");
  std::string before = ReadFileText(accountsFile());
  auto r = run({"accounts", "delete", "zz"}, "\n");
  EXPECT_EQ(r.exitCode, 255);
  // The sentence that set prints as a warning is here the error that ends the command, hence the
  // "error " in front of it.
  EXPECT_NE(r.err.find("error " + warning), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Choose the account ID"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileText(accountsFile()), before);

  // The selection is left empty so that a refusal can only come from the prefix that matches
  // nothing, not from the rule about the selected account.
  seed({{{"only", "u", "k", "http://o", ""}}, ""});
  before = ReadFileText(accountsFile());
  r = run({"accounts", "delete", "nothing-like-it"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileText(accountsFile()), before);

  // Without a prefix the only account is still the choice.
  r = run({"accounts", "delete"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(storedIds().empty());
}

// The counterpart of the test above: the same unmatched prefix on a terminal leads to a question,
// even with a single account, because somebody is there to confirm it.
TEST_F(AccountsTest, DeleteWithAPrefixThatMatchesNothingAsksOnATerminal) {
  seed({{{"only", "u", "k", "http://o", ""}}, ""});
  PtyRunner pty;
  // The process is started directly and not through run(), so HOME has to be passed for it to find
  // the seeded file. NO_COLOR asks for plain output, as colour codes could otherwise split the
  // texts waited for below.
  ASSERT_TRUE(pty.Start({.argv = {CliPath(), "accounts", "delete", "zz"},
                         .env = {"HOME=" + home_.path(), "NO_COLOR=1"}}))
      << pty.error();
  using std::chrono::seconds;
  ASSERT_TRUE(pty.WaitFor("Choose the account ID:", seconds(10))) << pty.Output();
  // Enter is sent only once the cursor is seen on the entry, so the key answers a list that is
  // already drawn.
  ASSERT_TRUE(pty.WaitFor("> only", seconds(10))) << pty.Output();
  ASSERT_TRUE(pty.Write(keys::kEnter));
  auto status = pty.Wait(seconds(10));
  ASSERT_TRUE(status.has_value());
  // The status is a raw wait status: WEXITSTATUS has a meaning only after WIFEXITED has shown that
  // the process ended by itself and not by a signal.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << pty.Output();
  EXPECT_TRUE(storedIds().empty());
}

TEST_F(AccountsTest, ViewMasksKeysMarksTheSelectedAndFilters) {
  seedThree();
  auto r = run({"accounts", "view"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The mask has one asterisk for each character of the key: "abcdef" gives six, "k1" gives two. A
  // column is as wide as its longest cell or heading, with three spaces between columns. Empty
  // cells at the end of a row are not padded, so the Prod-1 and prod-2 rows stop after the URL.
  EXPECT_EQ(r.out,
            "ID       USERNAME   KEY      URL         DEFAULT PROJECT   SELECTED ACCOUNT\n"
            "------   --------   ------   ---------   ---------------   ----------------\n"
            "local    admin      ******   http://l    p1                true\n"
            "Prod-1   ops        **       http://p1\n"
            "prod-2   ops        **       http://p2\n");
  r = run({"accounts", "view", "PROD-2", "--show-keys"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("prod-2   ops        k2"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("local"), std::string::npos);
  // For view a filter without a match is a valid, empty answer: exit code 0 and the bare headings,
  // with the columns shrunk to the width of the headings.
  r = run({"accounts", "view", "nomatch"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "ID   USERNAME   KEY   URL   DEFAULT PROJECT   SELECTED ACCOUNT\n"
            "--   --------   ---   ---   ---------------   ----------------\n");
}

TEST_F(AccountsTest, ViewAsJsonOrYamlKeepsKeysMasked) {
  seedThree();
  // Unlike the table, the structured form spells out every field, with "selected": false and an
  // empty defaultProject. The output is compared as parsed values, so spacing plays no part.
  const nlohmann::json all = nlohmann::json::parse(R"([
    {"defaultProject": "p1", "id": "local", "key": "******", "selected": true, "serverurl": "http://l", "username": "admin"},
    {"defaultProject": "", "id": "Prod-1", "key": "**", "selected": false, "serverurl": "http://p1", "username": "ops"},
    {"defaultProject": "", "id": "prod-2", "key": "**", "selected": false, "serverurl": "http://p2", "username": "ops"}])");
  struct Case {
    std::vector<std::string> args;
    nlohmann::json expected;
  } cases[] = {
      {{}, all},
      {{"PROD-2", "--show-keys"},
       nlohmann::json::array({{{"defaultProject", ""},
                               {"id", "prod-2"},
                               {"key", "k2"},
                               {"selected", false},
                               {"serverurl", "http://p2"},
                               {"username", "ops"}}})},
      {{"nomatch"}, nlohmann::json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args{"accounts", "view", "-o", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto json = run(args);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // With exceptions switched off, broken output yields a discarded value. The comparison then
    // fails and prints the output, instead of an exception ending the test.
    auto parsed = nlohmann::json::parse(json.out, nullptr, false);
    EXPECT_EQ(parsed, c.expected) << json.out;
    // kubectl's spelling of the same flag.
    std::vector<std::string> equals{"accounts", "view", "-o=json"};
    equals.insert(equals.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(equals).out, json.out);
    // Index 3 is the word after "-o", so the same arguments are run again with only the format
    // changed.
    args[3] = "yaml";
    auto yaml = run(args);
    ASSERT_EQ(yaml.exitCode, 0) << yaml.err;
    auto fromYaml = yaml::Parse(yaml.out);
    ASSERT_TRUE(fromYaml.has_value()) << yaml.out;
    // The YAML is held against the JSON of the same command, so types must survive as well: a
    // "selected" that came back as the text "false" would not be equal to the boolean.
    EXPECT_EQ(*fromYaml, parsed) << yaml.out;
  }
  auto bad = run({"accounts", "view", "--output=xml"});
  EXPECT_EQ(bad.exitCode, 255);
  // A refused format must leave standard output empty, so a script reading it gets no partial
  // data.
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("invalid output format \"xml\": use yaml, json"), std::string::npos)
      << bad.err;
}

TEST_F(AccountsTest, NothingStoredOrNoFile) {
  // Here the file exists but holds no accounts. View treats that as a normal state and prints a
  // hint with exit code 0, while set and delete have nothing to work on and fail.
  seed({{}, ""});
  auto r = run({"accounts", "view"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("No accounts found. Try adding an account using `vorlane-cli login`"),
            std::string::npos);
  for (const char* sub : {"set", "delete"}) {
    SCOPED_TRACE(sub);
    r = run({"accounts", sub, "x"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find("No account is stored"), std::string::npos) << r.err;
  }
  // Without the file even view fails, which tells a missing file apart from an empty list.
  std::filesystem::remove(accountsFile());
  for (const char* sub : {"view", "set", "delete"}) {
    SCOPED_TRACE(sub);
    r = run({"accounts", sub});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find("error getting credential unable to read accounts config file - "),
              std::string::npos)
        << r.err;
    // A failing command must not create the file, or the next run would report an empty list
    // instead of the missing file.
    EXPECT_FALSE(std::filesystem::exists(accountsFile()));
  }
}

TEST_F(AccountsTest, CorruptFileIsReportedAndKept) {
  // This test does not call seed(), so it makes the directory itself before writing the file.
  std::filesystem::create_directories(stateDir());
  // The brace is opened and never closed, which makes this invalid YAML.
  WriteFileText(accountsFile(), "accounts: {\n");
  for (const char* sub : {"view", "set", "delete"}) {
    auto r = run({"accounts", sub});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(
        r.err.find("unable to unmarshal accounts config file - accounts file " + accountsFile()),
        std::string::npos)
        << r.err;
  }
  // Checked after all three commands: neither set nor delete may replace a file they could not
  // parse with a fresh one.
  EXPECT_EQ(ReadFileText(accountsFile()), "accounts: {\n");
}

TEST_F(AccountsTest, SetDefaultProjectChecksAgainstTheServer) {
  addProjects({"alpha", "beta"});
  // The selected account is the second one, so a command that wrote to the first account instead
  // of the selected one would be caught by the checks on index 0 and 1.
  seed({{account("other"), account("me")}, "me"});
  auto r = run({"accounts", "set-default-project", "beta"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(stored().Accounts[1].DefaultProject, "beta");
  EXPECT_EQ(stored().Accounts[0].DefaultProject, "");

  r = run({"accounts", "set-default-project", "nope"});
  EXPECT_EQ(r.exitCode, 255);
  // After the project list was asked for, entries go to standard output.
  EXPECT_NE(r.out.find("Provided project (nope) does not exits in vorlane"), std::string::npos)
      << r.out << r.err;
  // The refused project leaves the earlier "beta" in place.
  EXPECT_EQ(stored().Accounts[1].DefaultProject, "beta");

  r = run({"accounts", "set-default-project"}, "alpha\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Select default project for this account\n  1) alpha\n  2) beta"),
            std::string::npos);
  EXPECT_EQ(stored().Accounts[1].DefaultProject, "alpha");

  // Without a server the id is stored unchecked.
  server_.stop();
  r = run({"accounts", "set-default-project", "unchecked"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(stored().Accounts[1].DefaultProject, "unchecked");
}

TEST_F(AccountsTest, SetDefaultProjectRefusesWhenTheSelectionNamesNoAccount) {
  // The selection "gone" matches none of the stored IDs. The command must stop there and not fall
  // back to "a", the only account.
  seed({{account("a")}, "gone"});
  auto r = run({"accounts", "set-default-project", "p"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.out.find("No stored account is selected"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(storedIds(), std::vector<std::string>{"a"});
}

TEST_F(AccountsTest, Completion) {
  addProjects({"alpha", "beta"});
  seed({{account("me"), account("you")}, "me"});
  // The last word is the one being completed; here it is empty, so every ID is offered.
  auto r = run({"__complete", "accounts", "set", ""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("me\nyou\n")) << r.out;
  // View has its one ID already, so the IDs are not offered a second time.
  r = run({"__complete", "accounts", "view", "me", ""});
  EXPECT_FALSE(r.out.starts_with("me\n")) << r.out;
  r = run({"__complete", "accounts", "set-default-project", ""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("alpha\nbeta\n")) << r.out;
  // Project names come from the server. Completion runs while the user is typing, so a stopped
  // server has to mean no suggestions, with exit code 0 and nothing on standard error. The missing
  // accounts file below is held to the same rule.
  server_.stop();
  r = run({"__complete", "accounts", "set-default-project", ""});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find("alpha"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  std::filesystem::remove(accountsFile());
  r = run({"__complete", "accounts", "delete", ""});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace vorlane::testing
