// The values reader: a YAML values file or URL, with --set pairs written over it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "lib/core/result.h"

namespace vorlane::utils {

// True when path is an http or https URL: it begins with "http://" or
// "https://", the scheme in any case. Anything else is a local file, such as
// "httpd.yaml".
bool IsValuesURL(const std::string& path);

// Reads valuesFile (a URL when IsValuesURL, fetched with a plain GET)
// as one YAML document into a map, then sets each "key=value" of setText
// (comma-separated) as a top-level string. Empty arguments are skipped.
Result<nlohmann::json> ExtractValuesObj(const std::string& setText, const std::string& valuesFile);

}  // namespace vorlane::utils
