/*
 * Turns each request and its outcome into one JSON object and appends it to the log file.
 */
#include "tools/kube-standin/request_log.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "tools/kube-standin/access.h"

namespace vorlane::kubestandin {

void RequestLog::Record(const httplib::Request& req, int status, const std::string& user) {
  // The query is cut from the raw target, so it is logged as sent, with its percent-escapes; a
  // request without one logs an empty string.
  size_t q = req.target.find('?');
  nlohmann::json entry = {{"method", req.method},
                          {"path", req.path},
                          {"query", q == std::string::npos ? "" : req.target.substr(q + 1)},
                          {"authorization", req.get_header_value("Authorization")},
                          {"clientCert", PeerCommonName(req)},
                          {"user", user},
                          {"accept", req.get_header_value("Accept")},
                          {"contentType", req.get_header_value("Content-Type")},
                          {"userAgent", req.get_header_value("User-Agent")},
                          {"impersonateUser", req.get_header_value("Impersonate-User")},
                          {"remotePort", req.remote_port},
                          {"status", status}};
  // The stream is declared after the lock, so it is flushed and closed before the mutex is
  // released and lines from concurrent requests cannot interleave. dump() escapes newlines inside
  // values, which keeps each entry on one line.
  std::lock_guard lock(mutex_);
  std::ofstream out(path_, std::ios::app);
  out << entry.dump() << "\n";
}

}  // namespace vorlane::kubestandin
