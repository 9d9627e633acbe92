// Error values shared by every module: nothing throws across a module boundary.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vorlane {

// An error is its text plus, for operating-system failures, the errno value
// (so callers can tell "does not exist" from other failures).
struct Error {
  std::string message;
  int code = 0;

  Error() = default;
  explicit Error(std::string msg, int errnoCode = 0) : message(std::move(msg)), code(errnoCode) {}
  const std::string& what() const { return message; }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message, int code = 0) {
  return std::unexpected<Error>(Error(std::move(message), code));
}
inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

inline Status Ok() { return {}; }

}  // namespace vorlane

// Propagates the error of an expression yielding Result/Status, like ccache's TRY.
#define VORLANE_TRY(expr)                                                                     \
  do {                                                                                        \
    auto vorlane_try_result_ = (expr);                                                        \
    if (!vorlane_try_result_) return ::vorlane::Fail(std::move(vorlane_try_result_).error()); \
  } while (0)

// Propagates the error of an expression yielding Result<T>, else assigns its
// value: VORLANE_TRY_ASSIGN(auto items, FetchItems(path, filter));
#define VORLANE_TRY_ASSIGN(lhs, expr) \
  VORLANE_TRY_ASSIGN_(VORLANE_TRY_CAT_(vorlane_try_value_, __LINE__), lhs, expr)
#define VORLANE_TRY_ASSIGN_(tmp, lhs, expr)                 \
  auto tmp = (expr);                                        \
  if (!tmp) return ::vorlane::Fail(std::move(tmp).error()); \
  lhs = std::move(*tmp)
#define VORLANE_TRY_CAT_(a, b) VORLANE_TRY_CAT2_(a, b)
#define VORLANE_TRY_CAT2_(a, b) a##b
