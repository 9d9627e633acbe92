// Spec files: each document read is written and read back as the same object.
#include <string>

#include "cmd/utils/spec_file.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane;
  std::string text(fuzz::Text(data, size));
  for (const auto& piece : utils::makeSpecString(text)) {
    model::SpecObject object;
    if (!utils::UnmarshalYAML(piece, &object)) continue;
    std::string written = utils::SpecObjectToYaml(object);
    model::SpecObject again;
    fuzz::Check(utils::UnmarshalYAML(written, &again).has_value(), "a written object reads back");
    fuzz::Check(utils::SpecObjectToYaml(again) == written, "and writes the same text");
  }
  return 0;
}
