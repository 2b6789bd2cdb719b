// The date and rounding routines of numdates.cpp read their texts in place and
// form their digits without the general conversions. Each is held here
// against the straightforward form it replaced (kept below as the reference)
// on tables of edge cases and on exhaustive and random sweeps: the answers
// must be the same, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/datetime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"

using namespace ferian;

namespace reference {

// ---- dates, as they were read through a date value ----------------------------

bool IsDateSeparator(char c, bool blankToo) { return c == '-' || c == '.' || c == '/' || (blankToo && c == ' '); }

// Only the last two decimal digits of n survive, so 2021 gives "21" and 5 gives "05". The first
// digit is made a string so that the + joins text instead of adding two chars.
std::string TwoDigits(int n) { return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10); }

std::string FourDigits(int n) { return TwoDigits(n / 100) + TwoDigits(n % 100); }

// Leading blanks are skipped, but after them only digits may follow: " 1" reads as 1, while "1 ",
// "+1" and an all-blank field fail. The value is written only on success. The callers pass fields
// of two or four characters, so n cannot overflow.
bool ReadDateField(std::string_view field, int& value) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) return false;
  int n = 0;
  for (; i < field.size(); ++i) {
    if (!IsDigitChar(field[i])) return false;
    n = n * 10 + (field[i] - '0');
  }
  value = n;
  return true;
}

// The length picks the layout. Seven characters gain a leading zero and go on as eight, eight mean
// day, month and a two-digit year, and ten are told apart by where the separators stand. The
// separators of the eight-character form are not looked at here, and the date is left alone when a
// field cannot be read.
bool TryDateTextToDate(std::string_view text, TDateTime& date) {
  // This buffer lives at function level because the text, and later the day and month views, may
  // point into it until the fields are read.
  char padded[8];
  if (text.size() == 7 && IsDateSeparator(text[1], false)) {
    padded[0] = '0';
    // The seven characters fill the rest of the buffer exactly, with no terminator, so the view
    // below has to be given its length. "5.03.21" becomes "05.03.21" and then takes the
    // eight-character branch.
    std::memcpy(padded + 1, text.data(), 7);
    text = std::string_view(padded, 8);
  }
  std::string_view day, month, year;
  // The year view points here after its branch has ended, so the array must not move into that
  // block.
  char withCentury[4];
  if (text.size() == 8) {
    const std::string_view yy = text.substr(6, 2);
    long long twoDigits = 0;
    // The pivot is 70: "71" becomes 1971 and "70" becomes 2070. A year that does not parse also
    // gets "20" in front, and ReadDateField then turns it down, as with " 1", which becomes "20 1"
    // with a blank after digits.
    const bool nineteen = TryStrToInt(yy, twoDigits) && twoDigits > 70;
    withCentury[0] = nineteen ? '1' : '2';
    withCentury[1] = nineteen ? '9' : '0';
    withCentury[2] = yy[0];
    withCentury[3] = yy[1];
    year = std::string_view(withCentury, 4);
    month = text.substr(3, 2);
    day = text.substr(0, 2);
  } else if (text.size() == 10 && IsDateSeparator(text[2], true) && IsDateSeparator(text[5], true)) {
    year = text.substr(6, 4);
    month = text.substr(3, 2);
    day = text.substr(0, 2);
  } else if (text.size() == 10 && IsDateSeparator(text[4], true) && IsDateSeparator(text[7], true)) {
    year = text.substr(0, 4);
    month = text.substr(5, 2);
    day = text.substr(8, 2);
  } else {
    return false;
  }
  int dayNo = 0, monthNo = 0, yearNo = 0;
  if (!ReadDateField(day, dayNo) || !ReadDateField(month, monthNo) || !ReadDateField(year, yearNo)) return false;
  // The fields hold nothing but numbers at this point; whether they name a real day is decided by
  // TryEncodeDate.
  return TryEncodeDate(yearNo, monthNo, dayNo, date);
}

// Gives YYYYMMDD, so that plain text order is date order: "5.03.21" becomes "20210305". A text
// that is no date gives an empty string, which sorts before every key.
std::string ComparisonText(std::string_view text) {
  TDateTime date = 0;
  if (!TryDateTextToDate(text, date)) return {};
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  return FourDigits(year) + TwoDigits(month) + TwoDigits(day);
}

void AssignDisplayText(TDateTime date, std::string& text) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  const auto digit = [](int n) { return static_cast<char>('0' + n % 10); };
  // The array has no terminating zero, which is why the assign below passes its size.
  const char display[10] = {digit(day / 10), digit(day),         kDateSeparator,  digit(month / 10), digit(month),
                            kDateSeparator,  digit(year / 1000), digit(year / 100), digit(year / 10), digit(year)};
  text.assign(display, sizeof display);
}

bool IsValidDateText(std::string_view text) {
  TDateTime date = 0;
  return TryDateTextToDate(text, date);
}

// On failure the display text is emptied rather than left as it was; the sweep compares this too.
bool NormalizeDateText(std::string_view text, std::string& display) {
  TDateTime date = 0;
  if (!TryDateTextToDate(text, date)) {
    display.clear();
    return false;
  }
  AssignDisplayText(date, display);
  return true;
}

// A text that already reads as a date comes back unchanged, so "2024-02-29" is not turned into the
// display form. Otherwise the length decides how bare digits are split into a candidate, which
// must then pass NormalizeDateText.
std::string NormalizeShortDate(std::string_view text) {
  if (IsValidDateText(text)) return std::string(text);
  std::string candidate;
  const std::string t(text);
  if (t.size() == 8) {
    // Eight digits are first tried as YYYYMMDD, then as DDMMYYYY. "19990305" gives "05.03.1999" at
    // once; "05032021" first gives "21.20.0503", whose month 20 is no date, and then "05.03.2021".
    // The order matters for digits that would be valid both ways.
    candidate = t.substr(6, 2) + "." + t.substr(4, 2) + "." + t.substr(0, 4);
    if (!IsValidDateText(candidate)) candidate = t.substr(0, 2) + "." + t.substr(2, 2) + "." + t.substr(4, 4);
  } else if (t.size() == 6) {
    long long yy = 0;
    // The same pivot as in TryDateTextToDate, with the test turned round: "050321" lands in 2021
    // and "011299" in 1999.
    const std::string century = (TryStrToInt(t.substr(4, 2), yy) && yy <= 70) ? "20" : "19";
    candidate = t.substr(0, 2) + "." + t.substr(2, 2) + "." + century + t.substr(4, 2);
  } else if (t.size() == 5) {
    // A single year digit is taken to lie in the 1990s, so "05039" gives "05.03.1999".
    candidate = t.substr(0, 2) + "." + t.substr(2, 2) + ".199" + t.substr(4, 1);
  }
  std::string display;
  // Any other length leaves the candidate empty, which fails and gives an empty result. Going
  // through the display form also fills blanks: " 50321" becomes " 5.03.2021" and comes back as
  // "05.03.2021".
  return NormalizeDateText(candidate, display) ? display : std::string();
}

// This only moves characters about and does not ask whether the date exists: "31.02.2021" gives
// "20210231". Eight characters are cut by position whatever they hold, so "05032021" gives
// "20213205". It must therefore not be built on TryDateTextToDate.
std::string DateTextToYmd(std::string_view text) {
  std::string t(text);
  if (t.size() == 7 && IsDateSeparator(t[1], false)) t = "0" + t;
  if (t.size() == 8) {
    const std::string yy = t.substr(6, 2);
    long long year = 0;
    const std::string century = (TryStrToInt(yy, year) && year > 70) ? "19" : "20";
    return century + yy + t.substr(3, 2) + t.substr(0, 2);
  }
  if (t.size() == 10) {
    if (IsDateSeparator(t[2], true) && IsDateSeparator(t[5], true)) return t.substr(6, 4) + t.substr(3, 2) + t.substr(0, 2);
    if (IsDateSeparator(t[4], true) && IsDateSeparator(t[7], true)) return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2);
  }
  return {};
}

// The numeric twin of ComparisonText. A text that is no date gets the key -1, below every real
// key, just as the empty string sorts first. The result is false only if the parts do not fit the
// eight digits, not when the text is no date.
bool ComparisonNumber(std::string_view text, long long& key) {
  TDateTime date = 0;
  key = -1;
  if (!TryDateTextToDate(text, date)) return true;
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  if (year < 0 || year > 9999 || month < 0 || month > 99 || day < 0 || day > 99) return false;
  key = year * 10000LL + month * 100LL + day;
  return true;
}

bool CompareDateTexts(std::string_view a, std::string_view b, TDateOrder order) {
  long long ka = 0, kb = 0;
  // Two texts that are both no dates have equal keys, so they satisfy either order. If one key
  // cannot be formed, the comparison falls back to the texts below.
  if (ComparisonNumber(a, ka) && ComparisonNumber(b, kb)) return order == TDateOrder::LessOrEqual ? ka <= kb : ka >= kb;
  const std::string ya = ComparisonText(a);
  const std::string yb = ComparisonText(b);
  return order == TDateOrder::LessOrEqual ? ya <= yb : ya >= yb;
}

bool DateInRange(std::string_view from, std::string_view to, std::string_view date) {
  const std::string day = ComparisonText(date);
  // A date that cannot be read counts as inside every range. Unreadable bounds are passed on as
  // empty keys and left to DateKeysInRange.
  if (day.empty()) return true;
  return DateKeysInRange(ComparisonText(from), ComparisonText(to), day);
}

// ---- rounding, with the digits of to_chars -------------------------------------

std::string IncrementLastDigit(std::string text) {
  // Signed on purpose: the carry loop ends by stepping to -1, and an empty text starts there.
  int k = static_cast<int>(text.size()) - 1;
  while (k >= 0) {
    if (text[static_cast<std::size_t>(k)] == '.') {
      --k;
      continue;
    }
    char& digit = text[static_cast<std::size_t>(k)];
    if (digit != '9') {
      ++digit;
      return text;
    }
    digit = '0';
    --k;
  }
  // Reached when the carry ran through every digit: "99" has become "00" and now grows to "100".
  return "1" + text;
}

// Holds the digits of a magnitude, without its sign, in a fixed buffer. SetMagnitude must come
// first, because Round relies on the point it writes; Text and Number read whatever is left. Round
// may drop the point, so a second Round needs a new SetMagnitude.
class TRoundBuffer {
 public:
  // Writes the value with 15 significant digits as plain decimal text with exactly `decimals`
  // places. The limit of 15 hides binary noise: 1.005 is held slightly below its typed value but
  // comes out as 1.00500000000000. The value must be finite, since the text of an infinity has no
  // exponent to find; the callers test that.
  void SetMagnitude(double value, int decimals) {
    char sci[64];
    const auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14);
    const char* ePos = std::find(sci, res.ptr, 'e');
    char digits[32];
    int count = 0;
    digits[count++] = sci[0];
    // Starts at index 2 to step over the point of the scientific form.
    for (const char* c = sci + 2; c < ePos; ++c) digits[count++] = *c;
    const char* c = ePos + 1;
    const bool negativeExponent = *c == '-';
    if (*c == '+' || *c == '-') ++c;
    int exponent = 0;
    for (; c < res.ptr; ++c) exponent = exponent * 10 + (*c - '0');
    if (negativeExponent) exponent = -exponent;
    len_ = 0;
    if (exponent >= 0) {
      const int intLen = exponent + 1;
      // Beyond the 15 known digits the whole part is filled with zeros, so 1e20 becomes a 1 and
      // twenty zeros.
      for (int k = 0; k < intLen; ++k) Put(k < count ? digits[k] : '0');
      Put('.');
      for (int k = intLen; k < count; ++k) Put(digits[k]);
    } else {
      Put('0');
      Put('.');
      // An exponent of -3 needs two zeros after the point: 0.00123 is "0." then "00" then
      // "123...".
      for (int k = 0; k < -exponent - 1; ++k) Put('0');
      for (int k = 0; k < count; ++k) Put(digits[k]);
    }
    const auto want = static_cast<std::size_t>(decimals);
    // A point has been written in both branches, so this unsigned subtraction cannot wrap below
    // zero.
    if (len_ - Point() - 1 > want) {
      const std::size_t keepEnd = Point() + 1 + want;
      // The first dropped digit is read before the length is cut, and the carry runs only
      // afterwards, so that it starts at the last kept digit.
      const bool up = buf_[keepEnd] >= '5';
      len_ = keepEnd;
      if (up) IncrementLast();
    }
    const std::size_t have = len_ - Point() - 1;
    for (std::size_t k = have; k < want; ++k) Put('0');
    std::size_t lead = 0;
    while (lead + 1 < len_ && buf_[lead] == '0' && buf_[lead + 1] != '.') ++lead;
    if (lead > 0) {
      std::memmove(buf_, buf_ + lead, len_ - lead);
      len_ -= lead;
    }
  }

  // Positions count from 1 here: p is the point and i the first digit to be dropped. For 2.345 at
  // two decimals p is 2 and i is 5, At(5) is '5', and HalfUp gives 2.35.
  void Round(int decimals, TRoundMode mode) {
    const int p = static_cast<int>(Point()) + 1;
    const int i = p + decimals + 1;
    const int last = static_cast<int>(len_);
    bool up = false;
    if (i <= last) {
      switch (mode) {
        // A 4 followed by a long enough run of nines counts as a 5. At two decimals 1.0049999999
        // has seven nines after the 4 and gives 1.01, while 2.3449999 has only four and gives
        // 2.34.
        case TRoundMode::HalfUp: up = At(i) == '4' ? NinesUp(i) : At(i) >= '5'; break;
        case TRoundMode::NoiseOnly: up = NinesUp(i); break;
        case TRoundMode::Up:
          // One nonzero digit anywhere in the dropped part is enough, so 1.001 at two decimals
          // becomes 1.01.
          for (int k = i; k <= last && !up; ++k) up = At(k) > '0';
          break;
        // Only the first two decimals count: 2.004 stays 2, while 2.01 becomes 3.
        case TRoundMode::WholeUp: up = !(At(p + 1) == '0' && At(p + 2) == '0'); break;
        // Truncate and any setting without a case of its own simply cut.
        default: break;
      }
    }
    // The text is only shortened, not padded. RoundMagnitude supplies 20 decimals for the ordinary
    // modes, so asking for 255 still yields 20.
    if (p + decimals < last) len_ = static_cast<std::size_t>(p + decimals);
    if (up) IncrementLast();
    // With no decimals kept, the text ends in a bare point, which is removed: "3." becomes "3".
    if (len_ > 0 && buf_[len_ - 1] == '.') --len_;
  }

  std::string Text() const { return std::string(buf_, len_); }

  // A text beyond the range of double gives 0. The largest double does so: its 15 digits round to
  // 1.79769313486232e308, which is too big to read back. A negative value rounded to nothing gives
  // -0.0.
  double Number(bool negative) const {
    double parsed = 0;
    const auto [end, ec] = std::from_chars(buf_, buf_ + len_, parsed);
    if (end != buf_ + len_ || ec != std::errc() || !std::isfinite(parsed)) return 0;
    return negative ? -parsed : parsed;
  }

 private:
  void Put(char c) { buf_[len_++] = c; }
  std::size_t Point() const { return static_cast<std::size_t>(std::find(buf_, buf_ + len_, '.') - buf_); }
  // Takes a position counted from 1. Anything outside the text reads as '0', so callers may look
  // past the end.
  char At(int pos) const { return pos >= 1 && pos <= static_cast<int>(len_) ? buf_[pos - 1] : '0'; }
  // Counts the nines after position i. True needs at least five of them, or a scan that stops past
  // position 17. The digit at i itself is not looked at, which is why HalfUp checks for the 4
  // first.
  bool NinesUp(int i) const {
    int j = i + 1;
    while (j < static_cast<int>(len_) && At(j) == '9') ++j;
    return j - i > 5 || j > 17;
  }
  void IncrementLast() {
    for (std::size_t k = len_; k-- > 0;) {
      if (buf_[k] == '.') continue;
      if (buf_[k] != '9') {
        ++buf_[k];
        return;
      }
      buf_[k] = '0';
    }
    // All digits were nines and are now zeros, so the text moves up one place for the new 1:
    // "9.99" becomes "10.00". The ranges overlap, hence memmove.
    std::memmove(buf_ + 1, buf_, len_);
    buf_[0] = '1';
    ++len_;
  }

  // Put does not check bounds, so the size must cover the longest text: 309 whole digits, the
  // point and the 320 decimals of RoundHalfEven make 630, plus one for a carry. A smallest
  // subnormal first takes about 340.
  char buf_[704];
  std::size_t len_ = 0;
};

void RoundMagnitude(TRoundBuffer& text, int decimals, TRoundMode mode, double value) {
  decimals = std::clamp(decimals, 0, 255);
  if (mode == TRoundMode::WholeUp) decimals = 0;
  // WholeUp works on a text already rounded to five decimals, and this can change the answer:
  // 2.009999 becomes 2.01000 and so goes up to 3, though its own first two decimals are 00.
  text.SetMagnitude(value, mode == TRoundMode::WholeUp ? 5 : 20);
  text.Round(decimals, mode);
}

std::string FormatRounded(int decimals, TRoundMode mode, TTrailingZeros zeros, double value) {
  if (!std::isfinite(value)) return {};
  TRoundBuffer rounded;
  RoundMagnitude(rounded, decimals, mode, value);
  std::string text = rounded.Text();
  if (zeros == TTrailingZeros::Strip) text = StripTrailingZeros(text);
  // The sign comes from the value, not from the rounded digits, so -0.001 at two decimals gives
  // "-0.00". Zeros are stripped before the sign is added.
  return std::signbit(value) ? "-" + text : text;
}

bool IsOwnRounding(TRoundMode mode, int decimals, double magnitude) {
  if (mode != TRoundMode::HalfUp && mode != TRoundMode::Truncate && mode != TRoundMode::Up) return false;
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (decimals < 0 || decimals > 15) return false;
  const double scale = kPowers[decimals];
  const double scaled = std::nearbyint(magnitude * scale);
  return scaled < 1e15 && scaled / scale == magnitude;
}

double RoundValue(TRoundMode mode, int decimals, double value) {
  // A NaN or an infinity becomes 0 here, where FormatRounded gives an empty text.
  if (!std::isfinite(value)) return 0;
  if (IsOwnRounding(mode, decimals, std::fabs(value))) return value;
  TRoundBuffer text;
  RoundMagnitude(text, decimals, mode, value);
  return text.Number(std::signbit(value));
}

// Rounds to a whole number on the 15-digit text, with exact halves going to the even neighbour:
// 2.5 gives 2, 3.5 gives 4 and 2.51 gives 3.
double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return 0;
  TRoundBuffer buffer;
  buffer.SetMagnitude(value, 320);
  const std::string text = buffer.Text();
  const std::size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  // The search starts after the first decimal, so a hit means that a leading 5 is more than an
  // exact half.
  const std::size_t nonZero = fraction.find_first_not_of('0', 1);
  bool up = false;
  if (!fraction.empty() && fraction[0] > '5') {
    up = true;
  } else if (!fraction.empty() && fraction[0] == '5') {
    up = nonZero != std::string::npos || (whole.back() - '0') % 2 == 1;
  }
  if (up) whole = IncrementLastDigit(whole);
  const double magnitude = std::strtod(whole.c_str(), nullptr);
  // The test is value < 0 and not the sign bit, so -0.0 gives +0.0, while -0.5 gives -0.0.
  // SameBits sees the difference.
  return value < 0 ? -magnitude : magnitude;
}

}  // namespace reference

namespace {

// Stricter than ==, which would take 0.0 and -0.0 as equal and would fail a NaN against itself.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every texts-only date routine gives the reference's answer for the text;
// every `pairEvery`-th text is also compared with a set of partners on both
// sides and used as a range bound and as a date in a range.
class TDateSweep {
 public:
  explicit TDateSweep(int pairEvery = 1) : pairEvery_(pairEvery) {}

  void Check(const std::string& text) {
    ++texts_;
    Expect(NormalizeShortDate(text) == reference::NormalizeShortDate(text), "NormalizeShortDate", text);
    Expect(IsValidDateText(text) == reference::IsValidDateText(text), "IsValidDateText", text);
    Expect(DateTextToYmd(text) == reference::DateTextToYmd(text), "DateTextToYmd", text);
    Expect(DateRangeKey(text) == reference::ComparisonText(text), "DateRangeKey", text);
    // Both outputs start with a filler, so a routine that leaves its output alone on failure is
    // told apart from one that clears it.
    std::string display = "x", displayBefore = "x";
    Expect(NormalizeDateText(text, display) == reference::NormalizeDateText(text, displayBefore) &&
               display == displayBefore,
           "NormalizeDateText", text);
    // Starting both dates at the same odd value also checks what each side leaves behind when the
    // text is refused.
    TDateTime date = -1, dateBefore = -1;
    Expect(TryDateTextToDate(text, date) == reference::TryDateTextToDate(text, dateBefore) && SameBits(date, dateBefore),
           "TryDateTextToDate", text);
    if (texts_ % pairEvery_ != 0) return;
    for (const char* partner : kPartners) {
      for (const TDateOrder order : {TDateOrder::LessOrEqual, TDateOrder::GreaterOrEqual}) {
        Expect(CompareDateTexts(text, partner, order) == reference::CompareDateTexts(text, partner, order),
               "CompareDateTexts", text + " / " + partner);
        Expect(CompareDateTexts(partner, text, order) == reference::CompareDateTexts(partner, text, order),
               "CompareDateTexts", std::string(partner) + " / " + text);
      }
      Expect(DateInRange(partner, "31.12.2030", text) == reference::DateInRange(partner, "31.12.2030", text),
             "DateInRange", text + " from " + partner);
      Expect(DateInRange(text, partner, "15.06.2021") == reference::DateInRange(text, partner, "15.06.2021"),
             "DateInRange", text + " to " + partner);
    }
  }
  int Mismatches() const { return mismatches_; }
  int Texts() const { return texts_; }

 private:
  // Every mismatch is counted, but only the first ten are printed, so a broad breakage does not
  // flood the log. The tests then check the count.
  void Expect(bool same, const char* routine, const std::string& text) {
    if (same) return;
    if (++mismatches_ <= 10) ADD_FAILURE() << routine << " differs on \"" << text << "\"";
  }
  // Chosen to hit the branches: no date at all, the same day in three layouts so that equal keys
  // meet, the pivot years 70 and 71, a leap day with its invalid neighbour year, and the ends of
  // the range.
  static constexpr const char* kPartners[] = {"",           "abc",        "05.03.2021", "5.03.21",    "2021-03-05",
                                              "01.01.1900", "31.12.9999", "29.02.2024", "29.02.2023", "01.01.71",
                                              "31.12.70",   "0001/01/01", "00.00.0000"};
  int pairEvery_;
  int mismatches_ = 0;
  int texts_ = 0;
};

// All texts of up to `length` characters over the alphabet.
std::vector<std::string> AllTexts(std::string_view alphabet, std::size_t length) {
  std::vector<std::string> texts{""};
  for (std::size_t size = 1, from = 0; size <= length; ++size) {
    // The texts between from and to are those of the previous length. The end is fixed before the
    // loop appends to the same vector; otherwise it would run on into its own new texts.
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (const char c : alphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  return texts;
}

std::string Two(int n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

}  // namespace

TEST(NumDatesAsBefore, DateTextsOfEdgeCases) {
  TDateSweep sweep;
  for (const char* text :
       {"", " ", "050321", "19990305", "05032021", "05039", "20210305", "05.03.2021", "310221", "abc", "290224",
        "290223", "290200", "290201", "290100", "29022000", "29021900", "00000000", "99999999", "1.1.2000", "1.01.00",
        "01.01.70", "01.01.71", "31.12.69", "01.01.+1", "01.01.-1", "01.01. 1", "01.01.1 ", " 1. 1. 1", "2024-02-29",
        "2023 02 29", "0000.01.01", "9999/12/31", "10000.1.1", "31.04.2021", "31.13.2021", "1.1.2000x", "01-01-2000",
        "01 01 2000", "01x01x2000", "011299", "01129", "0112", "01.12.99", "1/12/99", "1 12 99", "+1.12.99",
        "05.03.2021 ", " 05.03.2021", "\xC0\xC0.03.2021"})
    sweep.Check(text);
  EXPECT_EQ(sweep.Mismatches(), 0);
}

// Every text of up to five characters over digits, separators, blanks,
// signs and a letter; every DDMMYY of months 00..19 and the edge days; every
// day of the years around the century turns, the two-digit pivot and the
// present, in the display form, the short forms and one day past each
// month's end; the layouts of seven, eight and ten characters with each
// separator; random texts of those lengths.
TEST(NumDatesAsBefore, DateTextsSwept) {
  TDateSweep sweep(16);
  // Ten characters and lengths 0 to 5 give 111111 texts, the bulk of the sweep, which is why only
  // each sixteenth text is paired with the partners.
  for (const std::string& text : AllTexts("0129 .-/+x", 5)) sweep.Check(text);
  const int edgeDays[] = {0, 1, 9, 10, 19, 20, 28, 29, 30, 31, 32, 39};
  for (const int day : edgeDays)
    for (int month = 0; month < 20; ++month)
      for (int year = 0; year < 100; ++year) sweep.Check(Two(day) + Two(month) + Two(year));
  std::vector<int> yearsSwept;
  for (const int from : {1899, 1968, 1999, 2019, 2099})
    for (int year = from; year <= from + 5; ++year) yearsSwept.push_back(year);
  for (const int year : yearsSwept)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= DaysInMonth(year, month) + 1; ++day) {
        const std::string yyyy = Two(year / 100) + Two(year);
        sweep.Check(Two(day) + "." + Two(month) + "." + yyyy);
        if (day == 1 || day >= 28) {
          sweep.Check(Two(day) + "." + Two(month) + "." + Two(year));
          sweep.Check(yyyy + "-" + Two(month) + "-" + Two(day));
          sweep.Check(yyyy + Two(month) + Two(day));
          sweep.Check(Two(day) + Two(month) + yyyy);
          // The five-character form carries one year digit, so the years outside the 1990s still
          // have to come out as 199x on both sides.
          sweep.Check(Two(day) + Two(month) + std::to_string(year % 10));
        }
      }
  const std::string separators = ".-/ x";
  const char* years[] = {"0000", "0001", "0999", "1899", "1900", "1999", "2000", "2004", "2024", "2100",
                         "2400", "9999", " 202", "20 2", "202 ", "-202", "+202"};
  for (const int day : edgeDays)
    for (int month = 0; month <= 13; ++month)
      for (const char* year : years)
        for (const char sep : separators) {
          sweep.Check(Two(day) + sep + Two(month) + sep + year);
          sweep.Check(std::string(year) + sep + Two(month) + sep + Two(day));
        }
  for (int day = 0; day <= 9; ++day)
    for (const char sep : separators)
      for (int month = 0; month <= 13; ++month)
        for (const char* yy : {"00", "69", "70", "71", "99", "-1", "+5", " 1", "1 ", "x1"})
          sweep.Check(std::to_string(day) + sep + Two(month) + sep + yy);
  // The digits must stay in front: the draw below often limits itself to the first ten characters,
  // so that many random texts are close to real dates.
  const std::string alphabet = "0123456789 .-/+x";
  std::mt19937 random(20261214);
  for (int i = 0; i < 10000; ++i) {
    const std::size_t lengths[] = {5, 6, 7, 8, 10};
    std::string text(lengths[random() % 5], ' ');
    for (char& c : text) c = alphabet[random() % (random() % 3 ? 10 : alphabet.size())];
    sweep.Check(text);
  }
  // Guards against a loop that silently stops running, which would leave zero mismatches and prove
  // nothing.
  EXPECT_GT(sweep.Texts(), 150000);
  EXPECT_EQ(sweep.Mismatches(), 0);
}

// FormatRounded, RoundValue and RoundHalfEven give the reference's text and
// bits (RoundHalfEven from 10^15 on: the value rounded as held) for every
// mode (a setting outside 1..4 included), decimals 0..6 and a few far ones,
// both trailing-zero choices: on halves x.xx5 with their neighbours, typed
// and computed decimals, negatives, zeros of both signs, huge, tiny and
// subnormal values, NaN, infinities and random bit patterns.
TEST(NumDatesAsBefore, RoundingSwept) {
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, 0.125, 0.005, 1.005, 2.675, 2.345, 1.0049999999,
                                2.344999999, 2.3449999, 1.00499999999999, 0.045, 4.4999999999, 999.995,
                                9.9999999999999, 99999999999999.95, 999999999999999.0, 1e15, 1e15 - 1, 1e15 + 2,
                                123456789012.345678, 1e16 + 2, 1e20, 1e22, 1.7976931348623157e308, 1e-7, 1e-300,
                                5e-324, 2.2250738585072014e-308, 1e-5, 0.00001234, 0.1 + 0.2, 1.1 * 3, 4.35 * 100,
                                1234.5678, 7e-21, 110.29, 999999999.999999, 999999999.9999995, 1e9, 1e9 - 0.5, 123456789.123456, 0.000001,
                                0.0000015, 0.0000005, 0.0000004999999, 1e-6 / 3,
                                100000000000000.5, 100000000000001.5, 999999999999999.5, 9.9999999999999995,
                                99999999999999.95, 1e-13, 9.99999999999999e-14, 1.0000000000000002e-13, 2.5e-14,
                                1e15 - 0.5, 1e15 - 0.125, 4503599627370495.5, 9007199254740991.0, 0.1 * 3, 150.0, 1998.0, 1.35962, 150 / 1.35962, 1.35962 * 110,
                                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  for (int k = -300; k <= 300; ++k) {
    values.push_back(k / 1000.0 + 0.0005);  // x.xx5 at three decimals
    values.push_back(k / 100.0 + 0.005);    // and at two
    values.push_back(k / 10.0 + 0.05);
    values.push_back(k + 0.5);
    values.push_back(k * 1.1);
  }
  std::mt19937_64 random(20261214);
  for (int k = 0; k < 600; ++k) {
    // Raw bits reach what arithmetic seldom yields: subnormals, NaNs, infinities and extreme
    // exponents. The seed is fixed, so a failure repeats.
    std::uint64_t bits = random();
    double any = 0;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
    values.push_back(std::ldexp(static_cast<double>(random() % 10000000), static_cast<int>(random() % 80) - 60));
    const int decimals = static_cast<int>(random() % 17);
    const std::uint64_t digits = random() % (k % 2 ? 10000000000000000ull : 100000000ull);
    const double typed = static_cast<double>(digits) / std::pow(10.0, decimals);
    values.push_back(k % 3 ? typed : -typed);
    // The neighbours one step below and above a typed decimal show whether the noise handling
    // reacts to the last bit.
    values.push_back(std::nextafter(typed, 0.0));
    values.push_back(std::nextafter(typed, 1e300));
  }
  const TRoundMode modes[] = {TRoundMode::Truncate, TRoundMode::HalfUp,  TRoundMode::NoiseOnly,
                              TRoundMode::Up,       TRoundMode::WholeUp, static_cast<TRoundMode>(7)};
  // -1 is clamped to 0, 15 is the last count IsOwnRounding accepts, 20 is the full length of the
  // reference's text, and 255 is the upper clamp.
  const int decimalsList[] = {-1, 0, 1, 2, 3, 4, 5, 6, 9, 15, 20, 255};
  int mismatches = 0;
  const auto report = [&](const char* routine, double value, TRoundMode mode, int decimals) {
    if (++mismatches <= 10)
      ADD_FAILURE() << routine << " differs: mode " << static_cast<int>(mode) << " decimals " << decimals << " value "
                    << std::setprecision(17) << value;
  };
  for (const double value : values) {
    // From 10^15 on, where the 15 digits end before the units, the value is
    // rounded as held rather than by the reference's 15 digits.
    const double halfEven =
        std::isfinite(value) && std::fabs(value) >= 1e15 ? std::nearbyint(value) : reference::RoundHalfEven(value);
    if (!SameBits(RoundHalfEven(value), halfEven)) report("RoundHalfEven", value, {}, 0);
    for (const TRoundMode mode : modes)
      for (const int decimals : decimalsList) {
        for (const TTrailingZeros zeros : {TTrailingZeros::Keep, TTrailingZeros::Strip})
          if (FormatRounded(decimals, mode, zeros, value) != reference::FormatRounded(decimals, mode, zeros, value))
            report("FormatRounded", value, mode, decimals);
        if (!SameBits(RoundValue(mode, decimals, value), reference::RoundValue(mode, decimals, value)))
          report("RoundValue", value, mode, decimals);
      }
  }
  EXPECT_EQ(mismatches, 0);
}
