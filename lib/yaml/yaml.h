// YAML codec: converts YAML text to and from nlohmann::json values.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::yaml {

// Parses the first document of text (an empty text or a text with no document gives null).
Result<nlohmann::json> Parse(std::string_view text);

// Parses every document of a stream, in order.
Result<std::vector<nlohmann::json>> ParseAll(std::string_view text);

// Writes one value as a YAML document in block style, keys of every mapping in ascending order,
// ending with a line end. Never fails.
std::string Emit(const nlohmann::json& value);

// Appends the document Emit would return to out, so streams reuse one buffer.
void EmitTo(std::string& out, const nlohmann::json& value);

// One member of a mapping whose keys sit at column indent, as EmitTo writes it inside the
// mapping: a writer that knows its mapping's keys in order need not build the mapping.
void EmitMember(std::string& out, size_t indent, std::string_view key, const nlohmann::json& value);
void EmitTextMember(std::string& out, size_t indent, std::string_view key, std::string_view value);

}  // namespace vorlane::yaml
