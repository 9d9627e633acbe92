/*
 * Reads JSON through nlohmann's event parser, either into one tree or element by element from a
 * list in the top-level object. The parser's events go to a reader, which counts nesting in a
 * Guard and passes the wanted values to the library's tree builder; a handler that returns false
 * stops the parse. The outcome is taken from what the reader recorded, not from the parser's
 * return value, so it is looked at once the parse has ended. Streams, texts and sequences of
 * pieces share one template for reading by element.
 */
#include "lib/jsonread/jsonread.h"

#include <iterator>
#include <optional>
#include <string>

#include "lib/core/limits.h"

namespace vorlane::jsonread {
namespace {

using nlohmann::json;
using Dom = nlohmann::detail::json_sax_dom_parser<json>;

// "[json.exception.parse_error.101] parse error at ..." without the tag.
std::string parserText(const std::exception& e) {
  std::string what = e.what();
  if (auto cut = what.find("] "); what.starts_with("[json.") && cut != std::string::npos)
    what = what.substr(cut + 2);
  return what;
}

std::string tooDeep() { return "nesting deeper than " + std::to_string(kMaxNesting) + " levels"; }

// Counts open objects and arrays and records the first error; the parser stops as soon as a
// handler returns false.
class Guard {
 public:
  bool open() {
    // The limit is inclusive: kMaxNesting open levels are accepted and the next bracket is
    // refused.
    if (++depth_ <= kMaxNesting) return true;
    return refuse(tooDeep());
  }
  void close() { --depth_; }
  bool refuse(std::string message) {
    if (!error_) error_ = std::move(message);
    return false;
  }
  bool parseError(const std::exception& e) { return refuse(parserText(e)); }
  size_t depth() const { return depth_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  size_t depth_ = 0;
  std::optional<std::string> error_;
};

// The whole document into one value.
class WholeReader {
 public:
  explicit WholeReader(json& root) : dom_(root, false) {}
  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return dom_.number_float(v, s);
  }
  bool string(json::string_t& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  bool key(json::string_t& v) { return dom_.key(v); }
  // The guard comes first, so a level beyond the limit never reaches the tree builder.
  bool start_object(size_t n) { return guard_.open() && dom_.start_object(n); }
  bool end_object() { return guard_.close(), dom_.end_object(); }
  bool start_array(size_t n) { return guard_.open() && dom_.start_array(n); }
  bool end_array() { return guard_.close(), dom_.end_array(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    return guard_.parseError(e);
  }
  const Guard& guard() const { return guard_; }

 private:
  Dom dom_;
  Guard guard_;
};

// Depth 0 is outside the document, 1 inside the top-level object, 2 inside the wanted list.
class ElementReader {
 public:
  ElementReader(std::string_view member, const ElementSink& sink) : member_(member), sink_(sink) {}

  bool null() {
    return scalar(json(nullptr), [&](Dom& d) { return d.null(); });
  }
  bool boolean(bool v) {
    return scalar(json(v), [&](Dom& d) { return d.boolean(v); });
  }
  bool number_integer(json::number_integer_t v) {
    return scalar(json(v), [&](Dom& d) { return d.number_integer(v); });
  }
  bool number_unsigned(json::number_unsigned_t v) {
    return scalar(json(v), [&](Dom& d) { return d.number_unsigned(v); });
  }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return scalar(json(v), [&](Dom& d) { return d.number_float(v, s); });
  }
  bool string(json::string_t& v) {
    if (dom_) return dom_->string(v);
    // Moving the text out of the parser's buffer saves a copy; it is done only when no builder
    // needs it.
    return scalar(json(std::move(v)), [](Dom&) { return true; });
  }
  bool binary(json::binary_t& v) {
    if (dom_) return dom_->binary(v);
    return scalar(json(std::move(v)), [](Dom&) { return true; });
  }
  bool key(json::string_t& v) {
    if (dom_) return dom_->key(v);
    // Only keys of the top-level object count, so the same name deeper down is ignored. Each such
    // key sets the flag afresh, which clears it after a null value; a repeated member is read as a
    // further list.
    if (guard_.depth() == 1) atMember_ = v == member_;
    return true;
  }
  bool start_object(size_t n) { return open(true, n); }
  bool start_array(size_t n) { return open(false, n); }
  bool end_object() { return close(true); }
  bool end_array() { return close(false); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    return guard_.parseError(e);
  }

  const Guard& guard() const { return guard_; }
  Status& sinkStatus() { return sinkStatus_; }

 private:
  template <class Forward>
  bool scalar(json&& value, const Forward& forward) {
    if (dom_) return forward(*dom_);
    // With no element being built, the depth tells what the value is: 0 the document itself, 1 a
    // member of the top-level object, 2 an item of the wanted list if inList_ is set. Anything
    // else belongs to an unwanted member.
    switch (guard_.depth()) {
      case 0:
        return value.is_null() || guard_.refuse("not a JSON object");
      case 1:
        if (atMember_ && !value.is_null()) return notAList();
        return true;
      case 2:
        return !inList_ || deliver(std::move(value));
      default:
        return true;
    }
  }

  bool open(bool isObject, size_t n) {
    // Taken before the new bracket is counted. In {"items":[{"a":[1]}]}, with "items" wanted, the
    // brackets open at depths 0, 1, 2 and 3; the one at 2 starts a tree, the one at 3 goes into
    // it.
    size_t depth = guard_.depth();
    if (!guard_.open()) return false;
    if (dom_) return isObject ? dom_->start_object(n) : dom_->start_array(n);
    if (depth == 0) return isObject || guard_.refuse("not a JSON object");
    if (depth == 1 && atMember_) {
      if (isObject) return notAList();
      inList_ = true;
      return true;
    }
    if (depth == 2 && inList_) {
      // The previous element was moved out to the sink, so the slot is reset before a new builder
      // fills it by reference.
      element_ = nullptr;
      dom_.emplace(element_, false);
      return isObject ? dom_->start_object(n) : dom_->start_array(n);
    }
    return true;
  }

  bool close(bool isObject) {
    guard_.close();
    size_t depth = guard_.depth();
    if (dom_) {
      bool ok = isObject ? dom_->end_object() : dom_->end_array();
      if (!ok) return false;
      // The bracket is already counted down: an inner container leaves a depth above 2, while the
      // element's own closing bracket leaves 2 and completes it.
      if (depth > 2) return true;
      dom_.reset();
      return deliver(std::move(element_));
    }
    // Without this reset, the items of the next member's array would be delivered as well.
    if (depth == 1 && inList_) inList_ = atMember_ = false;
    return true;
  }

  bool notAList() { return guard_.refuse("member \"" + std::string(member_) + "\" is not a list"); }

  bool deliver(json&& value) {
    // The status is kept for the caller, as the parser learns only that it must stop.
    sinkStatus_ = sink_(std::move(value));
    return sinkStatus_.has_value();
  }

  std::string_view member_;
  const ElementSink& sink_;
  Guard guard_;
  Status sinkStatus_ = Ok();
  bool atMember_ = false;
  bool inList_ = false;
  json element_;
  std::optional<Dom> dom_;
};

// Walks the pieces of a PieceSource as one text. The parser reads a character at a time
// and compares with the end each time; here that is a pointer compare, not a stream call.
class PieceIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  PieceIterator() = default;  // the end
  explicit PieceIterator(const PieceSource* next) : next_(next) {}

  // Valid only after a comparison with the end has found more characters, since that comparison is
  // what fetches a piece.
  reference operator*() const { return *at_; }
  PieceIterator& operator++() {
    ++at_;
    return *this;
  }
  PieceIterator operator++(int) {
    PieceIterator before = *this;
    ++at_;
    return before;
  }
  // Only ever compared with the end: true while characters remain.
  bool operator!=(const PieceIterator&) const { return at_ != end_ || refill(); }
  bool operator==(const PieceIterator& other) const { return !(*this != other); }

 private:
  // Runs only when the current piece is used up, so the source may then reuse its memory. An empty
  // piece ends the text for good: next_ is cleared and this iterator does not call the source
  // again.
  bool refill() const {
    if (next_ == nullptr) return false;
    std::string_view piece = (*next_)();
    if (piece.empty()) {
      next_ = nullptr;
      return false;
    }
    at_ = piece.data();
    end_ = piece.data() + piece.size();
    return true;
  }
  // Mutable, because the const comparison operators advance to the next piece.
  mutable const PieceSource* next_ = nullptr;
  mutable const char* at_ = nullptr;
  mutable const char* end_ = nullptr;
};

template <class... Input>
Status runElements(std::string_view member, const ElementSink& onElement, Input&&... input) {
  ElementReader reader(member, onElement);
  try {
    // The sink runs during this call, so it may already have received elements when an error turns
    // up further on. The last argument makes any text after the document an error.
    json::sax_parse(std::forward<Input>(input)..., &reader, json::input_format_t::json, true);
  } catch (const std::bad_alloc&) {
    return Fail(kOutOfMemory);
  } catch (const std::exception& e) {
    // Only the sink or an allocation can throw here.
    return Fail(parserText(e));
  }
  // A failing sink stops the parser without a parse error, so the guard holds no message and the
  // sink's own status is returned.
  if (!reader.sinkStatus()) return std::move(reader.sinkStatus());
  if (reader.guard().error()) return Fail(*reader.guard().error());
  return Ok();
}

}  // namespace

Result<nlohmann::json> Parse(std::string_view text) {
  json root;
  WholeReader reader(root);
  try {
    json::sax_parse(text, &reader, json::input_format_t::json, true);
  } catch (const std::bad_alloc&) {
    return Fail(kOutOfMemory);
  } catch (const std::exception& e) {
    return Fail(parserText(e));
  }
  // Bad syntax arrives through parse_error rather than as an exception, so a normal return from
  // the parser is not yet success and root may be half built.
  if (reader.guard().error()) return Fail(*reader.guard().error());
  return root;
}

Status ForEachElement(std::istream& in, std::string_view member, const ElementSink& onElement) {
  return runElements(member, onElement, in);
}

Status ForEachElement(std::string_view text, std::string_view member,
                      const ElementSink& onElement) {
  return runElements(member, onElement, text);
}

Status ForEachElement(const PieceSource& next, std::string_view member,
                      const ElementSink& onElement) {
  return runElements(member, onElement, PieceIterator(&next), PieceIterator());
}

}  // namespace vorlane::jsonread
