// The trade-mark letter of box 33 (G332) of a goods item, from the trade
// marks that the description rows named, and the register numbers of box 31
// for goods whose trade marks stand in the intellectual-property register.
#include <string>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/goodstexts.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refdb.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The Cyrillic letter I of the declarations before the new rules.
const char kLetterI = "И"_w[0];

// The letter of the item against the one the trade marks ask for: empty
// (code 1), a letter of the conflict list (conflictCode), any other than the
// expected one (101); the expected letter goes with each finding.
void CheckLetter(TRuntime& rt, char letter, char expected, std::string_view conflicts, int conflictCode) {
  const std::string extra(1, expected);
  if (letter == 0)
    AddError(rt, "G332", 1, extra);
  else if (conflicts.find(letter) != std::string_view::npos)
    AddError(rt, "G332", conflictCode, extra);
  else if (letter != expected)
    AddError(rt, "G332", 101, extra);
}

// The trade marks of the list that no register entry covers.
void ReportListedMarks(TRuntime& rt, const TGtdTovar& goods) {
  rt.CheckState.ObjectText = goods.ListedMarks;
  AddError(rt, "G33", 562);
}

}  // namespace

void CheckMarkLetterBox332GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState&) {
  const TGtdInfo& info = *unit.Info;
  const int bits = goods.TradeMarkBits;
  const char letter = goods.MarkLetter;
  if (!IsNewRulesDate(rt, info.DeclDate)) {
    if (bits > 3) {
      if (letter == 0)
        AddError(rt, "G332", 560, std::string(1, kLetterI));
      else if (letter != kLetterI)
        AddError(rt, "G332", 101, std::string(1, kLetterI));
    } else {
      CheckEmptyBoxes(rt, true, {"G332"}, 559, 0, nullptr, {});
    }
    return;
  }
  if (bits <= 1) {
    CheckLetter(rt, letter, 'N', "LW", 559);
  } else if (bits <= 3) {
    TDBFFile* docs = unit.Table(TGtdTable::TechD);
    const bool permit =
        docs && LocateDoc44Row(*docs, "03021,03022,14010,14020,14030", goods.GoodsNo, TDoc44Codes::List);
    if (letter == 0 && permit)
      AddError(rt, "G332", 749, "W");
    else if (letter == 'W')
      AddError(rt, "G332", 347);
    else
      CheckLetter(rt, letter, 'N', "L", 561);
  } else if (bits <= 5) {
    CheckLetter(rt, letter, 'L', "NW", 328);
  } else if (bits <= 7) {
    if (letter == 'L') {
      AddError(rt, "G33", 748);
    } else {
      CheckLetter(rt, letter, 'N', "", 0);
      ReportListedMarks(rt, goods);
    }
  } else if (bits <= 11) {
    CheckLetter(rt, letter, 'W', "LN", 560);
  } else if (letter == 'L') {
    rt.CheckState.ObjectText = goods.RoisMarks;
    AddError(rt, "G33", 583);
    AddError(rt, "G33", 748);
  } else {
    CheckLetter(rt, letter, 'W', "", 0);
    ReportListedMarks(rt, goods);
  }
}

void CheckRegisterNumbersGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  TCheckState& state = rt.CheckState;
  const char letter = goods.MarkLetter;
  const int n = goods.GoodsNo;
  TDBFFile* goodsTable = unit.Table(TGtdTable::Tovar);
  if (loop.Register && !(goods.TradeMarkBits & 8) && letter != 'W' && letter != kLetterI) {
    TDBFFile* addInfo = unit.Table(TGtdTable::DInfo);
    std::string text;
    if (goodsTable && addInfo) {
      text = GetGoodsGroupText(n, *goodsTable, *addInfo, 2, 0);
    } else {
      text = AnsiUpperCase(GoodsFieldGTD(rt, "G31_1"));
    }
    const int entry = DeclDatabaseOf(rt).FindRoisMark(rt, text, *loop.Register);
    if (entry >= 0 && entry < static_cast<int>(loop.Register->Entries.size())) {
      state.ObjectText = "описании товара|"_w + Trim(loop.Register->Entries[static_cast<std::size_t>(entry)].Texts[0]);
      AddError(rt, "G31_1", 786);
    }
  }
  int found = 0;
  TDBFFile* groups = unit.Table(TGtdTable::TovS);
  if ((letter == 'L' || letter == 'W' || letter == kLetterI || !goods.RoisMarks.empty()) && groups) {
    // The goods table is the table under check again on every way out.
    struct TRestore {
      TCheckState& state;
      TDBFFile* table;
      ~TRestore() { state.CurrentTable = table; }
    } restore{state, goodsTable};
    static const TRoisMarks kNoRegister;
    state.CurrentTable = groups;
    found = CheckRoisNumbers(rt, *groups, n, goods.RoisMarks, loop.Work.AllMarksInRegister,
                             loop.Register ? *loop.Register : kNoRegister, goods.TnvedCode);
  }
  if (loop.Work.AllMarksInRegister && !goods.RoisMarks.empty() && found == 0) {
    state.ObjectText.clear();
    AddError(rt, "31", 641, {},
             MakeLinkGTD("23kr0107", "Решение N 107 от 18.07.23 (Изменения в инстукцию по заполнению ДТ)"_w));
  }
}

}  // namespace ferian
