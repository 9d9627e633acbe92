// The completion protocol: the shell scripts call the program's hidden
// "__complete" entry with the words typed so far and the word being
// completed; it prints one candidate per line ("value" or "value<TAB>help")
// and a last line ":<directive>". Every completion function runs in here.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "lib/cli/command.h"

namespace vorlane::cli {

// Handles "<prog> __complete <words...> <current>"; always exits 0.
int RunCompletion(Command& root, const std::vector<std::string>& words);

// Bounds every later RunCompletion: when the time is up the process offers
// nothing (directive NoFileComp) and ends at once, whatever it was waiting
// for. Zero means no bound. The bound is a SIGALRM timer.
void SetCompletionDeadline(std::chrono::milliseconds limit);

// Computes the candidates without printing them (tests and benchmarks).
Completions Complete(Command& root, const std::vector<std::string>& words);

// The completion scripts for the shells, for the program named `prog`.
std::string BashCompletionScript(const std::string& prog);
std::string ZshCompletionScript(const std::string& prog);
std::string FishCompletionScript(const std::string& prog);

}  // namespace vorlane::cli
