// Rules that several kinds of document (or several boxes) state alike, each
// as one table of cases. Every place that builds such a rule runs the whole
// table in its own test, so that a change to one place that misses another
// fails there.
#pragma once

#include <vector>

namespace ferian::testing {

// An address city that needs no region or district, in the case a broker
// types it: the participants of a declaration, the goods location of box 30
// and of a release application, the parties of a value declaration, the
// maker and owner of a vehicle card.
struct TFederalCityCase {
  const char8_t* city;  // UTF-8
  bool federal;
};
inline const std::vector<TFederalCityCase>& FederalCityCases() {
  static const std::vector<TFederalCityCase> cases = {
      {u8"МОСКВА", true},          {u8"г. Москва", true},      {u8"Санкт-Петербург", true},
      {u8"г.Сп-б", true},          {u8"спб", true},            {u8"севастополь г.", true},
      {u8"Московский", false},     {u8"САМАРА", false},        {u8"Тольятти", false},
  };
  return cases;
}

// A signatory acting on the company's charter (no power of attorney needed):
// the post holds "ДИРЕКТОР" and the authority document is not named
// "ДОВЕРЕННОСТЬ", as typed. Box 54 of the declaration for goods and of the
// transit declaration, the signatory of a release application.
struct TDirectorCase {
  const char8_t* post;      // UTF-8
  const char8_t* document;  // UTF-8
  bool onCharter;
};
inline const std::vector<TDirectorCase>& DirectorCases() {
  static const std::vector<TDirectorCase> cases = {
      {u8"ДИРЕКТОР", u8"УСТАВ", true},
      {u8"Генеральный директор", u8"Устав", true},
      {u8"директор", u8"ДОВЕРЕННОСТЬ", false},
      {u8"ДИРЕКТОР", u8"Доверенность", false},
      {u8"ИНСПЕКТОР", u8"УСТАВ", false},
  };
  return cases;
}

// The country of a Russian party or of the departure written by its name:
// "РОССИЯ" as typed, 101 with "РОССИЯ" otherwise. The participants of the
// declaration for goods (the legal address' country), box 15 of the transit
// declaration, the Russian parties of a value declaration.
struct TRussiaNameCase {
  const char8_t* name;  // UTF-8
  bool russia;
};
inline const std::vector<TRussiaNameCase>& RussiaNameCases() {
  static const std::vector<TRussiaNameCase> cases = {
      {u8"РОССИЯ", true}, {u8"Россия", true}, {u8"россия", true}, {u8"RUSSIA", false}, {u8"РОССИЙСКАЯ", false},
  };
  return cases;
}

}  // namespace ferian::testing
