/*
 * Converts between calendar fields and a day count whose whole part is the date and whose fraction
 * is the time. Dates pass through a day number counted from 0001-01-01, shifted by kDelphiEpoch on
 * the way in and out. Both decoders split with floor, so -0.25 is 18:00 on 29.12.1899.
 */
#include "core/text/datetime.h"

#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace ferian {

namespace {
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 0001-01-01 to the date (proleptic Gregorian), 0-based.
long long DayNumber(int y, int m, int d) {
  long long days = 0;
  const long long yy = y - 1;
  // Whole years before y with their leap days: for 1900-01-01, yy is 1899 and 693135 + 474 - 18 +
  // 4 = 693595, which less the epoch gives 2.
  days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i) days += DaysInMonth(y, i);
  return days + d - 1;
}

// DayNumber(1899, 12, 30), kept as a constant so that dates formed while other
// files' statics are built are already right.
constexpr long long kDelphiEpoch = 693593;
}  // namespace

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (!IsValidDate(year, month, day)) return false;
  result = static_cast<double>(DayNumber(year, month, day) - kDelphiEpoch);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r = 0;
  return TryEncodeDate(year, month, day, r) ? r : 0;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  long long n = static_cast<long long>(std::floor(value)) + kDelphiEpoch;  // days since 0001-01-01
  // A day before 0001-01-01 decodes to all zeros, which IsValidDate rejects.
  if (n < 0) {
    year = month = day = 0;
    return;
  }
  // Walk 400-year cycles, then years.
  const long long d400 = 146097;
  year = 1 + static_cast<int>(n / d400) * 400;
  n %= d400;
  // Under 400 steps, as n is now less than one cycle; n ends as the 0-based day of the year, which
  // keeps the month loop within December.
  while (true) {
    const int len = IsLeap(year) ? 366 : 365;
    if (n < len) break;
    n -= len;
    ++year;
  }
  month = 1;
  while (n >= DaysInMonth(year, month)) {
    n -= DaysInMonth(year, month);
    ++month;
  }
  day = static_cast<int>(n) + 1;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  double frac = value - std::floor(value);
  long long ms = std::llround(frac * 86400000.0);
  // Rounding can reach a full day, which would read as 24:00; it is held at 23:59:59.999 because
  // the date is decoded separately and would not move on.
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime value) {
  // 30.12.1899 was a Saturday (7).
  const long long n = static_cast<long long>(std::floor(value));
  long long r = (n + 6) % 7;
  // The remainder of a negative number is negative in C++: n = -7 gives -1, raised to 6, again
  // Saturday (7).
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

TDateTime SystemNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::time_t t = tv.tv_sec;
  std::tm lt{};
  localtime_r(&t, &lt);
  return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
         EncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

TDateTime TClock::Today() const { return std::floor(Now()); }

}  // namespace ferian
