// Hosts files: lines left alone come out byte for byte, and edits read back.
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "lib/core/strings.h"
#include "lib/hosts/hosts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane;
  std::string_view text = fuzz::Text(data, size);
  auto hosts = hosts::Hosts::Parse(text);
  fuzz::Check(hosts.Text() == text, "an unchanged file is written byte for byte");
  hosts.Assign("10.9.8.7", "fuzz.vorlane.test");
  auto edited = hosts::Hosts::Parse(hosts.Text());
  auto has = [](const std::vector<std::string>& names) {
    for (const auto& n : names) {
      // Names compare without regard to ASCII case.
      if (vorlane::ToLower(n) == "fuzz.vorlane.test") return true;
    }
    return false;
  };
  fuzz::Check(has(edited.Names("10.9.8.7")), "an assigned name reads back");
  edited.Remove("fuzz.vorlane.test");
  fuzz::Check(!has(hosts::Hosts::Parse(edited.Text()).Names("10.9.8.7")), "a removed name is gone");
  return 0;
}
