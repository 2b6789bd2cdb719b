// One table of the customs representative's taxpayer numbers for every
// place that compares them with the register of representatives (the goods
// declaration's box 54 in the older formats, the release application's
// representative): each place runs every case with a licence the register
// knows and must record the one finding, with the register's number as its
// text.
#pragma once

namespace ferian::testing {

struct TRepresentativeInnCase {
  const char* inn;
  int code;  // recorded once, with the register's taxpayer number
};

inline constexpr TRepresentativeInnCase kRepresentativeInnCases[] = {
    {"77A", 8},          // letters
    {"7712.5", 8},       // a number, but no whole number
    {"7701234560", 5},   // another taxpayer than the register's
};

}  // namespace ferian::testing
