#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cmd/modules/operations/format.h"
#include "cmd/modules/operations/operations.h"
#include "cmd/utils/clock/clock.h"
#include "cmd/utils/credentials.h"
#include "cmd/utils/file/file.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/input/direct.h"
#include "cmd/utils/input/input.h"
#include "cmd/utils/log.h"
#include "cmd/utils/login.h"
#include "cmd/utils/paths.h"
#include "cmd/utils/spec_file.h"
#include "lib/term/term.h"

namespace vorlane::modules::operations {

using utils::LogError;
using utils::LogInfo;

namespace {

constexpr const char* kSchemaQuestion =
    "Changing the schema can cause data loss (this option will be applied to all resources of "
    "type db-schema).\n Are you sure you want to continue?";

// The size test comes first because the subtraction is unsigned: for "a.y" and ".yaml" it would
// wrap around and compare would throw.
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string metaValue(const model::SpecObject& o, const std::string& key) {
  auto it = o.Meta.find(key);
  return it == o.Meta.end() ? "" : it->second;
}

// "done of total" on a terminal's standard error; silent elsewhere. The line
// is cleared before each object so log entries never land on it.
class Progress {
 public:
  explicit Progress(size_t total)
      : total_(total), on_(total > 1 && term::Streams::Get().IsTerminal(term::Stream::Err)) {}
  // Clearing on destruction also covers an early return, so an error does not leave a stale
  // counter on the terminal.
  ~Progress() { clear(); }
  void clear() {
    if (shown_) std::fputs("\r\033[K", stderr), std::fflush(stderr), shown_ = false;
  }
  void done(size_t n) {
    // Off for zero or one object, where a counter would tell nothing.
    if (!on_) return;
    std::fprintf(stderr, "\r\033[Kapplied %zu of %zu", n, total_);
    std::fflush(stderr);
    shown_ = true;
  }

 private:
  size_t total_;
  bool on_;
  bool shown_ = false;
};

// State of one apply command, carried across its files. attempts counts the first try as well, and
// force can change from false to true on the way.
struct Run {
  utils::SignedIn session;
  bool force = false;
  std::chrono::nanoseconds delay{0};
  long long attempts = 1;
  bool dryRun = false;
  bool warnedForce = false;

  Status applyObject(const model::SpecObject& o, const std::string* fileName) {
    // A dry run shows schema objects as a yes would send them: nothing risky happens.
    bool unanswered = false;
    if (o.Type == "db-schema" && !force && !dryRun) {
      auto yes = input::AskConfirmDirect(kSchemaQuestion, false);
      // A yes is remembered in force, so later db-schema objects of this run, in other files too,
      // go through without a question. A no is not remembered: the next such object asks again.
      if (yes) force = *yes;
      unanswered = !yes && input::Unanswerable(yes.error());
    }
    if (o.Type == "db-schema" && !force && !dryRun) {
      LogInfo("Skipping the resource (db-schema) having meta " + FormatMeta(o.Meta));
      // A script would otherwise not learn why its schema never arrives.
      if (unanswered && !warnedForce) {
        utils::LogWarn(
            "The schema question got no answer (the input is not a terminal and has ended): "
            "--force applies db-schema objects without asking");
        warnedForce = true;
      }
      // Skipping counts as success, so the objects after it are still applied; the delay below is
      // not spent on it.
      return Ok();
    }
    const std::string id = metaValue(o, "id");
    // With --retry 1, attempts is 2: the first failure is logged and tried again, the second meets
    // attempt >= attempts and is returned. There is no pause between tries.
    for (long long attempt = 1;; ++attempt) {
      auto applied = dryRun ? ShowSpecRequest(session.account, o)
                            : ApplySpec(session.token, session.account, o);
      if (applied) break;
      std::string message =
          fileName ? "Unable to apply file (" + *fileName + ") spec object with id (" + id +
                         ") type (" + o.Type + ")"
                   : "Unable to apply spec object with id (" + id + ") type (" + o.Type + ")";
      Error err = LogError(message, applied.error());
      if (attempt >= attempts) return Fail(err);
      LogInfo("Retrying spec object with id (" + id + ") and type (" + o.Type + ")");
    }
    // The pause follows a successful send, the last object's included, which keeps the distance to
    // the first object of the next file.
    if (delay.count() > 0 && !dryRun) clock::Clock().SleepUntil(clock::Clock().Now() + delay);
    return Ok();
  }

  Status applyFile(const std::string& path, const std::string* fileName) {
    auto objects = utils::ReadSpecObjectsFromFile(path);
    if (!objects) return Fail(LogError("Unable to read spec objects from file", objects.error()));
    // A total of 0 switches the counter off, so a dry run shows its requests without it.
    Progress progress(dryRun ? 0 : objects->size());
    for (size_t i = 0; i < objects->size(); ++i) {
      progress.clear();
      // The first failure leaves the file at once; objects applied before it stay applied.
      VORLANE_TRY(applyObject((*objects)[i], fileName));
      progress.done(i + 1);
    }
    return Ok();
  }
};

// Both branches yield a session with an account, but the dry run's token is empty, so it can serve
// to build a request and not to send one.
Result<utils::SignedIn> signIn(bool dryRun) {
  constexpr const char* kNoLogin = "Couldn't get account details or login token";
  if (dryRun) {
    // The account's address without signing in: a dry run reaches no server.
    auto account = utils::getSelectedAccount();
    if (!account) return Fail(LogError(kNoLogin, account.error()));
    // Reading the account can succeed with nothing selected, hence the separate check of the id.
    if (account->ID.empty())
      return Fail(LogError(kNoLogin, Error("no stored account is selected")));
    return utils::SignedIn{std::move(*account), ""};
  }
  auto session = utils::LoginWithSelectedAccount();
  if (!session) return Fail(LogError(kNoLogin, session.error()));
  return session;
}

constexpr utils::FlagRow<ApplyOptions> kFlags[] = {
    {utils::Bind<&ApplyOptions::delay>,
     {.name = "delay",
      .def = "0",
      .help = "Adds a delay between 2 subsequent request made by vorlane cli to vorlane"}},
    {utils::Bind<&ApplyOptions::force>,
     {.name = "force",
      .def = "false",
      .help = "Doesn't show warning prompts if some risky changes are made to the config"}},
    {utils::Bind<&ApplyOptions::path>,
     {.name = "file",
      .shorthand = 'f',
      .help = "Path to the resource yaml file or directory",
      .env = "FILE"}},
    {utils::Bind<&ApplyOptions::retry>,
     {.name = "retry",
      .shorthand = 'r',
      .def = "1",
      .help = "Number of retries in case of failure"}},
    {utils::Bind<&ApplyOptions::dryRun>,
     {.name = "dry-run",
      .def = "false",
      .help = "Prints the request of each object (method, URL, JSON body) and sends nothing, "
              "not even the sign-in"}},
};

}  // namespace

Result<ApplyOptions> ApplyOptionsFromRegistry(const std::vector<std::string>& args) {
  ApplyOptions opts;
  utils::FillOptions(opts, kFlags);
  if (opts.path.empty() && !args.empty()) opts.path = args[0];
  if (opts.path.empty()) return Fail("provide the path for spec file or directory using -f flag");
  return opts;
}

Status RunApply(const ApplyOptions& opts) {
  const std::string& path = opts.path;
  Run run;
  run.force = opts.force;
  run.delay = opts.delay;
  // A negative count would never run out; it means no further attempts.
  run.attempts = std::max(opts.retry, 0LL) + 1;
  run.dryRun = opts.dryRun;

  // A regular file is read as one whatever its name ("config.yml" is no directory); URLs
  // and .yaml paths are files too.
  auto info = file::File().Stat(path);
  // A failed Stat, as for a URL, only makes this false; the tests on the next line can still
  // choose the file path.
  bool regularFile = info && !file::File().IsDir(*info);
  if (opts.asFile || regularFile || endsWith(path, ".yaml") || utils::IsStandardInput(path)) {
    VORLANE_TRY_ASSIGN(run.session, signIn(run.dryRun));
    return run.applyFile(path, nullptr);
  }

  // The names listed below are relative, so the process moves into the directory before they are
  // listed and read. It does not move back, so relative paths used later in the process resolve
  // from there.
  if (chdir(path.c_str()) != 0)
    return Fail(
        LogError("Unable to switch to directory " + path, Error(std::strerror(errno), errno)));
  auto files = utils::ListFileNames(".");
  if (!files) return Fail(LogError("Unable to fetch config files from " + path, files.error()));
  // Signing in waits until the directory has been entered and listed, so a wrong path fails
  // without a login.
  VORLANE_TRY_ASSIGN(run.session, signIn(run.dryRun));
  for (const auto& name : *files) {
    // The listing holds other names as well; only those ending in ".yaml" are read, so "a.yml" is
    // passed over here although it is accepted when named directly.
    if (!endsWith(name, ".yaml")) continue;
    VORLANE_TRY(run.applyFile(name, &name));
  }
  return Ok();
}

std::unique_ptr<cli::Command> ApplyCommand() {
  auto cmd = std::make_unique<cli::Command>("apply");
  cmd->Short("Applies a config file or directory");
  utils::DeclareFlags(*cmd, kFlags);
  cmd->Run([](cli::Command&, const std::vector<std::string>& args) -> Status {
    VORLANE_TRY_ASSIGN(auto opts, ApplyOptionsFromRegistry(args));
    return RunApply(opts);
  });
  return cmd;
}

}  // namespace vorlane::modules::operations
