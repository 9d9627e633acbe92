/*
 * Produces random hex strings by reading bytes from /dev/urandom and encoding each as two digits.
 */
#include "tools/standin/random.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace vorlane::standin {

// The result has twice as many characters as bytes requested; a short read is an error, never a
// shorter string.
Result<std::string> RandomHex(size_t bytes) {
  std::ifstream in("/dev/urandom", std::ios::binary);
  std::vector<unsigned char> raw(bytes);
  if (!in || !in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(bytes))) {
    return Fail(std::string("cannot read /dev/urandom: ") + std::strerror(errno), errno);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char c : raw) {
    // High nibble first: byte 0x4f becomes "4f".
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace vorlane::standin
