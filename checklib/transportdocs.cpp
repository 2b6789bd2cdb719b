/*
 * Checks the numbers written in a declaration's boxes for containers, wagons, declarations,
 * carnets, receipts, waybills and sheets. A box check builds a TNumberCheck on its box, takes the
 * text from it, and on the first fault adds one finding with an error code: 1 for an empty box, 9
 * for a failed check digit, 32 for a wrong layout. The pure tests of check digits and the sheet
 * arithmetic take plain values and add no findings, so the box checks build on them. Nothing is
 * kept between calls except constant texts and sets.
 */
#include "checklib/transportdocs.h"

#include <vector>

#include "checklib/chartests.h"
#include "checklib/numbercheck.h"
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
  // Only capital Latin letters have a value. The -1 for anything else makes the check digit test
  // fail, so the caller passes the number in upper case.
  return c >= 'A' && c <= 'Z' ? kValues[c - 'A'] : -1;
}

}  // namespace

bool ContainerCheckDigitValid(std::string_view number) {
  if (number.size() < 9) return false;
  int sum = 0;
  if (number.size() == 11) {
    // Four letters (a digit among them counts its own value), six digits.
    for (std::size_t i = 0; i < 10; ++i) {
      // A digit among the first four places is read by DigitValue, since ContainerLetterValue
      // would give -1 for it and reject the number.
      const int value = i < 4 && !IsDigitChar(number[i]) ? ContainerLetterValue(number[i]) : DigitValue(number[i]);
      if (value < 0) return false;
      // The shift is the weight of the place: 1, 2, 4 and so on, up to 512 for the tenth
      // character.
      sum += value << i;
    }
  } else {
    for (std::size_t i = 0; i < 8; ++i) {
      const int value = DigitValue(number[i]);
      if (value < 0) return false;
      sum += value << i;
    }
  }
  // The second remainder turns 10 into 0, as the check digit is a single digit. For 123456780 the
  // weighted sum is 1 + 4 + 12 + 32 + 80 + 192 + 448 + 1024 = 1793, which 11 divides evenly, so
  // the last digit must be 0.
  return sum % 11 % 10 == DigitValue(number.back());
}

// Names the first fault found. The tests run from the characters to the check digit, so code 9
// means that the characters passed and only the arithmetic failed. Letters are taken as given, so
// lower case must be raised before the call.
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
  // An empty text fails this test too because of its length, so the empty box is sorted out after
  // it and costs a good number nothing.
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

// Digits are weighted 2, 1, 2, 1 and so on from the left, and the last digit fills the sum up to a
// multiple of ten. For 1234567 the terms are 2, 2, 6, 4, 1, 6 and 5, together 26, so the eighth
// digit must be 4.
bool WagonCheckDigitValid(std::string_view number) {
  if (number.size() != 8 || !AllDigits(number)) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    int product = DigitValue(number[i]) * (i % 2 == 0 ? 2 : 1);
    // A doubled digit is at most 18, so adding its two digits once brings it down to one digit: 14
    // becomes 5.
    if (product > 9) product = product / 10 + product % 10;
    sum += product;
  }
  // The outer remainder is for a sum that already ends in 0, where 10 - 0 would otherwise ask for
  // the digit 10.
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

// The static text is formed on the first call, and the reference stays valid for later callers.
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
  // Result 0 accepts the number and 2 selects the layout with the date part marked. Any other
  // result reports the whole layout. With the long form allowed both layouts pass, but a finding
  // shows the long one.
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
  // The slash positions count from 1, and the lengths of the parts follow from them: {23, 9, 16}
  // means 8, 6 and 7 characters. No two forms share a length, so a number can match only one.
  std::size_t length;
  int slash1, slash2;
};
constexpr TDtForm kDtForms[] = {{19, 6, 12}, {20, 6, 13}, {23, 9, 16}};

}  // namespace

bool CheckDtNumber(TRuntime& rt, bool report, std::string_view box) {
  TNumberCheck check(rt, report, box);
  check.About(SameText(check.BoxId(), "G442R")
                  ? "ДТ с которой ранее подавался документ"_w
                  : "ДТ"_w);
  const std::string& number = check.Value();
  if (number.empty()) {
    check.AddNumberError(1);
    return false;
  }
  // Stays true when no form fits, so a number of the wrong shape is reported with the whole
  // layout. The marked date is shown only when the slashes stand right and the date itself fails.
  bool dateValid = true;
  for (const TDtForm& form : kDtForms) {
    // The length is compared first, which keeps both slash positions inside the text.
    if (number.size() != form.length || number[form.slash1 - 1] != '/' || number[form.slash2 - 1] != '/') continue;
    const int dateLength = form.slash2 - form.slash1 - 1;
    const std::string datePart = Copy(number, form.slash1 + 1, dateLength);
    dateValid = IsDigitGroup(datePart) && !NormalizeShortDate(datePart).empty();
    if (dateValid && IsDigitGroup(number, 1, form.slash1 - 1) &&
        IsDigitGroup(number, form.slash2 + 1, static_cast<int>(form.length) - form.slash2))
      return true;
    // The form of this length has been tried and no other can fit, so the search ends here.
    break;
  }
  check.AddNumberError(32, dateValid ? kRegNumberLayout : kRegNumberBadDate);
  return false;
}

// Splits at the slashes without testing the layout: any text of three parts gives its middle part
// as a date, and any other text gives an empty string. It adds no findings.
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
  // Twenty characters guarantee at least one after index 18, so the serial taken from index 19
  // below is never empty.
  const bool framed = number.size() >= 20 && number[8] == '/' && number[15] == '/';
  const std::string datePart = Copy(number, 10, 6);
  const bool dateValid = IsDigitGroup(datePart) && !NormalizeShortDate(datePart).empty();
  const std::string mark = Copy(number, 17, 2);
  // The mark is compared after Latin lookalike letters are replaced, so a mark typed in Latin
  // letters is recognised here and gets its own code 39 below instead of the general layout error.
  const bool markOk = ReplaceLatinLookalikes(mark, TLookalikeWords::All) == "ТР"_w;
  if (framed && markOk && IsDigitGroup(number, 1, 8) && dateValid) {
    if (mark != "ТР"_w) {
      check.AddNumberError(39, ReceiptLayout());
      return false;
    }
    if (IsDigitGroup(number.substr(19))) return true;
  }
  // The date is blamed only when both slashes stand in place, since otherwise the six characters
  // taken need not be the date part.
  check.AddNumberError(32, framed && !dateValid ? ReceiptBadDate() : ReceiptLayout());
  return false;
}

namespace {

const TCharSet& BlankOrDash() {
  static const TCharSet set(" -");
  return set;
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  // The count and the fetching of words must use the same delimiter set, or the word numbers,
  // which start at 1, would not match.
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
  // Blanks and dashes both separate, so 123-45678901 gives the words 123 and 45678901 and passes.
  // With three words the middle one is not examined, and a single word of 14 characters is
  // accepted by its length alone.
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
  // Only the middle word must consist of digits; the first and last are held to their lengths of 2
  // and 10.
  if (words.size() == 3 && words[0].size() == 2 && DigitsOfLength(words[1], 6) && words[2].size() == 10)
    return true;
  check.AddNumberError(32, {}, nullptr, 2);
  return false;
}

// ---- sheets ----------------------------------------------------------------------------

int ExpectedSheetTotal(const TSheetGoods& goods) {
  if (goods.GoodsCount <= 1) return 1;
  // A missing or negative count per sheet becomes 1, which also keeps the division below from
  // dividing by zero.
  const int perSheet = goods.GoodsPerSheet > 0 ? goods.GoodsPerSheet : 1;
  // The first sheet holds one goods item and the rest are divided among further sheets, rounded
  // up. Eight items at three per sheet give 1 + (7 + 2) / 3 = 4.
  return 1 + (goods.GoodsCount - 1 + perSheet - 1) / perSheet;
}

int ExpectedSheetNumber(const TSheetGoods& goods) {
  if (goods.GoodsCount <= 1 || goods.GoodsNo <= 1) return 1;
  const int perSheet = goods.GoodsPerSheet > 0 ? goods.GoodsPerSheet : 1;
  // Item 2 opens sheet 2. At three per sheet, items 2 to 4 give 2, item 5 gives 3 and item 8 gives
  // 4, in step with ExpectedSheetTotal; a change to one formula needs the same change in the
  // other.
  return (goods.GoodsNo - 2) / perSheet + 2;
}

namespace {

// The box against the expected number: code 1 with it when empty, else the
// code with it when the box reads as another number.
void CheckSheetBox(TRuntime& rt, std::string_view box, int expected, int code) {
  // Reporting is always on here, because the finding is the only result the caller gets.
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
