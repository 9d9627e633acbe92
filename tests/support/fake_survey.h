// A prompt seam for tests: answers by the exact question text from a script.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cmd/utils/input/input.h"

namespace vorlane::testing {

// Answers questions from a table keyed by message; an unscripted question or
// one whose scripted answers ran out fails the test (AllowUnexpected() for a
// test that wants the prompt's error instead) and the prompt, with an error
// that names it. Every question asked is recorded.
class FakeSurvey : public input::inputInterface {
 public:
  // One scripted reply: an answer or an error.
  struct Reply {
    input::Answer answer;
    bool fails = false;
    std::string error;
  };

  // Queues an answer for the message; several answers to one message are
  // used in the order given.
  FakeSurvey& Answer(const std::string& message, input::Answer answer) {
    script_[message].push_back(Reply{std::move(answer), false, {}});
    return *this;
  }
  // Queues a failure (by default an interrupt) for the message.
  FakeSurvey& Fail(const std::string& message, std::string error = "interrupt") {
    script_[message].push_back(Reply{std::string(), true, std::move(error)});
    return *this;
  }
  // Lets a Select or MultiSelect answer be something the options do not hold
  // (to reach code a real prompt cannot).
  FakeSurvey& AllowAnswersOutsideOptions() {
    strictOptions_ = false;
    return *this;
  }
  FakeSurvey& AllowUnexpected() {
    allowUnexpected_ = true;
    return *this;
  }
  // Lets scripted answers go unasked (tables shared by several cases).
  FakeSurvey& AllowUnused() {
    allowUnused_ = true;
    return *this;
  }
  bool unusedAllowed() const { return allowUnused_; }

  Status AskOne(const input::Question& q, input::Answer* target) override {
    asked_.push_back(q);
    auto it = script_.find(q.message);
    if (it == script_.end() || it->second.empty()) {
      if (!allowUnexpected_)
        ADD_FAILURE() << "fake survey: unexpected question \"" << q.message << "\"";
      return vorlane::Fail("fake survey: unexpected question \"" + q.message + "\"");
    }
    Reply reply = std::move(it->second.front());
    it->second.pop_front();
    if (reply.fails) return vorlane::Fail(reply.error);
    VORLANE_TRY(check(q, reply.answer));
    if (target == nullptr) return vorlane::Fail("fake survey: no target for \"" + q.message + "\"");
    *target = std::move(reply.answer);
    return Ok();
  }

  // The questions asked so far, in order.
  const std::vector<input::Question>& asked() const { return asked_; }
  // Messages asked so far, in order.
  std::vector<std::string> AskedMessages() const {
    std::vector<std::string> out;
    for (const auto& q : asked_) out.push_back(q.message);
    return out;
  }
  // Messages whose scripted replies were not all used.
  std::vector<std::string> Unused() const {
    std::vector<std::string> out;
    for (const auto& [message, replies] : script_) {
      if (!replies.empty()) out.push_back(message);
    }
    return out;
  }

 private:
  Status check(const input::Question& q, const input::Answer& a) const {
    using Kind = input::Question::Kind;
    bool wantBool = q.kind == Kind::Confirm;
    bool wantList = q.kind == Kind::MultiSelect;
    bool ok = wantBool   ? std::holds_alternative<bool>(a)
              : wantList ? std::holds_alternative<std::vector<std::string>>(a)
                         : std::holds_alternative<std::string>(a);
    if (!ok)
      return vorlane::Fail("fake survey: scripted answer to \"" + q.message +
                           "\" has the wrong type");
    if (!strictOptions_) return Ok();
    auto known = [&](const std::string& s) {
      return std::find(q.options.begin(), q.options.end(), s) != q.options.end();
    };
    if (q.kind == Kind::Select && !known(std::get<std::string>(a))) {
      return vorlane::Fail("fake survey: answer \"" + std::get<std::string>(a) + "\" to \"" +
                           q.message + "\" is not one of its options");
    }
    if (q.kind == Kind::MultiSelect) {
      for (const auto& s : std::get<std::vector<std::string>>(a)) {
        if (!known(s)) {
          return vorlane::Fail("fake survey: answer \"" + s + "\" to \"" + q.message +
                               "\" is not one of its options");
        }
      }
    }
    return Ok();
  }

  std::map<std::string, std::deque<Reply>> script_;
  std::vector<input::Question> asked_;
  bool strictOptions_ = true;
  bool allowUnexpected_ = false;
  bool allowUnused_ = false;
};

// Installs a FakeSurvey as the prompt seam for the scope and puts the previous
// seam back on destruction, failing the test for every scripted answer left
// unused.
class ScopedSurvey {
 public:
  ScopedSurvey() {
    auto fake = std::make_unique<FakeSurvey>();
    fake_ = fake.get();
    previous_ = input::SetSurvey(std::move(fake));
  }
  ~ScopedSurvey() {
    if (!checked_ && !fake_->unusedAllowed()) ExpectAllUsed();
    input::SetSurvey(std::move(previous_));
  }
  ScopedSurvey(const ScopedSurvey&) = delete;
  ScopedSurvey& operator=(const ScopedSurvey&) = delete;

  FakeSurvey& fake() { return *fake_; }
  FakeSurvey* operator->() { return fake_; }

  // Adds a test failure for every scripted reply left unused.
  void ExpectAllUsed() {
    checked_ = true;
    for (const auto& message : fake_->Unused()) {
      ADD_FAILURE() << "scripted answer to \"" << message << "\" was never asked for";
    }
  }

 private:
  FakeSurvey* fake_ = nullptr;
  bool checked_ = false;
  std::unique_ptr<input::inputInterface> previous_;
};

}  // namespace vorlane::testing

namespace vorlane {
// The tests' namespace under its former name, for tests still written against it.
namespace test = testing;
}  // namespace vorlane
