// Reading one kubeconfig file into the records of config.h.
#include <nlohmann/json.hpp>

#include "lib/kube/base64.h"
#include "lib/kube/config.h"
#include "lib/yaml/yaml.h"

namespace vorlane::kube {

namespace {

using nlohmann::json;

// Field access with errors that say where in the file the bad value sits.
class Reader {
 public:
  Reader(const std::string& path) : path_(path), dir_(directoryOf(path)) {}

  Error fail(const std::string& where, const std::string& what) const {
    return Error("error loading config file \"" + path_ + "\": " + where + ": " + what);
  }

  Result<std::string> str(const json& obj, const char* key, const std::string& where) const {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::string();
    if (!it->is_string()) return std::unexpected(fail(where + "." + key, "expected a string"));
    return it->get<std::string>();
  }

  Result<bool> flag(const json& obj, const char* key, const std::string& where) const {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return false;
    if (!it->is_boolean()) return std::unexpected(fail(where + "." + key, "expected true or false"));
    return it->get<bool>();
  }

  Result<std::string> data(const json& obj, const char* key, const std::string& where) const {
    auto text = str(obj, key, where);
    if (!text || text->empty()) return text;
    auto bytes = DecodeBase64(*text);
    if (!bytes) return std::unexpected(fail(where + "." + key, "illegal base64 data"));
    return *bytes;
  }

  Result<std::string> filePath(const json& obj, const char* key, const std::string& where) const {
    auto text = str(obj, key, where);
    if (!text) return text;
    return resolve(*text);
  }

  Result<std::vector<std::string>> strings(const json& obj, const char* key,
                                           const std::string& where) const {
    std::vector<std::string> out;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return out;
    if (!it->is_array()) return std::unexpected(fail(where + "." + key, "expected a list"));
    for (const auto& v : *it) {
      if (!v.is_string()) return std::unexpected(fail(where + "." + key, "expected a list of strings"));
      out.push_back(v.get<std::string>());
    }
    return out;
  }

  // Relative to the file's own directory.
  std::string resolve(const std::string& p) const {
    if (p.empty() || p.front() == '/') return p;
    return dir_ + p;
  }

 private:
  static std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }

  std::string path_;
  std::string dir_;
};

#define KUBE_GET(var, expr)               \
  auto var = (expr);                      \
  if (!var) return Fail(var.error())

Result<Cluster> readCluster(const Reader& r, const json& c, const std::string& where) {
  Cluster out;
  KUBE_GET(server, r.str(c, "server", where));
  KUBE_GET(tlsName, r.str(c, "tls-server-name", where));
  KUBE_GET(insecure, r.flag(c, "insecure-skip-tls-verify", where));
  KUBE_GET(ca, r.filePath(c, "certificate-authority", where));
  KUBE_GET(caData, r.data(c, "certificate-authority-data", where));
  KUBE_GET(proxy, r.str(c, "proxy-url", where));
  KUBE_GET(noCompression, r.flag(c, "disable-compression", where));
  out.server = *server;
  out.tlsServerName = *tlsName;
  out.insecureSkipTLSVerify = *insecure;
  out.certificateAuthority = *ca;
  out.certificateAuthorityData = *caData;
  out.proxyURL = *proxy;
  out.disableCompression = *noCompression;
  if (auto ext = c.find("extensions"); ext != c.end() && ext->is_array()) {
    for (const auto& e : *ext) {
      if (e.is_object() && e.value("name", json()) == "client.authentication.k8s.io/exec" &&
          e.contains("extension"))
        out.execExtension = e["extension"].dump();
    }
  }
  return out;
}

Result<ExecConfig> readExec(const Reader& r, const json& e, const std::string& where) {
  ExecConfig out;
  KUBE_GET(command, r.str(e, "command", where));
  KUBE_GET(args, r.strings(e, "args", where));
  KUBE_GET(apiVersion, r.str(e, "apiVersion", where));
  KUBE_GET(hint, r.str(e, "installHint", where));
  KUBE_GET(clusterInfo, r.flag(e, "provideClusterInfo", where));
  KUBE_GET(mode, r.str(e, "interactiveMode", where));
  // A bare name is looked up on PATH; only a path is the file's own.
  out.command = command->find('/') == std::string::npos ? *command : r.resolve(*command);
  out.args = std::move(*args);
  out.apiVersion = *apiVersion;
  out.installHint = *hint;
  out.provideClusterInfo = *clusterInfo;
  out.interactiveMode = *mode;
  if (auto env = e.find("env"); env != e.end() && !env->is_null()) {
    if (!env->is_array()) return std::unexpected(r.fail(where + ".env", "expected a list"));
    for (const auto& v : *env) {
      if (!v.is_object()) return std::unexpected(r.fail(where + ".env", "expected name and value"));
      KUBE_GET(name, r.str(v, "name", where + ".env"));
      KUBE_GET(val, r.str(v, "value", where + ".env"));
      out.env.emplace_back(*name, *val);
    }
  }
  return out;
}

Result<User> readUser(const Reader& r, const json& u, const std::string& where) {
  User out;
  KUBE_GET(cert, r.filePath(u, "client-certificate", where));
  KUBE_GET(certData, r.data(u, "client-certificate-data", where));
  KUBE_GET(key, r.filePath(u, "client-key", where));
  KUBE_GET(keyData, r.data(u, "client-key-data", where));
  KUBE_GET(token, r.str(u, "token", where));
  KUBE_GET(tokenFile, r.filePath(u, "tokenFile", where));
  KUBE_GET(as, r.str(u, "as", where));
  KUBE_GET(asUID, r.str(u, "as-uid", where));
  KUBE_GET(asGroups, r.strings(u, "as-groups", where));
  KUBE_GET(username, r.str(u, "username", where));
  KUBE_GET(password, r.str(u, "password", where));
  out.clientCertificate = *cert;
  out.clientCertificateData = *certData;
  out.clientKey = *key;
  out.clientKeyData = *keyData;
  out.token = *token;
  out.tokenFile = *tokenFile;
  out.impersonate = *as;
  out.impersonateUID = *asUID;
  out.impersonateGroups = std::move(*asGroups);
  out.username = *username;
  out.password = *password;
  if (auto extra = u.find("as-user-extra"); extra != u.end() && extra->is_object()) {
    for (const auto& [k, v] : extra->items()) {
      KUBE_GET(values, r.strings(*extra, k.c_str(), where + ".as-user-extra"));
      out.impersonateExtra[k] = std::move(*values);
    }
  }
  if (auto ap = u.find("auth-provider"); ap != u.end() && ap->is_object()) {
    AuthProvider provider;
    KUBE_GET(name, r.str(*ap, "name", where + ".auth-provider"));
    provider.name = *name;
    if (auto cfg = ap->find("config"); cfg != ap->end() && cfg->is_object()) {
      for (const auto& [k, v] : cfg->items())
        if (v.is_string()) provider.config[k] = v.get<std::string>();
    }
    out.authProvider = std::move(provider);
  }
  if (auto exec = u.find("exec"); exec != u.end() && !exec->is_null()) {
    if (!exec->is_object()) return std::unexpected(r.fail(where + ".exec", "expected a mapping"));
    KUBE_GET(config, readExec(r, *exec, where + ".exec"));
    out.exec = std::move(*config);
  }
  return out;
}

Result<Context> readContext(const Reader& r, const json& c, const std::string& where) {
  KUBE_GET(cluster, r.str(c, "cluster", where));
  KUBE_GET(user, r.str(c, "user", where));
  KUBE_GET(ns, r.str(c, "namespace", where));
  return Context{*cluster, *user, *ns};
}

// Reads one named list ("clusters", ...) whose entries hold their record under `inner`.
template <class T, class ReadFn>
Status readList(const Reader& r, const json& root, const char* list, const char* inner,
                std::map<std::string, T>& into, ReadFn read) {
  auto it = root.find(list);
  if (it == root.end() || it->is_null()) return Ok();
  if (!it->is_array()) return std::unexpected(r.fail(list, "expected a list"));
  for (size_t i = 0; i < it->size(); ++i) {
    const json& entry = (*it)[i];
    std::string where = std::string(list) + "[" + std::to_string(i) + "]";
    if (!entry.is_object()) return std::unexpected(r.fail(where, "expected a mapping"));
    KUBE_GET(name, r.str(entry, "name", where));
    json body = entry.value(inner, json::object());
    if (body.is_null()) body = json::object();
    if (!body.is_object()) return std::unexpected(r.fail(where + "." + inner, "expected a mapping"));
    KUBE_GET(record, read(r, body, where + "." + inner));
    if (into.count(*name))
      return std::unexpected(r.fail(list, "duplicate name \"" + *name + "\" in list"));
    into.emplace(*name, std::move(*record));
  }
  return Ok();
}

}  // namespace

Result<Config> ParseConfig(std::string_view text, const std::string& path) {
  auto doc = yaml::Parse(text);
  if (!doc) return Fail("error loading config file \"" + path + "\": " + doc.error().message);
  Config out;
  out.files.push_back(path);
  if (doc->is_null()) return out;
  Reader r(path);
  if (!doc->is_object()) return std::unexpected(r.fail("top level", "expected a mapping"));
  VORLANE_TRY(readList(r, *doc, "clusters", "cluster", out.clusters, readCluster));
  VORLANE_TRY(readList(r, *doc, "users", "user", out.users, readUser));
  VORLANE_TRY(readList(r, *doc, "contexts", "context", out.contexts, readContext));
  KUBE_GET(current, r.str(*doc, "current-context", "top level"));
  out.currentContext = *current;
  return out;
}

void MergeConfig(Config& into, Config next) {
  for (auto& [name, c] : next.clusters) into.clusters.try_emplace(name, std::move(c));
  for (auto& [name, u] : next.users) into.users.try_emplace(name, std::move(u));
  for (auto& [name, c] : next.contexts) into.contexts.try_emplace(name, std::move(c));
  if (into.currentContext.empty()) into.currentContext = std::move(next.currentContext);
  for (auto& f : next.files) into.files.push_back(std::move(f));
}

}  // namespace vorlane::kube
