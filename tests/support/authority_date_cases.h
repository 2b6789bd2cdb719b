// One table of the dates of a filler's authority document (issue date and end
// of validity) for every place that checks them: box 54 of the goods and the
// transit declaration, the release application's signatory. The document's
// own date is 20.01.2026 in each. Each place runs every case and must find
// the same on the end of validity: 201 (it ends before the document's date),
// 203 (it ends before the issue); a text that is no date compares nothing
// (the XML reader of the application gives no such text to compare).
#pragma once

#include <string>

namespace ferian::testing {

struct TAuthorityDateCase {
  const char* issue;     // DD.MM.YYYY
  const char* validity;  // DD.MM.YYYY
  bool ended;            // 201
  bool beforeIssue;      // 203
};

inline constexpr TAuthorityDateCase kAuthorityDateCases[] = {
    {"10.01.2026", "31.12.2026", false, false},
    {"10.01.2026", "19.01.2026", true, false},
    {"25.01.2026", "22.01.2026", false, true},
    {"10.01.2026", "30.02.2026", false, false},
    {"31.02.2026", "22.01.2026", false, false},
};

// The same date written as an XML document writes it (YYYY-MM-DD).
inline std::string IsoDate(const char* date) {
  const std::string text(date);
  return text.substr(6, 4) + "-" + text.substr(3, 2) + "-" + text.substr(0, 2);
}

}  // namespace ferian::testing
