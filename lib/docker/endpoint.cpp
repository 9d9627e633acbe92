/*
 * Works out which Docker engine to talk to and how, from environment variables and files that the
 * caller's two functions supply. ResolveEndpoint picks one of two routes: a named context, read
 * from its meta.json and TLS files by contextEndpoint, or the DOCKER_HOST and DOCKER_TLS
 * variables. Both routes end in EndpointForHost, which checks the host text and builds the base
 * URL and connection settings. The API version and the warnings are filled in afterwards, so they
 * are the same for either route. Errors stop the search instead of falling back to another engine.
 */
#include "lib/docker/endpoint.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "lib/jsonread/jsonread.h"

namespace vorlane::docker {

namespace {

// Unset and set to "" give the same result, which lets callers test for both with empty().
std::string env(const Getenv& getenv, const std::string& name) {
  auto v = getenv(name);
  return v ? *v : "";
}

// A file that may be absent: "" then; other failures are errors.
Result<std::string> optionalFile(const ReadFile& readFile, const std::string& path) {
  auto data = readFile(path);
  if (data) return *data;
  // Only a missing file is forgiven. A file that exists but cannot be read is reported, so that
  // its settings are not silently ignored.
  if (data.error().code == ENOENT) return std::string();
  return Fail(data.error());
}

// The TLS files of a directory: cert.pem and key.pem both or neither; ca.pem
// as `caRequired` says (docker fails without it once TLS is on).
Result<Tls> tlsFrom(const ReadFile& readFile, const std::string& dir, bool caRequired) {
  Tls tls;
  tls.enabled = true;
  if (caRequired) {
    std::string path = dir + "/ca.pem";
    auto ca = readFile(path);
    if (!ca) {
      if (ca.error().code == ENOENT)
        return Fail(
            "unable to resolve docker endpoint: open " + path + ": no such file or directory",
            ENOENT);
      return Fail(ca.error());
    }
    tls.ca = std::move(*ca);
  } else {
    VORLANE_TRY_ASSIGN(tls.ca, optionalFile(readFile, dir + "/ca.pem"));
  }
  VORLANE_TRY_ASSIGN(tls.cert, optionalFile(readFile, dir + "/cert.pem"));
  VORLANE_TRY_ASSIGN(tls.key, optionalFile(readFile, dir + "/key.pem"));
  // Emptiness stands for absence here, so an empty cert.pem beside a filled key.pem is refused
  // too.
  if (tls.cert.empty() != tls.key.empty())
    return Fail("Docker TLS material in " + dir + " has " +
                (tls.cert.empty() ? "key.pem but no cert.pem" : "cert.pem but no key.pem"));
  return tls;
}

// Accepts digits, one dot, digits: "1.41" passes, while "1", ".41" and "1." fail the first test.
// In "1.4.1" the second dot is not at the position of the first, so it fails as a non-digit.
bool validApiVersion(std::string_view v) {
  auto dot = v.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == v.size()) return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (i != dot && (v[i] < '0' || v[i] > '9')) return false;
  return true;
}

Result<nlohmann::json> readJson(const ReadFile& readFile, const std::string& path) {
  auto text = readFile(path);
  // The error is passed on whole: contextEndpoint looks for ENOENT in it to tell a missing context
  // from an unreadable one.
  if (!text) return Fail(text.error());
  auto doc = jsonread::Parse(*text);
  if (!doc) return Fail(path + " is not a JSON object: " + doc.error().message);
  if (!doc->is_object()) return Fail(path + " is not a JSON object");
  return std::move(*doc);
}

// config.json's currentContext; a file docker cannot parse is a warning, and
// docker goes on as if it were empty.
std::string currentContext(const ReadFile& readFile, const std::string& path,
                           std::vector<std::string>& warnings) {
  auto text = readFile(path);
  if (!text) {
    // A missing config.json is normal and gives no warning; other read errors give one, and the
    // search goes on without a context.
    if (text.error().code != ENOENT)
      warnings.push_back("Error loading config file: " + path + ": " + text.error().message);
    return "";
  }
  if (text->empty()) return "";
  auto doc = jsonread::Parse(*text);
  std::string why = doc ? (doc->is_object() ? "" : "not a JSON object") : doc.error().message;
  if (!why.empty()) {
    warnings.push_back("Error parsing config file (" + path + "): " + why);
    return "";
  }
  auto it = doc->find("currentContext");
  return it != doc->end() && it->is_string() ? it->get<std::string>() : "";
}

http::ProxyRules proxiesFrom(const Getenv& getenv) {
  http::ProxyRules rules;
  auto first = [&](const char* upper, const char* lower) {
    // The upper-case name wins, and one set to "" lets the lower-case one apply.
    std::string v = env(getenv, upper);
    return v.empty() ? env(getenv, lower) : v;
  };
  rules.httpProxy = first("HTTP_PROXY", "http_proxy");
  rules.httpsProxy = first("HTTPS_PROXY", "https_proxy");
  rules.noProxy = first("NO_PROXY", "no_proxy");
  rules.cgi = !env(getenv, "REQUEST_METHOD").empty();
  rules.exactGo = true;
  return rules;
}

// The endpoint of a named context, from its meta.json and TLS files.
Result<Endpoint> contextEndpoint(const ReadFile& readFile, const std::string& configDir,
                                 const std::string& name, const http::ProxyRules& proxies) {
  // The context's directories are named by the hash of its name, so the name itself never becomes
  // part of a path.
  auto id = Sha256Hex(name);
  if (!id) return Fail(id.error());
  std::string metaPath = configDir + "/contexts/meta/" + *id + "/meta.json";
  auto meta = readJson(readFile, metaPath);
  if (!meta) {
    if (meta.error().code == ENOENT)
      return Fail("Docker context \"" + name + "\" does not exist (no " + metaPath + ")");
    return Fail(meta.error());
  }
  // Any shape of file is read without fault: what is missing is the default.
  const nlohmann::json none;
  // The reference return type matters: docker and hostField below refer into *meta or to none, and
  // a returned copy would be gone before they are used.
  auto member = [&](const nlohmann::json& j, const char* key) -> const nlohmann::json& {
    if (!j.is_object()) return none;
    auto it = j.find(key);
    return it == j.end() ? none : *it;
  };
  const auto& docker = member(member(*meta, "Endpoints"), "docker");
  if (!docker.is_object())
    return Fail("Docker context \"" + name +
                "\": unable to resolve docker endpoint: cannot find docker endpoint in context");
  const auto& hostField = member(docker, "Host");
  std::string host = hostField.is_string() ? hostField.get<std::string>() : "";
  if (host.empty()) host = kDefaultHost;
  Tls tls;
  if (host.starts_with("tcp://")) {
    // The files of a context are optional, so a missing ca.pem is no error here, unlike with
    // DOCKER_TLS.
    VORLANE_TRY_ASSIGN(tls,
                       tlsFrom(readFile, configDir + "/contexts/tls/" + *id + "/docker", false));
    // tlsFrom has set enabled, but for a context TLS depends on what was found. The key needs no
    // test, since tlsFrom lets it through only together with a certificate.
    tls.enabled = !tls.ca.empty() || !tls.cert.empty();
    const auto& skip = member(docker, "SkipTLSVerify");
    tls.skipVerify = skip.is_boolean() && skip.get<bool>();
    // Skipping verification means something only over TLS, so the flag turns TLS on even when the
    // context has no files.
    if (tls.skipVerify) tls.enabled = true;
  }
  return EndpointForHost(host, tls, proxies);
}

}  // namespace

Result<std::string> Sha256Hex(std::string_view data) {
  // libcrypto is loaded only here, for the rare run that names a context:
  // linking it would cost every start-up of the program its loading.
  using DigestFn = decltype(&::EVP_Digest);
  using Sha256Fn = decltype(&::EVP_sha256);
  // The static initialiser runs once per process, so its outcome is kept: a failed load is not
  // tried again, and a loaded library stays open for the function pointers taken from it.
  static void* lib = [] {
    void* handle = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr ? handle : dlopen("libcrypto.so", RTLD_NOW | RTLD_LOCAL);
  }();
  if (lib == nullptr) return Fail("cannot load libcrypto to find the Docker context's files");
  auto digestFn = reinterpret_cast<DigestFn>(dlsym(lib, "EVP_Digest"));
  auto sha256Fn = reinterpret_cast<Sha256Fn>(dlsym(lib, "EVP_sha256"));
  if (digestFn == nullptr || sha256Fn == nullptr) {
    return Fail("libcrypto lacks SHA-256, needed to find the Docker context's files");
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (digestFn(data.data(), data.size(), digest, &size, sha256Fn(), nullptr) != 1) {
    return Fail("SHA-256 of the Docker context's name failed");
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    // The high four bits come first: byte 0x3f gives "3f". The 32 bytes of a SHA-256 digest thus
    // become 64 characters.
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

Result<Endpoint> EndpointForHost(std::string_view host, const Tls& tls,
                                 const http::ProxyRules& proxies) {
  std::string text(host);
  // For text of blanks alone the search gives npos and everything is erased. The next line then
  // finds npos as well, npos + 1 wraps to 0, and erasing from 0 on an empty string does nothing.
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  Endpoint e;
  e.host = http::ProxyForDisplay(text);
  if (text.find("://") == std::string::npos) text = "tcp://" + text;
  if (text.starts_with("unix://")) {
    std::string path = text.substr(7);
    if (path.find("://") != std::string::npos)
      return Fail("Docker host \"" + e.host + "\" is not a unix socket path");
    e.settings.unixSocket = path.empty() ? std::string(kDefaultHost.substr(7)) : path;
    e.settings.proxy = "";
    e.baseUrl = "http://docker";
    return e;
  }
  if (!text.starts_with("tcp://"))
    return Fail("Docker host \"" + e.host + "\" is not supported (use unix:// or tcp://)");
  std::string rest = text.substr(6);
  size_t slash = rest.find('/');
  // "h:2376/prefix" splits into "h:2376" and "/prefix"; with no slash, substr takes the whole
  // rest.
  std::string authority = rest.substr(0, slash);
  // A path is a prefix of every request, as for an engine behind a proxy.
  std::string prefix = slash == std::string::npos ? "" : rest.substr(slash);
  // Request paths begin with "/" themselves, so a lone slash kept here would double it.
  if (prefix == "/") prefix.clear();
  // docker connects to the host and port alone: a user name or password is dropped.
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string name, port;
  // A bracketed IPv6 address has colons of its own, so the port is looked for after ']'.
  // "[::1]:2376" gives "[::1]" and "2376"; the brackets stay because the URL needs them.
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string::npos) return Fail("Docker host \"" + e.host + "\" names no host");
    name = authority.substr(0, close + 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return Fail("Docker host \"" + e.host + "\" names no host");
      port = authority.substr(close + 2);
    }
  } else {
    size_t colon = authority.find(':');
    name = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (name.empty()) name = "localhost";
  // This default holds with TLS as well; ResolveEndpoint names port 2376 itself when it picks the
  // TLS default.
  if (port.empty()) port = "2375";
  e.baseUrl = (tls.enabled ? "https://" : "http://") + name + ":" + port + prefix;
  e.settings.proxyRules = proxies;
  if (tls.enabled) {
    e.settings.ca.data = tls.ca;
    e.settings.clientCert.data = tls.cert;
    e.settings.clientKey.data = tls.key;
    e.settings.insecureSkipVerify = tls.skipVerify;
  }
  return e;
}

Result<Endpoint> ResolveEndpoint(const Getenv& getenv, const ReadFile& readFile) {
  std::string configDir = env(getenv, "DOCKER_CONFIG");
  if (configDir.empty()) configDir = env(getenv, "HOME") + "/.docker";
  std::string version = env(getenv, "DOCKER_API_VERSION");
  // Drops one leading "v", since the client adds its own to the path: "v1.41" becomes "1.41".
  if (version.starts_with('v')) version.erase(0, 1);
  if (!version.empty() && !validApiVersion(version))
    return Fail("DOCKER_API_VERSION \"" + env(getenv, "DOCKER_API_VERSION") +
                "\" is not a version such as 1.41");
  const http::ProxyRules proxies = proxiesFrom(getenv);

  std::vector<std::string> warnings;
  // docker reads config.json on every run, whatever names the engine.
  std::string context = currentContext(readFile, configDir + "/config.json", warnings);
  if (std::string named = env(getenv, "DOCKER_CONTEXT"); !named.empty()) context = named;
  std::string host = env(getenv, "DOCKER_HOST");

  // A placeholder that both branches below overwrite.
  Result<Endpoint> e = Fail("no Docker endpoint");
  // A non-empty DOCKER_HOST beats a context from either source, and the context "default" stands
  // for the environment route.
  if (host.empty() && !context.empty() && context != "default") {
    e = contextEndpoint(readFile, configDir, context, proxies);
  } else {
    bool verify = !env(getenv, "DOCKER_TLS_VERIFY").empty();
    Tls tls;
    // DOCKER_TLS_VERIFY checks the engine against ca.pem; DOCKER_TLS alone
    // speaks TLS without checking; DOCKER_CERT_PATH alone turns nothing on.
    if (verify || !env(getenv, "DOCKER_TLS").empty()) {
      std::string certPath = env(getenv, "DOCKER_CERT_PATH");
      // ca.pem is required here even when only DOCKER_TLS is set and the certificate will not be
      // checked.
      VORLANE_TRY_ASSIGN(tls, tlsFrom(readFile, certPath.empty() ? configDir : certPath, true));
      tls.skipVerify = !verify;
    }
    if (host.empty()) host = tls.enabled ? "tcp://localhost:2376" : std::string(kDefaultHost);
    e = EndpointForHost(host, tls, proxies);
  }
  if (!e) return e;
  e->apiVersion = version;
  e->warnings = std::move(warnings);
  return e;
}

}  // namespace vorlane::docker
