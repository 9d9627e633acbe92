/*
 * Keeps all objects in one sorted map and records each change in a bounded history that watches
 * read. Public calls take the mutex, and most first run tickLocked to remove namespaces whose time
 * is up; the Locked methods expect the mutex to be held already. A change raises resourceVersion_,
 * updates the map and then calls emitLocked, which appends to the history, wakes waiting watches
 * and runs the reactor. That order matters, because the event takes its version from the counter
 * and the reactor looks at the map.
 */
#include "tools/kube-standin/store.h"

#include <cstdio>
#include <ctime>

#include "tools/kube-standin/base64.h"
#include "tools/kube-standin/defaults.h"
#include "tools/kube-standin/validate.h"

namespace vorlane::kubestandin {

using nlohmann::json;

namespace {

// Each event holds a full copy of its object, so the history needs a bound; event 20001 pushes out
// the oldest.
constexpr size_t kHistory = 20000;

// UTC to the second; the text is 20 characters, which fits the buffer with its terminator.
std::string nowText() {
  std::time_t t = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  return buf;
}

// List and Delete recognise namespaces by comparing addresses with this entry, so callers must
// pass the Kind that FindKind returns and not a copy of it.
const Kind& namespaceKind() { return *FindKind("", "v1", "namespaces"); }

std::string nameOf(const json& object) { return object["metadata"].value("name", ""); }
std::string namespaceOf(const json& object) { return object["metadata"].value("namespace", ""); }

// Whether anything beside metadata and status changed (the generation counts those).
bool specChanged(const json& before, const json& after) {
  // Works on copies, since the erasing below must not touch the stored object.
  json a = before, b = after;
  for (json* o : {&a, &b}) {
    o->erase("metadata");
    o->erase("status");
  }
  return a != b;
}

}  // namespace

std::string Store::key(const Kind& kind, const std::string& ns, const std::string& name) {
  return prefix(kind, ns) + name;
}

// The newline closes each part, so a scan of namespace "prod" does not run into "prod2".
// Deployment "web" in "prod" has the key "apps/deployments\nprod\nweb"; without a namespace the
// prefix covers the resource in all of them.
std::string Store::prefix(const Kind& kind, const std::string& ns) {
  std::string p = kind.group + "/" + kind.resource + "\n";
  return ns.empty() ? p : p + ns + "\n";
}

// The caller must have raised resourceVersion_ for this change first; EventsAfter depends on the
// history being in rising version order.
void Store::emitLocked(const std::string& type, const Kind& kind, const json& object) {
  history_.push_back({resourceVersion_, type, &kind, object});
  if (history_.size() > kHistory) {
    // A watch that starts at the dropped event's own version still finds everything after it, so
    // that version remains acceptable to Retains.
    compactedAt_ = history_.front().resourceVersion;
    history_.pop_front();
  }
  changed_.notify_all();
  // Controllers react to the change; their own changes do not nest deeper.
  if (reactor_ && reacting_ < 8) {
    // Counts how deep reactions are nested. At depth 8 a change is still stored and recorded, but
    // the reactor is not run for it. The reactor is called with the mutex held, so it has to use
    // the Locked methods; a public one would lock the same mutex again.
    ++reacting_;
    reactor_(*this, history_.back());
    --reacting_;
  }
}

Result Store::Create(const Kind& kind, const std::string& ns, json object) {
  std::lock_guard lock(mutex_);
  tickLocked();
  return createLocked(kind, ns, std::move(object));
}

// Checks come first and the counters move only after them, so a refused object uses up neither a
// uid nor a version.
Result Store::createLocked(const Kind& kind, const std::string& ns, json object) {
  if (!object.is_object()) return std::unexpected(BadRequest("the body is not an object"));
  // Indexing adds a null entry when metadata is missing, which the next line turns into an object.
  // The reference stays valid while other keys are added, because the json object is a std::map.
  json& meta = object["metadata"];
  if (!meta.is_object()) meta = json::object();
  if (kind.namespaced) {
    // A missing or empty namespace takes the one of the request; a body naming "dev" sent to
    // "prod" is refused.
    if (!meta.value("namespace", ns).empty() && meta.value("namespace", ns) != ns)
      return std::unexpected(
          BadRequest("the namespace of the provided object does not match the namespace sent on "
                     "the request"));
    // Must come before the status lookup below, where operator[] would insert an empty entry for
    // an unknown namespace.
    if (!objects_.contains(key(namespaceKind(), "", ns)))
      return std::unexpected(NotFound("", "namespaces", ns));
    // A namespace can be terminating through a running timer or through its phase alone, as when
    // SeedNamespaces sets it, so both are tested.
    if (terminatingUntil_.contains(ns) ||
        objects_[key(namespaceKind(), "", ns)].object["status"].value("phase", "") == "Terminating")
      return std::unexpected(MakeFailure(
          403, "Forbidden",
          kind.resource + " \"" + nameOf(object) + "\" is forbidden: unable to create new " +
              "content in namespace " + ns + " because it is being terminated",
          {{"name", nameOf(object)}, {"kind", kind.resource}}));
    meta["namespace"] = ns;
  } else {
    meta.erase("namespace");
  }
  // The suffix is five hex digits derived from the current version: at version 1000, "web-"
  // becomes "web-35b68". An explicit name wins over generateName. This has to precede Validate,
  // which rejects an empty name.
  if (meta.value("name", "").empty() && !meta.value("generateName", "").empty()) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%05lx", (resourceVersion_ * 2654435761L) & 0xfffff);
    meta["name"] = meta["generateName"].get<std::string>() + suffix;
  }
  if (auto invalid = Validate(kind, object)) return std::unexpected(*invalid);
  std::string k = key(kind, ns, nameOf(object));
  if (objects_.contains(k))
    return std::unexpected(AlreadyExists(kind.group, kind.resource, nameOf(object)));
  object["apiVersion"] = kind.apiVersion();
  object["kind"] = kind.kind;
  char uid[40];
  long n = ++uids_;
  // Lays the counter out in UUID form, 36 characters; the first object gets
  // 5a1d0001-0000-4001-8007-00009e3779b1. The first two groups hold the low 32 bits of the
  // counter, which keeps the uids distinct.
  std::snprintf(uid, sizeof uid, "5a1d%04lx-%04lx-4%03lx-8%03lx-%012lx", n & 0xffff,
                (n >> 16) & 0xffff, n & 0xfff, (n * 7) & 0xfff, n * 2654435761L & 0xffffffffffffL);
  meta["uid"] = uid;
  meta["resourceVersion"] = std::to_string(++resourceVersion_);
  meta["creationTimestamp"] = nowText();
  // Only the workload kinds outside the core group count generations.
  if (!kind.group.empty())
    meta["generation"] = 1;
  else
    meta.erase("generation");
  meta.erase("deletionTimestamp");
  // A status sent with a create is dropped; whatever the new object starts with comes from
  // ApplyDefaults.
  if (kind.hasStatus) object.erase("status");
  ApplyDefaults(kind, object, n);
  objects_[k] = {&kind, object};
  // The reactor may change the stored object during this call; the reply is still the object as it
  // was created.
  emitLocked("ADDED", kind, object);
  return object;
}

Result Store::Get(const Kind& kind, const std::string& ns, const std::string& name) {
  std::lock_guard lock(mutex_);
  tickLocked();
  auto it = objects_.find(key(kind, ns, name));
  if (it == objects_.end()) return std::unexpected(NotFound(kind.group, kind.resource, name));
  return it->second.object;
}

Result Store::List(const Kind& kind, const ListOptions& options) {
  std::lock_guard lock(mutex_);
  tickLocked();
  if (&kind == &namespaceKind()) {
    // A lingering namespace shows in its remaining lists, then it is gone.
    for (auto it = lingering_.begin(); it != lingering_.end();) {
      // The count is the number of lists that still show the namespace: with 2, two lists include
      // it and the third removes it before collecting items.
      if (it->second-- > 0) {
        ++it;
        continue;
      }
      std::string name = it->first;
      it = lingering_.erase(it);
      removeNamespaceLocked(name);
    }
  }
  std::string p = prefix(kind, options.ns);
  json items = json::array();
  std::string next;
  // The token is the encoded key of the last item sent, so the next page starts just past it even
  // if that object has since been deleted. A token that does not decode starts from the beginning.
  auto it = options.continueToken.empty()
                ? objects_.lower_bound(p)
                : objects_.upper_bound(DecodeBase64(options.continueToken).value_or(p));
  long remaining = 0;
  for (; it != objects_.end() && it->first.starts_with(p); ++it) {
    const json& o = it->second.object;
    if (options.labels && !options.labels->Matches(o)) continue;
    if (options.fields && !options.fields->Matches(o)) continue;
    // The scan goes on past the limit only to count: limit 2 with five matches returns two items
    // and a remaining count of 3.
    if (options.limit > 0 && static_cast<long>(items.size()) >= options.limit) {
      ++remaining;
      continue;
    }
    // Items go out without kind and apiVersion, which the list itself implies; ServeWatch puts
    // them back.
    json item = o;
    item.erase("kind");
    item.erase("apiVersion");
    items.push_back(item);
    next = it->first;
  }
  json meta = {{"resourceVersion", std::to_string(resourceVersion_)}};
  if (remaining > 0) {
    meta["continue"] = EncodeBase64(next);
    meta["remainingItemCount"] = remaining;
  }
  return json{{"kind", kind.kind + "List"},
              {"apiVersion", kind.apiVersion()},
              {"metadata", meta},
              {"items", items}};
}

// Shared end of Update and Modify. With statusOnly, everything but the status is ignored;
// otherwise the new object replaces the old one, except for the metadata the server owns and, for
// kinds with a status, the status.
Result Store::storeLocked(const Kind& kind, const json& old, json object, bool statusOnly) {
  if (!object.is_object()) return std::unexpected(BadRequest("the body is not an object"));
  json merged = old;
  if (statusOnly) {
    merged["status"] = object.value("status", json::object());
  } else {
    merged = object;
    json meta = object.value("metadata", json::object());
    if (!meta.is_object()) meta = json::object();
    // The server owns these.
    for (const char* owned :
         {"uid", "creationTimestamp", "generation", "namespace", "name", "deletionTimestamp"}) {
      // A value the client sends for these is overwritten, or erased if the stored object has
      // none.
      if (old["metadata"].contains(owned))
        meta[owned] = old["metadata"][owned];
      else
        meta.erase(owned);
    }
    merged["metadata"] = meta;
    merged["apiVersion"] = kind.apiVersion();
    merged["kind"] = kind.kind;
    if (kind.hasStatus) {
      if (old.contains("status"))
        merged["status"] = old["status"];
      else
        merged.erase("status");
    }
    // Defaults are applied before validation and comparison, so both see the Secret in its
    // defaulted form.
    if (kind.kind == "Secret") {
      json defaulted = merged;
      ApplyDefaults(kind, defaulted, 0);
      merged = defaulted;
    }
    if (auto invalid = Validate(kind, merged)) return std::unexpected(*invalid);
    // Label or annotation edits leave the generation alone; a change outside metadata and status
    // takes it from 1 to 2.
    if (!kind.group.empty() && specChanged(old, merged))
      merged["metadata"]["generation"] = old["metadata"].value("generation", 1) + 1;
  }
  // An object equal to the stored one, resourceVersion included, causes no new version and no
  // event.
  if (merged == old) return old;
  merged["metadata"]["resourceVersion"] = std::to_string(++resourceVersion_);
  objects_[key(kind, namespaceOf(old), nameOf(old))] = {&kind, merged};
  emitLocked("MODIFIED", kind, merged);
  return merged;
}

Result Store::Update(const Kind& kind, const std::string& ns, const std::string& name, json object,
                     bool statusOnly) {
  std::lock_guard lock(mutex_);
  tickLocked();
  auto it = objects_.find(key(kind, ns, name));
  if (it == objects_.end()) return std::unexpected(NotFound(kind.group, kind.resource, name));
  std::string wanted;
  if (object.is_object() && object.contains("metadata") && object["metadata"].is_object())
    wanted = object["metadata"].value("resourceVersion", "");
  // Compared as text for equality only. Without a version in the body the last writer wins.
  if (!wanted.empty() && wanted != it->second.object["metadata"].value("resourceVersion", ""))
    return std::unexpected(Conflict(kind.group, kind.resource, name));
  if (object.is_object() && object.contains("metadata") &&
      object["metadata"].value("name", name) != name)
    return std::unexpected(BadRequest("the name of the object (" +
                                      object["metadata"].value("name", "") +
                                      ") does not match the name on the URL (" + name + ")"));
  return storeLocked(kind, it->second.object, std::move(object), statusOnly);
}

Result Store::Modify(const Kind& kind, const std::string& ns, const std::string& name,
                     const std::function<json(const json&)>& change, bool statusOnly) {
  std::lock_guard lock(mutex_);
  tickLocked();
  auto it = objects_.find(key(kind, ns, name));
  if (it == objects_.end()) return std::unexpected(NotFound(kind.group, kind.resource, name));
  // Runs under the mutex, so the callback must not call the store's public methods. It starts from
  // the stored object, so the version check below fails only if the change itself sets a different
  // resourceVersion.
  json changed = change(it->second.object);
  if (changed.is_object() && changed.contains("metadata") && changed["metadata"].is_object()) {
    std::string wanted = changed["metadata"].value("resourceVersion", "");
    if (!wanted.empty() && wanted != it->second.object["metadata"].value("resourceVersion", ""))
      return std::unexpected(Conflict(kind.group, kind.resource, name));
  }
  return storeLocked(kind, it->second.object, std::move(changed), statusOnly);
}

// Returns keys rather than iterators, since the caller erases entries while going through them. A
// key may appear twice; removeLocked ignores one that is already gone.
std::vector<std::string> Store::ownedBy(const std::string& uid) const {
  std::vector<std::string> out;
  for (const auto& [k, held] : objects_)
    for (const auto& ref : held.object["metadata"].value("ownerReferences", json::array()))
      if (ref.value("uid", "") == uid) out.push_back(k);
  return out;
}

// Any policy but "Orphan" also removes the dependants, and theirs in turn: if A owns B and B owns
// C, the DELETED events come in the order A, B, C.
void Store::removeLocked(const std::string& k, const std::string& propagationPolicy) {
  auto it = objects_.find(k);
  if (it == objects_.end()) return;
  // The copy outlives the erase; the event and the search for dependants need it.
  Held held = it->second;
  objects_.erase(it);
  held.object["metadata"]["resourceVersion"] = std::to_string(++resourceVersion_);
  emitLocked("DELETED", *held.kind, held.object);
  if (propagationPolicy == "Orphan") return;
  for (const auto& owned : ownedBy(held.object["metadata"].value("uid", "")))
    removeLocked(owned, "Background");
}

// Collects the keys before removing anything, as removal changes the map. The contents go first
// and the namespace last, so watches see its DELETED event after theirs.
void Store::removeNamespaceLocked(const std::string& name) {
  terminatingUntil_.erase(name);
  lingering_.erase(name);
  std::vector<std::string> contents;
  for (const auto& [k, held] : objects_)
    if (held.kind->namespaced && namespaceOf(held.object) == name) contents.push_back(k);
  for (const auto& k : contents) removeLocked(k, "Orphan");
  removeLocked(key(namespaceKind(), "", name), "Orphan");
}

Result Store::Delete(const Kind& kind, const std::string& ns, const std::string& name,
                     const std::string& propagationPolicy) {
  std::lock_guard lock(mutex_);
  tickLocked();
  std::string k = key(kind, ns, name);
  auto it = objects_.find(k);
  if (it == objects_.end()) return std::unexpected(NotFound(kind.group, kind.resource, name));
  json object = it->second.object;
  if (&kind == &namespaceKind()) {
    // The namespace stays for now and the reply is the object itself instead of a Success status.
    // A lingering one gets no timer, because its end is counted in lists.
    if (terminating_.count() > 0 || lingering_.contains(name)) {
      if (!lingering_.contains(name)) terminatingUntil_[name] = Clock::now() + terminating_;
      // A repeated delete raises no version and emits no second event.
      if (object["status"].value("phase", "") != "Terminating") {
        object["metadata"]["deletionTimestamp"] = nowText();
        object["status"]["phase"] = "Terminating";
        object["metadata"]["resourceVersion"] = std::to_string(++resourceVersion_);
        it->second.object = object;
        emitLocked("MODIFIED", kind, object);
      }
      return object;
    }
    removeNamespaceLocked(name);
  } else {
    removeLocked(k, propagationPolicy);
  }
  return json{
      {"kind", "Status"},
      {"apiVersion", "v1"},
      {"metadata", json::object()},
      {"status", "Success"},
      {"details", {{"name", name}, {"kind", kind.resource}, {"uid", object["metadata"]["uid"]}}}};
}

// Expiry has no thread of its own; it happens when a call comes in. Names are gathered first
// because removing a namespace erases its timer from the map being read.
void Store::tickLocked() {
  auto now = Clock::now();
  std::vector<std::string> done;
  for (const auto& [name, until] : terminatingUntil_)
    if (until <= now) done.push_back(name);
  for (const auto& name : done) removeNamespaceLocked(name);
}

long Store::ResourceVersion() {
  std::lock_guard lock(mutex_);
  return resourceVersion_;
}

// Waiting releases the mutex, so other calls can make the change being waited for. On timeout the
// result is empty.
std::vector<Event> Store::EventsAfter(long resourceVersion, Clock::time_point until) {
  std::unique_lock lock(mutex_);
  tickLocked();
  changed_.wait_until(lock, until, [&] {
    return !history_.empty() && history_.back().resourceVersion > resourceVersion;
  });
  std::vector<Event> out;
  // Walks back from the newest event and stops at the first one already seen, so the cost follows
  // the number of new events and not the length of the history.
  for (auto it = history_.rbegin(); it != history_.rend() && it->resourceVersion > resourceVersion;
       ++it)
    out.insert(out.begin(), *it);
  return out;
}

bool Store::Retains(long resourceVersion) {
  std::lock_guard lock(mutex_);
  return resourceVersion >= compactedAt_;
}

// After compacting at version 1040, a watch from 1040 may start and one from 1039 may not.
void Store::Compact() {
  std::lock_guard lock(mutex_);
  history_.clear();
  compactedAt_ = resourceVersion_;
}

// Entries are plain names or objects with name, phase and lists.
void Store::SeedNamespaces(const json& namespaces) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& ns : namespaces) {
    std::string name = ns.is_string() ? ns.get<std::string>() : ns.value("name", "");
    names.push_back(name);
    std::string k = key(namespaceKind(), "", name);
    if (!objects_.contains(k)) createLocked(namespaceKind(), "", {{"metadata", {{"name", name}}}});
    if (ns.is_object() && ns.contains("lists"))
      lingering_[name] = ns["lists"].get<long>();
    else
      lingering_.erase(name);
    std::string phase = ns.is_object() ? ns.value("phase", "Active") : "Active";
    auto it = objects_.find(k);
    // The lookup also covers a create that was refused, in which case there is nothing to update.
    if (it != objects_.end() && it->second.object["status"].value("phase", "") != phase) {
      json& o = it->second.object;
      o["status"]["phase"] = phase;
      if (phase == "Terminating") o["metadata"]["deletionTimestamp"] = nowText();
      o["metadata"]["resourceVersion"] = std::to_string(++resourceVersion_);
      emitLocked("MODIFIED", namespaceKind(), o);
    }
  }
  // Only namespaces from the previous seeding are candidates, so those made through Create are
  // left alone.
  for (const auto& old : seeded_)
    if (std::find(names.begin(), names.end(), old) == names.end()) removeNamespaceLocked(old);
  seeded_ = names;
}

// Applies to later deletes; timers already running keep their end.
void Store::SetTerminating(std::chrono::milliseconds time) {
  std::lock_guard lock(mutex_);
  terminating_ = time;
}

}  // namespace vorlane::kubestandin
