// The listing printer's text.
#include "cmd/utils/spec_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/utils/spec_file.h"
#include "tests/support/capture_fd.h"

namespace vorlane::utils {
namespace {

using model::SpecObject;
using nlohmann::json;
using testing::CaptureFd;

TEST(SpecPrinterTest, PrintYamlWritesEachDocumentThenASeparator) {
  std::vector<SpecObject> objects = {
      {"/v1/config/projects/{project}",
       "project",
       {{"project", "p1"}},
       json{{"id", "p1"},
            {"secrets", json::array({json{{"isPrimary", true}, {"secret", "s"}}})},
            {"contextTimeGraphQL", 10},
            {"ratio", 0.5}}},
      {"/b", "t", {}, nullptr},
  };
  CaptureFd out(1);
  ASSERT_TRUE(PrintYaml(objects));
  ASSERT_TRUE(PrintYaml({}));
  EXPECT_EQ(out.Text(),
            "api: /v1/config/projects/{project}\n"
            "meta:\n"
            "  project: p1\n"
            "spec:\n"
            "  contextTimeGraphQL: 10\n"
            "  id: p1\n"
            "  ratio: 0.5\n"
            "  secrets:\n"
            "  - isPrimary: true\n"
            "    secret: s\n"
            "type: project\n"
            "---\n"
            "api: /b\n"
            "meta: null\n"
            "spec: null\n"
            "type: t\n"
            "---\n");
}

}  // namespace
}  // namespace vorlane::utils
