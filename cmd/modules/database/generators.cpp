/*
 * Turns a user's answers into spec objects for database configs, rules, schemas and prepared
 * queries. Each generator asks in a fixed order and returns the error of the first answer that
 * fails, so MakeObject runs only with a complete set. Its first map holds the keys that address
 * the object, such as project and dbAlias, and the second value holds the body. Those key names
 * must match the placeholders in the kind's path.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include "cmd/modules/database/database.h"
#include "cmd/utils/input/input.h"
#include "lib/core/strings.h"

namespace vorlane::modules::database {

using input::AskString;
using input::Question;
using nlohmann::json;

namespace {

// A sample password of a default connection string: a placeholder the user is
// expected to replace, taken from a setting so that none is built in.
std::string samplePassword(const char* setting, const char* fallback) {
  // A variable that is set but empty counts as unset and gives the fallback.
  const char* v = std::getenv(setting);
  return (v != nullptr && *v != '\0') ? v : fallback;
}

// The connection string offered by default for a database choice.
std::optional<std::string> defaultConnection(const std::string& choice) {
  // These names must match the choices listed in generateDBConfig, letter for letter. A choice
  // added only to that list finds no default here and ends in its "Invalid choice" error.
  if (choice == "mongo") return "mongodb://localhost:27017";
  if (choice == "mysql")
    return "root:" + samplePassword("VORLANE_SAMPLE_MYSQL_PASSWORD", "changeme-123") +
           "@tcp(localhost:3306)/";
  if (choice == "postgres")
    return "postgres://postgres:" +
           samplePassword("VORLANE_SAMPLE_POSTGRES_PASSWORD", "changeme-pg-pass") +
           "@localhost:5432/postgres?sslmode=disable";
  if (choice == "sqlserver")
    return "Data Source=localhost,1433;Initial Catalog=master;User ID=yourID;Password=" +
           samplePassword("VORLANE_SAMPLE_SQLSERVER_PASSWORD", "Changeme-Sql14") + ";";
  // A plain file name, with no host, port or login like the others.
  if (choice == "embedded") return "Data.db";
  return std::nullopt;
}

// Returns a new value on each call, so the operations of a rule do not share one object.
json allow() { return json{{"rule", "allow"}}; }

}  // namespace

// The database choice has to be asked first because two later defaults depend on it: the
// connection string and the alias.
Result<SpecObject> generateDBConfig() {
  auto project = AskString(Question::Input("Enter Project ID"));
  if (!project) return Fail(project.error());
  auto choice = AskString(Question::Select(
      "Select database choice ", {"mongo", "mysql", "postgres", "sqlserver", "embedded"}));
  if (!choice) return Fail(choice.error());
  auto conn = defaultConnection(*choice);
  // Tested before conn is dereferenced in the next question.
  if (!conn) return Fail("Invalid choice");
  auto connection = AskString(Question::Input("Enter Database Connection String ", *conn));
  if (!connection) return Fail(connection.error());
  // Accepting the default after choosing postgres gives dbAlias postgres and id postgres-config. A
  // second database of the same type needs a different alias, or both get the same id.
  auto alias = AskString(Question::Input("Enter DB Alias", *choice));
  if (!alias) return Fail(alias.error());
  return MakeObject(
      ConfigKind(), {{"project", *project}, {"dbAlias", *alias}, {"id", *alias + "-config"}},
      json{{"conn", *connection}, {"enabled", true}, {"isPrimary", false}, {"type", *choice}});
}

// The four operations all start as "allow", and only the realtime setting is asked for; other
// rules have to be edited into the generated file.
Result<SpecObject> generateDBRule() {
  auto project = AskString(Question::Input("Enter Project ID"));
  if (!project) return Fail(project.error());
  auto col = AskString(Question::Input("Enter Collection Name"));
  if (!col) return Fail(col.error());
  auto alias = AskString(Question::Input("Enter DB Alias"));
  if (!alias) return Fail(alias.error());
  auto realtime = AskString(Question::Input("Is Realtime enabled (Y / n) ?", "n"));
  if (!realtime) return Fail(realtime.error());
  // Only "y" or "Y" turns realtime on. Any other answer, "yes" and the default "n" included, gives
  // false.
  return MakeObject(
      RuleKind(), {{"project", *project}, {"col", *col}, {"dbAlias", *alias}},
      json{{"isRealtimeEnabled", ToLower(*realtime) == "y"},
           {"rules",
            {{"create", allow()}, {"delete", allow()}, {"read", allow()}, {"update", allow()}}}});
}

Result<SpecObject> generateDBSchema() {
  auto project = AskString(Question::Input("Enter Project "));
  if (!project) return Fail(project.error());
  auto col = AskString(Question::Input("Enter Collection "));
  if (!col) return Fail(col.error());
  auto alias = AskString(Question::Input("Enter DB Alias"));
  if (!alias) return Fail(alias.error());
  auto schema = AskString(Question::Input("Enter Schema"));
  if (!schema) return Fail(schema.error());
  // The schema is stored as the text that was typed, unparsed, under the same single key that
  // fetched schemas use.
  return MakeObject(SchemaKind(), {{"project", *project}, {"col", *col}, {"dbAlias", *alias}},
                    json{{"schema", *schema}});
}

// The query name becomes the meta id, and the alias is stored as dbAlias, the placeholder in the
// row's .generate.api.
Result<SpecObject> generateDBPreparedQuery() {
  auto project = AskString(Question::Input("Enter Project: "));
  if (!project) return Fail(project.error());
  auto alias = AskString(Question::Input("Enter DB Alias: "));
  if (!alias) return Fail(alias.error());
  auto id = AskString(Question::Input("Enter Prepared Query Name: "));
  if (!id) return Fail(id.error());
  auto sql = AskString(Question::Input("Enter SQL query: ", "select * from users"));
  if (!sql) return Fail(sql.error());
  auto args = AskString(Question::Input("Enter arguments by comma seperated value: ", "args.id"));
  if (!args) return Fail(args.error());
  // The answer "args.id,args.name" is split at the comma into two list entries; the default
  // "args.id" gives a list of one.
  return MakeObject(PreparedQueryKind(), {{"project", *project}, {"dbAlias", *alias}, {"id", *id}},
                    json{{"sql", *sql}, {"rule", allow()}, {"args", SplitString(*args, ',')}});
}

}  // namespace vorlane::modules::database
