/*
 * Opens shared libraries at run time and fills a struct of function pointers by symbol name.
 * LibCurl and LibXml each keep the filled struct, or the reason it failed, in a function-local
 * static, so the first call decides the outcome for the process and a failure throws again on
 * every later call.
 */
#include "checklib/online/onlinelibs.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>
#include <utility>

namespace ferian {

namespace {

template <class T>
using TLoaded = std::pair<T, std::string>;

// Opens the first of the names that loads and binds every function; the
// second member says why it failed, empty when it did not.
template <class T, class Bind>
TLoaded<T> Load(std::initializer_list<const char*> names, Bind bindAll) {
  TLoaded<T> result;
  void* handle = nullptr;
  std::string reason;
  for (const char* name : names) {
    handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    const char* why = ::dlerror();
    // The first name's error is kept, so that a failed fallback name does not overwrite it.
    if (reason.empty()) reason = why ? why : std::string(name) + " cannot be loaded";
  }
  if (!handle) {
    result.second = reason;
    return result;
  }
  const auto bind = [&](auto& function, const char* symbol) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, symbol));
    if (!function && result.second.empty()) result.second = std::string(*names.begin()) + ": no " + symbol;
  };
  bindAll(result.first, bind);
  return result;
}

}  // namespace

const TLibCurl& LibCurl() {
  static const TLoaded<TLibCurl> loaded = [] {
    auto result = Load<TLibCurl>({"libcurl.so.4", "libcurl-gnutls.so.4"}, [](TLibCurl& lib, auto& bind) {
#define FERIAN_BIND(name) bind(lib.name, #name);
      FERIAN_CURL_FUNCTIONS(FERIAN_BIND)
#undef FERIAN_BIND
    });
    // Runs inside the static's initialiser, so once and before a caller can reach the other
    // functions. It is skipped after a failed load, when the pointer may be null.
    if (result.second.empty()) result.first.curl_global_init(CURL_GLOBAL_DEFAULT);
    return result;
  }();
  if (!loaded.second.empty()) throw ELibraryMissing("libcurl: " + loaded.second);
  return loaded.first;
}

const TLibXml& LibXml() {
  static const TLoaded<TLibXml> loaded = Load<TLibXml>({"libxml2.so.2"}, [](TLibXml& lib, auto& bind) {
#define FERIAN_BIND(name) bind(lib.name, #name);
    FERIAN_XML_FUNCTIONS(FERIAN_BIND)
#undef FERIAN_BIND
  });
  if (!loaded.second.empty()) throw ELibraryMissing("libxml2: " + loaded.second);
  return loaded.first;
}

}  // namespace ferian
