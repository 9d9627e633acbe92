// A file seam that hands every operation to another one; a test double
// derives from it and overrides only what it changes, so what it lets
// through to the real disk is stated in one place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cmd/utils/file/file.h"

namespace vorlane::testing {

// Passes each file operation with its arguments unchanged to the object held in next_ and returns
// that object's answer as it is, errors included. A derived class overrides an operation to change
// it and can still reach the wrapped one through next_. Forwarding goes one way: when the wrapped
// object calls one of its own methods, that call does not come back here, so a double that
// overrides Write does not see writes the wrapped object makes inside its own WriteFile.
class ForwardingFile : public file::fileInterface {
 public:
  // Keeps a reference and takes no ownership, so the wrapped object must outlive this one.
  explicit ForwardingFile(file::fileInterface& next) : next_(next) {}

  Status Close(int fd) override { return next_.Close(fd); }
  bool IsDir(const file::FileInfo& info) override { return next_.IsDir(info); }
  bool IsNotExist(const Error& err) override { return next_.IsNotExist(err); }
  Status MkdirAll(const std::string& path, uint32_t mode) override {
    return next_.MkdirAll(path, mode);
  }
  Result<int> OpenFile(const std::string& path, int flags, uint32_t mode) override {
    return next_.OpenFile(path, flags, mode);
  }
  Result<file::HttpResponse> Post(const std::string& url, const std::string& type,
                                  const std::string& body) override {
    return next_.Post(url, type, body);
  }
  Result<std::string> ReadFile(const std::string& path) override { return next_.ReadFile(path); }
  Result<file::FileInfo> Stat(const std::string& path) override { return next_.Stat(path); }
  Result<size_t> Write(int fd, std::string_view data) override { return next_.Write(fd, data); }
  Status WriteFile(const std::string& path, std::string_view data, uint32_t mode) override {
    return next_.WriteFile(path, data, mode);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    return next_.Rename(from, to);
  }
  Status Sync(int fd) override { return next_.Sync(fd); }
  Status Truncate(int fd, int64_t size) override { return next_.Truncate(fd, size); }
  Result<int> Lock(const std::string& path) override { return next_.Lock(path); }
  Status Remove(const std::string& path) override { return next_.Remove(path); }
  Status Chmod(const std::string& path, uint32_t mode) override { return next_.Chmod(path, mode); }
  Result<std::string> ResolveLinks(const std::string& path) override {
    return next_.ResolveLinks(path);
  }
  Result<std::vector<std::string>> ListDir(const std::string& dir) override {
    return next_.ListDir(dir);
  }

 protected:
  // Protected so that an override can do its own part and then hand the call on.
  file::fileInterface& next_;
};

}  // namespace vorlane::testing
