#include "lib/jsonscan/handoff.h"

#include <new>
#include <system_error>
#include <utility>

namespace vorlane::jsonscan {
namespace {

// Groups in flight, each written by one writer: the reader waits when all are taken.
constexpr size_t kGroups = 8;
constexpr size_t kGroupItems = 256;
constexpr size_t kGroupBytes = 256u << 10;
// Writing takes about twice as long as reading, so two writers keep up with one reader.
constexpr size_t kWriters = 2;
// A string that once held a large item or group lets its memory go.
constexpr size_t kKeepText = 4u << 20;
constexpr uint32_t kKeepTokens = 1u << 16;

Status outOfMemory() { return Fail("out of memory: the document is too large to hold"); }

// item, with its text copied into slot's own.
void copyInto(const Item& item, Item& to, std::string& text) {
  // Tokens are in document order, so the first and the last with text bound the item's text.
  const uint32_t count = item.tokens.size();
  uint32_t first = 0, last = count;
  while (first < count && item.tokens[first].data == nullptr) ++first;
  while (last > first && item.tokens[last - 1].data == nullptr) --last;
  to.tokens.Assign(item.tokens);
  to.decoded = item.decoded;
  to.hasText = item.hasText;
  if (first == last) {
    text.clear();
    return;
  }
  const char* low = item.tokens[first].data;
  const Token& end = item.tokens[last - 1];
  text.assign(low, static_cast<size_t>(end.data + end.size - low));
  const char* base = text.data();
  for (uint32_t i = first; i < last; ++i) {
    Token& t = to.tokens[i];
    if (t.data != nullptr) t.data = base + (t.data - low);
  }
}

}  // namespace

Handoff::Handoff(std::function<Writer()> makeWriter, Commit commit)
    : makeWriter_(std::move(makeWriter)), commit_(std::move(commit)) {}

Handoff::~Handoff() { stop(); }

void Handoff::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
}

void Handoff::start() {
  started_ = true;
  groups_.resize(kGroups);
  for (auto& group : groups_) group.slots.resize(kGroupItems);
  for (size_t i = 0; i < kWriters; ++i) {
    try {
      workers_.emplace_back([this, writer = makeWriter_()] { work(writer); });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers_.empty()) inlineWriter_ = makeWriter_();
}

Status Handoff::Push(const Item& item) {
  if (!started_) start();
  if (inlineWriter_) {
    inlineOut_.clear();
    VORLANE_TRY(inlineWriter_(item, inlineOut_));
    return commit_(inlineOut_);
  }
  Group& group = groups_[filling_ % kGroups];
  Slot& slot = group.slots[group.count++];
  copyInto(item, slot.item, slot.text);
  group.bytes += slot.text.size() + slot.item.decoded.size() + item.tokens.size() * sizeof(Token);
  if (group.count == kGroupItems || group.bytes >= kGroupBytes) return publish();
  return Ok();
}

// Hands the group being filled to the writers, and waits while every group is in flight.
Status Handoff::publish() {
  std::unique_lock lock(mutex_);
  groups_[filling_ % kGroups].state = State::Queued;
  queued_ = ++filling_;
  work_.notify_one();
  if (failure_ && filling_ - committed_ >= kGroups) {
    readerWaits_ = true;
    written_.wait(lock, [&] { return !failure_ || filling_ - committed_ < kGroups; });
    readerWaits_ = false;
  }
  return failure_;
}

// Commits the written groups that come next, in order, unless another writer is at it: that
// one sees these groups too before it stops. The lock is let go while committing.
void Handoff::commitWritten(std::unique_lock<std::mutex>& lock) {
  if (committing_) return;
  committing_ = true;
  while (failure_ && committed_ < queued_ &&
         groups_[committed_ % kGroups].state == State::Written) {
    Group& group = groups_[committed_ % kGroups];
    lock.unlock();
    Status st = group.status;
    if (st) {
      try {
        st = commit_(group.out);
      } catch (const std::bad_alloc&) {
        st = outOfMemory();
      }
    }
    if (group.out.capacity() > kKeepText) std::string().swap(group.out);
    group.count = 0;
    group.bytes = 0;
    lock.lock();
    group.state = State::Free;
    ++committed_;
    if (!st) failure_ = std::move(st);
    if (readerWaits_) written_.notify_one();
  }
  committing_ = false;
}

void Handoff::work(Writer writer) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || taken_ < queued_ || closed_; });
    if (stopping_ || taken_ == queued_) return;
    Group& group = groups_[taken_++ % kGroups];
    const bool skip = !failure_;  // nothing after a failure is committed
    lock.unlock();
    group.out.clear();
    group.status = Ok();
    for (size_t i = 0; i < group.count && !skip; ++i) {
      try {
        group.status = writer(group.slots[i].item, group.out);
      } catch (const std::bad_alloc&) {
        group.status = outOfMemory();
      }
      if (!group.status) break;
    }
    for (size_t i = 0; i < group.count; ++i) {
      Slot& slot = group.slots[i];
      if (slot.text.capacity() > kKeepText) std::string().swap(slot.text);
      if (slot.item.decoded.capacity() > kKeepText) std::string().swap(slot.item.decoded);
      if (slot.item.tokens.size() > kKeepTokens) slot.item = Item();
    }
    lock.lock();
    group.state = State::Written;
    commitWritten(lock);
  }
}

Status Handoff::Finish() {
  if (!started_ || inlineWriter_) return Ok();
  std::unique_lock lock(mutex_);
  if (groups_[filling_ % kGroups].count > 0 && failure_) {
    groups_[filling_ % kGroups].state = State::Queued;
    queued_ = ++filling_;
  }
  closed_ = true;
  work_.notify_all();
  readerWaits_ = true;
  written_.wait(lock, [&] { return !failure_ || committed_ == queued_; });
  readerWaits_ = false;
  return failure_;
}

}  // namespace vorlane::jsonscan
