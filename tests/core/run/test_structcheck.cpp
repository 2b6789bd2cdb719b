/*
 * Compares the field descriptions of a document's tables with reference tables of the same name.
 * Each test writes small DBF files into a temporary folder, references under HDR/ and the
 * document's under docs/, opens the latter and hands them to the check. Differences gather in the
 * document's HdrErrors, which the tests read back in order. Most tests go through CheckTablesOf,
 * which also finds the reference; the last two call the lookup and the comparison of one pair
 * directly.
 */
#include "core/run/structcheck.h"

#include <gtest/gtest.h>

#include "core/findings/checkdoc.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

namespace {

// Tables are constructed with rt, so a test declares them after its fixture and they are destroyed
// before it.
struct Fixture {
  TempDir dir;
  TRuntime rt;
  TCheckDoc doc;
  Fixture() {
    rt.HdrDir = dir.Path() + "HDR/";
    doc.KindCode = "GTD";
    // Spelled unlike the files on disk (DBR.DBF), so every lookup through this list also depends
    // on case being ignored.
    doc.FileNames = {"Dbr.dbf", "Sbr.dbf"};
  }
  std::unique_ptr<TDBFFile> Open(const std::string& path) {
    auto t = std::make_unique<TDBFFile>(rt);
    EXPECT_TRUE(t->OpenTable(path, false)) << path;
    return t;
  }
  std::vector<std::pair<std::string, std::string>> Errors() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : doc.Errors.HdrErrors) out.emplace_back(e.FieldName, e.Message);
    return out;
  }
};

}  // namespace

TEST(StructureCheck, FirstDifferenceOfEachFieldInOrder) {
  Fixture fx;
  WriteDbf(fx.dir, "HDR/DBR.DBF",
           "field G071 C 8\nfield G072 D\nfield G33 C 10\nfield G45 N 12 2\nfield G46 N 12 2\n"
           "field G47 C 5\n");
  // G072 of another type and length: only the type; G33 longer; G45 with other
  // decimals; G46 missing; EXTRA too many; g071 in lower case matches.
  const std::string doc = WriteDbf(fx.dir, "docs/dbr.dbf",
                                   "field g071 C 8\nfield G072 C 10\nfield G33 C 12\n"
                                   "field G45 N 12 3\nfield EXTRA C 1\nfield G47 C 5\n");
  auto table = fx.Open(doc);
  EXPECT_FALSE(CheckTablesOf(fx.rt, fx.doc, {table.get()}));
  // The document's fields come first, in its own order, then the reference fields it lacks: EXTRA
  // therefore precedes G46. The numbers are the reference's: 10 for G33, where the document has
  // 12, and 2 decimals for G45, where it has 3.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"G072", "Неверный тип поля (необходимо \"D\")"_w},
      {"G33", "Неверная длина поля (необходимо 10)"_w},
      {"G45", "В поле указано неверное кол-во дес. знаков (необходимо 2)"_w},
      {"EXTRA", "Лишнее поле. Не найдено в эталоне"_w},
      {"G46", "Отсутствует необходимое поле"_w},
  };
  EXPECT_EQ(fx.Errors(), expected);
  // The entry carries the path of the document's table, not that of the reference.
  EXPECT_EQ(fx.doc.Errors.HdrErrors[0].FileName, doc);
}

// Names of letters beyond ASCII match without regard to their case too.
TEST(StructureCheck, CyrillicFieldNamesMatchWhateverTheirCase) {
  Fixture fx;
  WriteDbf(fx.dir, "HDR/DBR.DBF", "field G071 C 8\nfield ИМЯ C 8\nfield ДАТА D\n"_w);
  const std::string doc = WriteDbf(fx.dir, "docs/dbr.dbf", "field g071 C 8\nfield имя C 8\nfield Лишн C 1\n"_w);
  auto table = fx.Open(doc);
  EXPECT_FALSE(CheckTablesOf(fx.rt, fx.doc, {table.get()}));
  // Folding only ASCII letters would add two entries: имя as superfluous and ИМЯ as missing.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Лишн"_w, "Лишнее поле. Не найдено в эталоне"_w},
      {"ДАТА"_w, "Отсутствует необходимое поле"_w},
  };
  EXPECT_EQ(fx.Errors(), expected);
}

TEST(StructureCheck, MatchingTablesGiveNoErrors) {
  Fixture fx;
  WriteDbf(fx.dir, "HDR/SBR.DBF", "field G32 N 3\nfield G33 C 10\n");
  // The document's table has a record and the reference none: records play no part in the
  // comparison.
  auto table = fx.Open(WriteDbf(fx.dir, "docs/SBR.DBF", "field G32 N 3\nfield G33 C 10\nrow 1 | x\n"));
  EXPECT_TRUE(CheckTablesOf(fx.rt, fx.doc, {table.get()}));
  EXPECT_TRUE(fx.doc.Errors.HdrErrors.empty());
}

TEST(StructureCheck, TableWithoutReferenceIsReported) {
  Fixture fx;
  // Not in the list of the document's table files, and in the list without a file.
  auto other = fx.Open(WriteDbf(fx.dir, "docs/OTHER.DBF", "field A C 1\n"));
  auto sbr = fx.Open(WriteDbf(fx.dir, "docs/SBR.DBF", "field A C 1\n"));
  EXPECT_FALSE(CheckTablesOf(fx.rt, fx.doc, {other.get(), sbr.get()}));
  // One entry per table: the first missing reference does not end the walk.
  ASSERT_EQ(fx.doc.Errors.HdrErrors.size(), 2u);
  EXPECT_EQ(fx.doc.Errors.HdrErrors[0].Message,
            "Отсутствует HDR файл для проверки "_w + other->FileName());
  // No field is named, as the error concerns the whole table.
  EXPECT_EQ(fx.doc.Errors.HdrErrors[1].FieldName, "");
}

TEST(StructureCheck, StopEndsTheWalk) {
  Fixture fx;
  WriteDbf(fx.dir, "HDR/DBR.DBF", "field G071 C 8\n");
  auto table = fx.Open(WriteDbf(fx.dir, "docs/DBR.DBF", "field A C 1\nfield B C 1\n"));
  // Set before the call; otherwise this pair would give three entries, A and B superfluous and
  // G071 missing.
  fx.rt.CheckAborted = true;
  CheckTablesOf(fx.rt, fx.doc, {table.get()});
  EXPECT_TRUE(fx.doc.Errors.HdrErrors.empty());
}

TEST(StructureCheck, ReferenceTableFoundByNameWhateverTheExtensionAndCase) {
  struct Case {
    const char* docTable;
    std::vector<std::string> fileNames;
    bool found;
  };
  // Names must agree whole, so DBRTOVAR.DBF does not serve DBR.DBF. DBR.OLD does match, and HDR/
  // holds no such file.
  const Case cases[] = {
      {"docs/dbr.tmp", {"Dbr.dbf"}, true},
      {"docs/DBR", {"dbr.DBF"}, true},
      {"docs/Dbr.Dbf", {"SBR.DBF", "DBR.DBF"}, true},
      // Only the first entry of the name is tried.
      {"docs/DBR.DBF", {"DBR.OLD", "DBR.DBF"}, false},
      {"docs/DBR.DBF", {"DBRTOVAR.DBF"}, false},
  };
  for (const auto& c : cases) {
    Fixture fx;
    WriteDbf(fx.dir, "HDR/DBR.DBF", "field G071 C 8\n");
    // A second valid reference, so that a lookup taking the list's first entry regardless of name
    // would open the wrong table.
    WriteDbf(fx.dir, "HDR/SBR.DBF", "field G071 C 8\n");
    fx.doc.FileNames = c.fileNames;
    // The document's table is never created here: its name alone decides.
    auto reference = OpenHdrTable(fx.rt, fx.doc, fx.dir.File(c.docTable));
    EXPECT_EQ(reference != nullptr, c.found) << c.docTable;
    if (reference) {
      EXPECT_EQ(ExtractFileName(reference->FileName()), "DBR.DBF") << c.docTable;
    }
  }
}

TEST(StructureCheck, LogNamesBothTablesWhateverTheOutcome) {
  Fixture fx;
  ASSERT_TRUE(fx.rt.log.Open(fx.dir.File("Dolmex.log")));
  const std::string ref = WriteDbf(fx.dir, "HDR/DBR.DBF", "field G071 C 8\n");
  const std::string doc = WriteDbf(fx.dir, "docs/DBR.DBF", "field G071 N 8\n");
  auto reference = fx.Open(ref);
  auto table = fx.Open(doc);
  EXPECT_FALSE(CheckTableStructure(fx.rt, fx.doc, *reference, *table));
  std::string log;
  // Read while the log is still open, so the entry has to be in the file by the time the
  // comparison returns.
  ASSERT_TRUE(ReadWholeFile(fx.dir.File("Dolmex.log"), log));
  // OK stands there although the types differ (C against N): it does not tell the result, which is
  // the returned false.
  EXPECT_NE(log.find("Сравнили "_w + ref + " c " + doc + ": OK"), std::string::npos);
}
