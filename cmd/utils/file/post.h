#pragma once

#include <string>

#include "cmd/utils/file/file.h"

namespace vorlane::file {

// The real seam's POST, on the process's HTTP client.
Result<HttpResponse> PostThroughHttp(const std::string& url, const std::string& contentType,
                                     const std::string& body);

}  // namespace vorlane::file
