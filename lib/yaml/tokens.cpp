#include "lib/yaml/tokens.h"

#include "lib/yaml/scalar.h"

namespace vorlane::yaml {

using jsonscan::Item;
using jsonscan::Kind;

namespace {

bool isOpenable(const Item& item, uint32_t at) {
  Kind kind = item.tokens[at].kind;
  return (kind == Kind::Object || kind == Kind::Array) && !item.Empty(at);
}

}  // namespace

// Writes a scalar or an empty collection; block scalars end their own line, others do not.
bool TokenWriter::scalar(const Item& item, uint32_t at, size_t literalIndent) {
  const jsonscan::Token& t = item.tokens[at];
  switch (t.kind) {
    case Kind::Null:
      *out_ += "null";
      return false;
    case Kind::True:
      *out_ += "true";
      return false;
    case Kind::False:
      *out_ += "false";
      return false;
    case Kind::Integer:
      *out_ += jsonscan::IntegerText(item, t);
      return false;
    case Kind::Float:
      detail::AppendDouble(*out_, t.number);
      return false;
    case Kind::String:
      return detail::AppendText(*out_, item.Text(t), literalIndent, t.simple);
    case Kind::Object:
      *out_ += "{}";
      return false;
    case Kind::Array:
      *out_ += "[]";
      return false;
  }
  return false;
}

void TokenWriter::Member(std::string& out, size_t indent, const jsonscan::Member& member,
                         const Item& item) {
  out_ = &out;
  this->member(indent, member, item, true);
}

void TokenWriter::member(size_t indent, const jsonscan::Member& member, const Item& item,
                         bool indented) {
  const uint32_t value = member.value;
  if (indented) out_->append(indent, ' ');
  detail::AppendKey(*out_, member.key, indent, member.simpleKey);
  if (isOpenable(item, value)) {
    *out_ += '\n';
    // A sequence under a key sits at the key's own column.
    bool isObject = item.tokens[value].kind == Kind::Object;
    collection(item, value, isObject ? indent + 2 : indent, false);
  } else {
    *out_ += ' ';
    if (!scalar(item, value, indent + 2)) *out_ += '\n';
  }
}

// A non-empty mapping or sequence in block style, its entries at column indent. Nesting is
// bounded by the scanner's limit, so the recursion is too.
void TokenWriter::collection(const Item& item, uint32_t at, size_t indent, bool inlineFirst) {
  if (item.tokens[at].kind == Kind::Object) {
    const size_t first = members_.size();
    jsonscan::SortedMembers(item, at, members_);
    const size_t last = members_.size();
    for (size_t m = first; m < last; ++m) {
      const jsonscan::Member entry = members_[m];
      member(indent, entry, item, !(m == first && inlineFirst));
    }
    members_.resize(first);
    return;
  }
  bool firstEntry = true;
  for (uint32_t e = at + 1; e < item.tokens[at].end; e = item.Skip(e)) {
    if (!(firstEntry && inlineFirst)) out_->append(indent, ' ');
    firstEntry = false;
    *out_ += "- ";
    if (isOpenable(item, e)) {
      collection(item, e, indent + 2, true);
    } else if (!scalar(item, e, indent + 2)) {
      *out_ += '\n';
    }
  }
}

}  // namespace vorlane::yaml
