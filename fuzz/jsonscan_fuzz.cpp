// List replies read by the token scanner and by the tree reader agree: the same failure (and
// message), the same elements, and the same YAML for each element, also when the elements are
// copied to other threads and read and written there. The first byte sets the size of the pieces
// the text arrives in.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "lib/jsonread/jsonread.h"
#include "lib/jsonscan/handoff.h"
#include "lib/jsonscan/jsonscan.h"
#include "lib/yaml/tokens.h"
#include "lib/yaml/yaml.h"

namespace {

using namespace vorlane;

jsonscan::PieceSource pieces(std::string_view text, size_t size, size_t& at) {
  return [text, size, &at]() -> std::string_view {
    size_t n = std::min(size, text.size() - at);
    std::string_view piece = text.substr(at, n);
    at += n;
    return piece;
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t pieceSize = 1 + data[0] % 64;
  std::string_view text = fuzz::Text(data + 1, size - 1);

  std::vector<std::string> treeYaml;
  size_t at = 0;
  Status tree = jsonread::ForEachElement(pieces(text, pieceSize, at), "result",
                                         [&](nlohmann::json&& element) {
                                           std::string out;
                                           yaml::EmitMember(out, 2, "v", element);
                                           treeYaml.push_back(std::move(out));
                                           return Ok();
                                         });
  std::vector<std::string> tokenYaml;
  yaml::TokenWriter writer;
  at = 0;
  bool bodyFault = false;
  Status scanned = jsonscan::ForEachItem(
      pieces(text, pieceSize, at), "result",
      [&](const jsonscan::Item& item) {
        std::string out;
        writer.Member(out, 2, {"v", 0, true}, item);
        tokenYaml.push_back(std::move(out));
        return Ok();
      },
      &bodyFault);
  std::string handedYaml;
  at = 0;
  bool handedFault = false;
  Status handed = Ok();
  {
    jsonscan::Handoff handoff(
        []() -> jsonscan::Handoff::Writer {
          auto writer = std::make_shared<yaml::TokenWriter>();
          return [writer](const jsonscan::Item& item, std::string& out) {
            writer->Member(out, 2, {"v", 0, true}, item);
            return Ok();
          };
        },
        [&](std::string& piece) {
          handedYaml += piece;
          return Ok();
        });
    handed = jsonscan::WriteEachItem(pieces(text, pieceSize, at), "result", handoff, &handedFault);
  }
  fuzz::Check(tree.has_value() == scanned.has_value(), "both readers succeed or fail alike");
  fuzz::Check(handed.has_value() == scanned.has_value() && handedFault == bodyFault,
              "handing the elements over changes no outcome");
  fuzz::Check(scanned || handed.error().message == scanned.error().message,
              "handing the elements over changes no error");
  fuzz::Check(scanned || bodyFault, "a failure of the text is the body's");
  fuzz::Check(tree || tree.error().message == scanned.error().message, "the same error");
  fuzz::Check(treeYaml == tokenYaml, "the same elements, written alike");
  std::string joined;
  for (const auto& y : tokenYaml) joined += y;
  // Elements before a failure may be committed or not; on success every one of them is.
  fuzz::Check(!scanned || handedYaml == joined, "the elements handed over, written alike");
  fuzz::Check(joined.starts_with(handedYaml), "what is committed comes in order");
  return 0;
}
