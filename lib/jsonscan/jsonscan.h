// A fast reader for one list inside a JSON document: each element becomes a flat run of
// tokens pointing into the text (strings with escapes are decoded into a side buffer), with
// no tree and no allocation per value. It accepts exactly what jsonread accepts, and on bad
// input returns jsonread's own error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::jsonscan {

enum class Kind : uint8_t { Null, True, False, Integer, Float, String, Object, Array };

struct Token {
  const char* data = nullptr;  // String: the raw text, or nullptr when decoded (see Item::Text)
  uint32_t size = 0;           // String, Integer, Float: length of the text
  Kind kind = Kind::Null;
  // String: printable ASCII without ':', ' ' or escapes, so that writers can skip checks that
  // look at every character.
  bool simple = false;
  union {
    uint32_t end;     // Object, Array: index just past the container's last token
    uint32_t offset;  // decoded String: where its text starts in the side buffer
    double number;    // Float: the value
  };
  Token() : end(0) {}
};

// A growable run of tokens whose append stays inline (it is the scanner's hottest step).
class Tokens {
 public:
  void push_back(const Token& t) {
    if (size_ == capacity_) grow();
    data_[size_++] = t;
  }
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Token& operator[](size_t i) { return data_[i]; }
  const Token& operator[](size_t i) const { return data_[i]; }
  void clear() { size_ = 0; }
  // Becomes a copy of other's tokens.
  void Assign(const Tokens& other);

 private:
  void grow();
  std::unique_ptr<Token[]> data_;
  uint32_t size_ = 0, capacity_ = 0;
};

// One element: its tokens in document order. An object holds, after its own token, key and
// value in turn (keys are String tokens).
struct Item {
  Tokens tokens;
  std::string decoded;
  // True when some string or number token is in it.
  bool hasText = false;

  std::string_view Text(const Token& t) const {
    return t.data ? std::string_view(t.data, t.size)
                  : std::string_view(decoded).substr(t.offset, t.size);
  }
  // Index just past the value at i.
  uint32_t Skip(uint32_t i) const {
    const Token& t = tokens[i];
    return t.kind == Kind::Object || t.kind == Kind::Array ? t.end : i + 1;
  }
  bool Empty(uint32_t i) const { return tokens[i].end == i + 1; }
  void Clear() {
    tokens.clear();
    decoded.clear();
    hasText = false;
  }
};

// A member of an object: where its key and value tokens are.
struct Member {
  std::string_view key;
  uint32_t value;
  bool simpleKey = false;  // the key's Token::simple
  uint64_t order = 0;      // the key's first bytes as a number, for a quick first compare
};

// The members of the object at index i sorted by key, the last of equal keys kept (as a
// JSON tree holds them), appended to out.
void SortedMembers(const Item& item, uint32_t i, std::vector<Member>& out);

// The digits a JSON tree writes for an Integer token ("-0" is 0).
inline std::string_view IntegerText(const Item& item, const Token& t) {
  std::string_view text = item.Text(t);
  return text == "-0" ? std::string_view("0") : text;
}

// The text in pieces: next() hands the following piece, "" at the end.
using PieceSource = std::function<std::string_view()>;
// Receives one element; a failure ends the reading and is returned as it is.
using ItemSink = std::function<Status(const Item& item)>;

// jsonread::ForEachElement with elements as token runs. *bodyFault tells a failure of the
// text (with jsonread's message) from one of the sink.
Status ForEachItem(const PieceSource& next, std::string_view member, const ItemSink& onItem,
                   bool* bodyFault);

}  // namespace vorlane::jsonscan
