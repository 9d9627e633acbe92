/*
 * Keeps the log of calls, holds the failure rules that tests post, and serves the endpoints that
 * read or clear both. addFailure checks a JSON spec and appends a FailRule; InjectFailure spends
 * the first rule that fits a call and either writes the reply itself or leaves it to
 * streamFailure, whose provider the library runs after the handler has returned. mutex_ guards
 * requests_ and failures_ and is not held across an injected sleep.
 */
#include "tools/standin/control.h"

#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "tools/standin/reply.h"

namespace vorlane::standin {

using nlohmann::json;

namespace {

// Oldest entries go first so a long benchmark cannot grow the log without bound.
constexpr size_t kMaxRecorded = 100000;
// The message in addFailure spells this number out, so change both together. For "trickle" it
// bounds the pause before each byte, not the whole reply.
constexpr int kMaxHangMs = 60000;
constexpr std::string_view kPartialDefault = R"({"result": [{"id": "partial-reply"}]})";

// A name sent once maps to a string, a repeated one to an array in the order sent: "a=1&a=2&b=3"
// gives {"a": ["1", "2"], "b": "3"}.
json decodedQuery(const Call& call) {
  json out = json::object();
  for (const auto& [key, value] : call.query) {
    if (!out.contains(key)) {
      out[key] = value;
    } else {
      if (!out[key].is_array()) out[key] = json::array({out[key]});
      out[key].push_back(value);
    }
  }
  return out;
}

// Replies whose body arrives slowly or never ends; the headers go out first.
void streamFailure(const FailRule& rule, httplib::Response& res) {
  using std::chrono::milliseconds;
  // rule.status is 500 here when the spec named none, so hasStatus decides whether it counts.
  res.status = rule.hasStatus ? rule.status : 200;
  // The provider is called repeatedly, so its progress lives in shared storage. For "trickle" it
  // is the number of body bytes sent; for "endless" 0 means the body is still due, and later it is
  // 1 plus the bytes of repeated text.
  auto sent = std::make_shared<size_t>(0);
  res.set_chunked_content_provider(
      "application/json", [rule, sent](size_t, httplib::DataSink& sink) {
        if (rule.mode == "stall-after-headers") {
          std::this_thread::sleep_for(milliseconds(rule.ms));
          sink.write(rule.body.data(), rule.body.size());
          sink.done();
        } else if (rule.mode == "trickle") {
          if (*sent < rule.body.size()) {
            std::this_thread::sleep_for(milliseconds(rule.ms));
            sink.write(rule.body.data() + (*sent)++, 1);
          }
          // Checked in the same call as the last byte, so the reply ends without another pause; an
          // empty body ends at once.
          if (*sent >= rule.body.size()) sink.done();
        } else if (*sent == 0) {
          *sent = 1;
          sink.write(rule.body.data(), rule.body.size());
        } else {
          // Batches of the repeated text keep loopback busy; a closed peer ends it.
          std::string batch;
          while (batch.size() < (64u << 10)) batch += rule.repeat;
          if (rule.limit >= 0) {
            // The 1 offsets the starting value of *sent, leaving limit minus the repeated bytes
            // already sent.
            size_t left = static_cast<size_t>(rule.limit) + 1 - *sent;
            if (batch.size() >= left) {
              // Cuts to whole copies of repeat, so the total may fall short of the limit: with
              // limit 10 and repeat "abc", left is 10 and 9 bytes go out before the tail.
              batch.resize((left / rule.repeat.size()) * rule.repeat.size());
              batch += rule.tail;
              sink.write(batch.data(), batch.size());
              sink.done();
              return true;
            }
          }
          // Returning false makes the library give up the connection, which is how a reply without
          // a limit ends.
          if (!sink.is_writable() || !sink.write(batch.data(), batch.size())) return false;
          *sent += batch.size();
        }
        return true;
      });
}

void replyFailure(const FailRule& rule, httplib::Response& res) {
  res.status = rule.status;
  res.set_content(rule.body, "application/json");
}

// Pseudo-headers that cpp-httplib adds for handlers; the client never sent them.
bool addedByLibrary(const std::string& name) {
  return name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" ||
         name == "REMOTE_PORT";
}

}  // namespace

// Builds the entry before taking the lock, so concurrent calls wait only for the append.
void Control::Record(const Call& call) {
  const httplib::Request& req = call.req;
  json headers = json::object();
  for (const auto& [name, value] : req.headers) {
    if (addedByLibrary(name)) continue;
    if (headers.contains(name)) {
      // Repeated headers are joined into one string, as HTTP allows for list values.
      headers[name] = headers[name].get<std::string>() + ", " + value;
    } else {
      headers[name] = value;
    }
  }
  json entry = {{"method", call.method},        {"path", req.path},   {"query", call.rawQuery},
                {"params", decodedQuery(call)}, {"headers", headers}, {"body", req.body}};
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(entry));
  if (requests_.size() > kMaxRecorded) requests_.pop_front();
}

// Rules are tried in the order they were added, and a rule without a method fits every method. The
// path must be equal, with no prefix match and no query.
bool Control::InjectFailure(const Call& call, httplib::Response& res) {
  const httplib::Request& req = call.req;
  const std::string& method = call.method;
  std::optional<FailRule> rule;
  {
    std::lock_guard lock(mutex_);
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
      if (it->path != req.path || (it->method && *it->method != method)) continue;
      // Copied because the erase below may destroy the original, and because the sleep and the
      // reply happen after the lock is released.
      rule = *it;
      // A rule with count 2 drops to 1 and stays, then drops to 0 and goes. The erase invalidates
      // the iterator, so the loop must break right after it.
      if (--it->count <= 0) failures_.erase(it);
      break;
    }
  }
  if (!rule) return false;
  if (rule->mode == "hang-ms") {
    std::this_thread::sleep_for(std::chrono::milliseconds(rule->ms));
    if (!rule->hasStatus) return false;  // then answer as usual, only late
    replyFailure(*rule, res);
    return true;
  }
  if (rule->mode == "close-mid-body") {
    // Announce the whole body, send half of it, then drop the connection.
    std::string body = rule->body.size() >= 2 ? rule->body : std::string(kPartialDefault);
    res.status = rule->status;
    res.set_content_provider(body.size(), "application/json",
                             [body](size_t, size_t, httplib::DataSink& sink) {
                               // A body of 9 bytes is announced as 9 and cut after 4. A body of 1
                               // byte would send nothing, which is why shorter bodies than 2 use
                               // the default.
                               sink.write(body.data(), body.size() / 2);
                               return false;
                             });
    return true;
  }
  if (rule->mode == "stall-after-headers" || rule->mode == "trickle" || rule->mode == "endless") {
    streamFailure(*rule, res);
    return true;
  }
  replyFailure(*rule, res);
  return true;
}

void Control::addFailure(const httplib::Request& req, httplib::Response& res) {
  json spec = json::parse(req.body, nullptr, false);
  // A failed parse yields a discarded value, which is not an object, so bad JSON is refused here
  // too.
  if (!spec.is_object() || !spec.contains("path") || !spec["path"].is_string()) {
    return ReplyError(res, 400, "fail needs a JSON object with a string member path");
  }
  FailRule rule;
  rule.path = spec["path"].get<std::string>();
  if (spec.contains("method")) {
    if (!spec["method"].is_string()) return ReplyError(res, 400, "method must be a string");
    rule.method = spec["method"].get<std::string>();
  }
  // A missing mode means "reply"; one that is not a string becomes empty and fails the lookup
  // below.
  rule.mode = spec.value("mode", json("reply")).is_string() ? spec.value("mode", "reply") : "";
  static const std::set<std::string> kModes = {"reply",   "close-mid-body",      "hang-ms",
                                               "trickle", "stall-after-headers", "endless"};
  if (!kModes.contains(rule.mode)) {
    return ReplyError(res, 400,
                      "mode must be reply, close-mid-body, hang-ms, stall-after-headers, "
                      "trickle or endless");
  }
  // A cut-off reply looks like a success by default; streamFailure replaces the 500 with 200
  // unless a status was given.
  rule.status = rule.mode == "close-mid-body" ? 200 : 500;
  if (spec.contains("status")) {
    if (!spec["status"].is_number_integer() || spec["status"] < 100 || spec["status"] > 599) {
      return ReplyError(res, 400, "status must be an integer from 100 to 599");
    }
    rule.status = spec["status"].get<int>();
    rule.hasStatus = true;
  }
  if (spec.contains("body")) {
    if (!spec["body"].is_string()) return ReplyError(res, 400, "body must be a string");
    rule.body = spec["body"].get<std::string>();
  }
  if (spec.contains("count")) {
    if (!spec["count"].is_number_integer() || spec["count"] < 1) {
      return ReplyError(res, 400, "count must be a positive integer");
    }
    rule.count = spec["count"].get<int>();
  }
  if (rule.mode == "hang-ms" || rule.mode == "stall-after-headers" || rule.mode == "trickle") {
    if (!spec.contains("ms") || !spec["ms"].is_number_integer() || spec["ms"] < 0 ||
        spec["ms"] > kMaxHangMs) {
      return ReplyError(res, 400, rule.mode + " needs ms, an integer from 0 to 60000");
    }
    rule.ms = spec["ms"].get<int>();
  }
  if (rule.mode == "endless") {
    // An empty repeat would keep the batch loop in streamFailure from ever finishing and make its
    // division one by zero.
    if (!spec.contains("repeat") || !spec["repeat"].is_string() ||
        spec["repeat"].get<std::string>().empty()) {
      return ReplyError(res, 400, "endless needs repeat, a text that is not empty");
    }
    rule.repeat = spec["repeat"].get<std::string>();
    if (spec.contains("limit")) {
      if (!spec["limit"].is_number_integer() || spec["limit"] < 0) {
        return ReplyError(res, 400, "limit must be a non-negative integer");
      }
      rule.limit = spec["limit"].get<int64_t>();
    }
    // The tail is sent only when a limit is reached, so without a limit it has no effect.
    if (spec.contains("tail")) {
      if (!spec["tail"].is_string()) return ReplyError(res, 400, "tail must be a string");
      rule.tail = spec["tail"].get<std::string>();
    }
  }
  // Locked only once the whole spec has passed, so a refused spec leaves the rules unchanged.
  std::lock_guard lock(mutex_);
  failures_.push_back(std::move(rule));
  ReplyJson(res, 200, json::object());
}

// Returns true for every path under kPrefix, even when the reply is an error, so false means only
// that the path lies elsewhere.
bool Control::Handle(const Call& call, httplib::Response& res) {
  const httplib::Request& req = call.req;
  const std::string& method = call.method;
  if (!req.path.starts_with(kPrefix)) return false;
  std::string what = req.path.substr(kPrefix.size());
  if (what == "requests" && method == "GET") {
    std::lock_guard lock(mutex_);
    ReplyJson(res, 200, json(requests_));
  } else if (what == "requests" && method == "DELETE") {
    std::lock_guard lock(mutex_);
    requests_.clear();
    ReplyJson(res, 200, json::object());
  } else if (what == "fail" && method == "POST") {
    // Called without the lock, because addFailure takes mutex_ itself and a std::mutex cannot be
    // locked twice by one thread.
    addFailure(req, res);
  } else if (what == "fail" && method == "DELETE") {
    std::lock_guard lock(mutex_);
    failures_.clear();
    ReplyJson(res, 200, json::object());
  } else if (what == "state" && method == "GET") {
    ReplyJson(res, 200, store_.Snapshot());
  } else if (what == "state" && method == "PUT") {
    json state = json::parse(req.body, nullptr, false);
    // The comma operator sends the error and then returns true, since the path was still handled.
    if (state.is_discarded()) return ReplyError(res, 400, "state is not valid JSON"), true;
    auto replaced = store_.Replace(std::move(state));
    if (!replaced) return ReplyError(res, 400, replaced.error().message), true;
    ReplyJson(res, 200, json::object());
  } else if (what == "reset" && method == "POST") {
    {
      // The inner scope releases mutex_ before the store is replaced, so the two steps are not
      // atomic: a call recorded in between stays in the log.
      std::lock_guard lock(mutex_);
      requests_.clear();
      failures_.clear();
    }
    auto replaced = store_.Replace(json::object());
    if (!replaced) return ReplyError(res, 500, replaced.error().message), true;
    ReplyJson(res, 200, json::object());
  } else {
    ReplyError(res, 404, "no control endpoint " + method + " " + req.path);
  }
  return true;
}

}  // namespace vorlane::standin
