// libcurl, loaded on first use: linking it would cost every start-up of the
// program (even `--version`) the dynamic loading of its whole dependency chain.
#pragma once

#include <curl/curl.h>

#include <initializer_list>
#include <string>

#include "lib/core/result.h"

namespace vorlane::http {

// The libcurl functions this library calls, resolved with dlsym.
struct CurlApi {
  decltype(&::curl_global_init) globalInit = nullptr;
  decltype(&::curl_easy_init) easyInit = nullptr;
  decltype(&::curl_easy_reset) easyReset = nullptr;
  decltype(&::curl_easy_setopt) easySetopt = nullptr;
  decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&::curl_easy_strerror) easyStrerror = nullptr;
  decltype(&::curl_multi_init) multiInit = nullptr;
  decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
  decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
  decltype(&::curl_multi_perform) multiPerform = nullptr;
  decltype(&::curl_multi_poll) multiPoll = nullptr;
  decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
  decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&::curl_slist_append) slistAppend = nullptr;
  decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) urlSet = nullptr;
  decltype(&::curl_url_get) urlGet = nullptr;
  decltype(&::curl_url_cleanup) urlCleanup = nullptr;
  decltype(&::curl_free) free = nullptr;
  // Optional (libcurl 7.80 and later); null when missing.
  decltype(&::curl_url_strerror) urlStrerror = nullptr;
};

// The process-wide libcurl, loaded and globally initialised once; the error
// (kept for later calls too) says which library could not be loaded.
Result<const CurlApi*> Curl();

// Loads the first loadable of `names` into a fresh table, without global
// initialisation; exposed so the failure path can be tested.
Result<CurlApi> LoadCurlFrom(std::initializer_list<const char*> names);

}  // namespace vorlane::http
