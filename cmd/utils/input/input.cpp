/*
 * Sends questions through a replaceable process-wide object: the typed wrappers call AskOne on
 * whatever Survey() returns, and the default implementation picks the prompt by the question's
 * kind and stores the reply in a variant. The variant's active alternative then tells the wrapper
 * whether the reply has the type it asked for. Failures of the terminal prompts pass through
 * NoAnswerError, which may swap the cause for a message naming a flag.
 */
#include "cmd/utils/input/input.h"

#include "lib/prompt/prompt.h"
#include "lib/term/term.h"

namespace vorlane::input {
namespace {

// The real seam: asks on the process's terminal through the prompt library.
class input : public inputInterface {
 public:
  Status AskOne(const Question& q, Answer* target) override {
    if (target == nullptr) return Fail("no place to store the answer to \"" + q.message + "\"");
    Status asked = ask(q, target);
    if (!asked) return Fail(NoAnswerError(asked.error(), q.message, q.answeredBy));
    return Ok();
  }

 private:
  static Status ask(const Question& q, Answer* target) {
    prompt::Terminal& term = prompt::Terminal::Standard();
    switch (q.kind) {
      case Question::Kind::Input:
        return store(prompt::Input({q.message, q.defaultValue, q.help}, term), target);
      case Question::Kind::Password:
        return store(prompt::Password({q.message, q.help}, term), target);
      case Question::Kind::Select: {
        prompt::SelectSpec spec{q.message, q.options, q.defaultValue, q.help};
        return store(prompt::Select(spec, term), target);
      }
      case Question::Kind::MultiSelect: {
        prompt::MultiSelectSpec spec{q.message, q.options, q.defaults, q.help};
        return store(prompt::MultiSelect(spec, term), target);
      }
      case Question::Kind::Confirm:
        return store(prompt::Confirm({q.message, q.defaultBool, q.help}, term), target);
    }
    // Reached only when kind holds a value outside the enumerators, since each case above returns.
    return Fail("unknown kind of question \"" + q.message + "\"");
  }

  // Assigning switches the target to the alternative the kind answers with.
  template <class T>
  static Status store(Result<T> answer, Answer* target) {
    if (!answer) return Fail(answer.error());
    *target = std::move(*answer);
    return Ok();
  }
};

std::unique_ptr<inputInterface>& current() {
  static std::unique_ptr<inputInterface> seam = std::make_unique<input>();
  return seam;
}

template <class T>
Result<T> askAs(const Question& question) {
  // Starts out as the wanted alternative, but AskOne may switch it: a Confirm question asked
  // through AskString leaves a bool here, get_if gives null and the caller gets the wrong-type
  // error.
  Answer answer{T{}};
  VORLANE_TRY(Survey().AskOne(question, &answer));
  if (T* value = std::get_if<T>(&answer)) return std::move(*value);
  return Fail("answer to \"" + question.message + "\" has the wrong type");
}

}  // namespace

inputInterface& Survey() { return *current(); }

bool Unanswerable(const Error& cause) {
  // Both halves are needed: where prompting is possible, an interrupt is the user's own and must
  // stay one.
  return prompt::IsInterrupt(cause) && !term::Streams::Get().MayPrompt();
}

Error NoAnswerError(const Error& cause, const std::string& message, const std::string& answeredBy) {
  if (answeredBy.empty() || !Unanswerable(cause)) return cause;
  return Error("no answer to \"" + message +
               "\": the input is not a terminal and has ended; answer it with " + answeredBy);
}

std::unique_ptr<inputInterface> SetSurvey(std::unique_ptr<inputInterface> next) {
  // Null stands for the terminal implementation, so the slot is never left empty and Survey() can
  // dereference it.
  if (!next) next = std::make_unique<input>();
  // After the swap next holds the previous seam, which the caller owns and can pass back to
  // restore it; dropping it leaves earlier references from Survey() dangling.
  std::swap(current(), next);
  return next;
}

Result<std::string> AskString(const Question& question) { return askAs<std::string>(question); }
Result<bool> AskBool(const Question& question) { return askAs<bool>(question); }
Result<std::vector<std::string>> AskList(const Question& question) {
  return askAs<std::vector<std::string>>(question);
}

}  // namespace vorlane::input
