#include "cmd/utils/transport/transport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cmd/utils/http_client.h"
#include "cmd/utils/log.h"
#include "cmd/utils/login.h"
#include "cmd/utils/transport/cache.h"
#include "cmd/utils/transport/reply_stream.h"
#include "lib/http/http.h"
#include "lib/http/url.h"
#include "lib/jsonread/jsonread.h"

namespace vorlane::transport {

namespace {

using nlohmann::json;

constexpr const char* kNoLogin = "Couldn't get account details or login token";

// The account's address followed by the path, with params added to the path's own query.
std::string requestUrl(const std::string& serverUrl, const std::string& path,
                       const Params& params) {
  auto parts = http::SplitUrl(serverUrl + path);
  http::QueryParams query = http::ParseQuery(parts.rawQuery);
  for (const auto& [k, v] : params) query.emplace_back(k, v);
  parts.rawQuery = http::EncodeQuery(query);
  return http::JoinUrl(parts);
}

std::unexpected<Error> invalidReply(const http::Response& reply, const std::string& problem) {
  return Fail("invalid reply from the server (" + reply.statusText + "): " + problem);
}

// The reader's complaint as the reply's fault; syntax errors say the body is not JSON at all.
std::unexpected<Error> undecodable(const http::Response& reply, const std::string& problem) {
  if (problem.starts_with("out of memory")) {
    return Fail("the reply from the server is too large to hold (" + problem + ")");
  }
  return invalidReply(reply, problem.starts_with("parse error") ? "not JSON: " + problem : problem);
}

Result<json> decodeJson(const http::Response& reply) {
  if (reply.body.empty()) return invalidReply(reply, "the body is empty");
  auto decoded = jsonread::Parse(reply.body);
  if (!decoded) return undecodable(reply, decoded.error().message);
  return decoded;
}

// The failure reply's own explanation, if it gave one.
Result<std::string> errorMember(const http::Response& reply) {
  auto decoded = decodeJson(reply);
  if (!decoded) return Fail(decoded.error());
  if (!decoded->is_object()) return invalidReply(reply, "not a JSON object");
  auto it = decoded->find("error");
  if (it == decoded->end() || it->is_null()) return std::string("(no error message)");
  return it->is_string() ? it->get<std::string>() : it->dump();
}

Error invalidStatus(int status) {
  return Error("received invalid status code (" + std::to_string(status) + ")");
}

Result<http::Request> signedRequest(const std::string& method, const std::string& url,
                                    const std::optional<std::string>& body,
                                    const std::string& token) {
  auto request = http::NewRequest(method, url, body);
  if (!request) return Fail(request.error());
  if (!token.empty()) request->headers.emplace_back("Authorization", "Bearer " + token);
  return request;
}

// Copies the stream to standard output as it arrives, leaving out lines that
// are only a newline. Only "is this the start of a line" is remembered, so a
// line is never held back and memory stays flat whatever the stream.
class LineWriter {
 public:
  // False once standard output refuses what is written (a full disk, a
  // closed pipe): a followed stream would otherwise run on unseen.
  bool Feed(std::string_view chunk) {
    const char* data = chunk.data();
    const size_t size = chunk.size();
    size_t run = 0;  // start of the bytes not yet written
    for (size_t i = 0; i < size;) {
      if (atLineStart_ && data[i] == '\n') {
        write(data + run, i - run);
        run = ++i;
        continue;
      }
      const void* nl = std::memchr(data + i, '\n', size - i);
      if (nl == nullptr) {
        atLineStart_ = false;
        break;
      }
      i = static_cast<size_t>(static_cast<const char*>(nl) - data) + 1;
      atLineStart_ = true;
    }
    write(data + run, size - run);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
  }

 private:
  static void write(const char* data, size_t size) {
    if (size > 0) std::fwrite(data, 1, size, stdout);
  }
  bool atLineStart_ = true;
};

class def final : public transport {
 public:
  Status GetLogs(const std::string& path) override {
    auto signedIn = utils::LoginWithSelectedAccount();
    if (!signedIn) return Fail(utils::LogError(kNoLogin, signedIn.error()));
    auto request =
        signedRequest("GET", signedIn->account.ServerURL + path, std::nullopt, signedIn->token);
    if (!request) return Fail(request.error());
    // A followed log may be quiet for hours; keep-alive probes find a dead peer.
    request->readTimeout = 0;

    LineWriter out;
    bool announced = false;
    auto announce = [&] {
      if (!announced) utils::LogInfo("Press ctrl + c to exit");
      announced = true;
    };
    int writeError = 0;
    auto reply = utils::ServerClient().Stream(*request, [&](std::string_view chunk) {
      announce();
      if (out.Feed(chunk)) return true;
      writeError = errno != 0 ? errno : EIO;
      return false;
    });
    if (!reply) return Fail(reply.error());
    if (writeError != 0) {
      return Fail(utils::LogError("unable to write the log stream to standard output",
                                  Error(std::strerror(writeError), writeError)));
    }
    if (reply->status == 200) {
      announce();
      return Ok();
    }
    auto message = errorMember(*reply);
    if (!message) return Fail(message.error());
    utils::LogError("error while getting service logs got error " + *message);
    return Fail(invalidStatus(reply->status));
  }

  Status MakeHTTPRequest(const std::string& method, const std::string& path, const Params& params,
                         json* target) override {
    return SendSignedIn(method, path, params, std::string("{}"), target);
  }

  Status MakeHTTPRequestEach(const std::string& method, const std::string& path,
                             const Params& params, const ItemSink& onItem) override;
  std::optional<Status> MakeHTTPRequestBody(const std::string& method, const std::string& path,
                                            const Params& params, const BodyReader& read) override;
};

std::unique_ptr<transport>& current() {
  static std::unique_ptr<transport> seam = std::make_unique<def>();
  return seam;
}

}  // namespace

namespace {

// Signs in with the selected account and builds the request to its server.
Result<http::Request> signedInRequest(const std::string& method, const std::string& path,
                                      const Params& params,
                                      const std::optional<std::string>& body) {
  if (method != "GET") ForgetCompletionCache();
  auto signedIn = utils::LoginWithSelectedAccount();
  if (!signedIn) return Fail(utils::LogError(kNoLogin, signedIn.error()));
  return signedRequest(method, requestUrl(signedIn->account.ServerURL, path, params), body,
                       signedIn->token);
}

// A status other than 200: the logged failure entry and "received invalid status code".
Status failedStatus(const http::Response& reply) {
  auto message = errorMember(reply);
  if (!message) return Fail(message.error());
  utils::LogError("error while getting service got http status code " + reply.statusText + " - " +
                  *message);
  return Fail(invalidStatus(reply.status));
}

// Sign in, send, and on 200 hand the reply to onSuccess.
Status signedExchange(const std::string& method, const std::string& path, const Params& params,
                      const std::optional<std::string>& body,
                      const std::function<Status(const http::Response&)>& onSuccess) {
  auto request = signedInRequest(method, path, params, body);
  if (!request) return Fail(request.error());
  auto reply = utils::ServerClient().Send(*request);
  if (!reply) return Fail(reply.error());
  if (reply->status == 200) return onSuccess(*reply);
  return failedStatus(*reply);
}

}  // namespace

// The body is read while it arrives, each piece dropped once read: memory follows what the
// reader keeps, not the reply.
std::optional<Status> def::MakeHTTPRequestBody(const std::string& method, const std::string& path,
                                               const Params& params, const BodyReader& read) {
  auto request = signedInRequest(method, path, params, std::string("{}"));
  if (!request) return Fail(request.error());
  ReplyStream stream(utils::ServerClient(), std::move(*request));
  if (!stream.HasBody()) {
    auto reply = stream.Finish();
    if (!reply) return Fail(reply.error());
    if (reply->status == 200) return invalidReply(*reply, "the body is empty");
    return failedStatus(*reply);
  }
  bool bodyFault = false;
  auto st = read([&stream] { return stream.Next(); }, &bodyFault);
  auto reply = stream.Finish();
  // A transfer that broke off explains a body that ended early.
  if (!reply) return Fail(reply.error());
  if (st || !bodyFault) return st;
  return undecodable(*reply, st.error().message);
}

// The list is decoded while it arrives, each element dropped once handed over: memory follows
// the largest element, not the reply.
Status def::MakeHTTPRequestEach(const std::string& method, const std::string& path,
                                const Params& params, const ItemSink& onItem) {
  return *MakeHTTPRequestBody(
      method, path, params,
      [&](const std::function<std::string_view()>& next, bool* bodyFault) -> Status {
        bool sinkFailed = false;
        auto st = jsonread::ForEachElement(next, "result", [&](json&& item) -> Status {
          auto handled = onItem(std::move(item));
          sinkFailed = !handled;
          return handled;
        });
        *bodyFault = !st && !sinkFailed;
        return st;
      });
}

Status SendSignedIn(const std::string& method, const std::string& path, const Params& params,
                    const std::optional<std::string>& body, json* target) {
  return signedExchange(method, path, params, body,
                        [target](const http::Response& reply) -> Status {
                          auto decoded = decodeJson(reply);
                          if (!decoded) return Fail(decoded.error());
                          // Every reply is an envelope (null being an empty one); any other shape
                          // would read as an empty one too.
                          if (!decoded->is_object() && !decoded->is_null()) {
                            return invalidReply(reply, "not a JSON object");
                          }
                          if (target) *target = std::move(*decoded);
                          return Ok();
                        });
}

transport& Client() { return *current(); }

std::unique_ptr<transport> SetClient(std::unique_ptr<transport> next) {
  auto prev = std::move(current());
  current() = next ? std::move(next) : std::make_unique<def>();
  return prev;
}

}  // namespace vorlane::transport
