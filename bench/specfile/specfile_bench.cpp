// Reads one spec file with ReadSpecObjectsFromFile, as apply does, and prints
// the number of objects (so the work cannot be skipped).
#include <cstdio>

#include "cmd/utils/spec_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: specfile-bench FILE\n");
    return 2;
  }
  auto objects = vorlane::utils::ReadSpecObjectsFromFile(argv[1]);
  if (!objects) {
    std::fprintf(stderr, "%s\n", objects.error().message.c_str());
    return 1;
  }
  std::printf("%zu\n", objects->size());
  return 0;
}
