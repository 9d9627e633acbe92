/*
 * Turns command-line arguments and environment variables into one Options value, or fails with the
 * first problem met. ParseOptions reads the environment first, lets flags overwrite it, and
 * validates host, port and users only once all arguments are consumed, apart from --user entries,
 * which are checked as they appear. Both sources of users go through parseUser, so they obey the
 * same NAME:KEY rule.
 */
#include "tools/standin/options.h"

#include <arpa/inet.h>

#include <charconv>

namespace vorlane::standin {

const char kUsage[] =
    "usage: vorlane-standin [--host 127.0.0.1] [--port N] [--user NAME:KEY]... [--state FILE]\n"
    "                       [--control]\n"
    "environment: VORLANE_STANDIN_HOST, VORLANE_STANDIN_PORT, VORLANE_STANDIN_USERS "
    "(\"name:key,name2:key2\"), VORLANE_STANDIN_STATE\n";

namespace {

// The end check rejects trailing text such as "80x", and the range check rejects "70000"; 0 passes
// and means any free port.
Result<int> parsePort(const std::string& text) {
  int port = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
    return Fail("invalid port: " + text);
  }
  return port;
}

// Splits at the first colon, so "bob:a:b" gives name "bob" and key "a:b". Neither half may be
// empty.
Result<User> parseUser(const std::string& entry) {
  auto colon = entry.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == entry.size()) {
    return Fail("invalid user (want NAME:KEY): " + entry);
  }
  return User{entry.substr(0, colon), entry.substr(colon + 1)};
}

}  // namespace

Result<std::vector<User>> ParseUsers(const std::string& text) {
  std::vector<User> users;
  size_t start = 0;
  // With <=, an empty text still gets one pass, which yields an empty entry and no user. Empty
  // entries are skipped, so "a:k1,,b:k2" gives two users.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string entry = text.substr(start, comma - start);
    if (!entry.empty()) {
      auto user = parseUser(entry);
      if (!user) return Fail(user.error());
      users.push_back(std::move(*user));
    }
    start = comma + 1;
  }
  return users;
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

Result<Options> ParseOptions(const std::vector<std::string>& args, const EnvLookup& env) {
  Options opts;
  std::optional<std::string> host = env("VORLANE_STANDIN_HOST");
  std::optional<std::string> port = env("VORLANE_STANDIN_PORT");
  std::optional<std::string> state = env("VORLANE_STANDIN_STATE");
  std::vector<User> flagUsers;

  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    // Cuts at the first '=' only, so "--user=bob:k=1" keeps "bob:k=1" as its value.
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    // Taking the value from the next argument advances i, which keeps the loop from reading that
    // value as a flag.
    auto value = [&]() -> Result<std::string> {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) return Fail("missing value for " + arg);
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      opts.help = true;
    } else if (arg == "--control") {
      opts.control = true;
    } else if (arg == "--host" || arg == "--port" || arg == "--state" || arg == "--user") {
      auto v = value();
      if (!v) return Fail(v.error());
      if (arg == "--host") host = *v;
      if (arg == "--port") port = *v;
      if (arg == "--state") state = *v;
      if (arg == "--user") {
        auto user = parseUser(*v);
        if (!user) return Fail(user.error());
        flagUsers.push_back(std::move(*user));
      }
    } else {
      return Fail("unknown argument: " + args[i]);
    }
  }

  // An empty host or port counts as unset and leaves the default. The loopback check runs on the
  // final host, whichever source it came from.
  if (host && !host->empty()) opts.host = *host;
  if (!IsLoopbackHost(opts.host)) return Fail("refusing non-loopback host: " + opts.host);
  if (port && !port->empty()) {
    auto p = parsePort(*port);
    if (!p) return Fail(p.error());
    opts.port = *p;
  }
  if (state) opts.statePath = *state;
  // Users from flags replace the environment list rather than extend it, and the variable is then
  // not even parsed.
  if (!flagUsers.empty()) {
    opts.users = std::move(flagUsers);
  } else if (auto text = env("VORLANE_STANDIN_USERS")) {
    auto users = ParseUsers(*text);
    if (!users) return Fail(users.error());
    opts.users = std::move(*users);
  }
  return opts;
}

}  // namespace vorlane::standin
