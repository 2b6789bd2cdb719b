// A document of vehicle cards under check: the kind "KUT" with its boxes and
// the procedure "Default", a card table of kit-built cards (a clean car
// card to start from, edited per case), the references the boxes read, the
// declaration program's settings read from a Zrv.ini of the case, the
// shipped error catalogue, a fixed clock and, for a linked check, a main
// declaration with its goods items and its vehicle table.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/zrvsetup.h"
#include "checklib/nomenclature/tnfkit.h"
#include "core/text/textutil.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ferian::testing {

inline std::string W8(const char8_t* utf8) { return Utf8ToWin1251(reinterpret_cast<const char*>(utf8)); }

using TCard = std::map<std::string, std::string>;

// The card fields in table order, with their kit types.
inline const std::vector<std::pair<const char*, const char*>> kCardFields = {
    {"G071", "C 8"},       {"G072", "C 10"},     {"G073", "C 7"},      {"NUMCARD", "C 30"},  {"G32", "C 5"},
    {"G33", "C 10"},       {"VIN", "C 30"},      {"MODEL", "C 30"},    {"KODMRK", "C 3"},    {"NAMEMRKCAR", "C 30"},
    {"TIPTS", "C 2"},      {"KATEGTS", "C 2"},   {"KATEG3", "C 3"},    {"MEST", "C 3"},      {"GOD", "C 4"},
    {"MODDVIG", "C 20"},   {"NUMDVIG", "C 20"},  {"SHASSI", "C 20"},   {"KUZOV", "C 20"},    {"KABINA", "C 20"},
    {"ZVET", "C 2"},       {"POWERLS", "C 10"},  {"POWERKW", "C 10"},  {"OBDVIG", "C 10"},   {"TIPDV", "C 2"},
    {"EKOCLASS", "C 3"},   {"MAXMASS", "C 10"},  {"MINMASS", "C 10"},  {"EPTS", "C 20"},     {"NUMPTS", "C 20"},
    {"DATPTS", "C 10"},    {"NUMKPER", "C 10"},  {"NUMMOST", "C 10"},  {"MAXSPEED", "C 5"},  {"WIDTH", "C 5"},
    {"HEIGHT", "C 5"},     {"LENGTH", "C 5"},    {"WORK", "C 10"},     {"P_TS", "C 1"},      {"STRIZG", "C 2"},
    {"KODIZGOT", "C 5"},   {"IZGOTOV", "C 30"},  {"IZGPOST", "C 9"},   {"IZGSUBD", "C 30"},  {"IZGCITY", "C 30"},
    {"IZGSTREET", "C 40"}, {"IZGSTR", "C 2"},    {"NUMODOB", "C 40"},  {"DATODOB", "C 10"},  {"ORGODOB", "C 40"},
    {"STRVYVOZ", "C 2"},   {"LIC", "C 1"},       {"INN", "C 12"},      {"KPP", "C 9"},       {"NAMESOB", "C 60"},
    {"FAM", "C 30"},       {"IMA", "C 30"},      {"OTC", "C 30"},      {"KOD_DUL", "C 5"},   {"ABBREV_DUL", "C 20"},
    {"SER_DUL", "C 10"},   {"NOM_DUL", "C 10"},  {"DAT_DUL", "C 10"},  {"ORG_DUL", "C 60"},  {"SOBPOST", "C 9"},
    {"SOBSUBD", "C 30"},   {"SOBCITY", "C 30"},  {"SOBSTREET", "C 60"}, {"SOBSTR", "C 2"},
};

// A used car of goods item 1 that the check accepts on its own on 15.06.2024.
inline TCard CleanCar() {
  return {{"G071", "10130010"},
          {"G072", "15.06.2024"},
          {"G073", "0001234"},
          {"NUMCARD", "10130010/150624/0000001"},
          {"G32", "1"},
          {"G33", "8703239013"},
          {"VIN", "XTA21099073000001"},
          {"MODEL", "2109"},
          {"KODMRK", "001"},
          {"NAMEMRKCAR", "LADA"},
          {"TIPTS", "20"},
          {"KATEGTS", "B"},
          {"MEST", "5"},
          {"GOD", "2007"},
          {"MODDVIG", "21083"},
          {"NUMDVIG", "7654321"},
          {"SHASSI", "ОТСУТСТВУЕТ"_w},
          {"KUZOV", "XTA21099073000001"},
          {"KABINA", "ОТСУТСТВУЕТ"_w},
          {"ZVET", "01"},
          {"POWERLS", "75"},
          {"POWERKW", "55.2"},
          {"OBDVIG", "1500"},
          {"TIPDV", "1"},
          {"EKOCLASS", "5"},
          {"MAXMASS", "1500"},
          {"MINMASS", "1000"},
          {"EPTS", "164301012345678"},
          {"P_TS", "А"_w},
          {"STRIZG", "RU"},
          {"KODIZGOT", "00001"},
          {"IZGOTOV", "АВТОВАЗ"_w},
          {"IZGPOST", "445024"},
          {"IZGSUBD", "САМАРСКАЯ ОБЛ."_w},
          {"IZGCITY", "ТОЛЬЯТТИ"_w},
          {"IZGSTREET", "ЮЖНОЕ ШОССЕ 36"_w},
          {"IZGSTR", "RU"},
          {"NUMODOB", "ТС RU Е-RU.МТ02.00001"_w},
          {"DATODOB", "01.02.2020"},
          {"ORGODOB", "НАМИ"_w},
          {"STRVYVOZ", "RU"},
          {"LIC", "Ю"_w},
          {"INN", "7701234560"},
          {"KPP", "770101001"},
          {"NAMESOB", "ООО ВЕКТОР"_w},
          {"SOBPOST", "101000"},
          {"SOBCITY", "МОСКВА"_w},
          {"SOBSTREET", "УЛ. МЯСНИЦКАЯ, Д. 1"_w},
          {"SOBSTR", "RU"}};
}

// The clean car as card i (from 0) of a run: goods item i + 1 with a card
// number, VIN, body number and electronic passport of its own.
inline TCard NumberedCar(std::size_t i) {
  TCard made = CleanCar();
  const std::string n = IntToStr(static_cast<long long>(i) + 101).substr(1);
  made["G32"] = IntToStr(static_cast<long long>(i) + 1);
  made["NUMCARD"] = "10130010/150624/00000" + n;
  made["VIN"] = made["KUZOV"] = "XTA210990730000" + n;
  made["EPTS"] = "1643010123456" + n;
  return made;
}

// Each finding of the first count cards as "FIELD:code:required value:message",
// by card.
inline std::vector<std::vector<std::string>> FindingsByCard(const TCheckDoc& doc, std::size_t count) {
  std::vector<std::vector<std::string>> found(count);
  for (const auto& e : doc.Errors.DocErrors()) {
    if (e->RecordNo < 1 || static_cast<std::size_t>(e->RecordNo) > count) continue;
    found[static_cast<std::size_t>(e->RecordNo - 1)].push_back(AnsiUpperCase(e->FieldPath) + ":" + IntToStr(e->Code) +
                                                               ":" + e->RequiredValue + ":" + e->Message);
  }
  return found;
}

// A goods item of the main declaration.
struct TMainGoods {
  int GoodsNo = 1;
  std::string Code = "8703239013";
  int CarCount = 1;
  double AddQty = 0;
  std::string AddUnit;
  double Qty2 = 0;
  std::string Unit2;
  std::string Origin;  // alphabetic code of the country of origin
};

class KutsFixture : public ::testing::Test {
 protected:
  KutsFixture() {
    rt.ZrvPath = dir.File("zrv/");
    rt.RefDir = dir.File("ref/");
    rt.TempDir = dir.File("tmp/");
    rt.ParvekDir = dir.File("Parvek/");
    for (const std::string& folder : {rt.ZrvPath, rt.RefDir, rt.TempDir, rt.ParvekDir}) ForceDirectories(folder);
    rt.log.Open(dir.File("Dolmex.log"));
    rt.clock.Fix(EncodeDate(2024, 6, 15) + EncodeTime(10, 30, 0, 0));
    std::string catalogue;
    EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/Errors.Chk.utf8", catalogue));
    dir.Write("Parvek/Errors.Chk", Utf8ToWin1251(catalogue));
    ReadUserErrorTexts(rt);

    kind.Code = "KUT";
    for (const std::string& id : SplitText(kAllBoxes, ",")) kind.Boxes.push_back({id, "", ""});
    TRegim regim;
    regim.Name = "Default";
    regim.Key = "QV_";
    regim.Boxes = kind.AllBoxes();
    kind.Regimes.push_back(regim);
    gtdKind.Code = "GTD";

    WriteReferences();
    Settings("");
  }

  static constexpr const char* kAllBoxes = "NGTD,HOMEP,NTOV,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,23,D";

  // The declaration program's section KUT (UTF-8 lines) read as a run reads it.
  void Settings(std::string_view kutSection) {
    const std::string ini = "[KUT]\r\n" + std::string(kutSection);
    rt.ZrvIniPath = dir.Write("zrv/Zrv.ini", AnsiToOemText(Utf8ToWin1251(ini)));
    TDeclProgramPlace place;
    place.ZrvPath = rt.ZrvPath;
    place.ZrvIniPath = rt.ZrvIniPath;
    std::string refDir = rt.RefDir;
    ReadDeclProgramSettings(rt, place, refDir);
  }

  void WriteReferences() {
    Table("ref/tam.dbf", "field CODE C 8\nrow 10130010\n");
    Table("ref/AvtoMark.Dbf",
          std::string("field Code C 3\nfield NAMEMRKCAR C 30\nfield NAMEMRKRUS C 30\nrow 001 | LADA | ") + "ЛАДА"_w +
              "\nrow 999 | OTHER | " + "ПРОЧИЕ"_w + "\n");
    Table("ref/TipTS.Dbf", "field KOD C 2\nrow 09\nrow 20\nrow 40\nrow 70\nrow 80\nrow 82\nrow 99\n");
    Table("ref/TSKAT.Dbf", "field KOD C 2\nrow A\nrow B\nrow C\nrow D\nrow E\n");
    Table("ref/Kateg3.Dbf", "field Kateg C 3\nrow M1\nrow N1\n");
    Table("ref/Zvet.dbf", "field Kod C 2\nrow 01\nrow 02\n");
    Table("ref/Tipdv.dbf", "field kod C 1\nrow 1\nrow 2\nrow 3\nrow 4\n");
    Table("ref/Valuta.Dbf",
          "field Kod C 3\nfield Data D\nfield OKurs N 10 4\nrow 840 | 15.06.2024 | 89.0499\nrow 978 | 15.06.2024 | 95.4461\n");
    Table("ref/Currency.Dbf", "field Vnm C 3\nfield M_Rate N 10 4\nrow USD | 90\nrow EUR | 97\n");
    Table("ref/Countrs.dbf", "field Alfa2 C 2\nrow RU\nrow JP\nrow KR\nrow DE\n");
    Table("ref/Izgot.dbf", std::string("field MKI C 3\nfield Ski C 5\nfield Name C 30\nrow XTA | 00001 | ") + "АВТОВАЗ"_w +
                               "\nrow JTD | 00002 | TOYOTA\n");
    std::string nomenclature = "section | XVI\n  chapter 84 | Machines\n    heading 8429 | Machines\n"
                               "      leaf 8429510000 | - loaders\n  chapter 85 | Machines\n    heading 8509 | Machines\n"
                               "      leaf 8509400000 | - mixers\nsection | XVII\n  chapter 87 | Vehicles\n";
    for (const char* heading : {"8702", "8703", "8704", "8711", "8716"}) {
      nomenclature += std::string("    heading ") + heading + " | Vehicles\n";
      for (const char* code : kNomenclatureCodes)
        if (std::string_view(code).substr(0, 4) == heading) nomenclature += std::string("      leaf ") + code + " | - x\n";
    }
    std::string image, error;
    EXPECT_TRUE(BuildNomenclatureFromText(nomenclature, image, error)) << error;
    dir.Write("ref/TN2.TNF", image);
  }

  // The vehicle codes of the cases, in the nomenclature of the references.
  static constexpr const char* kNomenclatureCodes[] = {
      "8702109900", "8703101100", "8703231940", "8703239013", "8703329010", "8703800000", "8704211000",
      "8704221000", "8704311000", "8711201000", "8716390000"};

  // Builds the card table and, with a main declaration, its tables; then checks.
  void Run() {
    std::string description;
    for (const auto& [name, type] : kCardFields) {
      if (droppedFields.count(name)) continue;
      const auto own = fieldTypes.find(name);
      description += "field " + std::string(name) + " " + (own == fieldTypes.end() ? type : own->second) + "\n";
    }
    for (const TCard& card : cards) {
      description += "row";
      const char* separator = " ";
      for (const auto& [name, type] : kCardFields) {
        if (droppedFields.count(name)) continue;
        const auto it = card.find(name);
        std::string value = it == card.end() ? std::string() : it->second;
        value = ReplaceText(value, "|", "\\|");
        description += separator + (value.empty() ? std::string("\\s") : value);
        separator = " | ";
      }
      description += "\n";
    }
    rt.CheckState.StartDocument(nullptr);
    doc.Tables.reset();
    doc.Errors.ClearDocErrors();
    doc.Kind = &kind;
    doc.KindCode = "KUT";
    doc.Tables = MakeOwned<TDBFBase>(rt);
    ASSERT_TRUE(doc.Tables->OpenTables(false, {Table("docs/KUTS.DBF", description)}, "G32"));
    if (linked) OpenMainDeclaration();
    doc.Parent = linked ? &mainDoc : nullptr;
    rt.CheckState.StartDocument(&doc);
    CheckKUTSDocument(rt, doc);
  }

  void OpenMainDeclaration() {
    auto info = std::make_unique<TGtdInfo>();
    info->DeclDate = mainDeclDate;
    info->UsdRate = 90.5;
    info->EurRate = 98.25;
    info->DispatchCountry.Code = mainDispatchCountry;
    for (const TMainGoods& item : mainGoods) {
      auto goods = std::make_unique<TGtdTovar>();
      goods->GoodsNo = item.GoodsNo;
      goods->TnvedCode = item.Code;
      goods->CarCount = item.CarCount;
      goods->AddQty = item.AddQty;
      goods->AddUnit = item.AddUnit;
      goods->Qty2 = item.Qty2;
      goods->Unit2 = item.Unit2;
      goods->Origin.Code = item.Origin;
      info->Goods.push_back(std::move(goods));
    }
    mainDoc.Holder = std::move(info);
    mainDoc.Kind = &gtdKind;
    mainDoc.KindCode = "GTD";
    mainDoc.Tables = MakeOwned<TDBFBase>(rt);
    std::vector<std::string> paths = {Table("main/DBR.DBF", mainHeader)};
    if (!vehicleRows.empty()) paths.push_back(Table("main/DBRAVTMB.DBF", vehicleRows));
    if (!techDocs.empty()) paths.push_back(Table("main/DBRTECHD.DBF", techDocs));
    ASSERT_TRUE(mainDoc.Tables->OpenTables(true, paths, "G32"));
    // The direction as the declaration's own check sets it from its header.
    TDBFFile* header = mainDoc.Tables->FindTable("DBR.DBF");
    if (header && header->GoToRecord(1) && header->HasField("G011"))
      static_cast<TGtdInfo*>(mainDoc.Holder.get())->Direction = DeclDirectionOf(header->GetFieldText("G011"));
  }

  // A table of a description in Windows-1251, as the case writes its texts.
  std::string Table(const std::string& relPath, std::string_view description) {
    std::string bytes, error;
    EXPECT_TRUE(BuildDbfFromText(Win1251ToUtf8(description), bytes, error)) << relPath << ": " << error;
    ForceDirectories(ExtractFilePath(dir.File(relPath)));
    return dir.Write(relPath, bytes);
  }

  // The findings as "record:FIELD:code" with ":required value" when there is one.
  std::vector<std::string> Findings() const {
    std::vector<std::string> out;
    for (const auto& e : doc.Errors.DocErrors()) {
      std::string item = std::to_string(e->RecordNo) + ":" + AnsiUpperCase(e->FieldPath) + ":" + std::to_string(e->Code);
      if (!e->RequiredValue.empty()) item += ":" + e->RequiredValue;
      out.push_back(item);
    }
    return out;
  }
  const TDocError* FindingOf(std::string_view field, int code) const {
    for (const auto& e : doc.Errors.DocErrors())
      if (AnsiUpperCase(e->FieldPath) == field && e->Code == code) return e.get();
    return nullptr;
  }

  // The boxes of a self-propelled machine that a car leaves empty.
  static TCard Machine(TCard more = {}) {
    TCard card = {{"G33", "8429510000"}, {"P_TS", "С"_w}, {"NUMKPER", "K1"}, {"NUMMOST", "M1"},  {"MAXSPEED", "40"},
                  {"WIDTH", "2.5"},      {"HEIGHT", "3"},  {"LENGTH", "6"},   {"WORK", "120"}};
    for (const auto& [field, value] : more) card[field] = value;
    return card;
  }

  // One card case: the clean car with the edits, checked; its findings.
  std::vector<std::string> CheckCar(const TCard& edits) {
    cards = {CleanCar()};
    for (const auto& [field, value] : edits) cards[0][field] = value;
    Run();
    return Findings();
  }

  std::string Log() const {
    std::string bytes;
    ReadWholeFile(rt.log.FileName(), bytes);
    return bytes;
  }

  TempDir dir;
  TRuntime rt;
  TDocInfo kind;
  TDocInfo gtdKind;
  TCheckDoc doc;
  TCheckDoc mainDoc;
  std::vector<TCard> cards = {CleanCar()};
  // Card fields left out of the card table.
  std::set<std::string> droppedFields;
  // Card fields of other kit types than kCardFields gives them.
  std::map<std::string, std::string> fieldTypes;
  bool linked = false;
  std::string mainDeclDate = "15.06.2024";
  std::string mainDispatchCountry;
  // The main declaration's header: the declarant of box 9 (the owner by the
  // default setting Owner) is the owner of the clean car.
  std::string mainHeader =
      "field G071 C 8\nfield G011 C 2\nfield G091 C 12\nfield G092 C 60\nfield G097 C 9\nfield G093POST C 9\n"
      "field G093SUBD C 30\nfield G093CITY C 30\nfield G093STREET C 40\n"
      "row 10130010 | " + std::string("ИМ"_w) + " | 7701234560 | " + "ООО ВЕКТОР"_w + " | 770101001 | 101000 | \\s | " +
      "МОСКВА"_w + " | " + "УЛ. МЯСНИЦКАЯ"_w + "\n";
  // The main declaration's box-44 documents (kit description); none when empty.
  std::string techDocs;
  std::vector<TMainGoods> mainGoods = {TMainGoods{}};
  // The main declaration's vehicle table (kit description); none when empty.
  std::string vehicleRows =
      "field G32 N 3\nfield ID C 17\nfield NDV C 20\nfield NSH C 20\nfield NKUZ C 20\nfield KABINA C 20\n"
      "field YEAR C 4\nfield PRIM N 8 2\nfield OBEM N 8\n"
      "row 1 | XTA21099073000001 | 7654321 | \\s | XTA21099073000001 | \\s | 2007 | 55.2 | 1500\n";
};

}  // namespace ferian::testing
