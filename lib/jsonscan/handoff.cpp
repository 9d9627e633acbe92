#include "lib/jsonscan/handoff.h"

#include <new>
#include <system_error>
#include <utility>

#include "lib/jsonread/jsonread.h"
#include "lib/jsonscan/scanner.h"

namespace vorlane::jsonscan {
namespace {

// Groups in flight, each written by one writer: the reader waits when all are taken. Enough
// of them that a writer or the commit falling behind for a moment stalls no one.
constexpr size_t kGroups = 16;
constexpr size_t kGroupItems = 256;
constexpr size_t kGroupBytes = 256u << 10;
// Reading and writing an item takes a few times as long as bounding it: six writers keep up
// with the reader where there are processors for them (four left large items waiting, eight
// gain nothing), and on fewer they keep every one busy while the reader waits (one writer on
// two processors is a quarter slower).
constexpr size_t kWriters = 6;
// A string that once held a large item or group lets its memory go.
constexpr size_t kKeepText = 4u << 20;
constexpr uint32_t kKeepTokens = 1u << 16;

Status outOfMemory() { return Fail(jsonread::kOutOfMemory); }

// Reads an element's text into item: whether it holds one whole JSON value.
bool readElement(detail::Scanner& scanner, std::string_view text, Item& item) {
  item.Clear();
  const char* p = text.data();
  const char* end = p + text.size();
  scanner.SetBase(p, 0);
  scanner.final = true;
  return scanner.Value(p, end, 2, item) == detail::Scan::Done && p == end;
}

Status notJson() { return Fail("the element is not JSON"); }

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
  written_.notify_all();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  if (committer_.joinable()) committer_.join();
}

void Handoff::start() {
  started_ = true;
  groups_.resize(kGroups);
  for (auto& group : groups_) group.spans.resize(kGroupItems);
  try {
    committer_ = std::thread([this] { commitLoop(); });
    for (size_t i = 0; i < kWriters; ++i)
      workers_.emplace_back([this, writer = makeWriter_()] { work(writer); });
  } catch (const std::system_error&) {
    if (workers_.empty()) {
      stop();
      inlineWriter_ = makeWriter_();
    }
  }
}

Status Handoff::Push(std::string_view text) {
  if (!started_) start();
  const uint64_t index = pushed_++;
  if (inlineWriter_) {
    if (!failure_) return failure_;
    inlineOut_.clear();
    detail::Scanner scanner;
    Status st = Ok();
    if (!readElement(scanner, text, inlineItem_)) {
      bad_ = index;
      st = notJson();
    } else {
      st = inlineWriter_(inlineItem_, inlineOut_);
      if (st) st = commit_(inlineOut_);
    }
    if (!st) {
      failure_ = st;
      return st;
    }
    settled_.store(index + 1, std::memory_order_release);
    return Ok();
  }
  Group& group = groups_[filling_ % kGroups];
  if (group.count == 0) {
    group.first = index;
    group.text.clear();
  }
  group.spans[group.count++] = {group.text.size(), text.size()};
  group.text.append(text);
  if (group.count == kGroupItems || group.text.size() >= kGroupBytes) return publish();
  return Ok();
}

// Hands the group being filled to the writers, and waits while every group is in flight.
Status Handoff::publish() {
  std::unique_lock lock(mutex_);
  groups_[filling_ % kGroups].state = State::Queued;
  queued_ = ++filling_;
  work_.notify_one();
  if (filling_ - committed_ >= kGroups) {
    // Woken once half of the groups are free again, not for every one.
    readerWaits_ = true;
    room_.wait(lock, [&] { return !failure_ || filling_ - committed_ <= kGroups / 2; });
    readerWaits_ = false;
  }
  return failure_;
}

void Handoff::work(Writer writer) {
  detail::Scanner scanner;
  Item item;
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || taken_ < queued_ || closed_; });
    if (stopping_ || taken_ == queued_) return;
    Group& group = groups_[taken_++ % kGroups];
    const bool skip = !failure_;  // nothing after a failure is committed
    lock.unlock();
    group.out.clear();
    group.status = Ok();
    group.bad.reset();
    for (size_t i = 0; i < group.count && !skip; ++i) {
      const Span& span = group.spans[i];
      try {
        if (!readElement(scanner, std::string_view(group.text).substr(span.at, span.size), item)) {
          group.status = notJson();
          group.bad = group.first + i;
        } else {
          group.status = writer(item, group.out);
        }
      } catch (const std::bad_alloc&) {
        group.status = outOfMemory();
      }
      if (item.decoded.capacity() > kKeepText || item.tokens.size() > kKeepTokens) item = Item();
      if (!group.status) break;
    }
    lock.lock();
    group.state = State::Written;
    written_.notify_one();
  }
}

// Commits the written groups in order, on a thread of its own so that writers never wait
// for the commit; ends at the first failure or once everything queued is committed.
void Handoff::commitLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    written_.wait(lock, [&] {
      return stopping_ || !failure_ || (closed_ && committed_ == queued_) ||
             (committed_ < queued_ && groups_[committed_ % kGroups].state == State::Written);
    });
    if (stopping_ || !failure_ || committed_ == queued_) return;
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
    if (group.text.capacity() > kKeepText) std::string().swap(group.text);
    const uint64_t past = group.first + group.count;
    const std::optional<uint64_t> bad = group.bad;
    group.count = 0;
    lock.lock();
    group.state = State::Free;
    ++committed_;
    if (!st) {
      failure_ = std::move(st);
      bad_ = bad;
    } else {
      settled_.store(past, std::memory_order_release);
    }
    if (readerWaits_ &&
        (!failure_ || filling_ - committed_ <= kGroups / 2 || committed_ == queued_))
      room_.notify_one();
  }
}

Status Handoff::Finish() {
  if (!started_ || inlineWriter_) return failure_;
  std::unique_lock lock(mutex_);
  if (groups_[filling_ % kGroups].count > 0 && failure_) {
    groups_[filling_ % kGroups].state = State::Queued;
    queued_ = ++filling_;
  }
  closed_ = true;
  work_.notify_all();
  written_.notify_one();
  readerWaits_ = true;
  room_.wait(lock, [&] { return !failure_ || committed_ == queued_; });
  readerWaits_ = false;
  return failure_;
}

}  // namespace vorlane::jsonscan
