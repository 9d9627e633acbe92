// Serves the sign-in and one replica's log stream on loopback: BYTES bytes of
// numbered log lines sent in 64 KiB pieces, the same for every client.
//   log-stream-server BYTES   (prints "listening on http://127.0.0.1:PORT")
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// About 100-byte lines, each different, as a busy service writes them.
std::string makeBlock(size_t size) {
  std::string block;
  for (size_t n = 0; block.size() < size; ++n) {
    block += "2026-12-21T01:00:00.000Z INFO request served path=/v1/api/items/" +
             std::to_string(n) + " status=200 bytes=512 duration=3ms\n";
  }
  block.resize(block.rfind('\n', size - 1) + 1);
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BYTES\n", argv[0]);
    return 2;
  }
  const unsigned long long total = std::strtoull(argv[1], nullptr, 10);
  auto block = std::make_shared<const std::string>(makeBlock(64 * 1024));

  httplib::Server server;
  server.Post("/v1/config/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"token":"bench-token"})", "application/json");
  });
  server.Get(R"(/v1/runner/[^/]+/services/logs)", [=](const httplib::Request&,
                                                      httplib::Response& res) {
    auto sent = std::make_shared<unsigned long long>(0);
    res.set_chunked_content_provider("text/plain", [=](size_t, httplib::DataSink& sink) {
      if (*sent >= total) {
        sink.done();
        return true;
      }
      size_t n = static_cast<size_t>(std::min<unsigned long long>(block->size(), total - *sent));
      // Cut at a line end so every line arrives whole.
      if (n < block->size()) {
        auto cut = block->rfind('\n', n - 1);
        if (cut == std::string::npos) {
          sink.done();
          return true;
        }
        n = cut + 1;
      }
      *sent += n;
      return sink.write(block->data(), n);
    });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  std::printf("listening on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
