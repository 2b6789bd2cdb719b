// Box 54 of the goods declaration: the person who filled the declaration.
// The customs representative with its taxpayer numbers and its contract with
// the declarant, the filler's name, phones and position, the document of the
// filler's authority and the identity document, the date of signing; the
// documents of the box are linked to the electronic documents that box 44
// names by their role (G441A).
#include <string>
#include <vector>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checklib/goods/participants.h"
#include "checklib/numbers/numbercheck.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/header/paymentboxes.h"
#include "checks/other/ed2check.h"
#include "checks/other/ed2lookup.h"
#include "core/dbf/dbf.h"
#include "core/documents/xmldoc.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refdb.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

// The format version from which the representative's taxpayer numbers are
// no longer part of box 54.
constexpr int kVersionWithoutRepNumbers = 5150;

// The date a is later than the date b; false when either is no date.
bool IsLaterDate(std::string_view a, std::string_view b) {
  if (!IsValidDateText(a) || !IsValidDateText(b)) return false;
  return DateTextToYmd(a) > DateTextToYmd(b);
}

class TBox54 {
 public:
  TBox54(TRuntime& rt, TGtdUnit& unit)
      : rt_(rt), unit_(unit), info_(*unit.Info), oldFormat_(GetEdVersionNumber(rt.EdVersion) < kVersionWithoutRepNumbers),
        followLinks_(rt.GTDSetup.SqlMode && !rt.settings.NotUseEd2Doc) {}

  void Run() {
    UseHeaderGTD(rt_, unit_);
    CheckRepresentative();
    CheckFiller();
    DecideOtherPersonAndAuthority();
    if (authority_)
      CheckAuthorityDocument();
    else
      CheckEmptyBoxes(rt_, true, {"G5446"}, 2, 0, nullptr, {});
    CheckIdentity();
    CheckSigningDate();
    if (rt_.log.IsOn()) rt_.WriteLog(LogNowText(rt_) + " Графа 54 Ok"_w);
  }

 private:
  // The value of a header field, trimmed and upper-cased; empty for a field
  // the table lacks.
  std::string F(std::string_view field) const {
    TDBFFile* header = unit_.Table(TGtdTable::Header);
    if (!header) return {};
    return Trim(header->GetFieldText(field, true));
  }
  bool Filled(std::string_view field) { return CheckRequiredBoxes(rt_, false, {field}, 1, 0, nullptr); }
  bool Required(std::string_view field) { return CheckRequiredBoxes(rt_, true, {field}, 1, 0, nullptr); }

  // The boxes of the contract with the declarant, with the representative's
  // numbers in the older formats.
  TBoxList ContractBoxes(bool withLicence) const {
    TBoxList boxes;
    if (withLicence) boxes.push_back("G541");
    boxes.insert(boxes.end(), {"G5411", "G5411D"});
    if (oldFormat_) boxes.insert(boxes.end(), {"G541_INN", "G541_KPP"});
    return boxes;
  }

  // ---- step 1: the customs representative ----

  void CheckRepresentative() {
    const bool russian = F("G1431") == "RU";
    if (!CheckRequiredBoxes(rt_, !russian, {"G541"}, 1, 0, nullptr)) {
      if (russian)
        CheckEmptyBoxes(rt_, true, ContractBoxes(false), 200, 0, nullptr, kClearValue);
      else
        CheckRequiredBoxes(rt_, true, ContractBoxes(false), 1, 0, nullptr);
      return;
    }
    CheckRepresentativeCertificate(rt_, true, "G541");
    ReadLicence();
    if (oldFormat_) {
      CheckRepresentativeInn();
      CheckRepresentativeKpp();
    }
    // The representative is the declarant itself: nothing of a contract.
    if (!expectedInn_.empty() && expectedInn_ == F("G141")) {
      CheckEmptyBoxes(rt_, true, ContractBoxes(true), 200, 0, nullptr, kClearValue);
      return;
    }
    CheckContract();
  }

  // The licence (G541 before the first "/") in the register of customs
  // representatives: its taxpayer numbers become the expected ones.
  void ReadLicence() {
    const std::string g541 = F("G541");
    const std::string licence = Trim(g541.substr(0, g541.find('/')));
    const std::vector<std::string> fields = {"BKTLIC", "ST"};
    const TRefKeys values = {LiteralKey(licence), LiteralKey("RU")};
    TRefCheckOptions valid;
    valid.Report = false;
    valid.ValidityRequired = true;
    if (CheckRefValues(rt_, "Tampred.dbf", fields, values, info_.DeclDate, valid)) {
      expectedInn_ = Trim(GetRefFieldValue(rt_, "Tampred.dbf", fields, values, "BROKINN", info_.DeclDate));
      expectedKpp_ = Trim(GetRefFieldValue(rt_, "Tampred.dbf", fields, values, "BROKKPP", info_.DeclDate));
      return;
    }
    const TRefInfo& found = rt_.CheckState.RefInfo;
    if (found.RefMissing) return;
    // Not valid on the declaration's date, or not there at all.
    const bool expired = found.RowFound;
    rt_.CheckState.ObjectText.clear();
    AddError(rt_, "G541", expired ? 394 : 4, {}, nullptr, 2);
  }

  void CheckRepresentativeInn() {
    const std::string inn = F("G541_INN");
    if (inn.empty()) {
      AddError(rt_, "G541_INN", 1, expectedInn_);
    } else if (!AllDigits(inn)) {
      AddError(rt_, "G541_INN", 8, expectedInn_);
    } else if (!expectedInn_.empty() && inn != expectedInn_) {
      AddError(rt_, "G541_INN", 5, expectedInn_);
    } else if (inn.size() == 10 || inn.size() == 12) {
      CheckInn(rt_, true, "G541_INN");
    } else if (inn.size() != 11) {
      AddError(rt_, "G541_INN", 111);
    }
  }

  void CheckRepresentativeKpp() {
    const std::string kpp = F("G541_KPP");
    if (kpp.empty()) {
      AddError(rt_, "G541_KPP", 1, expectedKpp_);
    } else if (!AllDigits(kpp)) {
      AddError(rt_, "G541_KPP", 8, expectedKpp_);
    } else if (kpp.size() != 9) {
      AddError(rt_, "G541_KPP", 115);
    } else if (!CheckRefValues(rt_, "sono.dbf", {"CODE"}, {LiteralKey(kpp.substr(0, 4))}, {}, TRefCheckOptions{false}) &&
               !rt_.CheckState.RefInfo.RefMissing) {
      AddError(rt_, "G541_KPP", 110, {}, nullptr, 2);
    }
  }

  void CheckContract() {
    CheckContractNumber();
    CheckContractDate();
  }

  void CheckContractNumber() {
    if (Filled("G5411")) {
      const std::string number = F("G5411");
      std::string label = "Договор с декларантом "_w + number;
      if (Filled("G5411D")) label += " От "_w + F("G5411D");
      FollowLink({"2", "G5411", "G5411", "G5411D", "Договор представителя "_w}, label);
      if (!info_.RepContractNumber.empty() && number != AnsiUpperCase(Trim(info_.RepContractNumber)))
        AddError(rt_, "G5411", 5, info_.RepContractNumber);
    } else {
      AddError(rt_, "G5411", 1, info_.RepContractNumber);
    }
  }

  void CheckContractDate() {
    if (Filled("G5411D")) {
      std::string date;
      const bool isDate = NormalizeDateText(F("G5411D"), date);
      if (!info_.RepContractDate.empty() && (!isDate || date != info_.RepContractDate)) {
        AddError(rt_, "G5411D", 5, info_.RepContractDate);
      } else if (IsLaterDate(F("G5411D"), info_.DeclDate)) {
        AddError(rt_, "G5411D", 157, info_.DeclDate);
      }
    } else {
      AddError(rt_, "G5411D", 1, info_.RepContractDate);
    }
  }

  // A document of the box must be named by a box-44 entry of its role; with
  // the declaration database in use its electronic document is checked, and
  // its archive identifier once per run.
  // A document of box 54: its role in box 44 (G441A), the box the findings
  // go to, the number and date boxes of the box and the object text.
  struct TLinkedDoc {
    const char* Role;
    const char* Box;
    const char* NumberBoxes;
    const char* DateBox;
    const char* Text;
  };

  // The entry is what the box needs; its document is named by the file name
  // of ed_id alone, so a folder written before the name is neither refused
  // nor followed.
  void FollowLink(const TLinkedDoc& doc, const std::string& label) {
    const TLinkedEdEntry entry = LinkedEdEntryGTD(unit_, doc.Role);
    UseHeaderGTD(rt_, unit_);
    if (!entry.Found || entry.EdId.empty()) {
      rt_.CheckState.ObjectText = doc.Text;
      AddError(rt_, doc.Box, 609);
      return;
    }
    if (!followLinks_) return;
    const std::string file = ExtractFileName(entry.EdId);
    if (file.empty() || file == "." || file == "..") {
      rt_.WriteLog("Ссылка на электронный документ \""_w + entry.EdId + "\" не называет файла и не используется"_w);
      return;
    }
    rt_.CheckState.GoodsLabel = label;
    std::string name, date, number;
    CheckLinkedEd2Doc(rt_, file, entry.DocCode, doc.NumberBoxes, doc.DateBox, number, date, name);
    UseHeaderGTD(rt_, unit_);
    rt_.CheckState.GoodsLabel.clear();
    rt_.CheckState.ObjectText = doc.Text;
    CheckArchiveOnce(file, doc.Box);
    rt_.CheckState.ObjectText.clear();
  }

  // The archive mark list holds one entry per electronic document, named by
  // the file name its links give, as box 44 names it; "|Arch" in its value
  // marks the archive identifier as checked, so that a document linked from
  // both boxes has it checked once.
  void CheckArchiveOnce(const std::string& file, std::string_view box) {
    std::string* entry = FindEd2SeenLine(rt_, file);
    if (entry && entry->find("|Arch") != std::string::npos) return;
    const int code = CheckArchDocId(rt_, false, file);
    if (code != 0) AddError(rt_, box, code, {}, nullptr, 0, GuidFromFileName(file));
    entry = FindEd2SeenLine(rt_, file);
    if (entry)
      *entry += "|Arch";
    else
      rt_.Ed2DocsSeen.push_back(file + "=|Arch");
  }

  // ---- step 2: the filler ----

  void CheckFiller() {
    DeclDatabaseOf(rt_).CheckCertName(rt_, "G5441", "G5441NM", "G5441MDNM", nullptr);
    UseHeaderGTD(rt_, unit_);
    // Any word with "ДО" after a full number is its extension, digits or not.
    if (Required("G5442") && rt_.GTDSetup.NormPhoneNums && !PhoneListValid(F("G5442"), TPhoneExtension::AnyWord))
      AddError(rt_, "G5442", 404);
  }

  // ---- step 3: someone else than the declarant, and the authority ----

  void DecideOtherPersonAndAuthority() {
    if (IsPersonParticipant("14", unit_.Table(TGtdTable::Header))) {
      if (Filled("G14822")) {
        otherPerson_ = F("G54522") != F("G14822");
      } else {
        const std::string name = Trim(F("G5441") + " " + F("G5441NM") + " " + F("G5441MDNM"));
        const std::string declarant = F("G142");
        const std::string tail = declarant.size() > name.size() ? declarant.substr(declarant.size() - name.size()) : declarant;
        otherPerson_ = name != tail;
      }
      authority_ = otherPerson_ || Filled("G5443") || Filled("G5444") || Filled("G5445");
    } else {
      otherPerson_ = authority_ = true;
    }
    if (!otherPerson_) return;
    Required("G5447");
    // A director acting on the charter is no one else than the declarant.
    otherPerson_ = !IsDirectorOnCharter(F("G5447"), F("G5443"));
  }

  // ---- step 4: the document of the filler's authority ----

  void CheckAuthorityDocument() {
    if (Required("G5444")) {
      std::string label = F("G5443") + " " + F("G5444");
      if (Filled("G5445")) label += " От "_w + F("G5445");
      FollowLink({"4", "G5444", "G5444", "G5445", "подтв. полномочия "_w}, label);
    }
    Required("G5443");
    if (Required("G5445") && IsLaterDate(F("G5445"), info_.DeclDate)) AddError(rt_, "G5445", 157, info_.DeclDate);
    if (otherPerson_) Required("G5446");
    if (Filled("G5446") && IsLaterDate(info_.DeclDate, F("G5446"))) {
      rt_.CheckState.ObjectText = "документа подтв. полномочия"_w;
      AddError(rt_, "G5446", 201, info_.DeclDate);
    }
    if (Filled("G5445") && Filled("G5446") && IsLaterDate(F("G5445"), F("G5446"))) AddError(rt_, "G5446", 203);
  }

  // ---- step 5: the identity document ----

  void CheckIdentity() {
    const int hide = rt_.GTDSetup.HidePassport;
    if ((hide == 1 || hide == 2) && CompareDateTexts(info_.DeclDate, "01.02.2020", TDateOrder::GreaterOrEqual)) {
      CheckEmptyBoxes(rt_, true, {"G5451", "G5451A", "G54521", "G54522", "G54523", "G5453"}, 2, 0, nullptr, {});
      return;
    }
    CheckIdentityDocument(rt_, {"G5451", "G5451A", "G54521", "G54522", "G54523", "G5453", "G54532"}, info_.DeclDate);
    UseHeaderGTD(rt_, unit_);
    if (!Filled("G54522")) return;
    std::string label = F("G5451A") + " " + F("G54521") + " " + F("G54522");
    if (Filled("G5453")) label += " От "_w + F("G5453");
    FollowLink({"3", "G54522", "G54521+G54522", "G5453", "удостоверение личности "_w}, label);
  }

  // ---- step 6: the date of signing ----

  void CheckSigningDate() {
    if (!Filled("G542")) {
      AddError(rt_, "G542", 1, info_.DeclDate);
    } else if (DateTextToYmd(F("G542")) != DateTextToYmd(info_.DeclDate)) {
      AddError(rt_, "G542", 141, info_.DeclDate);
    }
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  const bool oldFormat_;
  const bool followLinks_;
  std::string expectedInn_;
  std::string expectedKpp_;
  bool otherPerson_ = true;
  bool authority_ = true;
};

}  // namespace

TLinkedEdEntry LinkedEdEntryGTD(TGtdUnit& unit, std::string_view role) {
  TLinkedEdEntry entry;
  TDBFFile* entries = unit.Table(TGtdTable::TechD);
  if (!entries) return entry;
  for (int recNo = 1; recNo <= entries->RecordCount(); ++recNo) {
    if (!entries->GoToRecord(recNo) || Trim(GetRowFieldValue(*entries, "G441A")) != role) continue;
    entry.Found = true;
    entry.DocCode = Trim(GetRowFieldValue(*entries, "G441"));
    entry.EdId = Trim(entries->GetFieldText("ED_ID"));
    break;
  }
  return entry;
}

std::string LinkedEdFileGTD(TRuntime& rt, TGtdUnit& unit, std::string_view role, std::string* docCode) {
  const TLinkedEdEntry entry = LinkedEdEntryGTD(unit, role);
  if (docCode) *docCode = entry.DocCode;
  const std::string& edId = entry.EdId;
  if (edId.empty()) return {};
  if (!IsNameInsideFolder(edId)) {
    rt.WriteLog("Ссылка на электронный документ \""_w + edId + "\" ведет за пределы папок проверки и не используется"_w);
    return {};
  }
  const std::size_t slash = edId.find_last_of("/\\");
  return slash == std::string::npos ? edId : edId.substr(slash + 1);
}

void CheckBox54GTD(TRuntime& rt, TGtdUnit& unit) { TBox54(rt, unit).Run(); }

}  // namespace ferian
