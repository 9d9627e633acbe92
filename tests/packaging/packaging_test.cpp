// The files shipped beside the program, and the .deb that carries them,
// installed with dpkg into a scratch root.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "cmd/root.h"
#include "lib/cli/man.h"
#include "tests/support/process.h"

namespace vorlane::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> splitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// What a reader of the page sees of its DESCRIPTION block.
std::string descriptionOf(const std::string& page) {
  auto start = page.find(".SH DESCRIPTION\n.nf\n");
  auto end = page.find(".fi\n", start);
  if (start == std::string::npos || end == std::string::npos) return "<no description>";
  std::string roff = page.substr(start + 20, end - start - 20), out;
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] == '\\' && i + 1 < roff.size()) {
      char next = roff[++i];
      if (next == '-')
        out += '-';
      else if (next == 'e')
        out += '\\';
      else if (next != '&')
        out += std::string("\\") + next;
      continue;
    }
    out += roff[i];
  }
  return out;
}

std::vector<cli::ManPage> expectedPages() {
  auto root = cmd::GetRootCommand();
  return cli::ManPages(*root, "vorlane-cli 0.21.5");
}

TEST(ManPages, OnePerCommandSayingWhatHelpSays) {
  auto pages = expectedPages();
  ASSERT_GT(pages.size(), 50u);
  std::set<std::string> built;
  for (const auto& e : fs::directory_iterator(VORLANE_MAN_DIR)) built.insert(e.path().filename());
  EXPECT_EQ(built.size(), pages.size());
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    const std::string file = std::string(VORLANE_MAN_DIR) + "/" + page.name + ".1";
    ASSERT_TRUE(built.count(page.name + ".1"));
    EXPECT_EQ(ReadFileText(file), page.text);
    auto words = splitWords(page.command);
    words.erase(words.begin());
    words.push_back("--help");
    auto help = RunCli(words);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(descriptionOf(page.text), help.out);
    EXPECT_EQ(page.text.rfind(".TH \"", 0), 0u);
  }
  for (const char* name : {"vorlane-cli", "vorlane-cli-get", "vorlane-cli-get-db-rules",
                           "vorlane-cli-accounts-view", "vorlane-cli-completion"})
    EXPECT_TRUE(built.count(std::string(name) + ".1")) << name;
  EXPECT_FALSE(built.count("vorlane-cli-__complete.1"));
}

ProcOptions bounded(std::chrono::seconds limit) {
  ProcOptions o;
  o.timeout = limit;
  return o;
}

TEST(DebianPackage, InstallsWithDpkgIntoAScratchRoot) {
  TempDir tmp;
  auto packed =
      RunProcess(VORLANE_CPACK,
                 {"-G", "DEB", "--config", std::string(VORLANE_BUILD_DIR) + "/CPackConfig.cmake",
                  "-B", tmp.file("out")},
                 [] {
                   auto o = bounded(std::chrono::seconds(240));
                   o.cwd = VORLANE_BUILD_DIR;
                   return o;
                 }());
  ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
  std::string deb;
  for (const auto& e : fs::directory_iterator(tmp.file("out")))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << packed.out;

  // Dependencies found from the linked libraries, plus the libcurl loaded at run time; the
  // C++ runtime, libyaml and libuuid are linked in whole.
  auto depends =
      RunProcess("/usr/bin/dpkg-deb", {"-f", deb, "Depends"}, bounded(std::chrono::seconds(30)));
  ASSERT_EQ(depends.exitCode, 0) << depends.err;
  for (const char* lib : {"libc6", "libcurl4"})
    EXPECT_NE(depends.out.find(lib), std::string::npos) << lib << " in " << depends.out;
  for (const char* lib : {"libstdc++6", "libyaml-0-2", "libuuid1", "libspdlog", "libfmt"})
    EXPECT_EQ(depends.out.find(lib), std::string::npos) << lib << " in " << depends.out;

  const std::string root = tmp.file("root");
  for (const char* dir : {"var/lib/dpkg/updates", "var/lib/dpkg/info"})
    fs::create_directories(root + "/" + dir);
  WriteFileText(root + "/var/lib/dpkg/status", "");
  auto installed = RunProcess(
      "/usr/bin/dpkg",
      {"--root=" + root, "--force-not-root", "--force-depends", "--log=/dev/null", "-i", deb},
      bounded(std::chrono::seconds(60)));
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  auto listed = RunProcess("/usr/bin/dpkg", {"--root=" + root, "-L", "vorlane-cli"},
                           bounded(std::chrono::seconds(30)));
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  std::set<std::string> files;
  for (const auto& line : splitWords(listed.out))
    if (fs::is_regular_file(root + line)) files.insert(line);

  std::map<std::string, std::string> scripts = {
      {"/usr/share/bash-completion/completions/vorlane-cli", "bash"},
      {"/usr/share/zsh/vendor-completions/_vorlane-cli", "zsh"},
      {"/usr/share/fish/vendor_completions.d/vorlane-cli.fish", "fish"},
  };
  for (const auto& [path, shell] : scripts) {
    ASSERT_TRUE(files.count(path)) << path << "\n" << listed.out;
    EXPECT_EQ(ReadFileText(root + path), RunCli({"completion", "--shell", shell}).out) << path;
  }
  size_t manPages = 0;
  for (const auto& f : files) manPages += f.rfind("/usr/share/man/man1/vorlane-cli", 0) == 0;
  EXPECT_EQ(manPages, expectedPages().size());
  EXPECT_TRUE(files.count("/usr/share/man/man1/vorlane-cli-get.1"));
  EXPECT_EQ(files.size(), 1 + scripts.size() + manPages) << listed.out;

  ASSERT_TRUE(files.count("/usr/bin/vorlane-cli"));
  auto version =
      RunProcess(root + "/usr/bin/vorlane-cli", {"--version"}, bounded(std::chrono::seconds(30)));
  EXPECT_EQ(version.out, "vorlane-cli version 0.21.5\n");
}

}  // namespace
}  // namespace vorlane::testing
