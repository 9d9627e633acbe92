/*
 * Puts questions to the user through the prompt layer and turns numeric answers into integers.
 * askInt32 and askInt64 supply their type's limits to askInteger, which asks with askInput and
 * passes the text to parseInteger. Nothing here asks again after a bad answer: the error goes
 * back, and the caller decides whether to repeat.
 */
#include "cmd/modules/services/ask.h"

#include <charconv>
#include <limits>

#include "cmd/utils/input/input.h"

namespace vorlane::modules::services {

using input::Question;

Result<std::string> askInput(const std::string& message, const std::string& def) {
  return input::AskString(Question::Input(message, def));
}

Result<std::string> askSelect(const std::string& message, const std::vector<std::string>& options,
                              const std::string& def) {
  return input::AskString(Question::Select(message, options, def));
}

Result<bool> askConfirm(const std::string& message) {
  return input::AskBool(Question::Confirm(message, false));
}

Result<int64_t> parseInteger(const std::string& text, int64_t min, int64_t max) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // std::from_chars takes a leading minus but no plus, so the plus is skipped by hand. Without the
  // second test "+-5" would then be read as -5.
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && *begin == '-') return Fail("invalid integer (" + text + ")");
  }
  int64_t value = 0;
  auto [stop, ec] = std::from_chars(begin, end, value);
  // The stop test rejects trailing text such as "12x". A number too long for int64_t still
  // consumes its digits, so it passes here and is reported below as out of range.
  if (begin == end || ec == std::errc::invalid_argument || stop != end)
    return Fail("invalid integer (" + text + ")");
  if (ec == std::errc::result_out_of_range || value < min || value > max)
    return Fail("integer out of range (" + text + ")");
  return value;
}

namespace {

Result<int64_t> askInteger(const std::string& message, const std::string& def, int64_t min,
                           int64_t max) {
  auto answer = askInput(message, def);
  if (!answer) return Fail(answer.error());
  return parseInteger(*answer, min, max);
}

}  // namespace

Result<int32_t> askInt32(const std::string& message, const std::string& def) {
  auto value = askInteger(message, def, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max());
  if (!value) return Fail(value.error());
  // Cannot lose digits, because the range was already checked against the int32_t limits.
  return static_cast<int32_t>(*value);
}

Result<int64_t> askInt64(const std::string& message, const std::string& def) {
  return askInteger(message, def, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max());
}

}  // namespace vorlane::modules::services
