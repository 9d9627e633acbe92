/*
 * Turns one spec object into a POST to the account's server, then either prints it or sends it.
 * Both ways share specRequest, which fills the path template from the object's metadata and
 * serializes the spec, so a dry run fails on the same bad input as a real one. The token is added
 * only on the sending path, so the printed text does not contain it. Sending also drops the
 * completion cache and turns the status code into success or an error.
 */
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cmd/modules/operations/format.h"
#include "cmd/modules/operations/operations.h"
#include "cmd/utils/http_client.h"
#include "cmd/utils/log.h"
#include "cmd/utils/transport/cache.h"
#include "lib/http/http.h"
#include "lib/http/url.h"
#include "lib/jsonread/jsonread.h"

namespace vorlane::modules::operations {

using nlohmann::json;
using utils::Level;
using utils::LogAt;

// Replaces each {key} with the escaped metadata value: "/v1/{project}/x" with project "a/b"
// becomes "/v1/a%2Fb/x". A key absent from the metadata is an error, while a present but empty
// value is inserted as nothing.
Result<std::string> adjustPath(const std::string& url,
                               const std::map<std::string, std::string>& meta) {
  std::string out = url;
  // Values are escaped, so an inserted value never holds a brace and the
  // search can go on after it.
  size_t from = 0;
  for (;;) {
    size_t open = out.find('{', from);
    if (open == std::string::npos) return out;
    size_t close = out.find('}', from);
    // In "a}b{c}" the first closing brace (1) lies before the opening one (3), so the template is
    // refused instead of giving substr a wrapped length.
    if (close == std::string::npos || close < open)
      return Fail("malformed path template (" + url + "): unbalanced braces");
    std::string key = out.substr(open + 1, close - open - 1);
    auto it = meta.find(key);
    if (it == meta.end()) return Fail("provided key (" + key + ") does not exist in metadata");
    std::string value = http::PathEscape(it->second);
    out.replace(open, close - open + 1, value);
    // For "/v1/{id}" with value "abc", open is 4, so four characters are replaced and the search
    // resumes at 7.
    from = open + value.size();
  }
}

namespace {

// The POST of one object, checked as far as it can be without sending it.
Result<http::Request> specRequest(const model::Account& account, const model::SpecObject& object) {
  std::string body;
  try {
    // dump throws on strings that are not valid UTF-8; the catch turns that into an ordinary
    // failure for the caller.
    body = object.Spec.dump();
  } catch (const std::exception& e) {
    LogAt(Level::Error,
          std::string("error while applying service unable to marshal spec - ") + e.what());
    return Fail(std::string("json: ") + e.what());
  }
  auto url = adjustPath(account.ServerURL + object.API, object.Meta);
  if (!url) return Fail(url.error());
  auto request = http::NewRequest("POST", *url, std::move(body));
  if (!request) {
    LogAt(Level::Error,
          "error while applying service unable to send http request - " + request.error().message);
    return Fail(request.error());
  }
  return request;
}

}  // namespace

Status ShowSpecRequest(const model::Account& account, const model::SpecObject& object) {
  VORLANE_TRY_ASSIGN(auto request, specRequest(account, object));
  std::string text = request.method + " " + request.url + "\n" + request.body.value_or("") + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return Ok();
}

Status ApplySpec(const std::string& token, const model::Account& account,
                 const model::SpecObject& object) {
  auto request = specRequest(account, object);
  if (!request) return Fail(request.error());
  // The cache goes after the request is known to be well formed but before it is sent, so a lost
  // reply to a change that did arrive cannot leave old suggestions behind.
  transport::ForgetCompletionCache();
  Result<http::Response> reply;
  {
    request->headers.emplace_back("Authorization", "Bearer " + token);
    reply = utils::ServerClient().Send(*request);
  }
  if (!reply) {
    LogAt(Level::Error,
          "error while applying service unable to send http request - " + reply.error().message);
    return Fail(reply.error());
  }

  json answer = jsonread::Parse(reply->body).value_or(json());
  // A body that is empty, not JSON or not an object becomes an empty object, so the status alone
  // decides and the error lookup finds nothing.
  if (!answer.is_object()) answer = json::object();
  // 202 and 200 are the two statuses taken as success; another one, 201 included, ends in the
  // error below.
  if (reply->status == 202) {
    utils::LogInfo("Successfully queued " + object.Type);
    return Ok();
  }
  if (reply->status == 200) {
    utils::LogInfo("Successfully applied " + object.Type);
    return Ok();
  }
  auto err = answer.find("error");
  std::string text = err != answer.end() ? FormatValue(*err) : "";
  LogAt(Level::Error,
        "error while applying service got http status code " + reply->statusText + " - " + text);
  // A reply without an error member still needs a readable error.
  return Fail(err != answer.end() ? text : "server answered " + reply->statusText);
}

}  // namespace vorlane::modules::operations
