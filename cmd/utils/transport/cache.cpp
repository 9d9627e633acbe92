/*
 * Answers repeated GET requests from a JSON file and passes the rest to the wrapped transport. A
 * request is turned into a key, the key is looked up among the entries in the file, and on a miss
 * the inner reply is stored under it with the current time. Nothing is kept in memory between
 * calls, so each lookup and store reads the file again, and separate processes see each other's
 * entries.
 */
#include "cmd/utils/transport/cache.h"

#include <signal.h>

#include "cmd/utils/credentials.h"
#include "cmd/utils/file/file.h"
#include "cmd/utils/paths.h"
#include "lib/jsonread/jsonread.h"

namespace vorlane::transport {

namespace {

using nlohmann::json;

// Wall time, not the steady clock: entries are shared between processes.
long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Keeps a deadline signal from cutting a cache write in half.
class DeadlineBlocked {
 public:
  DeadlineBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    // The previous mask is saved so that the destructor restores it, leaving SIGALRM blocked if
    // the caller already had it so. An alarm raised meanwhile stays pending and is delivered after
    // the restore.
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~DeadlineBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

class caching final : public transport {
 public:
  caching(std::unique_ptr<transport> inner, std::string file, std::chrono::milliseconds ttl)
      : inner_(std::move(inner)), file_(std::move(file)), ttl_(ttl.count()) {}

  Status GetLogs(const std::string& path) override { return inner_->GetLogs(path); }

  Status MakeHTTPRequest(const std::string& method, const std::string& path, const Params& params,
                         json* target) override {
    // The "whole" and "items" tags keep an envelope and a bare element list for the same path
    // under different keys.
    auto key = keyOf("whole", method, path, params);
    if (!key) return inner_->MakeHTTPRequest(method, path, params, target);
    if (auto hit = lookup(*key)) {
      if (target) *target = std::move(*hit);
      return Ok();
    }
    // Decoding into a local lets the reply be stored even when target is null, and leaves target
    // untouched on failure.
    json reply;
    VORLANE_TRY(inner_->MakeHTTPRequest(method, path, params, &reply));
    store(*key, reply);
    if (target) *target = std::move(reply);
    return Ok();
  }

  Status MakeHTTPRequestEach(const std::string& method, const std::string& path,
                             const Params& params, const ItemSink& onItem) override {
    auto key = keyOf("items", method, path, params);
    if (!key) return inner_->MakeHTTPRequestEach(method, path, params, onItem);
    if (auto hit = lookup(*key); hit && hit->is_array()) {
      for (auto& item : *hit) VORLANE_TRY(onItem(std::move(item)));
      return Ok();
    }
    json items = json::array();
    VORLANE_TRY(inner_->MakeHTTPRequestEach(method, path, params, [&](json&& item) {
      // The copy must come first, since onItem may empty the item it is given.
      items.push_back(item);
      return onItem(std::move(item));
    }));
    // Reached only when the request and each onItem call succeeded, so a partial list is never
    // stored.
    store(*key, items);
    return Ok();
  }

 private:
  // The selected account and its server are part of the key: answers of one
  // account are never shown for another.
  std::optional<std::string> keyOf(const char* shape, const std::string& method,
                                   const std::string& path, const Params& params) {
    if (method != "GET") return std::nullopt;
    auto account = utils::getSelectedAccount();
    // Without an account there is no safe key, so the request bypasses the cache and inner_
    // reports the problem.
    if (!account || account->ID.empty()) return std::nullopt;
    // Dumping a JSON array quotes each part, so no two different requests can run together into
    // one key.
    return json::array({shape, account->ID, account->UserName, account->ServerURL, path, params})
        .dump();
  }

  json readAll() {
    auto text = file::File().ReadFile(file_);
    if (!text) return json::object();
    // A file that cannot be read, too deep included, holds no entries.
    json all = jsonread::Parse(*text).value_or(json());
    return all.is_object() ? all : json::object();
  }

  bool fresh(const json& entry, long long now) const {
    if (!entry.is_object() || !entry.contains("at") || !entry["at"].is_number_integer())
      return false;
    long long at = entry["at"].get<long long>();
    // With a ttl_ of 5000, an entry stored at 1000 is fresh up to 5999 and stale at 6000. One
    // dated in the future, after the clock was set back, counts as stale.
    return at <= now && now - at < ttl_;
  }

  std::optional<json> lookup(const std::string& key) {
    json all = readAll();
    auto it = all.find(key);
    if (it == all.end() || !fresh(*it, nowMs()) || !it->contains("reply")) return std::nullopt;
    return std::move((*it)["reply"]);
  }

  void store(const std::string& key, const json& reply) {
    DeadlineBlocked blocked;
    const long long now = nowMs();
    json all = readAll(), kept = json::object();
    // Expired entries are dropped on each store, which keeps the file from growing without end.
    for (auto& [k, entry] : all.items())
      if (fresh(entry, now)) kept[k] = std::move(entry);
    kept[key] = {{"at", now}, {"reply", reply}};
    // A cache that cannot be written only costs the next Tab a request.
    (void)file::WriteFileAtomic(file_, kept.dump(), 0600);
  }

  std::unique_ptr<transport> inner_;
  std::string file_;
  long long ttl_;
};

}  // namespace

std::unique_ptr<transport> NewCachingClient(std::unique_ptr<transport> inner, std::string cacheFile,
                                            std::chrono::milliseconds ttl) {
  // A ttl of zero makes no entry fresh, so each GET reaches inner.
  return std::make_unique<caching>(std::move(inner), std::move(cacheFile), ttl);
}

std::string CompletionCacheFile() {
  return utils::GetVorlaneDirectory() + "/completion-cache.json";
}

void ForgetCompletionCache() {
  auto& fs = file::File();
  const std::string path = CompletionCacheFile();
  if (fs.Stat(path)) (void)fs.Remove(path);
}

}  // namespace vorlane::transport
