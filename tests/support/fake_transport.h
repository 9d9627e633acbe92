// A transport seam for tests: replies by method and path from a table and
// records every request.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/utils/transport/transport.h"

namespace vorlane::testing {

class FakeTransport : public transport::transport {
 public:
  struct Request {
    std::string method, path;
    ::vorlane::transport::Params params;
  };

  // The reply to "METHOD path" (without query): a JSON body or an error.
  FakeTransport& Reply(const std::string& method, const std::string& path, nlohmann::json body) {
    replies_[method + " " + path] = {std::move(body), std::nullopt};
    return *this;
  }
  FakeTransport& ReplyError(const std::string& method, const std::string& path, std::string error) {
    replies_[method + " " + path] = {nullptr, std::move(error)};
    return *this;
  }

  Status GetLogs(const std::string& path) override {
    requests_.push_back({"LOGS", path, {}});
    return Ok();
  }
  Status MakeHTTPRequest(const std::string& method, const std::string& path,
                         const ::vorlane::transport::Params& params, nlohmann::json* target) override {
    requests_.push_back({method, path, params});
    auto it = replies_.find(method + " " + path);
    if (it == replies_.end()) return Fail("no reply scripted for " + method + " " + path);
    if (it->second.second) return Fail(*it->second.second);
    if (target) *target = it->second.first;
    return Ok();
  }
  const std::vector<Request>& requests() const { return requests_; }

 private:
  std::map<std::string, std::pair<nlohmann::json, std::optional<std::string>>> replies_;
  std::vector<Request> requests_;
};

// Installs a FakeTransport for the scope and restores the previous seam.
class ScopedTransport {
 public:
  ScopedTransport() {
    auto fake = std::make_unique<FakeTransport>();
    fake_ = fake.get();
    previous_ = ::vorlane::transport::SetClient(std::move(fake));
  }
  ~ScopedTransport() { ::vorlane::transport::SetClient(std::move(previous_)); }
  FakeTransport& operator*() { return *fake_; }
  FakeTransport* operator->() { return fake_; }

 private:
  FakeTransport* fake_;
  std::unique_ptr<::vorlane::transport::transport> previous_;
};

}  // namespace vorlane::testing
