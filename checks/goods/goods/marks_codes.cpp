// The control marks (DBRTOVS.DBF) and the identification codes (DBRDINFO.DBF
// rows of kind "13") of a goods item, with the counts the marking rules of
// box 31 compare with the declared quantities.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "checklib/declaration/holders.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/numbers/chartests.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/box31state.h"
#include "checks/goods/goods/goodsboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refhost.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/regexpr.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

constexpr std::string_view kKizLayout = "RU-000000-ABC1234567";

// A mark number that CheckKizNumber accepts (nothing recorded).
bool ValidKiz(TRuntime& rt, const std::string& number) { return CheckKizNumber(rt, false, number); }

void KizFinding(TRuntime& rt, std::string_view number) {
  rt.CheckState.ObjectText = "КИЗ ("_w + std::string(number) + ")";
  AddError(rt, "G31_15_SN", 32, kKizLayout);
  rt.CheckState.ObjectText.clear();
}

// Characters 14 to 20 of a mark number as a whole number.
bool SerialOf(std::string_view number, std::int64_t& value) {
  if (number.size() < 20) return false;
  const std::string_view digits = number.substr(13, 7);
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  value = StrToIntDef(digits, -1);
  return value >= 0;
}

// One mark value, its box value (in capitals): its number of marks, or -1
// for an invalid number or range. The findings quote the numbers so.
std::int64_t CountMarks(TRuntime& rt, const std::string& value) {
  static const TCharSet kDash("-");
  const int words = CountWords(value, kDash);
  if (words % 2 == 1) {
    if (!ValidKiz(rt, value)) KizFinding(rt, value);
    return 1;
  }
  // A range: the middle word, found by its first occurrence, ends the first number.
  const std::string middle = GetWordAt(words / 2, value, kDash, TWordDelims::Strip);
  const std::size_t at = middle.empty() ? std::string::npos : value.find(middle);
  const std::string first = at == std::string::npos ? value : value.substr(0, at + middle.size());
  const std::string second = at == std::string::npos || at + middle.size() + 1 > value.size()
                                 ? std::string()
                                 : value.substr(at + middle.size() + 1);
  if (!ValidKiz(rt, first)) {
    KizFinding(rt, first);
    return -1;
  }
  if (!ValidKiz(rt, second)) {
    KizFinding(rt, second);
    return -1;
  }
  std::int64_t a = 0, b = 0;
  if (first.compare(0, 13, second, 0, 13) != 0 || !SerialOf(first, a) || !SerialOf(second, b) || b < a) {
    AddError(rt, "G31_15_SN", 784);
    return -1;
  }
  return b - a + 1;
}

// The identification-code check for the rest of the run: the option, unless
// the user chose to skip the codes of this run.
bool IdentCodesChecked(TRuntime& rt) { return rt.settings.CheckDTI && !Box31RunState(rt).IdentCodesOff; }

// The progress window in identification-code mode while the check runs.
class TIdentCodeModeScope {
 public:
  explicit TIdentCodeModeScope(TRuntime& rt) : rt_(rt) { Set(true); }
  ~TIdentCodeModeScope() { Set(false); }
  TIdentCodeModeScope(const TIdentCodeModeScope&) = delete;
  TIdentCodeModeScope& operator=(const TIdentCodeModeScope&) = delete;

 private:
  void Set(bool on) {
    if (TCheckForm* form = CurrentCheckForm(rt_)) form->IdentCodeMode = on;
  }
  TRuntime& rt_;
};

// The levels of the means of identification, in counter order.
constexpr std::string_view kLevels[] = {"A", "0", "1", "2", "3", "4", "Y"};
const char* const kLevelTexts[] = {
    "агрегированных кодов"_w,
    "индивидуальных средств идентификации (код 0)"_w,
    "средств идентификации групповых упаковок (код 1)"_w,
    "средств идентификации транспортных упаковок (код 2)"_w,
    "средств идентификации наборов (код 3)"_w,
    "средств идентификации упаковок с разными кодами тнвэд (код 4)"_w,
    "кодов исх. материалов (CAS-RN коды)"_w,
};

int LevelIndex(std::string_view level) {
  for (int i = 0; i < 7; ++i)
    if (kLevels[i] == level) return i;
  return -1;
}

// The code against the expressions of the marking requirement: true when one
// matches. An expression that does not compile or reaches a limit matches
// nothing; the log names it once per run.
bool MatchesAnyPattern(TRuntime& rt, std::string_view patterns, std::string_view code) {
  static const TCharSet kBar("|");
  TBox31RunState& state = Box31RunState(rt);
  const int count = CountWords(patterns, kBar);
  for (int i = 1; i <= count; ++i) {
    const std::string pattern = GetWordAt(i, patterns, kBar, TWordDelims::Strip);
    const TRegexOutcome outcome = rt.RegexCache.Match(pattern, code);
    if (outcome == TRegexOutcome::Match) return true;
    if (outcome != TRegexOutcome::NoMatch && state.FailedPatterns.insert(pattern).second)
      RefLog(rt, " Шаблон кода идентификации "_w, pattern, " не проверен: "_w, rt.RegexCache.LastError());
  }
  return false;
}

class TIdentCodeRows {
 public:
  TIdentCodeRows(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, std::string_view masks, std::string_view patterns)
      : rt_(rt), unit_(unit), goods_(goods), masks_(masks), patterns_(patterns) {}

  TGoodsRowOutcome Row(TDBFFile& table) {
    if (RowFieldGTD(table, "TYP_NGR") != "13") return TGoodsRowOutcome::Passed;
    const std::string numRec = RowFieldGTD(table, "NumRec");
    if (previous_ && *previous_ == numRec) return TGoodsRowOutcome::Passed;
    previous_ = numRec;
    // 1. The code as stored.
    CheckRequiredBoxes(rt_, true, {"TEXT1"}, 1, 0, nullptr);
    const std::string code = TypedRowFieldGTD(table, "TEXT1");
    rt_.CheckState.ObjectText = "код иденификации: "_w + code;
    // 2. The level.
    std::string level;
    const std::string stated = RowFieldGTD(table, "TYP_IZM");
    if (stated.empty()) {
      AddError(rt_, "TYP_IZM", 1);
    } else {
      level = ReplaceCyrillicLookalikes(stated, TLookalikeWords::All);
      TRefCheckOptions silent;
      silent.Report = false;
      silent.ValidityRequired = true;
      if (!CheckRefValues(rt_, "DTI_LEVEL.DBF", {"CODE"}, {LiteralKey(level)}, unit_.Info->DeclDate, silent))
        AddError(rt_, "TYP_IZM", 4, "0");
      // 3. A code seen before in the declaration.
      const bool level4 = level == "4";
      if (unit_.IdentCodeRegister.Holds(code, level4, goods_.GoodsNo)) {
        rt_.CheckState.ObjectText = "код иденификации: "_w + code;
        AddError(rt_, "Text1", 799);
      } else {
        unit_.IdentCodeRegister.Add(code, level4, goods_.GoodsNo);
        const int index = LevelIndex(level);
        if (index >= 0) ++Counters[index];
        if (level == "0" && RowFieldGTD(table, "IND_TEXT") == "301" && !Trim(patterns_).empty() &&
            !MatchesAnyPattern(rt_, patterns_, code)) {
          rt_.CheckState.ObjectText = "кода иденификации: "_w + code;
          AddError(rt_, "Text1", 15, masks_);
        }
      }
    }
    // 4. The kind of code.
    rt_.CheckState.ObjectText = "код иденификации: "_w + code;
    if (level != "Y" && level != "A")
      CheckRefValues(rt_, "DTI_CODE.DBF", {"CODE"}, {BoxKey("IND_TEXT")}, unit_.Info->DeclDate, {});
    rt_.CheckState.ObjectText.clear();
    // 5. The frame's step with the row's detail line.
    SetCheckLabel3(rt_, "Товар №"_w + IntToStr(goods_.GoodsNo) + " Коды идентификации "_w + numRec);
    return TGoodsRowOutcome::Examined;
  }

  std::array<std::int64_t, 7> Counters{};

 private:
  TRuntime& rt_;
  TGtdUnit& unit_;
  TGtdTovar& goods_;
  std::string_view masks_;
  std::string_view patterns_;
  std::optional<std::string> previous_;
};

}  // namespace

bool HasControlMarkRowsGTD(TGtdUnit& unit, int goodsNo) {
  TDBFFile* groups = unit.Table(TGtdTable::TovS);
  if (!groups) return false;
  for (int recNo : unit.GoodsRowsOf(TGtdTable::TovS, goodsNo))
    if (groups->GoToRecord(recNo) && RowFieldGTD(*groups, "G32G") == "0") return true;
  return false;
}

bool HasIdentCodeRowsGTD(TGtdUnit& unit, int goodsNo, std::string_view kind) {
  TDBFFile* info = unit.Table(TGtdTable::DInfo);
  if (!info) return false;
  for (int recNo : unit.GoodsRowsOf(TGtdTable::DInfo, goodsNo))
    if (info->GoToRecord(recNo) && RowFieldGTD(*info, "NGR") == "31" && RowFieldGTD(*info, "TYP_NGR") == kind)
      return true;
  return false;
}

std::int64_t CheckControlMarksGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TOrder* link) {
  std::int64_t total = 0;
  WalkGoodsTableGTD(rt, unit, TGtdTable::TovS, goods.GoodsNo, " Маркировка контрольными знаками"_w,
                    [&](TDBFFile& table, int) {
                      if (RowFieldGTD(table, "G32G") != "0") return TGoodsRowOutcome::Passed;
                      const std::string value = RowFieldGTD(table, "G31_15_SN");
                      if (value.empty()) {
                        CheckRequiredBoxes(rt, true, {"G31_15_SN"}, 1, 0, link);
                      } else if (total >= 0) {
                        const std::int64_t count = CountMarks(rt, value);
                        total = count < 0 ? -1 : total + count;
                      }
                      return TGoodsRowOutcome::Examined;
                    });
  return total < 0 ? 0 : total;
}

std::string RowFieldGTD(TDBFFile& table, std::string_view name) { return Trim(GetRowFieldValue(table, name, "")); }

std::string TypedRowFieldGTD(TDBFFile& table, std::string_view name) {
  return Trim(table.GetFieldText(name));
}

void ResumeAfterIdentCodesStopGTD(TRuntime& rt) {
  if (rt.SkipIdentCodes) rt.CheckAborted = false;
  if (TCheckForm* form = CurrentCheckForm(rt); form && !rt.CheckAborted) form->SetCancelEnabled(true);
}

TIdentCodeCounts CheckIdentCodesGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, std::string_view masks,
                                    std::string_view patterns) {
  TIdentCodeCounts result;
  TIdentCodeModeScope mode(rt);
  result.Checked = IdentCodesChecked(rt);
  TIdentCodeRows rows(rt, unit, goods, masks, patterns);
  if (result.Checked && unit.Info) {
    const bool completed =
        WalkGoodsTableGTD(rt, unit, TGtdTable::DInfo, goods.GoodsNo, " Коды идентификации"_w,
                          [&](TDBFFile& table, int) { return rows.Row(table); });
    if (!completed) {
      // "Да" to the question stops only the codes: the check goes on without them.
      ResumeAfterIdentCodesStopGTD(rt);
      Box31RunState(rt).IdentCodesOff = true;
      result.Checked = false;
    }
  }
  if (rt.settings.CheckDTI50) {
    rt.CheckState.CurrentTable = unit.Table(TGtdTable::Tovar);
    for (int i = 0; i < 7; ++i) {
      if (rows.Counters[i] <= 50) continue;
      rt.CheckState.ObjectText = kLevelTexts[i];
      AddError(rt, "31", 820);
    }
    rt.CheckState.ObjectText.clear();
  }
  const auto& c = rows.Counters;
  result.Aggregated = c[0];
  result.Packages = c[2] + c[3];
  result.Individual = c[1] + c[4] + c[5];
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::Tovar);
  SetCheckLabel3(rt, "Товар №"_w + IntToStr(goods.GoodsNo));
  rt.CheckState.GoodsLabel.clear();
  return result;
}

}  // namespace ferian
