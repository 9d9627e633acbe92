// The HTTP server: one dispatch for every request, in the order control, request log,
// injected failure, login, bearer check, runner endpoints, resource table.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "lib/core/result.h"
#include "tools/standin/auth.h"
#include "tools/standin/control.h"
#include "tools/standin/options.h"
#include "tools/standin/store.h"

namespace vorlane::standin {

class Server {
 public:
  Server(const Options& options, Store& store);

  // Binds the listening socket; returns the port (the chosen one when asked for 0).
  Result<int> Bind();
  // Serves until Stop(); false when the server could not run.
  bool Run();
  void Stop();

 private:
  void dispatch(const httplib::Request& req, httplib::Response& res);

  Options options_;
  Store& store_;
  Auth auth_;
  Control control_;
  httplib::Server http_;
};

}  // namespace vorlane::standin
