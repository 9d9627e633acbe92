/*
 * Builds the lists of environment variables and files that the help topic and the manual pages
 * show. Two sources are joined: variables bound to flags are gathered by walking the command tree,
 * and the rest come from fixed tables whose rows carry a mask of areas. areasOf gives a command
 * its own mask from its path, and a row is listed when the two masks share a bit. The root gets
 * every row. The lists are built on request from the tree as it then stands, so the commands must
 * be attached by that time.
 */
#include "cmd/documentation.h"

#include <cstdio>
#include <map>
#include <set>

#include "cmd/utils/helm/helm.h"
#include "lib/cli/help_parts.h"

namespace vorlane::cmd {

namespace {

// The parts of the platform a command reaches; each brings its settings.
enum Area : unsigned {
  // One bit each, so that a row or a command can combine several areas and a single & tells
  // whether they meet. For example, deploy has 1|2|16 = 19 and kNetwork is 2|8|4 = 14; they share
  // bit 2, so deploy lists the proxy variables. stop has 1|16 = 17, which shares nothing with 14.
  kEverywhere = 1u << 0,
  kServer = 1u << 1,   // the Vorlane server's HTTP API
  kCluster = 1u << 2,  // helm and the Kubernetes API
  kCharts = 1u << 3,   // chart downloads
  kEngine = 1u << 4,   // the Docker engine and the docker program
  kSamples = 1u << 5,  // sample connection strings of generated database configs
  kCompletion = 1u << 6,
};

// The def text is shown as written, so it may be a value or a phrase such as "none". An empty one
// makes the help topic leave out the Default line. The areas mask names every area whose commands
// read the variable.
struct Variable {
  const char* name;
  const char* meaning;
  const char* def;
  unsigned areas;
};

constexpr unsigned kNetwork = kServer | kCharts | kCluster;

// Every variable read other than through a flag. A new getenv() needs its row here.
const std::vector<Variable>& variables() {
  // Built once, on the first call, and shared from then on. The order of the rows is the order in
  // the help and the manual pages. A variable bound to a flag does not belong here: the two lists
  // are joined without looking for duplicates, so it would show up twice.
  static const std::vector<Variable> rows = {
      {"HOME",
       "The home directory: the state directory is $HOME/.vorlane, and the Docker and "
       "Kubernetes configurations are looked up below it.",
       "the home directory of the user in the password database", kEverywhere},
      {"NO_COLOR", "Any value but the empty one turns colours off.", "unset", kEverywhere},
      {"TERM", "\"dumb\" turns colours off.", "", kEverywhere},
      {"VORLANE_CONNECT_TIMEOUT",
       "Seconds to wait for a connection to the Vorlane server or a chart repository.", "10",
       kServer | kCharts},
      {"VORLANE_READ_TIMEOUT",
       "Seconds a request may wait for data before it fails (the Vorlane server, chart downloads, "
       "the Kubernetes API and the Docker engine; watches and followed logs are exempt) and a "
       "credential plugin may run; 0 waits without limit.",
       "60", kServer | kCharts | kCluster | kEngine},
      {"HTTP_PROXY", "Proxy for http:// addresses (http_proxy is read too).", "none", kNetwork},
      {"REQUEST_METHOD",
       "When set (the program runs as a CGI script), HTTP_PROXY is ignored, as it may come from "
       "a request header.",
       "unset", kNetwork},
      {"HTTPS_PROXY", "Proxy for https:// addresses (https_proxy is read too).", "none", kNetwork},
      {"NO_PROXY",
       "Comma-separated hosts, domains and address ranges reached without a proxy (no_proxy is "
       "read too); names under localhost always are.",
       "none", kNetwork},
      {"CURL_CA_BUNDLE", "File of CA certificates that server certificates are checked with.",
       "the system's", kServer | kCharts},
      {"SSL_CERT_FILE", "File of CA certificates, when CURL_CA_BUNDLE is not set.", "the system's",
       kServer | kCharts},
      {"SSL_CERT_DIR", "Directory of CA certificates.", "the system's", kServer | kCharts},
      {"VORLANE_CHART_REPO", "Address of the chart repository the charts are fetched from.",
       utils::kDefaultChartRepo, kCharts},
      {"VORLANE_HELM", "The helm program to run.", "helm, looked up in PATH", kCluster},
      {"VORLANE_CHART_MAX_BYTES",
       "Largest chart archive a download may bring, in bytes; a larger one fails and is removed.",
       "268435456 (256 MiB)", kCharts},
      {"VORLANE_DOCKER", "The docker program deploy runs.", "docker, looked up in PATH", kEngine},
      {"PATH", "Where helm and docker are looked up.", "", kCluster | kEngine},
      {"TMPDIR", "Where helm's private working directories are made.", "/tmp", kCluster},
      {"KUBECONFIG", "Kubernetes configuration files, separated by ':'.", "$HOME/.kube/config",
       kCluster},
      {"HELM_KUBECONTEXT", "The Kubernetes context to use.", "the configuration's current one",
       kCluster},
      {"HELM_NAMESPACE", "The namespace helm works in.", "the context's", kCluster},
      {"HELM_KUBETOKEN", "Bearer token for the Kubernetes API.", "the configuration's", kCluster},
      {"HELM_KUBEAPISERVER", "Address of the Kubernetes API server.", "the configuration's",
       kCluster},
      {"HELM_KUBECAFILE", "CA certificate file of the Kubernetes API server.",
       "the configuration's", kCluster},
      {"HELM_KUBETLS_SERVER_NAME", "Server name the API server's certificate is checked for.",
       "the server's host name", kCluster},
      {"HELM_KUBEINSECURE_SKIP_TLS_VERIFY", "\"true\" skips checking the API server's certificate.",
       "false", kCluster},
      {"HELM_KUBEASUSER", "User to impersonate at the Kubernetes API.", "none", kCluster},
      {"HELM_KUBEASGROUPS", "Comma-separated groups to impersonate.", "none", kCluster},
      {"HELM_DRIVER", "Where helm keeps release records (secret, configmap or memory).", "secret",
       kCluster},
      {"KUBERNETES_SERVICE_HOST",
       "With KUBERNETES_SERVICE_PORT, the API server inside a pod, used when no configuration "
       "file exists.",
       "", kCluster},
      {"KUBERNETES_SERVICE_PORT", "See KUBERNETES_SERVICE_HOST.", "", kCluster},
      {"KUBERNETES_MASTER", "Address of the API server when no configuration file exists.", "",
       kCluster},
      {"POD_NAMESPACE", "The namespace inside a pod.", "the service account's", kCluster},
      {"DOCKER_HOST", "Address of the Docker engine (unix://, tcp://, ...).",
       "unix:///var/run/docker.sock", kEngine},
      {"DOCKER_CONTEXT", "The Docker context whose engine is used.",
       "the one the Docker configuration names", kEngine},
      {"DOCKER_CONFIG", "Directory of the Docker configuration.", "$HOME/.docker", kEngine},
      {"DOCKER_CERT_PATH", "Directory of the client certificates for a TLS engine.",
       "the Docker configuration directory", kEngine},
      {"DOCKER_TLS_VERIFY", "Any value checks the engine's certificate.", "unset", kEngine},
      {"DOCKER_TLS", "Any value speaks TLS to a tcp:// engine without checking its certificate.",
       "unset", kEngine},
      {"DOCKER_API_VERSION", "The engine API version to speak.", "negotiated", kEngine},
      {"VORLANE_SAMPLE_MYSQL_PASSWORD",
       "Password shown in the sample MySQL connection string offered by generate db-config.",
       "changeme-123", kSamples},
      {"VORLANE_SAMPLE_POSTGRES_PASSWORD", "The same for PostgreSQL.", "changeme-pg-pass",
       kSamples},
      {"VORLANE_SAMPLE_SQLSERVER_PASSWORD", "The same for SQL Server.", "Changeme-Sql14", kSamples},
      {"VORLANE_COMPLETION_TIMEOUT",
       "Seconds a shell completion may take before it offers what it has.", "2", kCompletion},
      {"VORLANE_COMPLETION_CACHE",
       "Seconds the server's answers to completions are kept in the completion cache; 0 keeps "
       "none.",
       "0", kCompletion},
  };
  return rows;
}

// The same scheme as Variable: a file is listed for a command when their area masks share a bit.
// The path is text for the reader, with ~ and CLUSTER left as they are; nothing here opens it.
struct KeptFile {
  const char* path;
  const char* meaning;
  unsigned areas;
};

const std::vector<KeptFile>& keptFiles() {
  // No row carries kEverywhere, so a command that reaches no other area gets an empty file list.
  static const std::vector<KeptFile> rows = {
      {"~/.vorlane/accounts.yaml",
       "The signed-in accounts (server, user name, key) and the selected one; mode 0600.", kServer},
      {"~/.vorlane/accounts.lock", "Lock file that keeps two changes of the accounts apart.",
       kServer},
      {"~/.vorlane/hosts", "Host names of the default local cluster's containers, which they read.",
       kEngine},
      {"~/.vorlane/CLUSTER/hosts", "The same for the local cluster named CLUSTER.", kEngine},
      {"~/.vorlane/hosts.previous",
       "The hosts file as it was before its last change (cp it back over hosts to restore).",
       kEngine},
      {"~/.vorlane/hosts.lock", "Lock file that keeps two changes of the hosts file apart.",
       kEngine},
      {"~/.vorlane/completion-cache.json",
       "Server answers kept for shell completion (see VORLANE_COMPLETION_CACHE); mode 0600.",
       kCompletion},
      {"~/.kube/config", "The Kubernetes configuration (see KUBECONFIG).", kCluster},
      {"~/.docker/config.json",
       "The Docker configuration: the current context (see DOCKER_CONFIG).", kEngine},
  };
  return rows;
}

// The areas of each command, by the longest leading part of its path that is listed.
unsigned areasOf(const cli::Command& cmd) {
  // Keys are command names below the root, joined by one blank, and must match what Name()
  // returns. A command without a row here, and without a listed ancestor, documents only the
  // kEverywhere variables and no files, so a new command that reaches a server, a cluster or an
  // engine needs its row.
  static const std::map<std::string, unsigned> byPath = {
      {"get", kServer},
      {"generate", kServer},
      {"generate db-config", kServer | kSamples},
      {"delete", kServer},
      {"apply", kServer},
      {"login", kServer},
      {"accounts", kServer},
      {"logs", kServer},
      {"deploy", kServer | kEngine},
      {"setup", kCluster | kCharts},
      {"update", kCluster | kCharts},
      {"list", kCluster},
      {"inspect", kCluster},
      {"destroy", kCluster | kServer},
      {"add", kCluster | kCharts},
      {"remove", kCluster},
      {"start", kEngine},
      {"stop", kEngine},
      {"completion", kCompletion},
  };
  if (cmd.Parent() == nullptr) return ~0u;  // the program's own page names them all
  std::vector<std::string> words;
  // Climbs from the command to the root and puts each name in front, which leaves the words in the
  // order they are typed. The root's own name is left out.
  for (const cli::Command* c = &cmd; c->Parent() != nullptr; c = c->Parent())
    words.insert(words.begin(), c->Name());
  unsigned areas = kEverywhere;
  std::string path;
  for (const auto& w : words) {
    // The path grows by one word per round, and a listed path replaces the areas found so far
    // instead of adding to them. For "generate db-config", the first round gives 1|2 = 3 and the
    // second 1|2|32 = 35. That is why the longer key has to repeat kServer. An unlisted subcommand
    // keeps what its parent gave.
    path += (path.empty() ? "" : " ") + w;
    if (auto it = byPath.find(path); it != byPath.end()) areas = kEverywhere | it->second;
  }
  return areas;
}

// String defaults are quoted to set them off from numbers and other bare values. An empty default
// stays empty instead of becoming a pair of quotes, since callers take empty to mean that there is
// nothing to show.
std::string quotedDefault(const cli::Flag& f) {
  if (f.defaultValue.empty()) return "";
  return f.type == cli::FlagType::String ? "\"" + f.defaultValue + "\"" : f.defaultValue;
}

// The flag-bound variables of the commands from `cmd` down (or of `cmd`
// alone), each once: the flag's help, and the commands whose flag it sets.
std::vector<cli::ManEntry> flagVariables(cli::Command& cmd, bool below) {
  struct Use {
    cli::Flag flag;
    std::vector<std::string> commands;
  };
  // The map is sorted by variable name, so this list keeps the order in which the variables were
  // first met, and the output follows it.
  std::vector<std::string> order;
  std::map<std::string, Use> uses;
  auto note = [&](const cli::Flag& f, const std::string& where) {
    if (f.env.empty()) return;
    // Several commands may bind the same variable. The first flag met supplies the name, help and
    // default that are shown; later ones only add their command to the list, and the check below
    // keeps a command from being named twice.
    auto [it, fresh] = uses.try_emplace(f.env, Use{f, {}});
    if (fresh) order.push_back(f.env);
    auto& list = it->second.commands;
    if (std::find(list.begin(), list.end(), where) == list.end()) list.push_back(where);
  };
  // The lambda receives itself as an argument because a lambda held in an auto variable cannot
  // refer to itself by name in its own body.
  auto visit = [&](auto& self, cli::Command& c) -> void {
    // Drops the root's name and the blank after it: "vorlane-cli generate db-config" becomes
    // "generate db-config". The root itself is noted as the empty string, which the text below
    // relies on to recognise a flag of the whole program.
    std::string where = c.Parent() ? c.CommandPath().substr(c.Root().Name().size() + 1) : "";
    for (const auto& f : cli::OwnFlags(c)) note(f, where);
    // For a single command the inherited flags are added, as they can be given there too, and the
    // walk stops. When the walk goes down the tree, it collects each command's own flags, so a
    // flag of the root is noted under the root and not under every command.
    if (!below) {
      for (const auto& f : cli::InheritedFlags(c)) note(f, where);
      return;
    }
    for (auto* child : cli::VisibleCommands(c)) self(self, *child);
  };
  visit(visit, cmd);
  std::vector<cli::ManEntry> out;
  for (const auto& env : order) {
    const auto& use = uses[env];
    std::string meaning = use.flag.help + ", when --" + use.flag.name + " is not given";
    // True when the root alone binds the variable, as its path is the empty one. For a single
    // command the path is not empty, so neither suffix is added.
    const bool everywhere = use.commands.size() == 1 && use.commands[0].empty();
    if (everywhere) {
      meaning += " (every command)";
    } else if (below) {
      meaning += " (";
      // Two commands whose flag --host has the help "Server address" would give "Server address,
      // when --host is not given (get, logs)."
      for (size_t i = 0; i < use.commands.size(); ++i) meaning += (i ? ", " : "") + use.commands[i];
      meaning += ")";
    }
    meaning += ".";
    out.push_back({env, meaning, quotedDefault(use.flag)});
  }
  return out;
}

// Passing ~0u selects every row, as each has at least one bit set.
std::vector<cli::ManEntry> tableVariables(unsigned areas) {
  std::vector<cli::ManEntry> out;
  for (const auto& v : variables())
    if (v.areas & areas) out.push_back({v.name, v.meaning, v.def});
  return out;
}

}  // namespace

// The root has no parent and stands for the whole program, so its page lists the variables of all
// commands. Any other command gets its own and inherited flags first, then the table rows of its
// areas.
std::vector<cli::ManEntry> EnvironmentOf(cli::Command& cmd) {
  if (cmd.Parent() == nullptr) return AllEnvironment(cmd);
  auto out = flagVariables(cmd, false);
  for (auto& e : tableVariables(areasOf(cmd))) out.push_back(std::move(e));
  return out;
}

std::vector<cli::ManEntry> AllEnvironment(cli::Command& root) {
  auto out = flagVariables(root, true);
  for (auto& e : tableVariables(~0u)) out.push_back(std::move(e));
  return out;
}

// The default is left empty because a file has none. For the root the mask has all bits set, so
// every file is listed.
std::vector<cli::ManEntry> FilesOf(cli::Command& cmd) {
  std::vector<cli::ManEntry> out;
  const unsigned areas = areasOf(cmd);
  for (const auto& f : keptFiles())
    if (f.areas & areas) out.push_back({f.path, f.meaning, ""});
  return out;
}

namespace {

// Indented by four and cut at blanks to fit 80 columns.
std::string wrapped(const std::string& text) {
  // 76 columns of text plus the indent of four make 80.
  constexpr size_t kWidth = 76;
  std::string out, line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    // The 1 is the blank before the word: a line of 70 takes a word of 5 (76) but not one of 6
    // (77). A word longer than the width is never cut; it gets a line of its own that runs past
    // the edge.
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out += "    " + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  // The loop writes a line only when the next word does not fit, so the last one is still held
  // here. Empty text gives no line at all.
  if (!line.empty()) out += "    " + line + "\n";
  return out;
}

}  // namespace

// Hands over the two functions, not their results, so the lists are worked out for each command
// when its page is made.
cli::ManSections ManualSections() { return {EnvironmentOf, FilesOf}; }

std::unique_ptr<cli::Command> environmentTopic(cli::Command& root) {
  auto cmd = std::make_unique<cli::Command>("environment");
  cmd->Short("Environment variables that can be used with " + root.Name()).Topic();
  // Made when shown: walking every command's flags costs more than the rest of a start.
  cmd->LongFrom([](cli::Command& self) {
    // The root is reached through self, so the stored function holds no reference to the parameter
    // of environmentTopic.
    cli::Command& root = self.Root();
    std::string text = "Environment variables that " + root.Name() +
                       " reads.\nA variable bound to a flag is used when the flag is not "
                       "given; an empty value\ncounts as unset.\n";
    for (const auto& e : AllEnvironment(root)) {
      // Each entry is a blank line, the name at the left edge, then the indented meaning and, if
      // there is one, the default.
      text += "\n" + e.name + "\n" + wrapped(e.meaning);
      if (!e.def.empty()) text += wrapped("Default: " + e.def + ".");
    }
    return text;
  });
  // Running the topic as a command prints the same text that its help shows.
  cmd->Run([](cli::Command& self, const std::vector<std::string>&) -> Status {
    std::fwrite(self.LongHelp().data(), 1, self.LongHelp().size(), stdout);
    // Output may still sit in the stdio buffer, where a full disk or a closed pipe goes unnoticed.
    // The flush brings such an error out, so the command can fail instead of reporting success.
    return std::fflush(stdout) == 0 ? Ok() : Fail("cannot write to standard output");
  });
  return cmd;
}

// The name and version are read from the root when the command runs, so a version text set after
// this call is still the one printed.
std::unique_ptr<cli::Command> versionCommand(cli::Command& root) {
  auto cmd = std::make_unique<cli::Command>("version");
  cmd->Short("Print the version of " + root.Name());
  cmd->Run([](cli::Command& self, const std::vector<std::string>&) -> Status {
    // The very line --version prints.
    std::string line = self.Root().Name() + " version " + self.Root().VersionText() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return std::fflush(stdout) == 0 ? Ok() : Fail("cannot write to standard output");
  });
  return cmd;
}

}  // namespace vorlane::cmd
