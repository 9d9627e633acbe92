/*
 * Answers HTTP requests from a table of scripted routes, on a background thread running httplib.
 * Reply, Stall and Stream store a Route under a path, replacing an earlier one; handle() logs the
 * request, copies the matching route under mutex_ and answers from the copy. Waits go through
 * pause(), which the destructor cuts short, so a stalled or streaming handler does not hold up
 * shutdown.
 */
#include "tests/support/scripted_server.h"

namespace vorlane::testing {

ScriptedServer::ScriptedServer() {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Delete(".*", handler);
  server_.set_keep_alive_max_count(100);
  // Binding before the thread starts makes port_ known at once. The loop below then waits for the
  // server to run, so a test cannot use or stop it too early.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

ScriptedServer::~ScriptedServer() {
  {
    // The flag changes under the mutex so that a handler between its check and its wait cannot
    // miss the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void ScriptedServer::Reply(const std::string& path, int status, std::string body,
                           httplib::Headers headers) {
  std::lock_guard lock(mutex_);
  routes_[path] = Route{status, std::move(body), std::move(headers), {}, false, {}};
}

void ScriptedServer::Stall(const std::string& path, std::chrono::milliseconds limit,
                           std::string body, int status) {
  std::lock_guard lock(mutex_);
  routes_[path] = Route{status, std::move(body), {}, limit, false, {}};
}

void ScriptedServer::Stream(const std::string& path, Pieces pieces) {
  std::lock_guard lock(mutex_);
  routes_[path] = Route{200, "", {}, {}, true, std::move(pieces)};
}

std::vector<std::string> ScriptedServer::Seen() {
  std::lock_guard lock(mutex_);
  return seen_;
}

bool ScriptedServer::pause(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, so an elapsed delay gives true and a shutdown gives
  // false.
  return !stopCv_.wait_for(lock, d, [this] { return stopping_; });
}

void ScriptedServer::handle(const httplib::Request& req, httplib::Response& res) {
  Route route;
  {
    std::lock_guard lock(mutex_);
    std::string query =
        req.target.find('?') == std::string::npos ? "" : req.target.substr(req.target.find('?'));
    seen_.push_back(req.method + " " + req.path + query);
    // A request for /p?q=1 tries the key "/p?q=1" first, then "/p".
    auto it = routes_.find(req.path + query);
    if (it == routes_.end()) it = routes_.find(req.path);
    if (it == routes_.end()) {
      res.status = 404;
      res.set_content("404 page not found", "text/plain");
      return;
    }
    // Copied so that the lock is released before pause(), which takes the same mutex.
    route = it->second;
  }
  if (route.stall.count() > 0) pause(route.stall);
  res.status = route.status;
  for (const auto& [k, v] : route.headers) res.set_header(k, v);
  if (!route.stream) {
    res.set_content(route.body, "application/json");
    return;
  }
  // Held by shared pointers because the provider runs after handle() has returned and its locals
  // are gone.
  auto pieces = std::make_shared<Pieces>(route.pieces);
  auto next = std::make_shared<size_t>(0);
  res.set_chunked_content_provider("application/json",
                                   [this, pieces, next](size_t, httplib::DataSink& sink) {
                                     if (*next < pieces->size()) {
                                       auto [delay, text] = (*pieces)[(*next)++];
                                       if (!pause(delay)) return false;
                                       sink.write(text.data(), text.size());
                                       return true;
                                     }
                                     // Quiet, open, until the server stops.
                                     return pause(std::chrono::milliseconds(200));
                                   });
}

}  // namespace vorlane::testing
