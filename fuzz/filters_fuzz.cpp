// The ingress route filters: first line a project, then one expression a line, then a route
// as JSON.
#include <string>
#include <vector>

#include "cmd/modules/ingress/ingress.h"
#include "fuzz/check.h"
#include "lib/jsonread/jsonread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane;
  std::string_view text = fuzz::Text(data, size);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    lines.emplace_back(text.substr(start, nl - start));
  }
  auto route = jsonread::Parse(text.substr(start));
  if (lines.empty() || !route) return 0;
  std::vector<std::string> filters(lines.begin() + 1, lines.end());
  (void)modules::ingress::applyFilters(lines[0], filters, *route);
  return 0;
}
