// One table of the customs representative's taxpayer numbers for every
// place that compares them with the register of representatives (the goods
// declaration's box 54 in the older formats, the release application's
// representative): each place runs every case with a licence the register
// knows and must record the one finding. Box 54 gives the register's number
// as its text with every code; the application's number that is no whole
// number gets its numeric test's own finding (8, or 98 for a fraction),
// without a text.
#pragma once

namespace ferian::testing {

struct TRepresentativeInnCase {
  const char* inn;
  int code;              // box 54's finding
  int releaseCode;       // the application's finding
  bool releaseWithText;  // the application's finding shows the register's number
};

inline constexpr TRepresentativeInnCase kRepresentativeInnCases[] = {
    {"77A", 8, 8, false},          // letters
    {"77A2345671", 8, 8, false},   // a letter in a number of the right length
    {"7712.5", 8, 98, false},      // a number, but no whole number
    {"7701234560", 5, 5, true},    // another taxpayer than the register's
};

}  // namespace ferian::testing
