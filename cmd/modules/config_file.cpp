#include "cmd/modules/config_file.h"

#include "cmd/utils/file/file.h"
#include "cmd/utils/spec_file.h"

namespace vorlane::modules {

namespace {

// Export files hold secrets and connection strings: readable by the owner only. Each is
// written under a temporary name and renamed into place once complete, so a failure (a full
// disk, a reply that breaks off) leaves the complete earlier file, never a cut one.
constexpr uint32_t kExportFileMode = 0600;
// Text is written out in pieces of about this size.
constexpr size_t kWriteAt = 1 << 20;

}  // namespace

Status streamConfigFile(const std::string& prefix, const std::string& name,
                        const std::function<Status(const ObjectSink& sink)>& listing) {
  file::AtomicFile out;
  VORLANE_TRY(out.Open(prefix + "-" + name + ".yaml", kExportFileMode));
  std::string text;
  VORLANE_TRY(listing([&](SpecObject&& object) -> Status {
    utils::AppendSpecDocument(text, object);
    if (text.size() < kWriteAt) return Ok();
    VORLANE_TRY(out.Write(text));
    text.clear();
    return Ok();
  }));
  if (!text.empty()) VORLANE_TRY(out.Write(text));
  return out.Commit();
}

Status createConfigFile(const std::string& prefix, const std::string& name,
                        const std::vector<model::SpecObject>& objects) {
  return streamConfigFile(prefix, name, [&](const ObjectSink& sink) -> Status {
    for (auto object : objects) VORLANE_TRY(sink(std::move(object)));
    return Ok();
  });
}

}  // namespace vorlane::modules
