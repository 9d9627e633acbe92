// yaml-bench-tool: one codec operation per process, so time and peak memory can be measured
// from outside and set against other readers.
//   yaml-bench-tool gen FILE [MB]   write a stream of spec objects
//   yaml-bench-tool parse FILE      read every document
//   yaml-bench-tool emit FILE       read, then write every document again (timing the write)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bench/yaml/spec_stream.h"
#include "lib/yaml/yaml.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool readFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buf;
  buf << in.rdbuf();
  out = std::move(buf).str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: yaml-bench-tool gen|parse|emit FILE [MB]\n";
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "gen") {
    size_t mb = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 50;
    std::string text = vorlane::bench::SpecStream(mb << 20);
    std::ofstream(argv[2], std::ios::binary) << text;
    return 0;
  }
  std::string text;
  if (!readFile(argv[2], text)) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  auto docs = vorlane::yaml::ParseAll(text);
  double parseSeconds = secondsSince(start);
  if (!docs) {
    std::cerr << docs.error().message << "\n";
    return 1;
  }
  double mb = static_cast<double>(text.size()) / (1 << 20);
  if (mode == "parse") {
    std::printf("parse: %zu documents, %.1f MB in %.3f s = %.1f MB/s\n", docs->size(), mb,
                parseSeconds, mb / parseSeconds);
    return 0;
  }
  start = std::chrono::steady_clock::now();
  std::string out;
  for (const auto& doc : *docs) {
    vorlane::yaml::EmitTo(out, doc);
    out += "---\n";
  }
  double emitSeconds = secondsSince(start);
  double outMb = static_cast<double>(out.size()) / (1 << 20);
  std::printf("emit: %zu documents, %.1f MB in %.3f s = %.1f MB/s\n", docs->size(), outMb,
              emitSeconds, outMb / emitSeconds);
  return 0;
}
