// Hand-written block-style emitter into a std::string: faster than driving libyaml's event
// emitter, and the quoting rules stay in one place (plain.cpp).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "lib/yaml/scalar.h"
#include "lib/yaml/yaml.h"

namespace vorlane::yaml {
namespace {

using nlohmann::json;

// libyaml refuses implicit keys of 1024 characters or more.
constexpr size_t kMaxImplicitKey = 1000;

void appendHex(std::string& out, char kind, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '\\';
  out += kind;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// Decodes one UTF-8 sequence at p; returns its length, or 0 when malformed.
int decodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
  unsigned char c = *p;
  int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || end - p < len) return 0;
  cp = c & (0x3F >> (len - 1));
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return len;
}

void appendEscapedCodePoint(std::string& out, uint32_t cp) {
  switch (cp) {
    case 0:
      out += "\\0";
      return;
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    case 0x1B:
      out += "\\e";
      return;
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case 0x85:
      out += "\\N";
      return;
    case 0x2028:
      out += "\\L";
      return;
    case 0x2029:
      out += "\\P";
      return;
    default:
      break;
  }
  if (cp < 0x100) {
    appendHex(out, 'x', cp, 2);
  } else {
    appendHex(out, 'u', cp, 4);
  }
}

// Double-quoted form; malformed UTF-8 becomes U+FFFD since no escape denotes a raw byte.
void appendDoubleQuoted(std::string& out, std::string_view s) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  const auto* run = p;
  auto flush = [&](const unsigned char* upTo) {
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(upTo - run));
  };
  while (p < end) {
    unsigned char c = *p;
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      ++p;
      continue;
    }
    if (c < 0x80) {
      flush(p);
      appendEscapedCodePoint(out, c);
      run = ++p;
      continue;
    }
    uint32_t cp = 0;
    int len = decodeUtf8(p, end, cp);
    if (len == 0) {
      flush(p);
      out += "\xEF\xBF\xBD";
      run = ++p;
      continue;
    }
    if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF ||
        cp == 0xFFFE || cp == 0xFFFF) {
      flush(p);
      appendEscapedCodePoint(out, cp);
      p += len;
      run = p;
      continue;
    }
    p += len;
  }
  flush(p);
  out += '"';
}

// A literal block keeps multi-line text readable; it is used when every line is printable and
// the text does not end in several line ends (a keep-chomped block loses its last line end
// when a stream is cut at "---" lines).
bool fitsLiteral(std::string_view s) {
  if (s.find('\n') == std::string_view::npos) return false;
  if (s.find_first_not_of('\n') == std::string_view::npos) return false;
  if (s.size() >= 2 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n') return false;
  size_t start = 0;
  while (start <= s.size()) {
    size_t stop = s.find('\n', start);
    if (stop == std::string_view::npos) stop = s.size();
    if (!detail::IsPrintable(s.substr(start, stop - start))) return false;
    start = stop + 1;
  }
  return true;
}

void appendIndent(std::string& out, size_t n) { out.append(n, ' '); }

void appendLiteral(std::string& out, std::string_view s, size_t indent) {
  out += '|';
  if (s[0] == ' ' || s[0] == '\n') out += '2';
  bool clip = s.back() == '\n';
  if (!clip) out += '-';
  out += '\n';
  if (clip) s.remove_suffix(1);
  size_t start = 0;
  while (start <= s.size()) {
    size_t stop = s.find('\n', start);
    if (stop == std::string_view::npos) stop = s.size();
    if (stop > start) {
      appendIndent(out, indent);
      out.append(s.data() + start, stop - start);
    }
    out += '\n';
    start = stop + 1;
  }
}

void appendString(std::string& out, std::string_view s, size_t literalIndent, bool isKey,
                  bool simple = false) {
  if (simple ? detail::IsPlainSafeSimple(s) : detail::IsPlainSafe(s)) {
    out.append(s);
  } else if (!isKey && fitsLiteral(s)) {
    appendLiteral(out, s, literalIndent);
  } else {
    appendDoubleQuoted(out, s);
  }
}

// Writes a scalar or an empty collection; block scalars end their own line, others do not.
bool appendScalar(std::string& out, const json& v, size_t literalIndent) {
  char buf[32];
  switch (v.type()) {
    case json::value_t::null:
      out += "null";
      return false;
    case json::value_t::boolean:
      out += v.get_ref<const json::boolean_t&>() ? "true" : "false";
      return false;
    case json::value_t::number_integer: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.get_ref<const json::number_integer_t&>());
      out.append(buf, r.ptr);
      return false;
    }
    case json::value_t::number_unsigned: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.get_ref<const json::number_unsigned_t&>());
      out.append(buf, r.ptr);
      return false;
    }
    case json::value_t::number_float:
      detail::AppendDouble(out, v.get_ref<const json::number_float_t&>());
      return false;
    case json::value_t::string: {
      const auto& s = v.get_ref<const json::string_t&>();
      size_t before = out.size();
      appendString(out, s, literalIndent, false);
      return out[before] == '|';
    }
    case json::value_t::object:
      out += "{}";
      return false;
    case json::value_t::array:
      out += "[]";
      return false;
    case json::value_t::binary:
    case json::value_t::discarded:
      out += "null";
      return false;
  }
  return false;
}

// One open mapping or sequence of the writer's explicit stack (a value nested deeper than the
// call stack allows is still written).
struct Level {
  json::const_iterator next, end;
  size_t indent;  // column of a mapping's keys, or of a sequence's "- " indicators
  bool isMap;
  bool inlineFirst;  // the first entry follows a "- " already written
  bool first = true;
};

Level openLevel(const json& value, size_t indent, bool inlineFirst) {
  return Level{value.cbegin(), value.cend(), indent, value.is_object(), inlineFirst};
}

bool isOpenable(const json& v) { return v.is_structured() && !v.empty(); }

void appendKey(std::string& out, std::string_view key, size_t indent, bool simple = false) {
  size_t keyStart = out.size();
  appendString(out, key, 0, true, simple);
  if (out.size() - keyStart > kMaxImplicitKey) {
    out.insert(keyStart, "? ");
    out += '\n';
    appendIndent(out, indent);
  }
  out += ':';
}

// Writes a non-empty mapping or sequence in block style, its entries at column indent.
void appendCollection(std::string& out, const json& root, size_t indent = 0) {
  std::vector<Level> stack;
  stack.push_back(openLevel(root, indent, false));
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.end) {
      stack.pop_back();
      continue;
    }
    auto at = level.next++;
    const json& value = *at;
    size_t indent = level.indent;
    bool isMap = level.isMap;
    if (!(level.first && level.inlineFirst)) appendIndent(out, indent);
    level.first = false;
    if (isMap) {
      appendKey(out, at.key(), indent);
      if (isOpenable(value)) {
        out += '\n';
        // A sequence under a key sits at the key's own column.
        stack.push_back(openLevel(value, value.is_object() ? indent + 2 : indent, false));
      } else {
        out += ' ';
        if (!appendScalar(out, value, indent + 2)) out += '\n';
      }
    } else {
      out += "- ";
      if (isOpenable(value)) {
        stack.push_back(openLevel(value, indent + 2, true));
      } else if (!appendScalar(out, value, indent + 2)) {
        out += '\n';
      }
    }
  }
}

}  // namespace

namespace detail {

bool AppendText(std::string& out, std::string_view s, size_t literalIndent, bool simple) {
  size_t before = out.size();
  appendString(out, s, literalIndent, false, simple);
  return out[before] == '|';
}

void AppendKey(std::string& out, std::string_view key, size_t indent, bool simple) {
  appendKey(out, key, indent, simple);
}

void AppendDouble(std::string& out, double value) {
  if (std::isnan(value)) {
    out += ".nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-.inf" : ".inf";
    return;
  }
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  // YAML 1.1 readers need a '.' to see a float ("1e+300" would be a string there).
  size_t e = text.find('e');
  if (text.find('.') != std::string_view::npos) {
    out.append(text);
  } else if (e == std::string_view::npos) {
    out.append(text);
    out += ".0";
  } else {
    out.append(text.substr(0, e));
    out += ".0";
    out.append(text.substr(e));
  }
}

}  // namespace detail

void EmitTo(std::string& out, const nlohmann::json& value) {
  if (isOpenable(value)) {
    appendCollection(out, value);
  } else if (!appendScalar(out, value, 2)) {
    out += '\n';
  }
}

void EmitMember(std::string& out, size_t indent, std::string_view key,
                const nlohmann::json& value) {
  appendIndent(out, indent);
  appendKey(out, key, indent);
  if (isOpenable(value)) {
    out += '\n';
    // A sequence under a key sits at the key's own column.
    appendCollection(out, value, value.is_object() ? indent + 2 : indent);
  } else {
    out += ' ';
    if (!appendScalar(out, value, indent + 2)) out += '\n';
  }
}

void EmitTextMember(std::string& out, size_t indent, std::string_view key, std::string_view value) {
  appendIndent(out, indent);
  appendKey(out, key, indent);
  out += ' ';
  size_t before = out.size();
  appendString(out, value, indent + 2, false);
  if (out[before] != '|') out += '\n';
}

std::string Emit(const nlohmann::json& value) {
  std::string out;
  EmitTo(out, value);
  return out;
}

}  // namespace vorlane::yaml
