// Bounded JSON reading for outside input: nesting is limited (kMaxNesting), and a list inside
// a document can be taken element by element while the text is still arriving.
#pragma once

#include <functional>
#include <istream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/core/result.h"

namespace vorlane::jsonread {

// The error of a document (or one element) too large to hold; readers of the same text that
// do not build trees fail with it too.
inline constexpr const char* kOutOfMemory = "out of memory: the document is too large to hold";

// Parses text as one JSON document. Errors are the parser's text without its exception tag.
Result<nlohmann::json> Parse(std::string_view text);

// Receives one element of the list; a failure ends the reading and is returned as it is.
using ElementSink = std::function<Status(nlohmann::json&& element)>;

// Reads a document that must be an object, handing each element of its member `member` to
// onElement as soon as the element is complete; only one element is held at a time and the
// other members are checked but not kept. A null document, or a missing or null member, is an
// empty list; a member of any other kind is an error, as is a document of any other kind.
Status ForEachElement(std::istream& in, std::string_view member, const ElementSink& onElement);
Status ForEachElement(std::string_view text, std::string_view member, const ElementSink& onElement);
// The text in pieces: next() hands the following piece, "" at the end; a piece stays valid
// until the next call.
using PieceSource = std::function<std::string_view()>;
Status ForEachElement(const PieceSource& next, std::string_view member,
                      const ElementSink& onElement);

// A member of an object as text: a string as it is, any other value as its JSON; "" when the
// member is missing or null, or the value is no object.
inline std::string MemberText(const nlohmann::json& object, const char* member) {
  if (!object.is_object()) return "";
  auto it = object.find(member);
  if (it == object.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace vorlane::jsonread
