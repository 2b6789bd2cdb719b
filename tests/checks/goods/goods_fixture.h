// A goods declaration under check: a kind "GTD" with its boxes and
// procedures, a table set of kit-built tables (header first), the
// declaration program's folder with Document.ini and Zrv.ini, a run log and a
// fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checks/goods/frame/gtdunit.h"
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
#include "tests/support/temp_dir.h"
#include "tests/support/u8_text.h"

namespace ferian::testing {

// The boxes of the kind as the declaration program's box list names them.
inline constexpr const char* kGtdBoxes =
    "1,2,3,4,5,6,7,8,9,11,12,14,15,16,17,18,19,20,21,22,23,24,25,26,29,30,31,32,33,34,35,36,37,38,39,40,"
    "41,42,43,44,45,46,47,48,49,B,54";

class GoodsFixture : public ::testing::Test {
 protected:
  GoodsFixture() {
    rt.ZrvPath = dir.File("zrv/");
    ForceDirectories(rt.ZrvPath);
    rt.log.Open(dir.File("Dolmex.log"));
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(10, 11, 12, 0));
    kind.Code = "GTD";
    for (const std::string& id : SplitText(kGtdBoxes, ",")) kind.Boxes.push_back({id, "", ""});
    AddRegime("НЕИЗВЕСТНЫЙ"_w, "QV_", "");
    header = U8(u8"field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G011 C 2\nfield G012 C 2\n"
                u8"row 10000000 | 20.01.2026 | 0000001 | ИМ | 40\n");
    SetAddCatalogue();
  }

  void AddRegime(std::string name, std::string key, std::string types) {
    TRegim regim;
    regim.Name = std::move(name);
    regim.Key = std::move(key);
    regim.Types = std::move(types);
    regim.Boxes = kind.AllBoxes();
    kind.Regimes.push_back(std::move(regim));
  }

  void AddCatalogue(int code, const char* text) {
    rt.ErrorStrings.Codes.push_back(IntToStr(code));
    rt.ErrorStrings.Templates.push_back(text);
    rt.ErrorStrings.Levels.push_back("1");
    rt.ErrorStrings.Enabled.push_back("1");
  }
  void SetAddCatalogue() {
    AddCatalogue(14, "Графа %S не заполняется в %TXT"_w);
    AddCatalogue(27, "Графа %S не заполняется в %TXT"_w);
    rt.ErrorStrings.ReindexCodes();
  }

  // A sub-table of the declaration (kit description, UTF-8).
  void SubTable(std::string name, std::string description) { subTables[std::move(name)] = std::move(description); }

  // Writes the tables and opens the set: header first, then the sub-tables.
  void Open() {
    rt.CheckState.StartDocument(nullptr);
    doc.Tables.reset();
    std::vector<std::string> paths = {Table("docs/DBR.DBF", header)};
    for (const auto& [name, description] : subTables) paths.push_back(Table("docs/" + name, description));
    doc.Kind = &kind;
    doc.KindCode = "GTD";
    doc.Tables = MakeOwned<TDBFBase>(rt);
    ASSERT_TRUE(doc.Tables->OpenTables(false, paths, "G32"));
    rt.CheckState.StartDocument(&doc);
    rt.CheckState.CurrentTable = doc.Tables->MainTable();
    unit.Kind = &kind;
    BindGtdTables(unit, doc.Tables.get());
  }

  std::string Table(const std::string& relPath, std::string_view description) {
    std::string bytes, error;
    EXPECT_TRUE(BuildDbfFromText(description, bytes, error)) << relPath << ": " << error;
    ForceDirectories(ExtractFilePath(dir.File(relPath)));
    return dir.Write(relPath, bytes);
  }

  // Document.ini and Zrv.ini of the declaration program, written in 866.
  void DocumentIni(std::string_view text) { dir.Write("zrv/Document.ini", AnsiToOemText(text)); }
  void ZrvIni(std::string_view text) { rt.ZrvIniPath = dir.Write("zrv/Zrv.ini", AnsiToOemText(text)); }

  std::string Log() const {
    std::string bytes;
    ReadWholeFile(rt.log.FileName(), bytes);
    return bytes;
  }
  // What the log gained since the last MarkLog.
  void MarkLog() { logMark = Log().size(); }
  std::string NewLog() const { return Log().substr(logMark); }

  int Findings() const { return doc.Errors.DocErrorCount(); }
  const TDocError& Finding(int i) const { return doc.Errors.DocError(i); }

  TempDir dir;
  TRuntime rt;
  TDocInfo kind;
  TCheckDoc doc;
  TGtdUnit unit;
  std::string header;
  std::map<std::string, std::string> subTables;
  std::size_t logMark = 0;
};

}  // namespace ferian::testing
