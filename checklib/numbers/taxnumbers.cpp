#include "checklib/numbers/taxnumbers.h"

#include <array>
#include <cstdint>

#include "checklib/numbers/chartests.h"
#include "checklib/numbers/numbercheck.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// The check digit of the first weights.size() digits: the weighted sum
// modulo 11, then modulo 10.
template <std::size_t N>
int InnCheckDigit(std::string_view digits, const std::array<int, N>& weights) {
  int sum = 0;
  for (std::size_t i = 0; i < N; ++i) sum += DigitValue(digits[i]) * weights[i];
  return sum % 11 % 10;
}

constexpr std::array<int, 9> kInn10Weights{2, 4, 10, 3, 5, 9, 4, 6, 8};
constexpr std::array<int, 10> kInn12Weights11{7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
constexpr std::array<int, 11> kInn12Weights12{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};

// The passport of a citizen of the country, by its kind codes.
constexpr const char* kNationalPassportKinds = "21,RU01001";

bool IsNationalPassport(std::string_view kind) {
  return ListMatch(kind, kNationalPassportKinds, TCharSet(","));
}

// A field of the current record; a field the table lacks, or no current
// record, reads as empty.
std::string HeaderField(TDBFFile& table, const std::string& name) { return GetRowFieldValue(table, name); }

// The value of a box of the document, or the argument when it is no box.
std::string BoxValue(TRuntime& rt, std::string_view box) { return TNumberCheck(rt, false, box).Value(); }

}  // namespace

bool InnChecksumValid(std::string_view text) {
  if (!AllDigits(text)) return false;
  if (text.size() == 10) return InnCheckDigit(text, kInn10Weights) == DigitValue(text[9]);
  if (text.size() == 12)
    return InnCheckDigit(text, kInn12Weights11) == DigitValue(text[10]) &&
           InnCheckDigit(text, kInn12Weights12) == DigitValue(text[11]);
  return false;
}

bool CheckInn(TRuntime& rt, bool report, std::string_view box) {
  TNumberCheck check(rt, report, box);
  const bool valid = InnChecksumValid(check.Value());
  if (valid) return true;
  if (check.Value().empty()) {
    check.AddNumberError(1);
  } else {
    check.About("ИНН"_w);
    check.AddNumberError(9);
  }
  return false;
}

bool OgrnChecksumValid(std::string_view text) {
  if (text.size() != 13 || !AllDigits(text)) return false;
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < 12; ++i) number = number * 10 + static_cast<std::uint64_t>(DigitValue(text[i]));
  return static_cast<int>(number % 11 % 10) == DigitValue(text[12]);
}

bool CheckOgrn(TRuntime& rt, bool report, std::string_view box) {
  TNumberCheck check(rt, report, box);
  if (OgrnChecksumValid(check.Value())) return true;
  if (check.Value().empty()) {
    check.AddNumberError(1);
  } else {
    check.About("ОГРН"_w);
    check.AddNumberError(9);
  }
  return false;
}

bool NameRefersToBox14(std::string_view name) { return MatchesMask(AnsiUpperCase(name), "*СМ*ГР*14*"_w); }

bool IsPersonParticipant(std::string_view boxNumber, TDBFFile* headerTable) {
  if (!headerTable || headerTable->RecordCount() == 0) return false;
  TDBFFile& table = *headerTable;
  std::string box = Trim(boxNumber);
  if (box.size() == 1) box = "0" + box;
  auto field = [&](std::string_view suffix) { return HeaderField(table, "G" + box + std::string(suffix)); };
  // A participant given as "see box 14" is the participant of box 14.
  if (box != "14" && box != "50" &&
      (NameRefersToBox14(field("2")) || field("SM14") == "1"))
    box = "14";
  if (field("7") == "000000000") return true;
  const std::string taxNumber = field(box == "50" ? "4" : "1");
  if (taxNumber.size() == 12) return true;
  if (taxNumber.size() == 10 || taxNumber.size() == 11) return false;
  const std::string regNumber = field("0");
  if (regNumber.empty()) return !field("822").empty();
  return regNumber.size() == 15;
}

void CheckIdentityDocument(TRuntime& rt, const TIdentityDocBoxes& boxes, std::string_view documentDate) {
  const std::string kind = BoxValue(rt, boxes.Kind);
  // 1. The kind in the reference, and its name or abbreviation in its box.
  const std::string keyField = kind.size() == 7 ? "CODE7" : "KOD";
  TRefCheckOptions options;
  options.Report = true;
  if (CheckRefValues(rt, "ns_dul.dbf", {keyField}, {BoxKey(boxes.Kind)}, {}, options)) {
    // As the reference file gives them, trimmed and in capitals: a reference
    // served by the database pads them to the column's width and keeps them as typed.
    const std::string name =
        UpperText(Trim(GetRefFieldValue(rt, "ns_dul.dbf", {keyField}, {BoxKey(boxes.Kind)}, "KRNAME")));
    const std::string abbrev =
        UpperText(Trim(GetRefFieldValue(rt, "ns_dul.dbf", {keyField}, {BoxKey(boxes.Kind)}, "ABBREV")));
    const TNumberCheck abbrevBox(rt, true, boxes.KindAbbrev);
    if (abbrevBox.Value().empty())
      abbrevBox.AddNumberError(1, name);
    else if (abbrevBox.Value() != name && abbrevBox.Value() != abbrev)
      abbrevBox.AddNumberError(5, name);
  }
  // 2. The series of a national passport: "00 00".
  const bool nationalPassport = IsNationalPassport(kind);
  if (nationalPassport && CheckRequiredBoxes(rt, true, {boxes.Series}, 1, 0, nullptr)) {
    const TNumberCheck series(rt, true, boxes.Series);
    const std::string& value = series.Value();
    if (value.size() != 5 || value[2] != ' ')
      series.AddNumberError(202, value.size() == 4 ? value.substr(0, 2) + " " + value.substr(2) : "00 00");
  }
  // 3. Number and the second required box.
  CheckRequiredBoxes(rt, true, {boxes.Number}, 1, 0, nullptr);
  CheckRequiredBoxes(rt, true, {boxes.SecondRequired}, 1, 0, nullptr);
  // 4. Issued on or before the document's date.
  const std::string documentYmd = DateTextToYmd(documentDate);
  const TNumberCheck issue(rt, true, boxes.IssueDate);
  const std::string issueYmd = DateTextToYmd(issue.Value());
  if (CheckRequiredBoxes(rt, true, {boxes.IssueDate}, 1, 0, nullptr) && issueYmd > documentYmd)
    issue.AddNumberError(157, documentDate);
  // 5. The expiry date: not before the issue, not before the document's date.
  if (Trim(boxes.ExpiryDate).empty()) return;
  const TNumberCheck expiry(rt, true, boxes.ExpiryDate);
  if (expiry.Value().empty()) return;
  const std::string expiryYmd = DateTextToYmd(expiry.Value());
  if (!issue.Value().empty() && expiryYmd < issueYmd) {
    expiry.AddNumberError(203, issue.Value());
    return;
  }
  if (expiryYmd >= documentYmd) {
    if (nationalPassport) expiry.AddNumberError(2, {}, nullptr, 2);
  } else {
    expiry.AddNumberError(156, documentDate);
  }
}

TWarehouseDocKind WarehouseDocKindOf(std::string_view code) {
  const std::string kind = Trim(code);
  if (kind == "11") return TWarehouseDocKind::Licence11;
  if (kind == "21") return TWarehouseDocKind::Certificate21;
  return kind.empty() ? TWarehouseDocKind::Empty : TWarehouseDocKind::Other;
}

namespace {

// Whether character n (1-based) of the value is "/".
bool SlashAt(std::string_view value, std::size_t n) { return n <= value.size() && value[n - 1] == '/'; }

// Character 11 tested as a letter, blank or "0"; a blank when the value has not 11 characters.
bool Eleventh(std::string_view value) {
  const char c = value.size() == 11 ? value[10] : ' ';
  return HasNoNonZeroDigit(std::string_view(&c, 1));
}

}  // namespace

int VerifyWarehouseLicence(TRuntime& rt, bool report, TWarehouseDocKind kind, std::string_view box) {
  TNumberCheck check(rt, report, box);
  LogNumberCheck(rt, "лицензии"_w);
  const std::string& v = check.Value();
  const std::size_t len = v.size();
  const bool noKind = kind == TWarehouseDocKind::Empty;
  int firstTried = 0;
  auto tried = [&firstTried](int layout) {
    if (firstTried == 0) firstTried = layout;
  };
  // Layout 1: 00000/000000 and a letter, blank or "0".
  if ((kind == TWarehouseDocKind::Licence11 && len == 13) || (noKind && len == 13 && SlashAt(v, 6))) {
    tried(1);
    const char last = v[12];
    if (IsDigitGroup(v, 1, 5) && IsDigitGroup(v, 7, 6) && HasNoNonZeroDigit(std::string_view(&last, 1)))
      return 1;
  }
  // Layout 2: 00000/000000, or 00000/000000/00000/ and one more character.
  if ((kind == TWarehouseDocKind::Licence11 && len != 13) ||
      (noKind && (len == 12 || len == 20) && SlashAt(v, 6))) {
    tried(2);
    bool ok = IsDigitGroup(v, 1, 5) && IsDigitGroup(v, 7, 6);
    if (len == 20) ok = ok && IsDigitGroup(v, 14, 5) && SlashAt(v, 13) && SlashAt(v, 19);
    if (ok) return 2;
  }
  // Layout 3: 00000/0000 and a letter, blank or "0".
  if (kind == TWarehouseDocKind::Certificate21 || (noKind && (len == 10 || len == 11) && SlashAt(v, 6))) {
    tried(3);
    if (IsDigitGroup(v, 1, 5) && IsDigitGroup(v, 7, 4) && Eleventh(v)) return 3;
  }
  // Layout 4: 00000/000 or 00000/000/ and a letter, blank or "0".
  if ((kind == TWarehouseDocKind::Certificate21 || noKind) &&
      ((len == 9 && SlashAt(v, 6)) || (len == 11 && SlashAt(v, 6) && SlashAt(v, 10)))) {
    tried(4);
    if (IsDigitGroup(v, 1, 5) && IsDigitGroup(v, 7, 3) && Eleventh(v)) return 4;
  }
  if (firstTried != 0) {
    check.About("лицензии/свидетельства склада"_w);
    check.AddNumberError(32);
  }
  return firstTried;
}

bool CheckRepresentativeCertificate(TRuntime& rt, bool report, std::string_view box) {
  TNumberCheck check(rt, report, box);
  const std::string& v = check.Value();
  if (v.size() == 4 && IsDigitGroup(v)) return true;
  if (v.size() == 7 && v[4] == '/' && IsDigitGroup(v, 1, 4) && IsDigitGroup(v, 6, 2)) {
    // The old form: still valid, with a note of its four digits.
    check.AddNumberError(283, v.substr(0, 4));
    return true;
  }
  check.About("свидетельства там.представителя."_w);
  check.AddNumberError(32);
  return false;
}

}  // namespace ferian
