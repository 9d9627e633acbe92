// Items written out on threads of their own while the reading goes on: the reading thread
// copies each item with the text its tokens point to (its buffer moves on), writers turn
// groups of items into text side by side, and the text is committed in the items' order by
// one writer at a time. What is in flight is bounded in groups and in bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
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

  // Queues a copy of item; fails with the first item's failure (or the commit's) once it is
  // known, so the reading stops soon after it.
  Status Push(const Item& item);
  // Waits until every item queued is written and committed; the first failure, if any.
  Status Finish();

 private:
  struct Slot {
    Item item;
    std::string text;  // the reply's text the item's tokens point into
  };
  enum class State { Free, Queued, Written };
  struct Group {
    std::vector<Slot> slots;
    size_t count = 0, bytes = 0;
    std::string out;
    Status status = Ok();
    State state = State::Free;
  };

  void start();
  void work(Writer writer);
  Status publish();
  void commitWritten(std::unique_lock<std::mutex>& lock);
  void stop();

  std::function<Writer()> makeWriter_;
  Commit commit_;
  std::vector<Group> groups_;
  std::vector<std::thread> workers_;
  bool started_ = false;
  Writer inlineWriter_;  // no thread could be started: items are written in Push
  std::string inlineOut_;

  std::mutex mutex_;
  std::condition_variable work_, written_;
  // Groups are counted from the start: the one being filled, those handed to the writers,
  // those a writer has taken, those committed.
  size_t filling_ = 0, queued_ = 0, taken_ = 0, committed_ = 0;
  bool closed_ = false, stopping_ = false, readerWaits_ = false, committing_ = false;
  Status failure_ = Ok();
};

}  // namespace vorlane::jsonscan
