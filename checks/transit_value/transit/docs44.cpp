// Box 44 of a transit declaration's goods item: the documents the transit
// procedure requires, then each entry of the item in DBRTECHD.DBF (its
// repeat, code, date, agreement with goods item 1, and with the
// declaration program's database its linked electronic document).
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/other/ed2check.h"
#include "checks/transit_value/frame/frame.h"
#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The news of the customs service on the automatic release of electronic
// transit declarations, linked from the finding on a missing document of
// the right to the goods.
constexpr std::string_view kAutoReleaseNewsLink = "https://customs.gov.ru/press/federal";

// The date from which the letter of attorney has a code of its own.
constexpr std::string_view kAttorneyCodeDate = "20191110";

// What the check of one goods item's entries shares.
struct TDocs44TD {
  TRuntime& rt;
  TTdUnit& unit;
  TDBFFile* table;
  int goodsNo;
  // The keys of the item's entries walked so far without a presentation
  // kind, for the repeated-entry rule.
  std::unordered_set<std::string> seen;
};

// A box of the current entry as its box value (what a finding or a label
// shows too); the same as typed for the link to an electronic document.
std::string Field(const TDocs44TD& docs, std::string_view name) { return FieldTD(docs.table, name); }
std::string Typed(const TDocs44TD& docs, std::string_view name) { return TypedFieldTD(docs.table, name); }

// The current entry's key for the repeated-entry rule.
std::string RepeatKey(const TDocs44TD& docs) {
  return Doc44RepeatKey([&docs](std::string_view field) { return Field(docs, field); });
}

bool BeforeAttorneyCode(const TTdUnit& unit) { return DateTextToYmd(unit.Info->DeclDate) < kAttorneyCodeDate; }

// The codes of the item's entries, in record order.
std::vector<std::string> ItemCodes(TTdUnit& unit, TDBFFile* table, int goodsNo) {
  std::vector<std::string> codes;
  if (!table) return codes;
  for (int recNo : unit.Frame.RowsOfGoods(*table, goodsNo))
    if (table->GoToRecord(recNo)) codes.push_back(FieldTD(table, "G441"));
  return codes;
}

bool AnyCodeMatches(const std::vector<std::string>& codes, std::string_view pattern) {
  for (const std::string& code : codes)
    if (InListTD(code, pattern)) return true;
  return false;
}

// The documents the transit procedure requires of the goods item.
void CheckRequiredDocs(TDocs44TD& docs, const std::vector<std::string>& codes) {
  TRuntime& rt = docs.rt;
  TTdUnit& unit = docs.unit;
  const TTDInfo& info = *unit.Info;
  const bool declarant = InListTD(info.StepCtrl, "ТД,ПТД"_w);
  const bool first = docs.goodsNo == 1;
  const bool before = BeforeAttorneyCode(unit);
  const auto require = [&](std::string_view pattern, std::string_view objectText, int code, std::string text,
                           TOrderPtr link = nullptr) {
    if (AnyCodeMatches(codes, pattern)) return;
    AddErrorTD(rt, "44", code, objectText, text, std::move(link));
  };
  require("020*", {}, 278, "02??? N трансп. док-та от XX-XX-XXXX"_w);
  if (declarant) {
    auto link = std::make_unique<TOrder>();
    link->Code = std::string(kAutoReleaseNewsLink);
    link->Title = "О технологии автовыпуска электронных транзитных деклараций"_w;
    require("03011,03013,03014,03999", "документ на право владения(пользования) товарами"_w, 205,
            "03??? N документа от XX-XX-XXXX"_w, std::move(link));
  }
  require("04021,04022,04025", {}, 281, "04021 № Счета(инвойса) от XX-XX-XXXX"_w);
  if (!declarant || !first) return;
  require("11001", "документ удостоверяющий личность"_w, 205, "11001 N документа от XX-XX-XXXX"_w);
  // The letter of attorney's own code is named only for the word written
  // just so; the contract is named by its number and date as box values.
  const bool attorney = !before && TypedFieldTD(unit.Header, "G5443") == "ДОВЕРЕННОСТЬ"_w;
  require(before ? "11003" : "11003,11004", "Документ подтв.полномочия"_w, 205,
          std::string(attorney ? "11004" : "11003") + " N документа от XX-XX-XXXX"_w);
  const std::string contract = FieldTD(unit.Header, "G5411");
  if (!contract.empty())
    require("11002", "договор с там.представителем"_w, 205,
            "11002 " + contract + " от "_w + FieldTD(unit.Header, "G5411D"));
}

// The number and date of the first entry of goods item 1 with the code;
// none when the item has no such entry. The current record is kept.
struct TFirstEntry {
  std::string Number, Date;
};
std::optional<TFirstEntry> FirstItemEntry(TDocs44TD& docs, const std::string& code) {
  const int saved = docs.table->RecNo();
  std::optional<TFirstEntry> entry;
  for (int recNo : docs.unit.Frame.RowsOfGoods(*docs.table, 1))
    if (docs.table->GoToRecord(recNo) && Field(docs, "G441") == code) {
      entry = TFirstEntry{Field(docs, "G442"), Field(docs, "G443")};
      break;
    }
  if (saved >= 1) docs.table->GoToRecord(saved);
  return entry;
}

// The transport documents against the transport kinds of boxes 25 and 26.
void CheckTransportDoc(TDocs44TD& docs, const std::string& code) {
  TRuntime& rt = docs.rt;
  TTdUnit& unit = docs.unit;
  if (!unit.DocTransportKindsTaken) {
    unit.DocTransportKinds25 = TransportKindsTD(unit, "25");
    unit.DocTransportKinds26 = TransportKindsTD(unit, "26");
    unit.DocTransportKindsTaken = true;
    rt.CheckState.CurrentTable = docs.table;
  }
  std::string k25 = unit.DocTransportKinds25, k26 = unit.DocTransportKinds26;
  if (k25.empty()) k25 = k26;
  if (k26.empty()) k26 = k25;
  if (k25.empty()) return;
  static const std::pair<const char*, const char*> kFits[] = {
      {"02011,02012", "10,80,90"}, {"02013", "20,90"},          {"02015,02016", "30,31,32,90"},
      {"02017,02019", "40,50"},    {"02020,02021", "30,31,32,40"}, {"02018", "71,72"}};
  for (const auto& [codes, kinds] : kFits) {
    if (!InListTD(code, codes)) continue;
    if (InListTD(k25, kinds) || InListTD(k26, kinds)) return;
    std::string expected;
    if (k25 == "10") {
      expected = "02011";
    } else if (k25 == "20") {
      expected = "02013";
    } else if (InListTD(k25, "30,31,32")) {
      expected = "02015,02016";
    } else if (k25 == "40") {
      std::string kind;
      TDBFFile* goods = docs.unit.Tovar;
      const int saved = goods ? goods->RecNo() : 0;
      if (goods && goods->GoToRecord(docs.goodsNo)) kind = FieldTD(goods, "G32_1");
      if (goods && saved >= 1) goods->GoToRecord(saved);
      expected = kind == "МПО"_w ? "02019" : kind == "ЭКГ"_w ? "02020" : "02017";
    } else if (k25 == "50") {
      expected = "02019";
    } else if (InListTD(k25, "71,72")) {
      expected = "02018";
    }
    if (expected.empty()) {
      AddError(rt, "G441", 575);
      return;
    }
    const bool present = AnyCodeMatches(ItemCodes(docs.unit, docs.table, docs.goodsNo), expected);
    rt.CheckState.CurrentTable = docs.table;
    AddError(rt, "G441", 575, expected, nullptr, present ? 2 : 0);
    return;
  }
}

// The code G441 of the current entry: the reference of document kinds, the
// country, the direction and the transport.
void CheckDocCodeTD(TRuntime& rt, TTdUnit& unit, TDocs44TD& docs) {
  TCheckState& state = rt.CheckState;
  const int recNo = docs.table->RecNo();
  const auto current = [&] {
    docs.table->GoToRecord(recNo);
    state.CurrentTable = docs.table;
  };
  rt.WriteLog(LogNowText(rt) + " G441");
  const std::string& date = unit.Info->DeclDate;
  const bool known = CheckRefValues(rt, "doc_44.dbf", {"Cod5"}, {BoxKey("G441")}, date, TRefCheckOptions{});
  current();
  if (!known) return;
  const std::string code = Field(docs, "G441");
  const std::string countries = Trim(GetRefFieldValue(rt, "doc_44.dbf", {"Cod5"}, {BoxKey("G441")}, "MYCOUNTRY", date));
  current();
  if ((!countries.empty() && !InListTD("RU", countries)) || InListTD(code, "01211,01221,10021,10022")) {
    AddErrorTD(rt, "G441", 178, "документа \""_w + code + "\"", code.substr(0, 2) + "999");
    return;
  }
  const std::string& movement = unit.Info->MovementKind;
  if (movement == "ЭК"_w && InListTD(code, "01041,01061,01081,01202,01209,04091,05019,05020,05022,05024,05026,"
                                            "05027,05028,05996,05997,05998,07022,10050")) {
    AddErrorTD(rt, "G441", 602, code);
    return;
  }
  if (movement == "ИМ"_w && InListTD(code, "01101,01111,01121,01125,01203,01311,01332")) {
    AddErrorTD(rt, "G441", 603, code);
    return;
  }
  if (code.rfind("020", 0) == 0 && code != "02099") CheckTransportDoc(docs, code);
  current();
}

// The date G443 of the current entry.
void CheckDocDateTD(TRuntime& rt, TTdUnit& unit, const std::string& code) {
  rt.WriteLog(LogNowText(rt) + " G443");
  if (!FilledTD(rt, "G443")) return;
  if (InListTD(code, "10011,10012,10013,10014,10015,10017,10018,10020,10041,10042"))
    AddError(rt, "G443", 629);
  else if (!CompareDateTexts(FieldTD(rt.CheckState.CurrentTable, "G443"), unit.Info->DeclDate,
                             TDateOrder::LessOrEqual))
    AddError(rt, "G443", 157, SubtractDays(unit.Info->DeclDate, 1));
}

// The linked electronic document of the current entry: its presence, kind,
// archive identifier and its other entries.
void CheckLinkedDocTD(TDocs44TD& docs) {
  TRuntime& rt = docs.rt;
  TCheckState& state = rt.CheckState;
  const int recNo = docs.table->RecNo();
  const std::string code = Field(docs, "G441"), presentation = Field(docs, "G441A");
  if (!FilledTD(rt, "ED_ID")) {
    if (!InListTD(code, "07011,10011,10012,10013,10014,10015,10017,10018,10020,10041,10042") &&
        !InListTD(code, "01191,03031,0140?"))
      AddError(rt, "G442", 609);
    return;
  }
  // Only the file name of the identifier: a path never leads out of the
  // folder of the electronic documents.
  std::string guid = ExtractFileName(Typed(docs, "ED_ID"));
  if (guid == "." || guid == "..") guid.clear();
  std::string number, date, name;
  const int outcome = CheckLinkedEd2Doc(rt, guid, code, "G442", "G443", number, date, name);
  docs.table->GoToRecord(recNo);
  state.CurrentTable = docs.table;
  if (outcome < 0) return;
  if (!name.empty() && !code.empty()) {
    const std::string kind = AnsiUpperCase(name);
    std::string expected;
    bool other = false;
    if (presentation == "3" && kind == "PASSPORT") {
      expected = "11001";
    } else if (presentation == "2" && kind == "CUSTOMSREPRESCONTRACT") {
      expected = "11002";
    } else if (presentation == "4" && kind == "LETTEROFATTORNEY") {
      expected = !BeforeAttorneyCode(docs.unit) && MatchesMask(HeaderTD(docs.unit, "G5443"), "*ДОВЕРЕННОСТЬ*"_w)
                     ? "11004"
                     : "11003";
    } else {
      other = true;
    }
    if (!other) {
      if (code != expected) AddError(rt, "G441", 639, expected);
    } else {
      TRefCheckOptions quiet;
      quiet.Report = false;
      const bool found = CheckRefValues(rt, "D44SFOIV.DBF", {"KOD", "DocName"}, {BoxKey("G441"), LiteralKey(name)},
                                        docs.unit.Info->DeclDate, quiet);
      const bool missing = CurrentRefInfo(rt).RefMissing;
      docs.table->GoToRecord(recNo);
      state.CurrentTable = docs.table;
      if (!found && !missing) AddError(rt, "G441", 639);
    }
  }
  std::string* line = FindEd2SeenLine(rt, guid);
  if (!line || line->find("|Arch") == std::string::npos) {
    CheckArchDocId(rt, true, guid);
    docs.table->GoToRecord(recNo);
    state.CurrentTable = docs.table;
    line = FindEd2SeenLine(rt, guid);
    if (line)
      *line += "|Arch";
    else
      rt.Ed2DocsSeen.push_back(guid + "=|Arch");
  }
  line = FindEd2SeenLine(rt, guid);
  if (!presentation.empty() || !line) return;
  const std::string value = line->substr(line->find('=') + 1);
  const std::vector<std::string> fields = SplitText(value, "|");
  const int first = fields.size() > 1 ? static_cast<int>(StrToIntDef(Trim(fields[1]), 0)) : 0;
  state.ObjectText.clear();
  std::string other;
  if (first > 0 && first != recNo && docs.table->GoToRecord(first)) {
    const std::string otherCode = Field(docs, "G441"), otherNumber = Field(docs, "G442"),
                      otherDate = Field(docs, "G443"), otherName = Field(docs, "G444");
    // The other entry as the finding shows it: its box values.
    const std::string otherText = Doc44EntryText(otherCode, otherName, otherNumber, otherDate);
    docs.table->GoToRecord(recNo);
    if (otherCode != code || otherNumber != Field(docs, "G442") || otherDate != Field(docs, "G443") ||
        otherName != Field(docs, "G444"))
      other = otherText;
  }
  docs.table->GoToRecord(recNo);
  state.CurrentTable = docs.table;
  if (!other.empty()) AddErrorTD(rt, "G442", 601, other);
}

// The current entry of the goods item.
void CheckPresentedDocTD(TDocs44TD& docs) {
  TRuntime& rt = docs.rt;
  TCheckState& state = rt.CheckState;
  TDBFFile* table = docs.table;
  const int recNo = table->RecNo();
  const std::string code = Field(docs, "G441"), number = Field(docs, "G442"), date = Field(docs, "G443"),
                    name = Field(docs, "G444");
  state.GoodsLabel = Doc44EntryLabel(code, name, number, FilledTD(rt, "G443") ? date : std::string());
  rt.WriteLog(LogNowText(rt) + " Документ: "_w + state.GoodsLabel);
  if (Field(docs, "G441A").empty()) {
    if (!docs.seen.insert(RepeatKey(docs)).second && FilledTD(rt, "G442")) {
      const bool minor =
          InListTD(code, "02011,02099,10023") || (code.size() == 5 && code.compare(2, 3, "999") == 0);
      AddErrorTD(rt, "G442", 356, "44 ДТ"_w, {}, nullptr, minor ? 2 : 0);
    }
    CheckDocCodeTD(rt, docs.unit, docs);
    CheckDocDateTD(rt, docs.unit, code);
    if (InListTD(code, "03011,03031")) {
      if (const auto first = FirstItemEntry(docs, code)) {
        const std::string& firstDate = first->Date;
        table->GoToRecord(recNo);
        state.CurrentTable = table;
        if (number != first->Number) AddError(rt, "G442", 731, first->Number);
        if (!firstDate.empty()) {
          if (FilledTD(rt, "G443")) {
            if (date != firstDate) AddError(rt, "G442", 101, firstDate);
          } else {
            AddError(rt, "G443", 1, firstDate);
          }
        }
      }
    }
    table->GoToRecord(recNo);
    state.CurrentTable = table;
    if (!InListTD(code, "07011,07012")) CheckEmptyBoxes(rt, true, {"G440"}, 2, 0, nullptr, {});
    CheckEmptyBoxes(rt, true, {"G4403"}, 909, 0, nullptr, {});
  }
  if (rt.GTDSetup.SqlMode && !rt.settings.NotUseEd2Doc) CheckLinkedDocTD(docs);
  table->GoToRecord(recNo);
  state.CurrentTable = table;
  state.GoodsLabel.clear();
}

}  // namespace

void CheckPresentedDocsTD(TRuntime& rt, TTdUnit& unit, TGtdTovar& goods) {
  TCheckState& state = rt.CheckState;
  const int goodsNo = goods.GoodsNo;
  TDBFFile* table = unit.TechD;
  const std::string caption = "Товар №"_w + IntToStr(goodsNo) + " Представленные документы"_w;
  SetCheckLabel3(rt, caption);
  state.CurrentTable = table ? table : unit.Tovar;
  if (table)
    rt.WriteLog("Анализ таблицы "_w + ExtractFileName(table->FileName()) + "(" + caption + "), записей "_w +
                IntToStr(table->RecordCount()));
  TDocs44TD docs{rt, unit, table, goodsNo, {}};
  CheckRequiredDocs(docs, ItemCodes(unit, table, goodsNo));
  if (table) {
    for (int recNo : unit.Frame.RowsOfGoods(*table, goodsNo)) {
      if (!table->GoToRecord(recNo)) continue;
      state.CurrentTable = table;
      if (TextToFloat(FieldTD(table, "G4402")) == 0) {
        CheckPresentedDocTD(docs);
        table->GoToRecord(recNo);
        state.CurrentTable = table;
        CheckUserErrors(rt);
        SetCheckLabel3(rt, caption);
      } else if (FieldTD(table, "G441A").empty()) {
        // An entry passed over still counts for the repeat of a later one.
        docs.seen.insert(RepeatKey(docs));
      }
      StepCheckProgress(rt, 1);
      if (PollAbort(rt)) break;
    }
  }
  state.CurrentTable = unit.Tovar;
  if (unit.Tovar) unit.Tovar->GoToRecord(goodsNo);
  SetCheckLabel3(rt, "Товар №"_w + IntToStr(goodsNo));
}

}  // namespace ferian
