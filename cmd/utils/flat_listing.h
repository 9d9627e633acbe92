// Listings whose objects are the reply's items nearly as they are (meta taken out of the item,
// the rest its spec): their YAML is written straight from the reply's text, without building
// objects, byte for byte as SpecPrinter writes the objects the tree path builds.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cmd/utils/spec_printer.h"
#include "cmd/utils/transport/transport.h"
#include "lib/core/result.h"
#include "lib/jsonscan/jsonscan.h"
#include "lib/yaml/tokens.h"

namespace vorlane::utils {

// An item a listing leaves out: one whose member `key` is missing (no strings given) or is
// one of these strings.
struct SkipRule {
  std::string key;
  std::vector<std::string> strings;
};
// Whether a rule leaves the item (an object) out.
bool SkipsItem(const std::vector<SkipRule>& rules, const nlohmann::json& item);

struct FlatListing {
  std::string path;  // the list path, placeholders filled
  std::string kind;  // named in errors, e.g. "ingress routes"
  std::string api, type;
  std::map<std::string, std::string> meta;  // meta every object carries
  // A meta value read from a string member of the item, later ones replacing earlier ones.
  struct FromItem {
    std::string meta, item;
    bool remove = true;  // the member is left out of `spec`
  };
  std::vector<FromItem> fromItem;
  std::vector<std::string> removeKeys;  // further members left out of `spec`
  std::vector<SkipRule> skipIf;         // items left out
};

// Writes one item's object as AppendSpecDocument does (with its "---"), or fails as the tree
// path does for that item.
class FlatWriter {
 public:
  explicit FlatWriter(const FlatListing& listing);
  Status Append(std::string& out, const jsonscan::Item& item);

 private:
  bool skipped(const jsonscan::Item& item) const;
  // The member of that key, or nullptr.
  const jsonscan::Member* member(std::string_view key) const;
  const FlatListing& listing_;
  std::string api_, type_;                 // their lines, the same in every document
  std::vector<std::string_view> removed_;  // keys left out of `spec`, in byte order
  std::vector<jsonscan::Member> members_;
  std::vector<std::pair<std::string_view, std::string_view>> meta_;
  yaml::TokenWriter spec_;
};

// True when the form is the YAML stream, the one form written straight from the reply.
inline bool IsYamlStream(const ListingForm& form) {
  return form.output != Output::Json && form.output != Output::Name;
}

// GETs the listing and prints its YAML stream once the whole reply has been read (nothing
// when it fails); nullopt, with nothing sent, when the transport hands out no bodies.
std::optional<Status> PrintFlatListing(const FlatListing& listing, const transport::Params& params);

}  // namespace vorlane::utils
