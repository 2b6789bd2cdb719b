// The "C" numeric locale for the calling thread while a loaded library
// converts numbers. libmdb writes the values of real columns with the C
// library's printf, and an ODBC driver converts a real column to the text we
// fetch the same way: both follow the process locale, which a window toolkit
// sets to the user's (its decimal separator may be a comma). Within the scope
// this thread writes and reads numbers in the "C" locale, its other
// categories as they were; other threads keep theirs.
#pragma once

#include <locale.h>

namespace ferian::db {

class TClassicNumbers {
 public:
  TClassicNumbers() {
    const locale_t current = ::duplocale(LC_GLOBAL_LOCALE);
    if (current == static_cast<locale_t>(nullptr)) return;
    locale_ = ::newlocale(LC_NUMERIC_MASK, "C", current);
    if (locale_ == static_cast<locale_t>(nullptr)) {
      ::freelocale(current);
      return;
    }
    before_ = ::uselocale(locale_);
  }
  ~TClassicNumbers() {
    if (locale_ == static_cast<locale_t>(nullptr)) return;
    ::uselocale(before_);
    ::freelocale(locale_);
  }
  TClassicNumbers(const TClassicNumbers&) = delete;
  TClassicNumbers& operator=(const TClassicNumbers&) = delete;

 private:
  locale_t locale_ = static_cast<locale_t>(nullptr);
  locale_t before_ = static_cast<locale_t>(nullptr);
};

}  // namespace ferian::db
