// Limits every reader of outside input shares.
#pragma once

#include <cstddef>

namespace vorlane {

// Deepest nesting of mappings and sequences (JSON objects and arrays) any reader accepts.
// Real files and replies stay far below it; anything deeper is refused before a recursive
// walk (copy, compare, dump) could exhaust the stack.
inline constexpr size_t kMaxNesting = 1000;

}  // namespace vorlane
