// Server replies: whole documents and lists taken element by element agree.
#include <sstream>

#include "fuzz/check.h"
#include "lib/jsonread/jsonread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane;
  std::string_view text = fuzz::Text(data, size);
  auto whole = jsonread::Parse(text);
  size_t fromText = 0, fromStream = 0;
  // The returned handler accepts each element and never stops the walk early; it holds the counter
  // by reference, so the counters must outlive both calls.
  auto count = [](size_t& n) {
    return [&n](nlohmann::json&&) {
      ++n;
      return Ok();
    };
  };
  Status direct = jsonread::ForEachElement(text, "result", count(fromText));
  std::istringstream in{std::string(text)};
  Status streamed = jsonread::ForEachElement(in, "result", count(fromStream));
  fuzz::Check(direct.has_value() == streamed.has_value() && fromText == fromStream,
              "text and stream read alike");
  // The count is checked only when both readers accept the text and it is an object: a missing or
  // null "result" counts as 0, {"result":[1,2]} as 2.
  if (direct && whole && whole->is_object()) {
    auto it = whole->find("result");
    size_t expected = it == whole->end() || it->is_null() ? 0 : it->size();
    fuzz::Check(expected == fromText, "every element of the list is handed over");
  }
  return 0;
}
