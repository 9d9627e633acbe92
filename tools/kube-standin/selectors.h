// Label and field selectors of list and watch requests.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::kubestandin {

class Selector {
 public:
  // Parses "a=b,c!=d,e in (x,y),!f" (labels) or "metadata.name=x" (fields);
  // nullopt when malformed.
  static std::optional<Selector> ParseLabels(const std::string& text);
  static std::optional<Selector> ParseFields(const std::string& text);

  bool Matches(const nlohmann::json& object) const;

 private:
  enum class Op { Equals, NotEquals, In, NotIn, Exists, NotExists };
  struct Term {
    std::string key;
    Op op;
    std::vector<std::string> values;
  };
  std::vector<Term> terms_;
  bool fields_ = false;
};

}  // namespace vorlane::kubestandin
