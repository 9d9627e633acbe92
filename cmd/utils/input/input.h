// The prompt seam: every question of the program goes through Survey().
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::input {

// One question of the prompt library.
struct Question {
  enum class Kind { Input, Password, Select, MultiSelect, Confirm };
  Kind kind = Kind::Input;
  std::string message;
  std::vector<std::string> options;   // Select, MultiSelect
  std::string defaultValue;           // Input, Select (empty: first option)
  std::vector<std::string> defaults;  // MultiSelect
  bool defaultBool = false;           // Confirm
  std::string help;
  // The flag that gives the answer instead ("--project"), named when the question cannot be
  // asked; empty when none does.
  std::string answeredBy;

  static Question Input(std::string message, std::string def = "") {
    Question q;
    q.kind = Kind::Input;
    q.message = std::move(message);
    q.defaultValue = std::move(def);
    return q;
  }
  static Question Password(std::string message) {
    Question q;
    q.kind = Kind::Password;
    q.message = std::move(message);
    return q;
  }
  static Question Select(std::string message, std::vector<std::string> options,
                         std::string def = "") {
    Question q;
    q.kind = Kind::Select;
    q.message = std::move(message);
    q.options = std::move(options);
    q.defaultValue = std::move(def);
    return q;
  }
  static Question MultiSelect(std::string message, std::vector<std::string> options,
                              std::vector<std::string> defs = {}) {
    Question q;
    q.kind = Kind::MultiSelect;
    q.message = std::move(message);
    q.options = std::move(options);
    q.defaults = std::move(defs);
    return q;
  }
  static Question Confirm(std::string message, bool def = false) {
    Question q;
    q.kind = Kind::Confirm;
    q.message = std::move(message);
    q.defaultBool = def;
    return q;
  }
};

// Where an answer is stored: text (Input, Password, Select), yes/no (Confirm)
// or a list (MultiSelect).
using Answer = std::variant<std::string, bool, std::vector<std::string>>;

// The seam's interface; one real implementation asks on the terminal.
class inputInterface {
 public:
  virtual ~inputInterface() = default;
  // Asks one question and stores the answer in *target; an interrupted or
  // failed prompt is an error.
  virtual Status AskOne(const Question& question, Answer* target) = 0;
};

// The process-wide seam.
inputInterface& Survey();
// Replaces the seam (tests); returns the previous one.
std::unique_ptr<inputInterface> SetSurvey(std::unique_ptr<inputInterface> next);

// Whether a question failed because nobody can answer it: the input is no terminal and has
// ended.
bool Unanswerable(const Error& cause);
// The error of a question that failed: when the input is no terminal and has ended nobody
// can answer it, so the error names the flag that does (cause itself when answeredBy is empty
// or the question was really interrupted).
Error NoAnswerError(const Error& cause, const std::string& message, const std::string& answeredBy);

// Convenience wrappers over Survey().AskOne.
Result<std::string> AskString(const Question& question);
Result<bool> AskBool(const Question& question);
Result<std::vector<std::string>> AskList(const Question& question);

}  // namespace vorlane::input
