/*
 * Tests document numbers three ways: licences, sanitary conclusions and state registrations by
 * position and parts against their date, other numbers by regular-expression masks from a
 * reference, and certificates by comparison with contract reference files. TNumberCheck settles
 * first whether an argument is a box or a literal, and so whether findings can be recorded. The
 * layout checks carry a code, zero meaning passed, together with the text to show as the required
 * value, and record one finding at the end. The reference checks depend on the table's current
 * record and on state kept in the runtime, namely the lookup info and the cached contract pairs.
 */
#include "checklib/numbers/permitnumbers.h"

#include <vector>

#include "checklib/numbers/chartests.h"
#include "checklib/numbers/state.h"
#include "checklib/numbers/numbercheck.h"
#include "core/dbf/dbf.h"
#include "core/refs/refcheck.h"
#include "core/refs/refdb.h"
#include "core/refs/refhost.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/regexpr.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

namespace {

// Separated by commas alone, because ListMatch below is given the comma as its only separator.
constexpr const char* kUnionCountries = "KG,AM,KZ,BY,RU";

// An empty code is refused before the list is consulted; otherwise the whole code must equal one
// of the list's items.
bool IsUnionCountry(std::string_view country) {
  return !country.empty() && ListMatch(country, kUnionCountries, TCharSet(","), TMatchItems::Any, TMatchMasks::Exact);
}

// A log line after the date and time.
void LogLine(TRuntime& rt, std::string_view text) {
  // Tested first so that a silent log costs neither a clock reading nor the building of the line.
  if (!rt.log.IsOn()) return;
  const TDateTime now = rt.clock.Now();
  // No blank is added before the text, so callers pass one that begins with a blank.
  rt.WriteLog(LogDateText(now) + " " + LogTimeText(now) + std::string(text));
}

// The date of a date box (or the argument), in display form when it is a
// valid date, else empty.
std::string DisplayDate(TRuntime& rt, std::string_view dateBox) {
  std::string display;
  // Reporting is off: the check serves only to turn a box name or a literal into its value, and a
  // bad date yields an empty text here, not a finding.
  NormalizeDateText(TNumberCheck(rt, false, dateBox).Value(), display);
  return display;
}

// The length is exact, but the digit test is IsDigitGroup's, which also takes a text that merely
// reads as a number, so " 12" passes at length 3.
bool DigitsOfLength(std::string_view text, std::size_t length) { return text.size() == length && IsDigitGroup(text); }

}  // namespace

// ---- licences ----------------------------------------------------------------------------

void CheckLicenceNumber(TRuntime& rt, std::string_view numberBox, std::string_view dateBox) {
  LogNumberCheck(rt, "лицензии"_w);
  TNumberCheck check(rt, true, numberBox);
  check.About("лицензии"_w);
  const std::string date = DisplayDate(rt, dateBox);
  std::string number = check.Value();
  std::string layout = "КККССГГПППНННННН"_w;
  std::string lead;
  int code = 0;
  // Sixteen characters are the bare number and seventeen the number with its leading letter; any
  // other length is reported with the general layout, without looking at the parts.
  if (number.size() != 16 && number.size() != 17) {
    code = number.empty() ? 1 : 32;
  } else {
    if (number.size() == 17) {
      // A wrong first letter gives 95, but the parts are still examined, and a failure found there
      // replaces both this code and this layout.
      if (number.substr(0, 1) != "Л"_w) {
        layout = number.substr(1);
        code = 95;
      }
      // With the prefix gone, the 1-based positions below serve both lengths; the lead is put back
      // only in the finding.
      number.erase(0, 1);
      lead = "Л"_w;
    }
    // Positions 4-5 hold the country, 6-7 the year, 8-10 a group that is not tested, and 11-16 the
    // serial digits.
    const std::string country = Copy(number, 4, 2);
    if (IsUnionCountry(country)) {
      // The year in the number is the year of the licence's date.
      const std::string year = Copy(DateTextToYmd(date), 3, 2);
      // Without a valid date the year is not compared. For "077RU25001000123" with a date in 2024
      // the code is 78 and the required value keeps all but the year: "077RU24001000123".
      if (!date.empty() && year != Copy(number, 6, 2)) {
        code = 78;
        layout = Copy(number, 1, 5) + year + Copy(number, 8, 9);
      } else if (!IsDigitGroup(number, 11, 6) || number.size() < 16) {
        code = 79;
        layout = Copy(number, 1, 10) + "NNNNNN";
      }
    } else {
      // The required value is the number itself with "RU" put in place of the country it carries.
      code = 29;
      layout = Copy(number, 1, 3) + "RU" + Copy(number, 6, 11);
    }
  }
  if (code != 0) check.AddNumberError(code, lead + layout, MakeActLink("09a00002", "Соглашение от 09.06.09 (О правилах лицензирования)"_w));
}

// ---- sanitary conclusions and state registrations ------------------------------------------

namespace {

// The layouts and links of the conclusion numbers.
TOrderPtr SanitaryLink() {
  return MakeActLink("00_ms381",
                     "Приказ 381 Минздрава от 27-10-2000 (см. сборник инструкций по заполнению приведенных приказом форм)"_w);
}

// What the eight parts of a conclusion number must hold besides the date.
struct TConclusionRules {
  std::size_t part4Min;       // digits of part 4: part4Min..3
  std::string part5Letters;   // comma list
  int part5Code;
};

// A month or year part against the date's: padded to two characters, two
// digits (32), equal (33 when it reads as the same number, else 34).
int CompareDatePart(std::string part, std::string_view expected) {
  // One digit is accepted as a short form: "3" against "03" becomes equal and passes. An empty
  // part becomes "0", still one character, and fails with 32.
  if (part.size() < 2) part = "0" + part;
  if (!DigitsOfLength(part, 2)) return 32;
  if (part == expected) return 0;
  // The two defaults differ so that two texts that cannot be read as numbers never count as the
  // same number.
  return StrToIntDef(part, -1) == StrToIntDef(expected, -2) ? 33 : 34;
}

// A month or year part without a date: digits (32) of two characters (one
// character 33, other lengths 32).
int PlainDatePart(std::string_view part, bool month) {
  if (!IsDigitGroup(part)) return 32;
  if (month) {
    const long long value = StrToIntDef(Trim(part), -1);
    if (value < 1 || value > 12) return 32;
  }
  // Stricter than the comparison with a date, which pads: a lone "3" gives 33 here, though it
  // passes against a date in March.
  if (part.size() == 1) return 33;
  return part.size() == 2 ? 0 : 32;
}

// The parts of a conclusion number in turn, stopping at the first failure;
// with a date, the layout takes the date's month and year.
int CheckConclusionParts(const std::vector<std::string>& parts, const TConclusionRules& rules, const std::string& date,
                         std::string& layout) {
  // Nothing up to the date step touches the layout, so a failure before it leaves the caller's
  // general pattern as the required value.
  if (parts.size() != 8) return 32;
  // The second part is tested for its length only; any two characters will do.
  if (!DigitsOfLength(parts[0], 2) || parts[1].size() != 2 || !DigitsOfLength(parts[2], 2)) return 32;
  if (parts[3].size() < rules.part4Min || parts[3].size() > 3 || !IsDigitGroup(parts[3])) return 32;
  if (!ListMatch(parts[4], rules.part5Letters, TCharSet(","), TMatchItems::Any, TMatchMasks::Exact) || parts[4].empty())
    return rules.part5Code;
  if (!IsDigitGroup(parts[5])) return 32;
  // Four or five digits are told apart from other wrong lengths by a code of their own, 33 instead
  // of 32.
  if (parts[5].size() == 4 || parts[5].size() == 5) return 33;
  if (parts[5].size() != 6) return 32;
  if (date.empty()) {
    if (const int code = PlainDatePart(parts[6], true)) return code;
    return PlainDatePart(parts[7], false);
  }
  // The date is in display form, day first: from "15.03.2024" positions 4-5 give "03" and 9-10
  // give "24".
  const std::string month = Copy(date, 4, 2);
  const std::string year = Copy(date, 9, 2);
  std::string head;
  for (std::size_t i = 0; i < 6; ++i) head += parts[i] + ".";
  // Built from the number's own first six parts, which have passed by now.
  // "77.01.16.009.П.001234.05.24" dated 15.03.2024 fails with 34 and requires the same text ending
  // in ".03.24". It is filled in even when the number then passes.
  layout = head + month + "." + year;
  if (const int code = CompareDatePart(parts[6], month)) return code;
  return CompareDatePart(parts[7], year);
}

}  // namespace

// Requires exactly seven dots, hence eight parts, and leaves the parts to CheckConclusionParts.
// The fourth part must have three digits here, whereas a state registration may have one to three.
void CheckSanitaryConclusionNumber(TRuntime& rt, std::string_view numberBox, std::string_view dateBox) {
  LogLine(rt, " Проверка номера санэпид заключения"_w);
  TNumberCheck check(rt, true, numberBox);
  check.About("санэпидзаключения"_w);
  const std::string date = DisplayDate(rt, dateBox);
  const std::string& number = check.Value();
  std::string layout = "XX.XX.XX.XXX.A.XXXXXX.XX.XX";
  int code = 0;
  if (CountChar(number, '.') != 7)
    code = number.empty() ? 1 : 32;
  else
    code = CheckConclusionParts(SplitText(number, "."), {3, "Т,П,М,Д,У"_w, 62}, date, layout);
  if (code != 0) check.AddNumberError(code, layout, SanitaryLink());
}

// Accepts two forms: a national one of eight parts, and a union one with the country in front. The
// union form is cut down to the same eight parts, so that CheckConclusionParts serves both with
// different letters, codes and links.
void CheckStateRegistrationNumber(TRuntime& rt, std::string_view numberBox, std::string_view dateBox) {
  TNumberCheck check(rt, true, numberBox);
  check.About("свид-ва о госрегистрации"_w);
  const std::string date = DisplayDate(rt, dateBox);
  std::string number = check.Value();
  const int dots = CountChar(number, '.');
  if (dots != 7 && dots != 8) {
    check.AddNumberError(number.empty() ? 1 : 32, "RU.XX.XX.XX.XXX.E.XXXXXX.XX.XX",
                         MakeActLink("10sr0299", "Решение КТС 299 от 28-05-2010 (О санитарно-эпидемиологическом контроле в ТС)"_w));
    return;
  }
  // Eight dots mean the country is a part of its own; a blank after two characters means it was
  // set off by a blank instead of a dot.
  const bool unionForm = dots == 8 || (number.size() > 2 && number[2] == ' ');
  int code = 0;
  std::string layout;
  std::string country;
  TOrderPtr link;
  if (unionForm) {
    link = MakeActLink("10sr0299", "Решение КТС 299 от 28-05-2010 (О санитарно-эпидемиологическом контроле в ТС)"_w);
    layout = "RU.XX.XX.XX.XXX.E.XXXXXX.XX.XX";
    if (number.size() > 2 && number[2] == ' ') {
      country = number.substr(0, 2);
      number = Trim(number.substr(3));
      // Both outcomes are failures, so a number with the blank is reported for its country or its
      // separator and its parts are not examined.
      code = IsUnionCountry(country) ? 66 : 29;
    } else {
      const std::size_t dot = number.find('.');
      country = number.substr(0, dot);
      // Removing the country with its dot leaves seven dots, which is what CheckConclusionParts
      // expects.
      number.erase(0, dot + 1);
      if (country.size() == 2 && IsUnionCountry(country))
        layout = country + ".XX.XX.XX.XXX.E.XXXXXX.XX.XX";
      else
        code = 29;
    }
  } else {
    link = SanitaryLink();
    layout = "XX.XX.XX.XXX.У.XXXXXX.XX.XX"_w;
  }
  if (code == 0) {
    const TConclusionRules rules = unionForm ? TConclusionRules{1, "E,Е,R"_w, 77} : TConclusionRules{1, "Т,П,М,Д,У"_w, 62};
    std::string partsLayout;
    code = CheckConclusionParts(SplitText(number, "."), rules, date, partsLayout);
    // The parts layout is empty unless the check reached the comparison with the date; until then
    // the general pattern stands. The country removed above is put back in front.
    if (!partsLayout.empty()) layout = (unionForm ? country + "." : std::string()) + partsLayout;
  }
  if (code != 0) check.AddNumberError(code, layout, std::move(link));
}

// ---- numbers carrying their date ------------------------------------------------------------

void CheckDocNumberHasNoDate(TRuntime& rt, std::string_view box) {
  const TNumberCheck check(rt, true, box);
  const std::string& value = check.Value();
  if (value.size() < 2) return;
  // Latin letters that look like Cyrillic ones are replaced, so "OT" typed in Latin is found as
  // well. The findings still quote the value as it was entered.
  const std::string tested = ReplaceLatinLookalikes(value, TLookalikeWords::All);
  if (tested == "ОТ"_w) {
    check.AddNumberError(569, "Номер документа"_w);
    return;
  }
  const std::vector<std::string> words = SplitText(Trim(tested), " ");
  // The 1-based position is found in the converted text but used to cut the entered one, which
  // relies on the replacement keeping the length. For "123 ОТ 01.02.2024" it is 4, and the
  // required value becomes "123".
  const int at = Pos(" ОТ"_w, tested);
  if ((!words.empty() && words.back() == "ОТ"_w) || Pos(" ОТ "_w, tested) > 0)
    check.AddNumberError(569, at > 0 ? value.substr(0, static_cast<std::size_t>(at - 1)) : value);
}

// ---- number masks ------------------------------------------------------------------------------

namespace {

// A date field of a reference row as a comparison text (empty when not filled).
std::string RowDateYmd(TDBFFile& table, std::string_view column) { return DateTextToYmd(table.GetFieldText(column)); }

}  // namespace

// Tells whether some row for this document code, mask and commodity code is in force on the date.
// A reference that cannot be found or opened counts as not allowed.
bool IsMaskAllowedForGoods(TRuntime& rt, std::string_view docCode, std::string_view tnvedCode, std::string_view date,
                           std::string_view maskNo) {
  std::string name = "mask44dop.DBF";
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, name) || !OpenReference(rt, name, table)) return false;
  const std::string ymd = DateTextToYmd(date);
  for (const std::int32_t record : FindRefRows(rt, *table, {"KOD", "N_MSK", "KODT"},
                                               {AnsiUpperCase(Trim(docCode)), AnsiUpperCase(Trim(maskNo)),
                                                AnsiUpperCase(Trim(tnvedCode))})) {
    if (!table->GoToRecord(record)) continue;
    const std::string from = RowDateYmd(*table, "DatBeg");
    const std::string to = RowDateYmd(*table, "DatEnd");
    // The comparison texts begin with the year, so plain string order is date order. Both bounds
    // are inclusive, and an empty bound or an empty document date restricts nothing.
    if (!ymd.empty() && !from.empty() && from > ymd) continue;
    if (!ymd.empty() && !to.empty() && to < ymd) continue;
    return true;
  }
  return false;
}

// Passes when a mask in force matches, and also when the reference is unavailable or no row
// applies. A literal number gets the same result as a box but no finding.
bool CheckDocNumberByMasks(TRuntime& rt, std::string_view direction, std::string_view tnvedCode,
                           std::string_view docCode, std::string_view numberBox, std::string_view date) {
  LogLine(rt, " Проверка номера по маскам"_w);
  TNumberCheck check(rt, true, numberBox);
  const std::string& number = check.Value();
  ResetLookupState(rt, "d44_Mask.dbf");
  std::string name = "d44_Mask.dbf";
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, name) || !OpenReference(rt, name, table)) return true;
  TRefInfo& info = CurrentRefInfo(rt);
  const std::string ymd = DateTextToYmd(date);
  std::string variants;
  bool failed = false;
  std::int32_t remembered = 0;
  for (const std::int32_t record : FindRefRows(rt, *table, {"KOD"}, {AnsiUpperCase(Trim(docCode))})) {
    if (!table->GoToRecord(record)) continue;
    // The first row is kept once and the chosen row moves on with each row read, even one that is
    // skipped below for its direction or goods.
    if (!info.RowFound) info.FirstRow = record;
    info.RowFound = true;
    info.ChosenRow = record;
    const std::string side = Trim(table->GetFieldText("PRIZNAK"));
    // "1" limits a mask to ЭК, "2" to ИМ and "3" to either of the two; any other mark leaves the
    // direction open.
    if (side == "1" && direction != "ЭК"_w) continue;
    if (side == "2" && direction != "ИМ"_w) continue;
    if (side == "3" && direction != "ИМ"_w && direction != "ЭК"_w) continue;
    const std::string pattern = Trim(table->GetFieldText("K_MASKA"));
    const std::string example = Trim(table->GetFieldText("Example"));
    if (Trim(table->GetFieldText("P_DOP")) == "1" &&
        !IsMaskAllowedForGoods(rt, docCode, tnvedCode, date, table->GetFieldText("N_MSK"))) {
      table->GoToRecord(record);
      continue;
    }
    // The goods lookup above works on a reference of its own through the same runtime, so the
    // mask's row is selected again before its dates are read.
    table->GoToRecord(record);
    const TRegexOutcome outcome = rt.RegexCache.Match(pattern, number);
    // A pattern that could not be evaluated is logged and then handled as one that does not match,
    // so while in force it counts towards the failure.
    const bool matches = outcome == TRegexOutcome::Match;
    if (outcome != TRegexOutcome::Match && outcome != TRegexOutcome::NoMatch)
      RefLog(rt, " Маска номера "_w, pattern, " не проверена: "_w, rt.RegexCache.LastError());
    const std::string from = RowDateYmd(*table, "DatBeg");
    const std::string to = RowDateYmd(*table, "DatEnd");
    const bool outside = !ymd.empty() && ((!to.empty() && ymd > to) || (!from.empty() && from > ymd));
    if (outside) {
      // A mask that matches outside its validity does not pass the number; the last such row is
      // kept to explain the finding. Zero can mean none because records count from 1.
      if (matches) remembered = record;
      continue;
    }
    // One matching mask in force is enough, whatever earlier rows gave.
    if (matches) return true;
    failed = true;
    const std::string variant = example.empty() ? pattern : example;
    // A sample that names the deferred "ОБЯЗ..." form is no way of writing the number.
    if (variant.find("ОБЯЗ"_w) == std::string::npos) variants += variant + "; ";
  }
  // A match outside its validity is a failure even when no mask in force was tried.
  if (remembered != 0) failed = true;
  if (!failed) return true;
  // The last two characters are the trailing "; " left by the loop.
  if (!variants.empty()) variants = "Варианты написания номера : "_w + variants.substr(0, variants.size() - 2);
  if (check.Reporting()) {
    std::string note;
    if (remembered != 0 && table->GoToRecord(remembered)) {
      const std::string from = table->GetFieldText("DatBeg");
      const std::string to = table->GetFieldText("DatEnd");
      std::string validity;
      // For a document of 10 May 2024 and a mask starting on 1 June 2024, the note gives "c" and
      // the start date; a mask that had ended before gives "по" and its end date.
      if (!DateTextToYmd(from).empty() && DateTextToYmd(from) >= ymd)
        validity = "c " + from;
      else if (!DateTextToYmd(to).empty() && DateTextToYmd(to) <= ymd)
        validity = "по "_w + to;
      if (!Trim(validity).empty()) note = "(срок действия подходящей маски "_w + Trim(validity) + ")";
    } else {
      note = "(По поводу несоответствия маскам необходимо обращаться в ЦИТТУ ФТС РФ)"_w;
    }
    // The object text carries the explanatory note here, not the name of a document.
    check.About(note);
    check.AddNumberError(554, variants,
                         MakeActLink("14p05428", "Письмо ЦИТТУ ФТС России №30-07/05428 от 05.06.14 (О вводе справочника масок номеров документов)"_w));
  }
  return false;
}

// ---- own certificates ----------------------------------------------------------------------------

void CheckOwnCertificates(TRuntime& rt, std::string_view tnvedCode, std::string_view contract,
                          std::string_view docCode, const TCertificateBoxes& boxes) {
  // Both settings must be on for the database route; with either off, the reference files are
  // used.
  if (rt.GTDSetup.SqlMode && rt.GTDSetup.SertSQL) {
    DeclDatabaseOf(rt).FindSqlCertificate(rt, tnvedCode, contract, docCode,
                                          TSqlCertificateBoxes{boxes.Number, boxes.Date, boxes.StartDate, boxes.EndDate});
    return;
  }
  CheckOwnCertificatesFile(rt, tnvedCode, contract, docCode, boxes);
}

namespace {

// The contract date as the user types it: day, month and year, the day and
// the month with one or two digits ("1.3.2025", "01.03.25"), the year with two
// or four, separated by ".", "-" or "/". The day and the month get their
// leading zeros and the shared date reading does the rest (the century of a
// two-digit year, the calendar). The display form when it is a date.
bool ContractDateToDisplay(std::string_view text, std::string& display) {
  if (NormalizeDateText(text, display)) return true;
  std::string padded;
  std::size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    // Each round takes one run of digits and, after the day and the month, one separator.
    // Separators may differ within a date, since each is rewritten as a dot: "1-3/2025" becomes
    // "01.03.2025".
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    const std::size_t digits = at - start;
    if (part < 2) {
      if (digits < 1 || digits > 2) return false;
      if (digits == 1) padded += '0';
      padded.append(text.substr(start, digits));
      if (at >= text.size() || (text[at] != '.' && text[at] != '-' && text[at] != '/')) return false;
      ++at;
      padded += '.';
    } else {
      if (digits != 2 && digits != 4) return false;
      padded.append(text.substr(start, digits));
    }
  }
  // Anything left after the year refuses the whole text.
  return at == text.size() && NormalizeDateText(padded, display);
}

// A contract text with the date after " ОТ " written as a display date.
std::string NormalizeContract(std::string_view contract) {
  std::string text = AnsiUpperCase(Trim(contract));
  const int at = Pos(" ОТ "_w, text);
  if (at == 0) return text;
  // The position counts from 1 and the marker is four characters long, so adding 3 gives the
  // zero-based start of the date. "5 ОТ 1.3.2025" gives 2, then 5, and becomes "5 ОТ 01.03.2025".
  // An unreadable date stays as typed.
  const std::size_t dateAt = static_cast<std::size_t>(at) + 3;
  std::string display;
  if (ContractDateToDisplay(Trim(text.substr(dateAt)), display)) text = text.substr(0, dateAt) + display;
  return text;
}

// The commodity codes and certificate identifiers of a contract in MySert.dbf,
// read once per run.
const std::vector<TContractCertificate>* ContractCertificates(TRuntime& rt, std::string_view contract) {
  auto& state = NumbersRunState(rt);
  const std::string key = NormalizeContract(contract);
  // The key is the normalized contract, so different spellings of its date share one entry. The
  // result points into the run state and is not the caller's to free.
  if (const auto it = state.ContractCertificates.find(key); it != state.ContractCertificates.end()) return &it->second;
  std::string name = "MySert.dbf";
  TDBFFile* table = nullptr;
  // This failure is not cached: the next call tries the file again. A contract without rows, by
  // contrast, is cached as an empty list.
  if (!FindReferenceFile(rt, name) || !OpenReference(rt, name, table)) return nullptr;
  std::vector<TContractCertificate> pairs;
  for (int record = 1; record <= table->RecordCount(); ++record) {
    // The row's contract is normalized in the same way as the key, otherwise "1.3.2025" and
    // "01.03.2025" would not meet.
    if (NormalizeContract(RefRowValue(*table, record, "Kontr")) != key) continue;
    const std::string tnved = RefRowValue(*table, record, "Tnved");
    const std::string id = RefRowValue(*table, record, "Id");
    if (!tnved.empty() && !id.empty()) pairs.push_back({tnved, id});
  }
  return &state.ContractCertificates.emplace(key, std::move(pairs)).first->second;
}

}  // namespace

// Compares the declared certificate with those recorded for the contract: MySert.dbf gives the
// identifiers, AllSert.dbf the certificate behind each. Where the number agrees, differing dates
// are reported; where it does not, the certificate may be proposed as a newer one.
void CheckOwnCertificatesFile(TRuntime& rt, std::string_view tnvedCode, std::string_view contract,
                              std::string_view docCode, const TCertificateBoxes& boxes) {
  const TNumberCheck number(rt, true, boxes.Number);
  // With a literal number there is no box for a finding, so nothing is read or logged.
  if (!number.IsBox()) return;
  // The order must stay that of refDates below, since both arrays are walked with one index.
  const TNumberCheck dates[3] = {TNumberCheck(rt, true, boxes.Date), TNumberCheck(rt, true, boxes.StartDate),
                                 TNumberCheck(rt, true, boxes.EndDate)};
  LogLine(rt, " Обработка файловой версии справочника сертификатов"_w);
  const std::vector<TContractCertificate>* pairs = ContractCertificates(rt, contract);
  std::string name = "AllSert.dbf";
  TDBFFile* table = nullptr;
  if (pairs && FindReferenceFile(rt, name) && OpenReference(rt, name, table)) {
    const std::string goodsCode = AnsiUpperCase(Trim(tnvedCode));
    const std::string code = AnsiUpperCase(Trim(docCode));
    const std::string declaredYmd = DateTextToYmd(dates[0].Value());
    const std::string todayYmd = DateToYmd(rt.clock.Today());
    std::string newerNumber, newerYmd;
    bool stop = false;
    for (const TContractCertificate& pair : *pairs) {
      if (stop) break;
      if (!StartsStr(goodsCode, pair.Tnved)) continue;
      const std::vector<std::int32_t> records = FindRefRows(rt, *table, {"Id"}, {pair.Id});
      if (records.empty()) continue;
      const std::int32_t record = records.front();
      if (RefRowValue(*table, record, "G441") != code) continue;
      const std::string refNumber = RefRowValue(*table, record, "G442");
      const std::string refDate = RefRowValue(*table, record, "G443");
      if (refNumber.empty() || refDate.empty()) continue;
      // A different number is no error in itself; it only competes as the newer certificate.
      if (!SameRefValue(refNumber, Trim(number.Value()))) {
        const std::string ymd = DateTextToYmd(refDate);
        // Keeps the latest date after the declared one and not after today. With 10.01.2024
        // declared and today 01.06.2024, a certificate of 01.03.2024 is taken and one of
        // 01.07.2024 is not. An empty declared date sorts before any other.
        if (ymd > declaredYmd && ymd <= todayYmd && ymd > newerYmd) {
          newerYmd = ymd;
          newerNumber = refNumber;
        }
        continue;
      }
      const std::string refDates[3] = {refDate, RefRowValue(*table, record, "G446"), RefRowValue(*table, record, "G447")};
      // Each date of the certificate that differs is reported; the walk ends
      // with the certificate that gave any.
      for (int i = 0; i < 3; ++i) {
        if (i > 0 && refDates[i].empty()) continue;
        // Dates are compared in their comparison form, so different spellings of one day agree; a
        // date given as a literal has no box and is passed over.
        if (DateTextToYmd(dates[i].Value()) == DateTextToYmd(refDates[i]) || !dates[i].IsBox()) continue;
        dates[i].AddNumberError(dates[i].Value().empty() ? 1 : 276, refDates[i]);
        // Only marks the end: the loop still goes through the remaining dates, and the walk stops
        // before the next pair.
        stop = true;
      }
    }
    // Recorded once after the walk, so it names the newest candidate met, and it may stand beside
    // date findings.
    if (!newerNumber.empty()) number.AddNumberError(277, newerNumber);
  }
  LogLine(rt, " Обработка справочника сертификатов завершена"_w);
}

}  // namespace ferian
