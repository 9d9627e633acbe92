/*
 * Keeps the whole state as one JSON document in memory and, when a path is set, mirrors it to a
 * file. Load and Replace check a complete document with Validate before taking the lock, then swap
 * it in; Update lets a callback edit the resources in place under the lock. Replace and Update
 * finish in saveLocked, which rewrites the entire file.
 */
#include "tools/standin/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorlane::standin {

namespace {

Status sysFail(const std::string& what) {
  // errno is copied first, since later library calls may overwrite it.
  int err = errno;
  return Fail(what + ": " + std::strerror(err), err);
}

Status writeAll(int fd, const std::string& data) {
  size_t done = 0;
  // write may accept only part of the data, so the loop resumes at the first unsent byte; a call
  // interrupted by a signal is simply repeated.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sysFail("write");
    done += static_cast<size_t>(n);
  }
  return Ok();
}

}  // namespace

// Checks the structure the request handlers index without further tests: resources, then kind,
// then key, then an entry with string segments and a value. A missing resources member is fine,
// and the callers add an empty one.
Status Store::Validate(const nlohmann::json& state) {
  if (!state.is_object()) return Fail("state must be a JSON object");
  auto resources = state.find("resources");
  if (resources == state.end()) return Ok();
  if (!resources->is_object()) return Fail("state member resources must be an object");
  for (const auto& [kind, entries] : resources->items()) {
    if (!entries.is_object()) return Fail("resources." + kind + " must be an object");
    for (const auto& [key, entry] : entries.items()) {
      std::string where = "resources." + kind + "." + key;
      if (!entry.is_object() || !entry.contains("value") || !entry.contains("segments") ||
          !entry["segments"].is_object()) {
        return Fail(where + " must be an object with members segments (object) and value");
      }
      for (const auto& [name, value] : entry["segments"].items()) {
        if (!value.is_string()) return Fail(where + ".segments." + name + " must be a string");
      }
    }
  }
  return Ok();
}

Status Store::Load() {
  if (path_.empty()) return Ok();
  std::ifstream in(path_);
  if (!in) {
    // A file that does not exist yet is a normal first start, so the current state is kept.
    if (errno == ENOENT) return Ok();
    return sysFail("cannot open state file " + path_);
  }
  std::stringstream text;
  text << in.rdbuf();
  auto state = nlohmann::json::parse(text.str(), nullptr, false);
  if (state.is_discarded()) return Fail("state file " + path_ + " is not valid JSON");
  auto valid = Validate(state);
  if (!valid) return Fail("state file " + path_ + ": " + valid.error().message);
  if (!state.contains("resources")) state["resources"] = nlohmann::json::object();
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
  return Ok();
}

nlohmann::json Store::Snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

Status Store::Replace(nlohmann::json state) {
  VORLANE_TRY(Validate(state));
  if (!state.contains("resources")) state["resources"] = nlohmann::json::object();
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
  return saveLocked();
}

// The callback runs with the mutex held and must return true if it changed anything; false skips
// the write.
Status Store::Update(const std::function<bool(nlohmann::json&)>& change) {
  std::lock_guard lock(mutex_);
  if (!change(state_["resources"])) return Ok();
  return saveLocked();
}

// Temp file in the same directory, fsync, rename: a reader never sees half a state.
Status Store::saveLocked() const {
  if (path_.empty()) return Ok();
  std::string data = state_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::filesystem::path target(path_);
  std::filesystem::path dir = target.parent_path();
  // A bare file name has no parent path; "." makes the temp file and the directory sync below work
  // for it.
  if (dir.empty()) dir = ".";
  std::string tmp =
      (dir / ("." + target.filename().string() + ".tmp." + std::to_string(::getpid()))).string();
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return sysFail("cannot create " + tmp);
  Status written = writeAll(fd, data);
  if (written && ::fsync(fd) != 0) written = sysFail("fsync " + tmp);
  // The descriptor is closed even after a failure, but the first error is the one reported.
  if (::close(fd) != 0 && written) written = sysFail("close " + tmp);
  if (!written) {
    ::unlink(tmp.c_str());
    return written;
  }
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    // The error is built before unlink, which could change errno.
    Status failed = sysFail("cannot rename state file into " + path_);
    ::unlink(tmp.c_str());
    return failed;
  }
  // Syncing the directory makes the rename itself durable. It is best effort: the file is already
  // in place, so failures here are not reported.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return Ok();
}

}  // namespace vorlane::standin
