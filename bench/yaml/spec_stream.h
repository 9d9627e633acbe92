// A synthetic multi-document stream shaped like exported spec objects.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace vorlane::bench {

// The i-th document: api, meta (3 strings), spec (nested maps, lists, strings, ints), type.
nlohmann::json SpecDocument(size_t i);

// Documents separated by "---" lines until the text holds at least bytes bytes.
std::string SpecStream(size_t bytes);

}  // namespace vorlane::bench
