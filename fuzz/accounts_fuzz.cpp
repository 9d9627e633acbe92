// The accounts file: whatever is accepted is written back and read as the same accounts.
#include "cmd/utils/credentials.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane;
  auto read = utils::CredentialFromYaml(fuzz::Text(data, size), "accounts.yaml");
  if (!read) return 0;
  std::string written = utils::CredentialToYaml(*read);
  auto again = utils::CredentialFromYaml(written, "accounts.yaml");
  fuzz::Check(again.has_value(), "a written accounts file reads back");
  fuzz::Check(utils::CredentialToYaml(*again) == written, "with the same accounts");
  return 0;
}
