#include "cmd/utils/transport/reply_stream.h"

#include <utility>

namespace vorlane::transport {

namespace {

// Enough to keep loopback busy while the reader decodes; small beside the 64 MB a listing
// may take in all.
constexpr size_t kMaxQueued = 4u << 20;
// Small pieces are joined up to this size, so the reader wakes once per block.
constexpr size_t kBlock = 512u << 10;

}  // namespace

ReplyStream::ReplyStream(http::Client& client, http::Request request) {
  worker_ = std::thread([this, &client, request = std::move(request)] {
    auto result = client.Stream(request, [this](std::string_view piece) { return push(piece); });
    std::lock_guard lock(mutex_);
    outcome_ = std::move(result);
    done_ = true;
    changed_.notify_all();
  });
}

ReplyStream::~ReplyStream() { stop(); }

bool ReplyStream::push(std::string_view piece) {
  if (piece.empty()) return true;
  std::unique_lock lock(mutex_);
  if (!cancelled_ && queued_ >= kMaxQueued) {
    writerWaits_ = true;
    changed_.wait(lock, [&] { return cancelled_ || queued_ < kMaxQueued; });
    writerWaits_ = false;
  }
  if (cancelled_) return false;
  if (!pieces_.empty() && pieces_.back().size() + piece.size() <= kBlock) {
    pieces_.back().append(piece);
  } else {
    pieces_.emplace_back(piece);
    // The reader's next block takes whole blocks at once.
    if (piece.size() < kBlock) pieces_.back().reserve(kBlock);
  }
  queued_ += piece.size();
  if (readerWaits_) changed_.notify_all();
  return true;
}

std::optional<std::string> ReplyStream::pop() {
  std::unique_lock lock(mutex_);
  if (pieces_.empty() && !done_) {
    readerWaits_ = true;
    changed_.wait(lock, [&] { return !pieces_.empty() || done_; });
    readerWaits_ = false;
  }
  if (pieces_.empty()) return std::nullopt;
  std::string piece = std::move(pieces_.front());
  pieces_.pop_front();
  queued_ -= piece.size();
  if (writerWaits_ && queued_ < kMaxQueued) changed_.notify_all();
  return piece;
}

std::string_view ReplyStream::Next() {
  auto piece = pop();
  if (!piece) return {};
  taken_ = std::move(*piece);
  return taken_;
}

bool ReplyStream::HasBody() {
  std::unique_lock lock(mutex_);
  readerWaits_ = true;
  changed_.wait(lock, [&] { return !pieces_.empty() || done_; });
  readerWaits_ = false;
  return !pieces_.empty();
}

void ReplyStream::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!done_) cancelled_ = true;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

Result<http::Response> ReplyStream::Finish() {
  bool wasCancelled;
  {
    std::lock_guard lock(mutex_);
    wasCancelled = !done_;
  }
  stop();
  // Stopped by us: the reader had what it needed, or failed on its own.
  if (wasCancelled && (!outcome_ || !*outcome_)) return http::Response{200, "200 OK", "", {}};
  return std::move(*outcome_);
}

ReplyStream::Buffer::int_type ReplyStream::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  auto piece = owner_.pop();
  if (!piece) return traits_type::eof();
  current_ = std::move(*piece);
  setg(current_.data(), current_.data(), current_.data() + current_.size());
  return traits_type::to_int_type(*gptr());
}

}  // namespace vorlane::transport
