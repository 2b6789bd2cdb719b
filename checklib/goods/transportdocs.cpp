#include "checklib/goods/transportdocs.h"

#include <vector>

#include "checklib/numbers/chartests.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/numbercheck.h"
#include "checklib/numbers/taxnumbers.h"
#include "core/dbf/dbfbase.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

// ---- containers and wagons --------------------------------------------------------

namespace {

// ISO 6346 values of the owner-code letters (multiples of 11 are skipped).
int ContainerLetterValue(char c) {
  static constexpr int kValues[26] = {10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24,
                                      25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 38};
  return c >= 'A' && c <= 'Z' ? kValues[c - 'A'] : -1;
}

}  // namespace

bool ContainerCheckDigitValid(std::string_view number) {
  // Nine digits or eleven characters: of any other length, the last
  // character is no check digit of the first eight (a tenth digit typed too
  // many, "0000000000").
  if (number.size() != 9 && number.size() != 11) return false;
  int sum = 0;
  if (number.size() == 11) {
    // Four letters (a digit among them counts its own value), six digits.
    for (std::size_t i = 0; i < 10; ++i) {
      const int value = i < 4 && !IsDigitChar(number[i]) ? ContainerLetterValue(number[i]) : DigitValue(number[i]);
      if (value < 0) return false;
      sum += value << i;
    }
  } else {
    for (std::size_t i = 0; i < 8; ++i) {
      const int value = DigitValue(number[i]);
      if (value < 0) return false;
      sum += value << i;
    }
  }
  return sum % 11 % 10 == DigitValue(number.back());
}

bool ClassifyContainerNumber(std::string_view number, int& code) {
  code = 0;
  if (number.size() == 9) {
    if (!IsDigitGroup(number)) code = 8;
    else if (!ContainerCheckDigitValid(number)) code = 9;
  } else if (number.size() == 11) {
    const std::string_view owner = number.substr(0, 4);
    if (!HasNoNonZeroDigit(owner) || !HasNoCyrillicLetters(owner)) code = 49;
    else if (!IsDigitGroup(number.substr(4))) code = 80;
    else if (!ContainerCheckDigitValid(number)) code = 9;
  } else {
    code = 42;
  }
  return code == 0;
}

bool CheckContainerNumber(TRuntime& rt, bool report, std::string_view box) {
  TNumberCheck check(rt, report, box);
  const std::string number = AnsiUpperCase(check.Value());
  if (ContainerCheckDigitValid(number)) return true;
  if (number.empty()) {
    check.AddNumberError(1);
    return false;
  }
  int code = 0;
  ClassifyContainerNumber(number, code);
  check.About("номер контейнера"_w);
  check.AddNumberError(code == 0 ? 42 : code);
  return false;
}

bool WagonCheckDigitValid(std::string_view number) {
  if (number.size() != 8 || !AllDigits(number)) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    int product = DigitValue(number[i]) * (i % 2 == 0 ? 2 : 1);
    if (product > 9) product = product / 10 + product % 10;
    sum += product;
  }
  return (10 - sum % 10) % 10 == DigitValue(number[7]);
}

bool VerifyWagonNumber(TRuntime& rt, bool report, std::string_view box) {
  TNumberCheck check(rt, report, box);
  check.About("номер вагона"_w);
  const std::string& number = check.Value();
  int code = 0;
  if (number.empty()) code = 1;
  else if (number.size() != 8) code = 68;
  else if (!IsDigitGroup(number)) code = 69;
  else if (!WagonCheckDigitValid(number)) code = 9;
  if (code == 0) return true;
  check.AddNumberError(code);
  return false;
}

// ---- declarations, carnets and receipts -------------------------------------------

namespace {

// The layouts named as the required value of code 32: "0" a digit, "?" the
// part that is wrong (written escaped, so that no "??" sequence reads as a
// trigraph).
constexpr const char* kRegNumberLayout = "00000000/000000/0000000";
constexpr const char* kRegNumberBadDate = "00000000/\?\?\?\?\?\?/0000000";
constexpr const char* kLongRegNumberLayout = "00000000/00000000/0000000";
constexpr const char* kLongRegNumberBadDate = "00000000/\?\?\?\?\?\?\?\?/0000000";
constexpr const char* kTirCarnetLayout = "CC00000000";

const std::string& ReceiptLayout() {
  static const std::string layout = "00000000/000000/ТР-0000000"_w;
  return layout;
}
const std::string& ReceiptBadDate() {
  static const std::string layout = "00000000/\?\?\?\?\?\?/ТР-0000000"_w;
  return layout;
}

}  // namespace

bool CheckTransitDeclNumber(TRuntime& rt, bool report, std::string_view box, TTransitNumberForm form) {
  LogNumberCheck(rt, "Транзитной Декларации"_w);
  TNumberCheck check(rt, report, box);
  check.About("Транзитной Декларации"_w);
  if (check.Value().empty()) {
    check.AddNumberError(1);
    return false;
  }
  const bool longForm = form == TTransitNumberForm::LongAllowed;
  const std::uint8_t layouts = longForm ? (kDeclLayoutRegNumber | kDeclLayoutLong25) : kDeclLayoutRegNumber;
  switch (CheckDeclNumberLayout(check.Value(), layouts)) {
    case 0:
      return true;
    case 2:
      check.AddNumberError(32, longForm ? kLongRegNumberBadDate : kRegNumberBadDate);
      return false;
    default:
      check.AddNumberError(32, longForm ? kLongRegNumberLayout : kRegNumberLayout);
      return false;
  }
}

bool CheckTirCarnetNumber(TRuntime& rt, bool report, std::string_view box) {
  LogNumberCheck(rt, "TIR");
  TNumberCheck check(rt, report, box);
  check.About("Книжки МДП"_w);
  if (check.Value().empty()) {
    check.AddNumberError(1);
    return false;
  }
  if (CheckDeclNumberLayout(check.Value(), kDeclLayoutShort) == 0) return true;
  check.AddNumberError(32, kTirCarnetLayout);
  return false;
}

namespace {

// One accepted form of a goods declaration number: office / date / serial.
struct TDtForm {
  std::size_t length;
  int slash1, slash2;
};
constexpr TDtForm kDtForms[] = {{19, 6, 12}, {20, 6, 13}, {23, 9, 16}};

}  // namespace

namespace {

// The date part of a registration number (DDMMYY and the other short forms
// NormalizeShortDate reads) is a group of digits that reads as a date.
bool IsShortDateGroup(std::string_view datePart) {
  return IsDigitGroup(datePart) && !NormalizeShortDate(datePart).empty();
}

}  // namespace

bool CheckDtNumber(TRuntime& rt, bool report, std::string_view box) {
  // The number is read as a view: nothing below moves the table before the
  // finding.
  const TNumberView check(rt, report, box);
  const std::string_view number = check.Value();
  // The object text, asked only for a finding that is recorded.
  auto objectText = [&check] {
    return SameText(check.BoxId(), "G442R") ? "ДТ с которой ранее подавался документ"_w : "ДТ"_w;
  };
  if (number.empty()) {
    if (check.Reporting()) check.AddNumberError(objectText(), 1);
    return false;
  }
  bool dateValid = true;
  for (const TDtForm& form : kDtForms) {
    if (number.size() != form.length || number[form.slash1 - 1] != '/' || number[form.slash2 - 1] != '/') continue;
    const int dateLength = form.slash2 - form.slash1 - 1;
    // Within the number: its length and both slashes are as the form has them.
    dateValid = IsShortDateGroup(number.substr(static_cast<std::size_t>(form.slash1),
                                               static_cast<std::size_t>(dateLength)));
    if (dateValid && IsDigitGroup(number, 1, form.slash1 - 1) &&
        IsDigitGroup(number, form.slash2 + 1, static_cast<int>(form.length) - form.slash2))
      return true;
    break;
  }
  if (check.Reporting()) check.AddNumberError(objectText(), 32, dateValid ? kRegNumberLayout : kRegNumberBadDate);
  return false;
}

std::string GetDeclNumberDate(TRuntime& rt, std::string_view box) {
  const TNumberCheck check(rt, false, box);
  const std::vector<std::string> parts = SplitText(check.Value(), "/");
  return parts.size() == 3 ? NormalizeShortDate(parts[1]) : std::string();
}

bool CheckCustomsReceiptNumber(TRuntime& rt, bool report, std::string_view box) {
  LogNumberCheck(rt, "Таможенной расписки"_w);
  TNumberCheck check(rt, report, box);
  check.About("Таможенной расписки"_w);
  const std::string& number = check.Value();
  if (number.empty()) {
    check.AddNumberError(1);
    return false;
  }
  const bool framed = number.size() >= 20 && number[8] == '/' && number[15] == '/';
  const bool dateValid = IsShortDateGroup(Copy(number, 10, 6));
  const std::string mark = Copy(number, 17, 2);
  const bool markOk = ReplaceLatinLookalikes(mark, TLookalikeWords::All) == "ТР"_w;
  if (framed && markOk && IsDigitGroup(number, 1, 8) && dateValid) {
    if (mark != "ТР"_w) {
      check.AddNumberError(39, ReceiptLayout());
      return false;
    }
    if (IsDigitGroup(number.substr(19))) return true;
  }
  // The layout that marks the date part whenever the date was not valid.
  check.AddNumberError(32, dateValid ? ReceiptLayout() : ReceiptBadDate());
  return false;
}

// ---- deal passports and contract registration numbers ---------------------------------

namespace {

// The rules of the currency control authority in force for a number.
struct TPassportRules {
  bool newRules;
  const char* actCode;
  std::string actTitle;
  std::string objectText;       // "%TXT1" the document, "%TXT2" the allowed kinds
  std::string contractKinds;    // character 20
  std::string residentKinds;    // character 22
  std::string residentObject;   // object text of code 166
  std::string monthObject;      // object text of the month codes
};

TPassportRules PassportRules(bool newRules) {
  if (newRules)
    return {true,
            "17a00181",
            "Инструкция 181-И ЦБ от 16.08.17 (Порядок представления документов и информации при осуществлении валютных операций)"_w,
            "Уникальный номера контакта|\"1,2,3\""_w,
            "1,2,3,4,9",
            "1,2,3",
            "Рег. номера контакта|\"1,2,3\""_w,
            "Рег. номера контакта"_w};
  return {false,
          "12a00138",
          "Инструкция 138-И ЦБ от 04.06.12 (о порядке валютного контроля и оформления ПС)"_w,
          "Паспорта сделки|\"0,1,2,3\""_w,
          "1,2,3,4,5,6,9",
          "0,1,2,3",
          "Паспорта сделки|\"0,1,2,3\""_w,
          "Паспорта сделки"_w};
}

bool InCommaList(std::string_view item, std::string_view list) { return ListMatch(item, list, TCharSet(","), TMatchItems::Any, TMatchMasks::Exact); }

// Features under which the contract kind of a deal passport is not tested.
constexpr const char* kPassportFreeFeatures = "044,131,132,133,134,135,136,137,138";

// The first day of the month a number names (characters 3-4 the month, 1-2
// the year after 2000), as a comparison text; empty when it is no date.
std::string NumberMonthYmd(std::string_view number) {
  const long long year = StrToIntDef(Copy(number, 1, 2), -1);
  const long long month = StrToIntDef(Copy(number, 3, 2), -1);
  if (year < 0 || month < 1 || month > 12) return {};
  return DateTextToYmd("01." + Copy(number, 3, 2) + "." + IntToStr(2000 + year));
}

}  // namespace

void CheckDealPassportNumber(TRuntime& rt, std::string_view box, const TDealPassportDecl& decl) {
  LogNumberCheck(rt, "ПС"_w);
  TNumberCheck check(rt, true, box);
  if (!check.IsBox()) return;
  const std::string& number = check.Value();
  if (number.empty()) {
    check.AddNumberError(1);
    return;
  }
  // 1. Which rules: by the contract date, or by the month of the number.
  const std::string ruleDate = "20180301";
  std::string display;
  const bool contractDated = NormalizeDateText(decl.ContractDate, display);
  // A contract dated before the rule date still takes the new rules when the
  // number names a month from the rule date on.
  const bool newRules =
      (contractDated && DateTextToYmd(display) >= ruleDate) || NumberMonthYmd(number) >= ruleDate;
  const TPassportRules rules = PassportRules(newRules);
  const TOrderPtr link = MakeActLink(rules.actCode, rules.actTitle);
  check.About(rules.objectText);

  // 2. The layout.
  if (!IsDealPassportLayout(number, newRules ? TPassportDigits::DigitsOnly : TPassportDigits::LettersAllowed)) {
    check.AddNumberError(15, "XXXXXXXX/XXXX/XXXX/X/X", CopyOrder(link));
    return;
  }
  // 3. The contract kind against the direction and the procedure.
  const std::string contractKind = Copy(number, 20, 1);
  const bool freeFeatures = ListMatch(decl.Features, kPassportFreeFeatures, TCharSet(","));
  if (!InCommaList(contractKind, rules.contractKinds)) {
    check.AddNumberError(164, {}, CopyOrder(link));
  } else if (decl.Direction == "ИМ"_w) {
    const bool exempt = ((decl.Procedure == "51" || decl.Procedure == "53") && contractKind == "3") ||
                        decl.Procedure == "60" || freeFeatures;
    if (!InCommaList(contractKind, "2,4,6,9") && !exempt) check.AddNumberError(165, {}, CopyOrder(link));
  } else {
    const bool exempt =
        (((decl.Procedure == "21" || decl.Procedure == "23") && contractKind == "4") || decl.Procedure == "31") &&
        !freeFeatures;
    if (!InCommaList(contractKind, "1,3,5,9") && !exempt) check.AddNumberError(165, {}, CopyOrder(link));
  }
  // 4. The resident kind against the declarant. After a wrong kind the
  // declarant's findings name the number as the kind's finding did.
  const std::string residentKind = Copy(number, 22, 1);
  if (!InCommaList(residentKind, rules.residentKinds)) {
    check.About(rules.residentObject);
    check.AddNumberError(166, {}, CopyOrder(link));
  }
  // Every kind other than "0", a wrong one too, is compared with the declarant.
  if (residentKind != "0") {
    if (!IsPersonParticipant("9", decl.HeaderTable)) {
      if (residentKind != "1") check.AddNumberError(179, {}, CopyOrder(link));
    } else if (!InCommaList(residentKind, "2,3")) {
      check.AddNumberError(180, {}, CopyOrder(link));
    }
  }
  // 5. The month the number names: not after the declaration, not before June 2004.
  check.About(rules.monthObject);
  int currentYear = 0, month = 0, day = 0;
  DecodeDate(rt.clock.Now(), currentYear, month, day);
  const long long year = 2000 + StrToIntDef(Copy(number, 1, 2), 10000);
  const std::string monthYmd = NumberMonthYmd(number);
  if (year > currentYear || monthYmd.empty())
    check.AddNumberError(169, {}, CopyOrder(link));
  else if (monthYmd > DateTextToYmd(decl.DeclDate))
    check.AddNumberError(170);
  else if (monthYmd < "20040601")
    check.AddNumberError(168);
}

void CheckDealPassportNumber(TRuntime& rt, std::string_view box, const TGtdInfo& decl) {
  TDealPassportDecl view;
  view.ContractDate = decl.ContractDate;
  view.Direction = decl.Direction;
  view.Procedure = decl.Procedure;
  view.Features = decl.Features;
  view.DeclDate = decl.DeclDate;
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  view.HeaderTable = doc && doc->Tables ? doc->Tables->MainTable() : nullptr;
  CheckDealPassportNumber(rt, box, view);
}

// ---- air waybills and control marks ------------------------------------------------------

namespace {

const TCharSet& BlankOrDash() {
  static const TCharSet set(" -");
  return set;
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  const int count = CountWords(text, BlankOrDash());
  for (int i = 1; i <= count; ++i) words.push_back(GetWordAt(i, text, BlankOrDash(), TWordDelims::Strip));
  return words;
}

bool DigitsOfLength(std::string_view word, std::size_t length) {
  return word.size() == length && IsDigitGroup(word);
}

}  // namespace

bool CheckAirWaybillNumber(TRuntime& rt, bool report, std::string_view box) {
  LogNumberCheck(rt, "Авианакладной"_w);
  TNumberCheck check(rt, report, box);
  check.About("Авианакладной"_w);
  if (check.Value().empty()) {
    check.AddNumberError(1);
    return false;
  }
  const std::vector<std::string> words = Words(check.Value());
  bool valid = false;
  if (words.size() == 1)
    valid = DigitsOfLength(words[0], 8) || DigitsOfLength(words[0], 11) || words[0].size() == 14;
  else if (words.size() == 2)
    valid = DigitsOfLength(words[0], 3) && DigitsOfLength(words[1], 8);
  else if (words.size() == 3)
    valid = DigitsOfLength(words[0], 3) && DigitsOfLength(words[2], 8);
  if (valid) return true;
  check.AddNumberError(32, {}, nullptr, 2);
  return false;
}

bool CheckKizNumber(TRuntime& rt, bool report, std::string_view box) {
  TNumberCheck check(rt, report, box);
  check.About("КИЗ"_w);
  if (check.Value().empty()) {
    check.AddNumberError(1);
    return false;
  }
  const std::vector<std::string> words = Words(check.Value());
  if (words.size() == 3 && words[0].size() == 2 && DigitsOfLength(words[1], 6) && words[2].size() == 10)
    return true;
  check.AddNumberError(32, {}, nullptr, 2);
  return false;
}

// ---- sheets ----------------------------------------------------------------------------

int ExpectedSheetTotal(const TSheetGoods& goods) {
  if (goods.GoodsCount <= 1) return 1;
  const int perSheet = goods.GoodsPerSheet > 0 ? goods.GoodsPerSheet : 1;
  return 1 + (goods.GoodsCount - 1 + perSheet - 1) / perSheet;
}

int ExpectedSheetNumber(const TSheetGoods& goods) {
  if (goods.GoodsCount <= 1 || goods.GoodsNo <= 1) return 1;
  const int perSheet = goods.GoodsPerSheet > 0 ? goods.GoodsPerSheet : 1;
  return (goods.GoodsNo - 2) / perSheet + 2;
}

namespace {

// The box against the expected number: code 1 with it when empty, else the
// code with it when the box reads as another number.
void CheckSheetBox(TRuntime& rt, std::string_view box, int expected, int code) {
  const TNumberCheck check(rt, true, box);
  const std::string value = Trim(check.Value());
  if (value.empty()) {
    check.AddNumberError(1, IntToStr(expected));
    return;
  }
  if (TextToFloat(value) != expected) check.AddNumberError(code, IntToStr(expected));
}

}  // namespace

void CheckSheetTotal(TRuntime& rt, const TSheetGoods& goods, std::string_view box) {
  CheckSheetBox(rt, box, ExpectedSheetTotal(goods), 12);
}

void CheckSheetNumber(TRuntime& rt, const TSheetGoods& goods, std::string_view box) {
  CheckSheetBox(rt, box, ExpectedSheetNumber(goods), 13);
}

}  // namespace ferian
