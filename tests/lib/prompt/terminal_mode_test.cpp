// Terminal mode: the demo runs under a real pty and the test types at it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using namespace std::chrono_literals;

// Applies to each wait by itself, so a case with several steps may take longer than this in all.
constexpr auto kTimeout = 10s;

// One step: wait until the screen shows `waitFor`, then type `keys`.
struct Step {
  std::string waitFor;
  std::string keys;
};

struct TtyCase {
  std::string name;
  std::vector<std::string> args;
  // Played in order; a step's keys are sent only after its text has appeared.
  std::vector<Step> steps;
  std::string answer;  // the line the demo prints last
  int exitCode = 0;
};

// Gives the four flag words in hex, so a failed compare shows which one differs. Control
// characters and speeds are not part of it.
std::string attrsText(const termios& t) {
  std::ostringstream s;
  s << std::hex << "iflag=" << t.c_iflag << " oflag=" << t.c_oflag << " cflag=" << t.c_cflag
    << " lflag=" << t.c_lflag;
  return s.str();
}

// Call it after the demo has ended and while the PtyRunner still exists. The ASSERT leaves only
// this helper, so the calling test goes on after a failure here.
void expectRestored(const PtyRunner& pty) {
  auto now = pty.CurrentAttributes();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(attrsText(*now), attrsText(pty.InitialAttributes()));
  // Equal flags alone would also pass if the terminal had started out raw, so echo, line editing
  // and signal keys are checked to be on.
  EXPECT_TRUE(now->c_lflag & ECHO);
  EXPECT_TRUE(now->c_lflag & ICANON);
  EXPECT_TRUE(now->c_lflag & ISIG);
}

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const TtyCase& c, std::ostream* os) { *os << c.name; }

class TerminalModeTest : public ::testing::TestWithParam<TtyCase> {};

TEST_P(TerminalModeTest, Answers) {
  const TtyCase& c = GetParam();
  PtyRunner pty;
  std::vector<std::string> argv{PROMPT_DEMO};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  ASSERT_TRUE(pty.Start({argv, {"TERM=xterm", "NO_COLOR="}})) << pty.error();
  for (const auto& step : c.steps) {
    // Keys sent before the prompt takes over would be handled by the terminal itself: Ctrl-C, for
    // one, would become a signal instead of a key.
    ASSERT_TRUE(pty.WaitFor(step.waitFor, kTimeout)) << "no \"" << step.waitFor << "\" in:\n"
                                                     << pty.Output();
    ASSERT_TRUE(pty.Write(step.keys));
  }
  // The demo prints "\n", which the restored terminal turns into "\r\n". Asking for the line end
  // also keeps a longer answer from matching.
  ASSERT_TRUE(pty.WaitFor(c.answer + "\r\n", kTimeout)) << pty.Output();
  auto status = pty.Wait(kTimeout);
  ASSERT_TRUE(status.has_value());
  // This holds for the Ctrl-C cases too: the key is read as input and gives exit status 1, not a
  // death by SIGINT.
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), c.exitCode);
  expectRestored(pty);
}

// Made into std::string so that + can join them. They must stand above the table, because objects
// in one source file are initialised in the order of their definitions.
const std::string kDown(keys::kDown), kUp(keys::kUp), kEnter(keys::kEnter);
const std::string kCtrlC(keys::kCtrlC), kCtrlD(keys::kCtrlD);
const char kSelect[] = "select|Pick one|mongo,mysql,postgres,sqlserver";
// PUT, the third option, starts checked, so a space on it clears it.
const char kMulti[] = "multi|Methods|GET,POST,PUT,PATCH|PUT";

// In InputBackspaceAndKillLine, \x15 drops "xyz", two \x7f cut "bob" to "b", and "en" makes "ben";
// the literal is split because \x15b would read as one longer hex escape. "jjjk" goes three down
// and one up, to the third option. Up from the first option wraps to the last. MultiSpaceToggles
// checks GET, goes down two to clear PUT, then down one to check PATCH. With several questions,
// the answer checked is the last one's.
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalModeTest,
    ::testing::Values(
        TtyCase{"InputTyped",
                {"input|Enter username:"},
                {{"Enter username:", "alice\r"}},
                "input: alice"},
        TtyCase{"InputBackspaceAndKillLine",
                {"input|Name"},
                {{"Name",
                  "xyz\x15"
                  "bob\x7f\x7f"
                  "en\r"}},
                "input: ben"},
        TtyCase{"InputDefault", {"input|Name||bob"}, {{"(bob)", kEnter}}, "input: bob"},
        TtyCase{
            "SelectArrows", {kSelect}, {{"> mongo", kDown + kDown + kEnter}}, "select: postgres"},
        TtyCase{"SelectWrapsUpward", {kSelect}, {{"> mongo", kUp + kEnter}}, "select: sqlserver"},
        TtyCase{"SelectJK", {kSelect}, {{"> mongo", "jjjk\r"}}, "select: postgres"},
        TtyCase{"SelectStartsOnDefault",
                {"select|Pick|a,b,c|b"},
                {{"> b", kDown + kEnter}},
                "select: c"},
        TtyCase{"MultiSpaceToggles",
                {kMulti},
                {{"> [ ] GET", " " + kDown + kDown + " " + kDown + " " + kEnter}},
                "multi: GET,PATCH"},
        TtyCase{"MultiDefaultsChecked", {kMulti}, {{"[x] PUT", kEnter}}, "multi: PUT"},
        TtyCase{"ConfirmYes", {"confirm|Sure?"}, {{"(y/N)", "y\r"}}, "confirm: true"},
        TtyCase{"ConfirmDefault", {"confirm|Sure?||y"}, {{"(Y/n)", kEnter}}, "confirm: true"},
        TtyCase{"ConfirmRetriesInvalid",
                {"confirm|Sure?||y"},
                {{"(Y/n)", "x\r"}, {"invalid answer \"x\"", "no\r"}},
                "confirm: false"},
        TtyCase{"HelpOnQuestionMark",
                {"select|Pick|a,b||Pick a letter"},
                {{"? for more help", "?"}, {"Pick a letter", kDown + kEnter}},
                "select: b"},
        TtyCase{"Sequence",
                {"input|Name", kSelect, "confirm|Ok?"},
                {{"Name", "ann\r"}, {"> mongo", kDown + kEnter}, {"Ok?", "y\r"}},
                "confirm: true"},
        TtyCase{"ThroughTheSeam",
                {"--seam", kSelect, kMulti},
                {{"> mongo", kUp + kEnter}, {"> [ ] GET", " \r"}},
                "multi: GET,PUT"},
        TtyCase{"CtrlCInInput", {"input|Name"}, {{"Name", "ab" + kCtrlC}}, "error: interrupt", 1},
        TtyCase{"CtrlCInPassword", {"password|Key"}, {{"Key", kCtrlC}}, "error: interrupt", 1},
        TtyCase{"CtrlCInSelect", {kSelect}, {{"> mongo", kDown + kCtrlC}}, "error: interrupt", 1},
        TtyCase{"CtrlCInMulti", {kMulti}, {{"GET", " " + kCtrlC}}, "error: interrupt", 1},
        TtyCase{"CtrlCInConfirm", {"confirm|Ok?"}, {{"Ok?", kCtrlC}}, "error: interrupt", 1},
        TtyCase{"CtrlDInInput", {"input|Name"}, {{"Name", kCtrlD}}, "error: interrupt", 1},
        TtyCase{"CtrlDInSelect", {kSelect}, {{"> mongo", kCtrlD}}, "error: interrupt", 1}),
    [](const auto& info) { return info.param.name; });

// A file that cannot be opened reads as empty, so the caller's compare fails instead of this
// function.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TerminalMode, PasswordIsNeverEchoed) {
  // The demo prints the password as its answer. Sent to the terminal it would look like an echo,
  // so it goes to a file, whose name holds the pid to keep parallel runs apart.
  std::string out = ::testing::TempDir() + "prompt-password-" + std::to_string(getpid());
  PtyRunner pty;
  ASSERT_TRUE(pty.Start({{PROMPT_DEMO, "--out", out, "password|Enter key:"}, {}})) << pty.error();
  ASSERT_TRUE(pty.WaitFor("Enter key:", kTimeout)) << pty.Output();
  ASSERT_TRUE(pty.Write("hunter2-secret"));
  ASSERT_TRUE(pty.Write(keys::kEnter));
  auto status = pty.Wait(kTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(readFile(out), "password: hunter2-secret\n");
  EXPECT_EQ(pty.Output().find("hunter2"), std::string::npos) << pty.Output();
  // No stars either, since they would give away the length.
  EXPECT_EQ(pty.Output().find('*'), std::string::npos) << pty.Output();
  std::remove(out.c_str());
}

TEST(TerminalMode, LongSelectShowsAWindowThatFollowsTheCursor) {
  std::string options;
  for (int i = 1; i <= 20; ++i)
    options += (i > 1 ? "," : "") + std::string("opt") + std::to_string(i);
  PtyRunner pty;
  ASSERT_TRUE(pty.Start({{PROMPT_DEMO, "--page", "5", "select|Pick|" + options}, {"NO_COLOR=1"}}));
  // The line end matters: "> opt1" alone would also match "> opt10".
  ASSERT_TRUE(pty.WaitFor("> opt1\r\n", kTimeout)) << pty.Output();
  ASSERT_TRUE(pty.WaitFor("opt5", kTimeout));
  EXPECT_EQ(pty.Output().find("opt6"), std::string::npos) << pty.Output();
  std::string keys;
  // Eleven steps down from opt1 lead to opt12.
  for (int i = 0; i < 11; ++i) keys += keys::kDown;
  ASSERT_TRUE(pty.Write(keys));
  ASSERT_TRUE(pty.WaitFor("> opt12", kTimeout)) << pty.Output();
  ASSERT_TRUE(pty.Write(keys::kEnter));
  ASSERT_TRUE(pty.WaitFor("select: opt12\r\n", kTimeout)) << pty.Output();
  // A window of five with the cursor on its last row shows opt8 to opt12, so opt13 should not have
  // been drawn at any time.
  EXPECT_EQ(pty.Output().find("opt13"), std::string::npos) << "window went past the cursor";
  ASSERT_TRUE(pty.Wait(kTimeout).has_value());
}

TEST(TerminalMode, ControlCharactersOfOptionsAreShownEscaped) {
  PtyRunner pty;
  // The second option holds a line end followed by "> ", the mark of the selected row, so printed
  // raw it would look like a chosen option.
  ASSERT_TRUE(pty.Start(
      {{PROMPT_DEMO, "select|Pick\x1b]0;title\x07|a\x1b[31mred,b\n> forged"}, {"NO_COLOR=1"}}));
  ASSERT_TRUE(pty.WaitFor("b\\n> forged", kTimeout)) << pty.Output();
  ASSERT_TRUE(pty.Write(keys::kEnter));
  ASSERT_TRUE(pty.WaitFor("select: a\x1b[31mred\r\n", kTimeout)) << pty.Output();
  ASSERT_TRUE(pty.Wait(kTimeout).has_value());
  const std::string& screen = pty.Output();
  // The answer line repeats the option with its raw escape sequence, so the checks below look only
  // at what was drawn before it.
  const std::string prompt = screen.substr(0, screen.find("select: "));
  EXPECT_NE(prompt.find("> a\\x1b[31mred"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("Pick\\x1b]0;title\\x07"), std::string::npos) << prompt;
  // Looks for the option's own sequence and not for any escape byte, since the prompt may use
  // others to draw itself.
  EXPECT_EQ(prompt.find("\x1b[31m"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("\x1b]"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("\n> forged"), std::string::npos) << prompt;
}

// A signal that arrives while the terminal is raw still leaves it as it was.
TEST(TerminalMode, SignalWhileRawRestoresTheTerminal) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    PtyRunner pty;
    ASSERT_TRUE(pty.Start({{PROMPT_DEMO, kSelect}, {}}));
    ASSERT_TRUE(pty.WaitFor("mongo", kTimeout)) << pty.Output();
    auto raw = pty.CurrentAttributes();
    ASSERT_TRUE(raw.has_value());
    // Without this check the test would also pass if the prompt had left the terminal untouched.
    EXPECT_FALSE(raw->c_lflag & ECHO) << "the prompt should be in raw mode";
    ASSERT_TRUE(pty.Signal(sig));
    auto status = pty.Wait(kTimeout);
    ASSERT_TRUE(status.has_value());
    // The process must end by the signal itself and not by an exit status, so whoever waits for it
    // sees the real cause. A typed Ctrl-C, in contrast, ends the demo with status 1.
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), sig);
    expectRestored(pty);
  }
}

}  // namespace
}  // namespace vorlane::testing
