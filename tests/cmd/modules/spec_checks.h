// Checks shared by the resource kinds' fetcher and generator tests: an object is
// compared field by field, so a failure names the field that differs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cmd/modules/resource.h"
#include "tests/support/fake_transport.h"

namespace vorlane::testing {

inline void ExpectObject(const model::SpecObject& got, const model::SpecObject& want) {
  EXPECT_EQ(got.API, want.API);
  EXPECT_EQ(got.Type, want.Type);
  EXPECT_EQ(got.Meta, want.Meta);
  EXPECT_EQ(got.Spec, want.Spec) << got.Spec.dump();
}

inline void ExpectObjects(const modules::Objects& got, const modules::Objects& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("object " + std::to_string(i));
    ExpectObject(got[i], want[i]);
  }
}

// One fetch over the fake transport: a single list request carrying the filter,
// then either an error holding `error` or, when it is empty, exactly `want`.
inline void ExpectFetched(const FakeTransport& transport, const modules::Filter& filter,
                          const Result<modules::Objects>& got, const modules::Objects& want,
                          const std::string& error) {
  ASSERT_EQ(transport.requests().size(), 1u);
  EXPECT_EQ(transport.requests()[0].params, filter);
  if (!error.empty()) {
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find(error), std::string::npos) << got.error().message;
    return;
  }
  ASSERT_TRUE(got) << got.error().message;
  ExpectObjects(*got, want);
}

// A generator's outcome: exactly the error `error` or, when it is empty, `want`.
inline void ExpectGenerated(const Result<model::SpecObject>& got, const model::SpecObject& want,
                            const std::string& error) {
  if (!error.empty()) {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, error);
    return;
  }
  ASSERT_TRUE(got) << got.error().message;
  ExpectObject(*got, want);
}

// One row of a fetcher table: the list path it must ask, the filter it must
// send, the reply's result (null: no result at all) and what must come back.
struct FetchCase {
  std::string name;
  modules::Fetcher fetcher;
  std::string listPath;
  modules::Filter filter;
  nlohmann::json result;
  modules::Objects want;
  std::string error;  // substring of the expected error, "" = success
};

// Runs one row with project "p1" and type name "T".
inline void RunFetchCase(const FetchCase& c) {
  SCOPED_TRACE(c.name);
  ScopedTransport t;
  // The envelope's error member is never looked at on success.
  nlohmann::json reply =
      c.result.is_null() ? nlohmann::json{{"error", ""}} : nlohmann::json{{"result", c.result}};
  t->Reply("GET", c.listPath, reply);
  ExpectFetched(*t, c.filter, c.fetcher("p1", "T", c.filter), c.want, c.error);
}

}  // namespace vorlane::testing
