// Kubeconfig files: any text is read or refused, never a crash.
#include "fuzz/check.h"
#include "lib/kube/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane;
  (void)kube::ParseConfig(fuzz::Text(data, size), "/nonexistent/kubeconfig");
  return 0;
}
