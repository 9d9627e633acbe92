#include "lib/docker/endpoint.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "lib/jsonread/jsonread.h"

namespace vorlane::docker {

namespace {

std::string env(const Getenv& getenv, const std::string& name) {
  auto v = getenv(name);
  return v ? *v : "";
}

// A file that may be absent: "" then; other failures are errors.
Result<std::string> optionalFile(const ReadFile& readFile, const std::string& path) {
  auto data = readFile(path);
  if (data) return *data;
  if (data.error().code == ENOENT) return std::string();
  return Fail(data.error());
}

Result<Tls> tlsFrom(const ReadFile& readFile, const std::string& dir) {
  Tls tls;
  tls.enabled = true;
  VORLANE_TRY_ASSIGN(tls.ca, optionalFile(readFile, dir + "/ca.pem"));
  VORLANE_TRY_ASSIGN(tls.cert, optionalFile(readFile, dir + "/cert.pem"));
  VORLANE_TRY_ASSIGN(tls.key, optionalFile(readFile, dir + "/key.pem"));
  if (tls.cert.empty() != tls.key.empty())
    return Fail("Docker TLS material in " + dir + " has " +
                (tls.cert.empty() ? "key.pem but no cert.pem" : "cert.pem but no key.pem"));
  return tls;
}

bool validApiVersion(std::string_view v) {
  auto dot = v.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == v.size()) return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (i != dot && (v[i] < '0' || v[i] > '9')) return false;
  return true;
}

Result<nlohmann::json> readJson(const ReadFile& readFile, const std::string& path,
                                bool mayBeAbsent) {
  auto text = mayBeAbsent ? optionalFile(readFile, path) : readFile(path);
  if (!text) return Fail(text.error());
  if (text->empty() && mayBeAbsent) return nlohmann::json::object();
  auto doc = jsonread::Parse(*text);
  if (!doc) return Fail(path + " is not a JSON object: " + doc.error().message);
  if (!doc->is_object()) return Fail(path + " is not a JSON object");
  return std::move(*doc);
}

// The endpoint of a named context, from its meta.json and TLS files.
Result<Endpoint> contextEndpoint(const ReadFile& readFile, const std::string& configDir,
                                 const std::string& name) {
  auto id = Sha256Hex(name);
  if (!id) return Fail(id.error());
  std::string metaPath = configDir + "/contexts/meta/" + *id + "/meta.json";
  auto meta = readJson(readFile, metaPath, false);
  if (!meta) {
    if (meta.error().code == ENOENT)
      return Fail("Docker context \"" + name + "\" does not exist (no " + metaPath + ")");
    return Fail(meta.error());
  }
  // Any shape of file is read without fault: what is missing is the default.
  const nlohmann::json none;
  auto member = [&](const nlohmann::json& j, const char* key) -> const nlohmann::json& {
    if (!j.is_object()) return none;
    auto it = j.find(key);
    return it == j.end() ? none : *it;
  };
  const auto& docker = member(member(*meta, "Endpoints"), "docker");
  const auto& hostField = member(docker, "Host");
  std::string host = hostField.is_string() ? hostField.get<std::string>() : "";
  if (host.empty()) host = kDefaultHost;
  Tls tls;
  if (host.starts_with("tcp://")) {
    VORLANE_TRY_ASSIGN(tls, tlsFrom(readFile, configDir + "/contexts/tls/" + *id + "/docker"));
    tls.enabled = !tls.ca.empty() || !tls.cert.empty();
    const auto& skip = member(docker, "SkipTLSVerify");
    tls.skipVerify = skip.is_boolean() && skip.get<bool>();
    if (tls.skipVerify) tls.enabled = true;
  }
  return EndpointForHost(host, tls);
}

}  // namespace

Result<std::string> Sha256Hex(std::string_view data) {
  // libcrypto is loaded only here, for the rare run that names a context:
  // linking it would cost every start-up of the program its loading.
  using DigestFn = decltype(&::EVP_Digest);
  using Sha256Fn = decltype(&::EVP_sha256);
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
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

Result<Endpoint> EndpointForHost(std::string_view host, const Tls& tls) {
  Endpoint e;
  e.host = std::string(host);
  if (host.starts_with("unix://")) {
    std::string path(host.substr(7));
    if (path.empty()) return Fail("Docker host \"" + e.host + "\" names no socket");
    e.settings.unixSocket = path;
    e.baseUrl = "http://docker";
    return e;
  }
  if (!host.starts_with("tcp://"))
    return Fail("Docker host \"" + e.host + "\" is not supported (use unix:// or tcp://)");
  std::string rest(host.substr(6));
  rest = rest.substr(0, rest.find('/'));
  size_t hostEnd = rest.starts_with('[') ? rest.find(']') : rest.find(':');
  if (rest.empty() || hostEnd == 0 || (rest.starts_with('[') && hostEnd == std::string::npos))
    return Fail("Docker host \"" + e.host + "\" names no host");
  if (rest.find(':', rest.starts_with('[') ? hostEnd : 0) == std::string::npos)
    rest += tls.enabled ? ":2376" : ":2375";
  e.baseUrl = (tls.enabled ? "https://" : "http://") + rest;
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
  if (!version.empty() && !validApiVersion(version))
    return Fail("DOCKER_API_VERSION \"" + version + "\" is not a version such as 1.41");

  auto finish = [&](Result<Endpoint> e) -> Result<Endpoint> {
    if (e) e->apiVersion = version;
    return e;
  };
  if (std::string host = env(getenv, "DOCKER_HOST"); !host.empty()) {
    Tls tls;
    std::string certPath = env(getenv, "DOCKER_CERT_PATH");
    // Either variable turns TLS on; the engine's certificate is always
    // checked (against ca.pem when there is one).
    if (!certPath.empty() || !env(getenv, "DOCKER_TLS_VERIFY").empty()) {
      VORLANE_TRY_ASSIGN(tls, tlsFrom(readFile, certPath.empty() ? configDir : certPath));
    }
    return finish(EndpointForHost(host, tls));
  }
  std::string context = env(getenv, "DOCKER_CONTEXT");
  if (context.empty()) {
    VORLANE_TRY_ASSIGN(auto config, readJson(readFile, configDir + "/config.json", true));
    if (auto it = config.find("currentContext"); it != config.end() && it->is_string())
      context = it->get<std::string>();
  }
  if (context.empty() || context == "default") return finish(EndpointForHost(kDefaultHost, {}));
  return finish(contextEndpoint(readFile, configDir, context));
}

}  // namespace vorlane::docker
