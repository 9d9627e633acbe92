// Items read and written out on threads of their own while the reading goes on: the reading
// thread only bounds each element and copies its text (its buffer moves on), writers read
// groups of elements into items and turn them into text side by side, and a committing
// thread takes the text in the items' order. What is in flight is bounded in groups and in
// bytes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/jsonscan/jsonscan.h"

namespace vorlane::jsonscan {

class Handoff {
 public:
  // Appends an item's text to out, or fails for that item.
  using Writer = std::function<Status(const Item& item, std::string& out)>;
  // Takes the text of the next items, in order, on one thread at a time (it may keep the
  // string's contents).
  using Commit = std::function<Status(std::string& text)>;

  // makeWriter gives each writing thread a writer of its own.
  Handoff(std::function<Writer()> makeWriter, Commit commit);
  // Stops the writers, dropping what they have not written.
  ~Handoff();
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Queues a copy of one element's text (a whole JSON value, or what looked like one); fails
  // with the first element's failure (or the commit's) once it is known, so the reading stops
  // soon after it.
  Status Push(std::string_view text);
  // Waits until every element queued is written and committed; the first failure, if any.
  Status Finish();
  // How many elements, from the first, are read, written and committed.
  uint64_t Settled() const { return settled_.load(std::memory_order_acquire); }
  // After a failure: the index of the element that is not JSON, when that is what failed.
  std::optional<uint64_t> BadElement() const { return bad_; }

 private:
  // Where an element stands in its group's text.
  struct Span {
    size_t at, size;
  };
  enum class State { Free, Queued, Written };
  struct Group {
    std::string text;  // the elements as they stand in the reply, one after another
    std::vector<Span> spans;
    size_t count = 0;
    uint64_t first = 0;  // the index of its first element
    std::string out;
    Status status = Ok();
    std::optional<uint64_t> bad;  // status is this element's not being JSON
    State state = State::Free;
  };

  void start();
  void work(Writer writer);
  void commitLoop();
  Status publish();
  void stop();

  std::function<Writer()> makeWriter_;
  Commit commit_;
  std::vector<Group> groups_;
  std::vector<std::thread> workers_;
  std::thread committer_;
  bool started_ = false;
  Writer inlineWriter_;  // no thread could be started: items are written in Push
  std::string inlineOut_;
  Item inlineItem_;
  uint64_t pushed_ = 0;
  std::atomic<uint64_t> settled_ = 0;
  std::optional<uint64_t> bad_;

  std::mutex mutex_;
  // Writers wait for work, the committer for the next group written, the reader for room.
  std::condition_variable work_, written_, room_;
  // Groups are counted from the start: the one being filled, those handed to the writers,
  // those a writer has taken, those committed.
  size_t filling_ = 0, queued_ = 0, taken_ = 0, committed_ = 0;
  bool closed_ = false, stopping_ = false, readerWaits_ = false;
  Status failure_ = Ok();
};

// Reads the list as ForEachItem does, each element's text handed to handoff, and finishes
// it: the first failure in the text's order is returned, an element that is not JSON failing
// with jsonread's message as ForEachItem's would (*bodyFault then set).
Status WriteEachItem(const PieceSource& next, std::string_view member, Handoff& handoff,
                     bool* bodyFault);

}  // namespace vorlane::jsonscan
