// A run for the number checks: the shipped error catalogue, a run log, a
// reference folder of kit-built tables, a fixed clock and a document under
// check whose one table record holds the boxes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/protocol_writers.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/errcatalog.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ferian::testing {

// A UTF-8 text of a test (u8"...") in Windows-1251.
inline std::string W(const char8_t* utf8) { return Utf8ToWin1251(reinterpret_cast<const char*>(utf8)); }

class NumbersFixture : public ::testing::Test {
 protected:
  NumbersFixture() {
    rt.RefDir = dir.File("ref/");
    rt.TempDir = dir.File("tmp/");
    rt.ParvekDir = dir.File("Parvek/");
    ForceDirectories(rt.RefDir);
    ForceDirectories(rt.TempDir);
    rt.log.Open(dir.File("Dolmex.log"));
    rt.clock.Fix(EncodeDate(2024, 6, 15) + EncodeTime(10, 30, 0, 0));
    std::string catalogue;
    EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/Errors.Chk.utf8", catalogue));
    dir.Write("Parvek/Errors.Chk", Utf8ToWin1251(catalogue));
    ReadUserErrorTexts(rt);
    doc.KindCode = "GTD";
  }

  // Builds a DBF file from a kit description (UTF-8) at the path.
  std::string Table(std::string_view relPath, std::string_view description) {
    std::string bytes, error;
    EXPECT_TRUE(BuildDbfFromText(description, bytes, error)) << error;
    return dir.Write(relPath, bytes);
  }
  std::string Table(std::string_view relPath, std::u8string_view description) {
    return Table(relPath, std::string_view(reinterpret_cast<const char*>(description.data()), description.size()));
  }
  // The document under check: one table whose first record holds the boxes.
  template <class TText>
  void Document(TText description) {
    const std::string path = Table("docs/DBR.DBF", description);
    docTable = std::make_unique<TDBFFile>(rt);
    ASSERT_TRUE(docTable->OpenTable(path, false));
    docTable->GoToRecord(1);
    rt.CheckState.StartDocument(&doc);
    rt.CheckState.CurrentTable = docTable.get();
  }

  // The findings as "box:code" or "box:code:required value".
  std::vector<std::string> Findings() const {
    std::vector<std::string> out;
    for (const auto& e : doc.Errors.DocErrors()) {
      std::string item = e->FieldPath + ":" + std::to_string(e->Code);
      if (!e->RequiredValue.empty()) item += ":" + e->RequiredValue;
      out.push_back(item);
    }
    return out;
  }
  const TDocError& Finding(int index) const { return doc.Errors.DocError(index); }
  int FindingCount() const { return static_cast<int>(doc.Errors.DocErrors().size()); }
  void ClearFindings() { doc.Errors.ClearDocErrors(); }

  // The text protocol of the document under check.
  std::string TextProtocol() {
    TProtocolDoc root = ProtocolTree(doc);
    const std::string file = dir.File("protocol.txt");
    EXPECT_TRUE(SaveTextProtocol(rt, root, file, TProtocolOptions{}));
    std::string bytes;
    ReadWholeFile(file, bytes);
    return bytes;
  }

  std::string Log() const {
    std::string bytes;
    ReadWholeFile(rt.log.FileName(), bytes);
    return bytes;
  }

  TempDir dir;
  TRuntime rt;
  TCheckDoc doc;
  std::unique_ptr<TDBFFile> docTable;
};

}  // namespace ferian::testing
