#include "tools/standin/reply.h"

namespace vorlane::standin {

void ReplyJson(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // Replacement of invalid UTF-8 keeps a stray byte in stored data from aborting a reply.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

void ReplyError(httplib::Response& res, int status, const std::string& message) {
  ReplyJson(res, status, nlohmann::json{{"error", message}});
}

}  // namespace vorlane::standin
