// A reply body read while it arrives: the transfer runs on a thread of its own and hands its
// pieces over through a queue bounded in bytes, so a reader (the JSON list decoder) holds only
// what it has not consumed yet, whatever the reply's size and speed.
#pragma once

#include <condition_variable>
#include <deque>
#include <istream>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>

#include "lib/core/result.h"
#include "lib/http/http.h"

namespace vorlane::transport {

class ReplyStream {
 public:
  // Starts the request at once.
  ReplyStream(http::Client& client, http::Request request);
  // Stops the transfer if it still runs and waits for it.
  ~ReplyStream();
  ReplyStream(const ReplyStream&) = delete;
  ReplyStream& operator=(const ReplyStream&) = delete;

  // Waits for the first piece of a 200 body (true), or for the end of a transfer that
  // streamed nothing (false): then Finish() tells what came.
  bool HasBody();
  // The body as it arrives; ends where the reply ends (or fails).
  std::istream& Body() { return body_; }
  // The next piece of the body ("" at its end); valid until the next call. Not to be mixed
  // with Body().
  std::string_view Next();
  // Stops the transfer if need be, waits for it and returns its outcome: the reply for
  // another status (body held), or a transport failure.
  Result<http::Response> Finish();

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(ReplyStream& owner) : owner_(owner) {}

   protected:
    int_type underflow() override;

   private:
    ReplyStream& owner_;
    std::string current_;
  };

  bool push(std::string_view piece);
  std::optional<std::string> pop();
  void stop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pieces_;
  size_t queued_ = 0;
  // A side waits only when the queue is empty (reader) or full (writer); the other side
  // wakes it only then.
  bool readerWaits_ = false;
  bool writerWaits_ = false;
  std::string taken_;
  bool done_ = false;
  bool cancelled_ = false;
  std::optional<Result<http::Response>> outcome_;
  Buffer buffer_{*this};
  std::istream body_{&buffer_};
  std::thread worker_;
};

}  // namespace vorlane::transport
