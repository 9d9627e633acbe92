/*
 * Turns the user record of a resolved kubeconfig into what a request must carry: an authorization
 * header, or a certificate and key from a credential plugin. The authenticator tries the sources
 * in a fixed order, from token file over token and basic auth to plugin and auth provider, and
 * stops at the first that applies. Tokens read from a file and plugin results are kept between
 * calls, each with its own rule for renewal. A caller asks for a credential before use and reports
 * a refusal, which makes the next call run the plugin again.
 */
#include "lib/kube/credentials.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lib/core/strings.h"
#include "lib/jsonread/jsonread.h"
#include "lib/kube/base64.h"
#include "lib/yaml/yaml.h"

namespace vorlane::kube {

namespace {

using nlohmann::json;

constexpr const char* kV1 = "client.authentication.k8s.io/v1";
constexpr const char* kV1beta1 = "client.authentication.k8s.io/v1beta1";
// Files are reread at this interval because a token on disk can be rotated while the program runs.
constexpr auto kTokenFileReread = std::chrono::minutes(1);

std::string trim(std::string s) {
  const char* ws = " \t\r\n";
  // Text made only of blanks ends up empty, which readTokenFile then reports as an empty token.
  s.erase(0, s.find_first_not_of(ws));
  s.erase(s.find_last_not_of(ws) + 1);
  return s;
}

Result<std::string> readTokenFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("failed to read token file \"" + path + "\": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  // Token files often end in a newline, which must not get into the header value.
  std::string token = trim(text.str());
  if (token.empty()) return Fail("read empty token from file \"" + path + "\"");
  return token;
}

// Builds the JSON that the plugin finds in KUBERNETES_EXEC_INFO. The user must have an exec entry,
// as it is dereferenced without a test; fromPlugin is reached only when UsesPlugin has confirmed
// that.
std::string execInfo(const ClientConfig& config, bool interactive) {
  const ExecConfig& e = *config.user.exec;
  json spec = {{"interactive", interactive}};
  if (e.provideClusterInfo) {
    const Cluster& c = config.cluster;
    // Inline data comes before the file, the same precedence validate names. A file that cannot be
    // read leaves this empty, and the field is then left out.
    std::string ca = c.certificateAuthorityData;
    if (ca.empty() && !c.certificateAuthority.empty()) {
      std::ifstream in(c.certificateAuthority, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      ca = text.str();
    }
    json cluster = {{"server", config.server}};
    if (!c.tlsServerName.empty()) cluster["tls-server-name"] = c.tlsServerName;
    if (c.insecureSkipTLSVerify) cluster["insecure-skip-tls-verify"] = true;
    if (!ca.empty()) cluster["certificate-authority-data"] = EncodeBase64(ca);
    if (!c.proxyURL.empty()) cluster["proxy-url"] = c.proxyURL;
    if (c.disableCompression) cluster["disable-compression"] = true;
    // The text came from a JSON dump in readCluster, so it normally parses back to the same value;
    // if not, null is sent.
    if (!c.execExtension.empty())
      cluster["config"] = jsonread::Parse(c.execExtension).value_or(json());
    spec["cluster"] = cluster;
  }
  return json{{"kind", "ExecCredential"}, {"apiVersion", e.apiVersion}, {"spec", spec}}.dump();
}

// An oidc id-token is sent only while it is a JWT that is valid for at least
// ten more seconds, as Kubernetes clients do; this program cannot refresh one.
Status checkIdToken(const std::string& token, std::chrono::system_clock::time_point now) {
  constexpr const char* kRenew = "; sign in again with your identity provider to renew it";
  auto parts = SplitString(token, '.');
  std::optional<std::string> payload;
  // A JWT has three parts separated by dots, and the claims are the middle one. With another count
  // payload stays unset and the token is refused as malformed.
  if (parts.size() == 3) {
    std::string b64 = parts[1];
    // JWTs use the URL alphabet of base64, so '-' and '_' are mapped back to '+' and '/' for the
    // standard decoder.
    for (char& ch : b64) ch = ch == '-' ? '+' : ch == '_' ? '/' : ch;
    // Restores the padding that JWTs leave off: a length of 10 gets two '=', 11 gets one, and 12
    // gets none thanks to the outer % 4.
    b64.append((4 - b64.size() % 4) % 4, '=');
    payload = DecodeBase64(b64);
  }
  json claims = payload ? jsonread::Parse(*payload).value_or(json()) : json();
  if (!claims.is_object())
    return Fail("the oidc id-token of this user is not a valid JWT, so it is not sent" +
                std::string(kRenew));
  auto exp = claims.find("exp");
  // Without a numeric exp the expiry is 0, the start of 1970, so such a token is refused as
  // expired.
  long long expiry = exp != claims.end() && exp->is_number() ? exp->get<long long>() : 0;
  auto expires = std::chrono::system_clock::from_time_t(static_cast<time_t>(expiry));
  // With exp at 1000, a clock at 989 passes (999 < 1000) and one at 990 does not.
  if (now + std::chrono::seconds(10) < expires) return Ok();
  char when[32] = "";
  time_t t = static_cast<time_t>(expiry);
  std::tm tm{};
  if (gmtime_r(&t, &tm) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return Fail("the oidc id-token of this user expired at " + std::string(when) +
              ", so it is not sent (refreshing it is not supported here)" + kRenew);
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ParseRFC3339(const std::string& text) {
  std::tm tm{};
  // The %n fills this with the number of characters read. It does not count as a conversion, so a
  // full match returns 6.
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &consumed) != 6)
    return std::nullopt;
  // struct tm counts years from 1900 and months from 0.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  std::string rest = text.substr(static_cast<size_t>(consumed));
  std::chrono::nanoseconds fraction{0};
  if (!rest.empty() && rest[0] == '.') {
    size_t digits = 1;
    // The first digit after the point is worth 100,000,000 ns, so ".25" gives 200,000,000 +
    // 50,000,000. After nine digits the scale reaches 0, so further digits are consumed but add
    // nothing.
    long long scale = 100000000, ns = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
      ns += (rest[digits] - '0') * scale;
      scale /= 10;
      ++digits;
    }
    fraction = std::chrono::nanoseconds(ns);
    rest = rest.substr(digits);
  }
  long offset = 0;
  if (rest == "Z" || rest == "z") {
    offset = 0;
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    // "+05:30" gives (5 * 60 + 30) * 60 = 19800 seconds.
    offset =
        (std::atol(rest.substr(1, 2).c_str()) * 60 + std::atol(rest.substr(4, 2).c_str())) * 60;
    if (rest[0] == '-') offset = -offset;
  } else {
    // A time without a zone is refused, since the instant it means would be a guess.
    return std::nullopt;
  }
  // timegm reads the fields as UTC whatever the local zone is, which mktime would not. Its error
  // value -1 is also one second before 1970, so that instant is refused too.
  time_t seconds = timegm(&tm);
  if (seconds == static_cast<time_t>(-1)) return std::nullopt;
  // The offset is subtracted to get UTC: 12:00:00+02:00 is 10:00:00Z.
  return std::chrono::system_clock::from_time_t(seconds - offset) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(fraction);
}

Authenticator::Authenticator(ClientConfig config, PluginRunner runPlugin, WallClock now,
                             bool stdinIsTerminal)
    : config_(std::move(config)),
      runPlugin_(std::move(runPlugin)),
      now_(std::move(now)),
      stdinIsTerminal_(stdinIsTerminal) {
  // An empty clock means the system's; passing one in lets a caller control the expiry and reread
  // rules.
  if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

bool Authenticator::UsesPlugin() const {
  const User& u = config_.user;
  // Any credential of the kubeconfig's own means the plugin is not run.
  return u.exec && u.token.empty() && u.tokenFile.empty() && u.username.empty() &&
         u.password.empty() && u.clientCertificate.empty() && u.clientCertificateData.empty();
}

// Follows the order in which Get picks its source, so the two must be changed together.
std::string Authenticator::Describe() const {
  const User& u = config_.user;
  if (!u.tokenFile.empty()) return "the token in " + u.tokenFile;
  if (!u.token.empty()) return "a bearer token";
  if (!u.username.empty() || !u.password.empty()) return "basic auth as \"" + u.username + "\"";
  if (!u.clientCertificate.empty()) return "the client certificate " + u.clientCertificate;
  if (!u.clientCertificateData.empty()) return "the kubeconfig's client certificate";
  if (UsesPlugin()) return "the credential plugin \"" + u.exec->command + "\"";
  if (u.authProvider) return "the auth provider \"" + u.authProvider->name + "\"";
  return "no credentials";
}

// Without this a plugin result that has no expiry would be reused for as long as the object lives.
// The token read from a file is not dropped and is still reread only at its interval.
void Authenticator::Refused() {
  cached_.reset();
  expires_.reset();
}

Result<Credential> Authenticator::Get() {
  const User& u = config_.user;
  Credential c;
  if (!u.tokenFile.empty()) {
    auto now = now_();
    // While no token has been read from the file, each call tries again; after the first success
    // the interval applies.
    if (tokenFromFile_.empty() || now - tokenReadAt_ >= kTokenFileReread) {
      auto token = readTokenFile(u.tokenFile);
      // A rotated file that cannot be read keeps the last good token; a token
      // written beside the file stands in while the file gives none.
      if (!token && tokenFromFile_.empty() && u.token.empty()) return Fail(token.error());
      if (token) tokenFromFile_ = *token;
      // Set after a failed read as well, so once a good token is held, a broken file is tried
      // again only after the next interval.
      tokenReadAt_ = now;
    }
    c.authorization = "Bearer " + (tokenFromFile_.empty() ? u.token : tokenFromFile_);
    return c;
  }
  if (!u.token.empty()) {
    c.authorization = "Bearer " + u.token;
    return c;
  }
  if (!u.username.empty() || !u.password.empty()) {
    c.authorization = "Basic " + EncodeBase64(u.username + ":" + u.password);
    return c;
  }
  if (UsesPlugin()) return fromPlugin();
  // A client certificate takes precedence over the auth provider, so such a user gets past this
  // block without an error.
  if (u.authProvider && u.clientCertificate.empty() && u.clientCertificateData.empty()) {
    const std::string& name = u.authProvider->name;
    if (name == "gcp")
      return Fail(
          "The gcp auth plugin has been removed.\nPlease use the \"gke-gcloud-auth-plugin\" "
          "kubectl/client-go credential plugin instead.");
    if (name == "azure")
      return Fail(
          "The azure auth plugin has been removed.\nPlease use the "
          "https://github.com/Azure/kubelogin kubectl/client-go credential plugin instead.");
    if (name != "oidc") return Fail("no Auth Provider found for name \"" + name + "\"");
    auto token = u.authProvider->config.find("id-token");
    if (token == u.authProvider->config.end() || token->second.empty())
      return Fail(
          "the oidc auth provider of this user holds no id-token; sign in again to refresh it");
    // Checked on each call, so a token that runs out while the program runs stops being sent.
    VORLANE_TRY(checkIdToken(token->second, now_()));
    c.authorization = "Bearer " + token->second;
  }
  // Reached with an empty header by users who have only a client certificate, or nothing at all;
  // neither is an error.
  return c;
}

Result<Credential> Authenticator::fromPlugin() {
  // A result without an expiry is reused until Refused drops it; one with an expiry is reused only
  // before that moment.
  if (cached_ && (!expires_ || now_() < *expires_)) return *cached_;
  const ExecConfig& e = *config_.user.exec;
  auto failed = [](const std::string& why) { return Fail("getting credentials: " + why); };
  if (e.apiVersion != kV1 && e.apiVersion != kV1beta1)
    return failed("exec plugin: invalid apiVersion \"" + e.apiVersion + "\"");
  std::string mode = e.interactiveMode.empty() ? "IfAvailable" : e.interactiveMode;
  if (mode == "Always" && !stdinIsTerminal_)
    return failed("exec plugin cannot support interactive mode: standard input is not a terminal");
  // The plugin may prompt only if its mode allows it and a terminal is there. IfAvailable without
  // a terminal still runs, just not interactively.
  bool interactive = mode != "Never" && stdinIsTerminal_;
  if (!runPlugin_) return failed("exec: no way to run the credential plugin \"" + e.command + "\"");

  PluginCall call;
  // The command itself is the first argument, as programs expect, and the configured ones follow
  // in order.
  call.argv.push_back(e.command);
  call.argv.insert(call.argv.end(), e.args.begin(), e.args.end());
  call.env = e.env;
  call.env.emplace_back("KUBERNETES_EXEC_INFO", execInfo(config_, interactive));
  call.interactive = interactive;
  auto outcome = runPlugin_(call);
  if (!outcome) {
    // ENOENT from the runner means the executable was not found, the one case where the user's
    // installHint helps.
    if (outcome.error().code == ENOENT) {
      std::string text =
          "exec: executable " + e.command +
          " not found\n\nIt looks like you are trying to use a client-go credential plugin that is "
          "not installed.\n\nTo learn more about this feature, consult the documentation available "
          "at:\n      https://kubernetes.io/docs/reference/access-authn-authz/authentication/"
          "#client-go-credential-plugins";
      if (!e.installHint.empty()) text += "\n\n" + e.installHint;
      return failed(text);
    }
    return failed("exec: " + outcome.error().message);
  }
  if (outcome->exitCode != 0)
    return failed("exec: executable " + e.command + " failed with exit code " +
                  std::to_string(outcome->exitCode));

  // JSON is in practice also valid YAML, so this parser reads a plugin's output in either form.
  auto doc = yaml::Parse(outcome->out);
  if (!doc) return failed("decoding stdout: " + doc.error().message);
  if (!doc->is_object())
    return failed("decoding stdout: the plugin printed no ExecCredential object");
  // The type is tested first because value with a string default throws when the field holds
  // another type. A wrong type thus becomes an empty version and fails the comparison below.
  std::string version =
      doc->value("apiVersion", json("")).is_string() ? doc->value("apiVersion", "") : "";
  if (version != e.apiVersion)
    return failed("exec plugin is configured to use API version " + e.apiVersion +
                  ", plugin returned version " + version);
  auto status = doc->find("status");
  if (status == doc->end() || !status->is_object())
    return failed("exec plugin didn't return a status field");
  auto text = [&](const char* key) {
    auto it = status->find(key);
    return it != status->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  Credential c;
  std::string token = text("token"), cert = text("clientCertificateData"),
              key = text("clientKeyData");
  // Neither half works alone in TLS, so one without the other is refused even if a token came
  // along.
  if (cert.empty() != key.empty())
    return failed("exec plugin returned only certificate or key, not both");
  if (token.empty() && cert.empty())
    return failed("exec plugin didn't return a token or cert/key pair");
  if (!token.empty()) c.authorization = "Bearer " + token;
  c.certPem = cert;
  c.keyPem = key;
  expires_.reset();
  if (std::string at = text("expirationTimestamp"); !at.empty()) {
    auto when = ParseRFC3339(at);
    if (!when) return failed("decoding stdout: bad expirationTimestamp \"" + at + "\"");
    expires_ = *when;
  }
  cached_ = c;
  return c;
}

}  // namespace vorlane::kube
