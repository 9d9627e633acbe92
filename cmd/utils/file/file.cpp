/*
 * Carries file operations to the operating system and builds whole-file replacement on top of
 * them. current() owns the implementation in use, File() hands it out and SetFile swaps it, so
 * AtomicFile and RemoveStaleCopies work through whichever is installed. AtomicFile fills a
 * temporary file beside the target between Open and Commit, and the rename in Commit makes the new
 * text visible. The temporary name holds the writer's process id, by which RemoveStaleCopies tells
 * copies of dead writers from those of live ones.
 */
#include "cmd/utils/file/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cmd/utils/file/post.h"

namespace vorlane::file {

namespace {

// Keeps the errno value as the error's code next to the text: IsNotExist compares it, and
// AtomicFile::fail rebuilds its message from it.
Error osError(const std::string& op, const std::string& path, int err) {
  return Error(op + " " + path + ": " + std::strerror(err), err);
}

// The stateless real implementation.
class def final : public fileInterface {
 public:
  Status Close(int fd) override {
    if (fd < 0) return Fail(Error("close: invalid argument", EINVAL));
    if (::close(fd) != 0) return Fail(osError("close", std::to_string(fd), errno));
    return Ok();
  }
  bool IsDir(const FileInfo& info) override { return info.isDir; }
  bool IsNotExist(const Error& err) override { return err.code == ENOENT; }

  // Calls itself on the part before the last slash until a directory exists: "/a/b/c" leads to
  // "/a/b" and then "/a", whose slash at index 0 ends the recursion.
  Status MkdirAll(const std::string& path, uint32_t mode) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Ok();
      return Fail(osError("mkdir", path, ENOTDIR));
    }
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      auto parent = path.substr(0, slash);
      if (auto r = MkdirAll(parent, mode); !r) return r;
    }
    // EEXIST is accepted because another process may create the directory after the stat above. It
    // also covers a trailing slash: for "a/b/" the parent call has already made "a/b".
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
      return Fail(osError("mkdir", path, errno));
    return Ok();
  }

  Result<int> OpenFile(const std::string& path, int flags, uint32_t mode) override {
    // O_CLOEXEC keeps the descriptor from passing to programs this process executes.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) return Fail(osError("open", path, errno));
    return fd;
  }

  Result<HttpResponse> Post(const std::string& url, const std::string& contentType,
                            const std::string& body) override {
    return PostThroughHttp(url, contentType, body);
  }

  Result<std::string> ReadFile(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(osError("open", path, errno));
    std::string data;
    struct stat st {};
    // Opening a directory for reading succeeds, so it is caught here rather than at the first
    // read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return Fail(osError("read", path, EISDIR));
    }
    // The size is just a hint for the buffer: some files report 0 and others grow while being
    // read, so the loop runs until read returns 0.
    if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        // Saved first, since close may overwrite errno.
        int err = errno;
        ::close(fd);
        return Fail(osError("read", path, err));
      }
      data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
  }

  Result<FileInfo> Stat(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Fail(osError("stat", path, errno));
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644.
    return FileInfo{S_ISDIR(st.st_mode), static_cast<uint32_t>(st.st_mode & 07777),
                    static_cast<int64_t>(st.st_size)};
  }

  // write may take fewer bytes than offered, so the loop goes on from where it stopped. Success
  // therefore means the full size was written; empty data returns 0 without a system call.
  Result<size_t> Write(int fd, std::string_view data) override {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(osError("write", std::to_string(fd), errno));
      }
      done += static_cast<size_t>(n);
    }
    return done;
  }

  // Works in place: the old contents are gone once the open succeeds, and a failed write leaves a
  // partial file. WriteFileAtomic is for files that must not be seen that way. The descriptor is
  // closed even when the write failed, and the write error is reported first.
  Status WriteFile(const std::string& path, std::string_view data, uint32_t mode) override {
    auto fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (!fd) return Fail(fd.error());
    auto w = Write(*fd, data);
    auto c = Close(*fd);
    if (!w) return Fail(osError("write", path, w.error().code));
    if (!c) return Fail(osError("close", path, c.error().code));
    return Ok();
  }

  Status Rename(const std::string& from, const std::string& to) override;
  Status Sync(int fd) override;
  Status Truncate(int fd, int64_t size) override;
  Result<int> Lock(const std::string& path) override;
  Status Remove(const std::string& path) override;
  Status Chmod(const std::string& path, uint32_t mode) override;
  Result<std::string> ResolveLinks(const std::string& path) override;
  Result<std::vector<std::string>> ListDir(const std::string& dir) override;
};

// Built on first use, so File() also works during static initialisation. The reference lets
// SetFile replace the owner itself.
std::unique_ptr<fileInterface>& current() {
  static std::unique_ptr<fileInterface> seam = std::make_unique<def>();
  return seam;
}

Status def::Rename(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Fail(osError("rename", from, errno));
  return Ok();
}

Status def::Sync(int fd) {
  if (::fsync(fd) != 0) return Fail(osError("fsync", std::to_string(fd), errno));
  return Ok();
}

Status def::Truncate(int fd, int64_t size) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno == EINTR) continue;
    return Fail(osError("truncate", std::to_string(fd), errno));
  }
  return Ok();
}

// The lock belongs to this open of the file, so the caller must keep the descriptor open for as
// long as it needs the lock. A second Lock on the same path waits even within one process, because
// it opens the file anew.
Result<int> def::Lock(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(osError("open", path, errno));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    return Fail(osError("lock", path, err));
  }
  return fd;
}

Status def::Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Fail(osError("remove", path, errno));
  return Ok();
}

Status def::Chmod(const std::string& path, uint32_t mode) {
  if (::chmod(path.c_str(), mode) != 0) return Fail(osError("chmod", path, errno));
  return Ok();
}

Result<std::string> def::ResolveLinks(const std::string& path) {
  std::string at = path;
  // As many hops as the kernel follows before it gives up with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // An lstat failure ends the walk as a success, which is how a dangling link resolves to its
    // absent target.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // Some links report size 0, hence the spare room. readlink cuts a long target silently and
    // adds no terminator, so the string is trimmed to n below.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return Fail(osError("readlink", at, errno));
    target.resize(static_cast<size_t>(n));
    // A relative target counts from the link's own directory: "b" read from "/etc/a" becomes
    // "/etc/b".
    if (!target.starts_with('/')) {
      auto slash = at.find_last_of('/');
      if (slash != std::string::npos) target = at.substr(0, slash + 1) + target;
    }
    at = std::move(target);
  }
  return Fail(osError("resolve", path, ELOOP));
}

Result<std::vector<std::string>> def::ListDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return Fail(osError("open", dir, errno));
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

// AtomicFile::Open builds names with this mark and RemoveStaleCopies searches for it, so both must
// keep using the same one.
constexpr std::string_view kCopyMark = ".tmp-";

// Gives a directory that can be opened in each case: "a" yields "." and "a", "/a" yields "/" and
// "a".
std::pair<std::string, std::string> splitDir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

AtomicFile::~AtomicFile() { discard(); }

// Resets both members, so calling it again does nothing; after a successful Commit the destructor
// finds nothing to undo.
void AtomicFile::discard() {
  if (fd_ >= 0) (void)File().Close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) (void)File().Remove(tmp_);
  tmp_.clear();
}

// Failures name the file being written, not the descriptor or the temporary name.
Error AtomicFile::fail(const char* op, const Error& e) {
  discard();
  return osError(op, link_, e.code);
}

// Resolving links first puts the temporary file in the final target's directory, as rename cannot
// cross file systems. link_ keeps the caller's path for messages, path_ the target to replace.
// Opening again drops an unfinished copy.
Status AtomicFile::Open(const std::string& link, uint32_t mode) {
  discard();
  auto& fs = File();
  auto resolved = fs.ResolveLinks(link);
  if (!resolved) return Fail(resolved.error());
  link_ = link;
  path_ = *resolved;
  // Unique per process and call, so a writer killed half-way never collides
  // with the next one.
  static std::atomic<unsigned> serial{0};
  // For "/s/accounts" and process 4711 the first name is "/s/accounts.tmp-4711-0".
  std::string tmp =
      path_ + std::string(kCopyMark) + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  auto fd = fs.OpenFile(tmp, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (!fd) return Fail(fd.error());
  fd_ = *fd;
  // Recorded only once the file was created here, so discard never removes a file that already had
  // this name.
  tmp_ = std::move(tmp);
  return Ok();
}

Status AtomicFile::Write(std::string_view data) {
  // A failed Write closes the descriptor, so later Write and Commit calls end here and a cut text
  // is never renamed into place.
  if (fd_ < 0) return Fail(osError("write", link_, EBADF));
  if (auto w = File().Write(fd_, data); !w) return Fail(fail("write", w.error()));
  return Ok();
}

Status AtomicFile::Commit() {
  auto& fs = File();
  if (fd_ < 0) return Fail(osError("write", link_, EBADF));
  // The data must reach the disk before the rename, or a crash could leave the path naming an
  // incomplete file.
  if (auto s = fs.Sync(fd_); !s) return Fail(fail("fsync", s.error()));
  auto c = fs.Close(fd_);
  // Cleared even if close failed: discard must not close the number again, as it may already
  // belong to another file.
  fd_ = -1;
  if (!c) return Fail(fail("close", c.error()));
  if (auto r = fs.Rename(tmp_, path_); !r) return Fail(fail("rename", r.error()));
  // The temporary name no longer exists, so the destructor must not try to remove it.
  tmp_.clear();
  // Make the rename itself durable; the new file is complete either way.
  if (auto dfd = fs.OpenFile(splitDir(path_).first, O_RDONLY | O_DIRECTORY, 0); dfd) {
    (void)fs.Sync(*dfd);
    (void)fs.Close(*dfd);
  }
  return Ok();
}

Status WriteFileAtomic(const std::string& link, std::string_view data, uint32_t mode) {
  AtomicFile out;
  VORLANE_TRY(out.Open(link, mode));
  VORLANE_TRY(out.Write(data));
  return out.Commit();
}

// Resolves links as AtomicFile::Open does, to look in the directory where the copies were made.
// Failure to resolve or list just ends the clean-up.
void RemoveStaleCopies(const std::string& link) {
  auto& fs = File();
  auto resolved = fs.ResolveLinks(link);
  if (!resolved) return;
  auto [dir, base] = splitDir(*resolved);
  auto names = fs.ListDir(dir);
  if (!names) return;
  const std::string prefix = base + std::string(kCopyMark);
  for (const auto& name : *names) {
    if (!name.starts_with(prefix)) continue;
    // "<pid>-<serial>": a writer that still runs may be mid-write.
    long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means it does, under
    // another user. If an unrelated process has taken over the number, the copy stays until a
    // later call. Names without a positive number are removed.
    if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    (void)fs.Remove(dir + "/" + name);
  }
}

fileInterface& File() { return *current(); }

// Returns the previous implementation so that the caller can put it back; null installs a fresh
// real one. References taken from File() earlier stay valid only while that returned object lives.
std::unique_ptr<fileInterface> SetFile(std::unique_ptr<fileInterface> next) {
  auto prev = std::move(current());
  current() = next ? std::move(next) : std::make_unique<def>();
  return prev;
}

}  // namespace vorlane::file
