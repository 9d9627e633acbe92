// The accounts file on a throw-away HOME, through the real file seam.
#include "cmd/utils/credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "cmd/utils/log.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"

namespace vorlane::utils {
namespace {

using model::Account;
using model::Credential;
using testing::ReadFileText;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFileText;

// Gives each test a home directory of its own, with HOME pointing at it, so the code under test
// finds its accounts file there and the user's real one stays out of reach.
class CredentialsTest : public ::testing::Test {
 protected:
  // The log sink is set for the whole process, so TearDown has to put standard error back for the
  // tests that follow.
  void SetUp() override { SetLogSink(Sink::Discard); }
  void TearDown() override { SetLogSink(Sink::Stderr); }
  std::string dir() const { return home_.path() + "/.vorlane"; }
  std::string accountsFile() const { return dir() + "/accounts.yaml"; }
  // Writes the text as it is, without going through the store functions, so a test can start from
  // content they would not produce themselves.
  void seed(const std::string& text) {
    std::filesystem::create_directories(dir());
    WriteFileText(accountsFile(), text);
  }
  // The mask keeps the setuid, setgid and sticky bits along with the permissions, so a comparison
  // with 0600 also proves those are off. The file type is dropped. If stat fails, the test is
  // marked as failed and the mode comes back as 0.
  static uint32_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  // Returns the ids in file order. A failed read marks the test as failed and gives an empty list,
  // so the caller can still compare without touching a missing value.
  std::vector<std::string> ids() {
    auto c = GetCredentials();
    EXPECT_TRUE(c.has_value());
    std::vector<std::string> out;
    if (c)
      for (const auto& a : c->Accounts) out.push_back(a.ID);
    return out;
  }

  TempDir home_;
  // Must stay below home_: members are built in the order of declaration, and this one reads its
  // path. They are destroyed in reverse, so the directory outlives the changed variable.
  ScopedEnv homeEnv_{"HOME", home_.path()};
};

TEST_F(CredentialsTest, FirstStoreCreatesDirectoryAndFileInExactFormat) {
  ASSERT_FALSE(std::filesystem::exists(dir()));
  // The values are id, user name, key, server URL and default project, in that order. The file has
  // them sorted by key name instead, and writes an empty value as "".
  ASSERT_TRUE(StoreCredentials({"local", "admin", "k3y", "http://localhost:4122", ""}));
  EXPECT_EQ(ReadFileText(accountsFile()),
            "accounts:\n"
            "- defaultProject: \"\"\n"
            "  id: local\n"
            "  key: k3y\n"
            "  serverurl: http://localhost:4122\n"
            "  username: admin\n"
            "selectedAccount: local\n");
  EXPECT_EQ(modeOf(accountsFile()), 0600u);
}

TEST_F(CredentialsTest, StoreReplacesSameIdInPlaceAndAppendsNewOnes) {
  ASSERT_TRUE(StoreCredentials({"a", "u1", "k1", "http://one", "p1"}));
  ASSERT_TRUE(StoreCredentials({"b", "u2", "k2", "http://two", "p2"}));
  // Storing "a" again keeps its place at index 0 and replaces every field. The old project "p1"
  // becomes empty rather than being kept, and the selection moves back from "b" to "a".
  ASSERT_TRUE(StoreCredentials({"a", "u3", "k3", "http://three", ""}));
  auto c = GetCredentials();
  ASSERT_TRUE(c);
  ASSERT_EQ(c->Accounts.size(), 2u);
  EXPECT_EQ(c->Accounts[0], (Account{"a", "u3", "k3", "http://three", ""}));
  EXPECT_EQ(c->Accounts[1].ID, "b");
  EXPECT_EQ(c->SelectedAccount, "a");
  ASSERT_TRUE(StoreCredentials({"c", "u", "k", "http://c", ""}));
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(getSelectedAccount()->ID, "c");
}

TEST_F(CredentialsTest, ReadingToleratesKeyOrderMissingAndUnknownKeys) {
  // selectedAccount comes before the list, `extra` and `colour` are unknown keys, and both
  // accounts lack fields. Unknown keys are skipped and missing fields read as empty strings.
  seed(
      "selectedAccount: y\nextra: 1\naccounts:\n- username: u\n  id: x\n  colour: red\n"
      "- id: y\n  serverurl: http://y\n");
  auto c = GetCredentials();
  ASSERT_TRUE(c);
  ASSERT_EQ(c->Accounts.size(), 2u);
  EXPECT_EQ(c->Accounts[0], (Account{"x", "u", "", "", ""}));
  EXPECT_EQ(getSelectedAccount()->ServerURL, "http://y");
}

TEST_F(CredentialsTest, OddIdsRoundTrip) {
  // Written without quotes, these ids would read as something else in YAML: a number, a boolean,
  // null, a mapping, a list item or a comment, and " pad " would lose its spaces. The file keeps
  // growing through the loop, so the newest account is the last one.
  for (std::string id : {"0123", "true", "a: b", "- x", "#c", "'q\"", "naïve", "null", " pad "}) {
    ASSERT_TRUE(StoreCredentials({id, "u", "", "", ""})) << id;
    auto c = GetCredentials();
    ASSERT_TRUE(c) << id;
    EXPECT_EQ(c->Accounts.back().ID, id);
    EXPECT_EQ(c->SelectedAccount, id);
  }
}

TEST_F(CredentialsTest, SelectedAccountRules) {
  // An existing file with an empty list is the case that gives the "No accounts found" message.
  seed("accounts: []\nselectedAccount: \"\"\n");
  auto none = getSelectedAccount();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "No accounts found, Add an account by created a vorlane cluster");
  // When two entries share the selected id, the later one wins.
  seed("accounts:\n- id: a\n  key: first\n- id: a\n  key: last\nselectedAccount: a\n");
  EXPECT_EQ(getSelectedAccount()->Key, "last");
  // A selection that names no entry is not an error. The result is an account with all fields
  // empty, so callers cannot take success as proof that there is a server to talk to.
  seed("accounts:\n- id: a\nselectedAccount: gone\n");
  EXPECT_EQ(*getSelectedAccount(), Account{});
}

TEST_F(CredentialsTest, MissingFileIsAReadError) {
  // Reading reports the missing file as an error, while StoreCredentials accepts the same state
  // and creates the file, as the first test shows.
  auto c = GetCredentials();
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().message.find(accountsFile()), std::string::npos);
}

TEST_F(CredentialsTest, RemoveAccountMatchesTheClusterIdAndDoubleDashOnly) {
  seed(
      "accounts:\n- id: c1\n- id: c1--admin\n- id: c1-admin\n- id: xc1\n- id: c1--b\n"
      "selectedAccount: xc1\n");
  // "c1" takes with it the ids that start with "c1--", here c1--admin and c1--b. The single dash
  // of c1-admin and the leading x of xc1 keep those two in the list. The selection is emptied
  // although xc1, the selected account, stays.
  ASSERT_TRUE(RemoveAccount("c1"));
  EXPECT_EQ(ids(), (std::vector<std::string>{"c1-admin", "xc1"}));
  EXPECT_EQ(GetCredentials()->SelectedAccount, "");

  // No match: the file is not rewritten at all.
  std::string before = ReadFileText(accountsFile());
  // The time is set far back so that a rewrite would show even if it wrote the same bytes again.
  std::filesystem::last_write_time(accountsFile(), std::filesystem::file_time_type{});
  ASSERT_TRUE(RemoveAccount("c2"));
  EXPECT_EQ(std::filesystem::last_write_time(accountsFile()), std::filesystem::file_time_type{});
  EXPECT_EQ(ReadFileText(accountsFile()), before);
}

TEST_F(CredentialsTest, UnusableFileIsNeverOverwritten) {
  // The first row cannot be parsed at all. The others are well-formed YAML of the wrong shape, at
  // the top level, in the list and in a single id.
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"not yaml", "accounts: [\n  - id: a\n"},
      {"not a mapping", "- id: a\n"},
      {"accounts not a list", "accounts: {id: a}\n"},
      {"id not a text", "accounts:\n- id: [1, 2]\n"},
  };
  for (const auto& c : cases) {
    seed(c.text);
    // A store reads the old accounts first and writes all of them back, so going on after a failed
    // read would lose every account in the file. The error has to name the file and say that it
    // was left unchanged.
    auto stored = StoreCredentials({"new", "u", "k", "http://x", ""});
    ASSERT_FALSE(stored) << c.name;
    EXPECT_NE(stored.error().message.find(accountsFile()), std::string::npos) << c.name;
    EXPECT_NE(stored.error().message.find("left unchanged"), std::string::npos) << c.name;
    EXPECT_EQ(ReadFileText(accountsFile()), c.text) << c.name;
    EXPECT_FALSE(RemoveAccount("a")) << c.name;
    EXPECT_EQ(ReadFileText(accountsFile()), c.text) << c.name;
  }
  // Unreadable (a directory in its place) is refused too.
  std::filesystem::remove(accountsFile());
  std::filesystem::create_directory(accountsFile());
  EXPECT_FALSE(StoreCredentials({"new", "u", "k", "http://x", ""}));
  EXPECT_TRUE(std::filesystem::is_directory(accountsFile()));
}

TEST_F(CredentialsTest, EveryWriteLeavesMode0600AndNoTemporaryFiles) {
  seed("accounts:\n- id: a\nselectedAccount: a\n");
  // The mode is loosened first, so 0600 afterwards proves that the write sets it and does not keep
  // what it finds.
  chmod(accountsFile().c_str(), 0644);
  ASSERT_TRUE(StoreCredentials({"b", "u", "k", "http://x", ""}));
  EXPECT_EQ(modeOf(accountsFile()), 0600u);
  chmod(accountsFile().c_str(), 0666);
  ASSERT_TRUE(GenerateAccountsFile(*GetCredentials()));
  EXPECT_EQ(modeOf(accountsFile()), 0600u);
  // The lock file may stay behind. Any other name would be a left-over copy, and such a copy holds
  // the keys.
  for (const auto& e : std::filesystem::directory_iterator(dir())) {
    auto name = e.path().filename().string();
    EXPECT_TRUE(name == "accounts.yaml" || name == "accounts.lock") << name;
  }
}

TEST_F(CredentialsTest, SymlinkedFileIsWrittenThroughAndStaleCopiesRemoved) {
  // The file lives elsewhere (a dotfiles checkout, say) behind a relative link.
  std::filesystem::create_directories(dir());
  std::filesystem::create_directories(home_.path() + "/dotfiles");
  const std::string target = home_.path() + "/dotfiles/accounts.yaml";
  WriteFileText(target, "accounts:\n- id: a\nselectedAccount: a\n");
  std::filesystem::create_symlink("../dotfiles/accounts.yaml", accountsFile());
  // A writer killed before its rename left a copy with every key; one of a writer that still
  // runs (this process) must stay.
  const std::string stale = target + ".tmp-2147483646-0";
  // The number after ".tmp-" is the writer's process id. This one belongs to the running test and
  // so counts as alive; the stale name uses 2147483646, far above the ids Linux gives out.
  const std::string live = target + ".tmp-" + std::to_string(getpid()) + "-999";
  WriteFileText(stale, "accounts:\n- id: a\n  key: secret\n");
  WriteFileText(live, "in progress");

  ASSERT_TRUE(StoreCredentials({"b", "u", "k", "http://x", ""}));
  // The new content must land in the link's target. A rename onto the link itself would replace it
  // with a plain file and leave the copy in dotfiles out of date.
  EXPECT_TRUE(std::filesystem::is_symlink(accountsFile()));
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(ReadFileText(target).find("id: b"), std::string::npos);
  EXPECT_EQ(modeOf(target), 0600u);
  // The cleanup has to look beside the target, not beside the link, since that is where the copies
  // are made.
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  std::filesystem::remove(live);
}

TEST_F(CredentialsTest, LockNestsWithinTheProcess) {
  // A flock belongs to the open file, not to the process, so opening the lock file again and
  // locking it would wait for this very lock. The store therefore has to notice that its own
  // process already holds it.
  auto outer = AccountsLock::Acquire();
  ASSERT_TRUE(outer);
  // Would block forever if the store took a second flock of its own.
  ASSERT_TRUE(StoreCredentials({"a", "u", "k", "http://x", ""}));
  EXPECT_EQ(ids(), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace vorlane::utils
