// One present entry of box 44 (the current record of DBRTECHD.DBF): the
// entry's label on its findings, a deferred document told from a present
// one, the code, number, date, validity, payment and sign checks in their
// order, the sub-fields of certain document kinds, and the entry's link to an
// electronic document of the declaration program's archive.
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/transportdocs.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/other/ed2check.h"
#include "core/dbf/dbf.h"
#include "core/documents/xmldoc.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkstate.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

using docs44::After;
using docs44::In;

// The fields a deferred document leaves empty.
const TBoxList& DeferredEmptyFields() {
  static const TBoxList fields = {"G44020", "G440",  "G441A",  "G443", "G445",       "G446",    "G447",
                                  "G4480ET", "G4481ET", "G4491", "G4492", "G4493", "G44SFCNTRY", "G442SIMP"};
  return fields;
}

// The number of the declaration under check: office / date as ddmmyy / number.
std::string DeclNumberUnderCheck(TGtdUnit& unit) {
  const std::string ymd = DateTextToYmd(MainHeaderFieldGTD(unit, "G072"));
  if (ymd.size() != 8) return {};
  return MainHeaderFieldGTD(unit, "G071") + "/" + ymd.substr(6, 2) + ymd.substr(4, 2) + ymd.substr(2, 2) + "/" +
         MainHeaderFieldGTD(unit, "G073");
}

// The file-name part of a link, with either kind of slash.
std::string LinkFileName(std::string_view link) {
  const std::size_t slash = link.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? link : link.substr(slash + 1));
}

class TEntryCheck {
 public:
  TEntryCheck(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TDocs44Seen* seen)
      : rt_(rt),
        unit_(unit),
        info_(*unit.Info),
        goods_(goods),
        seen_(seen),
        table_(unit.Table(TGtdTable::TechD)),
        recNo_(table_->RecNo()),
        search_(unit, goods.GoodsNo) {}

  void Run() {
    TCheckStateKeeper keep(rt_.CheckState);
    UseTable();
    const std::string label = search_.LabelOf(recNo_);
    rt_.CheckState.GoodsLabel = label;
    if (rt_.log.IsOn()) rt_.WriteLog(LogNowText(rt_) + " Документ: "_w + label);
    code_ = Field("G441");
    if (Field("G441A").empty()) {
      // A deferred document ends the entry's check after its own rules.
      if (!CheckOrdinaryEntry()) {
        rt_.CheckState.GoodsLabel.clear();
        return;
      }
      CheckPresentDocument();
    }
    if (DeclDatabaseOf(rt_).IsConnected(rt_) && !rt_.settings.NotUseEd2Doc) CheckElectronicLink();
    rt_.CheckState.GoodsLabel.clear();
  }

 private:
  std::string Field(std::string_view name) { return Docs44FieldGTD(unit_, name); }
  // The box-44 table on the entry's record, the table under check.
  void UseTable() {
    if (table_->RecNo() != recNo_) table_->GoToRecord(recNo_);
    rt_.CheckState.CurrentTable = table_;
  }
  // The line is made only for a log that is on.
  void Log(std::string_view what) {
    if (rt_.log.IsOn()) rt_.WriteLog(LogTimeText(rt_.clock.Now()) + " " + std::string(what));
  }

  // The key of the entry among the goods item's entries.
  std::string SameEntryKey() {
    return Doc44RepeatKey([this](std::string_view field) { return Field(field); });
  }

  // An earlier record of the goods item holds the same document (an empty
  // G441A, the same code, payment code, number, date and name, whatever
  // their letter case).
  bool RepeatedEntry() {
    const std::string key = SameEntryKey();
    if (seen_) return seen_->Keys.count(key) != 0;
    for (int recNo : unit_.GoodsRowsOf(TGtdTable::TechD, goods_.GoodsNo)) {
      if (recNo >= recNo_) break;
      if (!search_.FieldOf(recNo, "G441A").empty()) continue;
      if (Doc44RepeatKey([&](std::string_view field) { return search_.FieldOf(recNo, field); }) == key)
        return true;
    }
    return false;
  }

  // Step 3; false when the entry's check ends with it (a deferred document).
  bool CheckOrdinaryEntry() {
    const std::string number = Field("G442");
    if (!number.empty()) {
      const bool repeated = RepeatedEntry();
      if (seen_) seen_->Keys.insert(SameEntryKey());
      if (repeated) {
        const bool minor = In(code_, "02011,02099,10023") || (code_.size() == 5 && code_.substr(2, 3) == "999");
        rt_.CheckState.ObjectText = "44 ДТ"_w;
        AddError(rt_, "G442", 356, {}, nullptr, minor ? 2 : 0);
      }
    }
    if (IsDocCodeExpectedGTD(rt_, unit_, goods_, code_)) CheckDocCodeGTD(rt_, unit_, goods_);
    UseTable();
    if (info_.ListDeclaring && goods_.GoodsNo > 1 && !rt_.GTDSetup.ExpMainToLst) AddError(rt_, "G4401", 523);

    const bool pledge = AnsiUpperCase(number).find("ОБЯЗ"_w) != std::string::npos;
    if (Field("G44DD").empty() && !pledge) return true;
    if (!pledge) AddError(rt_, "G442", 289, "Обязуюсь предоставить до ________"_w);
    CheckRequiredBoxes(rt_, true, {"G44DD"}, 1, 0, nullptr);
    const std::string until = Field("G44DD");
    if (After(info_.DeclDate, until)) AddError(rt_, "G44DD", 156, AddDays(info_.DeclDate, 1));
    CheckEmptyBoxes(rt_, true, DeferredEmptyFields(), 2, 0, nullptr, {});
    return false;
  }

  // Step 4: a present document.
  void CheckPresentDocument() {
    CheckDocNumberGTD(rt_, unit_, goods_, code_);
    UseTable();
    CheckDocDateGTD(rt_, unit_, goods_, code_);
    UseTable();
    CheckContractTerm();
    CheckOneContract();
    CheckDocNameGTD(rt_, unit_, code_);
    UseTable();
    CheckDocValidityGTD(rt_, unit_, goods_, code_, In(code_, "01011,01092,10052,08012"));
    UseTable();
    CheckPreferencePaymentGTD(rt_, unit_, goods_, code_);
    UseTable();
    CheckTermDate();
    CheckTermKind();
    CheckOriginCountry();
    CheckProcessingCost();
    CheckArchiveDeclNumber();
    rt_.CheckState.ObjectText.clear();
  }

  void CheckContractTerm() {
    if (code_ != "03011" || goods_.GoodsNo != 1 || !IsValidDateText(info_.ContractTerm)) return;
    if (!DeclDatabaseOf(rt_).IsConnected(rt_) || rt_.settings.NotUseEd2Doc) return;
    UseTable();
    rt_.CheckState.ObjectText = "контракта"_w;
    if (After(info_.DeclDate, info_.ContractTerm)) {
      AddError(rt_, "G442", 201);
      return;
    }
    const int days = rt_.settings.MinSertDays;
    rt_.CheckState.ObjectText = IntToStr(days);
    if (After(AddDays(info_.DeclDate, days), info_.ContractTerm)) AddError(rt_, "G442", 207);
    rt_.CheckState.ObjectText.clear();
  }

  // One contract for all goods items: the entry of goods item 1 with the code.
  void CheckOneContract() {
    if (!In(code_, "03011,03031")) return;
    const TDocs44Search first(unit_, 1);
    const int recNo = first.Find(code_);
    UseTable();
    if (recNo == 0) return;
    const std::string number = first.FieldOf(recNo, "G442");
    const std::string date = first.FieldOf(recNo, "G443");
    if (number != Field("G442")) AddError(rt_, "G442", 731, number);
    if (date.empty()) return;
    const std::string own = Field("G443");
    if (own.empty())
      AddError(rt_, "G443", 1, date);
    else if (own != date)
      AddError(rt_, "G442", 101, date);
  }

  void CheckTermDate() {
    Log("G4492");
    if (In(code_, "10013,10015,10020,10041,10042")) {
      CheckRequiredBoxes(rt_, true, {"G4492"}, 1, 0, nullptr);
      const std::string term = Field("G4492");
      if (After(info_.DeclDate, term)) AddError(rt_, "G4492", 616);
    } else if (!In(code_, "10011,10012,10017,10018")) {
      CheckEmptyBoxes(rt_, true, {"G4492"}, 2, 0, nullptr, {});
    }
  }

  void CheckTermKind() {
    Log("G4493");
    const std::string kind = Field("G4493");
    if (In(code_, "10011,10012,10017,10018")) {
      std::string expected = "1";
      const std::string term = Field("G4492");
      const std::string dayAfter = AddDays(info_.DeclDate, 1);
      if (!term.empty() && IsValidDateText(term) && !After(info_.DeclDate, term)) {
        std::string reference = info_.DeclDate;
        if (In(info_.PrevProcedure, "53,23") && !goods_.PrevDocDate.empty()) reference = goods_.PrevDocDate;
        expected = DaysBetweenTexts(reference, term) <= 365 ? "1" : "2";
      } else if (!term.empty()) {
        AddError(rt_, "G4492", 705, dayAfter);
      } else {
        AddError(rt_, "G4492", 704, dayAfter);
      }
      if (kind.empty())
        AddError(rt_, "G4493", 1, expected);
      else if (!In(kind, "1,2") || kind != expected)
        AddError(rt_, "G4493", 101, expected);
    } else if (code_ == "08012") {
      if (!kind.empty() && kind != "11") AddError(rt_, "G4493", 101, "11");
    } else if (code_ == "10023" && goods_.FeatureCode == "010") {
      if (!kind.empty() && !In(kind, "41,42,43")) AddError(rt_, "G4493", 101, "41");
    } else if (code_ == "10023" && info_.Procedure == "60") {
      if (!kind.empty() && !In(kind, "21,22,30,31")) AddError(rt_, "G4493", 101);
    } else {
      CheckEmptyBoxes(rt_, true, {"G4493"}, 2, 0, nullptr, {});
    }
  }

  void CheckOriginCountry() {
    Log("G44SFCNTRY");
    const std::string country = Field("G44SFCNTRY");
    const std::string& origin = goods_.Origin.Code;
    if (In(code_, "060*,06999") && !country.empty()) {
      TRefCheckOptions options;
      const bool known = CheckRefValues(rt_, "Countrs.dbf", {"Alfa2"}, {BoxKey("G44SFCNTRY")}, {}, options);
      UseTable();
      if (!known || country == origin) return;
      if (origin == "EU" && ListMatch(country, rt_.settings.EuCountryCode, BlankCommaSemicolon())) return;
      rt_.CheckState.ObjectText = "документа о происхождении товара"_w;
      AddError(rt_, "G44SFCNTRY", 30, origin);
    } else if (country.empty() && In(code_, "06011,06013,06014,06016,06017,06018,06019")) {
      rt_.CheckState.ObjectText = "документа о происхождении товара"_w;
      AddError(rt_, "G44SFCNTRY", 722, origin);
    } else if (!In(code_, "060*,06999")) {
      CheckEmptyBoxes(rt_, true, {"G44SFCNTRY"}, 2, 0, nullptr, {});
    }
  }

  void CheckProcessingCost() {
    Log("G44STPER");
    if (code_ == "10014") {
      CheckRequiredBoxes(rt_, true, {"G44STPER"}, 1, 0, nullptr);
      if (!Field("G44STPER").empty()) CheckNumericBoxes(rt_, true, {"G44STPER"}, TNumericMode::AnyNumber, 8);
    } else {
      CheckEmptyBoxes(rt_, true, {"G44STPER"}, 2, 0, nullptr, {});
    }
  }

  // The declaration in which the archive's document was presented first.
  std::string ArchiveDeclNumber() {
    const std::string guid = GuidFromFileName(LinkFileName(Docs44TypedFieldGTD(unit_, "ED_ID")));
    if (guid.empty() || !IsGuidText(guid)) return {};
    std::string n = Trim(DeclDatabaseOf(rt_).GetDocsField(rt_, guid, "FirstDT"));
    UseTable();
    if (n.empty()) return {};
    // A text that names no box is tested as the value itself.
    if (!CheckDtNumber(rt_, false, n) || n == DeclNumberUnderCheck(unit_)) n.clear();
    UseTable();
    return n;
  }

  void CheckArchiveDeclNumber() {
    const std::string n = ArchiveDeclNumber();
    CheckPresentationSignGTD(rt_, unit_, goods_, code_, n);
    UseTable();
    Log("G442R");
    const std::string declared = Field("G442R");
    if (!n.empty()) {
      if (!declared.empty() && declared != n) {
        AddError(rt_, "G442R", 101, n);
      } else if (declared.empty()) {
        rt_.CheckState.ObjectText = n + "|номер ДТ"_w;
        AddError(rt_, "G442R", 604, n);
      }
    } else {
      CheckEmptyBoxes(rt_, true, {"G442R"}, 606, 0, nullptr, {});
    }
  }

  // Step 5: the link of the entry to an electronic document.
  void CheckElectronicLink() {
    UseTable();
    // A table of a format without the field links no document: the box is
    // not there to be filled, and nothing it names can be found.
    if (!table_->HasField("ED_ID")) return;
    const std::string link = Docs44TypedFieldGTD(unit_, "ED_ID");
    if (link.empty()) {
      CheckMissingLink();
      return;
    }
    std::string file;
    if (!LinkFileOf(link, file)) return;
    std::string number, date, kindName;
    const int outcome = CheckLinkedEd2Doc(rt_, file, code_, "G442", "G443", number, date, kindName);
    UseTable();
    if (outcome < 0) return;
    CheckParticipantKind(kindName);
    CheckArchiveIdOnce(file);
    CheckOneDocumentOnTwoEntries(file);
  }

  // The file-name part of ED_ID: the archive is asked for the document by it
  // (its extension names the document's type), and it keys the document's
  // line among the linked documents met; false (with a log line) for a link
  // that would lead out of the documents folder.
  bool LinkFileOf(const std::string& link, std::string& file) {
    if (!IsNameInsideFolder(link)) {
      rt_.WriteLog("Ссылка на электронный документ \""_w + link + "\" ведет за пределы папок проверки и не используется"_w);
      return false;
    }
    file = LinkFileName(link);
    return !file.empty();
  }

  void CheckParticipantKind(const std::string& kindName) {
    if (kindName.empty() || code_.empty()) return;
    const std::string role = Field("G441A");
    const auto require = [&](const char* expected) {
      if (code_ != expected) AddError(rt_, "G441", 639, expected);
    };
    if (role == "3" && kindName == "PASSPORT") {
      require("11001");
    } else if (role == "2" && kindName == "CUSTOMSREPRESCONTRACT") {
      require("11002");
    } else if (role == "4" && kindName == "LETTEROFATTORNEY") {
      const bool fromNov2019 = DateTextToYmd(info_.DeclDate) >= "20191110";
      const bool attorney = MatchesMask(AnsiUpperCase(MainHeaderFieldGTD(unit_, "G5443")), "*ДОВЕРЕННОСТЬ*"_w);
      require(fromNov2019 && attorney ? "11004" : "11003");
    } else {
      TRefCheckOptions options;
      options.Report = false;
      const bool listed = CheckRefValues(rt_, "D44SFOIV.DBF", {"KOD", "DocName"}, {LiteralKey(code_), LiteralKey(kindName)},
                                         info_.DeclDate, options);
      const bool missing = rt_.CheckState.RefInfo.RefMissing;
      UseTable();
      if (!listed && !(code_ == "10064" && kindName == "SALVAGE") && !missing) AddError(rt_, "G441", 639);
    }
  }

  void CheckArchiveIdOnce(const std::string& file) {
    std::string* entry = FindEd2SeenLine(rt_, file);
    if (entry && entry->find("|Arch") != std::string::npos) return;
    CheckArchDocId(rt_, true, file);
    UseTable();
    entry = FindEd2SeenLine(rt_, file);
    if (entry)
      *entry += "|Arch";
    else
      rt_.Ed2DocsSeen.push_back(file + "=|Arch");
  }

  void CheckOneDocumentOnTwoEntries(const std::string& file) {
    if (!Field("G441A").empty()) return;
    const std::string* entry = FindEd2SeenLine(rt_, file);
    if (!entry) return;
    const std::vector<std::string> parts = SplitText(*entry, "|");
    const int first = parts.size() > 1 ? static_cast<int>(StrToIntDef(parts[1], 0)) : 0;
    rt_.CheckState.ObjectText.clear();
    if (first > 0 && first != recNo_ && first <= table_->RecordCount()) {
      bool same = true;
      for (const char* field : {"G441", "G442", "G443", "G444"})
        same = same && search_.FieldOf(first, field) == FieldOfEntry(field);
      if (!same)
        rt_.CheckState.ObjectText =
            Doc44EntryText(search_.FieldOf(first, "G441"), search_.FieldOf(first, "G444"),
                           search_.FieldOf(first, "G442"), search_.FieldOf(first, "G443"));
    }
    UseTable();
    if (!rt_.CheckState.ObjectText.empty()) AddError(rt_, "G442", 601);
  }

  // A field of the entry's own record, read while another record is current.
  std::string FieldOfEntry(std::string_view field) { return search_.FieldOf(recNo_, field); }

  // Step 5.5: an entry without a link to an electronic document.
  void CheckMissingLink() {
    const std::string sign = Field("G4403");
    if (sign.empty() || sign == "2") {
      AddError(rt_, "G442", 609);
    } else if (sign == "0" && !In(code_, "07011,10011,10012,10013,10014,10015,10017,10018,10020,10041,10042") &&
               (info_.FormKind != "ЭД"_w || !In(code_, "01191,03031,0140?"))) {
      AddError(rt_, "G442", 609);
    }
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  TGtdTovar& goods_;
  TDocs44Seen* seen_;
  TDBFFile* table_;
  int recNo_;
  TDocs44Search search_;
  std::string code_;
};

}  // namespace

void CheckPresentedDocGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TDocs44Seen* seen) {
  TDBFFile* table = unit.Table(TGtdTable::TechD);
  if (!unit.Info || !table || !table->HasCurrentRecord()) return;
  TEntryCheck(rt, unit, goods, seen).Run();
}

}  // namespace ferian
