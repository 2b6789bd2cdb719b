// The answers of the declaration program (CheckGTD.$$$) and the answers
// remembered during a run.
#include "checklib/declaration/gtdmarks.h"

#include <gtest/gtest.h>

#include "checklib/libstate.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "tests/support/checkgtd_file.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::CheckGtdBytes;
using ferian::testing::TempDir;
using ferian::testing::WriteCheckGtdFile;

namespace {

class CheckGtdMarks : public ::testing::Test {
 protected:
  CheckGtdMarks() {
    rt.DocBaseDir = dir.Path();
    rt.log.Open(dir.File("Dolmex.log"));
  }
  std::string Log() const {
    std::string bytes;
    ReadWholeFile(rt.log.FileName(), bytes);
    return bytes;
  }
  std::string Mark(int goods, int occurrence, std::string_view name) {
    return GetCheckGtdMark(rt, goods, occurrence, name);
  }

  TempDir dir;
  TRuntime rt;
};

TEST_F(CheckGtdMarks, MarksByGoodsOccurrenceAndDeclarationForms) {
  WriteCheckGtdFile(dir, {"10130010/150324/0001234",
                          R"(\ST_IMP=1\!LICENZ=+\!SERT=-\!DOGOVOR= Contract 15 \X=2\@MEMSOOTV=+)",
                          R"(\ST_IMP=0\LIC_M=_)",
                          R"(\ST_EXP=1\2ST_EXP=2\3st_exp=5)"});
  LoadCheckGtdMarks(rt, "10130010/150324/0001234");
  ASSERT_EQ(rt.State<TCheckLibState>().Marks.size(), 3u);

  struct Case {
    int goods;
    int occurrence;
    const char* name;
    std::string want;
  };
  const Case cases[] = {
      {1, 1, "ST_IMP.DBF", "1"},
      {2, 1, "st_imp.dbf", "0"},          // names without regard to case, extension ignored
      {3, 2, "ST_EXP.DBF", "2"},          // the occurrence number before the name
      {3, 3, "ST_EXP", "5"},
      {3, 1, "ST_EXP.DBF", "1"},
      {2, 1, "LIC_M.DBF", "-1"},          // "_" stands for no answer
      {2, 1, "LICENZ.DBF", "1"},          // "\!" marks of the first line: "+"
      {2, 1, "SERT.DBF", "65535"},        // "-"
      {2, 1, "DOGOVOR.DBF", "Contract 15"},  // a text up to the next "\", its case kept
      {2, 1, "SOOTV_M.DBF", "1"},         // conformity references from \@MEMSOOTV
      {2, 1, "TECHREGM", "1"},
      {2, 1, "OTHER.DBF", "-1"},
      {4, 1, "ST_IMP.DBF", "-1"},         // no fourth goods line
  };
  for (const Case& c : cases)
    EXPECT_EQ(Mark(c.goods, c.occurrence, c.name), c.want) << c.goods << " " << c.occurrence << " " << c.name;
  EXPECT_NE(Log().find("Старт "_w), std::string::npos);
  EXPECT_NE(Log().find("Стоп "_w), std::string::npos);
}

TEST_F(CheckGtdMarks, ConformityAnswerOtherThanPlusIsTwo) {
  WriteCheckGtdFile(dir, {"KEY", R"(\@MEMSOOTV=0)"});
  LoadCheckGtdMarks(rt, "KEY");
  EXPECT_EQ(Mark(1, 1, "SAFE_M.DBF"), "2");
  EXPECT_EQ(Mark(1, 1, "TSREGULM.DBF"), "2");
  EXPECT_EQ(Mark(1, 1, "ST_IMP.DBF"), "-1");
}

TEST_F(CheckGtdMarks, FileOfAnotherDocumentOrNoFileLeavesNoMarks) {
  WriteCheckGtdFile(dir, {"OTHER-KEY", R"(\ST_IMP=1)"});
  LoadCheckGtdMarks(rt, "KEY");
  EXPECT_TRUE(rt.State<TCheckLibState>().Marks.empty());
  EXPECT_EQ(Mark(1, 1, "ST_IMP.DBF"), "-1");

  // A later load without the file empties what an earlier load read.
  WriteCheckGtdFile(dir, {"KEY", R"(\ST_IMP=1)"});
  LoadCheckGtdMarks(rt, "KEY");
  EXPECT_EQ(Mark(1, 1, "ST_IMP.DBF"), "1");
  DeleteOneFile(dir.File("CheckGTD.$$$"));
  LoadCheckGtdMarks(rt, "KEY");
  EXPECT_EQ(Mark(1, 1, "ST_IMP.DBF"), "-1");
}

TEST_F(CheckGtdMarks, TruncatedFileKeepsTheLinesReadAndLogsIt) {
  std::string bytes = CheckGtdBytes({"KEY", R"(\ST_IMP=1)", R"(\ST_IMP=2)"});
  bytes += static_cast<char>(200);  // a record of 200 bytes of which 5 are there
  bytes += "\\ST_I";
  dir.Write("CheckGTD.$$$", bytes);
  LoadCheckGtdMarks(rt, "KEY");
  EXPECT_EQ(rt.State<TCheckLibState>().Marks.size(), 2u);
  EXPECT_EQ(Mark(2, 1, "ST_IMP"), "2");
  EXPECT_NE(Log().find("чтение ответов прекращено"_w), std::string::npos);
}

TEST_F(CheckGtdMarks, RecordTextEndsAtZeroByteAndFileNameCaseDoesNotMatter) {
  std::string bytes = CheckGtdBytes({"KEY"});
  const std::string record = std::string("\\ST_IMP=1") + '\0' + "\\X=2";
  bytes += static_cast<char>(record.size());
  bytes += record;
  dir.Write("checkgtd.$$$", bytes);
  LoadCheckGtdMarks(rt, "KEY");
  ASSERT_EQ(rt.State<TCheckLibState>().Marks.size(), 1u);
  EXPECT_EQ(rt.State<TCheckLibState>().Marks[0], "\\ST_IMP=1");
}

TEST(RememberedAnswers, FoundAgainForTheSameTableAndRowOnly) {
  TRuntime rt;
  RememberAnswer(rt, "ST_IMP", 1, ",3,5");
  RememberAnswer(rt, "ST_IMP", 1, ",3,5");  // kept once
  RememberAnswer(rt, "MYST_IMP", 2, ",7");
  RememberAnswer(rt, "LIC", 12, "2");
  EXPECT_EQ(rt.State<TCheckLibState>().Answers.size(), 3u);

  struct Case {
    const char* ref;
    int goods;
    int want;
  };
  const Case cases[] = {
      {"ST_IMP", 1, 3},   // the first number of the stored list
      {"ST_IMP", 2, 0},   // another goods item
      {"MYST_IMP", 2, 7},
      {"IMP", 2, 0},      // a name that ends another one's is another table
      {"LIC", 12, 2},
      {"LIC", 1, 0},      // goods 1 is no prefix of goods 12
  };
  for (const Case& c : cases) EXPECT_EQ(GetRememberedAnswer(rt, c.ref, c.goods), c.want) << c.ref << c.goods;
}

TEST(RememberedAnswers, ANewRunForgetsTheAnswersAndMarks) {
  TRuntime rt;
  RememberAnswer(rt, "ST_IMP", 1, "2");
  rt.State<TCheckLibState>().Marks.push_back("\\ST_IMP=1");
  rt.ResetStates();
  EXPECT_EQ(GetRememberedAnswer(rt, "ST_IMP", 1), 0);
  EXPECT_EQ(GetCheckGtdMark(rt, 1, 1, "ST_IMP"), "-1");
}

}  // namespace
