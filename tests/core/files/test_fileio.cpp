#include "core/files/fileio.h"
#include "core/files/folderlisting.h"
#include "core/files/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/text/datetime.h"
#include "core/files/runlog.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

TEST(Paths, NativePathMapsDrivesAndCase) {
  TempDir dir;
  dir.Write("Zorvel/REF/Countrs.DBF", "x");
  TDriveMap drives;
  drives.Parse("c=" + dir.Path() + "; bad ;D=");
  EXPECT_EQ(drives.Root('C'), dir.Path());
  EXPECT_EQ(drives.Root('D'), "");
  EXPECT_EQ(NativePath("C:\\zorvel\\ref\\countrs.dbf", drives), dir.Path() + "Zorvel/REF/Countrs.DBF");
  // A missing part leaves the path as given (with '/').
  EXPECT_EQ(NativePath("C:\\zorvel\\nothing\\a.dbf", drives), dir.Path() + "zorvel/nothing/a.dbf");
}

TEST(Paths, NameInFolderPrefersTheNameAsWritten) {
  TempDir dir;
  dir.Write("Ref/Type.Dbf", "x");
  dir.Write("Ref/TYPE.DBF", "x");
  dir.Write("Ref/Sub/a.dbf", "x");
  const std::string ref = dir.Path() + "Ref";
  struct Case {
    std::string folder, name, want;
  } cases[] = {
      {ref, "TYPE.DBF", "TYPE.DBF"},  // written so: no listing needed
      {ref + "/", "Type.Dbf", "Type.Dbf"},
      {dir.Path(), "REF", "Ref"},         // another case: found in the listing
      {dir.Path(), "ДРУГОЙ"_w, ""},       // absent
      {ref, "Sub/a.dbf", ""},             // a name, not a path
      {ref, "", ""},
      {dir.Path() + "Missing", "a.dbf", ""},
      {ref + "/Type.Dbf", "x", ""},       // not a folder
  };
  for (const auto& c : cases) EXPECT_EQ(FindNameInFolder(c.folder, c.name), c.want) << c.folder << " | " << c.name;
}

// A folder's listing is kept while the folder is unchanged and read again
// once an entry is made, removed or renamed in it: whether the change comes
// at once after the listing (within the clock's tick, when the folder's
// times may not move) or later.
TEST(Paths, KeptFolderListingFollowsTheFolder) {
  for (const bool settled : {false, true}) {
    TempDir dir;
    dir.Write("Ref/Type.Dbf", "x");
    const std::string ref = dir.Path() + "Ref/";
    if (settled) ::usleep(60'000);  // past the tick of the folder's last change
    EXPECT_EQ(FindNameInFolder(ref, "TYPE.DBF"), "Type.Dbf") << settled;
    EXPECT_EQ(FindNameInFolder(ref, "COUNTRS.DBF"), "") << settled;
    EXPECT_EQ(ResolvePathCase(ref + "countrs.dbf"), ref + "countrs.dbf") << settled;
    if (settled) {
      // Unchanged: the same listing answers.
      const auto kept = KeptFolderListing(ref);
      ASSERT_TRUE(kept);
      EXPECT_TRUE(kept->Read());
      EXPECT_EQ(KeptFolderListing(ref).get(), kept.get());
      EXPECT_TRUE(kept->Has("Type.Dbf"));
      EXPECT_FALSE(kept->Has("TYPE.DBF"));
    }
    // Made after the folder was listed.
    dir.Write("Ref/Countrs.DBF", "x");
    EXPECT_EQ(FindNameInFolder(ref, "COUNTRS.DBF"), "Countrs.DBF") << settled;
    EXPECT_EQ(ResolvePathCase(ref + "countrs.dbf"), ref + "Countrs.DBF") << settled;
    // The name as written wins over the one found in any case.
    if (settled) ::usleep(60'000);
    EXPECT_EQ(FindNameInFolder(ref, "TYPE.DBF"), "Type.Dbf") << settled;
    dir.Write("Ref/TYPE.DBF", "x");
    EXPECT_EQ(FindNameInFolder(ref, "TYPE.DBF"), "TYPE.DBF") << settled;
    const std::string either = FindNameInFolder(ref, "type.dbf");  // the first in the folder's order
    EXPECT_TRUE(either == "Type.Dbf" || either == "TYPE.DBF") << either;
    // Removed and renamed.
    if (settled) ::usleep(60'000);
    EXPECT_EQ(FindNameInFolder(ref, "countrs.dbf"), "Countrs.DBF") << settled;
    ASSERT_EQ(::rename((ref + "Countrs.DBF").c_str(), (ref + "COUNTRS.dbf").c_str()), 0);
    EXPECT_EQ(FindNameInFolder(ref, "countrs.dbf"), "COUNTRS.dbf") << settled;
    ASSERT_EQ(::unlink((ref + "COUNTRS.dbf").c_str()), 0);
    EXPECT_EQ(FindNameInFolder(ref, "countrs.dbf"), "") << settled;
    // Not a folder (any more).
    EXPECT_FALSE(KeptFolderListing(ref + "Type.Dbf"));
    EXPECT_FALSE(KeptFolderListing(dir.Path() + "Missing/"));
  }
}

TEST(Paths, NameParts) {
  EXPECT_EQ(ExtractFilePath("/a/b/c.dbf"), "/a/b/");
  EXPECT_EQ(ExtractFileName("/a/b/c.dbf"), "c.dbf");
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(ExtractFileExt("/a/b/c.~GT"), ".~GT");
  EXPECT_EQ(ChangeFileExt("/a/c.dbf", ".idx"), "/a/c.idx");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  // Both delimiters, names without a folder or an extension, dots in folders.
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
    const char* bare;
  };
  const Case cases[] = {
      {"", "", "", "", ""},
      {"c.dbf", "", "c.dbf", ".dbf", "c"},
      {"C:\\Zrv\\Ref\\Tam.DBF", "C:\\Zrv\\Ref\\", "Tam.DBF", ".DBF", "Tam"},
      {"/a\\b/c", "/a\\b/", "c", "", "c"},
      {"/a.b\\c", "/a.b\\", "c", "", "c"},
      {"/a/b/", "/a/b/", "", "", ""},
      {"/a/.profile", "/a/", ".profile", ".profile", ""},
      {"/a/x.tar.gz", "/a/", "x.tar.gz", ".gz", "x.tar"},
      {"/a/x.", "/a/", "x.", ".", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ExtractFileNameNoExt(c.path), c.bare) << c.path;
  }
}

TEST(Files, AtomicWriteReplacesWhole) {
  TempDir dir;
  const std::string path = dir.Write("f.txt", "old");
  ASSERT_TRUE(WriteFileAtomic(path, "new text"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "new text");
  EXPECT_EQ(ListFiles(dir.Path()), std::vector<std::string>{"f.txt"});  // no temporary left
  EXPECT_FALSE(WriteFileAtomic(dir.File("missing/f.txt"), "x"));
}

// A file written piece by piece is the pieces joined; a maker that fails or
// throws halfway leaves the old file whole and no temporary file behind.
TEST(Files, AtomicWriteInPieces) {
  TempDir dir;
  const std::string path = dir.Write("f.txt", "old");
  int calls = 0;
  ASSERT_TRUE(WriteFileAtomic(path, [&](std::string& piece) {
    EXPECT_TRUE(piece.empty());
    piece = "piece " + std::to_string(++calls) + ";";
    return calls < 3;
  }));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "piece 1;piece 2;piece 3;");
  struct EFull {};
  EXPECT_THROW(WriteFileAtomic(path,
                               [](std::string& piece) -> bool {
                                 piece = "half";
                                 throw EFull{};
                               }),
               EFull);
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "piece 1;piece 2;piece 3;");
  EXPECT_EQ(ListFiles(dir.Path()), std::vector<std::string>{"f.txt"});
  EXPECT_FALSE(WriteFileAtomic(dir.File("missing/f.txt"), [](std::string& piece) {
    piece = "x";
    return false;
  }));
}

TEST(Files, DeleteOneFileNeverTakesFolders) {
  TempDir dir;
  dir.Write("sub/x", "1");
  EXPECT_FALSE(DeleteOneFile(dir.File("sub")));
  EXPECT_TRUE(DeleteOneFile(dir.File("sub/x")));
  EXPECT_FALSE(DeleteOneFile(""));
}

// The entry's own stamp and the stamp of the file a link leads to; a
// rewrite shows in either, a missing path gives the empty stamp.
TEST(Files, StampsOfEntriesAndOfLinkTargets) {
  TempDir dir;
  dir.Write("a.ini", "one");
  ASSERT_EQ(::symlink(dir.File("a.ini").c_str(), dir.File("link.ini").c_str()), 0);
  const TFileStamp file = FileStampOf(dir.File("a.ini"));
  EXPECT_TRUE(file.Regular);
  EXPECT_EQ(file.Size, 3);
  EXPECT_NE(file.Inode, 0u);
  EXPECT_NE(file.ChangedNs, 0);
  EXPECT_EQ(TargetStampOf(dir.File("link.ini")), file);
  const TFileStamp link = FileStampOf(dir.File("link.ini"));
  EXPECT_FALSE(link.Regular);
  EXPECT_NE(link.Inode, file.Inode);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("a.ini").c_str(), &st), 0);
  EXPECT_EQ(FileStampOf(st), file);
  dir.Write("a.ini", "other");
  EXPECT_NE(TargetStampOf(dir.File("link.ini")), file);
  EXPECT_EQ(TargetStampOf(dir.File("missing.ini")), TFileStamp{});
  EXPECT_EQ(FileStampOf(dir.File("missing.ini")), TFileStamp{});
}

TEST(RunLog, LinesEndWithCrLfAndOffWritesNothing) {
  TempDir dir;
  TRunLog off;
  off.Write("nothing");
  TRunLog log;
  ASSERT_TRUE(log.Open(dir.File("Dolmex.log")));
  log.Write("Старт"_w);
  log.Write("");
  std::string bytes;
  ReadWholeFile(dir.File("Dolmex.log"), bytes);  // unbuffered: on disk already
  EXPECT_EQ(bytes, std::string("Старт"_w) + "\r\n\r\n");
}

TEST(DateTime, EncodeDecode) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1), 36526.0);
  int y, m, d;
  DecodeDate(EncodeDate(2024, 2, 29), y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  EXPECT_EQ(EncodeDate(2023, 2, 29), 0.0);
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7);  // a Saturday
  TClock clock;
  clock.Fix(EncodeDate(2021, 4, 1) + 0.5);
  EXPECT_DOUBLE_EQ(clock.Today(), EncodeDate(2021, 4, 1));
}

TEST(Files, NonRegularFilesAreRefusedWithoutBlocking) {
  TempDir dir;
  const std::string fifo = dir.File("Parvek.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string bytes = "x";
  EXPECT_FALSE(ReadWholeFile(fifo, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(FileExists(fifo));
  TIniFile ini(fifo);
  EXPECT_FALSE(ini.Loaded());
  EXPECT_FALSE(ReadWholeFile(dir.Path(), bytes));
}

TEST(Paths, NamesStayInsideTheirFolder) {
  struct Case {
    const char* name;
    bool inside;
  } cases[] = {{"DBR.DBF", true},        {"sub/DBR.DBF", true},    {"sub/../DBR.DBF", true},
               {"./DBR.DBF", true},      {"../OUT.DBF", false},    {"sub/../../OUT.DBF", false},
               {"..\\OUT.DBF", false},   {"/etc/passwd", false},   {"\\OUT.DBF", false},
               {"C:\\OUT.DBF", false},   {"..", false},            {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsNameInsideFolder(c.name), c.inside) << c.name;
}
