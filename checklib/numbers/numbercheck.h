// What every check of a document number does the same way: where the number
// comes from, whether findings are recorded, the object text of the finding,
// the log line at the start, digit groups, and legal-act links made of
// literal texts.
//
// A number check takes a box id of the document under check, or a number.
// When the table under check has no such field (or no current record, or no
// document is under check) the argument itself is the number: the check tests
// it and returns its result, but records nothing, since there is no box to
// put a finding on. Findings are recorded only when the caller asks for them
// (the report flag) and there is such a box.
//
// Before each finding the check sets the object text of the current-check
// state ("%TXT" of the template): the name of the document in the genitive
// case ("ИНН", "лицензии"); a text holding "|" feeds "%TXT1".."%TXT9".
//
// Codes every number check shares: 1 the box is empty, 9 the check digit is
// wrong, 32 the value does not have the layout (the required value of the
// finding is then the layout, such as "00000000/000000/0000000").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/findings/order.h"

namespace ferian {

class TRuntime;

// A number check's value read without copies, as TNumberCheck reads it: a
// view of the table's record bytes (the value as it is stored, trimmed, when
// upper-casing leaves it as it is) or of the read's own room. The view holds
// while the table stays on that record unchanged: a check reads it before
// anything that moves or writes the table. The box id is a view of the
// caller's text.
class TNumberView {
 public:
  TNumberView(TRuntime& rt, bool report, std::string_view box);
  TNumberView(const TNumberView&) = delete;
  TNumberView& operator=(const TNumberView&) = delete;

  std::string_view Value() const { return value_; }
  std::string_view BoxId() const { return boxId_; }
  bool IsBox() const { return !boxId_.empty(); }
  bool Reporting() const { return report_ && !boxId_.empty(); }
  // TNumberCheck's AddNumberError, the object text given with the finding.
  void AddNumberError(std::string_view objectText, int code, std::string_view required = {},
                      TOrderPtr link = nullptr, std::uint8_t level = 0) const;
  // The value as a text of its own (the room taken over when it lies there).
  std::string TakeValue();

 private:
  TRuntime& rt_;
  bool report_;
  std::string room_;
  std::string_view value_;
  std::string_view boxId_;
};

// The number under check and where its findings go.
class TNumberCheck {
 public:
  // Reads the box; a box the document lacks makes the argument the value.
  TNumberCheck(TRuntime& rt, bool report, std::string_view box);

  TRuntime& Runtime() const { return rt_; }
  // The value to check: the box's value (upper case), or the argument itself.
  const std::string& Value() const { return value_; }
  // The box findings go on: the trimmed argument, or empty for a literal.
  const std::string& BoxId() const { return boxId_; }
  bool IsBox() const { return !boxId_.empty(); }
  // Findings are recorded: the caller asked for them and there is a box.
  bool Reporting() const { return report_ && !boxId_.empty(); }

  // The object text ("%TXT") of the findings that follow; empty for none.
  void About(std::string_view objectText) { objectText_ = std::string(objectText); }
  const std::string& ObjectText() const { return objectText_; }

  // Records a finding on the box when reporting: the object text first, then
  // AddError with the code, the required value, the link (taken over) and the
  // level (0: the catalogue's). Without reporting the link is freed.
  void AddNumberError(int code, std::string_view required = {}, TOrderPtr link = nullptr,
                      std::uint8_t level = 0) const;

 private:
  TRuntime& rt_;
  bool report_;
  std::string value_;
  std::string boxId_;
  std::string objectText_;
};

// AddNumberError's finding for a number read before, whose check is gone:
// the object text, then AddError on the box (the caller reports and the box
// is named).
void AddNumberErrorOn(TRuntime& rt, std::string_view boxId, std::string_view objectText, int code,
                      std::string_view required = {}, TOrderPtr link = nullptr, std::uint8_t level = 0);

// The log line at the start of a longer number check: the date and time,
// a blank, "Проверка номера " and the document's name in the genitive case.
void LogNumberCheck(TRuntime& rt, std::string_view documentName);

// The value of one digit character, or -1 for any other character.
int DigitValue(char c);
// Whether every character of the text is one of the digits 0..9 (false for
// the empty text). In line: the card boxes test most of their values so.
inline bool AllDigits(std::string_view text) {
  // Eight characters at a time, the last eight (or, in a shorter text, the
  // first and last four) overlapping those before: a byte is a digit when
  // taking '0' from it borrows nothing and adding 0x46 carries nothing into
  // its high bit (the lowest byte that fails sets a high bit of its own).
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    const auto digits = [p](std::size_t at) {
      std::uint64_t word;
      std::memcpy(&word, p + at, sizeof word);
      return (((word - 0x3030303030303030ULL) | (word + 0x4646464646464646ULL)) & 0x8080808080808080ULL) == 0;
    };
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (!digits(i)) return false;
    return digits(n - 8);
  }
  if (n >= 4) {
    const auto digits = [p](std::size_t at) {
      std::uint32_t word;
      std::memcpy(&word, p + at, sizeof word);
      return (((word - 0x30303030U) | (word + 0x46464646U)) & 0x80808080U) == 0;
    };
    return digits(0) && digits(n - 4);
  }
  if (n == 0) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

// Whether a group of characters reads as a number (IsFloatText with
// fractions allowed: a group such as "12.5" or " 12" passes too). The empty
// text is no number.
bool IsFloatGroup(std::string_view group);
// The same in line for the usual group, digits alone (up to 300 of them read
// as a number: far below the largest double).
inline bool IsDigitGroup(std::string_view group) {
  if (group.size() <= 300 && AllDigits(group)) return true;
  return IsFloatGroup(group);
}
// The same for characters from..from+count-1 (1-based) of the value; a part
// that lies beyond the end of the value is shorter or empty.
inline bool IsDigitGroup(std::string_view value, int from, int count) {
  // Characters from..from+count-1 as Copy takes them, without the copy.
  if (from < 1) from = 1;
  if (count <= 0 || static_cast<std::size_t>(from) > value.size()) return false;
  return IsDigitGroup(value.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count)));
}

// A legal-act link made of literal texts: act code, empty second text, title.
TOrderPtr MakeActLink(std::string_view code, std::string_view title);

}  // namespace ferian
