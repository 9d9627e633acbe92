/*
 * Checks the table of kinds as data and sends no requests of its own. One test compares the
 * exported file names with the export order, another looks for command names taken twice within a
 * group, and the last builds the get, generate and delete groups from the same rows and looks for
 * the names in them. The rows are only read, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cmd/modules/areas.h"

namespace vorlane::modules {
namespace {

// The rows are read by every flow; a slip in one shows up far from it.
TEST(KindRows, EveryExportedKindHasOnePlaceInTheExportOrder) {
  std::multiset<std::string> exported;
  for (const Kind* kind : AllKinds()) {
    if (kind->exportAs.file.empty()) continue;
    exported.insert(kind->exportAs.file);
    EXPECT_FALSE(kind->exportAs.type.empty()) << kind->exportAs.file;
  }
  const auto& order = ExportOrder();
  // Multisets keep repeats: a file placed twice counts as 2 here, where a plain set would hide it.
  std::multiset<std::string> placed(order.begin(), order.end());
  for (const auto& file : exported) {
    EXPECT_EQ(exported.count(file), 1u) << file;
    EXPECT_EQ(placed.count(file), 1u) << file;
  }
  EXPECT_EQ(placed, exported) << "a place without its kind";
}

TEST(KindRows, EachCommandNameIsTakenOncePerGroup) {
  std::set<std::string> get, generate, del;
  for (const Kind* kind : AllKinds()) {
    SCOPED_TRACE(kind->fetch.api);
    EXPECT_FALSE(kind->fetch.api.empty());
    if (!kind->get.name.empty()) {
      // insert reports false in second when the name is already in the set, so a repeated name
      // fails at its second row.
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
      if (kind->deleteBy.mode == Kind::DeleteMode::Chooser && !kind->del.deleter) {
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
  // The generate names are not looked up one by one, so this count stands in for them and has to
  // change with the number of generate commands.
  EXPECT_EQ(generate->Children().size(), 19u);
}

}  // namespace
}  // namespace vorlane::modules
