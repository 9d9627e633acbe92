#include "cmd/modules/kind.h"

namespace vorlane::modules {

// Returns a reference into the row, valid as long as the row is.
const std::string& GenerateApi(const Kind& kind) {
  return kind.generate.api.empty() ? kind.fetch.api : kind.generate.api;
}

// The type comes from the generate part and may differ from the get type: the ingress route row
// has "ingress-routes" here and "ingress-route" there.
SpecObject MakeObject(const Kind& kind, std::map<std::string, std::string> meta,
                      nlohmann::json spec) {
  return SpecObject{GenerateApi(kind), kind.generate.type, std::move(meta), std::move(spec)};
}

Result<Objects> FetchKind(const Kind& kind, const std::string& project, const std::string& type,
                          const Filter& filter) {
  return FetchObjects(kind.fetch, project, type, filter);
}

Status StreamKind(const Kind& kind, const std::string& project, const std::string& type,
                  const Filter& filter, const ObjectSink& sink) {
  return StreamObjects(kind.fetch, project, type, filter, sink);
}

Fetcher KindFetcher(const Kind& kind) {
  return [&kind](const std::string& project, const std::string& type, const Filter& filter) {
    return FetchKind(kind, project, type, filter);
  };
}

cli::CompletionFunc KindCompletion(const Kind& kind) {
  // A row's own completion wins, even where ArgRule::None would give none.
  if (kind.completion) return kind.completion;
  switch (kind.get.args) {
    case ArgRule::None:
      return nullptr;
    case ArgRule::One:
      return MetaCompletion(KindFetcher(kind), kind.get.type, kind.get.key1);
    case ArgRule::TwoLevel:
      return MetaCompletion(KindFetcher(kind), kind.get.type, kind.get.key1, kind.get.key2);
  }
  return nullptr;
}

ChooserDelete KindChooser(const Kind& kind) {
  const auto& d = kind.deleteBy;
  ChooserDelete c;
  c.fetcher = KindFetcher(kind);
  c.type = kind.get.type;
  if (kind.del.args == DeleteArgs::Parent) {
    c.parentKey = kind.get.key1;
    c.idKey = kind.get.key2;
  } else {
    c.idKey = kind.get.key1;
  }
  c.wildcardWithoutParent = d.wildcardWithoutParent;
  c.deletePath = d.path.empty() ? GenerateApi(kind) : d.path;
  if (d.queryKeys) {
    // Copies the keys, because c is local and gone by the time the query is built. With parentKey
    // "service" and idKey "version", the call ("a", "b") gives service=a and version=b; without a
    // parentKey only the id is named.
    c.query = [parentKey = c.parentKey, idKey = c.idKey](const std::string& parent,
                                                         const std::string& id) {
      transport::Params query{{idKey, id}};
      if (!parentKey.empty()) query[parentKey] = parent;
      return query;
    };
  }
  return c;
}

Status DeleteKind(const Kind& kind, const std::string& project, const std::string& parent,
                  const std::string& prefix) {
  // A deleter set by the row bypasses deleteBy entirely.
  if (kind.del.deleter) return kind.del.deleter(project, parent, prefix);
  const auto& d = kind.deleteBy;
  if (d.mode == Kind::DeleteMode::Reset) {
    std::map<std::string, std::string> values{{"project", project}};
    // For Let's Encrypt the resetId "letsencrypt" makes the posted path end in
    // "/config/letsencrypt". A path without {id} leaves resetId empty.
    if (!d.resetId.empty()) values["id"] = d.resetId;
    return SendRequest("POST", FillPath(d.path.empty() ? GenerateApi(kind) : d.path, values));
  }
  return DeleteChosen(KindChooser(kind), project, parent, prefix);
}

GetCommand KindGetCommand(const Kind& kind) {
  GetCommand g = kind.get;
  g.fetcher = KindFetcher(kind);
  if (!g.streamer && !g.flat) {
    g.flat = [&kind](const std::string& project, const std::string& type, const Filter& filter) {
      return PrintFlatObjects(kind.fetch, project, type, filter);
    };
  }
  if (!g.streamer) {
    g.streamer = [&kind](const std::string& project, const std::string& type, const Filter& filter,
                         const ObjectSink& sink) {
      return StreamKind(kind, project, type, filter, sink);
    };
  }
  g.completion = KindCompletion(kind);
  return g;
}

GenerateCommand KindGenerateCommand(const Kind& kind) { return kind.generate; }

DeleteCommand KindDeleteCommand(const Kind& kind) {
  DeleteCommand d = kind.del;
  // Set on the copy only. DeleteKind tests the row's own deleter, so this wrapper does not end up
  // calling itself.
  d.deleter = [&kind](const std::string& project, const std::string& parent,
                      const std::string& prefix) {
    return DeleteKind(kind, project, parent, prefix);
  };
  d.completion = KindCompletion(kind);
  return d;
}

}  // namespace vorlane::modules
