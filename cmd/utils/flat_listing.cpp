#include "cmd/utils/flat_listing.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "cmd/utils/held_text.h"
#include "lib/jsonscan/handoff.h"
#include "lib/yaml/yaml.h"

namespace vorlane::utils {

using jsonscan::Kind;

FlatWriter::FlatWriter(const FlatListing& listing) : listing_(listing) {
  yaml::EmitTextMember(api_, 0, "api", listing_.api);
  yaml::EmitTextMember(type_, 0, "type", listing_.type);
  type_ += "---\n";
  for (const auto& m : listing_.fromItem)
    if (m.remove) removed_.push_back(m.item);
  for (const auto& k : listing_.removeKeys) removed_.push_back(k);
  std::ranges::sort(removed_);
}

namespace {

// What an item holds at a key, as the skip rules see it.
struct Held {
  bool present = false;
  std::optional<std::string_view> text;  // set when it is a string
};

// The skip rules over one item, whichever form it has; `at` tells what it holds at a key.
template <class At>
bool skippedBy(const std::vector<SkipRule>& rules, const At& at) {
  for (const auto& rule : rules) {
    const Held held = at(rule.key);
    if (rule.strings.empty()
            ? !held.present
            : held.text && std::ranges::find(rule.strings, *held.text) != rule.strings.end())
      return true;
  }
  return false;
}

}  // namespace

bool SkipsItem(const std::vector<SkipRule>& rules, const nlohmann::json& item) {
  return skippedBy(rules, [&](const std::string& key) {
    auto it = item.find(key);
    if (it == item.end()) return Held{};
    if (!it->is_string()) return Held{true, std::nullopt};
    return Held{true, std::string_view(it->get_ref<const std::string&>())};
  });
}

const jsonscan::Member* FlatWriter::member(std::string_view key) const {
  auto it =
      std::lower_bound(members_.begin(), members_.end(), key,
                       [](const jsonscan::Member& a, std::string_view k) { return a.key < k; });
  return it == members_.end() || it->key != key ? nullptr : &*it;
}

bool FlatWriter::skipped(const jsonscan::Item& item) const {
  return skippedBy(listing_.skipIf, [&](const std::string& key) {
    const jsonscan::Member* m = member(key);
    if (m == nullptr) return Held{};
    const jsonscan::Token& t = item.tokens[m->value];
    if (t.kind != Kind::String) return Held{true, std::nullopt};
    return Held{true, item.Text(t)};
  });
}

Status FlatWriter::Append(std::string& out, const jsonscan::Item& item) {
  auto invalid = [&](const std::string& problem) {
    return Fail("invalid " + listing_.kind + " in the server's reply: " + problem);
  };
  if (item.tokens[0].kind != Kind::Object) return invalid("not an object");
  members_.clear();
  jsonscan::SortedMembers(item, 0, members_);
  if (skipped(item)) return Ok();
  meta_.clear();
  for (const auto& [key, value] : listing_.meta) meta_.emplace_back(key, value);
  for (const auto& m : listing_.fromItem) {
    const jsonscan::Member* it = member(m.item);
    if (it == nullptr || item.tokens[it->value].kind != Kind::String)
      return invalid("\"" + m.item + "\" is not a string");
    std::string_view value = item.Text(item.tokens[it->value]);
    auto same =
        std::find_if(meta_.begin(), meta_.end(), [&](const auto& e) { return e.first == m.meta; });
    if (same != meta_.end()) {
      same->second = value;
    } else {
      meta_.emplace_back(m.meta, value);
    }
  }
  std::sort(meta_.begin(), meta_.end());
  // The members in the order the object's sorted keys give: api, meta, spec, type.
  out += api_;
  if (meta_.empty()) {
    out += "meta: null\n";
  } else {
    out += "meta:\n";
    for (const auto& [key, value] : meta_) yaml::EmitTextMember(out, 2, key, value);
  }
  const size_t specAt = out.size();
  out += "spec:\n";
  bool any = false;
  // Both in byte order: the removed keys are passed over in one walk.
  auto next = removed_.begin();
  for (const auto& m : members_) {
    while (next != removed_.end() && *next < m.key) ++next;
    if (next != removed_.end() && *next == m.key) continue;
    spec_.Member(out, 2, m, item);
    any = true;
  }
  if (!any) {
    out.resize(specAt);
    out += "spec: {}\n";
  }
  out += type_;
  return Ok();
}

std::optional<Status> PrintFlatListing(const FlatListing& listing,
                                       const transport::Params& params) {
  HeldText held;
  auto read = [&](const std::function<std::string_view()>& next, bool* bodyFault) -> Status {
    // The items are read and written as YAML on threads of their own while the next ones
    // are bounded.
    jsonscan::Handoff writing(
        [&listing]() -> jsonscan::Handoff::Writer {
          auto writer = std::make_shared<FlatWriter>(listing);
          return [writer](const jsonscan::Item& item, std::string& out) {
            return writer->Append(out, item);
          };
        },
        [&held](std::string& text) -> Status { return held.Add(text); });
    // An item that cannot be written comes before whatever the reading met after it.
    return jsonscan::WriteEachItem(next, "result", writing, bodyFault);
  };
  auto st = transport::Client().MakeHTTPRequestBody("GET", listing.path, params, read);
  if (!st) return std::nullopt;
  if (!*st) return st;
  return held.WriteToStdout();
}

}  // namespace vorlane::utils
