/*
 * Decides who sent a request and whether that user may touch an object, both from the test's JSON
 * script. Authenticate tries the bearer token, basic auth and then the client certificate, moving
 * on when one does not match; the name it returns is what Authorize looks up under "users".
 */
#include "tools/kube-standin/access.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "tools/kube-standin/base64.h"

namespace vorlane::kubestandin {

using nlohmann::json;

// The user a script's single "token" stands for.
constexpr const char* kTokenUser = "vorlane-test";

std::string PeerCommonName(const httplib::Request& req) {
  if (req.ssl == nullptr) return "";
  X509* cert = SSL_get1_peer_certificate(req.ssl);
  // Checked before the verify result, which is also X509_V_OK when the peer sent no certificate.
  if (cert == nullptr) return "";
  std::string cn;
  if (SSL_get_verify_result(req.ssl) == X509_V_OK) {
    char buf[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf);
    cn = buf;
  }
  // SSL_get1_peer_certificate hands over a reference that must be released here.
  X509_free(cert);
  return cn;
}

std::optional<std::string> Authenticate(const json& script, const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  // A script without "auth" accepts every request as the default user.
  if (!script.contains("auth")) return std::string(kTokenUser);
  const json& auth = script["auth"];
  if (header.starts_with("Bearer ")) {
    std::string token = header.substr(7);
    if (auth.contains("token") && token == auth["token"].get<std::string>())
      return std::string(kTokenUser);
    if (auth.contains("tokens") && auth["tokens"].contains(token))
      return auth["tokens"][token].get<std::string>();
  }
  // The script holds "name:password" in plain form; for "ann:pw" the user is "ann".
  if (auth.contains("basic") && header == "Basic " + EncodeBase64(auth["basic"].get<std::string>()))
    return auth["basic"].get<std::string>().substr(0, auth["basic"].get<std::string>().find(':'));
  if (auth.value("clientCert", false)) {
    std::string cn = PeerCommonName(req);
    if (!cn.empty()) return cn;
  }
  return std::nullopt;
}

std::optional<Failure> Authorize(const json& script, const std::string& user,
                                 const std::string& verb, const Kind& kind, const std::string& ns,
                                 const std::string& name) {
  const json users = script.value("users", json::object());
  if (!users.contains(user)) return std::nullopt;
  const json allowed = users[user].value("namespaces", json::array());
  // A listed user is refused cluster-scoped kinds and requests without a namespace, such as a list
  // across all of them; an unlisted user has already been let through.
  bool inside = kind.namespaced && !ns.empty() &&
                std::find(allowed.begin(), allowed.end(), ns) != allowed.end();
  if (inside) return std::nullopt;
  return Forbidden(user, verb, kind.group, kind.resource, name, kind.namespaced ? ns : "");
}

}  // namespace vorlane::kubestandin
