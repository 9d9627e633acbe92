/*
 * Serves scripted containers over HTTP/1.1 on a Unix socket. The constructor binds the socket and
 * starts one acceptor thread, which gives every accepted connection its own worker. A worker reads
 * a request, records it, runs the hook, then either stalls or sends what answer() builds from the
 * container table, and goes on to the next request on that connection. One non-recursive mutex
 * guards the containers, request log, stall list, hook and thread lists, so code holding it must
 * not call a method that locks. The destructor wakes the blocked threads and joins them before the
 * socket goes away.
 */
#include "tests/support/fake_docker.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

namespace vorlane::testing {

namespace {

using nlohmann::json;

// Decodes form-style text: "%2F" becomes "/" and "+" becomes a space. A "%" with fewer than two
// characters after it is copied as it stands.
std::string percentDecode(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      out += static_cast<char>(std::strtol(std::string(in.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += in[i] == '+' ? ' ' : in[i];
    }
  }
  return out;
}

// Walks the "&"-separated pairs and returns the first match, decoded. Splitting comes before
// decoding, so an encoded "&" stays inside its value. A missing key and an empty value both give
// "".
std::string queryValue(const std::string& query, const std::string& key) {
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    std::string_view pair(query.data() + at, end - at);
    if (pair.starts_with(key + "=")) return percentDecode(pair.substr(key.size() + 1));
    at = end + 1;
  }
  return "";
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 304:
      return "Not Modified";
    case 404:
      return "Not Found";
    default:
      return "Bad Request";
  }
}

// A send may take only part of the data, so this loops until all of it is out. MSG_NOSIGNAL turns
// a client that has hung up into a false return rather than a SIGPIPE that would kill the test
// process.
bool sendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Failures don't throw: they leave a message in error_ and listenFd_ at -1, so listening() stays
// false and no thread is started.
FakeDockerEngine::FakeDockerEngine(const std::string& socketPath) : socketPath_(socketPath) {
  if (socketPath_.empty()) {
    std::string templ = (std::filesystem::temp_directory_path() / "vl-fakedocker-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
      error_ = std::string("mkdtemp: ") + std::strerror(errno);
      return;
    }
    // Set only for a directory made here; the destructor deletes whatever dir_ names, so a
    // caller's own directory must never end up in it.
    dir_ = templ;
    socketPath_ = dir_ + "/docker.sock";
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The ">=" keeps one byte of sun_path for the terminating NUL that strcpy writes.
  if (socketPath_.size() >= sizeof addr.sun_path) {
    error_ = "socket path too long: " + socketPath_;
    return;
  }
  std::strcpy(addr.sun_path, socketPath_.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 64) != 0) {
    error_ = std::string("listen on ") + socketPath_ + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return;
  }
  // Must be set before the thread starts, since accept() reads it without the lock.
  listenFd_ = fd;
  acceptor_ = std::thread([this] { accept(); });
}

FakeDockerEngine::~FakeDockerEngine() {
  {
    // Setting the flag and shutting the sockets down under one lock leaves no gap: a connection
    // accepted later finds stopping_ set and is closed at once. The shutdown wakes workers blocked
    // in recv.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  if (listenFd_ >= 0) {
    // Wakes the acceptor, which then sees it is stopping.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socketPath_.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      ::close(fd);
    }
    ::shutdown(listenFd_, SHUT_RDWR);
  }
  // The acceptor has to be joined first because it appends to workers_; only then can the list be
  // walked without the lock.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& w : workers_) w.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  // A socket file is removed only if this engine managed to listen on it, so a path that was
  // already in use is left alone.
  if (!socketPath_.empty() && listenFd_ >= 0) ::unlink(socketPath_.c_str());
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

// Both keys hold an index, not a pointer, because push_back may move the elements. A repeated id
// or name makes lookups find the later container, while listings show both.
void FakeDockerEngine::Add(FakeContainer container) {
  std::lock_guard<std::mutex> lock(mutex_);
  byId_[container.id] = containers_.size();
  byId_[container.name] = containers_.size();
  containers_.push_back(std::move(container));
}

bool FakeDockerEngine::Running(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = byId_.find(id);
  return found != byId_.end() && containers_[found->second].running;
}

// Replaces any earlier hook. Requests that have already taken their copy finish with the old one.
void FakeDockerEngine::OnRequest(Hook hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

void FakeDockerEngine::StallOn(const std::string& targetPart) {
  std::lock_guard<std::mutex> lock(mutex_);
  stalls_.push_back(targetPart);
}

std::vector<std::string> FakeDockerEngine::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FakeDockerEngine::accept() {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      // An interrupted or aborted accept is retried; any other error, or stopping, ends the
      // thread.
      if (stopping_ || (errno != EINTR && errno != ECONNABORTED)) return;
      continue;
    }
    connections_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void FakeDockerEngine::serve(int fd) {
  // Outlives a single request: bytes read past the end of one are the start of the next.
  std::string buffer;
  char chunk[65536];
  for (;;) {
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    std::string head = buffer.substr(0, headEnd);
    size_t length = 0;
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
      // On the last header the inner find gives npos, and the huge count that results is cut by
      // substr to the rest of the head.
      std::string line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
      // Header names are case-insensitive, so the line is lowered before the compare. The 15 below
      // is the length of "content-length:".
      for (auto& ch : line) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (line.starts_with("content-length:"))
        length = std::strtoul(line.c_str() + 15, nullptr, 10);
    }
    while (buffer.size() < headEnd + 4 + length) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    // Bodies are read only to be dropped, which leaves the buffer at the next request.
    buffer.erase(0, headEnd + 4 + length);

    std::string requestLine = head.substr(0, head.find("\r\n"));
    size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
    std::string method = requestLine.substr(0, sp1);
    std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    // "/v1.41/containers/json" -> "/containers/json"
    if (target.starts_with("/v")) {
      size_t slash = target.find('/', 1);
      if (slash != std::string::npos) target = target.substr(slash);
    }
    Hook hook;
    bool stall = false;
    {
      // Copies the hook and settles the stall under the lock, then releases it, so a hook can
      // sleep without holding up other connections and can call the engine's own methods without
      // deadlock.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(method + " " + target);
      hook = hook_;
      for (const auto& part : stalls_) stall = stall || target.find(part) != std::string::npos;
    }
    if (hook) hook(method, target);
    if (stall) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Holds the connection open with no reply until the destructor sets stopping_ and notifies.
      stopped_.wait(lock, [this] { return stopping_; });
      return;
    }
    Reply reply = answer(method, target);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                      "\r\nApi-Version: 1.41\r\nContent-Type: application/json\r\n";
    // These two statuses carry no body, so the blank line alone ends the reply.
    if (reply.status == 204 || reply.status == 304)
      out += "\r\n";
    else
      out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
    if (!sendAll(fd, out)) return;
  }
}

FakeDockerEngine::Reply FakeDockerEngine::answer(const std::string& method,
                                                 const std::string& target) {
  std::string path = target.substr(0, target.find('?'));
  std::string query = target.size() > path.size() ? target.substr(path.size() + 1) : "";
  if (path == "/_ping") return {200, "OK"};
  // Must come before the lock below, as listJson() takes the same mutex itself.
  if (path == "/containers/json" && method == "GET") return {200, listJson(query)};
  const std::string prefix = "/containers/";
  if (!path.starts_with(prefix)) return {404, R"({"message":"page not found"})"};
  std::string rest = path.substr(prefix.size());
  // Decoded after the split at "/", so an encoded slash in a name doesn't cut it short.
  std::string id = percentDecode(rest.substr(0, rest.find('/')));
  std::string action = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/') + 1);
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = byId_.find(id);
  // Names are stored with their leading "/", so "vorlane--mydb" is found on this second try.
  if (found == byId_.end()) found = byId_.find("/" + id);
  if (found != byId_.end()) {
    FakeContainer& c = containers_[found->second];
    if (action == "start" || action == "stop") {
      bool wanted = action == "start";
      // Starting a running container or stopping a stopped one changes nothing and answers 304.
      if (c.running == wanted) return {304, ""};
      c.running = wanted;
      return {204, ""};
    }
    // Any action other than start and stop gets the inspect document. Addresses are blank while
    // the container is stopped.
    json networks = json::object();
    for (const auto& [net, address] : c.networks)
      networks[net] = {{"IPAddress", c.running ? address : ""}};
    json doc = {{"Id", c.id},
                {"Name", c.name},
                {"State", {{"Running", c.running}}},
                {"Config", {{"Labels", c.labels}}},
                {"HostConfig", {{"NetworkMode", c.networks.empty() ? "container:x" : "bridge"}}},
                {"NetworkSettings", {{"Networks", networks}}}};
    return {200, doc.dump()};
  }
  return {404, json{{"message", "No such container: " + id}}.dump()};
}

std::string FakeDockerEngine::listJson(const std::string& query) const {
  bool all = queryValue(query, "all") == "1" || queryValue(query, "all") == "true";
  json filters = json::object();
  if (std::string f = queryValue(query, "filters"); !f.empty())
    filters = json::parse(f, nullptr, false);
  // A filter that is absent, empty or not an array accepts every container; otherwise one matching
  // string is enough.
  auto anyOf = [&](const char* key, auto&& match) {
    auto it = filters.find(key);
    if (it == filters.end() || !it->is_array() || it->empty()) return true;
    for (const auto& v : *it)
      if (v.is_string() && match(v.get<std::string>())) return true;
    return false;
  };
  std::vector<std::regex> names;
  if (auto it = filters.find("name"); it != filters.end() && it->is_array())
    for (const auto& v : *it)
      if (v.is_string()) names.emplace_back(v.get<std::string>());
  json out = json::array();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& c : containers_) {
    if (!all && !c.running) continue;
    bool named = names.empty();
    // The search is unanchored: "mydb" matches "/vorlane--mydb", as does "^/vorlane--mydb$".
    for (const auto& re : names) named = named || std::regex_search(c.name, re);
    bool keep = named &&
                anyOf("network", [&](const std::string& n) { return c.networks.count(n) > 0; }) &&
                anyOf("label", [&](const std::string& l) {
                  // "app=addon" needs label app to equal addon; a bare "app" has no "=", so the
                  // whole text is the key and its presence is enough.
                  auto eq = l.find('=');
                  auto it = c.labels.find(l.substr(0, eq));
                  return it != c.labels.end() &&
                         (eq == std::string::npos || it->second == l.substr(eq + 1));
                });
    if (!keep) continue;
    out.push_back({{"Id", c.id},
                   {"Names", {c.name}},
                   {"Image", "busybox"},
                   {"State", c.running ? "running" : "exited"},
                   {"Labels", c.labels}});
  }
  return out.dump();
}

}  // namespace vorlane::testing
