/*
 * Builds file-store objects from prompts. For the config, the chosen store type decides through
 * questionsFor which later questions askIf really asks, and the rule generator asks a fixed set. A
 * failed answer ends either generator with its error before MakeObject is reached.
 */
#include "cmd/modules/filestore/filestore.h"
#include "cmd/utils/input/input.h"

namespace vorlane::modules::filestore {

using input::AskString;
using input::Question;
using nlohmann::json;

namespace {

// Which of the later questions a store type needs.
struct StoreQuestions {
  // The order matters, as questionsFor fills the flags by position: {false, false, true} means
  // bucket only.
  bool conn, endpoint, bucket;
};

// The names must match the options offered in generateFilestoreConfig. A type added only to that
// prompt would be selectable and then end in "Invalid choice".
Result<StoreQuestions> questionsFor(const std::string& storeType) {
  if (storeType == "local") return StoreQuestions{true, false, false};
  if (storeType == "amazon-s3") return StoreQuestions{true, true, true};
  if (storeType == "gcp-storage") return StoreQuestions{false, false, true};
  return Fail("Invalid choice");
}

// Asks the question when needed; an unasked one stays empty.
Result<std::string> askIf(bool needed, const std::string& message) {
  if (!needed) return std::string();
  return AskString(Question::Input(message));
}

json allow() { return json{{"rule", "allow"}}; }

}  // namespace

Result<SpecObject> generateFilestoreConfig() {
  auto project = AskString(Question::Input("Enter Project ID"));
  if (!project) return Fail(project.error());
  auto storeType =
      AskString(Question::Select("Enter Storetype", {"local", "amazon-s3", "gcp-storage"}));
  if (!storeType) return Fail(storeType.error());
  auto needs = questionsFor(*storeType);
  if (!needs) return Fail(needs.error());
  // An unneeded question yields a successful empty string, so the error checks below work the same
  // for each store type.
  auto conn = askIf(needs->conn, "Enter connection");
  if (!conn) return Fail(conn.error());
  auto endpoint = askIf(needs->endpoint, "Enter endpoint");
  if (!endpoint) return Fail(endpoint.error());
  auto bucket = askIf(needs->bucket, "Enter bucket");
  if (!bucket) return Fail(bucket.error());
  // All keys are present whatever the type: "local" gives the entered connection with an empty
  // endpoint and bucket, "gcp-storage" a bucket with the other two empty.
  return MakeObject(ConfigKind(), {{"project", *project}, {"id", "filestore-config"}},
                    json{{"storeType", *storeType},
                         {"conn", *conn},
                         {"endpoint", *endpoint},
                         {"bucket", *bucket},
                         {"enabled", true}});
}

Result<SpecObject> generateFilestoreRule() {
  auto project = AskString(Question::Input("Enter Project ID"));
  if (!project) return Fail(project.error());
  auto name = AskString(Question::Input("Enter Rule Name"));
  if (!name) return Fail(name.error());
  auto prefix = AskString(Question::Input("Enter Prefix", "/"));
  if (!prefix) return Fail(prefix.error());
  // The rule name becomes the id and does not appear in the body. Create, delete and read all
  // start out as "allow", without a question.
  return MakeObject(RuleKind(), {{"project", *project}, {"id", *name}},
                    json{{"prefix", *prefix},
                         {"rule", {{"create", allow()}, {"delete", allow()}, {"read", allow()}}}});
}

}  // namespace vorlane::modules::filestore
