// Uses the client so that its code is linked in, but sends nothing unless asked.
#include <cstdio>

#include "lib/http/http.h"

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  auto response = vorlane::http::Client().Send({"GET", argv[1], {}, std::nullopt});
  if (!response) {
    std::fprintf(stderr, "%s\n", response.error().message.c_str());
    return 1;
  }
  std::printf("%s\n", response->statusText.c_str());
  return 0;
}
