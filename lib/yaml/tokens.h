// YAML from the token runs of lib/jsonscan, byte for byte as EmitMember writes the same
// value as a JSON tree: a listing need not build the tree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/jsonscan/jsonscan.h"

namespace vorlane::yaml {

class TokenWriter {
 public:
  // Appends one member of item's mapping whose keys sit at column indent.
  void Member(std::string& out, size_t indent, const jsonscan::Member& member,
              const jsonscan::Item& item);

 private:
  void member(size_t indent, const jsonscan::Member& member, const jsonscan::Item& item,
              bool indented);
  void collection(const jsonscan::Item& item, uint32_t at, size_t indent, bool inlineFirst);
  bool scalar(const jsonscan::Item& item, uint32_t at, size_t literalIndent);
  std::string* out_ = nullptr;
  std::vector<jsonscan::Member> members_;
};

}  // namespace vorlane::yaml
