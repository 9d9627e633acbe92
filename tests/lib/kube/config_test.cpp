/*
 * Checks the path from environment variables to a resolved client configuration, one stage at a
 * time. A Getenv built from a map stands in for the process environment, so no test depends on the
 * machine's own settings. ConfigFiles turns it into a list of paths, ParseConfig reads one text,
 * LoadConfig merges the files of the list, and LoadClientConfig picks a context, applies the
 * HELM_* overrides and validates the result. Files live in a TempDir, and expected paths and
 * messages are built from its path.
 */
#include "lib/kube/config.h"

#include <gtest/gtest.h>

#include <map>

#include "lib/kube/base64.h"
#include "tests/support/process.h"

namespace vorlane::kube {
namespace {

using testing::TempDir;
using testing::WriteFileText;

// The map moves into the returned closure, which owns it, so the reader stays valid after the
// argument is gone. A name that is absent gives nullopt, while one mapped to "" gives an empty
// string; the tests rely on that difference.
Getenv envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Base64, RoundTripsAndRefusesBadInput) {
  // Lengths 0 to 4 cover every padding case: "a" needs two '=', "ab" one, "abc" none, and "abcd"
  // starts a second group. The last string adds a line break and bytes outside printable ASCII.
  for (std::string s : {"", "a", "ab", "abc", "abcd", "-----BEGIN CERTIFICATE-----\n\x01\xff"}) {
    auto back = DecodeBase64(EncodeBase64(s));
    ASSERT_TRUE(back) << s;
    EXPECT_EQ(*back, s);
  }
  // A line break between groups is skipped: "aGVs" gives "hel" and "bG8=" gives "lo".
  EXPECT_EQ(*DecodeBase64("aGVs\nbG8="), "hello");
  // In turn: a length that is not a multiple of four, data after '=', three '=' in one group, a
  // character outside the alphabet, and text after the closing padding.
  for (const char* bad : {"abc", "ab=c", "a===", "ab!d", "aGVsbG8=x"})
    EXPECT_FALSE(DecodeBase64(bad)) << bad;
}

TEST(KubeconfigFiles, TheListIsSplitWithoutEmptiesOrRepeatsElseTheHomeFile) {
  EXPECT_EQ(ConfigFiles(envOf({{"HOME", "/h"}})), (std::vector<std::string>{"/h/.kube/config"}));
  // KUBECONFIG set to an empty string counts as not set, so the home file is used.
  EXPECT_EQ(ConfigFiles(envOf({{"HOME", "/h"}, {"KUBECONFIG", ""}})),
            (std::vector<std::string>{"/h/.kube/config"}));
  // The pieces are /a, an empty one, /b, /a again and ~/c. The empty one and the repeat go, the
  // first occurrence keeps its place, and '~' is not expanded. HOME plays no part once the list
  // names a file.
  EXPECT_EQ(ConfigFiles(envOf({{"HOME", "/h"}, {"KUBECONFIG", "/a::/b:/a:~/c"}})),
            (std::vector<std::string>{"/a", "/b", "~/c"}));
}

TEST(KubeconfigMerge, FirstDefinitionWinsWholeAndPathsFollowTheirFile) {
  TempDir dir;
  // Each file gets a directory of its own, so a resolved relative path shows which file it was
  // resolved against.
  std::string one = dir.file("one"), two = dir.file("two");
  mkdir(one.c_str(), 0755);
  mkdir(two.c_str(), 0755);
  // Has no current-context, and uses relative paths for the CA, the token file and the exec
  // command.
  WriteFileText(one + "/config", R"(
clusters:
- name: c
  cluster: {server: "https://one:6443", certificate-authority: ca.crt}
users:
- name: u
  user: {tokenFile: tok, exec: {command: ./plugin, apiVersion: client.authentication.k8s.io/v1beta1}}
contexts:
- name: first
  context: {cluster: c, user: u}
)");
  // Defines "c" and "first" again with other contents. Both must lose to the first file, while
  // "d", "u2" and "second" are new names and must be added.
  WriteFileText(two + "/config", R"(
current-context: second
clusters:
- name: c
  cluster: {server: "https://two:6443", tls-server-name: two}
- name: d
  cluster: {server: "https://d", certificate-authority: /abs/ca}
users:
- name: u2
  user: {exec: {command: gcloud-plugin, apiVersion: client.authentication.k8s.io/v1beta1}}
contexts:
- name: second
  context: {cluster: d, user: u2, namespace: team}
- name: first
  context: {cluster: d}
)");
  // The middle path does not exist. It is skipped without an error and does not show up in
  // config->files.
  auto config = LoadConfig(
      envOf({{"KUBECONFIG", one + "/config:" + dir.file("missing") + ":" + two + "/config"}}));
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->currentContext, "second");
  EXPECT_EQ(config->files, (std::vector<std::string>{one + "/config", two + "/config"}));
  EXPECT_EQ(config->clusters.at("c").server, "https://one:6443");
  // The first definition is taken whole, not field by field: "two" from the second file must not
  // fill the gap in the first file's "c".
  EXPECT_EQ(config->clusters.at("c").tlsServerName, "");
  EXPECT_EQ(config->clusters.at("c").certificateAuthority, one + "/ca.crt");
  EXPECT_EQ(config->clusters.at("d").certificateAuthority, "/abs/ca");
  EXPECT_EQ(config->users.at("u").tokenFile, one + "/tok");
  // The directory is put in front as it is, without tidying, so the "./" stays in the middle of
  // the path.
  EXPECT_EQ(config->users.at("u").exec->command, one + "/./plugin");
  // A command without a slash is a bare name, not a path relative to the file, and is left alone.
  EXPECT_EQ(config->users.at("u2").exec->command, "gcloud-plugin");
  EXPECT_EQ(config->contexts.at("first").cluster, "c");
  EXPECT_EQ(config->contexts.at("second").ns, "team");
}

TEST(KubeconfigParse, DataFieldsAreDecodedAndNullListsAccepted) {
  // The second argument only names the text for messages and relative paths; the config comes from
  // the string. The encoded values are spliced between raw strings, so the line breaks and
  // indentation around each splice are part of the YAML.
  auto config = ParseConfig(R"(
apiVersion: v1
kind: Config
preferences: {}
clusters:
- name: c
  cluster:
    server: https://h
    certificate-authority-data: )" +
                                EncodeBase64("CA PEM") + R"(
users:
- name: u
  user:
    client-certificate-data: )" +
                                EncodeBase64("CERT") + R"(
    client-key-data: )" + EncodeBase64("KEY") +
                                R"(
    exec:
      command: aws
      args: null
      env: null
      apiVersion: client.authentication.k8s.io/v1beta1
contexts: null
unknown: 1
)",
                            "/k/config");
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->clusters.at("c").certificateAuthorityData, "CA PEM");
  EXPECT_EQ(config->users.at("u").clientCertificateData, "CERT");
  EXPECT_EQ(config->users.at("u").clientKeyData, "KEY");
  // "args: null" gives an empty list, just as if the key were absent. The same text also shows
  // that "contexts: null" and an unknown top-level key are accepted.
  EXPECT_TRUE(config->users.at("u").exec->args.empty());
  // An empty file is a valid config with nothing in it, not a syntax error.
  EXPECT_TRUE(ParseConfig("", "/k/empty"));
}

TEST(KubeconfigParse, BadFilesFailNamingTheFile) {
  struct Case {
    const char* text;
    // Compared as a prefix. The last row breaks the YAML itself and gives only the part that names
    // the file, because the rest is the parser's wording.
    const char* message;
  } cases[] = {
      {"clusters: [{name: a, cluster: {server: s1}}, {name: a, cluster: {server: s2}}]",
       "error loading config file \"/k/config\": clusters: duplicate name \"a\" in list"},
      {"users: [{name: u, user: {client-key-data: '@@'}}]",
       "error loading config file \"/k/config\": users[0].user.client-key-data: illegal base64 "
       "data"},
      {"clusters: [{name: a, cluster: {server: [1]}}]",
       "error loading config file \"/k/config\": clusters[0].cluster.server: expected a string"},
      {"clusters: [a", "error loading config file \"/k/config\": "},
  };
  for (const auto& c : cases) {
    auto config = ParseConfig(c.text, "/k/config");
    ASSERT_FALSE(config) << c.text;
    EXPECT_TRUE(config.error().message.starts_with(c.message)) << config.error().message;
  }
}

// One run of LoadClientConfig against the shared kubeconfig. When error is set, the three fields
// after it are not looked at and stay "".
struct ResolveCase {
  const char* name;
  std::map<std::string, std::string> env;
  const char* error;  // empty: succeeds
  const char* context;
  const char* server;
  const char* ns;
};

TEST(KubeconfigResolve, ContextNamespaceServerAndValidation) {
  TempDir dir;
  // This file has to exist so that the "halfcert" and "insecure" rows fail for their own reason
  // and not because a file is missing; missing.crt is left out on purpose for the "nocafile" row.
  WriteFileText(dir.file("ca.crt"), "CA");
  // Each faulty user or cluster has a context of the same name, so a row selects it through
  // HELM_KUBECONTEXT alone. The unused faulty entries do not disturb the other rows: only the
  // selected context is validated.
  WriteFileText(dir.file("config"), R"(
current-context: main
clusters:
- name: main
  cluster: {server: "https://10.0.0.1:6443/k8s/clusters/c-1?x=1", tls-server-name: api.internal}
- name: plain
  cluster: {server: "127.0.0.1:8001"}
- name: insecure
  cluster: {server: https://h, insecure-skip-tls-verify: true, certificate-authority: ca.crt}
- name: nocafile
  cluster: {server: https://h, certificate-authority: missing.crt}
users:
- name: alice
  user: {token: abc}
- name: both
  user: {token: abc, username: u, password: p}
- name: halfcert
  user: {client-certificate: ca.crt}
- name: v1exec
  user: {exec: {command: plug, apiVersion: client.authentication.k8s.io/v1}}
contexts:
- name: main
  context: {cluster: main, user: alice, namespace: team}
- name: plain
  context: {cluster: plain, user: alice}
- name: both
  context: {cluster: main, user: both}
- name: halfcert
  context: {cluster: main, user: halfcert}
- name: v1exec
  context: {cluster: main, user: v1exec}
- name: insecure
  context: {cluster: insecure, user: alice}
- name: nocafile
  context: {cluster: nocafile, user: alice}
- name: ghost
  context: {cluster: nowhere, user: nobody}
)");
  std::string cfg = dir.file("config");
  ResolveCase cases[] = {
      {"current context", {}, "", "main", "https://10.0.0.1:6443/k8s/clusters/c-1", "team"},
      {"namespace override",
       {{"HELM_NAMESPACE", "db"}},
       "",
       "main",
       "https://10.0.0.1:6443/k8s/clusters/c-1",
       "db"},
      {"context override",
       {{"HELM_KUBECONTEXT", "plain"}},
       "",
       "plain",
       "http://127.0.0.1:8001",
       "default"},
      {"missing override",
       {{"HELM_KUBECONTEXT", "nope"}},
       "context \"nope\" does not exist",
       "",
       "",
       ""},
      {"token and basic",
       {{"HELM_KUBECONTEXT", "both"}},
       "invalid configuration: more than one authentication method found for both; found [token "
       "basicAuth], only one is allowed",
       "",
       "",
       ""},
      {"cert without key",
       {{"HELM_KUBECONTEXT", "halfcert"}},
       "invalid configuration: client-key-data or client-key must be specified for halfcert to use "
       "the clientCert authentication method.",
       "",
       "",
       ""},
      {"v1 exec without mode",
       {{"HELM_KUBECONTEXT", "v1exec"}},
       "invalid configuration: interactiveMode must be specified for v1exec to use exec "
       "authentication plugin",
       "",
       "",
       ""},
      {"insecure with CA",
       {{"HELM_KUBECONTEXT", "insecure"}},
       "invalid configuration: insecure-skip-tls-verify is set for insecure: specifying a root "
       "certificates file with the insecure flag is not allowed",
       "",
       "",
       ""},
      {"unreadable CA",
       {{"HELM_KUBECONTEXT", "nocafile"}},
       "invalid configuration: unable to read certificate-authority ",
       "",
       "",
       ""},
      {"missing cluster and user",
       {{"HELM_KUBECONTEXT", "ghost"}},
       "",
       "ghost",
       "http://localhost:8080",
       "default"},
      {"server override",
       {{"HELM_KUBEAPISERVER", "https://other:443/"}},
       "",
       "main",
       "https://other:443",
       "team"},
  };
  for (const auto& c : cases) {
    // The row is const, so its variables are copied before the path of the kubeconfig is added.
    auto env = c.env;
    env["KUBECONFIG"] = cfg;
    auto resolved = LoadClientConfig(envOf(env));
    // Looks at the first character: an empty string means the row must succeed.
    if (*c.error) {
      ASSERT_FALSE(resolved) << c.name;
      // A prefix is enough, since the "unreadable CA" message goes on with a path that changes
      // with each TempDir.
      EXPECT_TRUE(resolved.error().message.starts_with(c.error))
          << c.name << ": " << resolved.error().message;
      continue;
    }
    ASSERT_TRUE(resolved) << c.name << ": " << resolved.error().message;
    EXPECT_EQ(resolved->contextName, c.context) << c.name;
    EXPECT_EQ(resolved->server, c.server) << c.name;
    EXPECT_EQ(resolved->ns, c.ns) << c.name;
  }
}

TEST(KubeconfigResolve, OverridesReplaceTheirPartsAndPlainHTTPCarriesNoCredentials) {
  TempDir dir;
  // "tok" is never created: resolving keeps its path and does not need the file to exist.
  WriteFileText(dir.file("config"), R"(
current-context: main
clusters:
- name: main
  cluster: {server: "https://h", tls-server-name: api.internal, certificate-authority-data: )" +
                                        EncodeBase64("CA") + R"(}
- name: plain
  cluster: {server: "http://h"}
users:
- name: alice
  user: {tokenFile: tok, exec: {command: plug, apiVersion: client.authentication.k8s.io/v1beta1}}
contexts:
- name: main
  context: {cluster: main, user: alice}
- name: plain
  context: {cluster: plain, user: alice}
)");
  // The content is not a PEM certificate, and resolving still succeeds; the file only has to be
  // readable.
  WriteFileText(dir.file("ca"), "CA");
  auto resolved = LoadClientConfig(envOf({{"KUBECONFIG", dir.file("config")},
                                          {"HELM_KUBEAPISERVER", "https://x"},
                                          {"HELM_KUBECAFILE", dir.file("ca")},
                                          {"HELM_KUBETOKEN", "T"},
                                          {"HELM_KUBEASUSER", "jane"},
                                          {"HELM_KUBEASGROUPS", ", a, b ,"}}));
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_EQ(resolved->cluster.tlsServerName, "");
  EXPECT_EQ(resolved->cluster.certificateAuthority, dir.file("ca"));
  // The CA file from the environment replaces the kubeconfig's inline data, so the two never stand
  // side by side.
  EXPECT_EQ(resolved->cluster.certificateAuthorityData, "");
  EXPECT_EQ(resolved->user.token, "T");
  // The kubeconfig's token file still wins over the token while it can be read.
  EXPECT_EQ(resolved->user.tokenFile, dir.file("tok"));
  // Commas and spaces are trimmed from the ends of the whole value, and the rest is split at
  // commas with inner spaces kept: ", a, b ," becomes "a, b" and then "a" and " b".
  EXPECT_EQ(resolved->user.impersonateGroups, (std::vector<std::string>{"a", " b"}));

  auto plain =
      LoadClientConfig(envOf({{"KUBECONFIG", dir.file("config")}, {"HELM_KUBECONTEXT", "plain"}}));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->user.tokenFile, "");
  EXPECT_FALSE(plain->user.exec);

  // No config file is found here, which is not an error: the result is marked as defaulted, and
  // searched keeps the path that was tried.
  auto none = LoadClientConfig(envOf({{"HOME", dir.file("nohome")}}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->defaulted);
  EXPECT_EQ(none->server, "http://localhost:8080");
  EXPECT_EQ(none->searched, (std::vector<std::string>{dir.file("nohome") + "/.kube/config"}));
}

// A missing path is skipped, but one that exists and cannot be read as a file stops the load. The
// path appears twice in the message, once for the config and once for the failed read.
TEST(KubeconfigLoad, ADirectoryInTheListIsAnError) {
  TempDir dir;
  auto config = LoadConfig(envOf({{"KUBECONFIG", dir.path()}}));
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().message, "error loading config file \"" + dir.path() + "\": read " +
                                        dir.path() + ": is a directory");
}

}  // namespace
}  // namespace vorlane::kube
