// Line mode: answers read from a pipe, one line per question.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/lib/prompt/pipe_run.h"

namespace vorlane::testing {
namespace {

std::string quote(const std::string& s) {
  std::string out = "'";
  // Inside single quotes the shell takes everything literally except the quote itself, which has
  // to close the string, add an escaped quote and reopen it: it's becomes 'it'\''s'. Without this
  // the "|" between a question's fields would start a pipeline.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string demo(const std::vector<std::string>& questions) {
  // The program path goes in unquoted, so the shell must be able to read it as one word.
  std::string cmd = PROMPT_DEMO;
  for (const auto& q : questions) cmd += " " + quote(q);
  return cmd;
}

struct LineCase {
  std::string name;
  std::vector<std::string> questions;
  std::string input;
  std::string out;
  // Cases that succeed leave this out; those that end in an error line give 1.
  int exitCode = 0;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineModeTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineModeTest, Answers) {
  const LineCase& c = GetParam();
  PipeResult r = RunWithInput(demo(c.questions), c.input);
  EXPECT_EQ(r.out, c.out) << "stderr:\n" << r.err;
  // RunWithInput leaves -1 when it kills the command at its deadline, so a hang fails here even if
  // the output was right.
  EXPECT_EQ(r.exitCode, c.exitCode);
}

// Fields are kind, message, options, default and help, parted by "|". kMulti names its defaults as
// PUT,GET, the reverse of the option order, so an answer of "GET,PUT" shows that the result
// follows the options and not the defaults.
const char kSelect[] = "select|Pick one|mongo,mysql,postgres";
const char kSelectDef[] = "select|Pick one|mongo,mysql,postgres|mysql";
const char kMulti[] = "multi|Methods|GET,POST,PUT|PUT,GET";

// Numbers count from 1: "3, GET" picks PUT and GET and prints in option order, and "post,2,POST"
// names one option three ways and gives it once. For a multi, an empty line takes the defaults
// while "-" takes nothing. Typed input keeps its spaces, whereas " MySQL " still matches mysql. A
// last line without a line end counts as an answer, but no input at all is an interrupt, and
// answers printed before it stay. Case names become test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Questions, LineModeTest,
    ::testing::Values(
        LineCase{"InputTyped", {"input|Enter username:"}, "alice\n", "input: alice\n"},
        LineCase{"InputDefaultOnEmpty", {"input|Name||bob"}, "\n", "input: bob\n"},
        LineCase{"InputKeepsSpaces", {"input|Name||bob"}, "  a b  \n", "input:   a b  \n"},
        LineCase{"InputCrLf", {"input|Name"}, "carol\r\n", "input: carol\n"},
        LineCase{"InputLastLineWithoutNewline", {"input|Name"}, "dave", "input: dave\n"},
        LineCase{"Password", {"password|Enter key:"}, "s3cret\n", "password: s3cret\n"},
        LineCase{"SelectByText", {kSelect}, "postgres\n", "select: postgres\n"},
        LineCase{"SelectByNumber", {kSelect}, "2\n", "select: mysql\n"},
        LineCase{"SelectIgnoringCase", {kSelect}, " MySQL \n", "select: mysql\n"},
        LineCase{"SelectEmptyTakesFirst", {kSelect}, "\n", "select: mongo\n"},
        LineCase{"SelectEmptyTakesDefault", {kSelectDef}, "\n", "select: mysql\n"},
        LineCase{"SelectUnknownText",
                 {kSelect},
                 "x\n",
                 "error: invalid answer \"x\": choose one of mongo, mysql, postgres\n",
                 1},
        LineCase{"SelectNumberOutOfRange",
                 {kSelect},
                 "4\n",
                 "error: invalid answer \"4\": choose one of mongo, mysql, postgres\n",
                 1},
        LineCase{"SelectNoOptions",
                 {"select|Pick"},
                 "x\n",
                 "error: no options to choose from for \"Pick\"\n",
                 1},
        LineCase{"MultiByNumbersAndText", {kMulti}, "3, GET\n", "multi: GET,PUT\n"},
        LineCase{"MultiEmptyTakesDefaultsInOptionOrder", {kMulti}, "\n", "multi: GET,PUT\n"},
        LineCase{"MultiDashChoosesNothing", {kMulti}, "-\n", "multi: \n"},
        LineCase{"MultiDuplicatesOnce", {kMulti}, "post,2,POST\n", "multi: POST\n"},
        LineCase{"MultiUnknown",
                 {kMulti},
                 "GET,DELETE\n",
                 "error: invalid answer \"DELETE\": choose one of GET, POST, PUT\n",
                 1},
        LineCase{"ConfirmYes", {"confirm|Sure?"}, "YES\n", "confirm: true\n"},
        LineCase{"ConfirmN", {"confirm|Sure?||y"}, "n\n", "confirm: false\n"},
        LineCase{"ConfirmTrueFalse",
                 {"confirm|A?", "confirm|B?||y"},
                 "True\nfalse\n",
                 "confirm: true\nconfirm: false\n"},
        LineCase{"ConfirmEmptyTakesDefault",
                 {"confirm|A?", "confirm|B?||y"},
                 "\n\n",
                 "confirm: false\nconfirm: true\n"},
        LineCase{"ConfirmInvalid",
                 {"confirm|Sure?"},
                 "maybe\n",
                 "error: invalid answer \"maybe\": answer yes or no\n",
                 1},
        LineCase{"EndOfInputInterrupts", {"input|Name"}, "", "error: interrupt\n", 1},
        LineCase{"EndOfInputMidSequence",
                 {"input|A", "select|B|x,y"},
                 "a\n",
                 "input: a\nerror: interrupt\n",
                 1},
        LineCase{"Sequence",
                 {"input|Name", "password|Key", kSelect, kMulti, "confirm|Ok?"},
                 "ann\nk3y\n3\n1,2\ny\n",
                 "input: ann\npassword: k3y\nselect: postgres\nmulti: GET,POST\nconfirm: true\n"}),
    [](const auto& info) { return info.param.name; });

// Each process takes only its own line from a shared pipe.
TEST(LineMode, LeavesTheRestOfThePipeForTheNextReader) {
  std::string first = demo({"input|First", "confirm|Second?"});
  std::string second = demo({"select|Third|a,b,c"});
  // Both demos and cat inherit the same pipe. The first demo takes "one" and "y", the second takes
  // "c", and cat prints what remains. Bytes read from a pipe cannot be put back, so a demo that
  // read ahead would swallow the lines of the next one.
  PipeResult r = RunWithInput(first + " && " + second + " && cat", "one\ny\nc\nleft over\n");
  EXPECT_EQ(r.out, "input: one\nconfirm: true\nselect: c\nleft over\n") << r.err;
  EXPECT_EQ(r.exitCode, 0);
}

// Questions go to standard error, standard output holds only the data.
TEST(LineMode, QuestionsGoToStandardError) {
  // Four empty lines, one per question, so the answers below are all defaults.
  PipeResult r = RunWithInput(
      demo({"input|Enter username:||bob|Your login name", kSelectDef, "confirm|Go on?||y", kMulti}),
      "\n\n\n\n");
  EXPECT_EQ(r.out, "input: bob\nselect: mysql\nconfirm: true\nmulti: GET,PUT\n");
  // The default shows in a form that fits the question: in brackets for text and choices, as the
  // capital letter for a confirm.
  for (const char* text : {"? Enter username: (bob) ", "Help: Your login name", "? Pick one",
                           "  2) mysql", "[mysql]", "? Go on? (Y/n) ", "[GET, PUT]"}) {
    EXPECT_NE(r.err.find(text), std::string::npos) << text << " not in:\n" << r.err;
  }
}

// Options and messages may come from a server: their control characters are shown escaped,
// so they can neither colour the terminal nor forge an option line; the answer is the option.
TEST(LineMode, ControlCharactersAreShownEscaped) {
  // The comma makes two options. The second holds a line end and text that looks like a third row,
  // and is also the default, so it must be escaped both in the list and in the "[...]" hint.
  PipeResult r = RunWithInput(
      demo({"select|Pick\nor leave\x1b]0;title\x07|a\x1b[31mred,b\n  3) forged|b\n  3) forged"}),
      "1\n");
  // Escaping is for display only: the answer on standard output keeps the option's raw bytes.
  EXPECT_EQ(r.out, "select: a\x1b[31mred\n");
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  // The message's own line end stays; an option's cannot start a line.
  for (const char* text : {"? Pick\nor leave\\x1b]0;title\\x07", "  1) a\\x1b[31mred",
                           "  2) b\\n  3) forged", "[b\\n  3) forged]"}) {
    EXPECT_NE(r.err.find(text), std::string::npos) << text << " not in:\n" << r.err;
  }
  // An escaped line end is a backslash and an "n", so this search finds only a real line that
  // begins like an option.
  EXPECT_EQ(r.err.find("\n  3) forged"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vorlane::testing
