// Hosts files: lines left alone come out byte for byte, and edits read back.
// The input also holds a name and an address, as a container's labels and
// the engine would hand them over, saved through the cluster hosts file.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cmd/utils/hosts_file.h"
#include "fuzz/check.h"
#include "lib/core/strings.h"
#include "lib/hosts/hosts.h"
#include "tests/support/forwarding_file.h"

namespace {

using namespace vorlane;

bool has(const std::vector<std::string>& names, std::string_view name) {
  // Names compare without regard to ASCII case.
  for (const auto& n : names)
    if (ToLower(n) == ToLower(name)) return true;
  return false;
}

// Bytes that must never come from outside: control characters other than
// the line breaks and tabs a file already has, and the comment sign.
size_t hostile(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return c == '#' || b == 0x7f || (b < 0x20 && c != '\t' && c != '\r' && c != '\n');
  }));
}

std::string scratchDir;

// The disk's own flushes would cost more than the rest of a run.
class NoSync final : public testing::ForwardingFile {
 public:
  using ForwardingFile::ForwardingFile;
  Status Sync(int) override { return Ok(); }
};

const std::string& scratchFile() {
  static const std::string path = [] {
    static auto real = file::SetFile(nullptr);
    file::SetFile(std::make_unique<NoSync>(*real));
    scratchDir = (std::filesystem::temp_directory_path() / "fuzz-hosts-XXXXXX").string();
    if (mkdtemp(scratchDir.data()) == nullptr) abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchDir, ignored);
    });
    return scratchDir + "/hosts";
  }();
  return path;
}

// The edit as start makes it, through the file, and what the file then holds.
std::string saved(std::string_view text, std::string_view address, std::string_view name) {
  const std::string& path = scratchFile();
  {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  auto file = utils::HostsFile::Open(path);
  fuzz::Check(file.has_value(), "a hosts file opens");
  auto s = file->Update([&](hosts::Hosts& h) { h.Assign(address, name); });
  fuzz::Check(s.has_value(), "a hosts file saves");
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) abort();
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  fclose(f);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::Text(data, size);
  // "<name>\x01<address>\x01<file>": without both marks, the whole input is the file.
  std::string_view name = "fuzz.vorlane.test", address = "10.9.8.7", text = input;
  auto a = input.find('\x01'), b = a == std::string_view::npos ? a : input.find('\x01', a + 1);
  if (b != std::string_view::npos) {
    name = input.substr(0, a);
    address = input.substr(a + 1, b - a - 1);
    text = input.substr(b + 1);
  }

  auto hosts = hosts::Hosts::Parse(text);
  fuzz::Check(hosts.Text() == text, "an unchanged file is written byte for byte");
  bool valid = hosts::IsHostName(name) && hosts::IsAddress(address);
  fuzz::Check(hosts.Assign(address, name) == valid, "only a host name and an address are taken");
  std::string edited = hosts.Text();
  if (!valid) {
    fuzz::Check(edited == text, "a refused name or address changes nothing");
  } else {
    fuzz::Check(has(hosts::Hosts::Parse(edited).Names(address), name),
                "an assigned name reads back");
    auto again = hosts::Hosts::Parse(edited);
    again.Remove(name);
    fuzz::Check(!has(hosts::Hosts::Parse(again.Text()).Names(address), name),
                "a removed name is gone");
  }
  fuzz::Check(hostile(edited) <= hostile(text), "nothing hostile is written from outside");
  fuzz::Check(saved(text, address, name) == edited, "the saved file holds the edited text");
  return 0;
}
