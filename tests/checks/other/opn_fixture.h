// An inventory of documents under check: the kind "OPN" with its boxes, the
// header, list and row tables built from kit descriptions, and on the linked
// roads a main transit or goods declaration with its header (box 54) and its
// box-44 documents; the reference folder with the tables the checks read,
// a fixed clock and every code's message its object text.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/other/opn/opn.h"
#include "checks/other/register.h"
#include "core/run/checkdriver.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"
#include "tests/support/temp_dir.h"
#include "tests/support/u8_text.h"

namespace ferian::testing {

// Alone leaves the inventory's Parent unset. The other two make Run open a main declaration and
// link it: Transit under kind code "TD1" with a TGtdTdInfo holder, Goods under "GTD" with a
// TGtdInfo holder.
enum class TOpnRoad { Alone, Transit, Goods };

// A table of the fields (each C of the width given) and rows of values
// ("|"-separated, UTF-8).
inline std::string TableOf(const std::vector<const char*>& fields, const std::vector<std::string>& rows,
                           int width = 40) {
  std::string text;
  // Dates and numbers become character columns too. Field "G32" with the single row "1" and the
  // default width gives "field G32 C 40", then "row 1".
  for (const char* field : fields)
    text += std::string("field ") + field + " C " + std::to_string(width) + "\n";
  for (const std::string& row : rows) text += "row " + row + "\n";
  return text;
}

// The order of names in these lists is the column order of the tables, since RowOf walks them to
// lay out each row. A value whose key is not in the list never reaches the table.
inline const std::vector<const char*> kHeaderFields = {"HLIST", "G071", "G072",   "G073",     "G141", "G142",
                                                       "G142A", "G147", "TPRIEM", "DBEGCTRL", "GD0"};
inline const std::vector<const char*> kListFields = {"TLIST", "DLIST", "L41",  "L41NM", "L41MDNM",
                                                     "L43",   "L44",   "L45",  "L51",   "L51A",
                                                     "L521",  "L52",   "L523", "L53",   "LNPLIST"};
inline const std::vector<const char*> kRowFields = {"TLIST", "LRAZDEL", "LREC", "G441",
                                                    "G442",  "G443",    "G444", "FILENAME"};
inline const std::vector<const char*> kMainFields = {
    "G071",  "G072",  "G073",   "G141",   "G142",   "G142A",  "G147",  "G5441", "G5443", "G5444",
    "G5445", "G5451", "G5451A", "G54521", "G54522", "G54523", "G5453", "G5411", "G5411D"};
inline const std::vector<const char*> kTechFields = {"G32", "G441", "G442", "G443", "G444", "G4403", "G44DD"};

// A test changes the value maps and switches, then calls Run, which builds fresh tables from them
// and returns the findings as text. The default values agree with one another across the
// inventory, the main declaration and the reference tables, so a test can alter one value and look
// at what that alone brings about.
class OpnFixture : public ::testing::Test {
 protected:
  OpnFixture() {
    rt.ZrvPath = dir.File("zrv/");
    ForceDirectories(rt.ZrvPath);
    rt.RefDir = dir.File("ref/");
    ForceDirectories(rt.RefDir);
    rt.log.Open(dir.File("Dolmex.log"));
    // Fixed to the day of the default DLIST, G072 and mainDate, so results don't depend on the day
    // the tests are run.
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(10, 11, 12, 0));
    kind.Code = "OPN";
    for (const std::string& id : SplitText("HOMEP,NGTD,1,2,3,4,5,REC,CODE,DOC", ","))
      kind.Boxes.push_back({id, "", ""});
    TRegim regim;
    regim.Name = "Default";
    regim.Key = "QV_";
    // Taken after the loop above has filled the kind's boxes, so the regime gets the complete set.
    regim.Boxes = kind.AllBoxes();
    kind.Regimes.push_back(regim);
    for (int code :
         {1,   2,   3,   4,   5,   6,   8,   9,   10,  35,  53,  60,  98,  100, 101, 110, 111, 115, 126,
          156, 157, 167, 202, 335, 360, 374, 375, 401, 402, 405, 409, 415, 422, 440, 639, 801, 802})
      AddCatalogue(code, "%TXT");
    // AddCatalogue appends to the lists without reindexing, so the index is rebuilt once here,
    // after the last code.
    rt.ErrorStrings.ReindexCodes();

    // The reference rows cover the default values: customs code 10130010, document codes 03011,
    // 11001 and 11004, identity document kind 21. A test that uses another code needs a row for
    // it, or the lookup has nothing to find.
    RefTable("tam.dbf", "field CODE C 8\nfield NAME C 40\nrow 10130010 | a\n");
    RefTable("sono.dbf", "field CODE C 4\nfield NAME C 40\nrow 7701 | a\n");
    RefTable("Fizlic.dbf", U8(u8"field INN C 12\nfield FIO C 60\nrow 771234567859 | ПЕТРОВ ПЕТР ПЕТРОВИЧ\n"));
    RefTable("Reg_TI.dbf", U8(u8"field INN C 12\nfield KPP C 9\nfield ZAYV C 60\n"
                              u8"row 7701234560 | 770101001 | ООО ВЕКТОР\n"));
    RefTable("doc_44.dbf",
             U8(u8"field COD5 C 5\nfield VID C 60\nrow 01999 | Прочее\nrow 02015 | Коносамент\n"
                u8"row 03011 | Контракт\nrow 04021 | Счет\nrow 09999 | Иной\nrow 10023 | Иной2\n"
                u8"row 11001 | Паспорт\nrow 11002 | Договор\nrow 11003 | Доверенность\n"
                u8"row 11004 | Доверенность2\n"));
    RefTable("ns_dul.dbf", U8(u8"field KOD C 2\nfield CODE7 C 7\nfield KRNAME C 60\nfield ABBREV C 10\n"
                              u8"row 21 | RU01001 | ПАСПОРТ | ПАСПОРТ\n"));

    headerValues = {{"HLIST", "1"},       {"G071", "10130010"},   {"G072", "20.01.2026"},
                    {"G073", "0000123"},  {"G141", "7701234560"}, {"G142", U8(u8"ООО ВЕКТОР")},
                    {"G147", "770101001"}};
    // These values tie in with rowValues below: L521 "45 01" and L52 "123456" together make the
    // number "45 01 123456" of the second row, L53 is that row's date, and L44 and L45 are the
    // number and date of the third.
    listValues = {{"TLIST", "1"},
                  {"DLIST", "20.01.2026"},
                  {"L41", U8(u8"ИВАНОВ")},
                  {"L41NM", U8(u8"ИВАН")},
                  {"L41MDNM", U8(u8"ИВАНОВИЧ")},
                  {"L43", U8(u8"ДОВЕРЕННОСТЬ")},
                  {"L44", "15/2026"},
                  {"L45", "10.01.2026"},
                  {"L51", "21"},
                  {"L51A", U8(u8"ПАСПОРТ")},
                  {"L521", "45 01"},
                  {"L52", "123456"},
                  {"L523", U8(u8"ОВД")},
                  {"L53", "01.02.2010"}};
    rowValues = {Doc("1", "1", "03011", "SH-1", "15.10.2025", U8(u8"КОНТРАКТ")),
                 Doc("1", "2", "11001", "45 01 123456", "01.02.2010", U8(u8"ПАСПОРТ")),
                 Doc("1", "3", "11004", "15/2026", "10.01.2026", U8(u8"ДОВЕРЕННОСТЬ"))};
    // Repeats the header's G values and carries the person, authority and identity document of
    // listValues in the G54 fields. A test for a mismatch changes one side only.
    mainValues = {{"G071", "10130010"},
                  {"G072", "20.01.2026"},
                  {"G073", "0000123"},
                  {"G141", "7701234560"},
                  {"G142", U8(u8"ООО ВЕКТОР")},
                  {"G147", "770101001"},
                  {"G5441", U8(u8"ИВАНОВ")},
                  {"G5443", U8(u8"ДОВЕРЕННОСТЬ")},
                  {"G5444", "15/2026"},
                  {"G5445", "10.01.2026"},
                  {"G5451", "21"},
                  {"G5451A", U8(u8"ПАСПОРТ")},
                  {"G54521", "45 01"},
                  {"G54522", "123456"},
                  {"G54523", U8(u8"ОВД")},
                  {"G5453", "01.02.2010"}};
    // The same three documents as rowValues, with equal codes, numbers and dates, all under goods
    // number 1 and with an empty G4403.
    techValues = {Tech("1", "03011", "SH-1", "15.10.2025", ""),
                  Tech("1", "11001", "45 01 123456", "01.02.2010", ""),
                  Tech("1", "11004", "15/2026", "10.01.2026", "")};
  }

  using TValues = std::map<std::string, std::string>;
  // FILENAME is not set here, so its cell stays empty unless a test adds the key.
  static TValues Doc(std::string list, std::string rec, std::string code, std::string number,
                     std::string date, std::string name, std::string section = "1") {
    return {{"TLIST", list},  {"LRAZDEL", section}, {"LREC", rec}, {"G441", code},
            {"G442", number}, {"G443", date},       {"G444", name}};
  }
  static TValues Tech(std::string goodsNo, std::string code, std::string number, std::string date,
                      std::string state) {
    return {{"G32", goodsNo}, {"G441", code}, {"G442", number}, {"G443", date}, {"G4403", state}};
  }
  // The separator is written even when a field has no value, which keeps the later columns in
  // place: fields G32, G441, G442 with only G32 "1" and G442 "SH-1" give "1 |  | SH-1". A value
  // must not itself contain "|", the cell separator.
  static std::string RowOf(const std::vector<const char*>& fields, const TValues& values) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) row += " | ";
      if (const auto it = values.find(fields[i]); it != values.end()) row += it->second;
    }
    return row;
  }
  static std::string TableOfValues(const std::vector<const char*>& fields,
                                   const std::vector<TValues>& records, int width = 40) {
    std::vector<std::string> lines;
    for (const TValues& values : records) lines.push_back(RowOf(fields, values));
    return TableOf(fields, lines, width);
  }

  // The four lists run in parallel, one entry per code at the same position, so each call must
  // append to all of them.
  void AddCatalogue(int code, const char* text) {
    rt.ErrorStrings.Codes.push_back(IntToStr(code));
    rt.ErrorStrings.Templates.push_back(text);
    rt.ErrorStrings.Levels.push_back("1");
    rt.ErrorStrings.Enabled.push_back("1");
  }

  void RefTable(const std::string& name, std::string_view description) { Table("ref/" + name, description); }

  // Creates the subfolder first, since paths such as "docs1/main/DBR.DBF" lie below folders that
  // don't exist yet. A description that can't be built fails the test but doesn't stop it.
  std::string Table(const std::string& relPath, std::string_view description) {
    std::string bytes, error;
    EXPECT_TRUE(BuildDbfFromText(description, bytes, error)) << relPath << ": " << error;
    ForceDirectories(ExtractFilePath(dir.File(relPath)));
    return dir.Write(relPath, bytes);
  }

  // Opens the tables and runs the entry on the road; the findings as
  // "TABLE:record field code [required] [object text] [level]" (Windows-1251).
  std::vector<std::string> Run(TOpnRoad road) {
    // Each run writes to its own folder, docs1/, then docs2/, so a second Run in one test doesn't
    // overwrite the tables of the first.
    ++runs;
    const std::string folder = "docs" + IntToStr(runs) + "/";
    // The check state is given null before the previous documents are destroyed by the assignments
    // below. The old doc goes before the old main that its Parent may point to.
    rt.CheckState.StartDocument(nullptr);
    doc = std::make_unique<TCheckDoc>();
    main = std::make_unique<TCheckDoc>();
    std::vector<TValues> headers;
    // Without the header record the table still exists, with its fields and no rows. Turning off
    // withLists, withRows or withTech leaves out the whole file instead.
    if (withHeaderRecord) headers.push_back(headerValues);
    std::vector<std::string> paths = {Table(folder + "DCLLIST.DBF", TableOfValues(headerFields, headers))};
    if (withLists) paths.push_back(Table(folder + "DCLLISTL.DBF", TableOfValues(kListFields, {listValues})));
    if (withRows)
      paths.push_back(Table(folder + "DCLLISTD.DBF", TableOfValues(kRowFields, rowValues, rowWidth)));
    doc->Kind = &kind;
    doc->KindCode = "OPN";
    doc->Tables = MakeOwned<TDBFBase>(rt);
    EXPECT_TRUE(doc->Tables->OpenTables(false, paths, ""));
    if (road != TOpnRoad::Alone) {
      mainKind.Code = road == TOpnRoad::Transit ? "TD1" : "GTD";
      main->Kind = &mainKind;
      main->KindCode = mainKind.Code;
      main->Tables = MakeOwned<TDBFBase>(rt);
      std::vector<std::string> mainPaths = {
          Table(folder + "main/DBR.DBF", TableOfValues(mainFields, {mainValues}))};
      if (withTech)
        mainPaths.push_back(Table(folder + "main/DBRTECHD.DBF", TableOfValues(kTechFields, techValues)));
      EXPECT_TRUE(main->Tables->OpenTables(false, mainPaths, "G32"));
      main->Tables->MainTable()->GoToRecord(1);
      std::unique_ptr<TGtdTdInfo> info;
      if (road == TOpnRoad::Goods)
        info = std::make_unique<TGtdInfo>();
      else
        info = std::make_unique<TGtdTdInfo>();
      // The holder's date comes from mainDate, not from G072 in mainValues, so a test that moves
      // the declaration's date may have to change both.
      info->DeclDate = mainDate;
      main->Holder = std::move(info);
      doc->Parent = main.get();
    }
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
    // Started only now, when the tables, the holder and the Parent link are in place.
    rt.CheckState.StartDocument(doc.get());
    if (throughDriver) {
      // Emptied first, so a repeated Run doesn't register the checks on top of those already
      // there.
      rt.Checkers = TCheckerRegistry();
      RegisterOtherChecks(rt);
      CheckOneDocument(rt, *doc, false);
    } else {
      CheckOPNDocument(rt, *doc);
    }
    std::vector<std::string> found;
    // Findings keep the order of the document's list. A finding with file name DCLLIST, record 1,
    // field G141, code 1 and level 2, without required value or message, reads "DCLLIST:1 G141 1
    // L2"; level 1 is not printed.
    for (int i = 0; i < doc->Errors.DocErrorCount(); ++i) {
      const TDocError& e = doc->Errors.DocError(i);
      std::string line = e.FileName + ":" + IntToStr(e.RecordNo) + " " + e.FieldPath + " " + IntToStr(e.Code);
      if (!e.RequiredValue.empty()) line += " " + e.RequiredValue;
      if (!e.Message.empty()) line += " [" + e.Message + "]";
      if (e.Level != 1) line += " L" + IntToStr(e.Level);
      found.push_back(line);
    }
    return found;
  }

  // The findings of one table.
  static std::vector<std::string> Of(const std::vector<std::string>& found, const std::string& table) {
    std::vector<std::string> picked;
    // The match must be at the start of the line, and the colon keeps "DCLLIST" from also picking
    // the lines of DCLLISTL and DCLLISTD.
    for (const std::string& line : found)
      if (line.rfind(table + ":", 0) == 0) picked.push_back(line);
    return picked;
  }

  std::string Log() const {
    std::string bytes;
    ReadWholeFile(rt.log.FileName(), bytes);
    return bytes;
  }

  // Members are destroyed in reverse order, so the folder must stay first: it has to outlive rt,
  // whose log file lies in it. In the same way doc is declared after main, and both after the
  // kinds they point to.
  TempDir dir;
  TRuntime rt;
  TDocInfo kind;
  TDocInfo mainKind;
  std::unique_ptr<TCheckDoc> main;
  std::unique_ptr<TCheckDoc> doc;
  TValues headerValues, listValues, mainValues;
  // The fields of the inventory's header and of the main declaration's header.
  std::vector<const char*> headerFields = kHeaderFields, mainFields = kMainFields;
  std::vector<TValues> rowValues, techValues;
  std::string mainDate = "20.01.2026";
  int rowWidth = 40;           // width of every field of the rows table
  bool throughDriver = false;  // the check driver calls the registered entry
  bool withHeaderRecord = true, withLists = true, withRows = true, withTech = true;
  int runs = 0;
};

}  // namespace ferian::testing
