// The loader names the library's functions themselves: no redirection here.
#define FERIAN_SQLITE_NO_REDIRECT
#include "db/sqlite/sqliteapi.h"

#include <dlfcn.h>

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace ferian {

namespace {

// An empty string in the pair means success. The handle is never closed, so the function pointers
// stay valid until the process ends.
std::pair<TSqliteApi, std::string> Load() {
  std::pair<TSqliteApi, std::string> result;
  void* handle = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Reading dlerror clears its message, so it is called once and the result kept.
    const char* reason = ::dlerror();
    result.second = std::string("SQLite: ") + (reason != nullptr ? reason : "cannot be loaded");
    return result;
  }
  TSqliteApi& api = result.first;
  const auto bind = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
    // Only the first missing function is named, though binding goes on through the list.
    if (function == nullptr && result.second.empty()) result.second = std::string("SQLite: no ") + name;
  };
#define FERIAN_SQLITE_BIND(name) bind(api.name, #name);
  FERIAN_SQLITE_FUNCTIONS(FERIAN_SQLITE_BIND)
#undef FERIAN_SQLITE_BIND
  return result;
}

const std::pair<TSqliteApi, std::string>& Loaded() {
  // A failed load is kept too: later calls get the same reason and do not try again.
  static const std::pair<TSqliteApi, std::string> loaded = Load();
  return loaded;
}

}  // namespace

bool LoadSqlite(std::string& reason) {
  reason = Loaded().second;
  return reason.empty();
}

const TSqliteApi& SqliteApi() {
  const auto& loaded = Loaded();
  if (!loaded.second.empty()) throw std::runtime_error(loaded.second);
  return loaded.first;
}

}  // namespace ferian
