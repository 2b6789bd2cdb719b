// Box 44 of a goods item in three stages: the documents the declaration's
// situation requires, the documents the goods item's required-document list
// names (the tariff measures, box 36), and every entry of the item on its own.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/checkstate.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

using docs44::In;

// The kind of document of a code in the reference of document kinds.
std::string KindName(TRuntime& rt, const TGtdInfo& info, std::string_view code) {
  return GetRefFieldValue(rt, "Doc_44.Dbf", {"Cod5"}, {LiteralKey(code)}, "Vid", info.DeclDate);
}

// The code pattern of a required document with the codes that stand for it.
std::string CodePatternOf(const std::string& code) {
  if (code == "01191") return code + ",0140?";
  if (MatchesMask(code, "0140?")) return code + ",01191";
  if (code == "01206") return code + ",01411";
  if (code == "01411") return code + ",01206";
  return code;
}

// The payment codes of a payment kind (1 fees, 2 duty, 3 excise, 4 VAT).
std::string PaymentCodesOf(const TGtdInfo& info, int kind) {
  switch (kind) {
    case 1: return "1010";
    case 2: return info.Direction == "ИМ"_w ? kImportDutyPaymentCodes : kExportDutyPaymentCodes;
    case 3: return kExcisePaymentCodes;
    case 4: return "5010";
    default: return {};
  }
}

std::string PaymentSuffixOf(int kind) {
  switch (kind) {
    case 1: return " в подтверждение льгот по сборам"_w;
    case 2: return " в подтверждение льгот по пошлине"_w;
    case 3: return " в подтверждение льгот по акцизу"_w;
    case 4: return " в подтверждение льгот по НДС"_w;
    default: return {};
  }
}

class TRequiredDocs {
 public:
  TRequiredDocs(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods)
      : rt_(rt), unit_(unit), info_(*unit.Info), goods_(goods), search_(unit, goods.GoodsNo) {}

  void Run() {
    for (TDoc44& doc : goods_.Docs44) CheckDocument(doc);
    CheckMilitaryLicence();
  }

 private:
  bool SanEp() const { return rt_.GTDSetup.SanEpCheckSert; }

  void CheckDocument(TDoc44& doc) {
    if (doc.State == 0) return;
    if (info_.Procedure == "96" && MatchesMask(doc.Code, "01???") && doc.Code != "01271") return;
    if (Present(doc)) return;
    Report(doc);
  }

  bool Present(const TDoc44& doc) {
    const std::string codes = CodePatternOf(doc.Code);
    const std::string payments = PaymentCodesOf(info_, doc.Key);
    if (payments.empty()) {
      if (search_.Has(codes, kDocs44BothLists)) return true;
    } else if (search_.Has(codes, kDocs44BothLists, "G440", payments) ||
               search_.Has(codes, kDocs44CodeList, "G440", "")) {
      return true;
    }
    const std::string& code = doc.Code;
    if (In(code, "01191,0140?"))
      return In(goods_.FeatureCode, "002,003,004,031,032,061,064,066,067") ||
             search_.Has("01416,01419,01420", kDocs44CodeList);
    if (code == "06011" && goods_.PreferenceCode.size() >= 4)
      return goods_.PreferenceCode.substr(2, 2) == "ОО"_w;
    if ((code == "01205" && SanEp()) || In(code, "01206,01411")) return search_.Has("01191,0140?", kDocs44CodeList);
    if (In(code, "01011,01151,01251"))
      return search_.Has("01011,01151,01251,01161,01021,01041,01091,01095,01153,01999", kDocs44CodeList);
    return info_.Direction == "ЭК"_w && code == "01207";
  }

  void Report(TDoc44& doc) {
    const std::string& code = doc.Code;
    const std::vector<std::string> codes = SplitText(code, ",");
    const std::string firstCode = codes.empty() ? code : Trim(codes[0]);
    std::string name, secondCode, secondName;
    if (!doc.Text2.empty() && (code.rfind("070", 0) == 0 || code.rfind("05", 0) == 0)) {
      if (code.rfind("070", 0) == 0 && doc.Text2.size() == 2) {
        name = GetRefFieldValue(rt_, "Doc_44.Dbf", {"Cod5", "Kod2"}, {LiteralKey("07011"), LiteralKey(doc.Text2)}, "Vid",
                                info_.DeclDate);
      } else {
        name = doc.Text2;
        doc.Text2.clear();
      }
    }
    if (name.empty()) {
      if (In(code, "01191,0140?")) {
        name = "Документ подтверждения соответствия тех.регламентам"_w;
      } else if (code.find('?') != std::string::npos) {
        name = KindName(rt_, info_, code.substr(0, 2));
      } else {
        name = KindName(rt_, info_, firstCode);
        if (codes.size() >= 2) {
          secondCode = Trim(codes[1]);
          secondName = KindName(rt_, info_, secondCode);
        }
      }
    }
    std::string message = firstCode + " " + name;
    if (!secondName.empty()) message += "/" + secondCode + " " + secondName;
    message = Trim(message + " " + doc.Text2);

    std::uint8_t level = 0;
    if ((code == "01205" && SanEp()) || In(code, "01206,01411")) {
      if (FindDoc44(goods_.Docs44, "01191,0140?", kDoc44Needed, 0)) level = 2;
    } else if (code == "01011") {
      if (goods_.QuotaState == 0 || (GoodsField("G39").empty() && GoodsField("G392").empty())) level = 2;
    } else if (code == "04111") {
      level = 2;
    }
    TRecordKeeper keep(UseItemRecord());
    GoToItemRecord();
    rt_.CheckState.ObjectText = Trim("необходимый документ "_w + PaymentSuffixOf(doc.Key));
    AddError(rt_, "44", doc.State == 2 && level < 2 ? 205 : 284, message, CopyOrder(doc.Order), level);
  }

  // A missing document is a finding of the goods item's box 44: it stands on
  // the item's own first box-44 row (the row the walk before left current
  // may be another item's, and which one depends on the table's record
  // order), and on the item's record of the goods table when the item has no
  // box-44 row. The table is made the table under check and returned for the
  // caller's keeper; the record is made current by GoToItemRecord.
  TDBFFile* UseItemRecord() {
    TDBFFile* docs = unit_.Table(TGtdTable::TechD);
    if (docs && !unit_.GoodsRowsOf(TGtdTable::TechD, goods_.GoodsNo).empty()) {
      rt_.CheckState.CurrentTable = docs;
      return docs;
    }
    TDBFFile* goodsTable = unit_.Table(TGtdTable::Tovar);
    if (!goodsTable) return nullptr;
    rt_.CheckState.CurrentTable = goodsTable;
    return goodsTable;
  }
  void GoToItemRecord() {
    TDBFFile* docs = unit_.Table(TGtdTable::TechD);
    const std::span<const int> rows = unit_.GoodsRowsOf(TGtdTable::TechD, goods_.GoodsNo);
    if (docs && !rows.empty()) {
      docs->GoToRecord(rows.front());
    } else if (TDBFFile* goodsTable = unit_.Table(TGtdTable::Tovar)) {
      goodsTable->GoToRecord(goods_.GoodsNo);
    }
  }

  // A box of the goods item's record in the goods table, as its box value.
  std::string GoodsField(std::string_view field) {
    TDBFFile* goodsTable = unit_.Table(TGtdTable::Tovar);
    if (!goodsTable) return {};
    TRecordKeeper keep(goodsTable);
    if (!goodsTable->GoToRecord(goods_.GoodsNo)) return {};
    return Trim(GetRowFieldValue(*goodsTable, field));
  }

  // The licence of military goods ("01163") that the setting LicMil1 asks for.
  void CheckMilitaryLicence() {
    const TDoc44* licence = FindDoc44(goods_.Docs44, "01161", kDoc44AnyState, 0);
    if (!licence || licence->State != 0 || (rt_.GTDSetup.LicMil1 & 2) == 0) return;
    if (search_.Has("01163")) return;
    TRecordKeeper keep(UseItemRecord());
    GoToItemRecord();
    rt_.CheckState.ObjectText = "необходимый документ"_w;
    AddError(rt_, "44", 205, Trim("01163 " + KindName(rt_, info_, "01163")));
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  TGtdTovar& goods_;
  TDocs44Search search_;
};

}  // namespace

void CheckPresentedDocsGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods) {
  TDBFFile* table = unit.Table(TGtdTable::TechD);
  if (!unit.Info || !table) return;
  const std::string_view title = " Представленные документы"_w;
  // The table is announced (its path in the log) before the documents the
  // situation asks for are looked for.
  AnnounceGoodsTableGTD(rt, unit, TGtdTable::TechD, goods.GoodsNo, title);
  {
    TCheckStateKeeper keep(rt.CheckState);
    TRecordKeeper keepDocs(table);
    rt.CheckState.CurrentTable = table;
    // The situation of a declaration by list is checked on its first goods item.
    if (goods.GoodsNo == 1 || !unit.Info->ListDeclaring) CheckSituationDocsGTD(rt, unit, goods);
    rt.CheckState.CurrentTable = table;
    TRequiredDocs(rt, unit, goods).Run();
    rt.CheckState.ObjectText.clear();
  }
  // Every entry of the goods item, in record order.
  TDocs44Seen seen;
  WalkGoodsTableGTD(rt, unit, TGtdTable::TechD, goods.GoodsNo, title,
                    [&](TDBFFile&, int) {
                      CheckPresentedDocGTD(rt, unit, goods, &seen);
                      return TGoodsRowOutcome::Examined;
                    },
                    {.Announced = true});
}

void CheckPresentedDocsPassGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo) {
  if (!unit.Info) return;
  if (TGtdTovar* goods = unit.Info->GoodsItem(goodsNo)) CheckPresentedDocsGTD(rt, unit, *goods);
}

}  // namespace ferian
