// A customs value declaration under check: the kind with its boxes and the
// procedure "Default", the declaration's tables built from kit descriptions
// (header SBRHEAD.DBF first), small references, a run log and a fixed clock
// (20.01.2026, a Tuesday). A linked check gets a main goods declaration
// whose main parameters (TGtdInfo) the test fills, with its header DBR.DBF
// and its box-44 table DBRTECHD.DBF; the value declarations are its linked
// contexts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/transit_value/dts/dts.h"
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
#include "tests/support/temp_dir.h"

namespace ferian::testing {

// One field of a kit table: name, type with length, value (UTF-8).
struct TDtsField {
  std::string Name;
  std::string Type;
  std::string Value;
};
using TDtsRow = std::vector<TDtsField>;

// A UTF-8 text of the kit builder.
inline std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

inline constexpr const char* kDts13Boxes = "NGTD,NMET,FORM,1,2A,2B,3,4,5,6,7A,7B,7C,8A,8B,9A,9B,10A,10B,G,DD";

class DtsFixture : public ::testing::Test {
 public:
  DtsFixture() {
    rt.ZrvPath = dir.File("zrv/");
    ForceDirectories(rt.ZrvPath);
    rt.RefDir = dir.File("ref/");
    ForceDirectories(rt.RefDir);
    rt.log.Open(dir.File("Dolmex.log"));
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(10, 11, 12, 0));
    rt.GTDSetup.RoundMethod = 1;
    rt.GTDSetup.DS1.RoundRub = 2;
    rt.GTDSetup.DS1.RoundVal1 = 2;
    AddCatalogue(140, "Курс валюты (%S) не соответствует курсу на %D: \"%F\""_w);
    AddCatalogue(109, "Курс (%S) на %D не найден"_w);
    rt.ErrorStrings.ReindexCodes();
    SetKind("DS1");
    gtdKind.Code = "GTD";
    Ref("tam.dbf", u8"field CODE C 8\nrow 10000000\n");
    Ref("post.dbf", u8"field ACODE C 3\nrow EXW\nrow FCA\nrow CIF\n");
    Ref("doc_44.dbf", u8"field COD5 C 5\nrow 04021\nrow 03011\nrow 03012\nrow 03031\nrow 09023\n");
    Ref("ns_dul.dbf", u8"field KOD C 2\nfield CODE7 C 7\nfield KRNAME C 60\nfield ABBREV C 10\n"
                      u8"row 21 | RU01001 | Паспорт гражданина Российской Федерации | ПАСПОРТ\n");
    Ref("Valuta.dbf", u8"field BUK C 3\nfield DATA D\nfield KOL N 6\nfield OKURS N 12 4\nfield KOD C 3\n"
                      u8"row USD | 16.01.2026 | 1 | 77.1000 | 840\nrow USD | 17.01.2026 | 1 | 77.2000 | 840\n"
                      u8"row USD | 20.01.2026 | 1 | 78.5000 | 840\n");
    Ref("Currency.dbf", u8"field VNM C 3\nfield DATE D\nfield NUM N 6\nfield M_RATE N 12 4\n"
                        u8"row USD | 21.01.2026 | 1 | 79.0000\n");
    header = {{"G071", "C 8", "10000000"},    {"G072", "D", "20.01.2026"},     {"G073", "C 7", "0000001"},
              {"NMET", "C 2", "1"},           {"NMET6", "C 2", ""},            {"FORMADTC", "C 1", "1"},
              {"D07A", "C 1", "0"},           {"D07B", "C 1", ""},             {"D07C", "C 1", ""},
              {"D08A", "C 1", "0"},           {"D08B", "C 1", "0"},            {"D09A", "C 1", "0"},
              {"D09B", "C 1", "0"},           {"KOLDOPL", "C 3", ""},          {"G542", "D", "20.01.2026"},
              {"G5441", "C 30", Utf8(u8"ИВАНОВ")},    {"G5441NM", "C 30", Utf8(u8"ИВАН")},     {"G5441MDNM", "C 30", Utf8(u8"ИВАНОВИЧ")},
              {"G5451", "C 7", "RU01001"},    {"G5451A", "C 10", Utf8(u8"ПАСПОРТ")},   {"G5451B", "C 10", "45 00"},
              {"G5452", "C 20", "123456"},    {"G5453", "D", "01.02.2020"},    {"G5454", "C 40", Utf8(u8"ОВД")},
              {"VALDAT", "D", "20.01.2026"},  {"TAMST_KODV", "C 3", "USD"},    {"TAMST_KURS", "N 12 4", "78.5"}};
    Goods(2);
    infoRows = {InfoRow("3", "", "", "", "FCA", Utf8(u8"МОСКВА")), InfoRow("4", "04021", "INV-1", "10.01.2026"),
                InfoRow("5", "03011", "K-1", "01.01.2025")};
  }

  void SetKind(const char* code) {
    kind = TDocInfo();
    kind.Code = code;
    for (const std::string& id : SplitText(kDts13Boxes, ",")) kind.Boxes.push_back({id, "", ""});
    TRegim regim;
    regim.Name = "Default";
    regim.Key = "QV_";
    regim.Boxes = kind.AllBoxes();
    kind.Regimes.push_back(std::move(regim));
  }

  void AddCatalogue(int code, const char* text) {
    rt.ErrorStrings.Codes.push_back(IntToStr(code));
    rt.ErrorStrings.Templates.push_back(text);
    rt.ErrorStrings.Levels.push_back("1");
    rt.ErrorStrings.Enabled.push_back("1");
  }

  void Ref(const std::string& name, std::u8string_view description) {
    Table("ref/" + name, std::string(reinterpret_cast<const char*>(description.data()), description.size()));
  }

  // n goods records numbered from 1, with the value boxes the checks read.
  void Goods(int n, const char* brutto = "10.5", const char* d15 = "0", const char* d11b = "0") {
    goods = "field G32 N 5\nfield D11_R N 15 2\nfield D11B_R N 15 2\nfield D15 N 15 2\nfield D_BRUTTO N 15 6\n";
    for (int i = 1; i <= n; ++i)
      goods += "row " + IntToStr(i) + " | 1000 | " + d11b + " | " + d15 + " | " + brutto + "\n";
  }

  static TDtsRow InfoRow(const std::string& position, const std::string& code = "", const std::string& number = "",
                         const std::string& date = "", const std::string& terms = "", const std::string& text = "",
                         const std::string& goodsNo = "0") {
    return {{"G32", "N 5", goodsNo},    {"NPOZ", "C 3", position}, {"DINF01", "C 5", code},
            {"DINF02", "C 20", number}, {"DINF03", "D", date},     {"TERMS", "C 3", terms},
            {"TEXT1", "C 60", text}};
  }

  void Set(const std::string& field, const std::string& value) {
    for (TDtsField& f : header)
      if (f.Name == field) {
        f.Value = value;
        return;
      }
    ADD_FAILURE() << "no header field " << field;
  }

  static std::string Describe(const std::vector<TDtsRow>& rows, const TDtsRow& shape, bool withRows = true) {
    std::string text;
    for (const TDtsField& f : shape) text += "field " + f.Name + " " + f.Type + "\n";
    if (withRows)
      for (const TDtsRow& row : rows) {
        text += "row ";
        for (std::size_t i = 0; i < row.size(); ++i) text += (i ? " | " : "") + row[i].Value;
        text += "\n";
      }
    return text;
  }

  std::string Table(const std::string& relPath, std::string_view description) {
    std::string bytes, error;
    EXPECT_TRUE(BuildDbfFromText(description, bytes, error)) << relPath << ": " << error;
    ForceDirectories(ExtractFilePath(dir.File(relPath)));
    return dir.Write(relPath, bytes);
  }

  // The value declaration's tables in folder; none of SBRDINFO.DBF or
  // SBRDDTC.DBF when the test drops them.
  std::unique_ptr<TCheckDoc> MakeDts(const std::string& folder, bool headerRecord = true) {
    rt.CheckState.StartDocument(nullptr);
    std::vector<std::string> paths = {
        Table(folder + "SBRHEAD.DBF", Describe({header}, header, headerRecord)),
        Table(folder + "SBRSSTC.DBF", goods),
        Table(folder + "SBRSSCV.DBF", currencyRows)};
    if (withInfo) {
      const auto without = [&](TDtsRow row) {
        std::erase_if(row, [&](const TDtsField& f) { return f.Name == infoLacking; });
        return row;
      };
      std::vector<TDtsRow> rows;
      for (const TDtsRow& row : infoRows) rows.push_back(without(row));
      paths.push_back(Table(folder + "SBRDINFO.DBF", Describe(rows, without(InfoRow("3")))));
    }
    if (withData) paths.push_back(Table(folder + "SBRDDTC.DBF", "field G32 N 5\nfield TEXT1 C 60\n" + dataRows));
    auto dts = std::make_unique<TCheckDoc>();
    dts->Kind = &kind;
    dts->KindCode = kind.Code;
    dts->Tables = MakeOwned<TDBFBase>(rt);
    EXPECT_TRUE(dts->Tables->OpenTables(false, paths, "G32"));
    return dts;
  }

  // A value declaration checked alone.
  TCheckDoc& OpenAlone(bool headerRecord = true) {
    alone = MakeDts("docs" + IntToStr(++opened) + "/", headerRecord);
    return *alone;
  }

  // The main goods declaration with its header and box-44 table, and the
  // value declaration linked to it (count of them: the first is primary).
  TCheckDoc& OpenLinked(int count = 1, bool headerRecord = true, bool holder = true) {
    rt.CheckState.StartDocument(nullptr);
    main = std::make_unique<TCheckDoc>();
    main->Kind = &gtdKind;
    main->KindCode = "GTD";
    main->Tables = MakeOwned<TDBFBase>(rt);
    const std::string folder = "main" + IntToStr(++opened) + "/";
    std::vector<std::string> paths = {Table(folder + "DBR.DBF", Describe({mainHeader}, mainHeader)),
                                      Table(folder + "DBRTECHD.DBF", Describe(mainDocs, DocRow("", "", "")))};
    if (!mainPackages.empty()) paths.push_back(Table(folder + "DBRPK.DBF", mainPackages));
    EXPECT_TRUE(main->Tables->OpenTables(false, paths, "G32"));
    if (holder) main->Holder = std::make_unique<TGtdInfo>(std::move(mainInfo));
    for (int i = 0; i < count; ++i) {
      auto dts = MakeDts("dts" + IntToStr(++opened) + "/", headerRecord);
      dts->Parent = main.get();
      main->Linked.push_back(std::move(dts));
    }
    return *main->Linked.front();
  }

  static TDtsRow DocRow(const char* code, const char* number, const char* date, const char* goodsNo = "1") {
    return {{"G32", "N 5", goodsNo}, {"G441", "C 5", code}, {"G442", "C 20", number}, {"G443", "D", date}};
  }

  // The main declaration's parameters of a linked check: an import under
  // procedure 40 that needs a value declaration (a duty paid on one item).
  void DefaultMain() {
    mainInfo.DeclDate = "20.01.2026";
    mainInfo.RateDate = "20.01.2026";
    mainInfo.Direction = "ИМ"_w;
    mainInfo.Procedure = "40";
    mainInfo.PrevProcedure = "00";
    mainInfo.Features = "000";
    mainInfo.DealNature = "000";
    mainInfo.DeclType = "ИМ"_w;
    mainInfo.DeliveryTerms = "FCA";
    mainInfo.DeliveryTermsCode = "FCA";
    mainInfo.UsdRate = 78.5;
    mainInfo.UsdRateDate = "20.01.2026";
    mainInfo.GrossMassTotal = 99.5;
    auto item = std::make_unique<TGtdTovar>();
    item->GoodsNo = 1;
    item->Payments.push_back({"2010", "ОО"_w, "ИУ"_w});
    mainInfo.Goods.push_back(std::move(item));
    // A second goods item, so that both goods records of the value declaration have theirs.
    auto second = std::make_unique<TGtdTovar>();
    second->GoodsNo = 2;
    mainInfo.Goods.push_back(std::move(second));
    mainHeader = {{"G072", "D", "20.01.2026"},    {"G542", "D", "20.01.2026"},     {"G2021", "C 40", Utf8(u8"МОСКВА")},
                  {"G222", "C 3", "USD"},         {"G5441", "C 30", Utf8(u8"ИВАНОВ")},     {"G5441NM", "C 30", Utf8(u8"ИВАН")},
                  {"G5441MDNM", "C 30", Utf8(u8"ИВАНОВИЧ")}, {"G5451", "C 7", "RU01001"}, {"G5451A", "C 10", Utf8(u8"ПАСПОРТ")},
                  {"G54521", "C 10", "45 00"},     {"G54522", "C 20", "123456"},    {"G5453", "D", "01.02.2020"},
                  {"G54523", "C 40", Utf8(u8"ОВД")}};
    mainDocs = {DocRow("04021", "INV-1", "10.01.2026"), DocRow("03011", "K-1", "01.01.2025")};
  }

  // Checks the value declaration of the form (form flag 0 DTS-1, 1 DTS-3).
  void Check(TCheckDoc& dts, std::uint8_t formFlag = 0) {
    checked = &dts;
    rt.CheckState.StartDocument(&dts);
    CheckDtsDocument(rt, formFlag, 1, dts);
  }

  // The findings as "FIELD:code" ("FIELD:code=required" with a required
  // value); "[box]:code" for a finding on a box that is no field.
  std::vector<std::string> Found() const {
    std::vector<std::string> found;
    for (int i = 0; i < checked->Errors.DocErrorCount(); ++i) {
      const TDocError& e = checked->Errors.DocError(i);
      // A finding on a box that is no field of its table shows the box.
      std::string item = (e.FieldPath.empty() ? "[" + e.BoxLabel + "]" : AnsiUpperCase(e.FieldPath)) + ":" +
                         IntToStr(e.Code);
      if (!e.RequiredValue.empty()) item += "=" + e.RequiredValue;
      found.push_back(item);
    }
    return found;
  }
  // The findings that a header without the field `lacking` adds to those of
  // the whole header, joined by blanks; setUp() prepares each run (form,
  // kind, main declaration), check() runs it; header and main declaration
  // are restored after each run.
  template <class SetUp, class Run>
  std::string AddedWithoutField(const std::string& lacking, SetUp setUp, Run check) {
    auto run = [&](const std::string& field) {
      const TDtsRow saved = header;
      setUp();
      header.erase(std::remove_if(header.begin(), header.end(), [&](const TDtsField& f) { return f.Name == field; }),
                   header.end());
      check();
      const std::vector<std::string> found = Found();
      header = saved;
      mainInfo = TGtdInfo();
      return found;
    };
    const std::vector<std::string> whole = run("");
    std::string added;
    for (const std::string& item : run(lacking))
      if (std::find(whole.begin(), whole.end(), item) == whole.end()) added += item + " ";
    return added;
  }

  const TDocError* FindingOf(int code) const {
    for (int i = 0; i < checked->Errors.DocErrorCount(); ++i)
      if (checked->Errors.DocError(i).Code == code) return &checked->Errors.DocError(i);
    return nullptr;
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
  TDtsRow header;
  std::string goods;
  std::vector<TDtsRow> infoRows;
  std::string dataRows;
  // SBRSSCV.DBF: the amounts paid in a currency.
  std::string currencyRows = "field G32 N 5\nfield NPOZ C 3\nfield VALSUM N 15 2\n";
  // The main declaration's packages (DBRPK.DBF), none when empty.
  std::string mainPackages;
  bool withInfo = true;
  // A field SBRDINFO.DBF lacks (a table of an older layout), or none.
  std::string infoLacking;
  bool withData = true;
  TGtdInfo mainInfo;
  TDtsRow mainHeader;
  std::vector<TDtsRow> mainDocs;
  std::unique_ptr<TCheckDoc> alone;
  std::unique_ptr<TCheckDoc> main;
  TCheckDoc* checked = nullptr;
  int opened = 0;
};

}  // namespace ferian::testing
