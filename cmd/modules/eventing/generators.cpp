/*
 * Builds eventing objects from answers given at prompts. Each generator asks its questions in turn
 * and returns the error of the first one that fails, so a half-filled object never comes out. Once
 * all are answered, MakeObject combines the kind's row, the project and id, and a JSON body.
 * Triggers take the longest path, with askSource supplying type and options and askInteger the
 * optional numbers.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "cmd/modules/eventing/eventing.h"
#include "cmd/utils/input/input.h"
#include "lib/core/strings.h"

namespace vorlane::modules::eventing {

using input::AskString;
using input::Question;
using nlohmann::json;

namespace {

// A whole decimal integer, an optional sign first, nothing around it.
Result<int64_t> parseInteger(const std::string& text) {
  std::string_view digits = text;
  // std::from_chars accepts a leading minus but no plus, so a plus is cut off first: "+5" is
  // parsed as "5".
  bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Without this check "+-5" would pass as -5, because the plus is already gone when the minus is
  // read. "++5" needs no check of its own, as from_chars rejects the second plus.
  bool signTwice = plus && !digits.empty() && digits.front() == '-';
  // An empty text or a lone "+" leaves no digits, a value outside 64 bits sets ec, and trailing
  // characters as in "5x" leave end short of the text's end.
  if (digits.empty() || signTwice || ec != std::errc() || end != digits.data() + digits.size())
    return Fail("invalid integer \"" + text + "\"");
  return value;
}

// The default is text like any answer and goes through the same parser, so it must be a whole
// number itself.
Result<int64_t> askInteger(const std::string& message, const std::string& def) {
  auto answer = AskString(Question::Input(message, def));
  if (!answer) return Fail(answer.error());
  return parseInteger(*answer);
}

// What the trigger fires on: its type and, for databases, where.
struct Source {
  std::string type;
  // A default-constructed json is null; starting from an object makes storage and custom triggers
  // carry {} as their options.
  json options = json::object();
};

Result<Source> askSource() {
  auto source =
      AskString(Question::Select("Select source ", {"Database", "File Storage", "Custom"}));
  if (!source) return Fail(source.error());
  Source out;
  if (*source == "Database") {
    auto type = AskString(
        Question::Select("Select trigger operation", {"DB_INSERT", "DB_UPDATE", "DB_DELETE"}));
    if (!type) return Fail(type.error());
    auto alias = AskString(Question::Input("Enter Database Alias "));
    if (!alias) return Fail(alias.error());
    auto col = AskString(Question::Input("Enter collection/table name"));
    if (!col) return Fail(col.error());
    out.type = *type;
    // A list of pairs that each begin with a string becomes a JSON object, here {"db": ..., "col":
    // ...}.
    out.options = {{"db", *alias}, {"col", *col}};
  } else if (*source == "File Storage") {
    auto type =
        AskString(Question::Select("Select trigger operation", {"FILE_CREATE", "FILE_DELETE"}));
    if (!type) return Fail(type.error());
    out.type = *type;
  } else {
    // A custom trigger's type is free text, taken as entered, whereas the other two sources offer
    // a fixed choice.
    auto type = AskString(Question::Input("Enter trigger type"));
    if (!type) return Fail(type.error());
    out.type = *type;
  }
  return out;
}

}  // namespace

Result<SpecObject> generateEventingConfig() {
  auto project = AskString(Question::Input("Enter project"));
  if (!project) return Fail(project.error());
  auto alias = AskString(Question::Input("Enter DB Alias"));
  if (!alias) return Fail(alias.error());
  // The id is fixed, not asked for, since a project has one config; "enabled" is set to true
  // without a question.
  return MakeObject(ConfigKind(), {{"project", *project}, {"id", "eventing-config"}},
                    json{{"dbAlias", *alias}, {"enabled", true}});
}

Result<SpecObject> generateEventingTrigger() {
  auto project = AskString(Question::Input("Enter project"));
  if (!project) return Fail(project.error());
  auto name = AskString(Question::Input("trigger name"));
  if (!name) return Fail(name.error());
  auto source = askSource();
  if (!source) return Fail(source.error());
  auto url = AskString(Question::Input("webhook url"));
  if (!url) return Fail(url.error());
  auto advanced = AskString(Question::Input("Do you want advanced settings? (Y / n) ?", "n"));
  if (!advanced) return Fail(advanced.error());
  // These apply when advanced settings are declined. They repeat the defaults of the two prompts
  // below, so change both places together.
  int64_t retries = 3, timeout = 5000;
  // Only "y" or "Y" opens the advanced questions; any other answer, "yes" included, keeps 3 and
  // 5000.
  if (ToLower(*advanced) == "y") {
    auto r = askInteger("Retries count", "3");
    if (!r) return Fail(r.error());
    auto t = askInteger("Enter Timeout", "5000");
    if (!t) return Fail(t.error());
    retries = *r;
    timeout = *t;
  }
  return MakeObject(TriggerKind(), {{"project", *project}, {"id", *name}},
                    json{{"type", source->type},
                         {"url", *url},
                         {"retries", retries},
                         {"timeout", timeout},
                         {"options", source->options}});
}

Result<SpecObject> generateEventingSchema() {
  auto project = AskString(Question::Input("Enter Project ID"));
  if (!project) return Fail(project.error());
  auto type = AskString(Question::Input("Enter rule type"));
  if (!type) return Fail(type.error());
  auto schema = AskString(Question::Input("Enter Schema"));
  if (!schema) return Fail(schema.error());
  // The entered type serves as the object's id. The schema is stored as a JSON string holding the
  // text as typed; it is not parsed here.
  return MakeObject(SchemaKind(), {{"project", *project}, {"id", *type}},
                    json{{"schema", *schema}});
}

Result<SpecObject> generateEventingRule() {
  auto project = AskString(Question::Input("Enter Project ID"));
  if (!project) return Fail(project.error());
  auto type = AskString(Question::Input("Enter rule type"));
  if (!type) return Fail(type.error());
  // The rule body is not asked for: a generated rule starts as {"rule": "allow"} and has to be
  // edited for anything stricter.
  return MakeObject(RuleKind(), {{"project", *project}, {"id", *type}}, json{{"rule", "allow"}});
}

}  // namespace vorlane::modules::eventing
