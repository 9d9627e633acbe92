/*
 * Builds one JSON object from two sources: the document of a values file or URL is the base, and
 * the key=value pairs are written over it, so a pair wins over the same top-level key in the
 * document. The first failure ends the work, and no partial object is returned.
 */
#include "cmd/utils/values.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "cmd/utils/file/file.h"
#include "cmd/utils/http_client.h"
#include "lib/core/strings.h"
#include "lib/http/http.h"
#include "lib/yaml/yaml.h"

namespace vorlane::utils {

namespace {

Result<std::string> fetch(const std::string& url) {
  auto request = http::NewRequest("GET", url);
  if (!request) return Fail(request.error());
  auto reply = ServerClient().Send(*request);
  if (!reply) return Fail(reply.error());
  // Any status other than 200 fails, even another success code such as 204.
  if (reply->status != 200) return Fail("received invalid status code (" + reply->statusText + ")");
  return std::move(reply->body);
}

}  // namespace

bool IsValuesURL(const std::string& path) {
  std::string head = ToLower(std::string_view(path).substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

Result<nlohmann::json> ExtractValuesObj(const std::string& setText, const std::string& valuesFile) {
  nlohmann::json values = nlohmann::json::object();
  if (!valuesFile.empty()) {
    auto bytes = IsValuesURL(valuesFile) ? fetch(valuesFile) : file::File().ReadFile(valuesFile);
    if (!bytes) return Fail(bytes.error());
    auto doc = yaml::Parse(*bytes);
    if (!doc) return Fail(doc.error());
    if (doc->is_object()) {
      values = std::move(*doc);
    } else if (!doc->is_null()) {
      // A null document keeps the empty object made above; a list or a scalar is refused.
      return Fail("values in " + valuesFile + " are not a mapping");
    }
  }
  if (!setText.empty()) {
    for (const auto& item : SplitString(setText, ',')) {
      auto pieces = SplitString(item, '=');
      // A value can't hold '=': "a=b=c" gives three pieces and is reported as [a b c].
      if (pieces.size() != 2) {
        std::string shown;
        // An empty item shows as [], not [ ].
        if (!item.empty()) {
          for (size_t i = 0; i < pieces.size(); ++i) shown += (i ? " " : "") + pieces[i];
        }
        return Fail("invalid value ([" + shown +
                    "]) provided for flag --set, it should be in format foo1=bar1,foo2=bar2");
      }
      // Later pairs win: "a=1,a=2" leaves "2".
      values[pieces[0]] = pieces[1];
    }
  }
  return values;
}

}  // namespace vorlane::utils
