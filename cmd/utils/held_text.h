// Text held back until the whole of it is known to be good: in memory while small, beyond
// that in an unnamed temporary file, so a long listing never sits in memory and a failure
// half-way leaves nothing behind.
#pragma once

#include <string>
#include <string_view>

#include "lib/core/result.h"

namespace vorlane::utils {

class HeldText {
 public:
  HeldText() = default;
  ~HeldText();
  HeldText(const HeldText&) = delete;
  HeldText& operator=(const HeldText&) = delete;

  // Where new text goes; call Settle() after adding to it.
  std::string& Tail() { return tail_; }
  // Moves a large tail out of memory.
  Status Settle();
  // Adds text at the end; text that would make the tail large goes out at once, uncopied.
  Status Add(std::string_view text);
  // Writes everything held to standard output, in order, and forgets it.
  Status WriteToStdout();

 private:
  Status spill();
  Status spill(std::string_view text);
  std::string tail_;
  int fd_ = -1;
  bool spilled_ = false;
};

}  // namespace vorlane::utils
