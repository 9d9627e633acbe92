// Reading one kubeconfig file into the records of config.h.
#include <initializer_list>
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
  // path_ is declared before dir_, but dir_ is computed from the constructor's argument, so it
  // does not depend on that order.
  Reader(const std::string& path) : path_(path), dir_(directoryOf(path)) {}

  // The place is built up by the callers, so a message can point at "clusters[0].cluster.server"
  // within the named file.
  Error fail(const std::string& where, const std::string& what) const {
    return Error("error loading config file \"" + path_ + "\": " + where + ": " + what);
  }

  Result<std::string> str(const json& obj, const char* key, const std::string& where) const {
    auto it = obj.find(key);
    // A missing key and an explicit null both read as empty, so later code takes empty to mean not
    // set. Other types, numbers included, are refused and not converted.
    if (it == obj.end() || it->is_null()) return std::string();
    if (!it->is_string()) return std::unexpected(fail(where + "." + key, "expected a string"));
    return it->get<std::string>();
  }

  Result<bool> flag(const json& obj, const char* key, const std::string& where) const {
    auto it = obj.find(key);
    // Missing and null mean false. The string "true" in quotes is an error, since only a real
    // boolean is accepted.
    if (it == obj.end() || it->is_null()) return false;
    if (!it->is_boolean())
      return std::unexpected(fail(where + "." + key, "expected true or false"));
    return it->get<bool>();
  }

  Result<std::string> data(const json& obj, const char* key, const std::string& where) const {
    auto text = str(obj, key, where);
    // A failed read and an empty value both return before decoding, so an unset field stays empty
    // and is not reported as bad base64.
    if (!text || text->empty()) return text;
    auto bytes = DecodeBase64(*text);
    if (!bytes) return std::unexpected(fail(where + "." + key, "illegal base64 data"));
    // The record holds the decoded bytes, so code that writes them into JSON again has to encode
    // them, as execInfo does for the CA.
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
    // A missing or null list is an empty one, but a single entry that is not a string fails the
    // whole list.
    if (it == obj.end() || it->is_null()) return out;
    if (!it->is_array()) return std::unexpected(fail(where + "." + key, "expected a list"));
    for (const auto& v : *it) {
      if (!v.is_string())
        return std::unexpected(fail(where + "." + key, "expected a list of strings"));
      out.push_back(v.get<std::string>());
    }
    return out;
  }

  // Relative to the file's own directory.
  std::string resolve(const std::string& p) const {
    // With a config at /home/u/.kube/config, "pki/ca.crt" becomes "/home/u/.kube/pki/ca.crt". An
    // empty path must stay empty, or an unset field would turn into the directory itself and look
    // set.
    if (p.empty() || p.front() == '/') return p;
    return dir_ + p;
  }

 private:
  static std::string directoryOf(const std::string& path) {
    // The slash is kept so that resolve can join by plain appending. A path without a slash gives
    // an empty directory, which leaves relative paths relative to the working directory.
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }

  std::string path_;
  std::string dir_;
};

// Declares var as the Result itself, so its value is reached with *var. It expands to two
// statements and can return from the enclosing function, so it needs a block of its own and cannot
// be the body of an if without braces.
#define KUBE_GET(var, expr) \
  auto var = (expr);        \
  if (!var) return Fail(var.error())

// How a text field is read: as written, as a path relative to the file, or
// as base64 data.
enum class As { Text, Path, Data };

template <class T>
struct TextField {
  const char* key;
  As as;
  // A pointer to member lets one table entry say which field of the record to fill, so readFields
  // works for every record type that has such a table.
  std::string T::*member;
};
template <class T>
struct FlagField {
  const char* key;
  bool T::*member;
};

template <class T>
Status readFields(const Reader& r, const json& obj, const std::string& where, T& out,
                  std::initializer_list<TextField<T>> texts,
                  std::initializer_list<FlagField<T>> flags) {
  // Texts are read before flags, and the first bad field ends the read. The record may be half
  // filled by then, so callers return the error and drop it.
  for (const auto& f : texts) {
    auto value = f.as == As::Path   ? r.filePath(obj, f.key, where)
                 : f.as == As::Data ? r.data(obj, f.key, where)
                                    : r.str(obj, f.key, where);
    if (!value) return Fail(value.error());
    out.*f.member = std::move(*value);
  }
  for (const auto& f : flags) {
    auto value = r.flag(obj, f.key, where);
    if (!value) return Fail(value.error());
    out.*f.member = *value;
  }
  return Ok();
}

Result<Cluster> readCluster(const Reader& r, const json& c, const std::string& where) {
  Cluster out;
  VORLANE_TRY(readFields<Cluster>(
      r, c, where, out,
      {{"server", As::Text, &Cluster::server},
       {"tls-server-name", As::Text, &Cluster::tlsServerName},
       {"certificate-authority", As::Path, &Cluster::certificateAuthority},
       {"certificate-authority-data", As::Data, &Cluster::certificateAuthorityData},
       {"proxy-url", As::Text, &Cluster::proxyURL}},
      {{"insecure-skip-tls-verify", &Cluster::insecureSkipTLSVerify},
       {"disable-compression", &Cluster::disableCompression}}));
  // Extensions of another shape, or with other names, are passed over without an error. If several
  // entries match, the last one wins.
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
  VORLANE_TRY(readFields<ExecConfig>(r, e, where, out,
                                     {{"command", As::Text, &ExecConfig::command},
                                      {"apiVersion", As::Text, &ExecConfig::apiVersion},
                                      {"installHint", As::Text, &ExecConfig::installHint},
                                      {"interactiveMode", As::Text, &ExecConfig::interactiveMode}},
                                     {{"provideClusterInfo", &ExecConfig::provideClusterInfo}}));
  KUBE_GET(args, r.strings(e, "args", where));
  out.args = std::move(*args);
  // A bare name is looked up on PATH; only a path is the file's own.
  if (out.command.find('/') != std::string::npos) out.command = r.resolve(out.command);
  // A null env is the same as none. Entries keep the order of the file, and repeated names are not
  // merged.
  if (auto env = e.find("env"); env != e.end() && !env->is_null()) {
    if (!env->is_array()) return std::unexpected(r.fail(where + ".env", "expected a list"));
    for (const auto& v : *env) {
      if (!v.is_object()) return std::unexpected(r.fail(where + ".env", "expected name and value"));
      // A missing name or value is not refused here; str turns it into an empty string.
      KUBE_GET(name, r.str(v, "name", where + ".env"));
      KUBE_GET(val, r.str(v, "value", where + ".env"));
      out.env.emplace_back(*name, *val);
    }
  }
  return out;
}

Result<User> readUser(const Reader& r, const json& u, const std::string& where) {
  User out;
  VORLANE_TRY(readFields<User>(r, u, where, out,
                               {{"client-certificate", As::Path, &User::clientCertificate},
                                {"client-certificate-data", As::Data, &User::clientCertificateData},
                                {"client-key", As::Path, &User::clientKey},
                                {"client-key-data", As::Data, &User::clientKeyData},
                                {"token", As::Text, &User::token},
                                {"tokenFile", As::Path, &User::tokenFile},
                                {"as", As::Text, &User::impersonate},
                                {"as-uid", As::Text, &User::impersonateUID},
                                {"username", As::Text, &User::username},
                                {"password", As::Text, &User::password}},
                               {}));
  // These come from lists, which the field table cannot describe, so they are read separately.
  KUBE_GET(asGroups, r.strings(u, "as-groups", where));
  out.impersonateGroups = std::move(*asGroups);
  // Each key is looked up again through strings, so that a value of the wrong type is reported
  // with its key. An as-user-extra that is not a mapping is ignored.
  if (auto extra = u.find("as-user-extra"); extra != u.end() && extra->is_object()) {
    for (const auto& [k, v] : extra->items()) {
      KUBE_GET(values, r.strings(*extra, k.c_str(), where + ".as-user-extra"));
      out.impersonateExtra[k] = std::move(*values);
    }
  }
  // The provider is only recorded here; Authenticator::Get decides which names it can serve.
  // Config values that are not strings are left out without an error.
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
  // Stricter than auth-provider: an exec entry that is neither null nor a mapping fails the load.
  if (auto exec = u.find("exec"); exec != u.end() && !exec->is_null()) {
    if (!exec->is_object()) return std::unexpected(r.fail(where + ".exec", "expected a mapping"));
    KUBE_GET(config, readExec(r, *exec, where + ".exec"));
    out.exec = std::move(*config);
  }
  return out;
}

Result<Context> readContext(const Reader& r, const json& c, const std::string& where) {
  Context out;
  VORLANE_TRY(readFields<Context>(r, c, where, out,
                                  {{"cluster", As::Text, &Context::cluster},
                                   {"user", As::Text, &Context::user},
                                   {"namespace", As::Text, &Context::ns}},
                                  {}));
  return out;
}

// Reads one named list ("clusters", ...) whose entries hold their record under `inner`.
template <class T, class ReadFn>
Status readList(const Reader& r, const json& root, const char* list, const char* inner,
                std::map<std::string, T>& into, ReadFn read) {
  // A missing or null list is valid and leaves the map empty, so a file may hold only contexts,
  // for example, and leave the clusters to another file.
  auto it = root.find(list);
  if (it == root.end() || it->is_null()) return Ok();
  if (!it->is_array()) return std::unexpected(r.fail(list, "expected a list"));
  for (size_t i = 0; i < it->size(); ++i) {
    const json& entry = (*it)[i];
    // Gives places such as "users[2]", counted from zero, since the entry's name may itself be
    // missing or bad.
    std::string where = std::string(list) + "[" + std::to_string(i) + "]";
    if (!entry.is_object()) return std::unexpected(r.fail(where, "expected a mapping"));
    KUBE_GET(name, r.str(entry, "name", where));
    // An entry with a name but no record, or a null one, is read as an empty mapping, so it still
    // takes its name in the map with every field unset.
    json body = entry.value(inner, json::object());
    if (body.is_null()) body = json::object();
    if (!body.is_object())
      return std::unexpected(r.fail(where + "." + inner, "expected a mapping"));
    KUBE_GET(record, read(r, body, where + "." + inner));
    // Repeats are an error only within one file. The same name in two files is legal and settled
    // by MergeConfig. The record is read first, so a bad field in a repeated entry is reported
    // before the repeat.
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
  // Recorded once the text has parsed as YAML, so files lists what was loaded, while searched
  // lists every path that was considered.
  out.files.push_back(path);
  // A document without content is a valid config with no entries, so it does not stop the load of
  // the other files.
  if (doc->is_null()) return out;
  Reader r(path);
  // Only a mapping can hold the lists below; a bare string or a list at the top is refused before
  // a lookup is tried.
  if (!doc->is_object()) return std::unexpected(r.fail("top level", "expected a mapping"));
  VORLANE_TRY(readList(r, *doc, "clusters", "cluster", out.clusters, readCluster));
  VORLANE_TRY(readList(r, *doc, "users", "user", out.users, readUser));
  VORLANE_TRY(readList(r, *doc, "contexts", "context", out.contexts, readContext));
  KUBE_GET(current, r.str(*doc, "current-context", "top level"));
  out.currentContext = *current;
  return out;
}

// The first file to define a name wins, and for the whole record: if file A gives user dev a token
// and file B gives dev a certificate, the result has only the token. This is why LoadConfig must
// merge in search order. Relative paths were already resolved against their own file, so records
// can move between configs.
void MergeConfig(Config& into, Config next) {
  // For a name that exists already, try_emplace does nothing and does not move from its argument.
  for (auto& [name, c] : next.clusters) into.clusters.try_emplace(name, std::move(c));
  for (auto& [name, u] : next.users) into.users.try_emplace(name, std::move(u));
  for (auto& [name, c] : next.contexts) into.contexts.try_emplace(name, std::move(c));
  // The first file with a current-context that is not empty decides it, even if the context itself
  // is defined in a later file.
  if (into.currentContext.empty()) into.currentContext = std::move(next.currentContext);
  for (auto& f : next.files) into.files.push_back(std::move(f));
}

}  // namespace vorlane::kube
