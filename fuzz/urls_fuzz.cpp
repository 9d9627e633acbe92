// URLs and path templates: escaping reads back, splitting and joining keep a URL, filling a
// template never lets a value add a path segment.
#include <map>
#include <string>

#include "cmd/modules/resource.h"
#include "fuzz/check.h"
#include "lib/http/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane;
  std::string_view text = fuzz::Text(data, size);
  fuzz::Check(http::QueryUnescape(http::QueryEscape(text)) == text, "query escape reads back");
  std::string segment = http::PathEscape(text);
  fuzz::Check(segment.find('/') == std::string::npos && segment != "." && segment != "..",
              "an escaped value is one segment of its own");

  auto parts = http::SplitUrl(text);
  std::string joined = http::JoinUrl(parts);
  auto again = http::SplitUrl(joined);
  fuzz::Check(http::JoinUrl(again) == joined, "split and join are stable");
  (void)http::EncodeQuery(http::ParseQuery(parts.rawQuery));

  std::string value(text);
  std::string filled = modules::FillPath("/v1/config/projects/{project}/x/{id}",
                                         {{"project", value}, {"id", value}});
  size_t slashes = 0;
  for (char c : filled) slashes += c == '/';
  fuzz::Check(slashes == 6, "values never add segments");
  return 0;
}
