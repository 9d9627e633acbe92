#include "cmd/utils/file/post.h"

namespace vorlane::file {

Result<HttpResponse> PostThroughHttp(const std::string& url, const std::string& contentType,
                                     const std::string& body) {
  return Fail("http client not available");
}

}  // namespace vorlane::file
