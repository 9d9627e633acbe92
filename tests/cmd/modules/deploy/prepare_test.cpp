// `deploy --prepare` with the real binary: the language detection, the
// built-in Dockerfiles byte for byte, and the service questions.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Drives `deploy --prepare` in throwaway source directories and checks what it asks, prints and
// writes. The expected Dockerfiles are spelled out line by line and joined into exact strings,
// against which the generated files are compared. The fixture seeds one project with a registry
// and one without, builds numbered source directories and feeds scripted answers through standard
// input. The tests lean on one order of work: the Dockerfile is settled first, then the service
// file, so a file already in place lets a test reach or skip one half.
std::string lines(const std::vector<std::string>& l, bool finalLineEnd) {
  std::string out;
  // A newline follows each line but the last, which gets one only with finalLineEnd: {"a", "b"}
  // gives "a\nb" with false and "a\nb\n" with true.
  for (size_t i = 0; i < l.size(); ++i)
    out += l[i] + (i + 1 < l.size() || finalLineEnd ? "\n" : "");
  return out;
}

const std::string kGolang = lines(
    {"", "FROM golang:1.13.5-alpine3.10", "WORKDIR /build", "COPY . .",
     "#RUN apk --no-cache add build-base",
     "RUN GOOS=linux CGO_ENABLED=0 go build -a -ldflags '-s -w -extldflags \"-static\"' -o app .",
     "", "FROM alpine:3.10", "WORKDIR /app", "COPY --from=0 /build/app .", "CMD [\"./app\"]"},
    true);
const std::string kPython = lines(
    {"", "FROM python:3.6", "", "# Create app directory", "WORKDIR /app", "",
     "# Install app dependencies", "COPY requirements.txt .", "RUN pip install -r requirements.txt",
     "", "# Bundle app source", "COPY . .", "", "CMD [ \"python\", \"app.py\" ]"},
    false);
const std::string kJavascript =
    lines({"", "FROM node:10-alpine", "", "# Create app directory", "WORKDIR /app", "",
           "COPY package*.json ./", "", "RUN npm install --only=prod", "", "# Bundle app source",
           "COPY . .", "", "CMD [ \"node\", \"index.js\" ]"},
          false);

// The question texts a line-mode run asked, in order.
std::vector<std::string> questions(const std::string& err) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = err.find("? ", at)) != std::string::npos; at += 2) {
    // Only a "? " at the very start or right after a newline opens a question. One inside a line,
    // as after "(Y / N) ?", belongs to the question's own text.
    if (at > 0 && err[at - 1] != '\n') continue;
    // If no newline follows, the length wraps to a huge value and substr stops at the end of the
    // text, so a last unfinished line is still taken.
    std::string q = err.substr(at + 2, err.find('\n', at) - at - 2);
    auto trim = [&q] {
      while (!q.empty() && q.back() == ' ') q.pop_back();
    };
    // Trailing spaces go first, because the test for a closing bracket looks at the last
    // character. For example, "Enter Service Port (80) " becomes "Enter Service Port (80)" and
    // then "Enter Service Port".
    trim();
    // "? Message (default) "
    if (q.ends_with(")")) q.erase(q.rfind(" ("));
    trim();
    out.push_back(q);
  }
  return out;
}

class DeployPrepareTest : public SignedInCli {
 protected:
  // Set in the constructor because GoogleTest calls SetUp only after the fixture is built, so the
  // answer is in place before the sign-in.
  DeployPrepareTest() { loginAnswers_ = "myproject\n"; }
  void beforeLogin() override {
    seed("/v1/config/projects/myproject", json{{"id", "myproject"},
                                               {"name", "myproject"},
                                               {"dockerRegistry", "registry.local:5000"}});
    // Has no dockerRegistry on purpose: the test of a service that cannot be generated depends on
    // it.
    seed("/v1/config/projects/bare", json{{"id", "bare"}, {"name", "bare"}});
  }

  // A fresh source directory holding the given files ("dir/" makes a directory).
  std::string sourceDir(const std::vector<std::string>& files) {
    // The counter gives src1, src2 and so on, so cases looped within one test never see each
    // other's files.
    std::string dir = home_.file("src" + std::to_string(++dirs_));
    std::filesystem::create_directories(dir);
    for (const auto& f : files) {
      // A plain file's parent directory is not created here, so "src/" has to be listed before
      // "src/main.go".
      if (f.ends_with("/"))
        std::filesystem::create_directories(dir + "/" + f);
      else
        WriteFileText(dir + "/" + f, "x\n");
    }
    return dir;
  }

  // Runs `deploy` inside dir with args appended. The input holds one answer per line, in the order
  // of the questions, and a bare newline accepts the default.
  ProcResult deploy(const std::string& dir, const std::vector<std::string>& args,
                    const std::string& input = "") {
    ProcOptions o;
    o.env = {{"HOME", home_.path()}};
    o.unsetEnv = {"PROJECT", "LOG_LEVEL"};
    o.cwd = dir;
    o.input = input;
    o.timeout = std::chrono::seconds(30);
    std::vector<std::string> all{"deploy"};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all, o);
  }

  int dirs_ = 0;
};

// Guards the expected texts themselves, without running the binary. A slip in the lists or in the
// finalLineEnd flag shows here: the JavaScript text is 167 bytes without a final newline and would
// be 168 with one.
TEST_F(DeployPrepareTest, TemplatesAreExact) {
  EXPECT_EQ(kGolang.size(), 251u);
  EXPECT_EQ(kPython.size(), 199u);
  EXPECT_EQ(kJavascript.size(), 167u);
}

// Each case creates files, runs `--prepare` and expects either the matching Dockerfile or a
// failure that writes none. In the README.md case the capital sorts first but fits no rule, so the
// search goes on to main.go.
TEST_F(DeployPrepareTest, LanguageDecidesTheDockerfile) {
  struct Case {
    std::vector<std::string> files;
    std::string language;  // "" when none is detected
    const std::string* dockerfile;
  } cases[] = {
      // The first name in byte order that fits a rule decides.
      {{"app.go", "package.json"}, "golang", &kGolang},
      {{"package.json", "requirements.txt"}, "javascript", &kJavascript},
      {{"requirements.txt", "zz.go"}, "python", &kPython},
      {{"README.md", "main.go"}, "golang", &kGolang},
      // Directories are not entered, nor taken for files.
      {{"src/", "src/main.go"}, "", nullptr},
      {{"a.go/", "package.json/", "notes.txt"}, "", nullptr},
      {{}, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::accumulate(c.files.begin(), c.files.end(), std::string(" ")));
    std::string dir = sourceDir(c.files);
    // With a service file present no service questions follow, so the run needs no input and its
    // output is the Dockerfile alone.
    WriteFileText(dir + "/service.yaml", "present\n");
    auto r = deploy(dir, {"--prepare"});
    EXPECT_NE(r.err.find("Could not find docker file (Dockerfile)"), std::string::npos) << r.err;
    if (c.language.empty()) {
      EXPECT_EQ(r.exitCode, 255);
      EXPECT_NE(r.err.find("Could not detect programing language. Only python, js and golang are "
                           "currently supported. For other languages, make sure you have a "
                           "Dockerfile prepared"),
                std::string::npos)
          << r.err;
      // The search is case-sensitive, so this lower-case text is a second message beside the
      // capitalised one checked above.
      EXPECT_NE(r.err.find("could not detect programing language"), std::string::npos);
      EXPECT_EQ(r.err.find("Error:"), std::string::npos) << "deploy silences errors";
      EXPECT_FALSE(std::filesystem::exists(dir + "/Dockerfile"));
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Language detected (" + c.language + ")"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileText(dir + "/Dockerfile"), *c.dockerfile);
    // Masking with perms::all leaves only the permission bits to compare with 0644.
    EXPECT_EQ(
        std::filesystem::status(dir + "/Dockerfile").permissions() & std::filesystem::perms::all,
        static_cast<std::filesystem::perms>(0644));
    EXPECT_EQ(r.out, "\n" + *c.dockerfile + "\n\n");
    // An existing service file must come through unchanged, even though it is no valid service.
    EXPECT_EQ(ReadFileText(dir + "/service.yaml"), "present\n");
  }
}

// Seven answers meet seven questions: "Bad_Id" is refused, so the service ID is asked twice, and
// the blank version answer turns into v1.
TEST_F(DeployPrepareTest, WithADockerfileOnlyTheServiceQuestionsAreAsked) {
  std::string dir = sourceDir({"main.go"});
  WriteFileText(dir + "/Dockerfile", "FROM scratch\n");
  // Service id (a bad one first), version, port, private registry, other secrets, replicas.
  auto r =
      deploy(dir, {"--prepare", "--project", "myproject"}, "Bad_Id\ngreeter\n\n9090\nN\nN\n2-5\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(questions(r.err),
            (std::vector<std::string>{
                "Enter Service ID", "Enter Service ID", "Enter Service Version",
                "Enter Service Port", "Are you using private docker registry (Y / N) ?",
                "Do you want to add other secrets (Y / N) ?", "Enter Replica Range"}))
      << r.err;
  // The Dockerfile was there from the start, so neither the "could not find" message nor any other
  // about a docker file may appear.
  EXPECT_EQ(r.err.find("docker file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Could not find service file (service.yaml)"), std::string::npos);
  EXPECT_NE(r.err.find("All configuration has been saved successfully. Run `vorlane-cli deploy` "
                       "to deploy your service!"),
            std::string::npos);
  EXPECT_EQ(ReadFileText(dir + "/Dockerfile"), "FROM scratch\n");

  std::string written = ReadFileText(dir + "/service.yaml");
  EXPECT_NE(r.out.find("\n" + written + "\n\n"), std::string::npos) << r.out;
  // Ties the answers to the file: 9090 is the port, "2-5" splits into minReplicas 2 and
  // maxReplicas 5, and the image joins the seeded registry, the project, the service ID and the
  // version.
  for (const char* want :
       {"id: greeter", "project: myproject", "version: v1",
        "image: registry.local:5000/myproject-greeter:v1", "port: 9090", "minReplicas: 2",
        "maxReplicas: 5", "api: /v1/runner/{project}/services/{id}/{version}"}) {
    EXPECT_NE(written.find(want), std::string::npos) << want << " in\n" << written;
  }

  // With both files present nothing is asked or written.
  auto again = deploy(dir, {"--prepare", "--project", "myproject"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(questions(again.err).empty()) << again.err;
  EXPECT_EQ(again.out, "");
  // Compared with the text of the first run, so a second run that rewrote the file with other
  // content would fail.
  EXPECT_EQ(ReadFileText(dir + "/service.yaml"), written);
}

// Puts a link to a missing target in the place of each generated file in turn and expects a
// refusal, then makes an ordinary run to check the mode of the service file.
TEST_F(DeployPrepareTest, DanglingLinksAreNeverFollowedAndTheServiceFileIsOwnerOnly) {
  namespace fs = std::filesystem;
  const std::string away = home_.file("away");
  // The directory must exist: otherwise following the link would fail by itself and the check that
  // no target appeared would prove nothing.
  fs::create_directories(away);
  struct Case {
    const char* link;  // the file of the two that is a dangling link
    std::string dockerfile;
  } cases[] = {{"Dockerfile", ""}, {"service.yaml", "FROM scratch\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    std::string dir = sourceDir({"main.go"});
    // The service.yaml case needs a real Dockerfile to get as far as the service file. In the
    // Dockerfile case the link itself holds that name, so nothing is written there.
    if (!c.dockerfile.empty()) WriteFileText(dir + "/Dockerfile", c.dockerfile);
    const std::string target = away + "/" + c.link;
    fs::create_symlink(target, dir + "/" + c.link);
    auto r = deploy(dir, {"--prepare", "--project", "myproject"}, "greeter\n\n\nN\nN\n\n");
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_FALSE(fs::exists(target)) << r.err;
    // fs::exists follows links while fs::is_symlink looks at the link itself, so this shows that
    // the link was neither replaced nor removed.
    EXPECT_TRUE(fs::is_symlink(dir + "/" + c.link));
    EXPECT_NE(r.err.find("in the way"), std::string::npos) << r.err;
  }

  std::string dir = sourceDir({"main.go"});
  WriteFileText(dir + "/Dockerfile", "FROM scratch\n");
  auto r = deploy(dir, {"--prepare", "--project", "myproject"}, "greeter\n\n\nN\nN\n\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Only the owner may read or write the generated file, unlike the Dockerfile with its 0644.
  EXPECT_EQ(fs::status(dir + "/service.yaml").permissions() & fs::perms::all, fs::perms(0600));
}

TEST_F(DeployPrepareTest, AServiceThatCannotBeGeneratedWritesNoServiceFile) {
  std::string dir = sourceDir({"main.go"});
  // The image name "auto" needs the project's registry, which bare lacks.
  auto r = deploy(dir, {"--prepare", "--project", "bare"}, "greeter\n\n\n");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("Could not generate service config  error=\"no docker registry provided "
                       "for project (bare)\""),
            std::string::npos)
      << r.err;
  // The Dockerfile written before stays; nothing else is.
  EXPECT_EQ(ReadFileText(dir + "/Dockerfile"), kGolang);
  EXPECT_FALSE(std::filesystem::exists(dir + "/service.yaml"));
  EXPECT_EQ(r.err.find("All configuration has been saved"), std::string::npos);
}

// The source has a service file but no known language, so the run fails before it needs a project,
// and a failed project lookup must not add a hint to the output.
TEST_F(DeployPrepareTest, AProjectLookupItDoesNotNeedLeavesNoAdvice) {
  // No account at all: the failure is the language, not the sign-in.
  TempDir bare;
  std::string dir = sourceDir({"notes.txt", "service.yaml"});
  ProcOptions o;
  // Builds its own options because deploy() always uses the signed-in home, while this run needs
  // one without an account.
  o.env = {{"HOME", bare.path()}};
  o.unsetEnv = {"PROJECT", "LOG_LEVEL"};
  o.cwd = dir;
  o.timeout = std::chrono::seconds(30);
  auto r = RunCli({"deploy", "--prepare"}, o);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("could not detect programing language"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("hint:"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vorlane::testing
