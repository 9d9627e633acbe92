#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cmd/modules/areas.h"

namespace vorlane::modules {
namespace {

// The rows are read by every flow; a slip in one shows up far from it.
TEST(KindRows, ExportStepsAreNumberedOnceInOrder) {
  std::set<std::string> orders;
  for (const Kind* kind : AllKinds()) {
    if (kind->exportAs.order.empty()) continue;
    EXPECT_TRUE(orders.insert(kind->exportAs.order).second) << kind->exportAs.file;
    EXPECT_FALSE(kind->exportAs.file.empty());
    EXPECT_FALSE(kind->exportAs.type.empty());
  }
  ASSERT_EQ(orders.size(), 19u);
  int want = 1;
  for (const auto& order : orders) {
    EXPECT_EQ(order, (want < 10 ? "0" : "") + std::to_string(want));
    ++want;
  }
}

TEST(KindRows, EachCommandNameIsTakenOncePerGroup) {
  std::set<std::string> get, generate, del;
  for (const Kind* kind : AllKinds()) {
    SCOPED_TRACE(kind->fetch.api);
    EXPECT_FALSE(kind->fetch.api.empty());
    if (!kind->get.name.empty()) {
      EXPECT_TRUE(get.insert(kind->get.name).second);
    }
    if (!kind->generate.use.empty()) {
      EXPECT_TRUE(generate.insert(kind->generate.use).second);
      EXPECT_TRUE(kind->generate.generator);
      EXPECT_FALSE(kind->generate.type.empty());
    }
    if (!kind->del.name.empty()) {
      EXPECT_TRUE(del.insert(kind->del.name).second);
      // The chooser offers the fetched objects of the get type.
      if (kind->del.mode == Kind::DeleteMode::Chooser && !kind->del.deleter) {
        EXPECT_FALSE(kind->get.type.empty());
      }
    }
  }
}

TEST(KindRows, TheGroupsCarryEveryRow) {
  auto kinds = AllKinds();
  auto get = FetchGetSubCommands(kinds);
  auto generate = FetchGenerateSubCommands(kinds);
  auto del = FetchDeleteSubCommands(kinds);
  for (const Kind* kind : kinds) {
    if (!kind->get.name.empty()) {
      EXPECT_NE(get->FindChild(kind->get.name), nullptr) << kind->get.name;
    }
    if (!kind->del.name.empty()) {
      EXPECT_NE(del->FindChild(kind->del.name), nullptr) << kind->del.name;
    }
  }
  EXPECT_NE(get->FindChild("all"), nullptr);
  EXPECT_EQ(generate->Children().size(), 19u);
}

}  // namespace
}  // namespace vorlane::modules
