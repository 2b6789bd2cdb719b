/*
 * Classifies and checks the registration numbers of conformity documents. A number is read in
 * layers: an optional union prefix with sign and country, then a body whose start, dots and length
 * decide its scheme, then for some schemes a year after a slash. The check peels these layers off,
 * hands the body to the check of its scheme and lets that leave one code, a corrected layout and
 * at times a link to a legal act in a shared record; at the end a single finding is put on the
 * number's box. The classifier also serves the document type and the registry test.
 */
#include "checklib/goods/conformity.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "checklib/numbers/chartests.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/numbercheck.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/tarifflookup.h"
#include "core/dbf/dbf.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

namespace {

// The lists the number tests ask, a handful in all: each split once, when
// first asked, and kept.
struct TNumberLists {
  const TCharSet comma{","};
  const TWordList unionCountries{"KG,AM,KZ,BY,RU", comma};
  const TWordList otherUnionCountries{"KG,AM,KZ,BY", comma};
  const TWordList registryCodes{"01205,01206,01411", comma};
  const TWordList registryMaskedCodes{"01191,0140?", comma};
  const TWordList certificateLetters{"А,В,С,Н,Е,У,М,Д"_w, comma};
  const TWordList actSchemeLetters{"А,В,Е,У,Д"_w, comma};
  const TWordList schemeLetters{"А,В"_w, comma};
  const TWordList suffixLetters{"И,Р,П"_w, comma};
};

const TNumberLists& NumberLists() {
  static const TNumberLists lists;
  return lists;
}

// The item equal to a word of the list (no masks).
bool InList(std::string_view item, const TWordList& list) {
  return list.HasMatch(item, TMatchMasks::Exact);
}

// A character upper-cased, a Latin capital that looks like a Cyrillic one
// written in Cyrillic: one table for every character.
char CyrillicLookalike(char c) {
  static const std::array<char, 256> table = [] {
    // The two strings pair up by index, so a letter added to one needs its partner at the same
    // place in the other. This counts bytes and relies on "_w" giving one byte per Cyrillic
    // letter.
    const std::string_view latin = "ABEKMHOPCTYX";
    const std::string_view cyrillic = "АВЕКМНОРСТУХ"_w;
    std::array<char, 256> t{};
    for (int b = 0; b < 256; ++b) {
      // Capitals come first, so a small Latin "a" also ends as the Cyrillic capital "А"; letters
      // without a twin, such as "R" and "U", are just capitalised.
      char u = AnsiUpperCase(std::string(1, static_cast<char>(b)))[0];
      const std::size_t at = latin.find(u);
      if (at != std::string_view::npos) u = cyrillic[at];
      t[static_cast<std::size_t>(b)] = u;
    }
    return t;
  }();
  return table[static_cast<unsigned char>(c)];
}
// The text with the Latin capitals that look like Cyrillic ones written in
// Cyrillic, character for character (the length stays).
std::string CyrillicLookalikes(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = CyrillicLookalike(c);
  return out;
}

// Converts the text but not the start, which must therefore be given in Cyrillic capitals. A Latin
// "TC RU" thus starts with the Cyrillic "ТС".
bool StartsAsCyrillic(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (CyrillicLookalike(text[i]) != start[i]) return false;
  return true;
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

// The parts a split at the delimiter gives: one more than its occurrences.
int CountParts(std::string_view text, char delim) {
  return static_cast<int>(std::count(text.begin(), text.end(), delim)) + 1;
}

// The two leading characters of a number are a country code: the third is a
// blank, or they hold no Cyrillic letter, the second is no "-" and they are
// not "РО".
bool LeadsWithCountry(std::string_view number) {
  if (number.size() <= 2) return false;
  if (number[2] == ' ') return true;
  const std::string_view two = number.substr(0, 2);
  // The "-" test keeps a Latin "C-" of "C-RU..." from passing as a country, and the "РО" test does
  // the same for a Latin "POCC".
  return HasNoCyrillicLetters(two) && two[1] != '-' && CyrillicLookalikes(two) != "РО"_w;
}

}  // namespace

bool SplitConformityPrefix(std::string_view number, std::string& prefix) {
  struct TPrefix {
    std::string start;  // as compared, in Cyrillic
    std::size_t skip;   // characters before the rest
    std::string shown;
  };
  // The blank after "РОСС RU" matters: "РОСС RU Д-..." is split, while "РОСС RU.АЯ46..." stays
  // whole as a national number. The skip of 4 leaves "RU" in the rest, where the country test
  // finds it. The first entry that fits decides; a number that then fails is not tried against the
  // others.
  static const std::vector<TPrefix> prefixes = {
      {"ТС"_w, 2, "ТС "_w}, {"ВП"_w, 2, "ВП "_w}, {"ЕАЭС"_w, 4, "ЕАЭС "_w}, {"РОСС RU "_w, 4, "РОСС "_w}};
  prefix.clear();
  for (const TPrefix& p : prefixes) {
    if (!StartsAsCyrillic(number, p.start)) continue;
    const std::string rest = Trim(number.substr(p.skip));
    if (rest.size() < 2) return false;
    if (StartsStr("№"_w, rest) || StartsStr("N", rest) ||
        InList(rest.substr(0, 2), NumberLists().unionCountries)) {
      prefix = p.shown;
      return true;
    }
    return false;
  }
  return false;
}

// Takes prefix and country off a working copy, then classifies what remains. With KeepStripped the
// caller's number becomes that bare body, otherwise it comes back as given. "ТС RU
// С-RU.АЯ46.В.12345" gives the prefix "ТС RU", the body "С-RU.АЯ46.В.12345" and kSchemeUnion.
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
    // Without a union prefix, a bare country is taken off only when the number ends in a slash and
    // two characters, as in "RU С-RU.АЯ46.В.12345/18". The prefix is then two characters long,
    // which the length test further down treats as no prefix.
    prefix = rest.substr(0, 2);
    rest = Trim(rest.substr(2));
  }
  int scheme = kSchemeNone;
  const std::string trimmedPrefix = Trim(prefix);
  const std::string start = CyrillicLookalikes(rest);
  static const std::vector<std::string> knownStarts = {"РОСС"_w, "ССПБ"_w, "ССФЖТ"_w};
  // The branches overlap, so their order decides. Another union country in the prefix settles the
  // scheme whatever the body looks like, and type approvals come before the union form because
  // they share the starts "Е-", "К-" and "А-".
  if (trimmedPrefix.size() >= 2 &&
      InList(trimmedPrefix.substr(trimmedPrefix.size() - 2), NumberLists().otherUnionCountries)) {
    scheme = kSchemeOtherCountry;
  } else if (!StartsWithAny(start, knownStarts) && !StartsWithAny(rest, UnionFormStarts()) &&
             rest.size() >= 7 && rest[3] == '-' && rest[6] == '/') {
    scheme = kSchemeRefusalLetter;
  } else if (StartsStr("ССПБ"_w, start)) {
    scheme = kSchemeFireSafety;
  } else if (StartsStr("ССФЖТ"_w, start)) {
    scheme = kSchemeRailway;
  } else if (StartsWithAny(rest, TypeApprovalStarts()) && CountParts(rest, '.') >= 3 &&
             CountParts(rest, '-') >= 2 && rest.size() >= 13 && rest[11] != '.') {
    // The twelfth character separates the two forms: in "Е-RU.АЯ46.12345" it is a digit, in
    // "Е-RU.АЯ46.В.12345" the dot after the scheme letter, which sends the number on to the union
    // branch.
    scheme = kSchemeTypeApproval;
  } else if (StartsWithAny(rest, UnionFormStarts()) &&
             (unionPrefix || (CountParts(rest, '.') >= 4 && CountParts(rest, '-') >= 2))) {
    scheme = kSchemeUnionNoPrefix;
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

// Reads the type from the letter of the bare body: "Д" gives 2, a type-approval letter 3, another
// one 1. Fire-safety and railway numbers are 1 without a look at the letter. Refusal letters,
// numbers of another union country and unclassified ones give 0.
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
      // In "РОСС RU.АЯ46.Д12345" the letter is the 14th character, index 13; a number with nothing
      // after that place is taken as 1.
      if (stripped.size() <= 14) return 1;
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

// Falls back to "RU" whenever no country can be read: without a union prefix, or when prefix and
// sign are not followed by a union country and a blank. "ТС N BY Д-..." gives "BY".
std::string GetConformityCountry(std::string_view number) {
  std::string prefix;
  if (!SplitConformityPrefix(number, prefix)) return "RU";
  const std::size_t skip = StartsStr("ЕАЭС"_w, prefix) || StartsStr("РОСС"_w, prefix) ? 4 : 2;
  std::string rest = Trim(number.substr(std::min(skip, number.size())));
  if (rest.size() >= 2 && (StartsStr("№"_w, rest) || rest[0] == 'N') && rest[1] == ' ') rest = Trim(rest.substr(2));
  if (rest.size() >= 3 && rest[2] == ' ' && InList(rest.substr(0, 2), NumberLists().unionCountries))
    return rest.substr(0, 2);
  return "RU";
}

// Compares the country in a number with the origin of the goods. A country missing from the table
// sets 29, one that differs from a known origin 30, and text receives the letters to show instead:
// "BY" against the origin "CN", both in the table, gives 30 and "CN". Otherwise code and text stay
// untouched, also when the reference cannot be found or opened, so the caller passes code in as 0.
void CheckNumberCountry(TRuntime& rt, std::string_view numberCountry, std::string_view origin, int& code,
                        std::string& text) {
  std::string name = "Countrs.dbf";
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, name) || !OpenReference(rt, name, table) || !table) return;
  const std::string country = AnsiUpperCase(Trim(numberCountry));
  const std::string from = AnsiUpperCase(Trim(origin));
  auto inTable = [&](const std::string& code2) {
    return !code2.empty() && !FindRefRows(rt, *table, {"ALFA2"}, {code2}).empty();
  };
  // An empty origin or "00" is not compared with the number; then only the table test applies, and
  // "XX" stands for the letters to fill in.
  const bool originFilled = !from.empty() && from != "00";
  if (!inTable(country)) {
    code = 29;
    text = originFilled ? from : std::string("XX");
  } else if (originFilled && from != country && inTable(from)) {
    // (The origin written as the number's country is in the table already.)
    if (from != "EU" ||
        !ListMatch(country, rt.settings.EuCountryCode, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact)) {
      // The origin "EU" agrees with a number from a country of the EuCountryCode setting; with any
      // other country it is a mismatch like the rest.
      code = 30;
      text = from;
    }
  }
}

// With CheckReestr off nothing is checkable. The first code list passes on the document code
// alone; the masked codes also need a number of a national or union scheme whose country is "RU",
// so refusal letters and fire-safety, railway and type-approval numbers drop out.
bool IsRegistryCheckable(TRuntime& rt, std::string_view docCode, std::string_view number) {
  if (!rt.settings.CheckReestr) return false;
  if (InList(docCode, NumberLists().registryCodes)) return true;
  if (!NumberLists().registryMaskedCodes.HasMatch(docCode)) return false;
  std::string copy(number);
  const int scheme = ClassifyConformityNumber(copy, TConformityStrip::Restore);
  const bool registered = scheme == kSchemeUnionNoPrefix || scheme == kSchemeNational || scheme == kSchemeUnion ||
                          scheme == kSchemeNationalUnion || scheme == kSchemeVp;
  return registered && GetConformityCountry(number) == "RU";
}

// ---- the number against its scheme -------------------------------------------------------

namespace {

// A length far beyond that of a document number, so that Copy runs to the end of the text.
// Positions given to Copy and CharAt count from 1, while indexing and substr count from 0.
constexpr int kToEnd = 1 << 20;

// The legal acts the conformity numbers rest on.
struct TConformityAct {
  const char* code;
  std::string title;
};
const TConformityAct& ActNationalOld() {
  static const TConformityAct act{"98gst012", "Постановление 12 Госстандарта от 17.03.98 (правила по сертификации)"_w};
  return act;
}
const TConformityAct& ActSchemeLetters() {
  static const TConformityAct act{"01sp1836", "Письмо 33-06/1836 от 23-05-01 (о сертифткатах соответствия)"_w};
  return act;
}
const TConformityAct& ActUnionForm() {
  static const TConformityAct act{
      "06a00053", "Приказ 53 Минпромэнерго от 22.03.06 г. (Об утверждении формы сертификата соответствия)"_w};
  return act;
}
const TConformityAct& ActYearNumbers() {
  static const TConformityAct act{
      "18p40669", "Письмо ФТС 14-88/40669 от 04.07.18 (Правила формирования регистрационных номеров)"_w};
  return act;
}
const TConformityAct& ActUnionForms2012() {
  static const TConformityAct act{
      "12kr0293",
      "Решение 293 от 25.12.12г. (Еединые формы сертификата и декларации о соответствии техрегламентам ТС)"_w};
  return act;
}
const TConformityAct& ActUnionForms2016() {
  static const TConformityAct act{
      "16kr0154",
      "Решение 154 от 15.11.16г. (Изменения единых форм сертификата и декларации о соответствии техрегламентам ТС)"_w};
  return act;
}

TOrderPtr LinkOf(const TConformityAct& act) { return MakeActLink(act.code, act.title); }

// What one number check works on: the number without prefix, country and
// year, the expected layout and the code it leaves, the link it creates.
struct TConformityCheck {
  TRuntime& rt;
  std::string number;
  std::string origin;
  std::string tnved;
  std::string declDate;
  // Held by reference, so the caller's list must outlive the check.
  std::vector<TDoc44>& docs;
  std::string layout;
  // 0 means nothing found so far. Each body check is one chain of alternatives that sets at most
  // one code, so the order of its tests decides which broken rule is reported.
  int code = 0;
  TOrderPtr link;

  // The link of the check becomes another act; only a link the check created.
  void Relink(const TConformityAct& act) {
    if (link) link = LinkOf(act);
  }
};

bool CharAt(std::string_view text, int pos, char c) {
  // A position past the end answers false instead of reading out of range, so dots can be asked
  // for before the length is known.
  return pos >= 1 && pos <= static_cast<int>(text.size()) && text[pos - 1] == c;
}
bool HasBlankFrom(std::string_view text, int pos) { return Copy(text, pos, kToEnd).find(' ') != std::string::npos; }
std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}
// The number with character pos replaced by the text.
std::string ReplacedAt(std::string_view number, int pos, std::string_view with, int count = 1) {
  return Copy(number, 1, pos - 1) + std::string(with) + Copy(number, pos + count, kToEnd);
}
bool HasLatinWithoutBZ(std::string_view group) {
  // A group that contains "BZ" is let through although these letters are Latin; any other Latin
  // letter in a group counts as wrong.
  return !HasNoLatinLetters(group) && group.find("BZ") == std::string_view::npos;
}
bool StartsWithAnyOf(std::string_view number, std::string_view commaList) {
  for (std::size_t from = 0;;) {
    const std::size_t comma = commaList.find(',', from);
    const std::string_view start =
        commaList.substr(from, comma == std::string_view::npos ? comma : comma - from);
    // An empty item is passed over, since an empty start would fit every number. Items are not
    // trimmed, so the lists are written without blanks.
    if (!start.empty() && StartsStr(start, number)) return true;
    if (comma == std::string_view::npos) return false;
    from = comma + 1;
  }
}

// After a check that found nothing: the country at pos against the origin;
// on a finding the layout is the number with the country replaced.
void TestCountryAt(TConformityCheck& c, int pos) {
  if (c.code != 0) return;
  std::string text;
  CheckNumberCountry(c.rt, Copy(c.number, pos, 2), c.origin, c.code, text);
  // At position 3, "С-DE.АЯ46.В.12345" with the origin "CN" leaves the layout "С-CN.АЯ46.В.12345".
  if (c.code != 0) c.layout = ReplacedAt(c.number, pos, text, 2);
}

// A national number that does not begin with the word of its scheme: 48 (or
// 92) when its first characters are the word in look-alike letters, else 64
// (or 93); the layout is the word, then the country and the rest as written.
void WrongNationalStart(TConformityCheck& c, const std::string& word, int lookalikeCode, int otherCode) {
  // A Latin "POCC RU.АЯ46.В12345" has a first part of seven characters, the word plus three, so
  // "POCC" alone is compared and gives the look-alike code. In "POCCRU.АЯ46.В12345" the whole
  // first part is compared, which gives the other code. Both get the layout "РОСС RU.АЯ46.В12345".
  const std::size_t dot = c.number.find('.');
  const std::string firstPart = c.number.substr(0, dot);
  // The first part is the word in look-alike letters: a first part of the
  // word, a blank and a country by its start, any other whole.
  const std::string start =
      firstPart.size() == word.size() + 3 ? Copy(c.number, 1, static_cast<int>(word.size())) : firstPart;
  c.code = CyrillicLookalikes(start) == word ? lookalikeCode : otherCode;
  const std::string fromDot = dot == std::string::npos ? std::string() : c.number.substr(dot);
  if (firstPart.size() == word.size() + 3)
    c.layout = word + " " + Copy(c.number, static_cast<int>(word.size()) + 2, kToEnd);
  else if (firstPart.size() >= 2)
    c.layout = word + " " + firstPart.substr(firstPart.size() - 2) + fromDot;
  else
    c.layout = word + " XX" + fromDot;
}

// The national country at 6-7 is tested when it is not "RU".
void TestNationalCountry(TConformityCheck& c) {
  // "RU" passes here whatever the origin is, unlike in the other body checks that test a country.
  if (Copy(c.number, 6, 2) != "RU") TestCountryAt(c, 6);
}

void CheckRossNumberSixGroups(TConformityCheck& c) {
  c.layout = "РОСС ХХ.ХХХХ.XXCCХХ.ХХ.XX.XXXX"_w;
  const std::string& n = c.number;
  // Blanks are left out and the four letters of the word skipped, which leaves
  // 2+1+4+1+6+1+2+1+2+1+4 = 25 characters. A missing blank after the word thus gets past the
  // length test and is told apart below as 61.
  const std::string compact = Copy(WithoutBlanks(n), 5, kToEnd);
  if (n.empty()) {
    c.code = 1;
  } else if (compact.size() != 25 || (CountParts(compact, '.') != 6 && CountParts(n, '.') != 6)) {
    c.code = 32;
  } else if (!StartsStr("РОСС"_w, n)) {
    WrongNationalStart(c, "РОСС"_w, 48, 64);
  } else if (!CharAt(n, 5, ' ')) {
    c.code = 61;
  } else if (!CharAt(n, 8, '.') || !CharAt(n, 13, '.') || !CharAt(n, 20, '.') || !CharAt(n, 23, '.') ||
             !CharAt(n, 26, '.') || HasBlankFrom(n, 6)) {
    c.code = 32;
  } else {
    TestNationalCountry(c);
  }
}

void CheckRossNumberOld(TConformityCheck& c) {
  c.layout = "РОСС ХХ.ХХХХ.CХХХХX"_w;
  c.link = LinkOf(ActNationalOld());
  const std::string& n = c.number;
  // The regular rest, "RU.АЯ46.В12345", has 14 characters. Up to four more are let through at
  // first, so that digits and letters are tested before the surplus is reported as 33 near the
  // end, with the layout cut to 19 characters.
  const std::string compact = Copy(WithoutBlanks(n), 5, kToEnd);
  const std::string letter = Copy(n, 14, 1);
  if (n.empty()) {
    c.code = 1;
  } else if (compact.size() < 14 || compact.size() > 18 ||
             (CountParts(compact, '.') != 3 && CountParts(n, '.') != 3)) {
    c.code = 32;
  } else if (!StartsStr("РОСС"_w, n)) {
    WrongNationalStart(c, "РОСС"_w, 48, 64);
  } else if (!CharAt(n, 5, ' ')) {
    c.code = 61;
  } else if (!CharAt(n, 8, '.') || !CharAt(n, 13, '.') || HasBlankFrom(n, 6)) {
    c.code = 32;
  } else if (!IsDigitGroup(n, 15, 5)) {
    c.code = 45;
    c.layout = Copy(n, 1, 14) + "XXXXX" + (n.size() >= 20 ? n.substr(n.size() - 4) : std::string());
  } else if (HasLatinWithoutBZ(Copy(n, 9, 4))) {
    c.code = 65;
    c.layout = Copy(n, 1, 8) + "????" + Copy(n, 13, kToEnd);
  } else if (!HasNoLatinLetters(letter)) {
    // Latin letters are caught before the list is asked, so a Latin "B" gives 44 and does not
    // reach 91.
    c.code = 44;
    c.layout = ReplacedAt(n, 14, "?");
  } else if (!InList(letter, NumberLists().certificateLetters)) {
    c.code = 91;
    c.layout = ReplacedAt(n, 14, "?");
  } else if (letter != "Е"_w && [&] {
               // Runs only for a letter other than "Е", which goods found in safe_ots.dbf are
               // expected to carry. The order the lookup hands back is not used.
               TOrderPtr unused;
               return IsCodeInRef(c.rt, "safe_ots.dbf", c.tnved, c.declDate, unused, TOrderResult::Free,
                                  kTariffModeNormal);
             }()) {
    c.code = 46;
    c.layout = ReplacedAt(n, 14, "Е"_w);
  } else if (!InList(letter, NumberLists().actSchemeLetters) &&
             FindDoc44(c.docs, "01191,0140?", kDoc44PossiblyNeeded, 0)) {
    // The letters that get here are "С", "Н" and "М": allowed by the longer list, but not when the
    // documents hold a 01191 or 0140? in state 1 or 2.
    c.code = 47;
    c.layout = ReplacedAt(n, 14, "?");
    c.link = LinkOf(ActSchemeLetters());
  } else if (n.size() != 19) {
    c.code = 33;
    c.layout = Copy(n, 1, 19);
  } else {
    TestNationalCountry(c);
  }
}

// The layout of a union-form number by the kind of document its letter names.
std::string UnionLayout(std::string_view number) {
  if (StartsWithAnyOf(number, "А-,A-"_w)) return "А-ХХ.ХХХХ.Х.ХХХХХ"_w;
  if (StartsStr("Д"_w, number)) return "Д-ХХ.ХХХХ.Х.ХХХХХ"_w;
  if (StartsWithAnyOf(number, "Е-,E-,К-,K-"_w)) return "Е-ХХ.ХХХХ.Х.ХХХХХ"_w;
  return "С-ХХ.ХХХХ.Х.ХХХХХ"_w;
}

void CheckUnionConformityNumber(TConformityCheck& c) {
  c.layout = UnionLayout(c.number);
  c.link = LinkOf(ActUnionForm());
  const std::string& n = c.number;
  // The accreditation group is 6-9 with the scheme letter at 11, or 6-10 with it at 12.
  const bool shortGroup = CharAt(n, 10, '.') && CharAt(n, 12, '.');
  const bool longGroup = CharAt(n, 11, '.') && CharAt(n, 13, '.');
  // In "С-RU.АЯ46.В.12345" the dots at 10 and 12 mark a group of four, and the serial starts at
  // 13; a group of five moves it to 14. A dot at 18 with more behind it ends the serial, so the
  // tail is not tested for digits.
  std::string serial;
  if (n.size() > 18 && CharAt(n, 18, '.'))
    serial = Copy(n, 13, 5);
  else
    serial = Copy(n, CharAt(n, 12, '.') ? 13 : 14, kToEnd);
  // Without either pair of dots this is 12 as well, but such a number leaves the chain as 32
  // before the position is used.
  const int letterAt = shortGroup ? 11 : 12;
  if (n.empty()) {
    c.code = 1;
  } else if (n.size() <= 16) {
    c.code = 32;
  } else if (!StartsWithAnyOf(n, "С-,Д-,Е-,А-,К-"_w)) {
    // The classifier accepts these starts in both alphabets, this test only in Cyrillic, so a
    // Latin "C-RU..." arrives here and gives 63 with the Cyrillic layout.
    c.code = 63;
  } else if (!CharAt(n, 5, '.')) {
    c.code = 32;
  } else if (n.find(' ') != std::string::npos || (!shortGroup && !longGroup)) {
    c.code = 32;
  } else if (!IsDigitGroup(serial)) {
    c.code = 45;
    c.layout = Copy(n, 1, shortGroup ? 12 : 13) + "XXXXX" + Copy(n, 18, kToEnd);
  } else if (HasLatinWithoutBZ(Copy(n, 6, 4))) {
    // The body's code is the four characters from 6 whatever the group's
    // length; the layout still blanks the whole group.
    c.code = 65;
    c.layout = Copy(n, 1, 5) + (shortGroup ? "????" : "?????") + Copy(n, shortGroup ? 10 : 11, kToEnd);
  } else if (!InList(Copy(n, letterAt, 1), NumberLists().schemeLetters)) {
    c.code = 44;
    c.layout = ReplacedAt(n, letterAt, "?");
  } else {
    TestCountryAt(c, 3);
  }
}

void CheckTypeApprovalNumber(TConformityCheck& c) {
  c.layout = "Е-ХХ.ХХХХ.ХХХХХ"_w;
  const std::string& n = c.number;
  // This form has no scheme letter: 15 characters as in "Е-RU.АЯ46.12345", or 18 with a dot, a
  // suffix letter and a digit as in "Е-RU.АЯ46.12345.Р1". The dot at 16 tells them apart and ends
  // the serial at 15.
  const bool withSuffix = CharAt(n, 16, '.');
  const std::string serial = withSuffix ? Copy(n, 11, 5) : Copy(n, 11, kToEnd);
  if (n.empty()) {
    c.code = 1;
  } else if (n.size() < 15 || n.size() > 18) {
    c.code = 32;
  } else if (!StartsWithAnyOf(n, "Е-,К-,А-"_w)) {
    c.code = 63;
  } else if (!CharAt(n, 5, '.') || !CharAt(n, 10, '.') || n.find(' ') != std::string::npos) {
    c.code = 32;
  } else if (!IsDigitGroup(serial)) {
    c.code = 45;
    c.layout = Copy(n, 1, 10) + "XXXXX" + Copy(n, 16, kToEnd);
  } else if (HasLatinWithoutBZ(Copy(n, 6, 4))) {
    c.code = 65;
    c.layout = Copy(n, 1, 5) + "????" + Copy(n, 10, kToEnd);
  } else if (withSuffix && (!InList(Copy(n, 17, 1), NumberLists().suffixLetters) ||
                            DigitValue(Copy(n, 18, 1).c_str()[0]) < 0)) {
    // A suffix that stops after its letter ends here too: the copy at 18 is empty, and c_str()
    // then yields the terminating zero, which is no digit.
    c.code = 32;
    c.layout = Copy(n, 1, 16) + "??";
  } else {
    TestCountryAt(c, 3);
  }
}

void CheckRefusalLetterNumber(TConformityCheck& c) {
  c.layout = "ХХX-AA/ХХХХХ"_w;
  const std::string& n = c.number;
  const std::size_t dash = n.find('-');
  const std::size_t slash = n.find('/');
  // "123-АБ/4567" fits: the dash at index 3, the slash three places on, two characters without
  // Latin letters between them and at least four digits at the end. The tests of the positions
  // come before the substr calls that rely on them.
  const bool fits = dash != std::string::npos && dash >= 1 && dash <= 3 && IsDigitGroup(n.substr(0, dash)) &&
                    slash != std::string::npos && slash == dash + 3 &&
                    HasNoLatinLetters(n.substr(dash + 1, 2)) && n.size() - slash - 1 >= 4 &&
                    IsDigitGroup(n.substr(slash + 1));
  if (!fits) c.code = 32;
}

void CheckFireCertificateNumber(TConformityCheck& c) {
  c.layout = "ССПБ.XX.XXXXX.X.XXXXX"_w;
  const std::string& n = c.number;
  const std::vector<std::string> parts = SplitText(n, ".");
  if (n.empty()) {
    c.code = 1;
  } else if (n.size() < 18 || n.size() > 25 || parts.size() != 5) {
    // From here on there are exactly five parts, which the uses of parts[2] and parts[4] need.
    c.code = 32;
  } else if (parts[0] != "ССПБ"_w && CyrillicLookalikes(parts[0]) == "ССПБ"_w) {
    // Look-alike letters in the first part have their own code; any other wrong start falls to the
    // general 32 of the next branch.
    c.code = 82;
  } else if (!StartsStr("ССПБ"_w, n) || !CharAt(n, 5, '.') || !CharAt(n, 8, '.')) {
    c.code = 32;
  } else if (!IsDigitGroup(parts[4])) {
    c.code = 45;
    c.layout = n.substr(0, n.rfind('.') + 1) + "XXXXX";
  } else if (!HasNoLatinLetters(parts[2])) {
    c.code = 65;
    const std::size_t from = parts[0].size() + parts[1].size() + 2;  // the third part
    c.layout = n.substr(0, from) + "?????" + n.substr(from + parts[2].size());
  } else {
    TestCountryAt(c, 6);
  }
}

void CheckRailCertificateNumber(TConformityCheck& c) {
  c.layout = "ССФЖТ XX.XXXX.X.XXXXX(Д)"_w;
  const std::string& n = c.number;
  // After the five letters of the word come 15 characters, as in "RU.АЯ01.А.12345", or 16 with one
  // more at the end. Blanks do not count, so a missing one after the word is reported as 81 and
  // not as a wrong length.
  const std::string compact = Copy(WithoutBlanks(n), 6, kToEnd);
  if (n.empty()) {
    c.code = 1;
  } else if ((compact.size() != 15 && compact.size() != 16) ||
             (CountParts(compact, '.') != 4 && CountParts(n, '.') != 4)) {
    c.code = 32;
  } else if (!StartsStr("ССФЖТ"_w, n)) {
    WrongNationalStart(c, "ССФЖТ"_w, 92, 93);
  } else if (!CharAt(n, 6, ' ')) {
    c.code = 81;
  } else if (!CharAt(n, 9, '.') || !CharAt(n, 14, '.') || !CharAt(n, 16, '.') || HasBlankFrom(n, 7)) {
    c.code = 32;
  } else if (!IsDigitGroup(n, 17, 5)) {
    c.code = 45;
    c.layout = Copy(n, 1, 16) + "XXXXX";
  } else {
    TestCountryAt(c, 7);
  }
}

// A year after a final "/" is split off the number.
std::string SplitYear(std::string& number) {
  // "12345/18" returns "18" and leaves "12345". It must run before a body check, whose positions
  // and lengths do not allow for the year.
  if (number.size() < 3 || number[number.size() - 3] != '/') return {};
  std::string year = number.substr(number.size() - 2);
  number.resize(number.size() - 3);
  return year;
}

std::string LastTwo(std::string_view text) { return std::string(text.substr(text.size() < 2 ? 0 : text.size() - 2)); }

}  // namespace

namespace {

// CheckConformityDocNumber past its log line, with the number and the date
// read (value: the number as TNumberCheck reads it, boxId its box, empty for
// a literal; dateValue: the date so read).
bool CheckReadConformityNumber(TRuntime& rt, std::string_view value, std::string_view boxId,
                               std::string_view dateValue, std::string_view origin, std::string_view tnvedCode,
                               std::string_view declDate, std::vector<TDoc44>& docs) {
  // (The box as the card names it needs no upper-casing.)
  const bool vehicleCard = boxId == "NUMODOB" || TUpperCasedEqual{}(boxId, "NUMODOB");
  std::string date;
  NormalizeDateText(dateValue, date);
  std::string number(value);
  std::string prefix;
  // The last assignment wins, so a later finding about the prefix replaces an earlier one; when
  // the finding is reported, a prefix code goes before the code of the body.
  int prefixCode = 0;
  // Counts characters put before the number for the check alone; they are cut from the layout
  // again before it is shown.
  std::size_t addedLead = 0;
  // Turned off for numbers of the other union countries, whose bodies are not tested.
  bool examine = true;

  // The union prefix, its sign and its country, each in the form the
  // numbering rules ask for.
  if (SplitConformityPrefix(number, prefix)) {
    const std::string word = Trim(prefix);
    number.erase(0, std::min(word.size(), number.size()));
    if (!number.empty() && number[0] != ' ') {
      // A word run together with the sign or the country, as in "ТСN RU", gives 726.
      prefixCode = 726;
      if (static_cast<unsigned char>(number[0]) < 'A') number.erase(0, 1);
    }
    number = Trim(number);
    const bool numeroSign = StartsStr("№"_w, number);
    if (numeroSign || StartsStr("N", number)) {
      prefix += "N ";
      // The required form is written with the Latin "N", so "№" is itself a finding.
      if (numeroSign) prefixCode = 759;
      number = Trim(number.substr(1));
    }
    // What stands after word and sign decides the case. "BY ..." is another union country and ends
    // the examination; "RU С-..." has its country set off by a blank; "RUС-..." lacks the blank
    // and gives 723; "С-RU..." names no country and gives 722, with "RU" supplied; "РОСС ..." is a
    // national number, for which 743 drops the prefix from the required form.
    const std::string two = number.substr(0, std::min<std::size_t>(2, number.size()));
    if (InList(two, NumberLists().otherUnionCountries)) {
      prefix += two;
      number.erase(0, 2);
      examine = false;
    } else if (number.size() > 2 && number[2] == ' ') {
      prefix += number.substr(0, 3);
      number.erase(0, 3);
    } else if (number.size() > 2 && HasNoCyrillicLetters(two) && two[1] != '-' &&
               CyrillicLookalikes(two) != "РО"_w) {
      prefix += two + " ";
      number.erase(0, 2);
      prefixCode = 723;
    } else if (CyrillicLookalikes(two) != "РО"_w) {
      prefix += "RU ";
      prefixCode = 722;
    } else {
      prefix.clear();
      prefixCode = 743;
    }
  } else if (number.size() <= 2 || number[number.size() - 3] == '/') {
    // A country before a number with a year, as in "RU С-RU.АЯ46.В.12345/18", raises no finding;
    // the layout gets "RU" back when the year is added.
    if (number.size() > 2 && LeadsWithCountry(number)) number.erase(0, 2);
  } else {
    const bool sign = StartsStr("№"_w, number) || StartsStr("N", number);
    // After a sign the country is read from the third character, which counts on one blank between
    // them, as in "N RU С-...".
    const std::string country = sign ? Copy(number, 3, 2) : Copy(number, 1, 2);
    if (InList(country, NumberLists().unionCountries)) {
      // A union country without the word before it gives 742, and the required form supplies "ТС";
      // only with "RU" does the body go on to its check.
      prefix = "ТС "_w;
      if (sign) {
        prefix += "N ";
        number = Trim(number.substr(1));
      }
      prefix += country + " ";
      number.erase(0, std::min<std::size_t>(2, number.size()));
      prefixCode = 742;
      examine = country == "RU";
    }
  }

  number = Trim(number);
  TConformityCheck c{rt, number, std::string(origin), std::string(tnvedCode), std::string(declDate), docs};
  std::string objectText = "сертификата"_w;
  std::string year;
  if (number.empty()) {
    c.code = 1;
  } else if (examine) {
    if (vehicleCard) {
      // A type approval of a vehicle card may be written without its start.
      if (number.size() > 10 && CharAt(number, 3, '.') && CharAt(number, 8, '.') && CharAt(number, 10, '.')) {
        // "RU.АЯ46.В.12345" has its dots at 3, 8 and 10 and becomes "С-RU.АЯ46.В.12345", which the
        // classifier recognises as a union form.
        number = "С-"_w + number;
        addedLead = 2;
      } else if (number.size() > 4 && !StartsWithAny(number, UnionFormStarts()) && !StartsStr("РОСС"_w, number) &&
                 !StartsStr("ТС"_w, number)) {
        const bool union3 = CharAt(number, 3, '.');
        number = (union3 ? "ТС "_w : "РОСС "_w) + number;
        addedLead = union3 ? 3 : 5;
      }
    }
    std::string classified = number;
    const int scheme = ClassifyConformityNumber(classified, TConformityStrip::Restore);
    c.number = number;
    switch (scheme) {
      case kSchemeRefusalLetter:
        objectText = "отказного письма"_w;
        CheckRefusalLetterNumber(c);
        break;
      case kSchemeFireSafety:
        objectText = "пожарного сертификата"_w;
        CheckFireCertificateNumber(c);
        break;
      case kSchemeNational: {
        if (number.size() > 14) {
          const std::string letter = Copy(number, 14, 1);
          if (letter == "Д"_w) objectText = "декларации"_w;
          else if (letter == "Е"_w || letter == "E") objectText = "одобрения типа ТС"_w;
        }
        // The year goes first, since the lengths tested by both checks leave no room for it.
        year = SplitYear(c.number);
        if (CountParts(c.number, '.') == 6)
          CheckRossNumberSixGroups(c);
        else
          CheckRossNumberOld(c);
        // The six-group check creates no link, so this changes the act only after the other check.
        if (!year.empty()) c.Relink(ActYearNumbers());
        break;
      }
      case kSchemeRailway:
        if (number.size() == 22 && Copy(number, 22, 1) == "Д"_w) objectText = "декларации"_w;
        CheckRailCertificateNumber(c);
        break;
      case kSchemeTypeApproval:
        objectText = "одобрения типа ТС"_w;
        CheckTypeApprovalNumber(c);
        break;
      case kSchemeUnionNoPrefix:
      case kSchemeUnion:
      case kSchemeNationalUnion:
      case kSchemeVp: {
        const bool declaration = StartsStr("Д"_w, number);
        const bool vehicleSafety = StartsWithAnyOf(number, "А-,A-"_w);
        const bool typeApproval = StartsWithAnyOf(number, "Е-,E-,К-,K-"_w);
        if (vehicleCard || typeApproval)
          objectText = "одобрения типа ТС"_w;
        else if (declaration)
          objectText = "декларации"_w;
        else if (vehicleSafety)
          objectText = "свид-ва о безопасности ТС"_w;
        year = SplitYear(c.number);
        CheckUnionConformityNumber(c);
        if (!year.empty() || StartsStr("РОСС"_w, prefix)) {
          // A year or the prefix "РОСС" goes before the tests for "ЕАЭС" and "ТС"; a number with
          // none of these keeps the act set by the body check.
          c.Relink(ActYearNumbers());
        } else if (StartsStr("ЕАЭС"_w, prefix)) {
          c.Relink(ActUnionForms2016());
        } else if (StartsStr("ТС"_w, prefix)) {
          c.Relink(ActUnionForms2012());
          // The forms of the old union lost their force: declarations from
          // 23.12.2016, certificates from 01.01.2019.
          const std::string ymd = DateTextToYmd(date);
          const bool certificate = !declaration && !vehicleSafety && !typeApproval;
          // Texts with the year first compare as dates do: a declaration of "20161222" passes, one
          // of "20161223" gives 40. An earlier finding about the body stays, and without a date
          // nothing is compared.
          if (c.code == 0 && !ymd.empty()) {
            if (declaration && ymd >= "20161223") c.code = 40;
            else if (certificate && ymd >= "20190101") c.code = 97;
            if (c.code != 0) c.Relink(ActUnionForms2016());
          }
        }
        break;
      }
      default:
        break;
    }
    // The year written in the number is the year of the document's date.
    if (!year.empty()) {
      // The year was cut off before the body check, so the layout gets one here, taken from the
      // document's date.
      c.layout += "/" + LastTwo(date);
      if (prefix.empty()) c.layout = "RU " + c.layout;
      // A wrong year replaces the country mismatch 30 but no other finding. With a date ending in
      // 19, a number ending in "/18" gives 34.
      if ((c.code == 0 || c.code == 30) && !date.empty() && LastTwo(date) != year) c.code = 34;
    }
  }

  // A prefix whose country is not one of the union's.
  if (!prefix.empty() && c.code == 0 && prefixCode == 0) {
    const std::string trimmed = Trim(prefix);
    if (!InList(LastTwo(trimmed), NumberLists().unionCountries)) {
      prefixCode = 724;
      prefix = trimmed.substr(0, trimmed.size() - std::min<std::size_t>(2, trimmed.size())) + "?? ";
    }
  }

  // A literal number has no box and yields only the return value. With a box, one finding is
  // added: the prefix's if there is one, else the body's with a copy of its link.
  if ((c.code != 0 || prefixCode != 0) && !boxId.empty()) {
    const std::string required = prefix + (c.layout.size() > addedLead ? c.layout.substr(addedLead) : std::string());
    if (prefixCode != 0)
      AddNumberErrorOn(rt, boxId, objectText, prefixCode, required);
    else
      AddNumberErrorOn(rt, boxId, objectText, c.code, required, CopyOrder(c.link));
  }
  return c.code == 0 && prefixCode == 0;
}

}  // namespace

bool CheckConformityDocNumber(TRuntime& rt, std::string_view numberBox, std::string_view dateBox,
                              std::string_view origin, std::string_view tnvedCode, std::string_view declDate,
                              std::vector<TDoc44>& docs) {
  LogNumberCheck(rt, "сертификата соответствия"_w);
  // Findings, also those about the date, go to the box of the number. Both readers must live until
  // the call below returns, because their values are passed on as views.
  const TNumberCheck check(rt, true, numberBox);
  const TNumberCheck dateCheck(rt, false, dateBox);
  return CheckReadConformityNumber(rt, check.Value(), check.BoxId(), dateCheck.Value(), origin, tnvedCode, declDate,
                                   docs);
}

}  // namespace ferian
