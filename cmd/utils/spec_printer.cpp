#include "cmd/utils/spec_printer.h"

#include <utility>

#include "cmd/utils/spec_file.h"
#include "lib/yaml/yaml.h"

namespace vorlane::utils {

using nlohmann::json;

namespace {

std::string nameOf(const json& object, const std::vector<std::string>& keys) {
  std::string name;
  const json& meta = object["meta"];
  for (const auto& k : keys) {
    auto it = meta.find(k);
    if (it == meta.end() || !it->is_string()) continue;
    name += (name.empty() ? "" : "/") + it->get<std::string>();
  }
  if (name.empty() && meta.contains("project") && meta["project"].is_string())
    name = meta["project"].get<std::string>();
  return name;
}

}  // namespace

SpecPrinter::SpecPrinter(ListingForm form)
    : output_(form.output), nameKeys_(std::move(form.nameKeys)) {}

Status SpecPrinter::printJson(const json& value) {
  std::string& out = held_.Tail();
  switch (output_) {
    case Output::Json:
      out += printed_ == 0 ? "[\n" : ",\n";
      out += value.dump(-1, ' ', false, json::error_handler_t::replace);
      break;
    case Output::Name:
      out += nameOf(value, nameKeys_) + "\n";
      break;
    default:
      yaml::EmitTo(out, value);
      out += "---\n";
  }
  ++printed_;
  return held_.Settle();
}

Status SpecPrinter::Print(model::SpecObject&& object) {
  if (output_ == Output::Json || output_ == Output::Name)
    return printJson(SpecObjectToJson(std::move(object)));
  return Print(std::as_const(object));
}

Status SpecPrinter::Print(const model::SpecObject& object) {
  if (output_ == Output::Json || output_ == Output::Name)
    return printJson(SpecObjectToJson(object));
  AppendSpecDocument(held_.Tail(), object);
  ++printed_;
  return held_.Settle();
}

Status SpecPrinter::Flush() {
  if (output_ == Output::Json && !closed_) {
    held_.Tail() += printed_ == 0 ? "[]\n" : "\n]\n";
    closed_ = true;
  }
  return held_.WriteToStdout();
}

Status PrintYaml(const std::vector<model::SpecObject>& objects, ListingForm form) {
  SpecPrinter printer(std::move(form));
  for (const auto& o : objects) VORLANE_TRY(printer.Print(o));
  return printer.Flush();
}

}  // namespace vorlane::utils
