#include "cmd/utils/spec_file.h"

namespace vorlane::utils {

Result<std::vector<model::SpecObject>> ReadSpecObjectsFromFile(const std::string&) {
  return Fail("not implemented");
}
Status AppendConfigToDisk(const model::SpecObject&, const std::string&) { return Fail("not implemented"); }
Status PrintYaml(const std::vector<model::SpecObject>&) { return Fail("not implemented"); }
std::string SpecObjectToYaml(const model::SpecObject&) { return ""; }
std::string SpecObjectsToStream(const std::vector<model::SpecObject>&) { return ""; }
Status UnmarshalYAML(const std::string&, model::SpecObject*) { return Fail("not implemented"); }
std::vector<std::string> makeSpecString(const std::string&) { return {}; }

}  // namespace vorlane::utils
