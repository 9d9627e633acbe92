// Runner replica status and the replica log stream.
#pragma once

#include <httplib.h>

#include <string>

#include "tools/standin/call.h"
#include "tools/standin/store.h"

namespace vorlane::standin {

// GET /v1/runner/{project}/services/status and .../services/logs; false for other paths.
bool HandleRunner(Store& store, const Call& call, httplib::Response& res);

// Ends every followed stream at its next line, so shutdown does not wait for them.
void StopLogStreams();

}  // namespace vorlane::standin
