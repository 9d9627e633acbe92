#include "cmd/modules/resource.h"

#include "cmd/utils/default_project.h"
#include "cmd/utils/filter/filter.h"
#include "cmd/utils/flat_listing.h"
#include "cmd/utils/log.h"
#include "cmd/utils/spec_file.h"
#include "lib/http/url.h"

namespace vorlane::modules {

using nlohmann::json;
using utils::LogDebug;
using utils::LogError;

// Copies the template and swaps in known names in one pass. Inserted values are not scanned again,
// so a value containing braces cannot trigger another substitution. With only project=demo given,
// "/p/{project}/s/{id}" becomes "/p/demo/s/{id}": unknown placeholders stay as written.
std::string FillPath(const std::string& tmpl, const std::map<std::string, std::string>& values) {
  std::string out;
  out.reserve(tmpl.size() + 32);
  for (size_t i = 0; i < tmpl.size();) {
    if (tmpl[i] == '{') {
      auto close = tmpl.find('}', i);
      if (close != std::string::npos) {
        auto it = values.find(tmpl.substr(i + 1, close - i - 1));
        if (it != values.end()) {
          // "*" (every resource) is legal in a segment and names no other endpoint.
          out += it->second == "*" ? it->second : http::PathEscape(it->second);
          i = close + 1;
          continue;
        }
      }
    }
    // Reached for ordinary characters and for a brace that opens no known name. Only that one
    // character is copied, so the scan can still match just after it: "{{project}" yields "{demo".
    out += tmpl[i++];
  }
  return out;
}

Status StreamItems(const std::string& path, const Filter& filter,
                   const transport::ItemSink& onItem) {
  return transport::Client().MakeHTTPRequestEach("GET", path, filter, onItem);
}

Result<std::vector<json>> FetchItems(const std::string& path, const Filter& filter) {
  std::vector<json> items;
  // The caller gets the whole list or an error; items gathered before a failure are dropped.
  VORLANE_TRY(StreamItems(path, filter, [&](json&& item) {
    items.push_back(std::move(item));
    return Ok();
  }));
  return items;
}

// The object test comes first so that a reply item of the wrong shape gets its own message. An
// empty string is accepted, while a missing key, null or a number fails.
Result<std::string> ItemString(const json& item, const std::string& key, const std::string& kind) {
  if (!item.is_object()) return Fail("invalid " + kind + " in the server's reply: not an object");
  auto it = item.find(key);
  if (it == item.end() || !it->is_string())
    return Fail("invalid " + kind + " in the server's reply: \"" + key + "\" is not a string");
  return it->get<std::string>();
}

Result<Objects> CollectObjects(const std::function<Status(const ObjectSink& sink)>& listing) {
  Objects out;
  VORLANE_TRY(listing([&](SpecObject&& object) {
    out.push_back(std::move(object));
    return Ok();
  }));
  return out;
}

// Has the signature of FetchSpec::list, so a table can name it there. It reads only listPath and
// api from the table: meta, removeKeys, skip and spec have no effect on this route.
Status ListSingletons(const FetchSpec& spec, const std::string& project, const std::string& type,
                      const Filter& filter, const ObjectSink& sink) {
  return StreamItems(FillPath(spec.listPath, {{"project", project}}), filter, [&](json&& item) {
    return sink(SpecObject{spec.api, type, {{"project", project}, {"id", type}}, std::move(item)});
  });
}

namespace {

// One reply item as the kind's object; nullopt for an item the kind leaves out.
Result<std::optional<SpecObject>> itemObject(const FetchSpec& spec, const std::string& project,
                                             const std::string& type, json&& item) {
  if (!item.is_object())
    return Fail("invalid " + spec.kind + " in the server's reply: not an object");
  if (utils::SkipsItem(spec.skipIf, item) || (spec.skip && spec.skip(item))) return std::nullopt;
  SpecObject obj;
  obj.API = spec.api;
  obj.Type = type;
  obj.Meta["project"] = project;
  for (const auto& key : spec.meta) {
    const std::string& itemKey = key.item.empty() ? key.meta : key.item;
    auto value = ItemString(item, itemKey, spec.kind);
    if (!value) return Fail(value.error());
    obj.Meta[key.meta] = std::move(*value);
    if (key.remove) item.erase(itemKey);
  }
  for (const auto& k : spec.removeKeys) item.erase(k);
  if (spec.spec) {
    auto built = spec.spec(std::move(item));
    if (!built) return Fail(built.error());
    obj.Spec = std::move(*built);
  } else {
    obj.Spec = std::move(item);
  }
  return obj;
}

}  // namespace

Status StreamObjects(const FetchSpec& spec, const std::string& project, const std::string& type,
                     const Filter& filter, const ObjectSink& sink) {
  if (spec.list) {
    // A kind's own listing replaces fetching and shaping, but finish is still applied here by
    // wrapping the sink; the listing must not call it as well.
    if (!spec.finish) return spec.list(spec, project, type, filter, sink);
    return spec.list(spec, project, type, filter, [&](SpecObject&& o) {
      spec.finish(o);
      return sink(std::move(o));
    });
  }
  return StreamItems(
      FillPath(spec.listPath, {{"project", project}}), filter, [&](json&& item) -> Status {
        VORLANE_TRY_ASSIGN(auto obj, itemObject(spec, project, type, std::move(item)));
        // A skipped item reports success, since a failure would end the listing.
        if (!obj) return Ok();
        if (spec.finish) spec.finish(*obj);
        return sink(std::move(*obj));
      });
}

std::optional<Status> PrintFlatObjects(const FetchSpec& spec, const std::string& project,
                                       const std::string& type, const Filter& filter) {
  if (spec.list || spec.skip || spec.spec || spec.finish) return std::nullopt;
  utils::FlatListing listing{.path = FillPath(spec.listPath, {{"project", project}}),
                             .kind = spec.kind,
                             .api = spec.api,
                             .type = type,
                             .meta = {{"project", project}},
                             .removeKeys = spec.removeKeys,
                             .skipIf = spec.skipIf};
  for (const auto& key : spec.meta)
    listing.fromItem.push_back({key.meta, key.item.empty() ? key.meta : key.item, key.remove});
  return utils::PrintFlatListing(listing, filter);
}

Result<Objects> FetchObjects(const FetchSpec& spec, const std::string& project,
                             const std::string& type, const Filter& filter) {
  return CollectObjects(
      [&](const ObjectSink& sink) { return StreamObjects(spec, project, type, filter, sink); });
}

// Whatever error the lookup gave is replaced by this one fixed message.
Result<std::string> RequireProject() {
  auto project = utils::GetProjectID();
  if (!project) return Fail(LogError("Project not specified in flag"));
  return *project;
}

Status SendRequest(const std::string& method, const std::string& path,
                   const transport::Params& params) {
  json reply;
  return transport::Client().MakeHTTPRequest(method, path, params, &reply);
}

// Lists the candidates, lets the user choose one, then sends the DELETE; a failure in either
// earlier step returns before any request to delete. With parentKey "serviceId", parent "s1" and
// idKey "roleId", the filter is serviceId=s1, roleId=*.
Status DeleteChosen(const ChooserDelete& spec, const std::string& project,
                    const std::string& parent, const std::string& prefix) {
  Filter filter;
  if (!spec.parentKey.empty()) {
    filter[spec.parentKey] = parent;
    filter[spec.idKey] = "*";
  } else if (spec.wildcardWithoutParent) {
    filter[spec.idKey] = "*";
  }
  auto objects = spec.fetcher(project, spec.type, filter);
  if (!objects) return Fail(objects.error());
  std::vector<std::string> ids;
  for (const auto& o : *objects) {
    auto it = o.Meta.find(spec.idKey);
    ids.push_back(it == o.Meta.end() ? "" : it->second);
  }
  auto chosen = filter::DeleteOptions(prefix, ids);
  if (!chosen) return Fail(chosen.error());
  // These names must match the placeholders of deletePath, as FillPath leaves an unmatched one in
  // the path.
  std::map<std::string, std::string> values{{"project", project}, {spec.idKey, *chosen}};
  if (!spec.parentKey.empty()) values[spec.parentKey] = parent;
  transport::Params query = spec.query ? spec.query(parent, *chosen) : transport::Params{};
  return SendRequest("DELETE", FillPath(spec.deletePath, values), query);
}

Deleter MakeChooserDeleter(ChooserDelete spec) {
  // The closure owns the table, so the deleter can outlive the caller's spec.
  return [spec = std::move(spec)](const std::string& project, const std::string& parent,
                                  const std::string& prefix) {
    return DeleteChosen(spec, project, parent, prefix);
  };
}

cli::CompletionFunc MetaCompletion(Fetcher fetcher, std::string type, std::string key1,
                                   std::string key2) {
  // Captures by copy because the completion runs long after this function has returned. Problems
  // are logged at debug level and give an empty list, not an error.
  return [=](cli::Command&, const std::vector<std::string>& args, const std::string&) {
    cli::Completions out;
    auto project = utils::GetProjectID();
    if (!project) {
      LogDebug("Project not specified in flag");
      return out;
    }
    std::string key = key1;
    if (!key2.empty()) {
      // With two keys, the first argument only moves the offer on to key2; it does not narrow the
      // fetch. Two or more arguments return before any request is made.
      if (args.size() >= 2) return out;
      if (args.size() == 1) key = key2;
    }
    auto objects = fetcher(*project, type, {});
    if (!objects) {
      LogDebug("Unable to fetch the resources for completion",
               {{"error", objects.error().message}});
      return out;
    }
    for (const auto& o : *objects) {
      auto it = o.Meta.find(key);
      if (it != o.Meta.end()) out.values.push_back(it->second);
    }
    return out;
  };
}

}  // namespace vorlane::modules
