// Charts from a directory or a gzipped archive, as helm's loader reads them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace helmstandin {

struct Chart {
  nlohmann::json metadata = nlohmann::json::object();  // Chart.yaml
  nlohmann::json values;                               // values.yaml parsed; null when absent
  std::string valuesRaw;                               // values.yaml as written
  std::vector<std::pair<std::string, std::string>> templates;  // "templates/x.yaml", bytes
  std::vector<std::pair<std::string, std::string>> files;      // other files (README...)
};

// Loads the chart at path; on failure returns false with helm's message in *error.
bool LoadChart(const std::string& path, Chart* chart, std::string* error);

}  // namespace helmstandin
