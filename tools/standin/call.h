// One request as the handlers see it: the method the client sent and the query decoded
// from the request target alone (cpp-httplib also mixes form bodies into its params).
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlane::standin {

struct Call {
  std::string method;
  const httplib::Request& req;
  std::string rawQuery;
  std::vector<std::pair<std::string, std::string>> query;  // in the order sent

  // The first value of `key`, if the query has it.
  std::optional<std::string> Param(const std::string& key) const;
  std::string ParamOr(const std::string& key, const std::string& fallback = "") const;
};

Call MakeCall(std::string method, const httplib::Request& req);

// Query-string decoding: "+" is a blank, "%XX" a byte.
std::string DecodeQueryComponent(const std::string& text);

}  // namespace vorlane::standin
