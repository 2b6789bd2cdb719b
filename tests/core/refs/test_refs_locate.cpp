// Where a reference table is found: the search order over the documents
// folder, the reference folder, the additional references, the declaration
// program's own REF folder and its re-links.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

class RefLocate : public ::testing::Test {
 protected:
  RefLocate() {
    where.RefDir = dir.File("ref/");
    where.AddRefDir = dir.File("addref/");
    where.ZrvPath = dir.File("zorv/");
    where.DocBaseDir = dir.File("docs/");
    ForceDirectories(where.RefDir);
    ForceDirectories(where.AddRefDir);
    ForceDirectories(where.ZrvPath + "REF/");
    ForceDirectories(where.DocBaseDir);
  }
  std::string Put(const std::string& path) { return dir.Write(path, "x"); }
  std::string Find(std::string name, bool inCheck = false, bool* found = nullptr) {
    const bool ok = FindReferenceFileIn(where, drives, name, inCheck);
    if (found) *found = ok;
    return ok ? name : "(none) " + name;
  }

  TempDir dir;
  TRefLocations where;
  TDriveMap drives;
};

TEST_F(RefLocate, ReferenceFolderFirstThenSubFoldersThenAdditional) {
  const std::string inAddSub = Put("addref/b/Tam.Dbf");
  EXPECT_EQ(Find("Tam.Dbf"), inAddSub);
  const std::string inAdd = Put("addref/Tam.Dbf");
  EXPECT_EQ(Find("Tam.Dbf"), inAdd);
  const std::string inRefSub = Put("ref/sub/Tam.Dbf");
  EXPECT_EQ(Find("Tam.Dbf"), inRefSub);
  const std::string inRef = Put("ref/Tam.Dbf");
  EXPECT_EQ(Find("Tam.Dbf"), inRef);
}

TEST_F(RefLocate, NamesAreFoundWithoutRegardToCase) {
  const std::string file = Put("ref/TAM.DBF");
  EXPECT_EQ(Find("Tam.Dbf"), file);
}

TEST_F(RefLocate, FirstSubFolderInNameOrderWins) {
  Put("addref/b/Izgot.dbf");
  const std::string first = Put("addref/a/Izgot.dbf");
  Put("addref/.hidden/Izgot.dbf");
  EXPECT_EQ(Find("Izgot.dbf"), first);
}

TEST_F(RefLocate, ParticipantsTableOfTheDocumentsFolder) {
  const std::string inRef = Put("ref/Reg_TI.dbf");
  const std::string inDocs = Put("docs/REG_TI.DBF");
  EXPECT_EQ(Find("Reg_TI.dbf"), inDocs);
  where.FindRegTiInBase = false;
  EXPECT_EQ(Find("Reg_TI.dbf"), inRef);
  where.FindRegTiInBase = true;
  where.GtProtocolMode = true;
  EXPECT_EQ(Find("Reg_TI.dbf"), inRef);
}

TEST_F(RefLocate, OtherTablesOfTheDocumentsFolderAreNotReferences) {
  Put("docs/Tam.dbf");
  bool found = true;
  Find("Tam.dbf", false, &found);
  EXPECT_FALSE(found);
}

TEST_F(RefLocate, DeclarationProgramCopiesOfCurrencyAndProfileWin) {
  Put("ref/Currency.Dbf");
  const std::string own = Put("zorv/REF/Currency.Dbf");
  EXPECT_EQ(Find("Currency.Dbf"), own);

  const std::string refCopy = Put("ref/Strana.dbf");
  const std::string ownCopy = Put("zorv/REF/Strana.dbf");
  EXPECT_EQ(Find("Strana.dbf"), refCopy);
  where.ProfileRef = "Tam,Str*";
  EXPECT_EQ(Find("Strana.dbf"), ownCopy);
}

TEST_F(RefLocate, OwnCopiesCountOnlyWhenTheFoldersDiffer) {
  where.RefDir = where.ZrvPath + "REF/";
  const std::string file = Put("zorv/REF/Currency.Dbf");
  EXPECT_EQ(Find("Currency.Dbf"), file);
}

TEST_F(RefLocate, ReLinkToAnExistingFileOverridesTheFolders) {
  Put("ref/Valuta.dbf");
  const std::string other = Put("elsewhere/Kurs.dbf");
  where.RefReLinks = {"Tam=" + dir.File("missing.dbf"), "VALUTA = " + other};
  EXPECT_EQ(Find("Valuta.dbf"), other);
  // A re-link to a file that does not exist is ignored.
  const std::string tam = Put("ref/Tam.dbf");
  EXPECT_EQ(Find("Tam.dbf"), tam);
}

TEST_F(RefLocate, ReLinkWithADriveLetter) {
  const std::string other = Put("drive_d/Base/Kurs.dbf");
  drives.Parse("D=" + dir.File("drive_d"));
  where.RefReLinks = {"Valuta=D:\\BASE\\KURS.DBF"};
  EXPECT_EQ(Find("Valuta.dbf"), other);
}

TEST_F(RefLocate, TableOfTheDocumentUnderCheckKeepsItsName) {
  Put("ref/Tam.dbf");
  bool found = false;
  EXPECT_EQ(Find("Tam.dbf", true, &found), "Tam.dbf");
  EXPECT_TRUE(found);
}

TEST_F(RefLocate, MissingReferenceLeavesTheLastPathFormed) {
  bool found = true;
  EXPECT_EQ(Find("Nowhere.dbf", false, &found), "(none) " + where.AddRefDir + "Nowhere.dbf");
  EXPECT_FALSE(found);
}

TEST(RefNames, ValidityColumnsAndBaseNames) {
  struct Case {
    const char* file;
    const char* from;
    const char* to;
  } cases[] = {
      {"TamPred.dbf", "BDBEGIN", "BDEND"}, {"/x/TAM.DBF", "DBEGIN", "DEND"},
      {"skl_vh.dbf", "DBEGIN", "DEND"},    {"Skl_Ts.Dbf", "DBEGIN", "DEND"},
      {"UEO.DBF", "D_BEGIN", "D_DEND"},    {"Valuta.dbf", "_date1", "_date2"},
  };
  for (const Case& c : cases) {
    std::string from, to;
    GetValidityFields(c.file, from, to);
    EXPECT_EQ(from, c.from) << c.file;
    EXPECT_EQ(to, c.to) << c.file;
  }
  EXPECT_EQ(RefBaseName("Doc_44.Dbf"), "Doc_44");
  EXPECT_EQ(RefBaseName("/srv/ref.d/Valuta_arch.dbf"), "Valuta_arch");
  EXPECT_EQ(RefBaseName("Countrs"), "Countrs");
}

}  // namespace

// A table of the document under check is found as it is, yet a re-link of the
// declaration program still applies to it.
TEST(RefLocateInCheck, ReLinkAppliesToATableOfTheDocument) {
  TempDir dir;
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  ForceDirectories(rt.RefDir);
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText("field CODE C 3\nrow 1\n", bytes, error)) << error;
  const std::string table = dir.Write("docs/Tam.dbf", bytes);
  const std::string other = dir.Write("elsewhere/Kurs.dbf", bytes);
  TCheckDoc doc;
  doc.Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(doc.Tables->OpenTables(false, {table}, ""));
  rt.CheckState.StartDocument(&doc);

  std::string name = "Tam.dbf";
  EXPECT_TRUE(FindReferenceFile(rt, name));
  EXPECT_EQ(name, "Tam.dbf");  // no re-link: the table under check, by its name

  rt.GTDSetup.RefReLinks = {"TAM=" + other};
  name = "Tam.dbf";
  EXPECT_TRUE(FindReferenceFile(rt, name));
  EXPECT_EQ(name, other);
  rt.CheckState.StartDocument(nullptr);
}

// While a document is under check, a name not found is not searched again
// until the reference folders change, and the sub-folders are searched
// through their listing: a table put into the folder or into a listed
// sub-folder meanwhile is found at the next question, as is a table found
// only after the reference cache was freed.
TEST(RefLocateInCheck, NamesNotFoundAndSubFoldersFollowTheFolders) {
  TempDir dir;
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  ForceDirectories(rt.RefDir + "a/");
  ForceDirectories(rt.RefDir + "b/");
  dir.Write("ref/a/Other.dbf", "x");
  dir.Write("ref/b/Other2.dbf", "x");
  TCheckDoc doc;
  rt.CheckState.StartDocument(&doc);
  const auto find = [&](const char* asked, bool* found = nullptr) {
    std::string name = asked;
    const bool ok = FindReferenceFile(rt, name);
    if (found) *found = ok;
    return name;
  };

  bool found = true;
  const std::string missing = find("Tam.dbf", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(missing, rt.RefDir + "Tam.dbf");  // the last path formed, again from the record
  EXPECT_EQ(find("TAM.DBF", &found), rt.RefDir + "TAM.DBF");
  EXPECT_FALSE(found);

  // Into a listed sub-folder: found there.
  const std::string inB = dir.Write("ref/b/Tam.dbf", "x");
  EXPECT_EQ(find("Tam.dbf", &found), inB);
  EXPECT_TRUE(found);
  // Into the folder itself, after the cache was freed: the folder wins.
  const std::string inRef = dir.Write("ref/Tam.dbf", "x");
  EXPECT_EQ(find("Tam.dbf"), inB);  // the answer found stays for the run
  FreeReferences(rt);
  EXPECT_EQ(find("Tam.dbf"), inRef);
  // The first sub-folder in name order, from the listing.
  EXPECT_EQ(find("Other2.dbf"), dir.File("ref/b/Other2.dbf"));
  rt.CheckState.StartDocument(nullptr);
}

// The folders of a name not found are watched: a table moved into the
// reference folder, and one in a sub-folder made after the miss, are found
// at the next question, without waiting.
TEST(RefLocateInCheck, NamesNotFoundFollowFilesMovedInAndNewSubFolders) {
  TempDir dir;
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  ForceDirectories(rt.RefDir + "a/");
  dir.Write("ref/a/Other.dbf", "x");
  dir.Write("elsewhere/Kateg3.dbf", "x");
  TCheckDoc doc;
  rt.CheckState.StartDocument(&doc);
  const auto find = [&](const char* asked, bool& found) {
    std::string name = asked;
    found = FindReferenceFile(rt, name);
    return name;
  };
  bool found = true;
  for (int ask = 0; ask < 3; ++ask) {
    EXPECT_EQ(find("Kateg3.dbf", found), rt.RefDir + "Kateg3.dbf");
    EXPECT_FALSE(found);
    EXPECT_EQ(find("Zvet.dbf", found), rt.RefDir + "Zvet.dbf");
    EXPECT_FALSE(found);
  }
  ASSERT_EQ(std::rename(dir.File("elsewhere/Kateg3.dbf").c_str(), dir.File("ref/Kateg3.dbf").c_str()), 0);
  EXPECT_EQ(find("Kateg3.dbf", found), dir.File("ref/Kateg3.dbf"));
  EXPECT_TRUE(found);
  // Asked again and again in a row (the name last answered), and once more
  // after another name: still not found until its file is made.
  for (const char* asked : {"Zvet.dbf", "Zvet.dbf", "Kateg3.dbf", "Zvet.dbf", "Zvet.dbf"}) {
    const bool zvet = std::string_view(asked) == "Zvet.dbf";
    EXPECT_EQ(find(asked, found), zvet ? rt.RefDir + "Zvet.dbf" : dir.File("ref/Kateg3.dbf"));
    EXPECT_EQ(found, !zvet);
  }
  dir.Write("ref/c/Zvet.dbf", "x");
  EXPECT_EQ(find("Zvet.dbf", found), dir.File("ref/c/Zvet.dbf"));
  EXPECT_TRUE(found);
  rt.CheckState.StartDocument(nullptr);
}

// The declaration program's REF folder is resolved once for the run, in the
// case it is written on disk, and again when the program's folder changes.
TEST(RefLocateInRun, DeclarationProgramFolderFollowsItsSetting) {
  TempDir dir;
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  ForceDirectories(rt.RefDir);
  dir.Write("ref/Currency.dbf", "x");
  const std::string first = dir.Write("zorv1/ref/Currency.dbf", "x");
  const std::string second = dir.Write("zorv2/Ref/Currency.dbf", "x");
  const auto find = [&] {
    std::string name = "Currency.dbf";
    EXPECT_TRUE(FindReferenceFile(rt, name));
    return name;
  };

  rt.ZrvPath = dir.File("zorv1/");
  EXPECT_EQ(find(), first);
  EXPECT_EQ(find(), first);
  rt.ZrvPath = dir.File("zorv2");
  EXPECT_EQ(find(), second);
  rt.ZrvPath.clear();
  EXPECT_EQ(find(), dir.File("ref/Currency.dbf"));
  rt.ZrvPath = dir.File("zorv1/");
  EXPECT_EQ(find(), first);
}

// A name not found is answered again without a search only while the
// reference folders named by the settings stay the same: another reference
// folder or additional folder is searched at the next question, and the
// first folder's answer comes back with it.
TEST(RefLocateInCheck, NamesNotFoundFollowTheFolderSettings) {
  TempDir dir;
  TRuntime rt;
  rt.RefDir = dir.File("ref1/");
  ForceDirectories(rt.RefDir);
  const std::string inRef2 = dir.Write("ref2/Tam.dbf", "x");
  const std::string inAdd = dir.Write("add/Kurs.dbf", "x");
  TCheckDoc doc;
  rt.CheckState.StartDocument(&doc);
  const auto find = [&](const char* asked, bool& found) {
    std::string name = asked;
    found = FindReferenceFile(rt, name);
    return name;
  };
  bool found = true;
  for (int ask = 0; ask < 2; ++ask) {
    EXPECT_EQ(find("Tam.dbf", found), dir.File("ref1/Tam.dbf"));
    EXPECT_FALSE(found);
    EXPECT_EQ(find("Kurs.dbf", found), dir.File("ref1/Kurs.dbf"));
    EXPECT_FALSE(found);
  }
  rt.RefDir = dir.File("ref2/");
  EXPECT_EQ(find("Tam.dbf", found), inRef2);
  EXPECT_TRUE(found);
  rt.AddRefDir = dir.File("add/");
  EXPECT_EQ(find("Kurs.dbf", found), inAdd);
  EXPECT_TRUE(found);
  rt.RefDir = dir.File("ref1/");
  rt.AddRefDir.clear();
  EXPECT_EQ(find("Tam.dbf", found), dir.File("ref1/Tam.dbf"));
  EXPECT_FALSE(found);
  rt.CheckState.StartDocument(nullptr);
}

// Beyond so many sub-folders the folders of a name not found are not
// watched but their stamps looked at on every question: a table put there
// is found at the next question under another case of its name, and then
// under the case that was kept as missing.
TEST(RefLocateInCheck, NameFoundInOneCaseIsFoundInEveryCase) {
  TempDir dir;
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  for (int i = 0; i < 70; ++i) ForceDirectories(rt.RefDir + "sub" + std::to_string(i) + "/");
  TCheckDoc doc;
  rt.CheckState.StartDocument(&doc);
  const auto find = [&](const char* asked, bool& found) {
    std::string name = asked;
    found = FindReferenceFile(rt, name);
    return name;
  };
  bool found = true;
  EXPECT_EQ(find("tam.dbf", found), rt.RefDir + "tam.dbf");
  EXPECT_FALSE(found);
  const std::string put = dir.Write("ref/Tam.dbf", "x");
  EXPECT_EQ(find("TAM.DBF", found), put);
  EXPECT_TRUE(found);
  EXPECT_EQ(find("tam.dbf", found), put);
  EXPECT_TRUE(found);
  rt.CheckState.StartDocument(nullptr);
}

// A reference found and opened is given again, yet a table of that name (in
// any case) in the document under check wins while that document is under
// check, other folder settings find the table there, and a name not found is
// found once its file appears.
TEST(RefLocateInCheck, ReferenceFollowsTheDocumentAndTheSettings) {
  TempDir dir;
  TRuntime rt;
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText("field CODE C 3\nrow 1\n", bytes, error)) << error;
  rt.RefDir = dir.File("ref1/");
  const std::string first = dir.Write("ref1/Avto.dbf", bytes);
  const std::string second = dir.Write("ref2/AVTO.DBF", bytes);
  const std::string ofDoc = dir.Write("docs/avto.Dbf", bytes);
  TDBFFile* table = nullptr;
  const auto open = [&](std::string_view asked) {
    table = nullptr;
    std::string name(asked);
    const bool ok = FindReferenceFile(rt, name) && OpenReference(rt, name, table);
    return ok && table ? table->FileName() : std::string("(none)");
  };

  EXPECT_EQ(open("AVTO.DBF"), first);
  EXPECT_EQ(open("AVTO.DBF"), first);
  TCheckDoc doc;
  doc.Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(doc.Tables->OpenTables(false, {ofDoc}, ""));
  rt.CheckState.StartDocument(&doc);
  EXPECT_EQ(open("AVTO.DBF"), ofDoc);
  EXPECT_EQ(open("AVTO.DBF"), ofDoc);
  rt.CheckState.StartDocument(nullptr);
  EXPECT_EQ(open("AVTO.DBF"), first);
  rt.RefDir = dir.File("ref2/");
  EXPECT_EQ(open("AVTO.DBF"), second);

  TCheckDoc other;
  rt.CheckState.StartDocument(&other);
  EXPECT_EQ(open("Nope.dbf"), "(none)");
  EXPECT_EQ(open("Nope.dbf"), "(none)");
  const std::string made = dir.Write("ref2/Nope.dbf", bytes);
  EXPECT_EQ(open("Nope.dbf"), made);
  rt.CheckState.StartDocument(nullptr);
}

namespace {

// The table given, asked twice: the document's table of the name asked, or
// of the re-linked name, else the reference found under the asked name in
// any case, or its re-link.
TEST(RefLocateInCheck, TableOfTheDocumentOrTheReLinkGiven) {
  TempDir dir;
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText("field CODE C 3\nrow 1\n", bytes, error)) << error;
  const std::string avto = dir.Write("ref/Avto.dbf", bytes);
  const std::string kurs = dir.Write("ref/Kurs.dbf", bytes);
  const std::string ofDoc = dir.Write("docs/avto.Dbf", bytes);
  const std::string kursOfDoc = dir.Write("docs/kurs.dbf", bytes);
  struct TCase {
    const char* Asked;
    const std::string* DocHolds;  // the document's table, or none
    bool ReLinked;                // AVTO re-linked to Kurs.dbf
    const std::string* Given;
  };
  const TCase cases[] = {
      {"AVTO.DBF", nullptr, false, &avto},    {"avto.dbf", nullptr, false, &avto},
      {"AVTO.DBF", &ofDoc, false, &ofDoc},    {"AVTO.DBF", &ofDoc, true, &kurs},
      {"AVTO.DBF", nullptr, true, &kurs},     {"AVTO.DBF", &kursOfDoc, true, &kursOfDoc},
      {"AVTO.DBF", &kursOfDoc, false, &avto},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Asked) + (c.DocHolds ? " doc " + *c.DocHolds : "") +
                 (c.ReLinked ? " re-linked" : ""));
    TRuntime rt;
    rt.RefDir = dir.File("ref/");
    if (c.ReLinked) rt.GTDSetup.RefReLinks = {"AVTO=" + kurs};
    TCheckDoc doc;
    doc.Tables = MakeOwned<TDBFBase>(rt);
    if (c.DocHolds) {
      ASSERT_TRUE(doc.Tables->OpenTables(false, {*c.DocHolds}, ""));
    }
    rt.CheckState.StartDocument(&doc);
    for (int ask = 0; ask < 2; ++ask) {
      std::string name = c.Asked;
      TDBFFile* table = nullptr;
      ASSERT_TRUE(FindReferenceFile(rt, name) && OpenReference(rt, name, table));
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->FileName(), *c.Given);
    }
    rt.CheckState.StartDocument(nullptr);
  }
}

}  // namespace
