/*
 * Serves list, apply and delete for resources described by a table of kinds, with no code per kind
 * beyond a few shape checks. HandleResource picks the kind whose path pattern fits the request
 * best, and MatchPath supplies the captured segments. These segments form the store key, are saved
 * beside the value, and later fill the extra fields of listed items. All state lives in the Store:
 * list reads it under Read, while apply and remove change it inside Update and report through the
 * callback whether anything needs saving.
 */
#include "tools/standin/routes.h"

#include <set>
#include <vector>

#include "tools/standin/kinds.h"
#include "tools/standin/reply.h"

namespace vorlane::standin {

using nlohmann::json;

namespace {

// Keeps empty parts: "/a/b" gives "", "a", "b", and a trailing slash adds one more empty part.
// MatchPath relies on this, so "/a/" does not match "/a".
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Measures how specific a pattern is. "/a/{x}/b" scores 3, because the empty part before the first
// slash counts too.
int literalCount(std::string_view pattern) {
  int n = 0;
  for (auto part : split(pattern)) n += part.starts_with('{') ? 0 : 1;
  return n;
}

// Replaces each {name} with the captured segment of that name. An unknown name becomes nothing,
// and a '{' without a closing '}' is copied as it stands.
std::string fill(std::string_view tmpl, const json& segments) {
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    size_t close = tmpl.find('}', i);
    if (tmpl[i] == '{' && close != std::string_view::npos) {
      std::string name(tmpl.substr(i + 1, close - i - 1));
      if (segments.contains(name)) out += segments[name].get<std::string>();
      i = close;
    } else {
      out.push_back(tmpl[i]);
    }
  }
  return out;
}

// Joins the project and the kind's key segments with '/', so project "p" with keys "db" and
// "users" gives "p/db/users". A missing segment leaves an empty part. Apply, remove and
// addInternal must all build keys here, or they would miss each other's entries.
std::string storeKey(const Kind& kind, const json& segments) {
  std::string key = segments.value("project", "");
  for (auto name : kind.keys) key += "/" + segments.value(std::string(name), "");
  return key;
}

void addExtras(const Kind& kind, const json& segments, json& item) {
  if (!item.is_object()) return;
  for (const auto& extra : kind.extras)
    item[std::string(extra.field)] = fill(extra.value, segments);
}

// An absent, empty or "*" parameter does not restrict anything. Otherwise the item must hold the
// field as an equal string, so an item lacking the field, or one that is not an object, is
// dropped.
bool passesFilters(const Kind& kind, const Call& call, const json& item) {
  for (const auto& filter : kind.filters) {
    auto wanted = call.Param(std::string(filter.query));
    if (!wanted || wanted->empty() || *wanted == "*") continue;
    auto field = item.is_object() ? item.find(std::string(filter.field)) : item.end();
    if (field == item.end() || !field->is_string() || *field != *wanted) return false;
  }
  return true;
}

// Every database reports a few collections of its own; clients are expected to hide them.
void addInternal(const Kind& kind, const json& resources, const std::string& project,
                 std::set<std::string>& present, json& items) {
  if (kind.internal.empty() || project == "*") return;
  // A set, because the same alias usually appears in several of the source kinds and must yield
  // its internal items once.
  std::set<std::string> aliases;
  for (std::string_view source : {"db-config", "db-rule", "db-schema", "db-prepared-query"}) {
    auto entries = resources.find(std::string(source));
    if (entries == resources.end()) continue;
    for (const auto& entry : *entries) {
      const auto& segments = entry["segments"];
      if (segments.value("project", "") == project && segments.contains("dbAlias")) {
        aliases.insert(segments["dbAlias"].get<std::string>());
      }
    }
  }
  for (const auto& alias : aliases) {
    for (auto col : kind.internal) {
      json segments = {{"project", project}, {"dbAlias", alias}, {"col", std::string(col)}};
      // A stored entry with the same key takes precedence over the built-in one and is already in
      // the output.
      if (present.contains(storeKey(kind, segments))) continue;
      json item = json::parse(kind.internalValue);
      addExtras(kind, segments, item);
      items.push_back(std::move(item));
    }
  }
}

void list(Store& store, const Kind& kind, const Segments& captured, const Call& call,
          httplib::Response& res) {
  // A list path without a {project} segment covers all projects, just like an explicit "*".
  std::string project = captured.contains("project") ? captured.at("project") : "*";
  json items = store.Read([&](const json& resources) {
    json out = json::array();
    std::set<std::string> present;
    auto entries = resources.find(std::string(kind.name));
    if (entries != resources.end()) {
      for (const auto& [key, entry] : entries->items()) {
        const auto& segments = entry["segments"];
        if (project != "*" && segments.value("project", "") != project) continue;
        // Recorded before the shape is looked at, so an entry counts as present even if it
        // contributes no routes.
        present.insert(key);
        // For this shape one stored entry holds many routes. They are flattened into separate
        // items, each given the extras of its group, and the filters below then apply per route.
        if (kind.shape == Shape::kRouteGroups) {
          const auto& routes =
              entry["value"].is_object() ? entry["value"].value("routes", json()) : json();
          if (!routes.is_array()) continue;
          for (json route : routes) {
            addExtras(kind, segments, route);
            out.push_back(std::move(route));
          }
        } else {
          json item = entry["value"];
          addExtras(kind, segments, item);
          out.push_back(std::move(item));
        }
      }
    }
    addInternal(kind, resources, project, present, out);
    json filtered = json::array();
    for (auto& item : out) {
      if (passesFilters(kind, call, item)) filtered.push_back(std::move(item));
    }
    return filtered;
  });
  ReplyJson(res, 200, json{{"result", std::move(items)}});
}

void apply(Store& store, const Kind& kind, const Segments& captured, const httplib::Request& req,
           httplib::Response& res) {
  // Exceptions are turned off here, so bad input comes back as a discarded value and can be
  // answered with 400.
  json value = json::parse(req.body, nullptr, false);
  if (value.is_discarded()) return ReplyError(res, 400, "request body is not valid JSON");
  if (kind.shape != Shape::kSingleton && !value.is_object()) {
    return ReplyError(res, 400, std::string(kind.name) + " spec must be a JSON object");
  }
  if (kind.shape == Shape::kRouteGroups &&
      (!value.contains("routes") || !value["routes"].is_array())) {
    return ReplyError(res, 400, std::string(kind.name) + " spec must hold a routes list");
  }
  json segments(captured);
  std::string key = storeKey(kind, segments);
  // Posting an empty object is how a project's single config of a kind is removed.
  bool clears = kind.shape == Shape::kSingleton && value.is_object() && value.empty();
  auto saved = store.Update([&](json& resources) {
    json& entries = resources[std::string(kind.name)];
    // Indexing creates a null member the first time a kind is used; it has to be an object before
    // keys are set or erased.
    if (!entries.is_object()) entries = json::object();
    // Clearing a config that is not there returns false, which skips the save; the client still
    // gets the normal apply status.
    if (clears) return entries.erase(key) > 0;
    entries[key] = json{{"segments", segments}, {"value", std::move(value)}};
    return true;
  });
  if (!saved) return ReplyError(res, 500, "cannot save state: " + saved.error().message);
  ReplyJson(res, kind.applyStatus, json::object());
}

void remove(Store& store, const Kind& kind, const Segments& captured, httplib::Response& res) {
  json segments(captured);
  std::string key = storeKey(kind, segments);
  bool found = false;
  auto saved = store.Update([&](json& resources) {
    // Looks the kind up with find rather than by index, so a delete does not create empty kinds in
    // the state. Cascaded kinds are erased under the very same key, which works only where their
    // keys are built alike.
    auto eraseFrom = [&](std::string_view name) {
      auto entries = resources.find(std::string(name));
      if (entries != resources.end() && entries->erase(key) > 0) found = true;
    };
    eraseFrom(kind.name);
    for (auto other : kind.cascade) eraseFrom(other);
    if (kind.name == "project") {
      // A project takes everything configured inside it along.
      for (auto& [name, entries] : resources.items()) {
        for (auto it = entries.begin(); it != entries.end();) {
          if (it.value()["segments"].value("project", "") == key) {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
            // increments only when nothing was removed.
            it = entries.erase(it);
            found = true;
          } else {
            ++it;
          }
        }
      }
    }
    return found;
  });
  if (!saved) return ReplyError(res, 500, "cannot save state: " + saved.error().message);
  if (!found) return ReplyError(res, 404, std::string(kind.name) + " (" + key + ") not found");
  ReplyJson(res, 200, json::object());
}

}  // namespace

// Both sides must have the same number of parts. A braced part captures one non-empty segment and
// cannot span a slash; "/a/{id}" on "/a/7" gives id = "7".
std::optional<Segments> MatchPath(std::string_view pattern, std::string_view path) {
  auto want = split(pattern);
  auto got = split(path);
  if (want.size() != got.size()) return std::nullopt;
  Segments captured;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].starts_with('{') && want[i].ends_with('}')) {
      if (got[i].empty()) return std::nullopt;
      captured[std::string(want[i].substr(1, want[i].size() - 2))] = std::string(got[i]);
    } else if (want[i] != got[i]) {
      return std::nullopt;
    }
  }
  return captured;
}

// Uses call.method, not the method in the request, because the server may have rerouted a GET as
// PUT to get its body read.
bool HandleResource(Store& store, const Call& call, httplib::Response& res) {
  const std::string& method = call.method;
  const Kind* best = nullptr;
  Segments bestSegments;
  int bestLiterals = -1;
  for (const auto& kind : Kinds()) {
    static const std::string kNone;
    const std::string& pattern = method == "GET"      ? kind.listPath
                                 : method == "POST"   ? kind.applyPath
                                 : method == "DELETE" ? kind.deletePath
                                                      : kNone;
    // An empty pattern means the kind does not offer this method. Methods other than the three get
    // kNone for every kind, so the function returns false.
    if (pattern.empty()) continue;
    auto captured = MatchPath(pattern, call.req.path);
    // The most specific pattern wins: ".../ingress/global" over ".../ingress/{id}".
    if (captured && literalCount(pattern) > bestLiterals) {
      best = &kind;
      bestSegments = std::move(*captured);
      bestLiterals = literalCount(pattern);
    }
  }
  if (!best) return false;
  if (method == "GET") list(store, *best, bestSegments, call, res);
  if (method == "POST") apply(store, *best, bestSegments, call.req, res);
  if (method == "DELETE") remove(store, *best, bestSegments, res);
  return true;
}

}  // namespace vorlane::standin
