/*
 * Sorts the numbers of conformity documents by their shape: ClassifyConformityNumber takes off a
 * union prefix and a country code, then tries the remaining text against a chain of patterns whose
 * order decides between overlapping ones. GetConformityDocType and IsRegistryCheckable build on
 * that scheme, while GetConformityCountry reads the country through SplitConformityPrefix alone.
 * CheckNumberCountry stands apart and compares two country codes with a reference table. Texts are
 * Windows-1251, one byte a character, so the tests at fixed positions and the letter-for-letter
 * replacement hold.
 */
#include "checklib/conformity.h"

#include <vector>

#include "checklib/chartests.h"
#include "core/dbf/dbf.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"

namespace ferian {

namespace {

constexpr const char* kUnionCountries = "KG,AM,KZ,BY,RU";
constexpr const char* kOtherUnionCountries = "KG,AM,KZ,BY";

bool InList(std::string_view item, std::string_view list) {
  return !item.empty() && ListMatch(item, list, TCharSet(","), TMatchItems::Any, TMatchMasks::Exact);
}

// The text with the Latin capitals that look like Cyrillic ones written in
// Cyrillic, character for character (the length stays).
std::string CyrillicLookalikes(std::string_view text) {
  // The two strings pair up by position, so a letter added to one needs its twin at the same index
  // in the other. "POCC" typed in Latin becomes "РОСС".
  static const std::string latin = "ABEKMHOPCTYX";
  static const std::string cyrillic = "АВЕКМНОРСТУХ"_w;
  std::string out = AnsiUpperCase(text);
  for (char& c : out) {
    const std::size_t at = latin.find(c);
    if (at != std::string::npos) c = cyrillic[at];
  }
  return out;
}

bool StartsAsCyrillic(std::string_view text, std::string_view start) {
  // Only as many characters as the start has are converted; a shorter text simply fails to match.
  return StartsStr(start, CyrillicLookalikes(text.substr(0, std::min(text.size(), start.size()))));
}

bool StartsWithAny(std::string_view text, const std::vector<std::string>& starts) {
  for (const std::string& start : starts)
    if (StartsStr(start, text)) return true;
  return false;
}

// The starts of the union form, in both alphabets as they are written.
const std::vector<std::string>& UnionFormStarts() {
  static const std::vector<std::string> starts = {"C-", "С-"_w, "Д-"_w, "E-", "Е-"_w, "А-"_w, "A-", "К-"_w, "K-"};
  return starts;
}
const std::vector<std::string>& TypeApprovalStarts() {
  static const std::vector<std::string> starts = {"E-", "Е-"_w, "К-"_w, "K-", "А-"_w, "A-"};
  return starts;
}

int CountParts(std::string_view text, char delim) { return static_cast<int>(SplitText(text, std::string(1, delim)).size()); }

// The two leading characters of a number are a country code: the third is a
// blank, or they hold no Cyrillic letter, the second is no "-" and they are
// not "РО".
bool LeadsWithCountry(std::string_view number) {
  // Guards the reads of the first three characters below.
  if (number.size() <= 2) return false;
  if (number[2] == ' ') return true;
  const std::string_view two = number.substr(0, 2);
  // The "-" test keeps form starts such as "C-" from passing as a country, and the "РО" test does
  // the same for a "РОСС" typed in Latin letters.
  return HasNoCyrillicLetters(two) && two[1] != '-' && CyrillicLookalikes(two) != "РО"_w;
}

}  // namespace

// A known start is not enough: a number sign or a union country must follow it. "ТС RU C-..."
// gives "ТС ", while "ТС" alone gives false and an empty prefix.
bool SplitConformityPrefix(std::string_view number, std::string& prefix) {
  struct TPrefix {
    std::string start;  // as compared, in Cyrillic
    std::size_t skip;   // characters before the rest
    std::string shown;
  };
  // "РОСС RU " is compared whole but skips only 4 characters, so that "RU" stays in the rest and
  // passes the country test. "РОСС RU.АЯ46..." has no blank after "RU", does not match and is left
  // for the national scheme.
  static const std::vector<TPrefix> prefixes = {
      {"ТС"_w, 2, "ТС "_w}, {"ВП"_w, 2, "ВП "_w}, {"ЕАЭС"_w, 4, "ЕАЭС "_w}, {"РОСС RU "_w, 4, "РОСС "_w}};
  prefix.clear();
  for (const TPrefix& p : prefixes) {
    if (!StartsAsCyrillic(number, p.start)) continue;
    const std::string rest = Trim(number.substr(p.skip));
    if (rest.size() < 2) return false;
    if (StartsStr("№"_w, rest) || StartsStr("N", rest) || InList(rest.substr(0, 2), kUnionCountries)) {
      prefix = p.shown;
      return true;
    }
    return false;
  }
  return false;
}

// "ЕАЭС N RU Д-..." loses "ЕАЭС ", then "N ", then "RU": the prefix ends as "ЕАЭС RU", the rest as
// "Д-...", and the scheme is kSchemeUnion. With KZ in place of RU it is kSchemeOtherCountry.
int ClassifyConformityNumber(std::string& number, TConformityStrip strip) {
  const std::string original = number;
  std::string prefix;
  const bool unionPrefix = SplitConformityPrefix(number, prefix);
  std::string rest = number;
  if (unionPrefix) {
    rest = Trim(Copy(rest, static_cast<int>(prefix.size()) + 1, static_cast<int>(rest.size())));
    if (rest.size() >= 2 && (StartsStr("№"_w, rest) || rest[0] == 'N') && rest[1] == ' ') rest = Trim(rest.substr(2));
    if (LeadsWithCountry(rest)) {
      prefix += rest.substr(0, 2);
      rest = Trim(rest.substr(2));
    }
  } else if (rest.size() > 2 && rest[rest.size() - 3] == '/' && LeadsWithCountry(rest)) {
    // Without a union prefix a country is split off only if the third character from the end is
    // "/", as in "KZ 123/24".
    prefix = rest.substr(0, 2);
    rest = Trim(rest.substr(2));
  }
  int scheme = kSchemeNone;
  const std::string trimmedPrefix = Trim(prefix);
  const std::string start = CyrillicLookalikes(rest);
  static const std::vector<std::string> knownStarts = {"РОСС"_w, "ССПБ"_w, "ССФЖТ"_w};
  // The country is the last two characters of the prefix, whether or not a union prefix stands
  // before it. RU is missing from this list, so Russian numbers go on to the tests below.
  if (trimmedPrefix.size() >= 2 && InList(trimmedPrefix.substr(trimmedPrefix.size() - 2), kOtherUnionCountries)) {
    scheme = kSchemeOtherCountry;
  } else if (!StartsWithAny(start, knownStarts) && !StartsWithAny(rest, UnionFormStarts()) && rest.size() >= 7 &&
             rest[3] == '-' && rest[6] == '/') {
    // Goes by positions alone, as in "123-45/678", hence the exclusion of the known starts first.
    scheme = kSchemeRefusalLetter;
  } else if (StartsStr("ССПБ"_w, start)) {
    scheme = kSchemeFireSafety;
  } else if (StartsStr("ССФЖТ"_w, start)) {
    scheme = kSchemeRailway;
  } else if (StartsWithAny(rest, TypeApprovalStarts()) && CountParts(rest, '.') >= 3 && CountParts(rest, '-') >= 2 &&
             rest.size() >= 13 && rest[11] != '.') {
    // Has to be tried before the union form, which shares these starts. "E-RU.MT02.00001" has a
    // digit at index 11 and lands here; "E-RU.MT02.B.00001" has a dot there and goes on to the
    // union form.
    scheme = kSchemeTypeApproval;
  } else if (StartsWithAny(rest, UnionFormStarts()) &&
             (unionPrefix || (CountParts(rest, '.') >= 4 && CountParts(rest, '-') >= 2))) {
    scheme = kSchemeUnionNoPrefix;
    // A prefix of two characters or fewer is empty or a bare country, so the scheme without prefix
    // stays.
    if (prefix.size() > 2) {
      const std::string shown = CyrillicLookalikes(prefix);
      scheme = StartsStr("РОСС"_w, shown) ? kSchemeNationalUnion : StartsStr("ВП"_w, shown) ? kSchemeVp : kSchemeUnion;
    }
  } else if (StartsStr("РОСС"_w, start)) {
    scheme = kSchemeNational;
  }
  number = strip == TConformityStrip::KeepStripped ? rest : original;
  return scheme;
}

// Returns 1, 2 or 3 by the form letter, and 0 for a refusal letter, another union country or an
// unrecognised number.
int GetConformityDocType(std::string_view number) {
  std::string stripped(number);
  const int scheme = ClassifyConformityNumber(stripped, TConformityStrip::KeepStripped);
  switch (scheme) {
    case kSchemeFireSafety:
    case kSchemeRailway:
      return 1;
    case kSchemeTypeApproval:
      return 3;
    case kSchemeNational: {
      if (stripped.size() <= 14) return 1;
      // The 14th character holds the form letter: in "РОСС RU.АЯ46.Д00001" it is "Д", which gives
      // 2. Shorter numbers have returned 1 already.
      const char letter = stripped[13];
      if (std::string(1, letter) == "Д"_w) return 2;
      if (letter == 'E' || std::string(1, letter) == "Е"_w) return 3;
      return 1;
    }
    case kSchemeUnionNoPrefix:
    case kSchemeUnion:
    case kSchemeNationalUnion:
    case kSchemeVp:
      if (StartsStr("Д"_w, stripped)) return 2;
      if (StartsWithAny(stripped, TypeApprovalStarts())) return 3;
      return 1;
    default:
      return 0;
  }
}

// Falls back to "RU" whenever no union country followed by a blank stands after the prefix. "ТС N
// KZ 123" gives "KZ".
std::string GetConformityCountry(std::string_view number) {
  std::string prefix;
  if (!SplitConformityPrefix(number, prefix)) return "RU";
  const std::size_t skip = StartsStr("ЕАЭС"_w, prefix) || StartsStr("РОСС"_w, prefix) ? 4 : 2;
  std::string rest = Trim(number.substr(std::min(skip, number.size())));
  if (rest.size() >= 2 && (StartsStr("№"_w, rest) || rest[0] == 'N') && rest[1] == ' ') rest = Trim(rest.substr(2));
  if (rest.size() >= 3 && rest[2] == ' ' && InList(rest.substr(0, 2), kUnionCountries)) return rest.substr(0, 2);
  return "RU";
}

// Leaves code and text as they were when nothing is to be reported, and also when the table cannot
// be found or opened.
void CheckNumberCountry(TRuntime& rt, std::string_view numberCountry, std::string_view origin, int& code,
                        std::string& text) {
  std::string name = "Countrs.dbf";
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, name) || !OpenReference(rt, name, table)) return;
  const std::string country = AnsiUpperCase(Trim(numberCountry));
  const std::string from = AnsiUpperCase(Trim(origin));
  auto inTable = [&](const std::string& code2) {
    return !code2.empty() && !FindRefRows(rt, *table, {"ALFA2"}, {code2}).empty();
  };
  // An origin of "00" counts as not filled in.
  const bool originFilled = !from.empty() && from != "00";
  if (!inTable(country)) {
    code = 29;
    text = originFilled ? from : "XX";
    return;
  }
  // An origin that the table does not know is not reported here; only two known, different
  // countries can give code 30.
  if (!originFilled || !inTable(from) || from == country) return;
  // An origin of "EU" agrees with each country listed in the EuCountryCode setting.
  if (from == "EU" && ListMatch(country, rt.settings.EuCountryCode, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact)) return;
  code = 30;
  text = from;
}

// Three codes qualify whatever their number; 01191 and the 0140? codes also need a national or
// union scheme and the country RU.
bool IsRegistryCheckable(TRuntime& rt, std::string_view docCode, std::string_view number) {
  if (!rt.settings.CheckReestr) return false;
  if (InList(docCode, "01205,01206,01411")) return true;
  if (!ListMatch(docCode, "01191,0140?", TCharSet(","))) return false;
  std::string copy(number);
  const int scheme = ClassifyConformityNumber(copy, TConformityStrip::Restore);
  const bool registered = scheme == kSchemeUnionNoPrefix || scheme == kSchemeNational || scheme == kSchemeUnion ||
                          scheme == kSchemeNationalUnion || scheme == kSchemeVp;
  return registered && GetConformityCountry(number) == "RU";
}

}  // namespace ferian
