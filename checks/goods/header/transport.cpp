// The rows of the transport boxes of the goods declaration.
#include "checks/goods/header/transport.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/transportdocs.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/files/fileio.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/searchkey.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

// One walk over the rows of a box.
class TTransportWalk {
 public:
  // Dereferences the header info and the transport table, so both must exist before a walk is
  // built; CheckTransportTableGTD tests them first.
  TTransportWalk(TRuntime& rt, TGtdUnit& unit, std::string_view box)
      : rt_(rt), unit_(unit), info_(*unit.Info), box_(box), table_(*unit.Table(TGtdTable::Trans)),
        version_(GetEdVersionNumber(rt.EdVersion)) {}

  void Run() {
    rt_.CheckState.CurrentTable = &table_;
    const std::string caption = "Трансп. ср-ва (гр. "_w + box_ + ")";
    SetCheckLabel3(rt_, caption);
    rt_.WriteLog("Анализ таблицы "_w + ExtractFileName(table_.FileName()) + "(" + caption + "), записей "_w +
                 IntToStr(table_.RecordCount()));
    // The kinds depend on the table only: taken once per walk.
    if (box_ == "18" || box_ == "21") {
      // The kind of transport stands in the paired box: box 18 asks for the kind under box 26, box
      // 21 under box 25. Only an empty answer leads to the second call without a box.
      kind_ = GetTransportKinds(&table_, box_ == "18" ? "26" : "25");
      if (kind_.empty()) kind_ = GetTransportKinds(&table_, "");
    }
    for (int recNo = 1; recNo <= table_.RecordCount(); ++recNo) {
      // Records of other boxes are passed over before anything is counted, so row_ below is the
      // ordinal within the box and not the record number.
      if (!table_.GoToRecord(recNo) || Field("NGR") != box_) continue;
      rt_.CheckState.ObjectText.clear();
      if (box_ == "18" || box_ == "21")
        CheckNumberRow();
      else if (box_ == "25" || box_ == "26")
        CheckKindRow();
      else if (box_ == "29")
        CheckBorderOfficeRow();
      else if (box_ == "30")
        CheckLocationRow();
      ++row_;
      // The row checks may leave another table as the current one, so the record and the table are
      // set again; otherwise the user criteria would run against the wrong row.
      table_.GoToRecord(recNo);
      rt_.CheckState.CurrentTable = &table_;
      CheckUserErrors(rt_);
      StepCheckProgress(rt_, 1);
      if (PollAbort(rt_)) break;
    }
  }

 private:
  // A box of the row as its box value, in capitals, trimmed.
  std::string Field(std::string_view field) { return Trim(GetRowFieldValue(table_, field)); }
  // Used as a plain test: the callers add their own finding, with their own number and expected
  // value, when it returns false.
  bool Filled(std::string_view field) { return CheckRequiredBoxes(rt_, false, {field}, 1, 0, nullptr); }

  // An earlier row of the box holds the same value in the field: a set per
  // field of the values seen, filled as the walk goes in record order. The
  // search of the earlier rows finds a value in any letter case.
  bool IsDuplicate(std::string_view field) {
    // The test also registers the value, so it may be called once per row and field; a second call
    // for the same row would report the row as its own duplicate. Empty values are registered too,
    // so callers must know that the field is filled before they use the result.
    std::unordered_set<std::string>& seen = seen_[std::string(field)];
    return !seen.insert(SearchKey(table_.GetFieldText(field))).second;
  }

  void CheckNumberRow() {
    const std::string number = Field("NTRANS");
    // Kinds 71 and 72 are fixed lines: they need no vehicle number, and MTHTRANS must name the
    // type of line instead.
    const bool fixedLine = InListGTD(kind_, "71,72");
    const bool numberFilled = Filled("NTRANS");
    const bool duplicate = IsDuplicate("NTRANS");
    if (numberFilled && !fixedLine) {
      if (kind_ == "20") {
        rt_.CheckState.GoodsLabel = "Вагон № "_w + GetRowFieldValue(table_, "NTRANS");
        VerifyWagonNumber(rt_, true, "NTRANS");
        rt_.CheckState.GoodsLabel.clear();
      }
      // For ПВД and ПДЗ a number may repeat among the rows; CheckTrailers instead compares
      // ACTIVEID with the row's own number for these types.
      if (!InListGTD(info_.DeclType, "ПВД,ПДЗ"_w) && duplicate) {
        rt_.CheckState.ObjectText = "номера транспортного средства"_w;
        AddError(rt_, "NTRANS", 126);
      }
    }
    // A missing number is finding 1, except for exports of kind 10 or 40, where it is finding 0.
    if (!numberFilled && !fixedLine)
      AddError(rt_, "NTRANS", info_.Direction == "ЭК"_w && InListGTD(kind_, "10,40") ? 0 : 1);
    if (fixedLine) {
      const std::string extra = kind_ == "72" ? "4-линия электропередачи"_w
                                              : "1-газопровод, 2-нефтепровод, 3-нефтепродуктопровод"_w;
      // The line type must suit the kind: 72 takes only 4, and 71 takes 1, 2 or 3. Kind 71 with
      // type 4 therefore gives finding 101 with the permitted values as its text.
      const std::string line = Field("MTHTRANS");
      if (!Filled("MTHTRANS"))
        AddError(rt_, "MTHTRANS", 1, extra);
      else if ((kind_ == "72" && line != "4") || (kind_ == "71" && !InListGTD(line, "1,2,3")))
        AddError(rt_, "MTHTRANS", 101, extra);
    } else {
      CheckEmptyBoxes(rt_, true, {"MTHTRANS"}, 694, 0, nullptr, {});
    }
    CheckTrailers(number);
  }

  // The finding is placed on NTRANS even when the repeated number was read from a trailer field or
  // ACTIVEID; the object text quotes that number.
  void SameAsVehicle(std::string_view value) {
    rt_.CheckState.ObjectText = "номера транспортного средства "_w + std::string(value);
    AddError(rt_, "NTRANS", 126);
  }

  void CheckTrailers(const std::string& number) {
    const bool box21 = box_ == "21";
    // The version decides which fields hold the trailers: 5140 up to 5219 use NTRANS1 and NTRANS2,
    // other versions use ACTIVEID. So 5219 passes on to the part below, while 5220 is handled here
    // and returns.
    if (version_ < 5140 || version_ >= 5220) {
      if (box21) CheckEmptyBoxes(rt_, true, {"NTRANS1", "NTRANS2", "ACTIVEID"}, 687, 0, nullptr, {});
      // Only from the second row of the box on, and only for kinds 31 and 32, may ACTIVEID be
      // filled; the first row goes to the empty-box check.
      if (InListGTD(kind_, "31,32") && row_ != 1) {
        if (Filled("ACTIVEID") && InListGTD(info_.DeclType, "ПВД,ПДЗ"_w) && Field("ACTIVEID") == number)
          SameAsVehicle(number);
      } else {
        CheckEmptyBoxes(rt_, true, {"ACTIVEID"}, 2, 0, nullptr, {});
      }
      return;
    }
    if (!box21) {
      // The numbers compared and quoted as box values (a trailer field the
      // table lacks holds no number).
      const std::string first = Field("NTRANS1");
      if (Filled("NTRANS1") && first == number) SameAsVehicle(first);
      const std::string second = Field("NTRANS2");
      // The second trailer is compared with the vehicle and with the first trailer: vehicle A1
      // with trailers B2 and B2 gives one finding, quoting B2.
      if (Filled("NTRANS2") && (second == number || second == first)) SameAsVehicle(second);
    } else {
      CheckEmptyBoxes(rt_, true, {"NTRANS1", "NTRANS2"}, 687, 0, nullptr, {});
    }
    CheckEmptyBoxes(rt_, true, {"ACTIVEID"}, 2, 0, nullptr, {});
  }

  // Trailer texts of box 18: the first row of box 18 that gives one.
  bool Box18HasTrailer(bool& hasRows) {
    // This search runs inside the walk of Run over the same table, so the current record is saved
    // here and restored before returning.
    const int current = table_.RecNo();
    bool trailer = false;
    hasRows = false;
    for (int recNo = 1; recNo <= table_.RecordCount() && !trailer; ++recNo) {
      if (!table_.GoToRecord(recNo) || Field("NGR") != "18") continue;
      // Tells box 18 without rows from box 18 whose rows name no trailer; the caller compares
      // nothing in the first case.
      hasRows = true;
      const std::string text =
          version_ < 5220 ? Trim(Field("NTRANS1") + Field("NTRANS2")) : Field("Activeid");
      trailer = !text.empty();
    }
    table_.GoToRecord(current);
    return trailer;
  }

  void CheckKindRow() {
    if (box_ == "25" && row_ > 1) AddError(rt_, "NGR", 581);
    if (!CheckRequiredBoxes(rt_, true, {"VIDTRANS"}, 1, 0, nullptr)) return;
    if (!CheckRefValues(rt_, "transp.dbf", {"Code"}, {BoxKey("VIDTRANS")}, {}, TRefCheckOptions{})) return;
    rt_.CheckState.CurrentTable = &table_;
    const std::string kind = Field("VIDTRANS");
    std::string firstCode;
    // With this code on the first goods item, kind 72 is the only one accepted, in box 25 as well
    // as box 26, and the trailer comparison is skipped.
    if (FirstGoodsFieldGTD(unit_, "G33", firstCode) && firstCode == "2716000000") {
      if (kind != "72") AddError(rt_, "VIDTRANS", 101, "72");
      return;
    }
    if (box_ != "26") return;
    bool hasRows = false;
    const bool trailer = Box18HasTrailer(hasRows);
    if (!hasRows) return;
    // Kind 30 means no trailer, 31 and 32 mean one. Kind 30 with a trailer in box 18 gives 101
    // with 31 as the expected value; kind 31 without any gives 30.
    if (kind == "30" && trailer)
      AddError(rt_, "VIDTRANS", 101, "31");
    else if (InListGTD(kind, "31,32") && !trailer)
      AddError(rt_, "VIDTRANS", 101, "30");
  }

  // The transit declaration of box 44 that names the office, by its number.
  bool FindTransitDeclaration(const std::string& office, std::string& date) {
    return WalkDoc44NumbersGTD(unit_, "09013", [&](const std::string& number) {
      // The number begins with the office and "/": the office comes from the
      // document, so its characters are no mask.
      if (number.rfind(office + "/", 0) != 0) return false;
      date = GetDeclNumberDate(rt_, number);
      return true;
    });
  }

  // Looks for a 09013 document whatever its number, so that finding 627 arises when such documents
  // exist but none names the office, and not when there are none.
  bool HasTransitDeclaration() {
    TDBFFile* docs = unit_.Table(TGtdTable::TechD);
    return docs && docs->RecordCount() > 0 && docs->LocateValue("G441", "09013", false);
  }

  void CheckBorderOfficeRow() {
    if (!CheckRequiredBoxes(rt_, true, {"G29"}, 1, 0, nullptr)) return;
    const std::string office = Field("G29");
    const bool transit = info_.Direction == "ИМ"_w && info_.BorderTransit;
    std::string date;
    const bool transitFound = transit && FindTransitDeclaration(office, date);
    // The reference lookups below depend on this date, so the transit declaration is searched
    // first; the declaration's own date serves when no date was obtained from it.
    if (date.empty()) date = info_.DeclDate;
    rt_.CheckState.CurrentTable = &table_;
    // Stays the expected country when the office fails the reference check, so G291 is still
    // compared with a value.
    std::string country = "RU";
    if (CheckRefValues(rt_, "tam.dbf", {"Code"}, {BoxKey("G29")}, date, TRefCheckOptions{})) {
      country = Trim(GetRefFieldValue(rt_, "tam.dbf", {"Code"}, {LiteralKey(office)}, "STRANA2", date));
      const std::string name = UpperText(GetRefFieldValue(rt_, "tam.dbf", {"Code"}, {LiteralKey(office)}, "NAME100", date));
      rt_.CheckState.CurrentTable = &table_;
      // Characters six to eight being 000 mark such an office, as in 10702000. 10000010 has 010
      // there and so needs its own test. The length test comes first because substr would throw on
      // a text shorter than five characters.
      const bool house = (office.size() >= 8 && office.substr(5, 3) == "000") || office == "10000010" ||
                         office.rfind("124", 0) == 0 ||
                         name.find("ЦЕНТР ЭЛЕКТРОННОГО ДЕКЛАРИРОВАНИЯ"_w) != std::string::npos ||
                         name.find("ЭЛЕКТРОННАЯ ТАМОЖНЯ"_w) != std::string::npos;
      if (country == "RU" && house) {
        rt_.CheckState.ObjectText = office;
        AddError(rt_, "G29", 94);
      } else if (transit && !transitFound && HasTransitDeclaration()) {
        rt_.CheckState.CurrentTable = &table_;
        rt_.CheckState.ObjectText = office;
        AddError(rt_, "G29", 627);
      }
    }
    rt_.CheckState.CurrentTable = &table_;
    // Clears the office code so that the G291 findings below do not carry it as their object.
    rt_.CheckState.ObjectText.clear();
    if (!Filled("G291"))
      AddError(rt_, "G291", 1, country);
    else if (Field("G291") != country)
      AddError(rt_, "G291", 101, country);
    if (IsDuplicate("G29")) {
      rt_.CheckState.ObjectText = "кода таможни в гр.29"_w;
      AddError(rt_, "G29", 126);
    }
  }

  void CheckLocationRow() {
    // The result is not used: the number is required even when the kind fails the reference check.
    CheckRefValues(rt_, "transp.dbf", {"Code"}, {BoxKey("VIDTRANS")}, {}, TRefCheckOptions{});
    rt_.CheckState.CurrentTable = &table_;
    CheckRequiredBoxes(rt_, true, {"NTRANS"}, 1, 0, nullptr);
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  std::string box_;
  TDBFFile& table_;
  int version_;
  std::string kind_;
  int row_ = 1;
  // Lives as long as one walk, so duplicates are found within one box; the same number in boxes 18
  // and 21 is no duplicate.
  std::unordered_map<std::string, std::unordered_set<std::string>> seen_;
};

// Puts the header table back as the table under check on every way out.
class THeaderBack {
 public:
  THeaderBack(TRuntime& rt, TGtdUnit& unit) : rt_(rt), unit_(unit) {}
  ~THeaderBack() {
    rt_.CheckState.CurrentTable = unit_.Table(TGtdTable::Header);
    SetCheckLabel3(rt_, "Основные сведения"_w);
  }
  // A copy would run the restoring destructor a second time, possibly in the middle of a walk.
  THeaderBack(const THeaderBack&) = delete;
  THeaderBack& operator=(const THeaderBack&) = delete;

 private:
  TRuntime& rt_;
  TGtdUnit& unit_;
};

}  // namespace

void CheckTransportTableGTD(TRuntime& rt, TGtdUnit& unit, std::string_view box) {
  if (!unit.Table(TGtdTable::Trans) || !unit.Info) return;
  // Must be created before the walk starts, so that its destructor runs after the walk, also when
  // an exception leaves it.
  THeaderBack back(rt, unit);
  TTransportWalk(rt, unit, box).Run();
}

}  // namespace ferian
