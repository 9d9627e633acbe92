#include "cmd/modules/config_file.h"

#include "cmd/utils/file/file.h"
#include "cmd/utils/spec_file.h"

namespace vorlane::modules {

// Export files hold secrets and connection strings: readable by the owner only. Each is
// written whole under a temporary name and renamed into place, so a failure (a full disk)
// leaves the complete earlier file, never a cut one.
constexpr uint32_t kExportFileMode = 0600;

Status createConfigFile(const std::string& prefix, const std::string& name,
                        const std::vector<model::SpecObject>& objects) {
  const std::string path = prefix + "-" + name + ".yaml";
  return file::WriteFileAtomic(path, utils::SpecObjectsToStream(objects), kExportFileMode);
}

}  // namespace vorlane::modules
