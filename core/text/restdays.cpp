// The rest-day calendar: weekends, public holidays, and the Saturdays and
// Sundays that are working days, per year from the sections "Date."+year of
// ChkDoc.ini. The exchange rate of a rest day is the one fixed on the first
// day of its run of rest days (SkipBackRestDays).
#include <memory>
#include <string>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/keptfiles.h"

namespace ferian {

namespace {

// Longest walk back over rest days; a calendar that made every day a rest day
// must not stop the check.
constexpr int kMaxRestRun = 400;

// The calendar's settings file, kept for the program: under its own name,
// or the name of another case that the folder holds.
std::shared_ptr<const TIniFile> CalendarFile(TRuntime& rt) {
  const std::string usual = rt.ParvekDir + "ChkDoc.ini";
  std::shared_ptr<const TIniFile> kept = KeptSettingsFile(rt, usual);
  if (kept->Loaded()) return kept;
  const std::string found = FindNameInFolder(rt.ParvekDir, "ChkDoc.ini");
  return found.empty() || found == "ChkDoc.ini" ? kept : KeptSettingsFile(rt, rt.ParvekDir + found);
}

bool IsRestDate(TRuntime& rt, TDateTime date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  if (year != rt.RestDaysYear) ReadRestDays(rt, year);
  const std::string key = DateToDisplayText(date).substr(0, 5);  // DD.MM
  if (ListMatch(key, rt.RestWorkdays, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed)) return false;
  if (ListMatch(key, rt.RestHolidays, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed)) return true;
  const int weekDay = DayOfWeek(date);  // 1 Sunday .. 7 Saturday
  return weekDay == 1 || weekDay == 7;
}

}  // namespace

void ReadRestDays(TRuntime& rt, int year) {
  rt.RestDaysYear = year;
  rt.RestHolidays.clear();
  rt.RestWorkdays.clear();
  if (rt.ParvekDir.empty()) return;
  const std::shared_ptr<const TIniFile> ini = CalendarFile(rt);
  const std::string section = "Date." + std::to_string(year);
  rt.RestHolidays = ini->ReadString(section, "Holidays", "");
  rt.RestWorkdays = ini->ReadString(section, "Workdays", "");
}

bool IsRestDay(TRuntime& rt, std::string_view date) {
  TDateTime value = 0;
  return TryDateTextToDate(date, value) && IsRestDate(rt, value);
}

std::string SkipBackRestDays(TRuntime& rt, std::string_view date) {
  TDateTime value = 0;
  if (!TryDateTextToDate(date, value) || value < EncodeDate(2010, 1, 1)) return std::string(date);
  TDateTime day = value - 1;
  for (int steps = 0; steps < kMaxRestRun && IsRestDate(rt, day); ++steps) day -= 1;
  return DateToDisplayText(day + 1);
}

}  // namespace ferian
