// The HTTP face of the stand-in: /version, discovery, /openapi/v2 and the
// resource paths over the store, each request authenticated, authorized,
// checked against the script's failures and logged.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>

#include "tools/kube-standin/request_log.h"
#include "tools/kube-standin/script.h"
#include "tools/kube-standin/store.h"

namespace vorlane::kubestandin {

class Api {
 public:
  Api(Store& store, const std::string& dir)
      : store_(store), script_(dir + "/script.json"), log_(dir + "/requests.jsonl") {}

  void Install(httplib::Server& server, int port);

 private:
  struct Call;
  // The script of this request, applied to the store when it changed.
  nlohmann::json script();
  void resource(const httplib::Request& req, httplib::Response& res, const std::string& group,
                const std::string& version, const std::string& rest);
  void reply(Call& call, int code, const nlohmann::json& body,
             const std::string& type = "application/json");

  Store& store_;
  Script script_;
  RequestLog log_;
  std::mutex scriptMutex_;
};

}  // namespace vorlane::kubestandin
