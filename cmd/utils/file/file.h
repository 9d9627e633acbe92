// The file seam: every file operation of the program goes through File().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::file {

struct FileInfo {
  bool isDir = false;
  uint32_t mode = 0;
  int64_t size = 0;
};

// An HTTP reply as the seam's Post hands it back.
struct HttpResponse {
  int status = 0;
  std::string statusText;  // "404 Not Found"
  std::string body;
};

// Interface of the seam, purely abstract: a test double states every operation it
// lets through. The one real implementation uses the operating system.
class fileInterface {
 public:
  virtual ~fileInterface() = default;
  virtual Status Close(int fd) = 0;
  virtual bool IsDir(const FileInfo& info) = 0;
  virtual bool IsNotExist(const Error& err) = 0;
  virtual Status MkdirAll(const std::string& path, uint32_t mode) = 0;
  // Returns an open descriptor; mode applies only when flags hold O_CREAT.
  virtual Result<int> OpenFile(const std::string& path, int flags, uint32_t mode) = 0;
  // POST through the process's HTTP client (no overall time limit).
  virtual Result<HttpResponse> Post(const std::string& url, const std::string& contentType,
                                    const std::string& body) = 0;
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  virtual Result<FileInfo> Stat(const std::string& path) = 0;
  virtual Result<size_t> Write(int fd, std::string_view data) = 0;
  // Creates with mode, or truncates an existing file keeping its mode.
  virtual Status WriteFile(const std::string& path, std::string_view data, uint32_t mode) = 0;

  // Renames over an existing target in one step (same file system).
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Flushes an open file's data to the disk.
  virtual Status Sync(int fd) = 0;
  // Cuts or extends an open file to size bytes.
  virtual Status Truncate(int fd, int64_t size) = 0;
  // Opens (creating with 0600) the lock file and waits for an exclusive
  // advisory lock on it; closing the descriptor releases the lock.
  virtual Result<int> Lock(const std::string& path) = 0;
  // Removes a file (not a directory).
  virtual Status Remove(const std::string& path) = 0;
  // Sets a file's permission bits, whatever the umask.
  virtual Status Chmod(const std::string& path, uint32_t mode) = 0;
  // The path a chain of symbolic links at `path` ends in (path itself when it is no link,
  // or does not exist); the final target need not exist.
  virtual Result<std::string> ResolveLinks(const std::string& path) = 0;
  // The names in a directory, "." and ".." left out.
  virtual Result<std::vector<std::string>> ListDir(const std::string& dir) = 0;
};

// Replaces the file's contents in one step: the data goes to a fresh
// temporary file in the same directory created with `mode`, is flushed and
// renamed over the path (so an older file's wider mode does not survive).
// A symbolic link at path is written through: its final target is replaced,
// in the target's directory, and the link stays.
// Readers, and a crash at any moment, see the old file or the new one, never
// a mix. Goes through File().
Status WriteFileAtomic(const std::string& path, std::string_view data, uint32_t mode);

// Creates a new file holding data with `mode` (less the umask). It never
// replaces or writes through anything already at path, a symbolic link
// (dangling or not) included, and removes the file again when the write
// fails. Goes through File().
Status CreateNewFile(const std::string& path, std::string_view data, uint32_t mode);

// WriteFileAtomic for text written piece by piece: Open, any number of Write, then Commit.
// Destroyed before Commit (or after a failure), it removes the temporary file and the path
// keeps what it held.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  Status Open(const std::string& path, uint32_t mode);
  Status Write(std::string_view data);
  Status Commit();

 private:
  void discard();
  Error fail(const char* op, const Error& e);
  std::string link_, path_, tmp_;
  int fd_ = -1;
};

// Removes the temporary copies WriteFileAtomic left beside path (after symbolic links) when
// their writer was killed; a copy of a writer still running is kept. Call it while holding
// the lock that serialises the writers of path.
void RemoveStaleCopies(const std::string& path);

fileInterface& File();
std::unique_ptr<fileInterface> SetFile(std::unique_ptr<fileInterface> next);

}  // namespace vorlane::file
