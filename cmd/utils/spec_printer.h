// How a listing of spec objects reaches standard output: the YAML stream by
// default, else one JSON array of the same objects, or one name per line.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cmd/model/spec_object.h"
#include "cmd/utils/held_text.h"
#include "cmd/utils/output.h"
#include "lib/core/result.h"

namespace vorlane::utils {

// The form a listing is written in, as -o asked. A name is the values of the
// nameKeys found in the object's meta, joined by "/" (the project when none is).
struct ListingForm {
  Output output = Output::Default;
  std::vector<std::string> nameKeys;
};

// Writes the objects to standard output in the form; the YAML stream (each
// object followed by "---") by default.
Status PrintYaml(const std::vector<model::SpecObject>& objects, ListingForm form = {});
// Writes objects to standard output as PrintYaml does, taking them one by
// one so a long list need not be held whole: their text is held (beyond a
// little, in a temporary file) and written out by Flush, so a listing that
// fails half-way prints nothing.
class SpecPrinter {
 public:
  explicit SpecPrinter(ListingForm form = {});
  Status Print(model::SpecObject&& object);
  Status Print(const model::SpecObject& object);
  // Writes what is held (and closes a JSON array); without it nothing is written.
  Status Flush();

 private:
  Status printJson(const nlohmann::json& value);
  Output output_;
  std::vector<std::string> nameKeys_;
  size_t printed_ = 0;
  bool closed_ = false;
  HeldText held_;
};

}  // namespace vorlane::utils
