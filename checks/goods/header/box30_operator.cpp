// Box 30 of the goods declaration, the place of an authorised economic
// operator (kind "60"): the operator's certificate in G301 against the
// register UEO.DBF, its start date, and the operator fields of the box.
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/box30.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

constexpr std::string_view kRegister = "UEO.DBF";

class TOperatorPlace {
 public:
  TOperatorPlace(TRuntime& rt, TGtdUnit& unit) : rt_(rt), unit_(unit), info_(*unit.Info) {}

  void Run() {
    UseHeaderGTD(rt_, unit_);
    const std::string certificate = HeaderFieldGTD(rt_, "G301");
    const TCharSet slash("/");
    key_ = GetWordAt(1, certificate, slash, TWordDelims::Strip) +
           GetWordAt(2, certificate, slash, TWordDelims::Strip);
    inn_ = HeaderFieldGTD(rt_, "G141");
    const std::string active =
        DeclarantRegisterValueGTD(rt_, unit_, kRegister, {"STATUS"}, {Valid()}, "NLIC", info_.DeclDate);
    const std::string operatorNumber = OperatorNumber();
    UseHeaderGTD(rt_, unit_);
    const bool filled = IsCurrentFieldFilledGTD(rt_, "G301");
    if (!filled) AddError(rt_, "G301", 1, operatorNumber.empty() ? active : operatorNumber);

    std::string start;
    if (!operatorNumber.empty()) {
      if (filled && certificate != operatorNumber) AddError(rt_, "G301", 362, operatorNumber);
      start = Register({"NLIC", "STATUS"}, {LiteralKey(key_), Valid()}, "D_BEGIN", info_.DeclDate);
      if (start.empty()) start = Register({"NLIC"}, {LiteralKey(key_)}, "D_BEGIN", {});
    } else if (!active.empty()) {
      start = DeclarantRegisterValueGTD(rt_, unit_, kRegister, {"STATUS", "NLIC"}, {Valid(), LiteralKey(key_)},
                                        "D_BEGIN", info_.DeclDate);
      const bool ownRow = rt_.CheckState.RefInfo.RowFound && !rt_.CheckState.RefInfo.OutOfValidity;
      if (key_ != active && !ownRow) {
        UseHeaderGTD(rt_, unit_);
        AddError(rt_, "G301", 101, active);
      }
      if (!ownRow) start = Register({"NLIC"}, {LiteralKey(active)}, "D_BEGIN", {});
    } else {
      start = CheckHolder();
    }
    UseHeaderGTD(rt_, unit_);
    CheckStartDate(start);
    CheckOperatorFields();
  }

 private:
  static TRefKey Valid() { return LiteralKey("ДЕЙСТВУЕТ"_w); }

  std::string Register(const std::vector<std::string>& fields, const TRefKeys& values,
                       std::string_view column, std::string_view date) {
    return Trim(GetRefFieldValue(rt_, kRegister, fields, values, column, date));
  }

  // The declarant's certificate: AEONUM of the header, else the number of a
  // box-44 document 09011.
  std::string OperatorNumber() {
    const std::string number = HeaderFieldGTD(rt_, "AEONUM");
    if (!number.empty()) return number;
    return FirstDoc44NumberGTD(unit_, "09011");
  }

  // Neither the declarant's number nor an active certificate: the holder of
  // the certificate in G301. Its start date, empty when not known.
  std::string CheckHolder() {
    const std::string holder = Register({"NLIC"}, {LiteralKey(key_)}, "INN", {});
    UseHeaderGTD(rt_, unit_);
    if (holder.empty()) {
      AddError(rt_, "G301", 4);
      return {};
    }
    if (holder == inn_) {
      const std::string status = Register({"NLIC"}, {LiteralKey(key_)}, "STATUS", {});
      UseHeaderGTD(rt_, unit_);
      // The status is read in capitals (a register served by the database
      // keeps it as typed).
      if (!status.empty() && UpperText(status) != "ДЕЙСТВУЕТ"_w) {
        rt_.CheckState.ObjectText = status;
        AddError(rt_, "G301", 396);
      }
    } else {
      rt_.CheckState.ObjectText = "свидетельства УЭО|"_w + holder;
      AddError(rt_, "G301", 193);
    }
    return Register({"NLIC"}, {LiteralKey(key_)}, "D_BEGIN", {});
  }

  void CheckStartDate(const std::string& start) {
    if (!IsValidDateText(start)) return;
    if (IsLaterThanDeclDateGTD(start, info_.DeclDate)) AddError(rt_, "G301", 151);
    if (IsCurrentFieldFilledGTD(rt_, "G3011") &&
        DateTextToYmd(HeaderFieldGTD(rt_, "G3011")) != DateTextToYmd(start))
      AddError(rt_, "G3011", 101, start);
  }

  // The operator fields of the box.
  // A field the header lacks (an older format) has nothing of it to check.
  void CheckOperatorFields() {
    // The owner's kind is reported on the field that holds it.
    CheckAeoHolderFieldsGTD(rt_, "G30AEOOWN", "G30AEOCNTR", "G30AEOKIND");
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  std::string key_;
  std::string inn_;
};

}  // namespace

void CheckOperatorPlaceBox30GTD(TRuntime& rt, TGtdUnit& unit) {
  TOperatorPlace(rt, unit).Run();
}

}  // namespace ferian
