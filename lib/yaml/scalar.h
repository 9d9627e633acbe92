// Scalar rules shared by the reader and the writer.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane::yaml::detail {

// ASCII only: YAML's keywords are, and the locale must not change how they read.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// True when text is `lower` (given in lower case) in any case.
inline bool EqualsIgnoreCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lower[i]) return false;
  }
  return true;
}

// Resolves a plain scalar as a YAML 1.1 reader does (plus the 1.2 forms 0o17 and 1e3).
nlohmann::json ResolvePlain(std::string_view text);

// Typed readers for explicitly tagged scalars; nullopt when the text does not fit.
std::optional<nlohmann::json> ResolveInt(std::string_view text);
std::optional<nlohmann::json> ResolveFloat(std::string_view text);
std::optional<bool> ResolveBool(std::string_view text);
bool IsNull(std::string_view text);

// True when text may be written as a plain scalar and read back as the same string by
// YAML 1.1 and 1.2 readers alike.
bool IsPlainSafe(std::string_view text);
// IsPlainSafe for a text known to be printable ASCII without ':' or ' ': only its start, end
// and whole-word forms need a look.
bool IsPlainSafeSimple(std::string_view text);

// True when text is well-formed UTF-8 without control, line-break or other characters a reader
// rejects or folds.
bool IsPrintable(std::string_view text);

// Appends a string value as the writer does (plain, literal block at literalIndent, or
// double-quoted); true for a literal block, which ends its own line.
// simple: the text is known to be printable ASCII without ':' or ' '.
bool AppendText(std::string& out, std::string_view s, size_t literalIndent, bool simple = false);
// Appends a mapping key at column indent and its colon.
void AppendKey(std::string& out, std::string_view key, size_t indent, bool simple = false);

// Appends a double in the shortest form that reads back as the same float.
void AppendDouble(std::string& out, double value);

}  // namespace vorlane::yaml::detail
