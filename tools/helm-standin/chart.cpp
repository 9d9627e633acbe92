/*
 * Loads a chart from a directory or a gzipped tar and sorts its files into the fields of Chart.
 * Both readers produce the same list of names and contents, with names relative to the chart's
 * root, so the sorting in LoadChart needn't know the source. A failure returns false with a
 * message in *error, and the chart may be partly filled by then.
 */
#include "tools/helm-standin/chart.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/yaml/yaml.h"

namespace helmstandin {

namespace fs = std::filesystem;

namespace {

// Files of a chart by their names relative to the chart's root.
using Entries = std::vector<std::pair<std::string, std::string>>;

// Directory order is unspecified, so callers can't expect Chart.yaml before the other files. An
// error on opening or advancing ends the loop and is reported through the return value.
bool readDir(const fs::path& root, Entries* out) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The generic form uses forward slashes, which the prefix checks in LoadChart depend on.
    out->emplace_back(fs::relative(it->path(), root).generic_string(), ss.str());
  }
  return !ec;
}

bool readArchive(const std::string& path, Entries* out, std::string* error) {
  std::ifstream probe(path, std::ios::binary);
  char magic[2] = {0, 0};
  probe.read(magic, 2);
  // A file shorter than two bytes leaves zeros in the buffer and is refused as well. The casts
  // matter where char is signed, as 0x8b would otherwise compare as a negative number.
  if (static_cast<unsigned char>(magic[0]) != 0x1f ||
      static_cast<unsigned char>(magic[1]) != 0x8b) {
    *error = "file '" + path +
             "' does not appear to be a gzipped archive; got 'application/octet-stream'";
    return false;
  }
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  if (archive_read_open_filename(a, path.c_str(), 1 << 16) != ARCHIVE_OK) {
    *error = std::string("unable to read ") + path + ": " + archive_error_string(a);
    archive_read_free(a);
    return false;
  }
  archive_entry* entry = nullptr;
  int rc;
  // The loop stops on the end of the archive and on errors alike; the check for ARCHIVE_EOF
  // afterwards tells them apart.
  while ((rc = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    std::string name = archive_entry_pathname(entry);
    // Archive members live under the chart's own top directory.
    auto slash = name.find('/');
    // A file outside any directory has no chart root to be relative to, so it is left out.
    // "mychart/templates/a.yaml" becomes "templates/a.yaml".
    if (slash == std::string::npos) continue;
    name = name.substr(slash + 1);
    std::string data;
    char buf[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0)
      data.append(buf, static_cast<size_t>(n));
    out->emplace_back(name, data);
  }
  bool ok = rc == ARCHIVE_EOF;
  if (!ok) *error = std::string("unable to read ") + path + ": " + archive_error_string(a);
  // Freed only after the message is copied, because the error string belongs to the archive
  // handle.
  archive_read_free(a);
  return ok;
}

}  // namespace

// Pass an empty chart: templates and files are appended to whatever it already holds.
bool LoadChart(const std::string& path, Chart* chart, std::string* error) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    *error = "path \"" + path + "\" not found";
    return false;
  }
  Entries entries;
  if (fs::is_directory(path, ec)) {
    if (!readDir(path, &entries)) {
      *error = "unable to read " + path;
      return false;
    }
  } else if (!readArchive(path, &entries, error)) {
    return false;
  }
  bool haveChartYaml = false;
  for (auto& [name, data] : entries) {
    // Matches only at the root. A subchart's "charts/sub/Chart.yaml" is a different name and can't
    // replace this metadata.
    if (name == "Chart.yaml") {
      auto doc = vorlane::yaml::Parse(data);
      if (!doc || !doc->is_object()) {
        *error = "cannot load Chart.yaml: not a mapping";
        return false;
      }
      chart->metadata = *doc;
      // helm keeps versions as text even where YAML reads a number (1.0).
      for (const char* key : {"version", "appVersion"}) {
        auto it = chart->metadata.find(key);
        if (it != chart->metadata.end() && it->is_number()) *it = it->dump();
      }
      haveChartYaml = true;
    } else if (name == "values.yaml") {
      auto doc = vorlane::yaml::Parse(data);
      if (!doc) {
        *error = "cannot load values.yaml: " + doc.error().message;
        return false;
      }
      chart->values = *doc;
      // The original text is kept beside the parsed values, since parsing loses comments and
      // layout.
      chart->valuesRaw = data;
    } else if (name.rfind("templates/", 0) == 0) {
      chart->templates.emplace_back(name, data);
    } else if (name.rfind("charts/", 0) != 0 && name != ".helmignore") {
      // Whatever has no role of its own lands here; subcharts and .helmignore are left out.
      chart->files.emplace_back(name, data);
    }
  }
  // Can be decided only after the loop, as Chart.yaml may be the last entry.
  if (!haveChartYaml) {
    *error = "Chart.yaml file is missing";
    return false;
  }
  // Checking contains first matters, because operator[] on a non-const json would insert a null
  // "name".
  if (!chart->metadata.contains("name") || !chart->metadata["name"].is_string()) {
    *error = "validation: chart.metadata.name is required";
    return false;
  }
  return true;
}

}  // namespace helmstandin
