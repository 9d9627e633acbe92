/*
 * Gives the commands their summary, usage arguments and manual example from one table fixed at
 * compile time. DescribeCommands sets the root's texts by hand, then walks the tree depth first,
 * and describe looks up each command by its path with a binary search. One string holds the path
 * during the whole walk; each level extends it for a child and cuts it back afterwards. The tree
 * must be complete before the walk, since commands attached later get nothing from the table. A
 * command without a row keeps the texts it has, and its children are still visited.
 */
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "cmd/documentation.h"

namespace vorlane::cmd {

namespace {

// None of the three pointers may be null: describe reads the first character of arguments and
// example to see whether they are empty. Use "" for a text that is not wanted.
struct Description {
  const char* summary;    // the one line of the manual page's NAME
  const char* arguments;  // what the usage line shows after the name ("" = its own)
  const char* example;    // for the manual page of a command whose help shows none
};

// The path leaves out the program's name and joins the command names with single spaces, as in
// "get db-rules". It is only a view: the table's rows point to literals, while the search key in
// describe points to the working string.
struct Row {
  std::string_view path;  // the command's path below the root
  Description description;
};

// Sorted by path (checked below): looked up at every start, so no map is built.
constexpr Row kRows[] = {
    {"accounts", {"list, select and delete the stored Vorlane accounts", "", ""}},
    {"accounts delete",
     {"delete a stored account", "[accountID]", "vorlane-cli accounts delete local-admin"}},
    {"accounts set",
     {"select the account later commands use", "[accountID]",
      "vorlane-cli accounts set local-admin"}},
    {"accounts set-default-project",
     {"set the project used when --project is not given", "[projectID]",
      "vorlane-cli accounts set-default-project myproject"}},
    {"accounts view",
     {"list the stored accounts", "[accountID]", "vorlane-cli accounts view --show-keys"}},
    {"add", {"add an add-on to the Kubernetes cluster", "", ""}},
    {"add database",
     {"install a database add-on into the cluster", "type",
      "vorlane-cli add database postgres --name mydb"}},
    {"apply",
     {"send spec objects from a file, a directory or a URL to the server", "[file]",
      "vorlane-cli apply --file config.yaml\nvorlane-cli apply --file ./project-export/ "
      "--force"}},
    {"completion", {"print the shell completion script for bash, zsh or fish", "", ""}},
    {"delete", {"delete configuration resources of a project on the server", "", ""}},
    {"delete auth-provider", {"delete an authentication provider", "[providerID]", ""}},
    {"delete db-configs", {"delete a database configuration", "[dbAlias]", ""}},
    {"delete db-prepared-queries", {"delete a prepared query", "dbAlias [queryID]", ""}},
    {"delete db-rules", {"delete the security rules of a database table", "dbAlias [ruleID]", ""}},
    {"delete db-schemas", {"delete the schema of a database table", "dbAlias [tableName]", ""}},
    {"delete eventing-configs", {"reset the project's eventing configuration", "", ""}},
    {"delete eventing-rules", {"delete an eventing security rule", "[ruleID]", ""}},
    {"delete eventing-schemas", {"delete an eventing schema", "[schemaID]", ""}},
    {"delete eventing-triggers", {"delete an eventing trigger", "[triggerID]", ""}},
    {"delete filestore-configs", {"reset the project's file-store configuration", "", ""}},
    {"delete filestore-rules", {"delete a file-store rule", "[ruleID]", ""}},
    {"delete ingress-global", {"reset the project's global ingress settings", "", ""}},
    {"delete ingress-routes", {"delete an ingress route", "[routeID]", ""}},
    {"delete letsencrypt", {"reset the project's Let's Encrypt settings", "", ""}},
    {"delete projects", {"delete the project named by --project", "", ""}},
    {"delete remote-services", {"delete a remote service", "[serviceID]", ""}},
    {"deploy",
     {"build, push and deploy the service in the current directory", "",
      "vorlane-cli deploy --prepare --project myproject\nvorlane-cli deploy --project "
      "myproject"}},
    {"destroy",
     {"remove the Vorlane cluster and its projects from Kubernetes", "", "vorlane-cli destroy"}},
    {"generate", {"write new spec objects into a file from answered questions", "", ""}},
    {"generate auth-provider", {"append a new authentication provider to a file", "", ""}},
    {"generate db-config", {"append a new database configuration to a file", "", ""}},
    {"generate db-prepared-query",
     {"append a new prepared query to a file", "[path to config file]", ""}},
    {"generate db-rule", {"append new security rules of a database table to a file", "", ""}},
    {"generate db-schema", {"append a new database table schema to a file", "", ""}},
    {"generate eventing-config", {"append an eventing configuration to a file", "", ""}},
    {"generate eventing-rule", {"append a new eventing security rule to a file", "", ""}},
    {"generate eventing-schema", {"append a new eventing schema to a file", "", ""}},
    {"generate eventing-trigger", {"append a new eventing trigger to a file", "", ""}},
    {"generate filestore-config", {"append a file-store configuration to a file", "", ""}},
    {"generate filestore-rule", {"append a new file-store rule to a file", "", ""}},
    {"generate ingress-global", {"append global ingress settings to a file", "", ""}},
    {"generate ingress-route", {"append a new ingress route to a file", "", ""}},
    {"generate letsencrypt", {"append Let's Encrypt settings to a file", "", ""}},
    {"generate project", {"append a new project to a file", "", ""}},
    {"generate remote-service", {"append a new remote service to a file", "", ""}},
    {"generate service", {"append a new runner service to a file", "", ""}},
    {"generate service-role", {"append a new service role to a file", "", ""}},
    {"generate service-route", {"append a new service route to a file", "", ""}},
    {"get", {"print configuration resources of a project as spec objects", "", ""}},
    {"get all",
     {"export a whole project into numbered files of a directory", "[directory]",
      "vorlane-cli get all ./myproject-export --project myproject"}},
    {"get auth-providers",
     {"print the authentication providers", "[providerID]",
      "vorlane-cli get auth-providers --project myproject"}},
    {"get db-configs",
     {"print the database configurations", "[dbAlias]",
      "vorlane-cli get db-configs mydb --project myproject"}},
    {"get db-prepared-query",
     {"print prepared queries", "[dbAlias] [queryID]",
      "vorlane-cli get db-prepared-query mydb --project myproject"}},
    {"get db-rules",
     {"print the security rules of database tables", "[dbAlias] [ruleID]",
      "vorlane-cli get db-rules mydb users --project myproject > rules.yaml"}},
    {"get db-schemas",
     {"print the schemas of database tables", "[dbAlias] [tableName]",
      "vorlane-cli get db-schemas mydb --project myproject -o json"}},
    {"get eventing-configs",
     {"print the eventing configuration", "",
      "vorlane-cli get eventing-configs --project myproject"}},
    {"get eventing-rules",
     {"print the eventing security rules", "[ruleID]",
      "vorlane-cli get eventing-rules --project myproject"}},
    {"get eventing-schemas",
     {"print the eventing schemas", "[schemaID]",
      "vorlane-cli get eventing-schemas --project myproject"}},
    {"get eventing-triggers",
     {"print the eventing triggers", "[triggerID]",
      "vorlane-cli get eventing-triggers --project myproject -o name"}},
    {"get filestore-configs",
     {"print the file-store configuration", "",
      "vorlane-cli get filestore-configs --project myproject"}},
    {"get filestore-rules",
     {"print the file-store rules", "[ruleID]",
      "vorlane-cli get filestore-rules --project myproject"}},
    {"get ingress-global",
     {"print the global ingress settings", "",
      "vorlane-cli get ingress-global --project myproject"}},
    {"get ingress-routes",
     {"print the ingress routes", "[routeID]",
      "vorlane-cli get ingress-routes --project myproject --filter service=greeter"}},
    {"get letsencrypt",
     {"print the Let's Encrypt settings", "", "vorlane-cli get letsencrypt --project myproject"}},
    {"get projects",
     {"print the settings of projects", "[projectID]", "vorlane-cli get projects myproject"}},
    {"get remote-services",
     {"print the remote services", "[serviceID]",
      "vorlane-cli get remote-services --project myproject"}},
    {"get secrets",
     {"print the secrets of the runner", "[secretID]",
      "vorlane-cli get secrets --project myproject"}},
    {"get service-role",
     {"print the roles of runner services", "[serviceID] [roleID]",
      "vorlane-cli get service-role greeter --project myproject"}},
    {"get service-routes",
     {"print the routes of runner services", "[routeID]",
      "vorlane-cli get service-routes --project myproject"}},
    {"get services",
     {"print the runner services", "[serviceID] [version]",
      "vorlane-cli get services greeter v1 --project myproject"}},
    {"inspect",
     {"print the values a cluster was installed or last upgraded with", "[clusterID]",
      "vorlane-cli inspect vorlane-0123"}},
    {"list", {"list the Vorlane clusters on Kubernetes", "", "vorlane-cli list -o json"}},
    {"login",
     {"sign in to a Vorlane server and store the account", "",
      "vorlane-cli login --username admin --url http://localhost:4122"}},
    {"logs", {"follow the logs of a deployed service's replicas", "", ""}},
    {"remove", {"remove an add-on from the Kubernetes cluster", "", ""}},
    {"remove database",
     {"uninstall a database add-on from the cluster", "name", "vorlane-cli remove database mydb"}},
    {"setup",
     {"install a Vorlane cluster on Kubernetes", "",
      "vorlane-cli setup --file cluster.yaml\nvorlane-cli setup --get-defaults > cluster.yaml"}},
    {"start",
     {"start the containers of a local Vorlane cluster", "",
      "vorlane-cli start --cluster-name default"}},
    {"stop",
     {"stop the containers of a local Vorlane cluster", "",
      "vorlane-cli stop --cluster-name default"}},
    {"update",
     {"upgrade the Vorlane cluster on Kubernetes", "",
      "vorlane-cli update --set clusterId=vorlane-0123"}},
    {"version", {"print the version of the program", "", "vorlane-cli version"}},
};

// Compares the path alone, so a row with an empty description can serve as the search key. The
// order is by bytes, where a space comes before a hyphen and a hyphen before the letters. So "get"
// comes before "get all", and "get service-routes" before "get services".
constexpr bool byPath(const Row& a, const Row& b) { return a.path < b.path; }
// The binary search finds rows only in a sorted table, so a row put in the wrong place stops the
// build. Two rows with the same path would pass this check, and the search would then use only the
// first of them.
static_assert(std::is_sorted(std::begin(kRows), std::end(kRows), byPath));

// path holds the command's path; it is extended for the children and restored.
void describe(cli::Command& cmd, std::string& path) {
  // Views the path without copying it. The key is good only until path is extended below, which
  // changes the text and may move it, so the lookup has to be finished before the loop over the
  // children.
  const Row key{path, {}};
  // lower_bound gives the first row that is not less than the path, which need not be the path
  // itself. For "get foo" it would stop at "get ingress-global", and for a path after the last row
  // at the end of the table. Both checks are needed, the one for the end first.
  if (auto it = std::lower_bound(std::begin(kRows), std::end(kRows), key, byPath);
      it != std::end(kRows) && it->path == path) {
    cmd.Summary(it->description.summary);
    // An empty text is skipped and not set, so the command keeps the usage it was built with.
    // "add" stays as it is, for instance, while "add database" shows "type" after its name.
    if (*it->description.arguments) cmd.Arguments(it->description.arguments);
    // Skipped when empty for the same reason: the command's own example must not be replaced by
    // nothing.
    if (*it->description.example) cmd.ManualExample(it->description.example);
  }
  // Remembers where this command's own path ends, so that each child's name can be cut off again.
  const size_t length = path.size();
  // Outside the lookup's branch on purpose, so a command without a row does not hide the rows of
  // its children.
  for (auto& child : cmd.Children()) {
    // With path "get" and length 3, the child "db-rules" makes it "get db-rules", and the resize
    // below brings back "get".
    path.append(" ").append(child->Name());
    // The call returns with path as it was passed in, since every level undoes its own additions.
    describe(*child, path);
    // Without this the next child would be looked up under its sibling's path, such as "get
    // db-rules db-schemas", and no row would match.
    path.resize(length);
  }
}

}  // namespace

// To be called once the families are attached, as GetRootCommand does. The root has no row in the
// table, so its texts are set here.
void DescribeCommands(cli::Command& root) {
  root.Summary("command-line client of the Vorlane platform");
  root.ManualExample(
      "vorlane-cli login --username admin --url http://localhost:4122\n"
      "vorlane-cli get all ./export --project myproject\n"
      "vorlane-cli apply --file ./export/\n"
      "vorlane-cli help environment");
  std::string path;
  // Room for every path in the table, the longest being under 30 characters, so the walk normally
  // needs no further allocation. A longer path still works, as the string grows.
  path.reserve(64);
  // The walk starts at the children and not with describe on the root. From an empty path the
  // first append would give " get", with a leading space, and no row would match.
  for (auto& child : root.Children()) {
    // Assigns the whole path, so nothing of the previous family is left in it.
    path = child->Name();
    describe(*child, path);
  }
}

}  // namespace vorlane::cmd
