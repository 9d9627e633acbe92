#include "cmd/utils/transport/transport.h"

namespace vorlane::transport {

namespace {

class def final : public transport {
 public:
  Status GetLogs(const std::string&) override { return Fail("not implemented"); }
  Status MakeHTTPRequest(const std::string&, const std::string&, const Params&,
                         nlohmann::json*) override {
    return Fail("not implemented");
  }
};

std::unique_ptr<transport>& current() {
  static std::unique_ptr<transport> seam = std::make_unique<def>();
  return seam;
}

}  // namespace

transport& Client() { return *current(); }

std::unique_ptr<transport> SetClient(std::unique_ptr<transport> next) {
  auto prev = std::move(current());
  current() = next ? std::move(next) : std::make_unique<def>();
  return prev;
}

}  // namespace vorlane::transport
