// Box 37 of a goods item: the procedure code of seven characters, the
// requested procedure (1-2), the previous procedure (3-4) and the feature of
// the movement (5-7), against the declaration's procedure and the references
// of procedures (Type.dbf) and features (Proc2.dbf).
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// What the rules of one procedure code read.
struct TBox37 {
  TRuntime& rt;
  TGtdUnit& unit;
  const TGtdInfo& info;
  const TGtdTovar& goods;
  std::string code;  // C: G37
  std::string p, pp, f;  // the declaration's procedure, previous procedure, features
  // Both stay empty until Run has found the code to be seven characters long and cut them out.
  std::string c34, c57;  // C's previous procedure and feature

  bool Import() const { return info.Direction == "ИМ"_w; }
  bool Export() const { return info.Direction == "ЭК"_w; }
  bool Neutral(std::string_view prev) const { return IsNeutralPrevProcedure(info.Procedure, prev); }
  void Finding(int code37, const std::string& extra, std::uint8_t level = 0) const {
    AddError(rt, "G37", code37, extra, nullptr, level);
  }
  // Looks the value up without a finding of its own, so the caller picks the number and the text.
  // The goods table is made current again before the return, whatever the look-up left there.
  bool InRef(std::string_view ref, std::string_view field, const std::string& value, std::string_view date) const {
    TRefCheckOptions silent;
    silent.Report = false;
    const bool found = CheckRefValues(rt, ref, {std::string(field)}, {LiteralKey(value)}, date, silent);
    rt.CheckState.CurrentTable = unit.Table(TGtdTable::Tovar);
    return found;
  }
  // Speaks of the latest look-up, so it must be asked right after InRef. A missing reference then
  // raises no finding against the code.
  bool LookupFailed() const { return rt.CheckState.RefInfo.RefMissing; }

  // Step 5: whether the previous procedure is expected.
  bool PrevProcedureExpected() {
    // Rows of previous documents for item 1 settle the answer for that item before the procedures
    // are looked at.
    if (goods.GoodsNo == 1 && !unit.GoodsRowsOf(TGtdTable::PredD, 1).empty()) return true;
    if (Neutral(pp)) return IsOneOfGTD(p, {"31", "60"});
    return true;
  }

  // Step 3: the requested procedure.
  void CheckRequested() const {
    // With p "40", code "1000000" and a feature other than "010", finding 218 proposes "4000000":
    // the first two characters are replaced and the rest is kept.
    const std::string requested = code.substr(0, 2);
    if (requested != p)
      Finding(218, p != "00" && goods.FeatureCode == "010" ? p + "000" : p + code.substr(2));
    else if ((goods.FeatureCode == "010" || p == "00") && requested != "00")
      Finding(108, "0000010");
  }

  // Steps 7 and 8: the previous procedure.
  void CheckPrevious(bool expected) {
    // A neutral code is a finding only where a previous procedure is expected and the feature is
    // not "010". Code "80" is tested first, then p "31"; what is left is reported only for "00"
    // and only outside the listed declaration types.
    if (Neutral(c34)) {
      if (!expected || goods.FeatureCode == "010") return;
      if (c34 == "80")
        Finding(219, p + "??" + c57, 1);
      else if (p == "31")
        Finding(220, p + "??" + c57, 2);
      else if (!IsOneOfGTD(info.DeclType, {"ПВД"_w, "ПДЗ"_w, "ДВД"_w, "ЗПК"_w, "ППК"_w, "ЗПЗ"_w, "ВДТ"_w}) && c34 == "00")
        Finding(220, p + "??" + c57);
      return;
    }
    // From here on the code names a real procedure. Each rule returns after its finding, so one
    // item gets at most one finding from this method.
    if (!InRef("Type.dbf", "CODE2", c34, info.DeclDate)) {
      if (!LookupFailed()) Finding(219, p + (expected ? "??" : "00") + c57);
      return;
    }
    if ((Export() && IsOneOfGTD(c34, {"10", "31"})) || (Import() && IsOneOfGTD(c34, {"40", "60"}))) {
      Finding(219, p + "00" + c57);
      return;
    }
    // Only a declaration with procedure 60 after 31 may carry these four codes past this point.
    if (p + pp != "6031" && IsOneOfGTD(c34, {"31", "60", "93", "94"})) {
      Finding(219, p + "??" + c57);
      return;
    }
    if ((IsOneOfGTD(p, {"93", "94"}) && IsOneOfGTD(c34, {"10", "23", "31"})) || (p == "31" && c34 == "23") ||
        (p == "60" && c34 == "53")) {
      Finding(221, p + "??" + c57);
      return;
    }
    if (IsOneOfGTD(info.DeclType, {"ЗПК"_w, "ППК"_w, "ЗПЗ"_w})) Finding(219, p + "00" + c57);
  }

  // A box-44 row of the item with the document code.
  bool HasDoc44(std::string_view docCode) {
    // The scan moves the current record of the box-44 table and does not put it back.
    TDBFFile* docs = unit.Table(TGtdTable::TechD);
    if (!docs) return false;
    bool found = false;
    for (int recNo : unit.GoodsRowsOf(TGtdTable::TechD, goods.GoodsNo))
      if (docs->GoToRecord(recNo) && Trim(GetRowFieldValue(*docs, "G441")) == docCode) {
        found = true;
        break;
      }
    return found;
  }

  // Step 9: the feature of the movement.
  void CheckFeature() {
    // The proposals are built on the declaration's two procedures, not on the ones written in the
    // item's code.
    const std::string prefix = p + pp;
    // "000" skips the rules below; it is refused only for three procedure pairs, so 31 after 40
    // gets "3140042".
    if (c57 == "000") {
      if (IsOneOfGTD(prefix, {"3140", "6010", "6031"})) Finding(222, prefix + "042");
      return;
    }
    if (!InRef("Proc2.dbf", "Code", c57, {})) {
      if (!LookupFailed()) Finding(222, prefix + "???");
      return;
    }
    if (Import() && IsOneOfGTD(c57, {"031", "032", "070", "071"})) {
      Finding(222, prefix + "???");
      return;
    }
    if (Export() &&
        IsOneOfGTD(c57, {"009", "064", "065", "066", "091", "092", "135", "137", "177", "178"})) {
      Finding(222, prefix + "???");
      return;
    }
    // The rules from here on do not return, so one feature can collect several findings.
    const std::string& tnved = goods.TnvedCode;
    if ((IsOneOfGTD(p, {"21", "51"}) || IsOneOfGTD(prefix, {"1051", "4021"})) &&
        (StartsStr("8802", tnved) || StartsStr("890", tnved)) && c57 != "044")
      Finding(222, prefix + "044");
    // Works both ways: nature "050" demands feature "013", and "013" is refused with any other
    // nature.
    if (info.DealNature == "050") {
      if (c57 != "013") Finding(222, prefix + "013");
    } else if (c57 == "013") {
      Finding(222, prefix + "???");
    }
    if (IsOneOfGTD(c57, {"131", "132"}) && !IsOneOfGTD(pp, {"51", "91"})) Finding(222, prefix + "???");
    if (c57 == "133" && !IsOneOfGTD(pp, {"21", "51", "91"})) Finding(222, prefix + "???");
    if (p == "00" && c57 != "010") AddError(rt, "G37", 183, prefix + "010");
    // The document rows are searched last, only when the feature is neither "061" nor "064".
    if (!IsOneOfGTD(c57, {"061", "064"}) && HasDoc44("01410")) AddError(rt, "G37", 186, prefix + "064");
  }

  void Run() {
    if (!CheckRequiredNumberBox(rt, "G37", 1, TNumericMode::AnyNumber)) return;
    // The length is tested before the cuts below: substr throws when it starts past the end of a
    // shorter text.
    if (code.size() != 7) {
      Finding(115, p + pp + f);
      return;
    }
    c34 = code.substr(2, 2);
    c57 = code.substr(4, 3);
    CheckRequested();
    // In a list declaration the items after the first must repeat the declaration's whole code; a
    // difference ends the checks here.
    if (info.ListDeclaring && goods.GoodsNo != 1) {
      if (code != p + pp + f) {
        Finding(206, p + pp + f);
        return;
      }
    }
    const bool expected = PrevProcedureExpected();
    // Later items must share the declaration's previous procedure, but two neutral codes count as
    // equal even when they differ.
    if (goods.GoodsNo != 1 && c34 != pp && !(Neutral(pp) && Neutral(c34))) Finding(161, p + pp + c57);
    CheckPrevious(expected);
    CheckFeature();
  }
};

}  // namespace

void CheckProcedureBox37GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState&) {
  const TGtdInfo& info = *unit.Info;
  // The values follow the order of the fields in TBox37, so a field that is moved or added there
  // must be matched here.
  TBox37 box{rt, unit, info, goods, GoodsFieldGTD(rt, "G37"), info.Procedure, info.PrevProcedure, info.Features, {}, {}};
  box.Run();
}

}  // namespace ferian
