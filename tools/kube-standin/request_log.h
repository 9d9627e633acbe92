// <dir>/requests.jsonl: one line per request, written before the reply so a
// client never sees an answer the log lacks.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>

namespace vorlane::kubestandin {

class RequestLog {
 public:
  explicit RequestLog(std::string path) : path_(std::move(path)) {}
  void Record(const httplib::Request& req, int status, const std::string& user);

 private:
  std::mutex mutex_;
  std::string path_;
};

}  // namespace vorlane::kubestandin
