// A run with a reference folder of kit-built tables, a run log and a
// document under check whose table supplies the box values.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/findings/checkdoc.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/u8_text.h"

namespace ferian::testing {

class RefsFixture : public ::testing::Test {
 protected:
  RefsFixture() {
    rt.RefDir = dir.File("ref/");
    rt.TempDir = dir.File("tmp/");
    ForceDirectories(rt.RefDir);
    ForceDirectories(rt.TempDir);
    rt.log.Open(dir.File("Dolmex.log"));
    rt.ErrorStrings.WarningRefs = "Warn*";
    // The catalogue entries of the reference findings, with the texts they insert.
    AddCatalogue(1, "Не заполнено %S, ожидается значение из %R"_w, "1");
    AddCatalogue(3, "Справочник %R не найден"_w, "1");
    AddCatalogue(4, "Значение %S не найдено в %R"_w, "1");
    AddCatalogue(5, "Значение %S не соответствует %R"_w, "1");
    AddCatalogue(87, "Срок действия истек %D"_w, "1");
    AddCatalogue(88, "Срок действия начнется %D"_w, "1");
    AddCatalogue(89, "Значение не действует на дату"_w, "2");
    rt.ErrorStrings.ReindexCodes();
    doc.KindCode = "TST";
  }

  void AddCatalogue(int code, const char* text, const char* level) {
    rt.ErrorStrings.Codes.push_back(IntToStr(code));
    rt.ErrorStrings.Templates.push_back(text);
    rt.ErrorStrings.Levels.push_back(level);
    rt.ErrorStrings.Enabled.push_back("1");
  }

  // Builds a DBF file from a kit description (UTF-8) at the path.
  std::string Table(std::string_view relPath, std::string_view description) {
    std::string bytes, error;
    EXPECT_TRUE(BuildDbfFromText(description, bytes, error)) << error;
    return dir.Write(relPath, bytes);
  }
  // The document under check: one table whose current record holds the boxes.
  void Document(std::string_view description) {
    const std::string path = Table("docs/Doc.dbf", description);
    docTable = std::make_unique<TDBFFile>(rt);
    ASSERT_TRUE(docTable->OpenTable(path, false));
    docTable->GoToRecord(1);
    rt.CheckState.StartDocument(&doc);
    rt.CheckState.CurrentTable = docTable.get();
  }

  std::string Log() const {
    std::string bytes;
    ReadWholeFile(rt.log.FileName(), bytes);
    return bytes;
  }
  static int Count(const std::string& text, std::string_view what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  TempDir dir;
  TRuntime rt;
  TCheckDoc doc;
  std::unique_ptr<TDBFFile> docTable;
};

}  // namespace ferian::testing
