// The process's numeric locale switched for one test and put back after it.
// A window toolkit sets the process locale from the environment when it
// starts; the user's (Russian: "ru_RU.UTF-8") writes and reads a decimal
// comma in the C library. Every test runs under that one (tests/support/main);
// a test that needs the "C" locale switches to it here.
#pragma once

#include <clocale>
#include <locale.h>
#include <string>

namespace ferian::testing {

inline constexpr const char* kRussianLocale = "ru_RU.UTF-8";

// Whether the system has the locale (locale -a lists it).
inline bool LocaleInstalled(const char* name) {
  const locale_t locale = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  ::freelocale(locale);
  return true;
}

class TNumericLocale {
 public:
  explicit TNumericLocale(const char* name) : before_(std::setlocale(LC_NUMERIC, nullptr)) {
    active_ = std::setlocale(LC_NUMERIC, name) != nullptr;
  }
  ~TNumericLocale() { std::setlocale(LC_NUMERIC, before_.c_str()); }
  TNumericLocale(const TNumericLocale&) = delete;
  TNumericLocale& operator=(const TNumericLocale&) = delete;

  // False when the locale is not installed (the process's stays as it was).
  bool Active() const { return active_; }
  // The C library's decimal separator now in force.
  static char DecimalPoint() { return *std::localeconv()->decimal_point; }

 private:
  std::string before_;
  bool active_ = false;
};

}  // namespace ferian::testing
