// A process seam for tests: answers by argument vector from a script and
// fails on an unexpected call or, at the end of its scope, an unused answer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmd/utils/runner/runner.h"

namespace vorlane::testing {

class FakeRunner : public runner::runnerInterface {
 public:
  // Matches any single argument in an expected vector (a temporary path, say).
  static constexpr const char* kAny = "<any>";
  // Called during the call, e.g. to read a file the program handed the child.
  using Inspect =
      std::function<void(const std::vector<std::string>& argv, const process::Options& options)>;

  // Scripts one answer: the first unused expectation whose vector matches a
  // call answers it, relaying the output lines when the caller asked.
  FakeRunner& Expect(std::vector<std::string> argv, process::Outcome outcome,
                     Inspect inspect = {}) {
    script_.push_back(
        {std::move(argv), std::move(outcome), std::nullopt, std::move(inspect), false});
    return *this;
  }
  // Scripts a failure to start (such as a program that is not installed).
  FakeRunner& ExpectError(std::vector<std::string> argv, Error error) {
    script_.push_back({std::move(argv), {}, std::move(error), {}, false});
    return *this;
  }

  Result<process::Outcome> Run(const std::vector<std::string>& argv,
                               const process::Options& options) override {
    calls_.push_back(argv);
    for (auto& e : script_) {
      if (e.used || !matches(e.argv, argv)) continue;
      e.used = true;
      if (e.inspect) e.inspect(argv, options);
      if (e.error) return Fail(*e.error);
      process::Outcome out = e.outcome;
      relay(out.out, options.onOutLine);
      relay(out.err, options.combineOutput ? options.onOutLine : options.onErrLine);
      if (options.combineOutput) {
        out.out += out.err;
        out.err.clear();
      }
      if (!options.captureOutput) out.out.clear(), out.err.clear();
      return out;
    }
    ADD_FAILURE() << "fake runner: unexpected call: " << join(argv);
    return Fail("fake runner: unexpected call: " + join(argv));
  }

  const std::vector<std::vector<std::string>>& calls() const { return calls_; }
  std::vector<std::string> Unused() const {
    std::vector<std::string> out;
    for (const auto& e : script_)
      if (!e.used) out.push_back(join(e.argv));
    return out;
  }

  static std::string join(const std::vector<std::string>& argv) {
    std::string s;
    for (const auto& a : argv) s += (s.empty() ? "" : " ") + a;
    return s;
  }

 private:
  struct Entry {
    std::vector<std::string> argv;
    process::Outcome outcome;
    std::optional<Error> error;
    Inspect inspect;
    bool used;
  };
  static bool matches(const std::vector<std::string>& want, const std::vector<std::string>& got) {
    if (want.size() != got.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
      if (want[i] != kAny && want[i] != got[i]) return false;
    return true;
  }
  static void relay(const std::string& text, const process::LineHandler& to) {
    if (!to || text.empty()) return;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      to(std::string_view(text).substr(start, nl - start));
    if (start < text.size()) to(std::string_view(text).substr(start));
  }
  std::vector<Entry> script_;
  std::vector<std::vector<std::string>> calls_;
};

// Installs a FakeRunner for the scope, restores the previous seam and fails
// the test for every scripted call that was not made.
class ScopedRunner {
 public:
  ScopedRunner() {
    auto fake = std::make_unique<FakeRunner>();
    fake_ = fake.get();
    previous_ = runner::SetRunner(std::move(fake));
  }
  ~ScopedRunner() {
    for (const auto& call : fake_->Unused()) ADD_FAILURE() << "fake runner: unused call: " << call;
    runner::SetRunner(std::move(previous_));
  }
  ScopedRunner(const ScopedRunner&) = delete;
  ScopedRunner& operator=(const ScopedRunner&) = delete;
  FakeRunner& operator*() { return *fake_; }
  FakeRunner* operator->() { return fake_; }

 private:
  FakeRunner* fake_;
  std::unique_ptr<runner::runnerInterface> previous_;
};

}  // namespace vorlane::testing
