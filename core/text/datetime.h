// Date and time as the declaration program counts them: days since
// 30.12.1899 with the time of day as the fraction (the Delphi TDateTime).
#pragma once

#include <functional>
#include <optional>

namespace ferian {

using TDateTime = double;

bool IsValidDate(int year, int month, int day);
int DaysInMonth(int year, int month);
// EncodeDate of an invalid date gives 0; TryEncodeDate says so.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday .. 7 = Saturday, as Delphi's DayOfWeek.
int DayOfWeek(TDateTime value);

// The system clock as local date and time.
TDateTime SystemNow();

// "Today" and "now" of a run. Tests fix the time; otherwise it is the system's.
class TClock {
 public:
  TDateTime Now() const { return fixed_ ? *fixed_ : SystemNow(); }
  TDateTime Today() const;
  void Fix(TDateTime value) { fixed_ = value; }
  void Release() { fixed_.reset(); }

 private:
  std::optional<TDateTime> fixed_;
};

}  // namespace ferian
