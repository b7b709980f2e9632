// The libraries of publish, loaded when it first needs them rather than
// linked: libcurl and its own libraries add megabytes of memory and the
// time to load them to every start of kartownik-cli, though only publish
// uses them. The functions are declared by the libraries' own headers.
#ifndef KARTOWNIK_CLI_PUBLISH_LIBS_H_
#define KARTOWNIK_CLI_PUBLISH_LIBS_H_

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <openssl/evp.h>
#ifdef KARTOWNIK_SECRET_LIBRARY
#include <libsecret/secret.h>
#endif

#include <string>

namespace kartownik {

struct CurlFunctions {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_reset) easy_reset;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_escape) easy_escape;
  decltype(&curl_free) free;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_cleanup) url_cleanup;
};

/// libcurl, initialised; null when it cannot be loaded, with a Polish error.
const CurlFunctions* Curl(std::string& error);

struct CryptoFunctions {
  decltype(&EVP_MD_CTX_new) md_ctx_new;
  decltype(&EVP_MD_CTX_free) md_ctx_free;
  decltype(&EVP_DigestInit_ex) digest_init;
  decltype(&EVP_DigestUpdate) digest_update;
  decltype(&EVP_DigestFinal_ex) digest_final;
  decltype(&EVP_sha256) sha256;
};

/// OpenSSL's libcrypto; null when it cannot be loaded.
const CryptoFunctions* Crypto();

#ifdef KARTOWNIK_SECRET_LIBRARY
struct SecretFunctions {
  decltype(&secret_get_schema) get_schema;
  decltype(&secret_password_lookup_sync) password_lookup_sync;
  decltype(&secret_password_free) password_free;
  decltype(&g_error_free) error_free;
};

/// libsecret; null when it cannot be loaded.
const SecretFunctions* Secret();
#endif

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_PUBLISH_LIBS_H_
