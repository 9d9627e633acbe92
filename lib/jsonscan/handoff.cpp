#include "lib/jsonscan/handoff.h"

#include <new>
#include <system_error>
#include <utility>

namespace vorlane::jsonscan {
namespace {

constexpr size_t kSlots = 256;
// Handed over in groups, so the two threads meet once per group, not once per item.
constexpr size_t kGroup = 32;
constexpr size_t kGroupBytes = 256u << 10;
// The reader waits while this much is queued and not yet written.
constexpr size_t kMaxBytes = 4u << 20;
// A slot that once held a large item lets its memory go.
constexpr size_t kKeepText = 64u << 10;
constexpr uint32_t kKeepTokens = 4096;

Status outOfMemory() { return Fail("out of memory: the document is too large to hold"); }

}  // namespace

Handoff::Handoff(ItemSink sink) : sink_(std::move(sink)) {}

Handoff::~Handoff() { stop(); }

void Handoff::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

Status Handoff::Push(const Item& item) {
  if (slots_.empty()) {
    slots_.resize(kSlots);
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      inline_ = true;
    }
  }
  if (inline_) return sink_(item);
  Slot& slot = slots_[filled_ % kSlots];
  // Tokens are in document order, so the first and the last with text bound the item's text.
  const uint32_t count = item.tokens.size();
  uint32_t first = 0, last = count;
  while (first < count && item.tokens[first].data == nullptr) ++first;
  while (last > first && item.tokens[last - 1].data == nullptr) --last;
  slot.item.tokens.Assign(item.tokens);
  if (first == last) {
    slot.text.clear();
  } else {
    const char* low = item.tokens[first].data;
    const Token& end = item.tokens[last - 1];
    slot.text.assign(low, static_cast<size_t>(end.data + end.size - low));
    const char* base = slot.text.data();
    for (uint32_t i = first; i < last; ++i) {
      Token& t = slot.item.tokens[i];
      if (t.data != nullptr) t.data = base + (t.data - low);
    }
  }
  slot.item.decoded = item.decoded;
  slot.item.hasText = item.hasText;
  slot.bytes = slot.text.size() + item.decoded.size() + count * sizeof(Token);
  ++filled_;
  pendingBytes_ += slot.bytes;
  if (filled_ - published_ >= kGroup || pendingBytes_ >= kGroupBytes ||
      filled_ - doneSeen_ >= kSlots) {
    return publish();
  }
  return Ok();
}

// Hands the filled slots over, and waits while no slot or byte is left to fill.
Status Handoff::publish() {
  std::unique_lock lock(mutex_);
  published_ = filled_;
  bytesInFlight_ += pendingBytes_;
  pendingBytes_ = 0;
  if (sinkWaits_) changed_.notify_all();
  auto room = [&] {
    return failed_ || (filled_ - done_ < kSlots && (bytesInFlight_ <= kMaxBytes || done_ == filled_));
  };
  if (!room()) {
    readerWaits_ = true;
    changed_.wait(lock, room);
    readerWaits_ = false;
  }
  doneSeen_ = done_;
  if (failed_) return failure_;
  return Ok();
}

void Handoff::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (published_ == done_ && !closed_ && !stopping_) {
      sinkWaits_ = true;
      changed_.wait(lock, [&] { return published_ != done_ || closed_ || stopping_; });
      sinkWaits_ = false;
    }
    if (stopping_ || published_ == done_) return;
    const size_t from = done_, to = published_;
    bool failed = failed_;
    lock.unlock();
    size_t bytes = 0;
    for (size_t n = from; n < to; ++n) {
      Slot& slot = slots_[n % kSlots];
      bytes += slot.bytes;
      if (!failed) {
        Status st = Ok();
        try {
          st = sink_(slot.item);
        } catch (const std::bad_alloc&) {
          st = outOfMemory();
        }
        if (!st) {
          failed = true;
          std::lock_guard failing(mutex_);
          failed_ = true;
          failure_ = std::move(st);
        }
      }
      if (slot.text.capacity() > kKeepText) std::string().swap(slot.text);
      if (slot.item.decoded.capacity() > kKeepText) std::string().swap(slot.item.decoded);
      if (slot.item.tokens.size() > kKeepTokens) slot.item = Item();
    }
    lock.lock();
    done_ = to;
    bytesInFlight_ -= bytes;
    if (readerWaits_) changed_.notify_all();
  }
}

Status Handoff::Finish() {
  if (inline_ || slots_.empty()) return Ok();
  {
    std::lock_guard lock(mutex_);
    published_ = filled_;
    bytesInFlight_ += pendingBytes_;
    pendingBytes_ = 0;
    closed_ = true;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
  return failure_;
}

}  // namespace vorlane::jsonscan
