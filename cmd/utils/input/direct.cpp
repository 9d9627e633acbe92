#include "cmd/utils/input/direct.h"

#include "lib/prompt/prompt.h"

namespace vorlane::input {

Result<std::string> AskInputDirect(const std::string& message) {
  return prompt::Input({message, "", ""}, prompt::Terminal::Standard());
}

Result<std::string> AskPasswordDirect(const std::string& message) {
  return prompt::Password({message, ""}, prompt::Terminal::Standard());
}

Result<bool> AskConfirmDirect(const std::string& message, bool def) {
  return prompt::Confirm({message, def, ""}, prompt::Terminal::Standard());
}

}  // namespace vorlane::input
