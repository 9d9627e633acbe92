#include "tests/support/helm_standin.h"

#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vorlane::testing {

namespace fs = std::filesystem;

std::string HelmStandinPath() { return VORLANE_HELM_STANDIN_PATH; }

std::string MakeChart(const std::string& dir, const ChartSpec& spec) {
  std::string root = dir + "/" + spec.name;
  fs::create_directories(root + "/templates");
  WriteFileText(root + "/Chart.yaml", "apiVersion: v2\nname: " + spec.name +
                                          "\nversion: " + spec.version + "\nappVersion: \"" +
                                          spec.appVersion + "\"\ntype: application\n");
  WriteFileText(root + "/values.yaml", spec.values);
  WriteFileText(root + "/templates/config.yaml",
                "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: {{ .Release.Name }}\n");
  WriteFileText(root + "/README.md", "# " + spec.name + "\n");
  return root;
}

void PackChart(const std::string& chartDir, const std::string& archivePath) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, archivePath.c_str()) != ARCHIVE_OK)
    throw std::runtime_error("cannot write " + archivePath);
  fs::path base = fs::path(chartDir).filename();
  for (const auto& e : fs::recursive_directory_iterator(chartDir)) {
    if (!e.is_regular_file()) continue;
    std::string data = ReadFileText(e.path().string());
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry,
                               (base / fs::relative(e.path(), chartDir)).generic_string().c_str());
    // The tar header carries the size, so it has to be set before the header is written and must
    // equal the bytes that follow.
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(a, entry);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

HelmStandin::HelmStandin(std::vector<std::string> namespaces) {
  setState({{"namespaces", namespaces}, {"releases", nlohmann::json::array()}});
}

std::map<std::string, std::string> HelmStandin::env() const {
  return {{"VORLANE_HELM", HelmStandinPath()}, {"HELM_STANDIN_STATE", dir()}};
}

std::vector<nlohmann::json> HelmStandin::calls() const {
  std::vector<nlohmann::json> out;
  // With no log yet, or after clearCalls, the stream fails to open and the result is empty; a line
  // that is not JSON makes parse throw.
  std::ifstream in(dir() + "/calls.jsonl");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

std::vector<std::vector<std::string>> HelmStandin::argvs() const {
  std::vector<std::vector<std::string>> out;
  for (const auto& c : calls()) out.push_back(c["argv"].get<std::vector<std::string>>());
  return out;
}

void HelmStandin::clearCalls() const { fs::remove(dir() + "/calls.jsonl"); }

nlohmann::json HelmStandin::state() const {
  return nlohmann::json::parse(ReadFileText(dir() + "/state.json"));
}

void HelmStandin::setState(const nlohmann::json& state) const {
  WriteFileText(dir() + "/state.json", state.dump());
}

void HelmStandin::setStatus(const std::string& name, const std::string& ns,
                            const std::string& status) const {
  // Works on a parsed copy: latest points into s, so s must not be restructured before the status
  // is set, and nothing reaches the disk until setState.
  auto s = state();
  nlohmann::json* latest = nullptr;
  // Revisions of a release share name and namespace, so the highest version wins: with versions 1,
  // 3 and 2, latest moves to 1, then to 3, and stays there.
  for (auto& r : s["releases"])
    if (r["name"] == name && r["namespace"] == ns &&
        (!latest || r["version"] > (*latest)["version"]))
      latest = &r;
  if (!latest) throw std::runtime_error("no release " + name + " in " + ns);
  (*latest)["info"]["status"] = status;
  setState(s);
}

ProcResult HelmStandin::helm(const std::vector<std::string>& args,
                             std::map<std::string, std::string> env, std::string input) const {
  ProcOptions o;
  o.env = std::move(env);
  o.input = std::move(input);
  // Set after the caller's map is moved in, so this directory wins over a HELM_STANDIN_STATE given
  // there.
  o.env["HELM_STANDIN_STATE"] = dir();
  return RunProcess(HelmStandinPath(), args, o);
}

struct ChartServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mu;
  std::vector<std::string> paths;
};

ChartServer::ChartServer(std::string root) : impl_(std::make_unique<Impl>()) {
  // The handler and the thread keep this raw pointer; it stays valid because Impl lives on the
  // heap until the destructor has joined the thread.
  auto* impl = impl_.get();
  impl->server.Get(".*", [impl, root](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(impl->mu);
      impl->paths.push_back(req.path);
    }
    if (req.path.ends_with(kEndlessArchiveSuffix)) {
      // The provider runs after this handler has returned, so the count lives in shared storage
      // owned by the lambda, one for each response.
      auto sent = std::make_shared<size_t>(0);
      res.set_chunked_content_provider("application/gzip", [sent](size_t, httplib::DataSink& sink) {
        static const std::string block(size_t{64} << 10, '\x1f');
        if (*sent >= kEndlessArchiveStop) {
          sink.done();
          return true;
        }
        *sent += block.size();
        return sink.write(block.data(), block.size());
      });
      return;
    }
    // Dropping the leading slash matters: joining an absolute path to root would discard root.
    fs::path file = fs::path(root) / req.path.substr(1);
    std::error_code ec;
    if (req.path.find("..") != std::string::npos || !fs::is_regular_file(file, ec)) {
      res.status = 404;
      res.set_content("404 page not found\n", "text/plain");
      return;
    }
    res.set_content(ReadFileText(file.string()), "application/gzip");
  });
  // One request per connection: a kept-alive connection would hold the
  // server's stop() for its whole idle time-out.
  impl->server.set_keep_alive_max_count(1);
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  // The socket already listens; wait (bounded) for the accept loop too.
  for (int i = 0; i < 500 && !impl->server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

ChartServer::~ChartServer() {
  // stop() makes listen_after_bind return; without it the join would not end.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string ChartServer::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<std::string> ChartServer::paths() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->paths;
}

}  // namespace vorlane::testing
