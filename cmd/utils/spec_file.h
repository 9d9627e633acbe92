// Spec objects in their text form: a multi-document YAML stream.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/model/spec_object.h"
#include "lib/core/result.h"

namespace vorlane::utils {

// Every object of a file, or of a URL (a path beginning with "http").
Result<std::vector<model::SpecObject>> ReadSpecObjectsFromFile(const std::string& path);
// Appends one object as a new document (a separator first when the file exists).
Status AppendConfigToDisk(const model::SpecObject& object, const std::string& path);
// Writes the objects to standard output, each followed by "---".
Status PrintYaml(const std::vector<model::SpecObject>& objects);
// One object's YAML document (keys sorted, ends with a line end).
std::string SpecObjectToYaml(const model::SpecObject& object);
// The stream writer's text: each document followed by "---\n".
std::string SpecObjectsToStream(const std::vector<model::SpecObject>& objects);

// Parses one document into *object and normalises its spec.
Status UnmarshalYAML(const std::string& text, model::SpecObject* object);
// Splits a stream into document texts at lines that are exactly "---".
std::vector<std::string> makeSpecString(const std::string& text);

}  // namespace vorlane::utils
