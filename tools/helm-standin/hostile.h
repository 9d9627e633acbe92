// The ways the stand-in misbehaves on request, as a broken or hostile helm
// (or something it starts) would.
#pragma once

#include <string>

namespace helmstandin {

// For `mode` (HELM_STANDIN_HOSTILE):
//   "endless-output"      writes to standard output without end
//   "hang"                never ends
//   "grandchild"          leaves a process behind that holds standard output
//                         and error open for 20 s (its id in
//                         <stateDir>/grandchild.pid), then answers as usual
// Returns only when there is an answer to give; "" does nothing.
void Misbehave(const std::string& mode, const std::string& stateDir);

}  // namespace helmstandin
