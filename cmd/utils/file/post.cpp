#include "cmd/utils/file/post.h"

#include "cmd/utils/http_client.h"
#include "lib/http/http.h"

namespace vorlane::file {

Result<HttpResponse> PostThroughHttp(const std::string& url, const std::string& contentType,
                                     const std::string& body) {
  auto request = http::NewRequest("POST", url, body);
  if (!request) return Fail(request.error());
  request->headers.emplace_back("Content-Type", contentType);
  // The process-wide client, so the login and the request after it share a connection.
  auto reply = utils::ServerClient().Send(*request);
  if (!reply) return Fail(reply.error());
  return HttpResponse{reply->status, std::move(reply->statusText), std::move(reply->body)};
}

}  // namespace vorlane::file
