/*
 * Loads libcurl at run time and fills a table of function pointers, so that an absent or outdated
 * library becomes an ordinary error. LoadCurlFrom tries library names in order and looks up each
 * function; Curl does this once for the process, initialises the library and gives callers a
 * pointer to the one shared table.
 */
#include "lib/http/curl_api.h"

#include <dlfcn.h>

#include <mutex>

namespace vorlane::http {
namespace {

// Fn is deduced from the table's field, which therefore fixes the type. A name not found is added
// to `missing`, so one message can list them all.
template <class Fn>
bool resolve(void* lib, const char* name, Fn& fn, std::string& missing) {
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
  if (fn == nullptr) {
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  return fn != nullptr;
}

}  // namespace

Result<CurlApi> LoadCurlFrom(std::initializer_list<const char*> names) {
  void* lib = nullptr;
  std::string tried;
  std::string firstError;
  for (const char* name : names) {
    // RTLD_NOW makes a library with unresolved symbols fail here rather than at a later call;
    // RTLD_LOCAL keeps its symbols from serving other libraries.
    lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (lib != nullptr) break;
    if (!tried.empty()) tried += ", ";
    tried += name;
    if (firstError.empty()) {
      // dlerror may return null, from which a string must not be built.
      const char* why = dlerror();
      firstError = why != nullptr ? why : "not found";
    }
  }
  if (lib == nullptr) {
    return Fail("HTTP needs libcurl, but none of " + tried + " could be loaded (" + firstError +
                "); install libcurl4");
  }

  CurlApi api;
  std::string missing;
  resolve(lib, "curl_global_init", api.globalInit, missing);
  resolve(lib, "curl_easy_init", api.easyInit, missing);
  resolve(lib, "curl_easy_reset", api.easyReset, missing);
  resolve(lib, "curl_easy_setopt", api.easySetopt, missing);
  resolve(lib, "curl_easy_getinfo", api.easyGetinfo, missing);
  resolve(lib, "curl_easy_cleanup", api.easyCleanup, missing);
  resolve(lib, "curl_easy_strerror", api.easyStrerror, missing);
  resolve(lib, "curl_multi_init", api.multiInit, missing);
  resolve(lib, "curl_multi_add_handle", api.multiAddHandle, missing);
  resolve(lib, "curl_multi_remove_handle", api.multiRemoveHandle, missing);
  resolve(lib, "curl_multi_perform", api.multiPerform, missing);
  resolve(lib, "curl_multi_poll", api.multiPoll, missing);
  resolve(lib, "curl_multi_info_read", api.multiInfoRead, missing);
  resolve(lib, "curl_multi_cleanup", api.multiCleanup, missing);
  resolve(lib, "curl_slist_append", api.slistAppend, missing);
  resolve(lib, "curl_slist_free_all", api.slistFreeAll, missing);
  resolve(lib, "curl_url", api.url, missing);
  resolve(lib, "curl_url_set", api.urlSet, missing);
  resolve(lib, "curl_url_get", api.urlGet, missing);
  resolve(lib, "curl_url_cleanup", api.urlCleanup, missing);
  resolve(lib, "curl_free", api.free, missing);
  if (!missing.empty()) {
    // The library stays loaded: unloading a half-used libcurl buys nothing.
    return Fail("the loaded libcurl is too old for HTTP: it lacks " + missing);
  }
  // This function is optional: its pointer stays null in an older libcurl, so test it before
  // calling.
  std::string ignored;
  resolve(lib, "curl_url_strerror", api.urlStrerror, ignored);
  return api;
}

Result<const CurlApi*> Curl() {
  static std::once_flag once;
  static Result<CurlApi> loaded = Fail("libcurl not loaded");
  // A failure is kept as well: later calls return the same error without trying again.
  std::call_once(once, [] {
    loaded = LoadCurlFrom({"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl-nss.so.4"});
    if (loaded && loaded->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      loaded = Fail("libcurl could not be initialised");
    }
  });
  if (!loaded) return Fail(loaded.error());
  // Points into the static, which does not change after call_once, so it may be kept and shared
  // between threads.
  return &*loaded;
}

}  // namespace vorlane::http
