/*
 * Puts the process into one chosen faulty behaviour before it answers; an unknown mode falls
 * through and returns.
 */
#include "tools/helm-standin/hostile.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace helmstandin {

void Misbehave(const std::string& mode, const std::string& stateDir) {
  if (mode == "endless-output") {
    static char block[65536];
    std::memset(block, '{', sizeof block);
    for (;;)
      if (::write(STDOUT_FILENO, block, sizeof block) < 0) std::_Exit(1);
  }
  if (mode == "hang")
    for (;;) ::pause();
  if (mode == "grandchild") {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::sleep(20);
      // Ends the child here, so it neither returns into the caller to answer a second time nor
      // flushes inherited buffers.
      std::_Exit(0);
    }
    std::ofstream(stateDir + "/grandchild.pid") << pid << "\n";
  }
}

}  // namespace helmstandin
