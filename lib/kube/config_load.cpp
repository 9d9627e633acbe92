// Finding, merging and resolving kubeconfig files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "lib/core/strings.h"
#include "lib/kube/config.h"

namespace vorlane::kube {

namespace {

// Holds the token, ca.crt and namespace files that Kubernetes mounts into a pod. The trailing
// slash matters, because file names are appended to it directly.
constexpr const char* kServiceAccountDir = "/var/run/secrets/kubernetes.io/serviceaccount/";

// An unset variable and one set to nothing both give an empty string, so callers of this treat the
// two alike, as not given.
std::string envOr(const Getenv& env, const std::string& name) {
  auto v = env(name);
  return v ? *v : std::string();
}

// Whole file; nullopt for a file that does not exist.
Result<std::optional<std::string>> readIfExists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR comes up when a parent in the path is a plain file. It counts as missing, so
    // LoadConfig goes on to the next path, while other failures, such as a directory without
    // search permission, stop the whole load.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return Fail("error loading config file \"" + path + "\": " + std::strerror(errno), errno);
  }
  // An ifstream can open a directory on Linux and fail only when read, which would pass for an
  // empty file, so directories are turned into an error before the open.
  if (S_ISDIR(st.st_mode))
    return Fail("error loading config file \"" + path + "\": read " + path + ": is a directory",
                EISDIR);
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return Fail("error loading config file \"" + path + "\": " + std::strerror(errno), errno);
  std::ostringstream text;
  text << in.rdbuf();
  return std::optional<std::string>(text.str());
}

// Opens the file and reads nothing from it. The reason is written only on failure, so it has
// meaning only after a false return.
bool canRead(const std::string& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (in) return true;
  *why = "open " + path + ": " + std::strerror(errno);
  return false;
}

// Go's strconv.ParseBool.
std::optional<bool> parseBool(const std::string& text) {
  // The spellings are matched exactly: "True" is accepted, "tRUE" and "yes" give nullopt.
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"})
    if (text == t) return true;
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"})
    if (text == f) return false;
  return std::nullopt;
}

std::string trimmed(std::string s) {
  const char* ws = " \t\r\n";
  // For a string of blanks only, find_first_not_of returns npos and everything is erased. The next
  // search then also returns npos, and npos + 1 wraps to 0, which is a valid erase position in an
  // empty string.
  s.erase(0, s.find_first_not_of(ws));
  s.erase(s.find_last_not_of(ws) + 1);
  return s;
}

// The problems of the chosen user and cluster, as client-go words them.
std::vector<std::string> validate(const std::string& userName, const User& u,
                                  const std::string& clusterName, const Cluster& c) {
  // Checks do not stop at the first hit, so one error can list several problems. Resolve fails on
  // a list with even one entry, including the messages that say one value will override another.
  std::vector<std::string> problems;
  std::string why;
  // A token and a token file count as one method, so having both is allowed; Authenticator::Get
  // prefers the file and can fall back to the token.
  bool hasToken = !u.token.empty() || !u.tokenFile.empty();
  bool hasBasic = !u.username.empty() || !u.password.empty();
  if (hasToken && hasBasic)
    problems.push_back("more than one authentication method found for " + userName +
                       "; found [token basicAuth], only one is allowed");
  // A path and inline data count alike, so a certificate given by path and a key given as data
  // form a complete pair.
  bool hasCert = !u.clientCertificate.empty() || !u.clientCertificateData.empty();
  bool hasKey = !u.clientKey.empty() || !u.clientKeyData.empty();
  if (!u.clientCertificate.empty() && !u.clientCertificateData.empty())
    problems.push_back("client-cert-data and client-cert are both specified for " + userName +
                       ". client-cert-data will override.");
  if (!u.clientKey.empty() && !u.clientKeyData.empty())
    problems.push_back("client-key-data and client-key are both specified for " + userName +
                       "; client-key-data will override");
  if (hasCert && !hasKey)
    problems.push_back("client-key-data or client-key must be specified for " + userName +
                       " to use the clientCert authentication method.");
  if (hasKey && !hasCert)
    problems.push_back("client-cert-data or client-cert must be specified for " + userName +
                       " to use the clientCert authentication method.");
  // The condition runs canRead first, so the reason is filled in before the message that uses it
  // is built.
  if (!u.clientCertificate.empty() && !canRead(u.clientCertificate, &why))
    problems.push_back("unable to read client-cert " + u.clientCertificate + " for " + userName +
                       " due to " + why);
  if (!u.clientKey.empty() && !canRead(u.clientKey, &why))
    problems.push_back("unable to read client-key " + u.clientKey + " for " + userName +
                       " due to " + why);
  if (u.exec) {
    const ExecConfig& e = *u.exec;
    if (e.command.empty())
      problems.push_back("command must be specified for " + userName +
                         " to use exec authentication plugin");
    if (e.apiVersion.empty())
      problems.push_back("apiVersion must be specified for " + userName +
                         " to use exec authentication plugin");
    // Only v1 must state the mode. With v1beta1 an empty mode passes here, and the authenticator
    // later reads it as IfAvailable.
    if (e.interactiveMode.empty() && e.apiVersion == "client.authentication.k8s.io/v1")
      problems.push_back("interactiveMode must be specified for " + userName +
                         " to use exec authentication plugin");
    if (!e.interactiveMode.empty() && e.interactiveMode != "Never" &&
        e.interactiveMode != "IfAvailable" && e.interactiveMode != "Always")
      problems.push_back("invalid interactiveMode for " + userName + ": \"" + e.interactiveMode +
                         "\"");
    if (u.authProvider)
      problems.push_back("authProvider cannot be provided in combination with an exec plugin for " +
                         userName);
  }
  // Groups, a uid or extras only qualify an impersonated user, so as-groups without as is refused.
  // Overrides are already applied, so groups from HELM_KUBEASGROUPS fall under the same rule.
  if ((!u.impersonateUID.empty() || !u.impersonateGroups.empty() || !u.impersonateExtra.empty()) &&
      u.impersonate.empty())
    problems.push_back("requesting uid, groups or user-extra for " + userName +
                       " without impersonating a user");
  if (!c.certificateAuthority.empty() && !c.certificateAuthorityData.empty())
    problems.push_back(
        "certificate-authority-data and certificate-authority are both specified for " +
        clusterName + ". certificate-authority-data will override.");
  if (!c.certificateAuthority.empty() && !canRead(c.certificateAuthority, &why))
    problems.push_back("unable to read certificate-authority " + c.certificateAuthority + " for " +
                       clusterName + " due to " + why);
  if (c.insecureSkipTLSVerify &&
      (!c.certificateAuthority.empty() || !c.certificateAuthorityData.empty()))
    problems.push_back(
        "insecure-skip-tls-verify is set for " + clusterName +
        ": specifying a root certificates file with the insecure flag is not allowed");
  return problems;
}

// scheme://host[:port][/prefix]: a bare host means http, query and fragment go.
std::string normalizeServer(std::string server) {
  if (server.find("://") == std::string::npos) server = "http://" + server;
  server = server.substr(0, server.find_first_of("?#"));
  while (server.size() > 1 && server.back() == '/') server.pop_back();
  return server;
}

bool isHTTPS(const std::string& server) { return ToLower(server.substr(0, 8)) == "https://"; }

}  // namespace

Getenv ProcessEnv() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    // Unset stays distinct from set but empty. The value is copied at once, because a later change
    // to the environment may overwrite what getenv points to.
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

std::vector<std::string> ConfigFiles(const Getenv& env) {
  std::vector<std::string> out;
  std::string list = envOr(env, "KUBECONFIG");
  if (list.empty()) {
    std::string home = envOr(env, "HOME") + "/.kube/";
    struct stat st {};
    // The errno test must come directly after the first stat, before the second call can change
    // it. If neither file exists the usual config path is still returned, and LoadConfig skips it
    // as missing.
    bool legacyOnly = ::stat((home + "config").c_str(), &st) != 0 && errno == ENOENT &&
                      ::stat((home + ".kubeconfig").c_str(), &st) == 0;
    out.push_back(home + (legacyOnly ? ".kubeconfig" : "config"));
    return out;
  }
  std::set<std::string> seen;
  for (auto& entry : SplitString(list, ':')) {
    // "a::b:a" yields a, b. The order must be kept, since MergeConfig lets the earlier file win.
    if (entry.empty() || !seen.insert(entry).second) continue;
    out.push_back(entry);
  }
  return out;
}

Result<Config> LoadConfig(const Getenv& env) {
  Config merged;
  merged.searched = ConfigFiles(env);
  for (const auto& path : merged.searched) {
    auto text = readIfExists(path);
    if (!text) return Fail(text.error());
    // A missing file is no error: its path stays in searched but is not added to files.
    if (!*text) continue;
    auto one = ParseConfig(**text, path);
    if (!one) return Fail(one.error());
    MergeConfig(merged, std::move(*one));
  }
  return merged;
}

Overrides HelmOverrides(const Getenv& env) {
  Overrides o;
  o.context = envOr(env, "HELM_KUBECONTEXT");
  o.ns = envOr(env, "HELM_NAMESPACE");
  o.token = envOr(env, "HELM_KUBETOKEN");
  o.server = envOr(env, "HELM_KUBEAPISERVER");
  o.caFile = envOr(env, "HELM_KUBECAFILE");
  o.tlsServerName = envOr(env, "HELM_KUBETLS_SERVER_NAME");
  // A value that parseBool does not know counts as false and raises no error.
  if (auto insecure = env("HELM_KUBEINSECURE_SKIP_TLS_VERIFY"))
    o.insecure = parseBool(*insecure).value_or(false);
  o.impersonate = envOr(env, "HELM_KUBEASUSER");
  std::string groups = envOr(env, "HELM_KUBEASGROUPS");
  // Outer commas and blanks go; the parts are kept as written.
  size_t first = groups.find_first_not_of(", "), last = groups.find_last_not_of(", ");
  // For ", a,b," first is 2 and last is 4, so "a,b" is split into a and b. A value of only commas
  // and blanks gives npos and leaves the list empty.
  if (first != std::string::npos)
    o.impersonateGroups = SplitString(groups.substr(first, last - first + 1), ',');
  return o;
}

Result<ClientConfig> Resolve(const Config& config, const Overrides& overrides) {
  ClientConfig out;
  out.searched = config.searched;
  std::string name = overrides.context.empty() ? config.currentContext : overrides.context;
  std::string userName, clusterName;
  // Without a context name the cluster and user stay empty, and only the overrides can fill them.
  if (!name.empty()) {
    auto ctx = config.contexts.find(name);
    if (ctx == config.contexts.end()) {
      if (!overrides.context.empty()) return Fail("context \"" + name + "\" does not exist");
      return Fail("invalid configuration: context was not found for specified context: " + name);
    }
    out.contextName = name;
    out.ns = ctx->second.ns;
    clusterName = ctx->second.cluster;
    userName = ctx->second.user;
    if (auto c = config.clusters.find(clusterName); c != config.clusters.end())
      out.cluster = c->second;
    if (auto u = config.users.find(userName); u != config.users.end()) out.user = u->second;
  }

  Cluster& c = out.cluster;
  User& u = out.user;
  if (!overrides.server.empty()) {
    c.server = overrides.server;
    // The kubeconfig's name belonged to the server just replaced, and checking the new server's
    // certificate against it would fail.
    if (overrides.tlsServerName.empty()) c.tlsServerName.clear();
  }
  if (!overrides.tlsServerName.empty()) c.tlsServerName = overrides.tlsServerName;
  // The CA and the insecure flag are replaced together. A CA file alone also switches off an
  // insecure flag from the kubeconfig; the flag alone empties the CA, which validate would
  // otherwise refuse beside it.
  if (!overrides.caFile.empty() || overrides.insecure) {
    c.certificateAuthority = overrides.caFile;
    c.certificateAuthorityData.clear();
    c.insecureSkipTLSVerify = overrides.insecure;
  }
  // A token file of the kubeconfig still wins over this token while it can be read.
  if (!overrides.token.empty()) u.token = overrides.token;
  if (!overrides.impersonate.empty()) u.impersonate = overrides.impersonate;
  if (!overrides.impersonateGroups.empty()) u.impersonateGroups = overrides.impersonateGroups;

  // What is checked is what will be used: the kubeconfig with the overrides.
  auto problems = validate(userName, u, clusterName, c);
  if (!problems.empty()) {
    std::string text = "invalid configuration: ";
    for (size_t i = 0; i < problems.size(); ++i) text += (i ? ", " : "") + problems[i];
    return Fail(text);
  }
  if (!overrides.ns.empty()) out.ns = overrides.ns;
  // The namespace comes from the override, then the context, then this default.
  if (out.ns.empty()) out.ns = "default";

  if (c.server.empty()) {
    // Tells LoadClientConfig that neither the context nor an override named a server, so the pod's
    // service account may be tried.
    out.defaulted = true;
    c.server = "http://localhost:8080";
  }
  // Only out.server is normalized; the cluster record keeps the address as written.
  out.server = normalizeServer(c.server);
  // Credentials never travel in the clear.
  if (!isHTTPS(out.server)) out.user = User{};
  return out;
}

Result<ClientConfig> LoadClientConfig(const Getenv& env) {
  auto config = LoadConfig(env);
  if (!config) return Fail(config.error());
  auto overrides = HelmOverrides(env);
  auto resolved = Resolve(*config, overrides);
  // Failures and configurations that name a server end here, so an explicit server always wins
  // over the service account.
  if (!resolved || !resolved->defaulted) return resolved;
  // Inside a pod with no kubeconfig: the service account of the pod.
  std::string host = envOr(env, "KUBERNETES_SERVICE_HOST"),
              port = envOr(env, "KUBERNETES_SERVICE_PORT");
  std::string token = std::string(kServiceAccountDir) + "token";
  if (host.empty() || port.empty() || ::access(token.c_str(), R_OK) != 0) {
    // Replaces only the address. The user is already empty, because the default address is plain
    // http, and defaulted stays true.
    if (auto master = env("KUBERNETES_MASTER"); master && !master->empty())
      resolved->server = normalizeServer(*master);
    return resolved;
  }
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  resolved->server = "https://" + host + ":" + port;
  resolved->cluster.server = resolved->server;
  resolved->cluster.certificateAuthority = std::string(kServiceAccountDir) + "ca.crt";
  resolved->user = User{};
  resolved->user.tokenFile = token;
  if (overrides.ns.empty()) {
    // POD_NAMESPACE comes before the mounted namespace file. If neither gives a name, the one set
    // by Resolve stays.
    if (auto podNs = env("POD_NAMESPACE"); podNs && !podNs->empty()) {
      resolved->ns = *podNs;
    } else if (std::ifstream in(std::string(kServiceAccountDir) + "namespace"); in) {
      std::ostringstream text;
      text << in.rdbuf();
      if (auto ns = trimmed(text.str()); !ns.empty()) resolved->ns = ns;
    }
  }
  resolved->defaulted = false;
  return resolved;
}

}  // namespace vorlane::kube
