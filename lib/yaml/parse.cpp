// Reader: drives libyaml's event parser and builds nlohmann values with an explicit stack, so
// deep input cannot exhaust the call stack.
#include <yaml.h>

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>

#include "lib/core/limits.h"
#include "lib/yaml/scalar.h"
#include "lib/yaml/yaml.h"

namespace vorlane::yaml {
namespace {

using nlohmann::json;

// Aliases may expand to this many nodes plus ten per parsed event: enough for real files,
// far too little for "billion laughs".
constexpr size_t kAliasBaseBudget = 1'000'000;
// libyaml hands over "!!int" already expanded to this prefix plus "int", so resolveScalar compares
// only what follows it.
constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

// One open mapping or sequence on Reader's stack. A mapping's children alternate between key and
// value: haveKey is true while key holds a finished key still waiting for its value.
struct Frame {
  json value;
  bool isMap = false;
  bool haveKey = false;
  bool mergeKey = false;
  std::string key;
  std::string anchor;
  // Starts at 1 for the collection itself, and deliver adds the count of each child: [a, [b, c]]
  // comes to 1 + 1 + 3 = 5. Keys count as well.
  size_t nodes = 1;
  // Some key inside is a mapping or sequence turned into text.
  bool collectionKey = false;
  // Mappings given under "<<", held back until the mapping ends so that its own keys are all known
  // by then.
  std::vector<json> merges;
};

// A finished anchored value, kept with its node count and key flag so that an alias can be
// delivered as if its nodes had been parsed again at that spot.
struct Anchor {
  json value;
  size_t nodes = 0;
  bool collectionKey = false;
};

// JSON object keys must be strings, so a key takes the text of its resolved value, not its
// spelling: an unquoted 0x10 becomes "16" and yes becomes "true". A string is moved out, leaving v
// spent.
std::string keyText(json& v) {
  switch (v.type()) {
    case json::value_t::string:
      return std::move(v.get_ref<json::string_t&>());
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
      return std::to_string(v.get<int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(v.get<uint64_t>());
    case json::value_t::number_float: {
      std::string out;
      detail::AppendDouble(out, v.get<double>());
      return out;
    }
    default:
      // A collection used as a key becomes compact JSON text, so {a: 1} turns into {"a":1}.
      return v.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

// Good for one Run. Each libyaml event goes to handle, which opens or closes frames, and each
// finished value goes through deliver into the frame on top of the stack, or into doc_ when none
// is open.
class Reader {
 public:
  // The text is not copied: libyaml reads from it during Run and parserError counts its line
  // breaks, so it must outlive the Reader.
  Reader(std::string_view text, bool firstOnly) : text_(text), firstOnly_(firstOnly) {
    yaml_parser_initialize(&parser_);
    static const unsigned char kEmpty[1] = {0};
    // An empty string_view may carry a null pointer, which libyaml asserts against, so empty input
    // points at a dummy byte with length 0.
    const auto* data = text.empty() ? kEmpty : reinterpret_cast<const unsigned char*>(text.data());
    yaml_parser_set_input_string(&parser_, data, text.size());
  }
  ~Reader() { yaml_parser_delete(&parser_); }
  // parser_ owns buffers that the destructor frees; a copy would free them twice.
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  Result<std::vector<json>> Run() {
    std::vector<json> docs;
    yaml_event_t event;
    for (;;) {
      if (!yaml_parser_parse(&parser_, &event)) return Fail(parserError());
      ++events_;
      Status status = handle(event, docs);
      // Worked out before yaml_event_delete, which clears the event and its type with it.
      bool done = event.type == YAML_STREAM_END_EVENT ||
                  (firstOnly_ && event.type == YAML_DOCUMENT_END_EVENT);
      // Comes before the status check so that the event is freed on failure too.
      yaml_event_delete(&event);
      if (!status) return Fail(std::move(status).error());
      if (done) break;
    }
    return docs;
  }

 private:
  Status handle(const yaml_event_t& e, std::vector<json>& docs) {
    line_ = e.start_mark.line + 1;
    switch (e.type) {
      case YAML_DOCUMENT_START_EVENT:
        // Anchors are valid only within their own document. events_ and aliasNodes_ are not reset,
        // so the alias budget covers the whole stream.
        anchors_.clear();
        doc_ = nullptr;
        return Ok();
      case YAML_DOCUMENT_END_EVENT:
        docs.push_back(std::move(doc_));
        return Ok();
      case YAML_SCALAR_EVENT: {
        const auto& s = e.data.scalar;
        std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
        // An anchored key takes the long way, because only deliver records anchors. The fast path
        // must leave the frame just as deliver would, node count included.
        if (s.anchor == nullptr && wantsKey() && isStringKey(s, text)) {
          // Most scalars are plain string keys: skip building a value just to take its text.
          Frame& f = stack_.back();
          f.key.assign(text);
          f.haveKey = true;
          // An earlier "<<" in this mapping leaves the flag set; without this reset the next value
          // would be merged instead of stored.
          f.mergeKey = false;
          ++f.nodes;
          return Ok();
        }
        auto value = resolveScalar(s, text);
        if (!value) return Fail(std::move(value).error());
        // Only an untagged, unquoted << merges; a quoted "<<" is an ordinary key. deliver ignores
        // the flag when the scalar is not in key position.
        bool merge = s.style == YAML_PLAIN_SCALAR_STYLE && s.tag == nullptr && text == "<<";
        return deliver(std::move(*value), anchorOf(s.anchor), 1, merge, false);
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (stack_.size() >= kMaxNesting) {
          return fail("nesting deeper than " + std::to_string(kMaxNesting) + " levels");
        }
        bool isMap = e.type == YAML_MAPPING_START_EVENT;
        Frame& f = stack_.emplace_back();
        f.isMap = isMap;
        f.value = isMap ? json::object() : json::array();
        f.anchor = anchorOf(isMap ? e.data.mapping_start.anchor : e.data.sequence_start.anchor);
        return Ok();
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // libyaml pairs each end event with its start, so a frame is open here.
        Frame& f = stack_.back();
        // emplace leaves an existing key alone, so the earlier source also wins among the merged
        // ones: {a: 1, <<: [{a: 2, b: 3}, {b: 4}]} gives a = 1 and b = 3.
        for (const json& source : f.merges) {
          for (const auto& [k, v] : source.items()) f.value.emplace(k, v);  // explicit keys win
        }
        // Everything needed is taken out before pop_back destroys the frame; deliver must then
        // find the parent on top.
        json value = std::move(f.value);
        std::string anchor = std::move(f.anchor);
        size_t nodes = f.nodes;
        bool collectionKey = f.collectionKey;
        stack_.pop_back();
        return deliver(std::move(value), std::move(anchor), nodes, false, collectionKey);
      }
      case YAML_ALIAS_EVENT: {
        std::string name(reinterpret_cast<const char*>(e.data.alias.anchor));
        // An anchor is recorded only once its node is complete, so an alias inside a collection
        // cannot refer to that collection and form a cycle.
        auto it = anchors_.find(name);
        if (it == anchors_.end()) return fail("unknown anchor '" + name + "' referenced");
        // Charged before the copy is made. Counts include nodes that came from aliases, so nested
        // aliases multiply here as they do in memory. After 500 events the limit is 1,005,000
        // nodes.
        aliasNodes_ += it->second.nodes;
        if (aliasNodes_ > kAliasBaseBudget + 10 * events_) {
          return fail("document contains excessive aliasing");
        }
        return deliver(json(it->second.value), {}, it->second.nodes, false,
                       it->second.collectionKey);
      }
      default:
        return Ok();
    }
  }

  bool wantsKey() const { return !stack_.empty() && stack_.back().isMap && !stack_.back().haveKey; }

  // True when the scalar certainly reads as a string other than the merge key "<<".
  static bool isStringKey(const decltype(yaml_event_t::data.scalar)& s, std::string_view text) {
    if (s.tag != nullptr || text.empty()) return false;
    if (s.style != YAML_PLAIN_SCALAR_STYLE) return true;
    // These first characters, and the digits below, must cover each one ResolvePlain treats
    // specially, plus '<' for the merge key. A case added there but not here would be skipped for
    // keys.
    switch (text[0]) {
      case '~':
      case '<':
      case 'n':
      case 'N':
      case 'y':
      case 'Y':
      case 't':
      case 'T':
      case 'f':
      case 'F':
      case 'o':
      case 'O':
      case '-':
      case '+':
      case '.':
        return false;
      default:
        return text[0] < '0' || text[0] > '9';
    }
  }

  static std::string anchorOf(const yaml_char_t* anchor) {
    return anchor ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
  }

  Result<json> resolveScalar(const decltype(yaml_event_t::data.scalar)& s, std::string_view text) {
    bool plain = s.style == YAML_PLAIN_SCALAR_STYLE;
    if (s.tag == nullptr) return plain ? detail::ResolvePlain(text) : json(std::string(text));
    std::string_view tag(reinterpret_cast<const char*>(s.tag));
    // A lone "!" forces a string, so ! 12 reads as "12".
    if (tag == "!") return json(std::string(text));
    // Other tags are ignored: !foo 12 is still the number 12.
    if (!tag.starts_with(kCoreTag)) {
      return plain ? detail::ResolvePlain(text) : json(std::string(text));
    }
    std::string_view kind = tag.substr(kCoreTag.size());
    // Quoting does not matter once a core tag is given: !!int "12" gives 12. Text that does not
    // fit its tag falls through to the failure at the end.
    if (kind == "int") {
      if (auto v = detail::ResolveInt(text)) return std::move(*v);
    } else if (kind == "float") {
      if (auto v = detail::ResolveFloat(text)) return std::move(*v);
    } else if (kind == "bool") {
      if (auto v = detail::ResolveBool(text)) return json(*v);
    } else if (kind == "null") {
      if (detail::IsNull(text)) return json(nullptr);
    } else {
      return json(std::string(text));  // str, and binary or timestamp kept as their text
    }
    return fail("cannot decode " + std::string(text) + " as !!" + std::string(kind));
  }

  // collectionKey: the value holds a key that was a mapping or sequence.
  Status deliver(json&& value, std::string anchor, size_t nodes, bool mergeKey,
                 bool collectionKey) {
    // Copied here because value is moved away below. A repeated anchor name replaces the earlier
    // one for the aliases that follow.
    if (!anchor.empty()) {
      anchors_.insert_or_assign(std::move(anchor), Anchor{value, nodes, collectionKey});
    }
    if (stack_.empty()) {
      doc_ = std::move(value);
      return Ok();
    }
    Frame& f = stack_.back();
    f.nodes += nodes;
    f.collectionKey = f.collectionKey || collectionKey;
    if (!f.isMap) {
      f.value.get_ref<json::array_t&>().push_back(std::move(value));
      return Ok();
    }
    if (!f.haveKey) {
      if (value.is_structured()) {
        // Each level of keys within keys would escape the text of the one inside again,
        // doubling it: a few hundred bytes could ask for gigabytes.
        if (collectionKey) return fail("a mapping key may not hold a mapping or sequence key");
        // One level is allowed: {[a, b]: 1} gets the key ["a","b"]. The flag then travels up with
        // the mapping, so using that mapping as a key fails.
        f.collectionKey = true;
      }
      f.key = keyText(value);
      f.haveKey = true;
      f.mergeKey = mergeKey;
      return Ok();
    }
    f.haveKey = false;
    if (f.mergeKey) {
      if (value.is_object()) {
        f.merges.push_back(std::move(value));
        return Ok();
      }
      // Starts false for a scalar or null, which therefore reach the failure; an empty sequence
      // passes and merges nothing.
      bool allMaps = value.is_array();
      for (const auto& item : value) allMaps = allMaps && item.is_object();
      if (allMaps) {
        for (auto& item : value) f.merges.push_back(std::move(item));
        return Ok();
      }
      return fail("map merge requires map or sequence of maps as the value");
    }
    // With duplicate keys, the last value wins.
    f.value.get_ref<json::object_t&>().insert_or_assign(std::move(f.key), std::move(value));
    return Ok();
  }

  std::unexpected<Error> fail(const std::string& problem) const {
    return Fail("yaml: line " + std::to_string(line_) + ": " + problem);
  }

  Error parserError() const {
    std::string problem = parser_.problem ? parser_.problem : "unknown error";
    if (parser_.error == YAML_MEMORY_ERROR) return Error("yaml: out of memory");
    size_t line = parser_.problem_mark.line + 1;
    if (parser_.error == YAML_READER_ERROR) {
      // The reader reports a byte offset, not a position.
      line = 1;
      size_t end = std::min(parser_.problem_offset, text_.size());
      for (size_t i = 0; i < end; ++i) line += text_[i] == '\n';
    }
    return Error("yaml: line " + std::to_string(line) + ": " + problem);
  }

  std::string_view text_;
  bool firstOnly_;
  yaml_parser_t parser_;
  std::vector<Frame> stack_;
  std::unordered_map<std::string, Anchor> anchors_;
  json doc_;
  size_t line_ = 0;
  size_t events_ = 0;
  size_t aliasNodes_ = 0;
};

// Turns exceptions, such as a failed allocation, into an error result; unwinding destroys the
// Reader and so frees the parser.
Result<std::vector<json>> run(std::string_view text, bool firstOnly) {
  try {
    Reader reader(text, firstOnly);
    return reader.Run();
  } catch (const std::exception& e) {
    return Fail(std::string("yaml: ") + e.what());
  }
}

}  // namespace

Result<nlohmann::json> Parse(std::string_view text) {
  auto docs = run(text, true);
  if (!docs) return Fail(std::move(docs).error());
  // Input without any document, such as an empty text, yields null and not an error.
  if (docs->empty()) return nlohmann::json();
  return std::move(docs->front());
}

Result<std::vector<nlohmann::json>> ParseAll(std::string_view text) { return run(text, false); }

}  // namespace vorlane::yaml
