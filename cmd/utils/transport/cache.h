// A transport for completion runs: GET replies are kept for a short time in
// one file of the state directory, per account and server, so repeated Tabs
// neither sign in nor ask the server again.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "cmd/utils/transport/transport.h"

namespace vorlane::transport {

// Wraps `inner`; replies younger than `ttl` are answered from `cacheFile`
// (written with mode 0600). Everything but GET goes straight through.
std::unique_ptr<transport> NewCachingClient(std::unique_ptr<transport> inner, std::string cacheFile,
                                            std::chrono::milliseconds ttl);

// The cache file in the state directory.
std::string CompletionCacheFile();
// Drops every cached answer: called before this program changes the server,
// so a Tab right after a delete or an apply never offers what is gone.
void ForgetCompletionCache();

}  // namespace vorlane::transport
