// The zsh completion file as `cmake --install` places it, autoloaded from
// fpath by the completion system of an interactive zsh on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

namespace fs = std::filesystem;

// Installs the build below `prefix` (inside `destdir` when given).
void install(const std::string& prefix, const std::string& destdir = "") {
  ProcOptions o;
  o.timeout = std::chrono::seconds(60);
  if (!destdir.empty()) o.env = {{"DESTDIR", destdir}};
  auto r = RunProcess(VORLANE_CMAKE, {"--install", VORLANE_BUILD_DIR, "--prefix", prefix}, o);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(ZshInstall, TheScriptGoesWhereZshLooksBelowThePrefix) {
  TempDir root;
  install(root.file("opt"));
  EXPECT_TRUE(fs::exists(root.file("opt/share/zsh/site-functions/_vorlane-cli")));
  EXPECT_FALSE(fs::exists(root.file("opt/share/zsh/vendor-completions")));
  // Below /usr, Debian's zsh reads packaged completions from vendor-completions.
  install("/usr", root.file("stage"));
  EXPECT_TRUE(fs::exists(root.file("stage/usr/share/zsh/vendor-completions/_vorlane-cli")));
  EXPECT_FALSE(fs::exists(root.file("stage/usr/share/zsh/site-functions")));
}

TEST(ZshInstall, AutoloadedFromFpathTheFirstTabCompletes) {
  TempDir root;
  install(root.file("inst"));
  const std::string functions = root.file("inst/share/zsh/site-functions");
  ASSERT_TRUE(fs::exists(functions + "/_vorlane-cli"));
  PtyRunner zsh;
  ASSERT_TRUE(
      zsh.Start({.argv = {"/usr/bin/zsh", "-f", "-i"},
                 .env = {"HOME=" + root.path(), "PATH=" + root.file("inst/bin") + ":/usr/bin:/bin",
                         "LOG_LEVEL=", "PROJECT="}}))
      << zsh.error();
  ASSERT_TRUE(zsh.Write("PS1='> '; fpath=(" + functions +
                        " $fpath); autoload -Uz compinit; compinit -u -D; print RE''ADY\r"));
  ASSERT_TRUE(zsh.WaitFor("READY", std::chrono::seconds(10))) << zsh.Output();
  // Each line runs only as completed: an uncompleted word is an unknown command.
  ASSERT_TRUE(zsh.Write("vorlane-cli comp\tbash\r"));
  EXPECT_TRUE(zsh.WaitFor("# bash completion for vorlane-cli", std::chrono::seconds(10)))
      << zsh.Output();
  ASSERT_TRUE(zsh.Write("vorlane-cli completion z\t\r"));
  EXPECT_TRUE(zsh.WaitFor("#compdef vorlane-cli", std::chrono::seconds(10))) << zsh.Output();
  ASSERT_TRUE(zsh.Write("exit\r"));
  auto status = zsh.Wait(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << zsh.Output();
  EXPECT_EQ(zsh.Output().find("unknown command"), std::string::npos) << zsh.Output();
}

}  // namespace
}  // namespace vorlane::testing
