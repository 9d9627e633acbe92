// Secrets for keys and tokens, read from the kernel's random source.
#pragma once

#include <cstddef>
#include <string>

#include "lib/core/result.h"

namespace vorlane::standin {

// `bytes` random bytes as lower-case hex.
Result<std::string> RandomHex(size_t bytes);

}  // namespace vorlane::standin
