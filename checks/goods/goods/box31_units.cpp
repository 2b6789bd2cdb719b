// Box 31, parts 8 and 9 of a goods item: the quantities in the additional
// units (G31_8 with G31_81/G31_82, G31_9 with G31_91/G31_92) that the
// specific rates of the item ask for, in the order of its rates.
#include <cmath>
#include <string>
#include <vector>

#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/textutil.h"
#include "core/text/searchkey.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// An empty value matches no list, so a blank unit code or letter never counts as a listed one.
bool InWords(std::string_view value, std::string_view list) {
  return !value.empty() && ListMatch(list, value, BlankCommaSemicolon(), TMatchItems::Any);
}

// The unit code of a rate's base kind and unit letter; empty for a letter
// outside the map.
std::string RateUnit(std::string_view kind, std::string_view letter) {
  if (kind == "M") return "168";
  if (kind == "K") return "166";
  if (kind == "G") return "163";
  // The V pairs must come before the map, which reads the same letters differently: "О" would give
  // 168 there instead of 117, and "В" 113 instead of 118.
  if (kind == "V" && letter == "О"_w) return "117";
  if (kind == "V" && letter == "В"_w) return "118";
  struct TLetterUnit {
    const char* Letters;
    const char* Unit;
  };
  static const TLetterUnit kMap[] = {
      {"К,В"_w, "113"}, {"П"_w, "831"}, {"Д"_w, "251"}, {"М"_w, "214"}, {"Ф,Л,С"_w, "112"}, {"Ж"_w, "111"},
      {"Ш"_w, "796"},   {"Т"_w, "798"}, {"О"_w, "168"}, {"X", "111"},   {"Г"_w, "???"},
  };
  for (const TLetterUnit& entry : kMap)
    if (InWords(letter, entry.Letters)) return entry.Unit;
  return {};
}

// The possible codes of the alternative kinds, comma-joined ("Ж" gives 111
// when withPairs).
void AddKindCodes(std::string_view kind, bool withPairs, std::vector<std::string>& codes) {
  // Codes stay distinct, so "К,В" yields the single code 113. NoSlotUsed relies on this when it
  // takes a list of size one to mean that the unit is certain.
  const auto add = [&](const char* code) {
    for (const std::string& known : codes)
      if (known == code) return;
    codes.emplace_back(code);
  };
  if (kind == "M" || kind == "О"_w) return add("168");
  if (kind == "K") return add("166");
  if (kind == "VО"_w) return add("117");
  if (kind == "VВ"_w) return add("118");
  if (kind == "К"_w || kind == "В"_w) return add("113");
  if (kind == "П"_w) return add("831");
  // Either letter offers both codes because 251 and 214 stand in for each other throughout the
  // check. RateUnit, by contrast, gives just one code per letter.
  if (kind == "Д"_w || kind == "М"_w) {
    add("251");
    return add("214");
  }
  if (kind == "Ф"_w || kind == "Л"_w || kind == "С"_w) return add("112");
  if (kind == "Ш"_w) return add("796");
  if (kind == "Т"_w) return add("798");
  if (kind == "X") return add("111");
  // A word that matches nothing adds no code, so a non-empty list of kinds can still leave codes
  // empty. Kinds reports that case through kindsGathered_.
  if (withPairs && kind == "Ж"_w) return add("111");
}

// The result serves both as the list InWords searches and as the text shown in the finding:
// {"113", "831"} becomes "113,831".
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ",") + word;
  return text;
}

// Kind "V" counts only with a letter beside it, since RateUnit needs that letter to find a code.
bool IsUnitKind(const TStavka& rate) {
  const std::string kind = Trim(rate.BaseLetter);
  return kind == "K" || kind == "M" || kind == "G" || (kind == "V" && !Trim(rate.BaseSpecifics).empty());
}

// A rate text that charges by quantity: a non-zero number without "%", its
// currency and unit after it ("5 ЕВРО/ШТ").
bool SpecificText(TRuntime& rt, const std::string& text) {
  return text.find('%') == std::string::npos && ParseNumber(rt, text) != 0;
}

// Walks the item's rates in order and lets each unit-based rate claim one of two slots, G31_8 or
// G31_9, checking the slot's quantity, unit code and name as it is claimed. What the walk leaves
// behind (claimed slots, their codes, the last mass unit, whether a specific rate was met) then
// decides how the unclaimed boxes are judged. An object serves one item and one Run, because that
// state is never reset.
class TUnitsCheck {
 public:
  // Dereferences unit.Info, so the caller must have ruled out null beforehand.
  TUnitsCheck(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods) : rt_(rt), info_(*unit.Info), goods_(goods) {}

  void Run() {
    for (const TStavka& rate : goods_.Rates) {
      // Once both slots are claimed there is no box left for another rate, so the remaining rates
      // are not examined.
      if (used_[0] && used_[1]) break;
      Rate(rate);
    }
    if (used_[0] && used_[1]) return;
    if (!used_[0] && !used_[1]) return NoSlotUsed();
    OneSlotUsed();
  }

 private:
  // A goods table without the further units' code and name fields (an
  // older format) gives a quantity no place for its unit: the quantity is
  // one of no stated unit, and no unit is looked up by a field's name.
  bool Has(std::string_view box) const { return HasGoodsFieldGTD(rt_, box); }
  std::string Field(std::string_view box) const { return Trim(GoodsFieldGTD(rt_, box)); }
  // Filled: not empty, and not 0 in a numeric field (a box the table lacks
  // asks nothing).
  bool Filled(const std::string& box) const { return CheckRequiredBoxes(rt_, false, {box}, 0, 0, nullptr); }
  void Cleared(const TBoxList& boxes, int code) const { CheckEmptyBoxes(rt_, true, boxes, code, 0, nullptr, {}); }
  void Error(const std::string& box, int code, std::string_view extra = {}) const {
    AddError(rt_, box, code, extra);
  }
  // The unit code and its name stand together in the units' reference.
  bool UnitInReference(const std::string& code, const std::string& name) const {
    if (!Has(code) || !Has(name)) return true;
    return CheckRefValues(rt_, "Units.dbf", {"Code", "Name10"}, {BoxKey(code), BoxKey(name)}, info_.DeclDate, {});
  }

  void Rate(const TStavka& rate) {
    // The first preferential text switches all three texts together. With PrefRate1 filled and
    // PrefRate2 blank, the second text is blank too and does not fall back to Rate2.
    const bool second = !Trim(rate.PrefRate1).empty();
    const std::string texts[3] = {second ? rate.PrefRate1 : rate.Rate1, second ? rate.PrefRate2 : rate.Rate2,
                                  second ? rate.PrefRate3 : rate.Rate3};
    const std::string kind = Trim(rate.BaseLetter);
    const std::string letter = Trim(rate.BaseSpecifics);
    // Such a rate claims no slot, but a specific text, or a sign in the first text, still sets
    // rateSeen_ and so steers NoSlotUsed to its first branch.
    if (!IsUnitKind(rate)) {
      if (SpecificText(rt_, texts[0]) || SpecificText(rt_, texts[1]) || SpecificText(rt_, texts[2]) ||
          texts[0].find_first_of("+-") != std::string::npos)
        rateSeen_ = true;
      return;
    }
    std::string unit = RateUnit(kind, letter);
    // Remembered before the slot decision, because a mass rate may end up without a slot and
    // NoSlotUsed then needs its unit. With several mass rates the last one wins.
    if (kind == "M" || kind == "K" || kind == "G") massUnit_ = unit;
    rateSeen_ = true;
    if (!NeedsSlot(kind, letter, unit)) return;
    const int slot = SlotFor(unit);
    const std::string box = slot == 0 ? "G31_8" : "G31_9";
    // A rate the tariff gave only possibly (several candidate rows) claims
    // its slot only when the declarant filled the quantity, its unit code
    // and its name; otherwise the next rate is taken.
    if (rate.Possibly != 0 && !(Filled(box) && Filled(box + "2") && Filled(box + "1"))) return;
    // The slot counts as claimed before its boxes are checked, so a missing quantity is reported
    // here and the slot is not offered to the next rate.
    used_[slot] = true;
    usedCodes_.push_back(unit);
    Quantity(box, unit);
    const std::string code = Field(box + "2");
    if (code != unit) {
      // 251 and 214 are accepted for each other. Taking over the declared code makes the name
      // lookup below use it: for a rate in 251 declared as 214, the name of 214 is expected.
      // usedCodes_ keeps 251.
      if ((unit == "251" && code == "214") || (unit == "214" && code == "251")) {
        unit = code;
      } else {
        Error(box + "2", code.empty() ? 1 : 101, unit);
      }
      const std::string name = Trim(GetRefFieldValue(rt_, "Units.Dbf", {"Code"}, {LiteralKey(unit)}, "NAME10",
                                                     info_.DeclDate));
      const std::string stated = Field(box + "1");
      // The box value against the reference's name, as a reference row compares.
      if (!SameSearchKey(name, stated)) Error(box + "1", stated.empty() ? 1 : 101, name);
    } else {
      UnitInReference(box + "2", box + "1");
    }
    ++slotCounter_;
  }

  // Works in two stages: first whether the item's own tariff units already cover the rate's unit,
  // then whether an earlier rate has claimed it or an equivalent one.
  bool NeedsSlot(const std::string& kind, const std::string& letter, const std::string& unit) const {
    bool needed = true;
    const std::string first = Trim(goods_.TnvedUnits[0]);
    const std::string second = Trim(goods_.TnvedUnits[2]);
    if (!first.empty() || !second.empty() || unit == "166" || unit == "168") {
      const std::string box41 = Trim(goods_.AddUnit);
      // The second tariff unit is the yardstick only when AddUnit states it and it differs from
      // the first. With units 796 and 112 and AddUnit "112", a rate in 112 needs no slot while one
      // in 796 does; with AddUnit blank it is the other way round.
      const std::string against = !second.empty() && !box41.empty() && box41 != first && box41 == second ? second : first;
      needed = unit != against;
      if ((unit == "251" && against == "214") || (unit == "214" && against == "251") ||
          ((unit == "796" || unit == "798") && InWords(against, "796,797,798")) ||
          (unit == "112" && InWords(against, "130,111")) || (unit == "111" && InWords(against, "130,112")) ||
          unit == "166" || unit == "168")
        needed = false;
      // Overrides the comparison above and must follow it: a "K" rate gives 166, which was just
      // set to not needed, and here it asks for a slot again.
      if (kind == "K" || kind == "M" || (kind == "V" && (letter == "О"_w || letter == "В"_w))) needed = true;
    }
    if (!needed || unit.empty() || Used(unit)) return false;
    // Equivalent units share one slot: after a rate in 112 has claimed one, a later rate in 111 is
    // passed over.
    if ((unit == "251" && Used("214")) || (unit == "214" && Used("251"))) return false;
    if (unit == "796" && (Used("797") || Used("798"))) return false;
    if (unit == "798" && (Used("796") || Used("797"))) return false;
    if (unit == "111" && (Used("130") || Used("112"))) return false;
    if (unit == "112" && (Used("130") || Used("111"))) return false;
    return true;
  }

  bool Used(std::string_view code) const {
    for (const std::string& used : usedCodes_)
      if (used == code) return true;
    return false;
  }

  // The slot of the unit: 0 for G31_8, 1 for G31_9.
  int SlotFor(const std::string& unit) const {
    if (used_[0]) return 1;
    if (used_[1]) return 0;
    const std::string code8 = Field("G31_82");
    const std::string code9 = Field("G31_92");
    const auto power = [](const std::string& a, const std::string& b) {
      return InWords(a, "251,214") && InWords(b, "251,214");
    };
    // The declarant's own placement decides: with G31_82 "112" and G31_92 "796", a rate in 796
    // goes to G31_9. If neither code fits, the counter is still 1, as it moves only with a claim,
    // and G31_8 is taken.
    if (!code8.empty() && (code8 == unit || power(code8, unit))) return 0;
    if (!code9.empty() && (code9 == unit || power(code9, unit))) return 1;
    return slotCounter_ == 1 ? 0 : 1;
  }

  // The quantity box: required, a number, whole for pieces.
  void Quantity(const std::string& box, const std::string& unit) {
    const std::string value = Field(box);
    // Filled treats a numeric 0 as empty, so a zero quantity is reported as missing and not as a
    // bad number.
    if (!Filled(box)) {
      Error(box, 1);
      return;
    }
    double quantity = 0;
    if (!TryStrToFloat(value, quantity)) {
      Error(box, 8);
      return;
    }
    // 2.5 is reported for these units, 2.0 passes.
    if (InWords(unit, "796,715") && std::floor(quantity) != quantity)
      Error(box, 171, WholeCountTextGTD(quantity));
  }

  // Gathers the codes that the alternative bases of the remaining rates allow, reading each
  // distinct list once. It also sets kindsGathered_, so callers must run it before they read that
  // flag.
  std::vector<std::string> Kinds(bool withPairs) const {
    std::vector<std::string> lists;
    std::vector<std::string> codes;
    for (const TStavka& rate : goods_.Rates) {
      const std::string kind = Trim(rate.BaseLetter);
      if (kind == "K" || kind == "M" || (kind == "V" && !Trim(rate.BaseSpecifics).empty())) continue;
      const std::string list = Trim(rate.OtherBases);
      if (list.empty()) continue;
      bool seen = false;
      for (const std::string& known : lists) seen = seen || known == list;
      if (seen) continue;
      lists.push_back(list);
      static const TCharSet kComma(",");
      for (int i = 1, n = CountWords(list, kComma); i <= n; ++i)
        AddKindCodes(GetWordAt(i, list, kComma, TWordDelims::Strip), withPairs, codes);
    }
    // True as soon as one non-empty list was found, even if none of its words gave a code.
    kindsGathered_ = !lists.empty();
    return codes;
  }

  void NoSlotUsed() {
    if (rateSeen_) {
      const std::string code = Field("G31_82");
      // With no unit code stated, the quantity and the name have to be empty as well, and nothing
      // further is checked.
      if (code.empty() && Has("G31_82")) {
        Cleared({"G31_8", "G31_81", "G31_82"}, 2);
        return;
      }
      double number = 0;
      if (!massUnit_.empty()) {
        // The parsed number is not used; it only separates a code that is not numeric (8) from a
        // numeric one that differs from the mass unit (101).
        if (!TryStrToFloat(code, number)) {
          Error("G31_82", 8, massUnit_);
        } else if (code != massUnit_) {
          Error("G31_82", 101, massUnit_);
        }
      } else {
        Error("G31_8", 325);
      }
      Quantity("G31_8", code);
      UnitInReference("G31_82", "G31_81");
      return;
    }
    const std::vector<std::string> codes = Kinds(false);
    if (codes.empty() || !kindsGathered_) {
      Cleared({"G31_8", "G31_81", "G31_82", "G31_9", "G31_91", "G31_92"}, 324);
      return;
    }
    const std::string possible = Joined(codes);
    const std::string message = "Возможные коды ед.измерения: "_w + possible;
    for (const char* box : {"G31_8", "G31_9"}) {
      const std::string name(box);
      if (!Filled(name)) {
        Cleared({name + "1", name + "2"}, 2);
        continue;
      }
      if (!InWords(Field("G31_82"), possible) && !InWords(Field("G31_92"), possible)) {
        Error(name + "2", 101, message);
        continue;
      }
      if (!UnitInReference(name + "2", name + "1"))
        continue;
      double quantity = 0;
      if (!TryStrToFloat(Field(name), quantity)) {
        // Wholeness can be judged only when a single code is possible, since with several the list
        // does not tell which unit applies.
        Error(name, 8);
      } else if (codes.size() == 1 && InWords(codes[0], "796,715") && std::floor(quantity) != quantity) {
        Error(name, 171, WholeCountTextGTD(quantity));
      }
    }
  }

  void OneSlotUsed() {
    const std::vector<std::string> codes = Kinds(true);
    const std::string other = used_[0] ? "G31_9" : "G31_8";
    // No alternative bases at all means the free slot must be empty. Lists without a recognised
    // word, handled next, leave it unjudged.
    if (!kindsGathered_) {
      Cleared({other, other + "1", other + "2"}, 31);
      return;
    }
    if (codes.empty()) return;
    const std::string possible = Joined(codes);
    if (Filled(other)) {
      if (!InWords(Field(other + "2"), possible))
        Error(other + "2", 101, "Возможные коды ед.измерения: "_w + possible);
    } else {
      Cleared({other + "1", other + "2"}, 31);
    }
  }

  TRuntime& rt_;
  TGtdInfo& info_;
  TGtdTovar& goods_;
  // Index 0 is G31_8 and index 1 is G31_9, matching SlotFor.
  bool used_[2] = {false, false};
  int slotCounter_ = 1;
  // Holds the units the rates asked for, not the codes declared in the boxes.
  std::vector<std::string> usedCodes_;
  std::string massUnit_;
  bool rateSeen_ = false;
  // Mutable because Kinds is const yet sets it; it has no meaning before Kinds has run.
  mutable bool kindsGathered_ = false;
};

}  // namespace

void CheckAdditionalUnitsBox31GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState&) {
  if (!unit.Info) return;
  // A new object for each call keeps one item's claimed slots and codes from reaching the next.
  TUnitsCheck(rt, unit, goods).Run();
  BackToGoodsGTD(rt, unit, goods);
}

}  // namespace ferian
