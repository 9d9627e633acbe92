// The transport seam: every signed-in request to the Vorlane server except
// the login and apply goes through Client().
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/core/result.h"

namespace vorlane::transport {

using Params = std::map<std::string, std::string>;
// Receives one element of a list reply's "result".
using ItemSink = std::function<Status(nlohmann::json&& item)>;
// Reads a 200 reply's body from its pieces (next() gives "" at the end); *bodyFault marks a
// failure as the body's, reported then as an invalid reply.
using BodyReader =
    std::function<Status(const std::function<std::string_view()>& next, bool* bodyFault)>;

class transport {
 public:
  virtual ~transport() = default;
  // Streams the reply of GET path (query included) to standard output line by line.
  virtual Status GetLogs(const std::string& path) = 0;
  // Signs in with the selected account, sends one request with the body "{}"
  // and decodes a 200 reply into *target.
  virtual Status MakeHTTPRequest(const std::string& method, const std::string& path,
                                 const Params& params, nlohmann::json* target) = 0;
  // MakeHTTPRequest for list replies: hands each element of "result" to
  // onItem as soon as it is decoded, so a long list is never held whole.
  // The first failure of onItem is returned; later elements are skipped.
  virtual Status MakeHTTPRequestEach(const std::string& method, const std::string& path,
                                     const Params& params, const ItemSink& onItem) = 0;
  // MakeHTTPRequestEach for a reader that decodes the body itself; nullopt, with nothing
  // sent, from a transport that hands out no bodies.
  virtual std::optional<Status> MakeHTTPRequestBody(const std::string&, const std::string&,
                                                    const Params&, const BodyReader&) {
    return std::nullopt;
  }
};

transport& Client();
std::unique_ptr<transport> SetClient(std::unique_ptr<transport> next);

// The request flow behind MakeHTTPRequest (body "{}") and its body-less twin
// Get: sign in with the selected account, send to its server URL followed by
// the path with params merged into the path's query, decode a 200 reply.
Status SendSignedIn(const std::string& method, const std::string& path, const Params& params,
                    const std::optional<std::string>& body, nlohmann::json* target);

}  // namespace vorlane::transport
