#include "cmd/utils/hosts_file.h"

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "cmd/utils/file/file.h"
#include "cmd/utils/log.h"

namespace vorlane::utils {

namespace {

constexpr uint32_t kOwnerWrite = 0200;

std::string octal(uint32_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", mode & 07777);
  return buf;
}

Status checkWritable(const std::string& path, const file::FileInfo& info) {
  if (info.isDir) return Fail(path + " is a directory");
  // Root may write anyway; an owner who took the write bit away meant it.
  if ((info.mode & kOwnerWrite) == 0)
    return Fail("the hosts file " + path + " is read-only (mode " + octal(info.mode) +
                "); make it writable (chmod u+w) to let start update it");
  return Ok();
}

uint64_t fnv1a(std::string_view data) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : data) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Written into the lock file while the hosts file is being rewritten, so that
// the next writer can tell a write cut short by a kill from a finished one.
struct Pending {
  size_t length = 0;
  uint64_t next = 0, before = 0;  // hashes of the new text and of the one it replaces

  std::string Text() const {
    char buf[80];
    std::snprintf(buf, sizeof buf, "writing %zu %016llx %016llx\n", length,
                  static_cast<unsigned long long>(next), static_cast<unsigned long long>(before));
    return buf;
  }
  static std::optional<Pending> Parse(const std::string& text) {
    Pending p;
    unsigned long long next = 0, before = 0;
    if (std::sscanf(text.c_str(), "writing %zu %16llx %16llx", &p.length, &next, &before) != 3)
      return std::nullopt;
    p.next = next;
    p.before = before;
    return p;
  }
};

// The text a killed writer left: the new text when its one write got through
// (without the padding it wrote past the end), else the text it replaced,
// from the copy it made first. Anything else is left as it is.
std::string recovered(const std::string& path, std::string text, const Pending& p) {
  auto& fs = file::File();
  if (text.size() >= p.length && fnv1a(std::string_view(text).substr(0, p.length)) == p.next) {
    if (text.find_first_not_of('\n', p.length) == std::string::npos) text.resize(p.length);
    return text;
  }
  auto previous = fs.ReadFile(HostsPreviousPath(path));
  if (!previous || fnv1a(*previous) != p.before) return text;
  LogInfo("Restored the hosts file from its copy after an interrupted write",
          {{"file", path}, {"copy", HostsPreviousPath(path)}});
  return std::move(*previous);
}

// Writes the text over the file's old content from offset 0 in one write,
// then cuts it to length. A shorter text is padded with newlines up to the
// old length first, so that a writer killed before the cut leaves blank lines
// at the end, never the tail of the old text.
Status writeInPlace(const std::string& path, const std::string& text, size_t oldLength) {
  auto& fs = file::File();
  VORLANE_TRY_ASSIGN(int fd, fs.OpenFile(path, O_WRONLY, 0));
  std::string data = text;
  if (oldLength > data.size()) data.append(oldLength - data.size(), '\n');
  Status s = Ok();
  if (auto w = fs.Write(fd, data); !w) s = Fail(w.error());
  if (s) s = fs.Truncate(fd, static_cast<int64_t>(text.size()));
  if (s) s = fs.Sync(fd);
  auto closed = fs.Close(fd);
  if (!s) return s;
  return closed;
}

}  // namespace

std::string HostsLockPath(const std::string& hostsPath) { return hostsPath + ".lock"; }
std::string HostsPreviousPath(const std::string& hostsPath) { return hostsPath + ".previous"; }

Result<HostsFile> HostsFile::Open(const std::string& path) {
  auto& fs = file::File();
  VORLANE_TRY_ASSIGN(auto info, fs.Stat(path));
  VORLANE_TRY(checkWritable(path, info));
  VORLANE_TRY(fs.ReadFile(path));
  return HostsFile(path);
}

Status HostsFile::Update(const std::function<void(hosts::Hosts&)>& edit) const {
  auto& fs = file::File();
  // The lock and the copy sit beside the file the links end in, where it is written.
  VORLANE_TRY_ASSIGN(std::string path, fs.ResolveLinks(path_));
  const std::string lockPath = HostsLockPath(path);
  VORLANE_TRY_ASSIGN(int lock, fs.Lock(lockPath));
  struct Unlock {
    int fd;
    ~Unlock() { (void)file::File().Close(fd); }
  } unlock{lock};

  // Every writer holds the lock, so copies left now are from killed ones.
  file::RemoveStaleCopies(path);
  file::RemoveStaleCopies(HostsPreviousPath(path));
  VORLANE_TRY_ASSIGN(auto info, fs.Stat(path));
  VORLANE_TRY(checkWritable(path, info));
  VORLANE_TRY_ASSIGN(std::string before, fs.ReadFile(path));
  std::string current = before;
  if (auto marker = fs.ReadFile(lockPath); marker)
    if (auto pending = Pending::Parse(*marker)) current = recovered(path, current, *pending);

  auto hosts = hosts::Hosts::Parse(current);
  edit(hosts);
  std::string next = hosts.Text();
  if (next != current) {
    VORLANE_TRY(file::WriteFileAtomic(HostsPreviousPath(path), current, info.mode));
    // The copy was created under the umask.
    VORLANE_TRY(fs.Chmod(HostsPreviousPath(path), info.mode));
  }
  if (next == before) return fs.Truncate(lock, 0);

  Pending pending{next.size(), fnv1a(next), fnv1a(current)};
  VORLANE_TRY(fs.Truncate(lock, 0));
  VORLANE_TRY(fs.Write(lock, pending.Text()));
  if (auto s = writeInPlace(path, next, before.size()); !s) {
    // Put the old text back rather than leave a half-written file.
    (void)writeInPlace(path, current, next.size());
    return Fail("write " + path + ": " + s.error().message + " (its previous content is in " +
                HostsPreviousPath(path) + ")");
  }
  return fs.Truncate(lock, 0);
}

}  // namespace vorlane::utils
