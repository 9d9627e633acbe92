/*
 * Makes repeatable input for the YAML benchmarks: a document depends on nothing but its index, so
 * the same size gives the same text on every run. SpecStream emits one document after another into
 * a single string.
 */
#include "bench/yaml/spec_stream.h"

#include "lib/yaml/yaml.h"

namespace vorlane::bench {

nlohmann::json SpecDocument(size_t i) {
  using nlohmann::json;
  std::string n = std::to_string(i);
  json clause = {{"rule", "match"},
                 {"eval", "=="},
                 {"type", "string"},
                 {"f1", "args.auth.id"},
                 {"f2", "args.doc.owner_" + n}};
  // For i = 3 this gives isRealtimeEnabled false, limit 111 and, below, db3; the limit starts over
  // below 100000.
  json spec = {
      {"isRealtimeEnabled", i % 2 == 0},
      {"limit", static_cast<int64_t>(i * 37 % 100000)},
      {"rules",
       {{"create", {{"rule", "allow"}}},
        {"read", {{"rule", "and"}, {"clauses", json::array({clause, clause})}}},
        {"delete", {{"rule", "deny"}, {"error", "not allowed for " + n}}}}},
      {"tags", json::array({"alpha", "beta-" + n, "2020-01-01"})},
      {"schema", "type User {\n  id: ID! @primary\n  name: String\n}\n"},
  };
  return {{"api", "/v1/config/projects/{project}/database/{db}/collections/{col}/rules"},
          {"meta",
           {{"project", "project-" + n},
            {"db", "db" + std::to_string(i % 7)},
            {"col", "collection_" + n}}},
          {"spec", spec},
          {"type", "db-rules"}};
}

std::string SpecStream(size_t bytes) {
  std::string out;
  // The size is checked before a document is added, so the last one can pass the mark; the extra
  // room spares a reallocation for it.
  out.reserve(bytes + 4096);
  for (size_t i = 0; out.size() < bytes; ++i) {
    yaml::EmitTo(out, SpecDocument(i));
    out += "---\n";
  }
  return out;
}

}  // namespace vorlane::bench
