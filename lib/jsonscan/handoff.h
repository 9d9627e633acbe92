// Items handed from the reading thread to a sink on a thread of its own, in order, so reading
// the next items and writing the last ones overlap. Each item is copied with the text its
// tokens point to (the reader's buffer moves on); how much is in flight is bounded in items
// and in bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/jsonscan/jsonscan.h"

namespace vorlane::jsonscan {

class Handoff {
 public:
  explicit Handoff(ItemSink sink);
  // Stops the sink's thread, dropping what it has not taken yet.
  ~Handoff();
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Queues a copy of item; fails with the sink's failure once one has happened, so the
  // reading stops soon after it.
  Status Push(const Item& item);
  // Waits until the sink has had every item queued; its first failure, if any.
  Status Finish();

 private:
  struct Slot {
    Item item;
    std::string text;  // the reply's text the item's tokens point into
    size_t bytes = 0;
  };
  void run();
  Status publish();
  void stop();

  ItemSink sink_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Slots are counted from the start: filled by the reader, handed over, done by the sink.
  size_t filled_ = 0, published_ = 0, done_ = 0;
  size_t doneSeen_ = 0;      // done_ as the reader last saw it
  size_t pendingBytes_ = 0;  // filled, not yet handed over
  size_t bytesInFlight_ = 0;
  bool closed_ = false, stopping_ = false, failed_ = false;
  bool inline_ = false;  // no thread could be started: the sink runs in Push
  bool readerWaits_ = false, sinkWaits_ = false;
  Status failure_ = Ok();
  std::thread worker_;
};

}  // namespace vorlane::jsonscan
