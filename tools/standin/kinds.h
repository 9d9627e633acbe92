// The resource kinds of the Vorlane configuration API, one row each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane::standin {

enum class Shape {
  kItems,        // many objects per project, each keyed by its identifying segments
  kSingleton,    // one value per project, listed whole; posting {} clears it
  kRouteGroups,  // {"routes": [...]} per id, listed one element per route
};

// An item member filled from the apply path; `value` is a template over its segments
// ("{dbAlias}"), so fixed text is allowed too.
struct Extra {
  std::string_view field;
  std::string_view value;
};

// A query parameter the client lists with, matched against an item member; "*" matches all.
struct Filter {
  std::string_view query;
  std::string_view field;
};

struct Kind {
  std::string_view name;
  std::string listPath;    // GET; "{project}" may be "*"
  std::string applyPath;   // POST of an object's `spec` body
  std::string deletePath;  // DELETE; empty when the kind is cleared by posting {}
  Shape shape = Shape::kItems;
  std::vector<std::string_view> keys;  // identifying segments besides {project}
  std::vector<Extra> extras;           // members the client expects on listed items
  std::vector<Filter> filters;
  int applyStatus = 200;                   // 202: the server queues the change
  std::vector<std::string_view> internal;  // collections every database reports
  std::string_view internalValue;          // JSON value of such a collection's entry
  std::vector<std::string_view> cascade;   // kinds removed with the same key
};

const std::vector<Kind>& Kinds();
const Kind* FindKind(std::string_view name);

}  // namespace vorlane::standin
