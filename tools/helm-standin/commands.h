// The helm commands the stand-in answers.
#pragma once

#include <string>
#include <vector>

#include "tools/helm-standin/args.h"
#include "tools/helm-standin/store.h"

namespace helmstandin {

struct Call {
  Args args;
  Store* store;
  std::string ns;  // -n, else HELM_NAMESPACE, else "default"
  bool debug = false;
  std::string version;    // the helm version the stand-in plays, such as "3.16.0"
  std::string stdinText;  // standard input, read when a --values file is "-"
};

// The --values files in order (each a comma-separated list, as helm splits them).
std::vector<std::string> ValuesPaths(const Args& args);

// Runs the command; writes helm's output and returns its exit status.
int RunCommand(Call& call);

}  // namespace helmstandin
