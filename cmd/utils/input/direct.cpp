/*
 * Asks on the process's standard terminal through the prompt library and passes each result
 * through one helper, which returns an answer unchanged and hands a failure to NoAnswerError, so
 * that the error can name the flag to use instead.
 */
#include "cmd/utils/input/direct.h"

#include "cmd/utils/input/input.h"
#include "lib/prompt/prompt.h"

namespace vorlane::input {

namespace {

template <class T>
Result<T> named(Result<T> answer, const std::string& message, const std::string& answeredBy) {
  if (!answer) return Fail(NoAnswerError(answer.error(), message, answeredBy));
  return answer;
}

}  // namespace

Result<std::string> AskInputDirect(const std::string& message, const std::string& answeredBy) {
  // The two empty strings are the default value and the help text.
  return named(prompt::Input({message, "", ""}, prompt::Terminal::Standard()), message, answeredBy);
}

Result<std::string> AskPasswordDirect(const std::string& message, const std::string& answeredBy) {
  return named(prompt::Password({message, ""}, prompt::Terminal::Standard()), message, answeredBy);
}

Result<bool> AskConfirmDirect(const std::string& message, bool def, const std::string& answeredBy) {
  return named(prompt::Confirm({message, def, ""}, prompt::Terminal::Standard()), message,
               answeredBy);
}

}  // namespace vorlane::input
