// The questions of the runner generators, over the prompt seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::modules::services {

Result<std::string> askInput(const std::string& message, const std::string& def = "");
Result<std::string> askSelect(const std::string& message, const std::vector<std::string>& options,
                              const std::string& def = "");
Result<bool> askConfirm(const std::string& message);
// An Input question whose answer must be a decimal integer of the type's range;
// any other answer fails the question.
Result<int32_t> askInt32(const std::string& message, const std::string& def = "");
Result<int64_t> askInt64(const std::string& message, const std::string& def = "");

// Decimal text (an optional sign, then digits) as a number of the range.
Result<int64_t> parseInteger(const std::string& text, int64_t min, int64_t max);

}  // namespace vorlane::modules::services
