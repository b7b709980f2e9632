/*
 * Fills tables of function pointers from shared libraries opened at run time. Each accessor keeps
 * its table in a function-local static and loads it on the first call; C++ runs that
 * initialisation once, even when threads race for it. The outcome is kept as well, so a library
 * that failed to load is not tried again in the same process.
 */
#include "cli/publish_libs.h"

#include <dlfcn.h>

namespace kartownik {
namespace {

// F is deduced from the table's field, whose type comes from the library's header, so name must be
// the function that field was declared from; the cast checks nothing.
template <typename F>
bool Load(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  return function != nullptr;
}

}  // namespace

const CurlFunctions* Curl(std::string& error) {
  static CurlFunctions functions;
  static const bool loaded = [] {
    // RTLD_NOW resolves the library's symbols here, so an unmet dependency shows up as a failed
    // load and not in the middle of a transfer.
    void* lib = ::dlopen(KARTOWNIK_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    CurlFunctions& f = functions;
    // The chain stops at the first name not found and leaves the later fields null, which is why
    // the table is handed out only when all of it loaded.
    const bool all =
        Load(lib, "curl_global_init", f.global_init) && Load(lib, "curl_easy_init", f.easy_init) &&
        Load(lib, "curl_easy_cleanup", f.easy_cleanup) && Load(lib, "curl_easy_reset", f.easy_reset) &&
        Load(lib, "curl_easy_setopt", f.easy_setopt) &&
        Load(lib, "curl_easy_perform", f.easy_perform) &&
        Load(lib, "curl_easy_getinfo", f.easy_getinfo) &&
        Load(lib, "curl_easy_strerror", f.easy_strerror) &&
        Load(lib, "curl_easy_escape", f.easy_escape) && Load(lib, "curl_free", f.free) &&
        Load(lib, "curl_slist_append", f.slist_append) &&
        Load(lib, "curl_slist_free_all", f.slist_free_all) && Load(lib, "curl_url", f.url) &&
        Load(lib, "curl_url_set", f.url_set) && Load(lib, "curl_url_get", f.url_get) &&
        Load(lib, "curl_url_cleanup", f.url_cleanup);
    // Once for the process; libcurl is never unloaded.
    return all && f.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  }();
  // Runs on every call, so each caller gets the error text although loading was tried once. A
  // failed curl_global_init ends here too.
  if (!loaded) {
    error = "nie mogę wczytać biblioteki " KARTOWNIK_CURL_LIBRARY
            " (Debian: pakiet libcurl4), bez której publish nie działa";
    return nullptr;
  }
  return &functions;
}

const CryptoFunctions* Crypto() {
  static CryptoFunctions functions;
  static const bool loaded = [] {
    void* lib = ::dlopen(KARTOWNIK_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    CryptoFunctions& f = functions;
    return Load(lib, "EVP_MD_CTX_new", f.md_ctx_new) && Load(lib, "EVP_MD_CTX_free", f.md_ctx_free) &&
           Load(lib, "EVP_DigestInit_ex", f.digest_init) &&
           Load(lib, "EVP_DigestUpdate", f.digest_update) &&
           Load(lib, "EVP_DigestFinal_ex", f.digest_final) && Load(lib, "EVP_sha256", f.sha256);
  }();
  // Callers get no reason for a failure, only null.
  return loaded ? &functions : nullptr;
}

#ifdef KARTOWNIK_SECRET_LIBRARY
// The pointer stays valid until the process ends, as the table is static; callers must not free
// it.
const SecretFunctions* Secret() {
  static SecretFunctions functions;
  static const bool loaded = [] {
    void* lib = ::dlopen(KARTOWNIK_SECRET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    SecretFunctions& f = functions;
    // g_error_free is GLib's, found through libsecret's own libraries.
    return Load(lib, "secret_get_schema", f.get_schema) &&
           Load(lib, "secret_password_lookup_sync", f.password_lookup_sync) &&
           Load(lib, "secret_password_free", f.password_free) && Load(lib, "g_error_free", f.error_free);
  }();
  return loaded ? &functions : nullptr;
}
#endif

}  // namespace kartownik
