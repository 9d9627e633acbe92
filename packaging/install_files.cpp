// Writes the files installed beside the program, made from its own command
// tree: one manual page per command and the shells' completion scripts.
//   vorlane-cli-install-files <man dir> <completion dir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cmd/documentation.h"
#include "cmd/root.h"
#include "cmd/utils/log.h"
#include "lib/cli/complete.h"
#include "lib/cli/man.h"

namespace {

// Fills the two directories given on the command line from the command tree. main prepares the
// directories, then passes each generated text to writeFile, which tests the stream only after
// closing it so that errors in flushing buffered data count too. A failed file is reported and the
// others are still written, but the exit status becomes 1.
bool writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <man dir> <completion dir>\n", argv[0]);
    return 2;
  }
  vorlane::utils::SetLogSink(vorlane::utils::Sink::Discard);
  auto root = vorlane::cmd::GetRootCommand();
  const std::filesystem::path man = argv[1], completions = argv[2];
  std::error_code ec;
  // The manual directory is emptied first, so pages of removed commands do not linger; it must
  // hold nothing else. Errors in ec are not examined here: a missing directory shows when
  // writeFile cannot open its file.
  std::filesystem::remove_all(man, ec);
  std::filesystem::create_directories(man, ec);
  std::filesystem::create_directories(completions, ec);
  bool ok = true;
  const std::string prog = root->Name();
  for (const auto& page : vorlane::cli::ManPages(*root, prog + " " + vorlane::cmd::kVersion,
                                                 vorlane::cmd::ManualSections()))
    ok = writeFile(man / (page.name + ".1"), page.text) && ok;
  // writeFile stands left of && so that it runs even after an earlier failure.
  ok = writeFile(completions / prog, vorlane::cli::BashCompletionScript(prog)) && ok;
  ok = writeFile(completions / ("_" + prog), vorlane::cli::ZshCompletionScript(prog)) && ok;
  ok = writeFile(completions / (prog + ".fish"), vorlane::cli::FishCompletionScript(prog)) && ok;
  return ok ? 0 : 1;
}
