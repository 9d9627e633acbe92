// The YAML reader on any text; what it reads, the writer writes back as text that reads the
// same.
#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "lib/yaml/yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane;
  auto docs = yaml::ParseAll(fuzz::Text(data, size));
  if (!docs) return 0;
  for (const auto& doc : *docs) {
    std::string once = yaml::Emit(doc);
    auto back = yaml::Parse(once);
    fuzz::Check(back.has_value(), "written YAML reads back");
    fuzz::Check(yaml::Emit(*back) == once, "writing what was read back gives the same text");
  }
  return 0;
}
