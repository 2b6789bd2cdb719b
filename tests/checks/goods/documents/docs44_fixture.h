// A goods declaration whose box-44 records are checked: the box-44 table,
// the transport, payment and goods tables, the references of box 44 (kinds
// of documents, customs offices, checkpoints, licences, authorised economic
// operators, signs of presentation) and a catalogue whose every code shows
// its object text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/documents/docs44.h"
#include "core/refs/refdb.h"
#include "tests/checks/goods/goods_fixture.h"

namespace ferian::testing {

// The fields of the box-44 table.
inline constexpr const char* kDocs44Layout =
    "field G32 N 5\nfield G441 C 5\nfield G442 C 254\nfield G443 C 10\nfield G444 C 100\nfield G440 C 4\n"
    "field G446 C 10\nfield G447 C 10\nfield G4403 C 1\nfield G44DD C 10\nfield G44_CUST C 8\nfield G4492 C 10\n"
    "field G4493 C 2\nfield ED_ID C 100\n";

// The declaration database as a test wants it: connected or not, with the
// fields of its documents.
class TDocs44Database : public TDisconnectedDeclDatabase {
 public:
  bool IsConnected(TRuntime&) override { return connected; }
  std::string GetDocsField(TRuntime&, std::string_view docId, std::string_view field) override {
    asked.push_back(std::string(docId) + "." + std::string(field));
    if (field == "FirstDT") return firstDt;
    return field == "ARCHDOCID" ? archId : std::string();
  }
  void CheckFsbNotification(TRuntime&, std::string_view numberBox, std::string_view, std::string_view) override {
    notifications.emplace_back(numberBox);
  }
  bool connected = false;
  std::string archId;
  std::string firstDt;  // the declaration in which the archive's document was presented first
  std::vector<std::string> asked;
  std::vector<std::string> notifications;
};

class Docs44Fixture : public GoodsFixture {
 protected:
  Docs44Fixture() {
    rt.RefDir = dir.File("ref/");
    ForceDirectories(rt.RefDir);
    RefTable("doc_44.dbf", U8(u8"field Cod5 C 5\nfield Kod2 C 2\nfield Vid C 60\nfield MYCOUNTRY C 20\n"
                              u8"row 03011 | | Контракт |\nrow 04021 | | Инвойс |\nrow 02011 | | Коносамент |\n"
                              u8"row 02017 | | Авианакладная |\nrow 06011 | | Сертификат СТ-1 |\n"
                              u8"row 01191 | | Сертификат |\nrow 01221 | | Разрешение Казахстана | KZ\n"
                              u8"row 09013 | | Транзитная декларация | RU,KZ\nrow 10064 | | Расчет сбора |\n"
                              u8"row 07011 | ТР | Льгота по пошлине |\n"));
    RefTable("tam.dbf", U8(u8"field Code C 8\nfield STRANA2 C 2\nrow 10001000 | RU\nrow 10002000 | RU\n"
                           u8"row 05401000 | KZ\n"));
    RefTable("Check_Pt.DBf", "field TCode C 8\nrow 10009000\n");
    RefTable("my_lic.Dbf", "field NOMLIC C 20\nfield INN C 12\nfield DATLIC C 10\n"
                           "row 0011RU26000001 | 7700000001 | 05.01.2026\nrow 0011RU26000002 | 7700000002 | 06.01.2026\n");
    RefTable("UEO.DBF", U8(u8"field INN C 12\nfield STATUS C 20\nfield NLIC C 20\nfield D_BEGIN C 10\n"
                           u8"row 7700000001 | ДЕЙСТВУЕТ | 10000000001 | 01.02.2020\n"
                           u8"row 7700000009 | ПРИОСТАНОВЛЕН | 10000000009 | 01.02.2021\n"));
    RefTable("44_pre.dbf", "field Code C 1\nrow 0\nrow 1\nrow 2\nrow 3\n");
    rt.ErrorStrings.Codes.clear();
    rt.ErrorStrings.Templates.clear();
    rt.ErrorStrings.Levels.clear();
    rt.ErrorStrings.Enabled.clear();
    for (int code : {1,   2,   3,   4,   5,   7,   85,  86,  90,  101, 112, 120, 134, 156, 157, 163, 178, 187, 193,
                     204, 205, 207, 275, 278, 279, 280, 281, 282, 284, 286, 290, 298, 319, 323, 329, 330, 346, 376,
                     379, 396, 410, 422, 495, 498, 501, 527, 548, 572, 575, 580, 590, 602, 603, 604, 605, 610, 611,
                     612, 626, 628, 629, 640, 666, 667, 740, 773, 787, 792, 813})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    info.Direction = "ИМ"_w;
    info.Procedure = "40";
    info.PrevProcedure = "00";
    info.DeclDate = "20.01.2026";
    info.AmountChangeDate = "20.01.2026";
    info.DeclType = "ИМ"_w;
    info.DealFeature = "01";
    info.DealNature = "000";
    header = U8(u8"field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G011 C 2\nfield G012 C 2\n"
                u8"field G081 C 12\nfield G021 C 12\nfield G141 C 12\nfield G300 C 2\n"
                u8"row 10000000 | 20.01.2026 | 0000001 | ИМ | 40 | 7700000001 | 7700000005 | 7700000001 | \n");
    auto database = std::make_unique<TDocs44Database>();
    db = database.get();
    rt.DeclDatabase = std::move(database);
  }

  void RefTable(const std::string& name, std::string_view description) { Table("ref/" + name, description); }

  // The box-44 rows (after the layout), UTF-8.
  void Docs(const std::string& rows) { SubTable("DBRTECHD.DBF", kDocs44Layout + rows); }

  // Opens the tables with `goodsCount` goods items in the holder.
  void Start(int goodsCount = 1) {
    if (!subTables.count("DBRTECHD.DBF")) Docs("");
    Open();
    unit.Box44ContractText.clear();
    unit.Box44LinkedDts = nullptr;
    unit.LinkedDts.reset();
    unit.TransitBorderOffice = false;
    unit.TransitDocsExamined = 1;
    unit.Info = &info;
    unit.Doc = &doc;
    info.Goods.clear();
    for (int n = 1; n <= goodsCount; ++n) {
      auto goods = std::make_unique<TGtdTovar>();
      goods->GoodsNo = n;
      goods->FeatureCode = "000";
      goods->PreferenceCode = "ООООО--"_w;
      goods->TnvedCode = "8471300000";
      goods->Origin.Code = "CN";
      goods->Origin.DigitalCode = "156";
      info.Goods.push_back(std::move(goods));
    }
    rt.CheckState.CurrentTable = unit.Table(TGtdTable::TechD);
  }

  TGtdTovar& Item(int goodsNo = 1) { return *info.GoodsItem(goodsNo); }

  // Makes record recNo of the box-44 table the entry under check.
  void Entry(int recNo) {
    ASSERT_TRUE(unit.Table(TGtdTable::TechD)->GoToRecord(recNo));
    rt.CheckState.CurrentTable = unit.Table(TGtdTable::TechD);
  }

  // The findings: "field code [required] L<level> [message] {label} @link".
  std::vector<std::string> Found() const {
    std::vector<std::string> found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      // A finding on box 44 itself (no field of the table) shows as "44".
      std::string line = (e.FieldPath.empty() ? std::string("44") : e.FieldPath) + " " + IntToStr(e.Code);
      if (!e.RequiredValue.empty()) line += " " + e.RequiredValue;
      line += " L" + IntToStr(e.Level);
      if (!e.Message.empty()) line += " [" + e.Message + "]";
      if (!e.GoodsLabel.empty()) line += " {" + e.GoodsLabel + "}";
      if (e.Order) line += " @" + e.Order->Code;
      found.push_back(line);
    }
    return found;
  }
  // Forgets the findings so far.
  void ClearFindings() { doc.Errors.ClearDocErrors(); }

  TGtdInfo info;
  TDocs44Database* db = nullptr;
};

}  // namespace ferian::testing
