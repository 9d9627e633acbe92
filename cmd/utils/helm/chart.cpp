/*
 * Settles where a chart comes from and returns its path with a helm context. CreateChart looks for
 * the helm program first, so a missing helm stops the work before a download starts. It then takes
 * a local path as given, or has download stream the archive into a new PrivateDir while counting
 * bytes against the limit and feeding Progress. The HelmChart shares ownership of that directory,
 * so a downloaded path is valid only while some owner of it lives.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cmd/utils/file/file.h"
#include "cmd/utils/helm/helm.h"
#include "cmd/utils/http_client.h"
#include "lib/core/strings.h"
#include "lib/term/line.h"
#include "lib/term/term.h"

namespace vorlane::utils {

namespace {

// The archive's file name: the URL's last path piece, kept to safe bytes.
std::string archiveName(const std::string& url) {
  // The query and fragment go first, since a "/" inside them would pass for the last path
  // separator: "a/c-1.0.tgz?x=/y" gives "c-1.0.tgz".
  std::string path = url.substr(0, url.find_first_of("?#"));
  std::string last = path.substr(path.find_last_of('/') + 1);
  std::string name;
  for (char c : last) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-' || c == '_';
    name += safe ? c : '_';
  }
  // A URL that ends in "/" leaves no name, and "." or ".." would name a directory.
  if (name.empty() || name == "." || name == "..") name = "chart.tgz";
  return name;
}

// "Downloading x: 1.2 MB" ("1.2 / 3.4 MB" when the size is known) redrawn in
// place while bytes arrive, cut to the terminal's width.
class Progress {
 public:
  Progress(std::string name, bool shown) : name_(std::move(name)), shown_(shown) {}
  // The size the server announced, if any.
  void Announced(const http::Response& reply) {
    auto length = http::FindHeader(reply.headers, "Content-Length");
    if (!length) return;
    size_t total = 0;
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), total);
    // Only a header that is a number to its last character counts; otherwise the line shows just
    // the bytes received.
    if (ec == std::errc() && end == length->data() + length->size()) total_ = total;
  }
  void Add(size_t n) {
    bytes_ += n;
    // nextDraw_ starts at 0, so the first chunk is drawn at once; each later redraw waits for at
    // least 256 KiB more.
    if (!shown_ || bytes_ < nextDraw_) return;
    nextDraw_ = bytes_ + (256 << 10);
    draw();
  }
  void Done() {
    if (!shown_ || bytes_ == 0) return;
    // The last chunks may have fallen short of the next redraw, so the final amount is drawn here.
    draw();
    std::fputc('\n', stderr);
  }

 private:
  static std::string megabytes(size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024 * 1024));
    return text;
  }
  void draw() {
    std::string amount =
        ": " + megabytes(bytes_) + (total_ ? " / " + megabytes(*total_) : "") + " MB";
    std::string line =
        "\r\033[K" + term::FitLine("Downloading " + name_, amount, term::Columns(STDERR_FILENO));
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  std::string name_;
  bool shown_;
  std::optional<size_t> total_;
  size_t bytes_ = 0;
  size_t nextDraw_ = 0;
};

std::string sizeText(uint64_t bytes) {
  // Only exact multiples are shortened, so the limit is never rounded: 268435456 gives "256 MiB",
  // 1500000 gives "1500000 bytes".
  if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The most bytes a chart archive may have: VORLANE_CHART_MAX_BYTES, else
// kDefaultChartMaxBytes.
Result<uint64_t> chartMaxBytes() {
  const char* env = std::getenv("VORLANE_CHART_MAX_BYTES");
  if (env == nullptr || *env == '\0') return kDefaultChartMaxBytes;
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(env, &end, 10);
  // strtoull skips leading blanks and accepts a sign, turning "-1" into a huge number, so the
  // first character must be a digit. *end rejects "10MB", and errno rejects a value too large for
  // the type.
  if (*end != '\0' || errno != 0 || value == 0 || !std::isdigit(static_cast<unsigned char>(*env)))
    return Fail("VORLANE_CHART_MAX_BYTES must be a positive whole number of bytes, not \"" +
                    std::string(env) + "\"",
                EINVAL);
  return static_cast<uint64_t>(value);
}

Result<HelmChart> download(const std::string& url) {
  // Read first, so a bad setting fails before a directory is made or a request is sent.
  VORLANE_TRY_ASSIGN(uint64_t maxBytes, chartMaxBytes());
  VORLANE_TRY_ASSIGN(auto request, http::NewRequest("GET", url));
  VORLANE_TRY_ASSIGN(auto dir, PrivateDir::Make());
  std::string name = archiveName(url);
  std::string path = dir->path() + "/" + name;
  auto& fs = file::File();
  VORLANE_TRY_ASSIGN(int fd, fs.OpenFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  Progress progress(name, term::Streams::Get().IsTerminal(term::Stream::Err));
  request.onHeaders = [&progress](const http::Response& reply) { progress.Announced(reply); };
  std::optional<Error> writeError;
  uint64_t received = 0;
  // Kept apart from the reply, so that the size message wins over whatever Stream returns once the
  // callback has refused a chunk.
  bool tooLarge = false;
  auto reply = ServerClient().Stream(request, [&](std::string_view chunk) {
    // Counted before the write, so the chunk that crosses the limit is not stored; an archive of
    // exactly maxBytes passes.
    received += chunk.size();
    if (received > maxBytes) {
      tooLarge = true;
      return false;
    }
    if (auto w = fs.Write(fd, chunk); !w) {
      writeError = w.error();
      return false;
    }
    progress.Add(chunk.size());
    return true;
  });
  (void)fs.Close(fd);
  progress.Done();
  // The partial archive goes with its private directory on every failure.
  if (tooLarge)
    return Fail("the chart archive " + name + " is larger than " + sizeText(maxBytes) +
                    "; set VORLANE_CHART_MAX_BYTES to allow more",
                EFBIG);
  if (!reply) return Fail(reply.error());
  if (reply->status != 200) return Fail("received invalid status code (" + reply->statusText + ")");
  if (writeError) return Fail(*writeError);
  return HelmChart{path, dir};
}

}  // namespace

// An empty variable counts as unset. Trailing slashes are dropped, but one character stays, so
// "///" becomes "/".
std::string ChartRepoURL() {
  const char* env = std::getenv("VORLANE_CHART_REPO");
  std::string repo = env && *env ? env : kDefaultChartRepo;
  while (repo.size() > 1 && repo.back() == '/') repo.pop_back();
  return repo;
}

std::string GetHelmChartDownloadURL(const std::string& location, const std::string& version) {
  auto pieces = SplitString(location, '/');
  // "a/chart" with version "1.2.3" gives "a/chart/chart-1.2.3.tgz".
  pieces.push_back(pieces.back() + "-" + version + ".tgz");
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) out += (i ? "/" : "") + pieces[i];
  return out;
}

Result<std::pair<HelmContext, HelmChart>> CreateChart(const std::string& localChartDir,
                                                      const std::string& url) {
  VORLANE_TRY_ASSIGN(auto ctx, NewHelmContext());
  if (!localChartDir.empty()) {
    struct stat st {};
    if (::stat(localChartDir.c_str(), &st) != 0) {
      int err = errno;
      return Fail("stat " + localChartDir + ": " + std::strerror(err), err);
    }
    // The null dir means that nothing is removed when this HelmChart goes, so the caller's own
    // chart stays in place.
    return std::pair{std::move(ctx), HelmChart{localChartDir, nullptr}};
  }
  VORLANE_TRY_ASSIGN(auto chart, download(url));
  return std::pair{std::move(ctx), std::move(chart)};
}

Result<std::string> HelmShowValues(const HelmContext& ctx, const HelmChart& chart) {
  VORLANE_TRY_ASSIGN(auto out, ctx.Run({"show", "values"}, {chart.path}));
  return std::move(out.out);
}

}  // namespace vorlane::utils
