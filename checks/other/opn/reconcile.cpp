// The rows of the inventory list ("Сверка документов по описи"): numbering
// within the sections, code, name, number and date of each listed document,
// repeated rows, the electronic document behind a row; then the documents of
// the main declaration that the inventory must list: the signatory's
// identity document, document of authority and contract of box 54, the
// identity document of the person who handed the list in, and every
// document of box 44.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checks/other/ed2check.h"
#include "checks/other/opn/opn.h"
#include "checks/transit_value/frame/frame.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/refs.h"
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

// Codes whose empty number or date is only a warning.
constexpr const char* kExemptCodes = "00000,99999,04011,09014,09020,09021,09022,09023,10023";
// Box-44 documents that the inventory does not list.
constexpr const char* kUnlistedCodes = "07011,10011,10012,10013,10014,10015,10017,10018,10020,10041,10042";
constexpr const char* kUnlistedMasks = "01191,03031,0140?";
constexpr const char* kContractCodes = "11002,00000,09999,10023,10999";

using TTexts = std::vector<std::string>;

bool InList(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed);
}

bool IsZeroCode(std::string_view code) {
  return code == "00000" || code == "99999";
}

// An empty number or date of such a code is a warning.
bool IsExemptCode(std::string_view code) {
  return InList(code, kExemptCodes) || code == "02099" || (code.size() >= 5 && code.substr(2, 3) == "999");
}

long long WholeNumber(std::string_view text) {
  const double value = TextToFloat(text);
  if (!(value > -1e15 && value < 1e15)) return 0;
  return static_cast<long long>(value);
}

// A field of the table's current record as the rules read it; a field the
// table lacks (an electronic document, a state or a detail) holds no value.
std::string OptionalField(TDBFFile* table, const char* field) {
  return table ? GetRowFieldValue(*table, field, "") : std::string();
}

// The searches of the rows or of the box-44 documents: Locate, LocatePrior
// and LocateNext of the table, each record tried by the table's own match
// (masks, exclusions and lists as the search reads them). Every search names
// the document's number ("G442"); a number that is a plain value (no mask,
// no exclusion, no list) is found only in records holding exactly that text,
// so such a search tries only those. The records of each number are noted
// once per check: without them the repeat test of every row and the search
// of every box-44 document would walk the whole list, a wait that grows with
// the square of the list's length.
class TDocSearch {
 public:
  enum class TFrom { Start, Before, After };

  explicit TDocSearch(TDBFFile* table) : table_(table) {
    if (!table) return;
    for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
      if (!table->GoToRecord(recNo)) continue;
      every_.push_back(recNo);
      byNumber_[table->GetFieldText("G442", true)].push_back(recNo);
    }
  }

  // Locate: the first match becomes current; none: the last record is, as
  // the table's walk leaves it.
  bool Locate(const TTexts& fields, const TTexts& values, int listMask = -1) {
    return Search(TFrom::Start, fields, values, listMask);
  }
  // LocatePrior and LocateNext keeping the position.
  bool Before(const TTexts& fields, const TTexts& values) { return Search(TFrom::Before, fields, values, -1); }
  bool After(const TTexts& fields, const TTexts& values) { return Search(TFrom::After, fields, values, -1); }

 private:
  bool Search(TFrom from, const TTexts& fields, const TTexts& values, int listMask) {
    if (!table_) return false;
    const int start = table_->RecNo();
    const std::vector<int>& tried = Candidates(fields, values, listMask);
    auto matches = [&](int recNo) {
      return table_->GoToRecord(recNo) && table_->CurrentRecordMatches(fields, values, listMask);
    };
    bool found = false;
    if (from == TFrom::Before) {
      for (auto it = std::lower_bound(tried.begin(), tried.end(), start); !found && it != tried.begin();)
        found = matches(*--it);
    } else {
      auto it = from == TFrom::Start ? tried.begin() : std::upper_bound(tried.begin(), tried.end(), start);
      for (; !found && it != tried.end(); ++it) found = matches(*it);
    }
    if (from != TFrom::Start) table_->GoToRecord(start);
    else if (!found && table_->RecordCount() > 0) table_->GoToRecord(table_->RecordCount());
    return found;
  }

  // The records holding the searched number, or every record.
  const std::vector<int>& Candidates(const TTexts& fields, const TTexts& values, int listMask) const {
    static const std::vector<int> kNone;
    for (std::size_t pair = 0; pair < fields.size() && pair < values.size(); ++pair) {
      if (fields[pair] != "G442") continue;
      const bool listed = listMask == 0 || (listMask > 0 && ((listMask >> pair) & 1) != 0);
      if (listed || values[pair].find_first_of("*?|") != std::string::npos) break;
      const auto it = byNumber_.find(AnsiUpperCase(Trim(values[pair])));
      return it == byNumber_.end() ? kNone : it->second;
    }
    return every_;
  }

  TDBFFile* table_;
  std::vector<int> every_;
  std::unordered_map<std::string, std::vector<int>> byNumber_;
};

struct TReconcile {
  TRuntime& rt;
  TOPNUnit& unit;
  const std::string& listNumber;
  TDBFFile* rows;
  // The distinct documents of the declaration's box 44; none when the
  // inventory is not checked as a linked document.
  std::unique_ptr<TDBFFile> box44;
  TDocSearch rowSearch;
  TDocSearch box44Search;
  std::array<long long, 4> rowCounters{0, 1, 1, 1};  // sections 1..3
  long long currentSection = 1;

  TReconcile(TRuntime& r, TOPNUnit& u, const std::string& list, std::unique_ptr<TDBFFile> docs)
      : rt(r),
        unit(u),
        listNumber(list),
        rows(u.InventoryRows),
        box44(std::move(docs)),
        rowSearch(u.InventoryRows),
        box44Search(box44.get()) {}

  const std::string& DeclDate() const { return unit.Info->DeclDate; }
  std::string Row(const char* field) const { return FieldOPN(rows, field); }

  void Numbering() {
    if (CheckRequiredBoxes(rt, false, {"LRAZDEL"}, 1, 0, nullptr) &&
        CheckNumericBoxes(rt, true, {"LRAZDEL"}, TNumericMode::IntegerOnly, 8) &&
        !InList(Row("LRAZDEL"), "1,2,3"))
      AddError(rt, "LRAZDEL", 405, IntToStr(currentSection));
    if (!CheckRequiredBoxes(rt, true, {"LREC"}, 1, 0, nullptr) ||
        !CheckNumericBoxes(rt, true, {"LREC"}, TNumericMode::IntegerOnly, 8))
      return;
    const long long n = WholeNumber(Row("LREC"));
    if (rt.GTDSetup.FlatNums) {
      if (n != rowCounters[1]) AddError(rt, "LREC", 375, IntToStr(rowCounters[1]));
      ++rowCounters[1];
      return;
    }
    long long section = WholeNumber(Row("LRAZDEL"));
    if (section < 1 || section > 3) section = currentSection;
    currentSection = section;
    const long long expected = rowCounters[static_cast<std::size_t>(section)]++;
    if (n != expected) AddError(rt, "LREC", 374, IntToStr(expected));
  }

  // The name of the code's kind of document.
  std::string KindName(const std::string& code) {
    return GetRefFieldValue(rt, "Doc_44.Dbf", {"Cod5"}, {LiteralKey(code)}, "Vid");
  }

  // The working code of the row after the code rules.
  std::string Code() {
    std::string code = Row("G441");
    if (!BeginBoxOPN(rt, unit.Frame, "CODE")) return code;
    if (code.empty()) {
      if (rt.GTDSetup.Code0000) code = rt.GTDSetup.Zero0000to9999 ? "10023" : "09999";
      if (!code.empty()) AddError(rt, "G441", 1, code);
    } else if (IsZeroCode(code)) {
      AddError(rt, "G441", 422, rt.GTDSetup.Zero0000to9999 ? "10023" : "09999");
    } else {
      CheckRefValues(rt, "doc_44.dbf", {"Cod5"}, {BoxKey("G441")}, DeclDate(), TRefCheckOptions{});
    }
    return code;
  }

  void Document(const std::string& code) {
    TCheckState& state = rt.CheckState;
    const std::string kindName = KindName(code);
    if (!CheckRequiredBoxes(rt, false, {"G444"}, 1, 0, nullptr)) AddError(rt, "G444", 1, kindName);
    const std::string number = Row("G442"), date = Row("G443"), name = Row("G444");
    int numberLevel = -1, dateLevel = -1;
    if (CheckRequiredBoxes(rt, false, {"G442"}, 1, 0, nullptr)) {
      if (!code.empty() && !IsZeroCode(code) && box44 && !box44Search.Locate({"G441", "G442"}, {code, number})) {
        state.ObjectText = "Документ"_w;
        AddError(rt, "G442", 360);
      }
      if (rowSearch.Before({"G441", "G442", "G443", "G444"}, {code, number, date, name})) {
        state.ObjectText = "документа в описи"_w;
        AddError(rt, "G442", 126);
      }
    } else {
      numberLevel = IsExemptCode(code) ? 2 : 0;
    }
    if (CheckRequiredBoxes(rt, false, {"G443"}, 1, 0, nullptr)) {
      if (!CompareDateTexts(date, DeclDate(), TDateOrder::LessOrEqual)) AddError(rt, "G443", 157, DeclDate());
    } else {
      dateLevel = IsExemptCode(code) ? 2 : 0;
    }

    std::string ed2Number, ed2Date, ed2Name;
    const std::string fileName = OptionalField(rows, "FileName");
    if (!fileName.empty() && rt.GTDSetup.SqlMode && !rt.settings.NotUseEd2Doc) {
      state.GoodsLabel = name + " " + number;
      if (!date.empty()) state.GoodsLabel.append(" ОТ "_w).append(date);
      const int outcome = CheckLinkedEd2Doc(rt, fileName, code, "G442", "G443", ed2Number, ed2Date, ed2Name);
      if (outcome >= 0 && !ed2Name.empty() && !code.empty() &&
          !CheckRefValues(rt, "D44SFOIV.DBF", {"KOD", "DocName"}, {LiteralKey(code), LiteralKey(ed2Name)}, DeclDate(),
                          TRefCheckOptions{false, false, false}) &&
          !state.RefInfo.RefMissing)
        AddError(rt, "G441", 639);
    }
    state.GoodsLabel.clear();
    if (numberLevel >= 0) AddError(rt, "G442", 1, ed2Number, nullptr, static_cast<std::uint8_t>(numberLevel));
    if (dateLevel >= 0) AddError(rt, "G443", 1, ed2Date, nullptr, static_cast<std::uint8_t>(dateLevel));
  }

  // Every row of the list; a stop asked for leaves the loop.
  void WalkRows() {
    if (!rows) return;
    TCheckState& state = rt.CheckState;
    const bool numbering = !IsLinkedToGtd(rt);
    for (int recNo = 1; recNo <= rows->RecordCount(); ++recNo) {
      if (!rows->GoToRecord(recNo)) continue;
      rt.WriteLog("");
      rt.WriteLog("--- Документ описи №"_w + IntToStr(recNo) + " ---");
      if (Row("TLIST") == listNumber) {
        if (numbering && BeginBoxOPN(rt, unit.Frame, "REC")) Numbering();
        const std::string code = Code();
        if (BeginBoxOPN(rt, unit.Frame, "DOC")) Document(code);
        CheckUserErrors(rt);
      }
      rt.WriteLog(LogNowText(rt) + " Графа "_w + state.BoxLabel + " Ok");
      state.BoxLabel.clear();
      StepCheckProgress(rt, 1);
      if (PollAbort(rt)) break;
    }
  }

  // A row whose number is the identity document's: series and number, the
  // same without blanks inside, or the number alone (1, 2, 3); 0 when none.
  int FindIdentityRow(const std::string& series, const std::string& number) {
    const TTexts forms = {Trim(series + " " + number), RemoveBlanks(series) + " " + RemoveBlanks(number), number};
    for (std::size_t i = 0; i < forms.size(); ++i)
      if (rowSearch.Locate({"G442"}, {forms[i]})) return static_cast<int>(i) + 1;
    return 0;
  }

  // A: the signatory's documents of box 54 of the main declaration.
  void MainDeclarationDocs() {
    TDBFFile* main = unit.MainHeader;
    const std::string series = FieldOPN(main, "G54521");
    const std::string number = FieldOPN(main, "G54522");
    if (!series.empty() || !number.empty()) {
      const int form = FindIdentityRow(series, number);
      if (form == 3) AddError(rt, "G442", 440, Trim(series + " " + number));
      if (form != 0) {
        const std::string abbrev = FieldOPN(main, "G5451A");
        if (!abbrev.empty() && Row("G444") != abbrev) AddError(rt, "G444", 53, abbrev);
        const std::string issued = FieldOPN(main, "G5453");
        if (!issued.empty() && Row("G443") != issued) AddError(rt, "G443", 53, issued);
      }
    }

    const std::string authNumber = FieldOPN(main, "G5444");
    if (!authNumber.empty()) {
      const bool before = DateTextToYmd(DeclDate()) < "20191110";
      const std::string codes = before ? "11003" : "11003,11004";
      const std::string authName = FieldOPN(main, "G5443");
      const std::string authDate = FieldOPN(main, "G5445");
      const bool found = rowSearch.Locate({"G442", "G441", "G443"}, {authNumber, codes, authDate}, 1 << 1) ||
                         rowSearch.Locate({"G442", "G444", "G443"}, {authNumber, authName, authDate}) ||
                         rowSearch.Locate({"G442", "G441"}, {authNumber, codes}, 1 << 1) ||
                         rowSearch.Locate({"G442", "G444"}, {authNumber, authName}) ||
                         rowSearch.Locate({"G442"}, {authNumber});
      if (!found) {
        AddError(rt, "DOC", 415, authName + " № "_w + authNumber, nullptr, 0, {}, true);
      } else {
        if (!authName.empty() && Row("G444") != authName) AddError(rt, "G444", 53, authName);
        if (!authDate.empty() && Row("G443") != authDate) AddError(rt, "G443", 53, authDate);
        const std::string rowCode = Row("G441");
        if (before) {
          if (rowCode != "11003") AddError(rt, "G441", 1, "11003");
        } else {
          const char* expected = Row("G444") == "ДОВЕРЕННОСТЬ"_w ? "11004" : "11003";
          if (rowCode != expected) AddError(rt, "G441", 639, expected);
        }
      }
    }

    const std::string contract = FieldOPN(main, "G5411");
    if (!contract.empty()) {
      const std::string contractDate = FieldOPN(main, "G5411D");
      const bool found =
          rowSearch.Locate({"G442", "G441", "G443"}, {contract, kContractCodes, contractDate}, 1 << 1) ||
          rowSearch.Locate({"G442", "G441"}, {contract, kContractCodes}, 1 << 1) ||
          rowSearch.Locate({"G442"}, {contract});
      if (!found)
        AddError(rt, "DOC", 415, "Договор там.представителя с клиентом № "_w + contract, nullptr, 0, {},
                 true);
      else if (!contractDate.empty() && Row("G443") != contractDate)
        AddError(rt, "G443", 53, contractDate);
    }
  }

  // B: the identity document of the person who handed the list in.
  void ListPersonDocs() {
    TDBFFile* list = unit.InventoryLists;
    const std::string series = FieldOPN(list, "L521");
    const std::string number = FieldOPN(list, "L52");
    if (series.empty() && number.empty()) return;
    const int form = FindIdentityRow(series, number);
    if (form == 3) AddError(rt, "G442", 440, Trim(series + " " + number));
    if (form == 0 || !BeginBoxOPN(rt, unit.Frame, "DOC")) return;
    const std::string abbrev = FieldOPN(list, "L51A");
    if (!abbrev.empty() && Row("G444") != abbrev) AddError(rt, "G444", 101, abbrev);
    const std::string issued = FieldOPN(list, "L53");
    if (!issued.empty() && Row("G443") != issued) AddError(rt, "G443", 101, issued);
  }

  // The row that lists a box-44 document by fewer fields: its number and
  // date, or its number alone (for a bill of lading also the number with a
  // suffix after "/") when no other row and no other box-44 document hold
  // the same; 0 when none.
  int RowByNumber(const std::string& code, const std::string& number, const std::string& date) {
    if (!date.empty() && rowSearch.Locate({"G442", "G443"}, {number, date})) return rows->RecNo();
    TTexts pattern = {number};
    bool found = rowSearch.Locate({"G442"}, pattern);
    if (!found && (code == "02015" || code == "02016")) {
      pattern = {number + "/*"};
      found = rowSearch.Locate({"G442"}, pattern);
    }
    if (!found || rowSearch.After({"G442"}, pattern) || box44Search.Before({"G442"}, pattern) ||
        box44Search.After({"G442"}, pattern))
      return 0;
    return rows->RecNo();
  }

  // C: one distinct document of box 44 of the main declaration (the
  // current record of the copy).
  void Box44Doc() {
    const std::string code = FieldOPN(box44.get(), "G441");
    const std::string number = FieldOPN(box44.get(), "G442");
    const std::string date = FieldOPN(box44.get(), "G443");
    std::string name = FieldOPN(box44.get(), "G444");
    const std::string docState = OptionalField(box44.get(), "G4403");
    if (code.empty() || number.empty() || InList(code, kUnlistedCodes) || InList(code, kUnlistedMasks) ||
        docState == "3" || number.find("ОБЯЗУЮСЬ"_w) != std::string::npos ||
        !OptionalField(box44.get(), "G44DD").empty())
      return;

    TTexts fields = {"G441", "G442"}, values = {code, number};
    if (!date.empty()) {
      fields.push_back("G443");
      values.push_back(date);
    }
    if (box44Search.Before(fields, values) || rowSearch.Locate(fields, values)) return;

    if (const int hit = RowByNumber(code, number, date)) {
      rows->GoToRecord(hit);
      if (BeginBoxOPN(rt, unit.Frame, "CODE") && Row("G441") != code) AddError(rt, "G441", 53, code);
      if (BeginBoxOPN(rt, unit.Frame, "DOC") && !date.empty() && Row("G443") != date)
        AddError(rt, "G443", 53, date);
      return;
    }
    if (name.empty()) name = KindName(code);
    std::string text = Trim(name + " №"_w + number);
    if (!date.empty()) text.append(" от "_w).append(date);
    // Every unlisted document is a finding of its own, on the last row.
    if (rows) rows->GoToRecord(rows->RecordCount());
    AddError(rt, "DOC", 409, text, nullptr, docState == "0" ? 2 : 0, {}, true);
  }

  // Without the rows table the inventory lists nothing: its rows are walked
  // as none, and every document of the declaration is looked for in vain.
  void Run() {
    WalkRows();
    if (unit.Main && BeginBoxOPN(rt, unit.Frame, "DOC")) MainDeclarationDocs();
    // Without the list record there is no person to look for.
    if (!IsLinkedToGtd(rt) && unit.ListFound) ListPersonDocs();
    if (box44 && BeginBoxOPN(rt, unit.Frame, "DOC"))
      for (int recNo = 1; recNo <= box44->RecordCount(); ++recNo)
        if (box44->GoToRecord(recNo)) Box44Doc();
    rt.CheckState.ObjectText.clear();
  }
};

}  // namespace

void ReconcileInventoryDocsOPN(TRuntime& rt, TOPNUnit& unit, const std::string& listNumber) {
  TCheckState& state = rt.CheckState;
  state.BoxLabel.clear();
  state.CurrentTable = unit.InventoryRows;
  SetCheckLabel3(rt, "Сверка документов по описи"_w);
  if (TDBFFile* rows = unit.InventoryRows) {
    const TCheckForm* form = CurrentCheckForm(rt);
    rt.WriteLog("Анализ таблицы "_w + ExtractFileName(rows->FileName()) + "(" +
                (form ? form->Label3() : std::string()) + "), записей "_w + IntToStr(rows->RecordCount()));
  }
  std::unique_ptr<TDBFFile> box44;
  if (IsLinkedDocCheck(rt) && unit.Main && unit.Main->Tables)
    box44 = DistinctBox44Docs(unit.Main->Tables->FindTable("DbrTechD.Dbf"));
  {
    TReconcile reconcile(rt, unit, listNumber, std::move(box44));
    reconcile.Run();
  }
  state.CurrentTable = unit.InventoryHeader;
  SetCheckLabel3(rt, "Основные сведения"_w);
}

}  // namespace ferian
