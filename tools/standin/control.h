// The test control API under /__standin/ (only with --control): the log of received
// requests, failure injection, and direct access to the stored state.
#pragma once

#include <httplib.h>

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/standin/call.h"
#include "tools/standin/store.h"

namespace vorlane::standin {

struct FailRule {
  std::optional<std::string> method;
  std::string path;
  int status = 500;
  std::string body;
  int count = 1;
  // "reply", "close-mid-body", "hang-ms" (before the headers), "stall-after-headers",
  // "trickle" (one body byte every ms) or "endless" (body, then repeat for ever, or up to
  // limit bytes and then tail)
  std::string mode = "reply";
  int ms = 0;
  std::string repeat;
  // "endless" with a limit: after this many bytes of repeat, tail ends the body.
  int64_t limit = -1;
  std::string tail;
  bool hasStatus = false;
};

class Control {
 public:
  explicit Control(Store& store) : store_(store) {}

  void Record(const Call& call);
  // Applies the first pending failure that matches; true when it produced the reply.
  bool InjectFailure(const Call& call, httplib::Response& res);
  // Serves /__standin/ paths; false for any other path.
  bool Handle(const Call& call, httplib::Response& res);

  static constexpr std::string_view kPrefix = "/__standin/";

 private:
  void addFailure(const httplib::Request& req, httplib::Response& res);

  Store& store_;
  std::mutex mutex_;
  std::deque<nlohmann::json> requests_;
  std::vector<FailRule> failures_;
};

}  // namespace vorlane::standin
