/*
 * Sends HTTP requests through libcurl, one at a time for each client, and either returns the whole
 * reply or streams its body to a handler. Client forwards to Impl, where Perform takes the lock
 * and writes the trace, and performLocked checks the request, sets the options afresh on a reused
 * easy handle and runs it on a multi handle that keeps connections open. While it runs, libcurl
 * calls onConnected, onHeader, onBody and onProgress, which share one Transfer on performLocked's
 * stack. What they record there decides afterwards which error, if any, the caller gets.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "lib/http/curl_api.h"
#include "lib/http/http.h"
#include "lib/http/target.h"
#include "lib/http/trace.h"

namespace vorlane::http {
namespace {

// Folds only A to Z, by hand, so the outcome does not depend on the locale: "ACCEPT" equals
// "accept", while other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The result is a view into the caller's bytes and must not outlive them. Line ends are cut only
// at the back, where libcurl leaves them on a header line.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool hasLineBreakOrNul(std::string_view s) {
  // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
  // stop before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A curl_slist of one request (headers, connect-to lines), freed with it.
class CurlList {
 public:
  explicit CurlList(const CurlApi& curl) : curl_(curl) {}
  ~CurlList() {
    if (list_ != nullptr) curl_.slistFreeAll(list_);
  }
  bool Add(const std::string& line) {
    // libcurl copies the string, so a temporary will do. On failure it returns null and leaves the
    // old list alone, so list_ is replaced only on success and the destructor still frees it.
    curl_slist* next = curl_.slistAppend(list_, line.c_str());
    if (next == nullptr) return false;
    list_ = next;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  const CurlApi& curl_;
  curl_slist* list_ = nullptr;
};

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
  Response response;
  // Null when the caller wants the body held whole in the response.
  const ChunkHandler* onChunk = nullptr;
  const std::function<void(const Response&)>* onHeaders = nullptr;
  bool headersHandedOver = false;
  // Tells a stop the handler asked for from a real write failure, since libcurl reports
  // CURLE_WRITE_ERROR for both.
  bool stoppedByHandler = false;
  std::string handlerError;
  const std::atomic<bool>* cancel = nullptr;
  // The read time-out: armed once connected, reset by every byte either way.
  double readTimeout = 0;
  bool armed = false;
  bool stalled = false;
  std::chrono::steady_clock::time_point lastByte;
  // The upload count at the last look; a different count means that bytes went out.
  curl_off_t uploaded = 0;
  // In bytes; 0 sets no limit.
  size_t maxBody = 0;
  // Set when the reply could not be held: the limit was passed or memory ran out.
  std::string overflow;
};

constexpr size_t kMaxHeaderLines = 1000;
// How long a transfer sleeps between looks at its cancel flag and read
// time-out, and without either.
constexpr int kWatchedSliceMs = 20;
constexpr int kIdleSliceMs = 1000;
// What libcurl reads at once for a streamed body (its default is 16 KB).
constexpr long kStreamBlock = 512L * 1024;

// The shift rounds down: 1,500,000 bytes read as "1 MiB".
std::string mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Keeps a piece of a reply that is held whole; false ends the transfer.
bool hold(Transfer& transfer, std::string& into, std::string_view piece) {
  // Tested before appending, so the limit is never passed: with a limit of 10 and 8 bytes held, a
  // piece of 2 fits and a piece of 3 is refused.
  if (transfer.maxBody > 0 && into.size() + piece.size() > transfer.maxBody) {
    transfer.overflow = "more than " + mebibytes(transfer.maxBody);
    return false;
  }
  // This runs inside a libcurl callback, and an exception must not unwind through C code.
  try {
    into.append(piece);
  } catch (const std::bad_alloc&) {
    transfer.overflow = "out of memory after " + mebibytes(into.size());
    return false;
  }
  return true;
}

// The steady clock keeps a change of the system time from causing or delaying a time-out.
void sawByte(Transfer& transfer) { transfer.lastByte = std::chrono::steady_clock::now(); }

// Called once connected (a reused connection included), before the request goes out.
int onConnected(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  // Starting the clock here leaves name lookup and connecting to the connect time-out alone.
  transfer->armed = true;
  sawByte(*transfer);
  return CURL_PREREQFUNC_OK;
}

// A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. The cancel flag
// is looked at before anything else, so it also works while still connecting.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->cancel != nullptr && transfer->cancel->load()) return 1;
  if (!transfer->armed || transfer->readTimeout <= 0) return 0;
  // Sent bytes show only in this counter; received ones are noted by onHeader and onBody.
  if (ulnow != transfer->uploaded) {
    transfer->uploaded = ulnow;
    sawByte(*transfer);
    return 0;
  }
  // No byte for the whole period, not merely a slow average: a trickle that keeps the
  // average up must not hold a request for ever, nor a short pause fail a fast one.
  std::chrono::duration<double> quiet = std::chrono::steady_clock::now() - transfer->lastByte;
  if (quiet.count() < transfer->readTimeout) return 0;
  // Lets performLocked tell this abort from a cancel and report a time-out.
  transfer->stalled = true;
  return 1;
}

// Leaves the response untouched when the line has no three-digit code; performLocked then fills in
// the status from libcurl. For "HTTP/1.1 404 Not Found" the code grows 4, 40, 404 and the text
// becomes "404 Not Found"; "HTTP/2 404" has no reason, so the standard phrase is used.
void parseStatusLine(std::string_view line, Response& response) {
  // "HTTP/1.1 404 Not Found" or "HTTP/2 404"
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return;
  std::string_view rest = line.substr(space + 1);
  int code = 0;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 3) {
    code = code * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits != 3) return;
  std::string_view reason = trim(rest.substr(digits));
  if (reason.empty()) reason = StandardReasonPhrase(code);
  response.status = code;
  response.statusText = std::to_string(code);
  if (!reason.empty()) response.statusText += " " + std::string(reason);
}

// libcurl hands over one complete line at a time, the status line and the closing blank line
// included; the blank one has no colon and is passed over. Returning anything but the full size
// ends the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  sawByte(*transfer);
  std::string_view line(data, size * count);
  Response& response = transfer->response;
  if (line.starts_with("HTTP/")) {
    // A new status line (after a 1xx, say) starts the headers afresh.
    response.headers.clear();
    parseStatusLine(trim(line), response);
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    // Bounds the memory a peer can claim through headers: 1000 lines are kept and the next one
    // ends the transfer.
    if (response.headers.size() >= kMaxHeaderLines) {
      transfer->overflow = "more than " + std::to_string(kMaxHeaderLines) + " header lines";
      return 0;
    }
    // Split at the first colon only, so "Host: h:80" gives "Host" and "h:80".
    response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                  std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  sawByte(*transfer);
  std::string_view chunk(data, size * count);
  // Only a 200 is streamed. The body of any other status is kept in the response, so that the
  // caller can read an error message and the chunk handler never mistakes it for data.
  if (transfer->onChunk == nullptr || transfer->response.status != 200) {
    return hold(*transfer, transfer->response.body, chunk) ? chunk.size() : 0;
  }
  // The handlers are the caller's code and may throw; the exception is kept as text here and
  // reported once libcurl has returned.
  try {
    if (!transfer->headersHandedOver) {
      transfer->headersHandedOver = true;
      // The pointer leads to the request's std::function, which may itself be empty, hence the
      // second test.
      if (transfer->onHeaders != nullptr && *transfer->onHeaders)
        (*transfer->onHeaders)(transfer->response);
    }
    if (!(*transfer->onChunk)(chunk)) {
      transfer->stoppedByHandler = true;
      return 0;  // anything but the chunk's size aborts the transfer
    }
  } catch (const std::exception& e) {
    transfer->handlerError = e.what();
    return 0;
  } catch (...) {
    transfer->handlerError = "unknown exception";
    return 0;
  }
  return chunk.size();
}

// The URL, the Host header and the connect-to mapping that make libcurl
// verify the peer as `tlsServerName` while still connecting to the URL's
// host: libcurl checks (and sends as SNI) the host of the URL it is given.
struct ServerNameRoute {
  // The request's URL with its host replaced by the server name.
  std::string url;
  // The host the request was really for, so that the server does not see the substitute.
  std::string hostHeader;
  // In libcurl's form "name:port:host:port".
  std::string connectTo;
};

Result<ServerNameRoute> routeByServerName(const CurlApi& curl, const std::string& url,
                                          const Target& target, const std::string& serverName) {
  CURLU* parsed = curl.url();
  if (parsed == nullptr) return Fail("out of memory parsing a URL");
  // Frees the parsed URL on each return below.
  struct Guard {
    const CurlApi& curl;
    CURLU* u;
    ~Guard() { curl.urlCleanup(u); }
  } guard{curl, parsed};
  // The whole URL goes in first, because setting it replaces every part, the host included.
  if (curl.urlSet(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl.urlSet(parsed, CURLUPART_HOST, serverName.c_str(), 0) != CURLUE_OK) {
    return Fail("invalid TLS server name \"" + serverName + "\"");
  }
  char* text = nullptr;
  if (curl.urlGet(parsed, CURLUPART_URL, &text, 0) != CURLUE_OK) {
    return Fail("invalid TLS server name \"" + serverName + "\"");
  }
  ServerNameRoute route;
  route.url = text;
  // The text was allocated by libcurl and has to be released by its own function, after the copy
  // above.
  curl.free(text);
  route.hostHeader = target.HostPort();
  std::string host = target.host;
  // Colons separate the fields of the mapping, so a bare "::1" must become "[::1]".
  bool ipv6 = host.find(':') != std::string::npos && !host.starts_with("[");
  if (ipv6) host = "[" + host + "]";
  route.connectTo = serverName + ":" + target.port + ":" + host + ":" + target.port;
  return route;
}

}  // namespace

class Client::Impl {
 public:
  explicit Impl(Settings settings) : settings_(std::move(settings)) {}
  ~Impl() {
    // The open connections belong to the multi handle.
    if (multi_ != nullptr) curl_->multiCleanup(multi_);
    // curl_ is set before either handle is made, so a handle that is not null implies a usable
    // table.
    if (handle_ != nullptr) curl_->easyCleanup(handle_);
  }

  const Settings& settings() const { return settings_; }

  Result<Response> Perform(const Request& request, const ChunkHandler* onChunk) {
    // Tested before locking: the mutex is not recursive, so a handler calling back on this thread
    // would wait for itself for ever. Another thread never finds its own id here and simply waits
    // for the lock.
    if (busyThread_ == std::this_thread::get_id()) {
      return Fail("HTTP client used again from inside its own stream handler");
    }
    std::lock_guard lock(mutex_);
    busyThread_ = std::this_thread::get_id();
    const TraceSink& trace = GetTraceSink();
    if (!trace) {
      auto result = performLocked(request, onChunk);
      busyThread_ = std::thread::id();
      return result;
    }
    size_t streamed = 0;
    ChunkHandler counting;
    if (onChunk != nullptr) {
      // Wraps the caller's handler to count the streamed bytes, which do not appear in the
      // response's body.
      counting = [&](std::string_view chunk) {
        streamed += chunk.size();
        return (*onChunk)(chunk);
      };
    }
    // Taken after the lock, so waiting for another request is not part of the duration.
    const auto start = std::chrono::steady_clock::now();
    auto result = performLocked(request, onChunk != nullptr ? &counting : nullptr);
    busyThread_ = std::thread::id();
    TraceRecord record{request.method, RedactURL(request.url)};
    record.duration = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    if (result) {
      record.status = result->status;
      // A byte is either held in the body or streamed, so the sum counts none twice.
      record.bytes = result->body.size() + streamed;
    } else {
      record.error = result.error().message;
      record.bytes = streamed;
    }
    trace(record);
    return result;
  }

 private:
  // The caller must hold mutex_, since the handles serve one transfer at a time.
  Result<Response> performLocked(const Request& request, const ChunkHandler* onChunk) {
    auto loaded = Curl();
    if (!loaded) return Fail(loaded.error());
    curl_ = *loaded;
    const CurlApi& curl = *curl_;

    auto target = ParseTarget(curl, request.url);
    if (!target) return Fail(target.error());
    // The method is written into the request line, where a space or line break would change the
    // request's meaning.
    if (request.method.empty() || hasLineBreakOrNul(request.method) ||
        request.method.find(' ') != std::string::npos) {
      return Fail("invalid HTTP method \"" + request.method + "\"");
    }

    // Made on first use and kept for the client's life, because the open connections hang on it.
    if (multi_ == nullptr) {
      multi_ = curl.multiInit();
      if (multi_ == nullptr) return Fail("libcurl could not create a transfer handle");
    }
    if (handle_ == nullptr) {
      handle_ = curl.easyInit();
      if (handle_ == nullptr) return Fail("libcurl could not create a transfer handle");
    } else {
      // Reset keeps the open connections, so keep-alive survives it.
      curl.easyReset(handle_);
    }

    std::optional<ServerNameRoute> route;
    // Other requests keep their URL as given and get no extra Host line.
    if (!settings_.tlsServerName.empty() && target->scheme == "https" &&
        settings_.unixSocket.empty()) {
      auto routed = routeByServerName(curl, request.url, *target, settings_.tlsServerName);
      if (!routed) return Fail(routed.error());
      route = std::move(*routed);
    }

    // libcurl keeps only the pointer to a list, so both lists must live until perform returns. The
    // handle's stale pointers are cleared by the reset before its next use.
    CurlList headers(curl);
    VORLANE_TRY(buildHeaders(request, headers, route ? &route->hostHeader : nullptr));
    CurlList connectTo(curl);
    if (route && !connectTo.Add(route->connectTo)) return Fail("out of memory");

    Transfer transfer;
    transfer.onChunk = onChunk;
    transfer.onHeaders = &request.onHeaders;
    transfer.cancel = request.cancel;
    transfer.readTimeout = request.readTimeout.value_or(settings_.readTimeout);
    transfer.maxBody = settings_.maxBodyBytes;
    std::string proxy;
    // A proxy set explicitly, even an empty one, takes the place of the rules.
    if (settings_.proxy) {
      proxy = *settings_.proxy;
    } else {
      VORLANE_TRY_ASSIGN(
          proxy, ChooseProxy(settings_.proxyRules, target->scheme, target->host, target->port));
    }
    // Zeroed, so that it reads as empty text when libcurl writes no message.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    double readTimeout = request.readTimeout.value_or(settings_.readTimeout);
    VORLANE_TRY(setOptions(request, route ? route->url : request.url, headers, connectTo, transfer,
                           errorBuffer, readTimeout, proxy));

    CURLcode rc = perform(curl, transfer);
    // The buffer dies with this frame; the handle lives on.
    curl.easySetopt(handle_, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    // Needs both the abort and the flag, so a cancel that comes after the transfer has finished
    // does not discard a good reply.
    if (rc == CURLE_ABORTED_BY_CALLBACK && request.cancel != nullptr && request.cancel->load()) {
      return Fail("request cancelled");
    }
    // A failed handler and an overflow both reach libcurl as a write error, so their recorded
    // reasons are looked at before the general code.
    if (!transfer.handlerError.empty()) {
      return Fail("stream handler failed: " + transfer.handlerError);
    }
    if (!transfer.overflow.empty()) {
      return Fail("the reply from " + target->HostPort() + " is too large to hold (" +
                  transfer.overflow + ")");
    }
    if (transfer.stalled) rc = CURLE_OPERATION_TIMEDOUT;
    // A stop asked for by the handler counts as success: the caller gets the status and headers
    // received so far.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.stoppedByHandler)) {
      long osErrno = 0;
      curl.easyGetinfo(handle_, CURLINFO_OS_ERRNO, &osErrno);
      curl_off_t connectedAfter = 0;
      curl.easyGetinfo(handle_, CURLINFO_CONNECT_TIME_T, &connectedAfter);
      // Either sign proves a connection: the connect time libcurl measured, or onConnected, which
      // also runs for a reused connection.
      TransferContext context{settings_.connectTimeout, readTimeout,
                              connectedAfter > 0 || transfer.armed, settings_.unixSocket,
                              proxy.empty() ? std::string() : ProxyForDisplay(proxy)};
      return Fail(TransferError(curl, rc, osErrno, *target, trim(errorBuffer), context));
    }
    long status = 0;
    curl.easyGetinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    // Where onHeader and libcurl agree, the server's own reason phrase stays; otherwise libcurl's
    // code wins and the text is rebuilt to match.
    if (status != transfer.response.status || transfer.response.statusText.empty()) {
      transfer.response.status = static_cast<int>(status);
      std::string_view reason = StandardReasonPhrase(transfer.response.status);
      transfer.response.statusText = std::to_string(status);
      if (!reason.empty()) transfer.response.statusText += " " + std::string(reason);
    }
    // A member is not moved implicitly on return; without the move the whole body would be copied.
    return std::move(transfer.response);
  }

  // Checks and adds the caller's headers first, noting which ones they set, then suppresses or
  // supplies the rest. The list may be partly filled on failure; its owner frees it.
  Status buildHeaders(const Request& request, CurlList& list, const std::string* hostHeader) {
    bool hasContentType = false, hasAccept = false, hasExpect = false, hasHost = false;
    for (const auto& [name, value] : request.headers) {
      // Never echo the value: it may be a token.
      if (name.empty() || hasLineBreakOrNul(name) ||
          name.find_first_of(": \t") != std::string::npos) {
        return Fail("invalid HTTP header name \"" + name + "\"");
      }
      if (hasLineBreakOrNul(value)) {
        return Fail("invalid value for HTTP header " + name + ": it contains a line break");
      }
      hasContentType = hasContentType || iequals(name, "Content-Type");
      hasAccept = hasAccept || iequals(name, "Accept");
      hasExpect = hasExpect || iequals(name, "Expect");
      hasHost = hasHost || iequals(name, "Host");
      // "Name;" is libcurl's way to send a header with an empty value.
      if (!list.Add(value.empty() ? name + ";" : name + ": " + value)) {
        return Fail("out of memory building HTTP headers");
      }
    }
    // Send only what the caller asked for: no form content type for bodies,
    // no "Accept: */*", no 100-continue round trip for large bodies.
    if (!hasContentType && !list.Add("Content-Type:")) return Fail("out of memory");
    // A name with a colon and no value removes libcurl's own header, unlike "Name;" above, which
    // sends one that is empty.
    if (!hasAccept && !list.Add("Accept:")) return Fail("out of memory");
    if (!hasExpect && !list.Add("Expect:")) return Fail("out of memory");
    // A Host header from the caller wins over the routed one.
    if (hostHeader != nullptr && !hasHost && !list.Add("Host: " + *hostHeader)) {
      return Fail("out of memory");
    }
    return Ok();
  }

  // curl_easy_setopt is variadic and converts nothing, so T must be exactly the type the option
  // expects: hence 1L rather than 1, and the casts to curl_off_t and void*.
  template <class T>
  Status set(CURLoption option, T value) {
    CURLcode rc = curl_->easySetopt(handle_, option, value);
    if (rc != CURLE_OK) {
      return Fail("libcurl refused option " + std::to_string(static_cast<int>(option)) + ": " +
                  curl_->easyStrerror(rc));
    }
    return Ok();
  }

  // Starts from a new or freshly reset handle, so whatever is not set here has libcurl's default
  // and nothing carries over from the previous request.
  Status setOptions(const Request& request, const std::string& url, const CurlList& headers,
                    const CurlList& connectTo, Transfer& transfer, char* errorBuffer,
                    double readTimeout, const std::string& proxy) {
    const Settings& s = settings_;
    VORLANE_TRY(set(CURLOPT_URL, url.c_str()));
    // Keeps libcurl from using signals for time-outs, which does not go with several threads.
    VORLANE_TRY(set(CURLOPT_NOSIGNAL, 1L));
    VORLANE_TRY(set(CURLOPT_ERRORBUFFER, errorBuffer));
    // Seconds to milliseconds, rounded to the nearest: 0.25 gives 250.5, cut to 250.
    VORLANE_TRY(set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeout * 1000 + 0.5)));
    if (readTimeout > 0) {
      VORLANE_TRY(set(CURLOPT_PREREQFUNCTION, &onConnected));
      VORLANE_TRY(set(CURLOPT_PREREQDATA, static_cast<void*>(&transfer)));
    }
    VORLANE_TRY(set(CURLOPT_SSL_VERIFYPEER, s.insecureSkipVerify ? 0L : 1L));
    // The value 2 makes libcurl check that the certificate names the host.
    VORLANE_TRY(set(CURLOPT_SSL_VERIFYHOST, s.insecureSkipVerify ? 0L : 2L));
    // A redirect comes back to the caller as an ordinary 3xx reply.
    VORLANE_TRY(set(CURLOPT_FOLLOWLOCATION, 0L));
    // Dot segments stay as written: removing them would send the request elsewhere.
    VORLANE_TRY(set(CURLOPT_PATH_AS_IS, 1L));
    // Probes start after 30 seconds of silence and repeat every 15, so a dead peer is noticed even
    // on a long quiet stream.
    VORLANE_TRY(set(CURLOPT_TCP_KEEPALIVE, 1L));
    VORLANE_TRY(set(CURLOPT_TCP_KEEPIDLE, 30L));
    VORLANE_TRY(set(CURLOPT_TCP_KEEPINTVL, 15L));
    // Keeps a proxy's reply to CONNECT out of onHeader, and so out of the response.
    VORLANE_TRY(set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    VORLANE_TRY(setPem(s.ca, CURLOPT_CAINFO, CURLOPT_CAINFO_BLOB));
    // A directory given explicitly wins over caOnly. Otherwise caOnly clears libcurl's built-in
    // directory, which would be consulted beside s.ca.
    if (!s.caDir.empty()) {
      VORLANE_TRY(set(CURLOPT_CAPATH, s.caDir.c_str()));
    } else if (s.caOnly && !s.ca.empty()) {
      VORLANE_TRY(set(CURLOPT_CAPATH, static_cast<char*>(nullptr)));
    }
    VORLANE_TRY(setPem(s.clientCert, CURLOPT_SSLCERT, CURLOPT_SSLCERT_BLOB));
    VORLANE_TRY(setPem(s.clientKey, CURLOPT_SSLKEY, CURLOPT_SSLKEY_BLOB));
    if (!s.unixSocket.empty()) VORLANE_TRY(set(CURLOPT_UNIX_SOCKET_PATH, s.unixSocket.c_str()));
    // Always set: "" keeps libcurl from reading the proxy variables by its own rules.
    VORLANE_TRY(set(CURLOPT_PROXY, proxy.c_str()));
    // "" too: libcurl would otherwise apply NO_PROXY/no_proxy by its own rules on top of
    // the choice made here.
    VORLANE_TRY(set(CURLOPT_NOPROXY, s.proxy ? s.noProxy.c_str() : ""));
    if (connectTo.get() != nullptr) VORLANE_TRY(set(CURLOPT_CONNECT_TO, connectTo.get()));

    const std::string& method = request.method;
    // NOBODY tells libcurl that no body follows; with the method name alone it would wait for one.
    // A body in the request is not sent.
    if (method == "HEAD") {
      VORLANE_TRY(set(CURLOPT_NOBODY, 1L));
    } else if (request.body) {
      // The size is given explicitly because the body may contain NUL bytes. libcurl does not copy
      // the data, so the request must stay unchanged until the transfer ends.
      VORLANE_TRY(set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size())));
      VORLANE_TRY(set(CURLOPT_POSTFIELDS, request.body->data()));
      // POSTFIELDS has already made this a POST; only the verb is replaced.
      if (method != "POST") VORLANE_TRY(set(CURLOPT_CUSTOMREQUEST, method.c_str()));
    } else if (method == "POST" || method == "PUT" || method == "PATCH") {
      // An explicit empty body, so that the request announces a length of 0.
      VORLANE_TRY(set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0)));
      VORLANE_TRY(set(CURLOPT_POSTFIELDS, ""));
      if (method != "POST") VORLANE_TRY(set(CURLOPT_CUSTOMREQUEST, method.c_str()));
    } else if (method != "GET") {
      VORLANE_TRY(set(CURLOPT_CUSTOMREQUEST, method.c_str()));
    }
    VORLANE_TRY(set(CURLOPT_HTTPHEADER, headers.get()));

    VORLANE_TRY(set(CURLOPT_HEADERFUNCTION, &onHeader));
    VORLANE_TRY(set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer)));
    VORLANE_TRY(set(CURLOPT_WRITEFUNCTION, &onBody));
    VORLANE_TRY(set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer)));
    // A streamed body is handed over in large blocks: each hand-off may wake another thread.
    if (transfer.onChunk != nullptr) VORLANE_TRY(set(CURLOPT_BUFFERSIZE, kStreamBlock));
    // Without a cancel flag or read time-out onProgress has nothing to check, so it stays off, as
    // is libcurl's default.
    if (request.cancel != nullptr || readTimeout > 0) {
      VORLANE_TRY(set(CURLOPT_XFERINFOFUNCTION, &onProgress));
      VORLANE_TRY(set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer)));
      VORLANE_TRY(set(CURLOPT_NOPROGRESS, 0L));
    }
    return Ok();
  }

  // Runs the transfer on the client's multi handle (which keeps the open
  // connections), waking often enough that a cancel or a read time-out is seen
  // within a slice instead of libcurl's one-second idle wait.
  CURLcode perform(const CurlApi& curl, Transfer& transfer) {
    // Once the handle is added, failures leave the loop by break, not return, so that the removal
    // at the end is always reached.
    if (curl.multiAddHandle(multi_, handle_) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    const bool watched = transfer.cancel != nullptr || transfer.readTimeout > 0;
    const int slice = watched ? kWatchedSliceMs : kIdleSliceMs;
    CURLcode rc = CURLE_OK;
    for (;;) {
      int running = 0;
      if (curl.multiPerform(multi_, &running) != CURLM_OK) {
        rc = CURLE_OUT_OF_MEMORY;
        break;
      }
      if (running == 0) {
        int left = 0;
        // The transfer's own result comes only through this queue; multiPerform reports just the
        // state of the multi handle.
        while (CURLMsg* msg = curl.multiInfoRead(multi_, &left))
          if (msg->msg == CURLMSG_DONE && msg->easy_handle == handle_) rc = msg->data.result;
        break;
      }
      // Looked at here too, so that a cancel does not depend on when libcurl next calls
      // onProgress.
      if (transfer.cancel != nullptr && transfer.cancel->load()) {
        rc = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      // Returns early on socket activity, so the slice delays only the checks and not the data.
      if (curl.multiPoll(multi_, nullptr, 0, slice, nullptr) != CURLM_OK) {
        rc = CURLE_OUT_OF_MEMORY;
        break;
      }
    }
    // Leaves the connection with the multi handle for reuse. A handle still attached could not be
    // added again for the next request.
    curl.multiRemoveHandle(multi_, handle_);
    return rc;
  }

  // PEM from memory (copied by libcurl) or from a file.
  Status setPem(const Pem& pem, CURLoption fileOption, CURLoption blobOption) {
    // Data in memory wins over a file; with neither, libcurl's default stands.
    if (!pem.data.empty()) {
      curl_blob blob{const_cast<char*>(pem.data.data()), pem.data.size(), CURL_BLOB_COPY};
      return set(blobOption, &blob);
    }
    if (!pem.file.empty()) return set(fileOption, pem.file.c_str());
    return Ok();
  }

  // Not changed after construction, so settings() may return a reference without the lock.
  Settings settings_;
  std::mutex mutex_;
  // Atomic because Perform reads it before it holds the mutex.
  std::atomic<std::thread::id> busyThread_;
  const CurlApi* curl_ = nullptr;
  CURLM* multi_ = nullptr;
  CURL* handle_ = nullptr;
};

Client::Client(Settings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}
Client::~Client() = default;

Result<Response> Client::Send(const Request& request) { return impl_->Perform(request, nullptr); }

Result<Response> Client::Stream(const Request& request, const ChunkHandler& onChunk) {
  // Passing the handler's address is enough, as Perform returns only when the transfer is over.
  return impl_->Perform(request, &onChunk);
}

const Settings& Client::settings() const { return impl_->settings(); }

// An empty variable counts as unset, so an empty CURL_CA_BUNDLE still falls back to SSL_CERT_FILE.
Settings StandardEnvironmentSettings() {
  auto env = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  Settings settings;
  settings.ca.file = env("CURL_CA_BUNDLE");
  if (settings.ca.file.empty()) settings.ca.file = env("SSL_CERT_FILE");
  settings.caDir = env("SSL_CERT_DIR");
  settings.proxyRules = ProxyRulesFromEnvironment();
  return settings;
}

// Parses the URL only to reject a bad one early; the parts are thrown away and worked out again
// when the request is sent.
Result<Request> NewRequest(std::string method, std::string url, std::optional<std::string> body) {
  auto curl = Curl();
  if (!curl) return Fail(curl.error());
  auto target = ParseTarget(**curl, url);
  if (!target) return Fail(target.error());
  return Request{std::move(method), std::move(url), {}, std::move(body)};
}

// The first match wins when a header is repeated. The view points into `headers` and is valid only
// as long as they are.
std::optional<std::string_view> FindHeader(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace vorlane::http
