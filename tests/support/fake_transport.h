// A transport seam for tests: replies by method and path from a table and
// records every request. A request with no scripted reply fails the test
// (AllowUnexpected() for a test that wants the error), and so does a scripted
// reply never asked for, when the seam is put back (AllowUnused() for tables
// shared by several cases).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cmd/utils/transport/transport.h"
#include "lib/jsonread/jsonread.h"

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
                         const ::vorlane::transport::Params& params,
                         nlohmann::json* target) override {
    requests_.push_back({method, path, params});
    auto it = replies_.find(method + " " + path);
    if (it == replies_.end()) {
      if (!allowUnexpected_)
        ADD_FAILURE() << "fake transport: unexpected request " << method << " " << path;
      return Fail("no reply scripted for " + method + " " + path);
    }
    used_.insert(it->first);
    if (it->second.second) return Fail(*it->second.second);
    if (target) *target = it->second.first;
    return Ok();
  }
  Status MakeHTTPRequestEach(const std::string& method, const std::string& path,
                             const ::vorlane::transport::Params& params,
                             const ::vorlane::transport::ItemSink& onItem) override {
    nlohmann::json reply;
    VORLANE_TRY(MakeHTTPRequest(method, path, params, &reply));
    return jsonread::ForEachElement(reply.dump(), "result", onItem);
  }
  const std::vector<Request>& requests() const { return requests_; }

  FakeTransport& AllowUnused() {
    allowUnused_ = true;
    return *this;
  }
  FakeTransport& AllowUnexpected() {
    allowUnexpected_ = true;
    return *this;
  }
  // "METHOD path" of every scripted reply not asked for.
  std::vector<std::string> Unused() const {
    std::vector<std::string> out;
    for (const auto& [key, reply] : replies_)
      if (!used_.count(key)) out.push_back(key);
    return out;
  }
  void Verify() const {
    if (allowUnused_) return;
    for (const auto& key : Unused())
      ADD_FAILURE() << "scripted reply to " << key << " was never asked for";
  }

 private:
  std::map<std::string, std::pair<nlohmann::json, std::optional<std::string>>> replies_;
  std::set<std::string> used_;
  std::vector<Request> requests_;
  bool allowUnused_ = false;
  bool allowUnexpected_ = false;
};

// Installs a FakeTransport for the scope and restores the previous seam.
class ScopedTransport {
 public:
  ScopedTransport() {
    auto fake = std::make_unique<FakeTransport>();
    fake_ = fake.get();
    previous_ = ::vorlane::transport::SetClient(std::move(fake));
  }
  ~ScopedTransport() {
    fake_->Verify();
    ::vorlane::transport::SetClient(std::move(previous_));
  }
  ScopedTransport(const ScopedTransport&) = delete;
  ScopedTransport& operator=(const ScopedTransport&) = delete;
  FakeTransport& operator*() { return *fake_; }
  FakeTransport* operator->() { return fake_; }

 private:
  FakeTransport* fake_;
  std::unique_ptr<::vorlane::transport::transport> previous_;
};

}  // namespace vorlane::testing
