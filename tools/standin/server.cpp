#include "tools/standin/server.h"

#include "tools/standin/call.h"
#include "tools/standin/reply.h"
#include "tools/standin/routes.h"
#include "tools/standin/runner_logs.h"

namespace vorlane::standin {

namespace {

// Connections are kept per client thread; 50 concurrent clients plus followed log streams.
constexpr size_t kThreads = 128;
constexpr size_t kKeepAliveRequests = 1000000;
constexpr size_t kMaxBody = 64u << 20;

// The method as the client sent it (see the pre-routing handler).
thread_local std::string originalMethod;

}  // namespace

Server::Server(const Options& options, Store& store)
    : options_(options), store_(store), auth_(options.users), control_(store) {
  http_.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  http_.set_tcp_nodelay(true);
  http_.set_keep_alive_max_count(kKeepAliveRequests);
  http_.set_payload_max_length(kMaxBody);

  // cpp-httplib reads no body for GET, so the "{}" the client sends with every GET would
  // stay in the connection and corrupt the next request. Routing such a request as PUT
  // makes the library read the body; the handler goes by the method remembered here.
  http_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    originalMethod = req.method;
    if (req.method == "GET" && req.get_header_value<uint64_t>("Content-Length") > 0) {
      const_cast<httplib::Request&>(req).method = "PUT";
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    dispatch(req, res);
  };
  http_.Get(".*", handler);
  http_.Post(".*", handler);
  http_.Put(".*", handler);
  http_.Delete(".*", handler);
  http_.Patch(".*", handler);
  http_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        ReplyError(res, 500, "internal error in the stand-in server");
      });
}

Result<int> Server::Bind() {
  std::string host = options_.host == "localhost" ? "127.0.0.1" : options_.host;
  if (options_.port == 0) {
    int port = http_.bind_to_any_port(host);
    if (port <= 0) return Fail("cannot bind to " + options_.host);
    return port;
  }
  if (!http_.bind_to_port(host, options_.port)) {
    return Fail("cannot bind to " + options_.host + ":" + std::to_string(options_.port));
  }
  return options_.port;
}

bool Server::Run() { return http_.listen_after_bind(); }

void Server::Stop() {
  StopLogStreams();
  http_.stop();
}

void Server::dispatch(const httplib::Request& req, httplib::Response& res) {
  Call call = MakeCall(originalMethod.empty() ? req.method : originalMethod, req);
  if (options_.control) {
    if (control_.Handle(call, res)) return;
    control_.Record(call);
    if (control_.InjectFailure(call, res)) return;
  }
  if (call.method == "POST" && req.path == "/v1/config/login") return auth_.HandleLogin(req, res);
  if (!req.path.starts_with("/v1/")) return ReplyError(res, 404, "not found: " + req.path);
  if (!auth_.Authorized(req)) return ReplyError(res, 401, "missing or invalid bearer token");
  if (HandleRunner(store_, call, res)) return;
  if (HandleResource(store_, call, res)) return;
  ReplyError(res, 404, "no such API path: " + call.method + " " + req.path);
}

}  // namespace vorlane::standin
