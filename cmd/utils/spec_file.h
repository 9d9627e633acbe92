// Spec objects in their text form: a multi-document YAML stream.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/model/spec_object.h"
#include "lib/core/result.h"

namespace vorlane::utils {

// "-": the objects are read from standard input, as kubectl users write it.
inline bool IsStandardInput(const std::string& path) { return path == "-"; }
// Every object of a file, of a URL (see IsValuesURL) or of standard input ("-").
Result<std::vector<model::SpecObject>> ReadSpecObjectsFromFile(const std::string& path);
// Appends one object as a new document (a separator first when the file
// exists); a new file is created 0600, never through a symbolic link.
Status AppendConfigToDisk(const model::SpecObject& object, const std::string& path);
// One object's YAML document (keys sorted, ends with a line end).
std::string SpecObjectToYaml(const model::SpecObject& object);
// The stream writer's text: each document followed by "---\n".
std::string SpecObjectsToStream(const std::vector<model::SpecObject>& objects);
// Appends one object's document and its "---\n" as SpecObjectsToStream writes them, without
// building the object's JSON form.
void AppendSpecDocument(std::string& out, const model::SpecObject& object);
// The JSON form the YAML text is made from: api, meta, spec, type.
nlohmann::json SpecObjectToJson(const model::SpecObject& object);
nlohmann::json SpecObjectToJson(model::SpecObject&& object);
// The inverse: only the four keys are taken; meta scalars become text.
Status SpecObjectFromJson(const nlohmann::json& value, model::SpecObject* object);

// Parses one document into *object and normalises its spec.
Status UnmarshalYAML(const std::string& text, model::SpecObject* object);
// Splits a stream into document texts at lines that are exactly "---".
std::vector<std::string> makeSpecString(const std::string& text);

// One document text of a stream and the line (from 1) it starts on.
struct SpecPiece {
  std::string_view text;
  size_t line = 1;
};
// makeSpecString without copies; text must already use "\n" line ends.
std::vector<SpecPiece> SplitSpecPieces(std::string_view text);

// Normalisation of a dynamic value. JSON keys are always text, so maps are
// returned unchanged and only lists are walked.
nlohmann::json cleanupMapValue(const nlohmann::json& value);
nlohmann::json cleanupInterfaceArray(const nlohmann::json& list);
nlohmann::json cleanupInterfaceMap(const nlohmann::json& map);

}  // namespace vorlane::utils
