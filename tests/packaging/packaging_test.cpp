// The files shipped beside the program, and the .deb that carries them,
// installed with dpkg into a scratch root.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "cmd/documentation.h"
#include "cmd/root.h"
#include "lib/cli/man.h"
#include "tests/support/process.h"

namespace vorlane::testing {
namespace {

namespace fs = std::filesystem;

// Splits at any run of whitespace, line breaks included, so no word is ever empty. The tests use
// it for command lines, for counting words and for the path list of dpkg.
std::vector<std::string> splitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// What a reader sees of roff text: escapes undone, requests left out.
std::string plain(const std::string& roff) {
  std::string out;
  std::istringstream in(roff);
  for (std::string line; std::getline(in, line);) {
    // A line that starts with a dot is a request and is dropped, apart from the font requests .B,
    // .I and .BR, whose text the reader sees. The blank in ".B " keeps it from matching ".BR ".
    if (line.starts_with(".") && !line.starts_with(".B ") && !line.starts_with(".I ") &&
        !line.starts_with(".BR "))
      continue;
    if (line.starts_with(".B ") || line.starts_with(".I ")) line.erase(0, 3);
    if (line.starts_with(".BR ")) line.erase(0, 4);
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      // \- gives a hyphen, \e a backslash, and \f also swallows the font letter after it; other
      // escapes vanish. So \fB\-\-help\fR comes out as --help. A backslash at the very end of a
      // line stays as it is.
      if (line[i] == '\\' && i + 1 < line.size()) {
        char next = line[++i];
        if (next == '-')
          text += '-';
        else if (next == 'e')
          text += '\\';
        else if (next == 'f' && i + 1 < line.size())
          ++i;  // a font change
        continue;
      }
      text += line[i];
    }
    out += text + "\n";
  }
  return out;
}

// The plain text of one section (up to the next .SH), "" when the page lacks it.
std::string sectionOf(const std::string& page, const std::string& title) {
  // The line break after the title makes the match exact. A heading that is quoted in the page
  // must be passed with its quotes, as in "\"EXIT STATUS\"".
  auto start = page.find(".SH " + title + "\n");
  if (start == std::string::npos) return "";
  start = page.find('\n', start) + 1;
  auto end = page.find("\n.SH ", start);
  // Adding 1 to end keeps the line break that closes the section's last line; the last section
  // runs to the end of the page.
  return plain(page.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
}

// The lines of a help block such as "Usage:", without their indent.
std::vector<std::string> helpBlock(const std::string& help, const std::string& title) {
  std::vector<std::string> out;
  // The first heading that matches is taken, and a missing one gives an empty list. The block ends
  // at the first empty line; the 2 added below skips the colon and the line break.
  auto at = help.find(title + ":\n");
  if (at == std::string::npos) return out;
  std::istringstream in(help.substr(at + title.size() + 2));
  for (std::string line; std::getline(in, line) && !line.empty();)
    out.push_back(line.substr(line.find_first_not_of(' ')));
  return out;
}

// Builds the pages in this process from the command tree, to be compared with the files on disk.
// The version in the header must match the one those files were built with.
std::vector<cli::ManPage> expectedPages() {
  auto root = cmd::GetRootCommand();
  return cli::ManPages(*root, "vorlane-cli 0.21.5", cmd::ManualSections());
}

// Checks the page files against freshly built pages, and then each page against the help that the
// program itself prints for the same command.
TEST(ManPages, OnePerCommandWithTheSectionsOfAManualPage) {
  auto pages = expectedPages();
  // A lower bound guards against an empty or truncated command tree, with which the loop below
  // would check little and still pass.
  ASSERT_GT(pages.size(), 50u);
  std::set<std::string> built;
  for (const auto& e : fs::directory_iterator(VORLANE_MAN_DIR)) built.insert(e.path().filename());
  // Equal counts, along with the lookup of each page below, also reveal a leftover file that
  // belongs to no command.
  EXPECT_EQ(built.size(), pages.size());
  const std::string everything = RunCli({"help", "environment"}).out;
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    const std::string file = std::string(VORLANE_MAN_DIR) + "/" + page.name + ".1";
    ASSERT_TRUE(built.count(page.name + ".1"));
    EXPECT_EQ(ReadFileText(file), page.text);
    EXPECT_EQ(page.text.rfind(".TH \"", 0), 0u);
    // sectionOf returns "" both for a missing section and for one without visible text, so either
    // fails here.
    for (const char* title : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT",
                              "\"EXIT STATUS\"", "EXAMPLES"})
      EXPECT_FALSE(sectionOf(page.text, title).empty()) << title;

    // NAME: whatis's "name - summary", a real summary rather than the command line again.
    std::string name = sectionOf(page.text, "NAME");
    const std::string lead = page.name + " - ";
    ASSERT_EQ(name.rfind(lead, 0), 0u) << name;
    // plain ends each line with a line break, and the final - 1 cuts it off the summary.
    std::string summary = name.substr(lead.size(), name.size() - lead.size() - 1);
    EXPECT_GE(splitWords(summary).size(), 3u) << summary;
    EXPECT_NE(summary, page.command);

    auto words = splitWords(page.command);
    // The first word is the program's name, while RunCli takes arguments alone: "vorlane-cli get
    // projects" runs as get projects --help.
    words.erase(words.begin());
    words.push_back("--help");
    auto help = RunCli(words);
    ASSERT_EQ(help.exitCode, 0);
    // The synopsis is the help's usage, positional arguments and all.
    std::string usage;
    for (const auto& line : helpBlock(help.out, "Usage")) usage += line + "\n";
    // This is an exact comparison, so a changed usage line also requires the pages to be rebuilt.
    EXPECT_EQ(sectionOf(page.text, "SYNOPSIS"), usage);
    const std::string options = sectionOf(page.text, "OPTIONS");
    const std::string environment = sectionOf(page.text, "ENVIRONMENT");
    for (const char* block : {"Flags", "Global Flags"}) {
      for (const auto& line : helpBlock(help.out, block)) {
        // Lines without a long flag, such as a wrapped description, have nothing to look up.
        if (line.find("--") == std::string::npos) continue;
        // Cuts out the long name alone: from "-h, --help  text" it takes "--help".
        std::string flag = line.substr(line.find("--"));
        flag = flag.substr(0, flag.find(' '));
        EXPECT_NE(options.find(flag), std::string::npos) << flag;
      }
    }
    // Each variable the page names is in the one list `help environment` shows.
    std::istringstream vars(environment);
    for (std::string line; std::getline(vars, line);) {
      // A line made up solely of capitals, digits and underscores is a variable name, and anything
      // else is explanation. Empty lines need their own test, because find_first_not_of finds
      // nothing in them either and they would pass for names.
      if (line.empty() ||
          line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789") != std::string::npos)
        continue;
      // The line breaks on both sides demand a whole line, so a name cannot match as part of a
      // longer one.
      EXPECT_NE(everything.find("\n" + line + "\n"), std::string::npos) << line;
    }
    // Examples run the command the page is about.
    EXPECT_NE(sectionOf(page.text, "EXAMPLES").find(page.command), std::string::npos);
    // These two pages are exempt from having to mention HOME.
    if (page.name != "vorlane-cli-completion" && page.name != "vorlane-cli-version") {
      EXPECT_NE(environment.find("HOME"), std::string::npos);
    }
  }
  // Fixed names at several depths catch a change in how page names are formed, which the
  // comparisons above would follow without notice.
  for (const char* name : {"vorlane-cli", "vorlane-cli-get", "vorlane-cli-get-db-rules",
                           "vorlane-cli-accounts-view", "vorlane-cli-completion"})
    EXPECT_TRUE(built.count(std::string(name) + ".1")) << name;
  // The __complete command must not get a page.
  EXPECT_FALSE(built.count("vorlane-cli-__complete.1"));
}

TEST(ManPages, SettingsAndFilesOfACommandAreItsOwn) {
  std::map<std::string, std::string> byName;
  for (auto& page : expectedPages()) byName[page.name] = page.text;
  // The added line break lets a search for "\nNAME\n" also match a variable on the section's first
  // line.
  auto env = [&](const std::string& page) { return "\n" + sectionOf(byName[page], "ENVIRONMENT"); };
  auto files = [&](const std::string& page) { return sectionOf(byName[page], "FILES"); };
  EXPECT_NE(env("vorlane-cli-login").find("\nUSER_NAME\n"), std::string::npos);
  EXPECT_NE(env("vorlane-cli-login").find("VORLANE_READ_TIMEOUT"), std::string::npos);
  // The absence matters as much as the presence: login must not list KUBECONFIG, while setup must.
  // An unknown page name would give an empty text and pass this check, but the two checks before
  // it would fail.
  EXPECT_EQ(env("vorlane-cli-login").find("KUBECONFIG"), std::string::npos);
  EXPECT_NE(env("vorlane-cli-setup").find("KUBECONFIG"), std::string::npos);
  EXPECT_NE(env("vorlane-cli-setup").find("HELM_DRIVER"), std::string::npos);
  EXPECT_NE(env("vorlane-cli-start").find("DOCKER_HOST"), std::string::npos);
  EXPECT_NE(env("vorlane-cli-start").find("\nCLUSTER_NAME\n"), std::string::npos);
  EXPECT_NE(env("vorlane-cli-generate-db-config").find("VORLANE_SAMPLE_MYSQL_PASSWORD"),
            std::string::npos);
  EXPECT_NE(files("vorlane-cli-get-db-rules").find("~/.vorlane/accounts.yaml"), std::string::npos);
  EXPECT_NE(files("vorlane-cli-start").find("~/.vorlane/hosts"), std::string::npos);
  EXPECT_NE(sectionOf(byName["vorlane-cli-completion"], "EXAMPLES").find("completion bash"),
            std::string::npos);
  EXPECT_NE(sectionOf(byName["vorlane-cli"], "NAME").find("command-line client"),
            std::string::npos);
}

TEST(Help, UsageLinesNameThePositionalArguments) {
  // Square brackets mark optional arguments; a bare word such as dbAlias or type is required.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"get", "db-rules"}, "vorlane-cli get db-rules [dbAlias] [ruleID] [flags]"},
      {{"get", "projects"}, "vorlane-cli get projects [projectID] [flags]"},
      {{"delete", "db-schemas"}, "vorlane-cli delete db-schemas dbAlias [tableName] [flags]"},
      {{"generate", "db-rule"}, "vorlane-cli generate db-rule [path to config file] [flags]"},
      {{"accounts", "set"}, "vorlane-cli accounts set [accountID] [flags]"},
      {{"add", "database"}, "vorlane-cli add database type [flags]"},
      {{"logs"}, "vorlane-cli logs [replica-id] [flags]"},
  };
  for (const auto& [words, line] : cases) {
    auto args = words;
    args.push_back("--help");
    auto help = RunCli(args);
    EXPECT_EQ(help.exitCode, 0);
    // The heading before and the line break after the text force the whole usage line to match,
    // not just its beginning.
    EXPECT_NE(help.out.find("Usage:\n  " + line + "\n"), std::string::npos) << help.out;
  }
}

// Every variable named where the program reads the environment, from the sources.
std::set<std::string> variablesInSources() {
  // A line counts as reading the environment when it holds one of these calls or assignments. A
  // new helper that reads variables must be added here, or its names go unchecked.
  const std::regex reads(
      R"((getenv|\benv\(|envOr\(|envAny\(|secondsSetting\(|secondsFromEnv\(|samplePassword\(|BindEnv\(|\.env = |\.overrideVar = ))");
  // Takes each quoted name in capitals of at least two characters: getenv("DOCKER_HOST") yields
  // DOCKER_HOST. Matching goes line by line, so the name has to stand on the same line as the
  // call.
  const std::regex name(R"re("([A-Z][A-Z0-9_]+)")re");
  std::set<std::string> out;
  for (const char* dir : {"cmd", "lib"}) {
    for (const auto& e :
         fs::recursive_directory_iterator(std::string(VORLANE_SOURCE_DIR) + "/" + dir)) {
      if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
      std::istringstream in(ReadFileText(e.path()));
      for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, reads)) continue;
        // A line may name several variables, so each match is taken; group 1 is the name without
        // its quotes.
        for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it)
          out.insert((*it)[1]);
      }
    }
  }
  return out;
}

// Goes from the sources to the help text, so a variable added in the code without an entry in the
// help fails the test.
TEST(Help, EnvironmentListsEveryVariableReadWithItsMeaning) {
  auto help = RunCli({"help", "environment"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  auto found = variablesInSources();
  // If the patterns stopped matching the sources, the loop below would have nothing to check and
  // pass; this bound prevents that.
  ASSERT_GT(found.size(), 40u);
  for (const auto& var : found)
    EXPECT_NE(help.out.find("\n" + var + "\n    "), std::string::npos) << var << " missing";
  EXPECT_NE(help.out.find("\nVORLANE_READ_TIMEOUT\n    Seconds"), std::string::npos);
  EXPECT_NE(help.out.find("Default: 60."), std::string::npos);
  std::istringstream lines(help.out);
  // The limit is in bytes, so a character outside ASCII counts more than once.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // All three ways of asking for the topic must print the same text.
  EXPECT_EQ(RunCli({"environment"}).out, help.out);
  EXPECT_EQ(RunCli({"environment", "--help"}).out, help.out);
  // A topic, not a command: listed apart, and offered to no completion.
  auto root = RunCli({"--help"});
  EXPECT_NE(root.out.find("Additional help topics:\n  vorlane-cli environment "), std::string::npos)
      << root.out;
  for (const auto& line : helpBlock(root.out, "Available Commands"))
    EXPECT_FALSE(line.starts_with("environment")) << line;
}

TEST(Help, VersionCommandPrintsWhatTheFlagPrints) {
  auto flag = RunCli({"--version"});
  auto command = RunCli({"version"});
  EXPECT_EQ(command.exitCode, 0);
  // The version is written out here, in expectedPages and at the end of the package test, so all
  // three change with a release.
  EXPECT_EQ(command.out, "vorlane-cli version 0.21.5\n");
  EXPECT_EQ(command.out, flag.out);
}

// Sets nothing but the time limit and leaves the other options at their defaults.
ProcOptions bounded(std::chrono::seconds limit) {
  ProcOptions o;
  o.timeout = limit;
  return o;
}

// Builds the package, reads its control fields, installs it under a temporary root and compares
// the installed files with what the program and the build directory hold. Each step needs the
// result of the one before, hence the ASSERTs on the exit codes.
TEST(DebianPackage, InstallsWithDpkgIntoAScratchRoot) {
  TempDir tmp;
  auto packed =
      RunProcess(VORLANE_CPACK,
                 {"-G", "DEB", "--config", std::string(VORLANE_BUILD_DIR) + "/CPackConfig.cmake",
                  "-B", tmp.file("out")},
                 [] {
                   // Packing gets the longest limit, and it must also run in the build directory,
                   // which bounded cannot set.
                   auto o = bounded(std::chrono::seconds(240));
                   o.cwd = VORLANE_BUILD_DIR;
                   return o;
                 }());
  ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
  std::string deb;
  for (const auto& e : fs::directory_iterator(tmp.file("out")))
    if (e.path().extension() == ".deb") deb = e.path();
  // The exit code alone does not show that a .deb was written where the test looks for it.
  ASSERT_FALSE(deb.empty()) << packed.out;

  // Dependencies found from the linked libraries, plus the libcurl loaded at run time; the
  // C++ runtime is linked in whole (libyaml stays shared: Debian wants no embedded copy),
  // except in builds for the sanitizers, which want the shared runtime.
  auto depends =
      RunProcess("/usr/bin/dpkg-deb", {"-f", deb, "Depends"}, bounded(std::chrono::seconds(30)));
  ASSERT_EQ(depends.exitCode, 0) << depends.err;
  for (const char* lib : {"libc6", "libcurl4", "libyaml-0-2"})
    EXPECT_NE(depends.out.find(lib), std::string::npos) << lib << " in " << depends.out;
  for (const char* lib : {"libstdc++6", "libuuid1", "libspdlog", "libfmt"}) {
    // The cast to std::string compares the text; == on two char pointers would compare addresses.
    if (std::string(lib) == "libstdc++6" && !VORLANE_STATIC_RUNTIME_BUILD) continue;
    EXPECT_EQ(depends.out.find(lib), std::string::npos) << lib << " in " << depends.out;
  }

  const std::string root = tmp.file("root");
  // dpkg expects its database to exist. These directories and an empty status file describe a
  // system on which nothing is installed yet.
  for (const char* dir : {"var/lib/dpkg/updates", "var/lib/dpkg/info"})
    fs::create_directories(root + "/" + dir);
  WriteFileText(root + "/var/lib/dpkg/status", "");
  // --force-not-root lets an ordinary user install, and --force-depends is needed because the
  // empty root holds none of the libraries the package depends on. The log goes to /dev/null so
  // that the system's own log is left alone.
  auto installed = RunProcess(
      "/usr/bin/dpkg",
      {"--root=" + root, "--force-not-root", "--force-depends", "--log=/dev/null", "-i", deb},
      bounded(std::chrono::seconds(60)));
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  auto listed = RunProcess("/usr/bin/dpkg", {"--root=" + root, "-L", "vorlane-cli"},
                           bounded(std::chrono::seconds(30)));
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  std::set<std::string> files;
  // dpkg -L also lists the directories, which are left out here. The paths are relative to the
  // scratch root, so the root is put in front for the test but not stored.
  for (const auto& line : splitWords(listed.out))
    if (fs::is_regular_file(root + line)) files.insert(line);

  std::map<std::string, std::string> scripts = {
      {"/usr/share/bash-completion/completions/vorlane-cli", "bash"},
      {"/usr/share/zsh/vendor-completions/_vorlane-cli", "zsh"},
      {"/usr/share/fish/vendor_completions.d/vorlane-cli.fish", "fish"},
  };
  for (const auto& [path, shell] : scripts) {
    ASSERT_TRUE(files.count(path)) << path << "\n" << listed.out;
    // The shipped scripts must equal what the completion command prints now, so an outdated copy
    // fails.
    EXPECT_EQ(ReadFileText(root + path), RunCli({"completion", "--shell", shell}).out) << path;
  }
  // Pages compressed, one per command.
  size_t manPages = 0;
  for (const auto& f : files) {
    // The prefix covers the main page as well as the pages of the subcommands.
    if (f.rfind("/usr/share/man/man1/vorlane-cli", 0) != 0) continue;
    ++manPages;
    EXPECT_TRUE(f.ends_with(".1.gz")) << f;
  }
  EXPECT_EQ(manPages, expectedPages().size());
  ASSERT_TRUE(files.count("/usr/share/man/man1/vorlane-cli-get.1.gz"));
  // -dc writes the unpacked page to standard output and leaves the installed file in place.
  auto page = RunProcess("/bin/gzip", {"-dc", root + "/usr/share/man/man1/vorlane-cli-get.1.gz"},
                         bounded(std::chrono::seconds(30)));
  EXPECT_EQ(page.out, ReadFileText(std::string(VORLANE_MAN_DIR) + "/vorlane-cli-get.1"));
  const std::string doc = "/usr/share/doc/vorlane-cli/";
  for (const char* name : {"README.md", "copyright", "changelog.gz"})
    EXPECT_TRUE(files.count(doc + name)) << name << "\n" << listed.out;
  // The sum is the program itself, three completion scripts, the manual pages and three documents.
  // A file that is packed by accident therefore fails the test, and a file added on purpose has to
  // be counted here.
  EXPECT_EQ(files.size(), 1 + scripts.size() + manPages + 3) << listed.out;
  auto description = RunProcess("/usr/bin/dpkg-deb", {"-f", deb, "Description"},
                                bounded(std::chrono::seconds(30)));
  // More than 30 words means that a long description follows the one-line summary.
  EXPECT_GT(splitWords(description.out).size(), 30u) << description.out;

  // A Debian maintainer's check: no error and no warning. Informational tags
  // (spellings of the program's own messages, build hardening) are allowed.
  if (fs::exists("/usr/bin/lintian")) {
    // --fail-on makes errors and warnings show in the exit code. The searches after it look for
    // the same two levels in the printed tags.
    auto lint = RunProcess("/usr/bin/lintian", {"--fail-on", "error,warning", deb},
                           bounded(std::chrono::seconds(240)));
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out.find("\nE: "), std::string::npos) << lint.out;
    EXPECT_EQ(lint.out.find("\nW: "), std::string::npos) << lint.out;
  }

  ASSERT_TRUE(files.count("/usr/bin/vorlane-cli"));
  // Runs the installed binary directly, without changing the root, so it loads its shared
  // libraries from the system and not from the scratch directory.
  auto version =
      RunProcess(root + "/usr/bin/vorlane-cli", {"--version"}, bounded(std::chrono::seconds(30)));
  EXPECT_EQ(version.out, "vorlane-cli version 0.21.5\n");
}

}  // namespace
}  // namespace vorlane::testing
