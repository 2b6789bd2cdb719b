// A document of one of the frame's kinds under check: the kind with its
// boxes and procedures, a table set of kit-built tables (header first), the
// declaration program's folder with Document.ini and Zrv.ini, a run log, a
// fixed clock and the catalogue codes of the filled-box report.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "checks/transit_value/frame/frame.h"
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
#include "tests/support/u8_text.h"

namespace ferian::testing {

// The kind code, header table and boxes of each frame kind in the tests.
struct TFrameKindFixture {
  TFrameKind Kind;
  const char* Code;
  const char* HeaderFile;
  const char* Boxes;
};

inline const TFrameKindFixture kFrameKinds[] = {
    {TFrameKind::TD, "TD1", "DBR.DBF", "1,2,5,7,18,21,40,44"},
    {TFrameKind::Dts, "DS1", "SBR.DBF", "1,2A,9,10,10A,10B,NGTD"},
    {TFrameKind::OPN, "OPN", "DCLLIST.DBF", "1,2,NGTD"},
    {TFrameKind::KUTS, "KUT", "KUTS.DBF", "1,2,NGTD"},
};

class FrameFixture : public ::testing::Test {
 protected:
  FrameFixture() {
    rt.ZrvPath = dir.File("zrv/");
    ForceDirectories(rt.ZrvPath);
    rt.log.Open(dir.File("Dolmex.log"));
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(10, 11, 12, 0));
    AddCatalogue(14, "Графа %S не заполняется в %TXT"_w);
    AddCatalogue(27, "Графа %S не заполняется в %TXT"_w);
    rt.ErrorStrings.ReindexCodes();
  }

  // The kind of the test: its code, its boxes and the one procedure "Default".
  void SetKind(const TFrameKindFixture& kindFixture) {
    fixture = kindFixture;
    kind = TDocInfo();
    kind.Code = kindFixture.Code;
    for (const std::string& id : SplitText(kindFixture.Boxes, ",")) kind.Boxes.push_back({id, "", ""});
    AddRegime("Default", "QV_", "");
  }

  void AddRegime(std::string name, std::string key, std::string types, std::string boxes = {}) {
    TRegim regim;
    regim.Name = std::move(name);
    regim.Key = std::move(key);
    regim.Types = std::move(types);
    regim.Boxes = boxes.empty() ? kind.AllBoxes() : std::move(boxes);
    kind.Regimes.push_back(std::move(regim));
  }

  void AddCatalogue(int code, const char* text) {
    rt.ErrorStrings.Codes.push_back(IntToStr(code));
    rt.ErrorStrings.Templates.push_back(text);
    rt.ErrorStrings.Levels.push_back("1");
    rt.ErrorStrings.Enabled.push_back("1");
  }

  // A criterion of the kind that holds on every record of a table with a
  // field ID greater than 0.
  void CriterionOn(const std::string& table) {
    rt.UserErrList.Ensure(kind.Code).push_back(
        TUserError{table, "ID", "Запись "_w + table, 0, table + ".ID > 0", true});
  }

  void SubTable(std::string name, std::string description) { subTables[std::move(name)] = std::move(description); }

  // Writes the tables and opens the set: header first, then the sub-tables.
  void Open() {
    rt.CheckState.StartDocument(nullptr);
    doc.Tables.reset();
    std::vector<std::string> paths = {Table(std::string("docs/") + fixture.HeaderFile, header)};
    for (const auto& [name, description] : subTables) paths.push_back(Table("docs/" + name, description));
    doc.Kind = &kind;
    doc.KindCode = kind.Code;
    doc.Tables = MakeOwned<TDBFBase>(rt);
    ASSERT_TRUE(doc.Tables->OpenTables(false, paths, "G32"));
    rt.CheckState.StartDocument(&doc);
    rt.CheckState.CurrentTable = doc.Tables->MainTable();
    doc.Tables->MainTable()->GoToRecord(1);
  }

  std::string Table(const std::string& relPath, std::string_view description) {
    std::string bytes, error;
    EXPECT_TRUE(BuildDbfFromText(description, bytes, error)) << relPath << ": " << error;
    ForceDirectories(ExtractFilePath(dir.File(relPath)));
    return dir.Write(relPath, bytes);
  }

  void DocumentIni(std::string_view text) { dir.Write("zrv/Document.ini", AnsiToOemText(text)); }
  void ZrvIni(std::string_view text) { rt.ZrvIniPath = dir.Write("zrv/Zrv.ini", AnsiToOemText(text)); }

  std::string Log() const {
    std::string bytes;
    ReadWholeFile(rt.log.FileName(), bytes);
    return bytes;
  }
  void MarkLog() { logMark = Log().size(); }
  std::string NewLog() const { return Log().substr(logMark); }

  int Findings() const { return doc.Errors.DocErrorCount(); }
  const TDocError& Finding(int i) const { return doc.Errors.DocError(i); }

  TempDir dir;
  TRuntime rt;
  TFrameKindFixture fixture{};
  TDocInfo kind;
  TCheckDoc doc;
  std::string header = "field ID N 3\nrow 1\n";
  std::map<std::string, std::string> subTables;
  std::size_t logMark = 0;
};

}  // namespace ferian::testing
