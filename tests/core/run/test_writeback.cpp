// Corrections of the electronic view written back into the declaration
// program's tables: every file of the documents folder is compared byte for
// byte with its copy from before the save; only the corrected records, the
// records added or removed, the header's date and record count may differ.
#include "core/run/writeback.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/protocolview.h"
#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "tests/support/answering_messages.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::AddSecondDeclaration;
using ferian::testing::TAnsweringMessages;
using ferian::testing::FolderBytes;
using ferian::testing::TempDir;

// The program's rename(), here to fail once for a target of one name, as a
// network share or a virus scanner holding the file would make it fail.
namespace {
std::string failRenameTo;
}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  using TRename = int (*)(const char*, const char*);
  static const auto next = reinterpret_cast<TRename>(::dlsym(RTLD_NEXT, "rename"));
  if (!failRenameTo.empty() && EndsText("/" + failRenameTo, to)) {
    failRenameTo.clear();
    errno = EACCES;
    return -1;
  }
  return next(from, to);
}

namespace {

using TFiles = std::map<std::string, std::string>;

std::size_t U16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<std::size_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}

std::size_t Count(const std::string& b) {
  std::size_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(b[4 + static_cast<std::size_t>(i)]);
  return n;
}

// The header's date as this save writes it (the clock of the sample kit:
// 20.01.2026, the year counted from 1900) and the record count.
std::string Stamped(std::string b, std::size_t count) {
  b[1] = static_cast<char>(126);
  b[2] = 1;
  b[3] = 20;
  for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
  return b;
}

void Patch(const std::string& path, std::size_t at, char byte) {
  std::string b;
  ASSERT_TRUE(ReadWholeFile(path, b));
  ASSERT_LT(at, b.size());
  b[at] = byte;
  ASSERT_TRUE(WriteFileAtomic(path, b));
}

// The deletion flag of record r (1-based) of a table file set to '*'.
void MarkDeleted(const std::string& path, std::size_t r) {
  std::string b;
  ASSERT_TRUE(ReadWholeFile(path, b));
  Patch(path, U16(b, 8) + (r - 1) * U16(b, 10), '*');
}

// The kit's declaration for goods in a folder made as the declaration
// program's folders are: a second declaration after the first in every
// table, deleted records of both in the goods table and a goods sub-table,
// the goods sub-table in code page 1251 (the others in 866), a memo table
// (signature 0xF5, its memo flag, the .FPT beside it), an index file beside
// the goods table, and header bytes that a rewrite would lose (reserved
// bytes, the language byte).
void BuildFolder(const std::string& folder) {
  const std::string sample = ferian::testing::SampleKitDir() + "docs/gtd1/";
  for (const std::string& f : ListFiles(sample)) ASSERT_TRUE(CopyFileTo(sample + f, folder + f, true));
  std::string description, bytes, error;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/samples/docs/gtd1/DBRTOVG.DBF.txt", description));
  const std::size_t at = description.find("codepage 866");
  ASSERT_NE(at, std::string::npos);
  description.replace(at, 12, "codepage 1251\nlanguage C9");
  ASSERT_TRUE(BuildDbfFromText(description, bytes, error)) << error;
  ASSERT_TRUE(WriteFileAtomic(folder + "DBRTOVG.DBF", bytes));
  AddSecondDeclaration(folder);
  MarkDeleted(folder + "DBRTOVAR.DBF", 2);
  MarkDeleted(folder + "DBRTOVAR.DBF", 3);
  MarkDeleted(folder + "DBRTOVG.DBF", 2);
  MarkDeleted(folder + "DBRTOVG.DBF", 11);
  Patch(folder + "DBRTECHD.DBF", 0, static_cast<char>(0xF5));
  Patch(folder + "DBRTECHD.DBF", 28, 0x02);
  std::string memo(1024, '\0');
  for (std::size_t i = 0; i < memo.size(); ++i) memo[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(WriteFileAtomic(folder + "DBRTECHD.FPT", memo));
  ASSERT_TRUE(WriteFileAtomic(folder + "DBRTOVAR.CDX", memo.substr(0, 512)));
  for (std::size_t i = 12; i < 28; ++i) Patch(folder + "DBR.DBF", i, static_cast<char>(0x40 + i));
  Patch(folder + "DBR.DBF", 29, 0x26);
  Patch(folder + "DBR.DBF", 32 + 12, 0x5A);  // the first descriptor's reserved bytes
}

// The folder, the check of its first declaration and the window's model in
// check mode or in the view of the document.
struct TCorrections {
  TempDir user;
  TempDir dir;
  std::string folder;
  TRuntime rt;
  TAnsweringMessages* answers = nullptr;
  std::unique_ptr<TCheckDoc> doc;
  std::unique_ptr<TProtocolView> view;

  explicit TCorrections(bool viewMode, std::string place = {}) : folder(place.empty() ? dir.Path() : place) {
    BuildFolder(folder);
    ferian::testing::OpenSampleDocument(rt, user, doc, {"gtd1", "GTD"}, ferian::testing::TFormatVersions::Default,
                                        folder);
    auto ui = std::make_unique<TAnsweringMessages>();
    answers = ui.get();
    rt.messages = std::move(ui);
    if (viewMode)
      view = std::make_unique<TProtocolView>(rt, nullptr, rt.DocsList.FindDocKind("GTD"));
    else
      view = std::make_unique<TProtocolView>(rt, doc.get(), nullptr);
    view->ChooseDocument(0);
    answers->shown.clear();
  }
  TDBFFile& Table(const char* name) { return *view->ShownTables()->FindTable(name); }
  bool Save(std::string& message) { return view->SaveCorrections(message); }
};

enum class TExpect { Field, Added, Removed, Refused, Declined };

struct TCase {
  const char* name;
  const char* table;
  int record;  // the record corrected, added after (0: the document's last) or removed
  std::function<void(TDBFFile&, int record)> edit;
  TExpect expect;
  TMsgResult answer = TMsgResult::Yes;
  std::function<void(const std::string& folder)> meanwhile = {};  // done to the folder after the check
  std::string message = {};  // the start of the refusal's message
};

void SetText(TDBFFile& t, int r, const char* field, const std::string& value) {
  ASSERT_TRUE(t.GoToRecord(r));
  t.SetFieldText(field, value);
}

}  // namespace

// Each correction in check mode and in the view of the document: every file
// of the folder afterwards equals its copy from before the save with only
// the bytes the correction names changed; a refused or declined save leaves
// every file as it was.
TEST(WriteBack, EachCorrectionChangesOnlyItsBytes) {
  const std::vector<TCase> cases = {
      {"header field, code page 866", "DBR.DBF", 1,
       [](TDBFFile& t, int r) { SetText(t, r, "G022", "ИСПРАВЛЕНО «В ОКНЕ»"_w); }, TExpect::Field},
      {"goods field beside an index, answered Yes", "DBRTOVAR.DBF", 1,
       [](TDBFFile& t, int r) { SetText(t, r, "G31_1", "НОВОЕ ОПИСАНИЕ"_w); }, TExpect::Field},
      {"a deleted goods record's field", "DBRTOVAR.DBF", 2,
       [](TDBFFile& t, int r) { SetText(t, r, "G31_1", "УДАЛЕННЫЙ ТОВАР"_w); }, TExpect::Field},
      {"code page 1251 table", "DBRTOVG.DBF", 3,
       [](TDBFFile& t, int r) { SetText(t, r, "G31_11", "ФИРМА ЁЛКА"_w); }, TExpect::Field},
      {"memo table", "DBRTECHD.DBF", 1, [](TDBFFile& t, int r) { SetText(t, r, "G442", "N-1"); }, TExpect::Field},
      {"goods record added", "DBRTOVAR.DBF", 0,
       [](TDBFFile& t, int r) {
         ASSERT_TRUE(t.GoToRecord(r));
         ASSERT_TRUE(t.CopyRecordFrom(t));
         t.SetFieldText("G32", "3");
       },
       TExpect::Added},
      {"goods record removed, the deleted one after it stays deleted", "DBRTOVAR.DBF", 1,
       [](TDBFFile& t, int r) { t.DeleteRecord(r - 1); }, TExpect::Removed},
      {"index question answered No", "DBRTOVAR.DBF", 1,
       [](TDBFFile& t, int r) { SetText(t, r, "G31_1", "НЕ СОХРАНЯТЬ"_w); }, TExpect::Declined, TMsgResult::No},
      {"the key of the other declaration", "DBR.DBF", 1, [](TDBFFile& t, int r) { SetText(t, r, "G073", "7777777"); },
       TExpect::Refused, TMsgResult::Yes, {}, "Документ с ключом "_w},
      {"a drawn record deleted meanwhile", "DBRTOVG.DBF", 1,
       [](TDBFFile& t, int r) { SetText(t, r, "G31_11", "ИСПРАВЛЕНО"_w); }, TExpect::Refused, TMsgResult::Yes,
       [](const std::string& folder) { MarkDeleted(folder + "DBRTOVG.DBF", 1); }, "Файл "_w},
  };
  for (const bool viewMode : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(viewMode ? "view: " : "check: ") + c.name);
      TCorrections t(viewMode);
      ASSERT_TRUE(t.doc);
      ASSERT_TRUE(t.view->CorrectionsSavable());
      if (c.meanwhile) c.meanwhile(t.folder);
      const TFiles before = FolderBytes(t.folder);
      t.answers->answer = c.answer;
      TDBFFile& table = t.Table(c.table);
      const int drawnCount = table.RecordCount();
      const int record = c.record == 0 ? drawnCount : c.record;
      c.edit(table, record);
      std::string message;
      const bool saved = t.Save(message);
      const TFiles after = FolderBytes(t.folder);
      ASSERT_EQ(after.size(), before.size());
      const std::string changed = ExtractFileName(ResolvePathCase(t.folder + c.table));
      std::string expected = before.at(changed);
      const std::size_t h = U16(expected, 8), l = U16(expected, 10), n = Count(expected);
      switch (c.expect) {
        case TExpect::Field:
          ASSERT_TRUE(saved) << message;
          table.GoToRecord(record);
          expected.replace(h + static_cast<std::size_t>(record - 1) * l + 1, l - 1, table.CurrentRecordBytes());
          expected = Stamped(expected, n);
          break;
        case TExpect::Added:
          ASSERT_TRUE(saved) << message;
          table.GoToRecord(table.RecordCount());
          expected.insert(h + static_cast<std::size_t>(drawnCount) * l, " " + std::string(table.CurrentRecordBytes()));
          expected = Stamped(expected, n + 1);
          break;
        case TExpect::Removed:
          ASSERT_TRUE(saved) << message;
          expected.erase(h + static_cast<std::size_t>(record - 1) * l, l);
          expected = Stamped(expected, n - 1);
          break;
        case TExpect::Declined:
          EXPECT_FALSE(saved);
          EXPECT_EQ(message, "");
          break;
        case TExpect::Refused:
          EXPECT_FALSE(saved);
          EXPECT_EQ(message.rfind(c.message, 0), 0u) << Win1251ToUtf8(message);
          EXPECT_NE(message.find(changed), std::string::npos) << Win1251ToUtf8(message);
          EXPECT_NE(message.find("Изменения не сохранены"_w), std::string::npos) << Win1251ToUtf8(message);
          break;
      }
      for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.at(name), name == changed ? expected : bytes) << name;
      // The index beside the goods table is named before anything is written.
      const bool asked = !t.answers->shown.empty();
      EXPECT_EQ(asked, changed == "DBRTOVAR.DBF" && c.expect != TExpect::Refused);
      if (asked) {
        EXPECT_NE(t.answers->shown[0].find("DBRTOVAR.DBF"), std::string::npos);
        EXPECT_NE(t.answers->shown[0].find("DBRTOVAR.CDX"), std::string::npos);
      }
      // Nothing is left beside the tables.
      for (const std::string& name : ListFiles(t.folder)) EXPECT_FALSE(IsSaveTemporaryName(name)) << name;
      // Saved again with nothing changed since: nothing is written.
      if (saved) {
        ASSERT_TRUE(t.Save(message)) << message;
        EXPECT_EQ(FolderBytes(t.folder), after);
      }
    }
  }
}

// A record removed and its deleted neighbour corrected in one save: each
// deletion flag stays with its own record, the corrected record stays
// deleted.
TEST(WriteBack, ARemovedRecordTakesItsFlagAlong) {
  for (const bool viewMode : {false, true}) {
    SCOPED_TRACE(viewMode ? "view" : "check");
    TCorrections t(viewMode);
    ASSERT_TRUE(t.doc);
    const TFiles before = FolderBytes(t.folder);
    std::string expected = before.at("DBRTOVAR.DBF");
    const std::size_t h = U16(expected, 8), l = U16(expected, 10), n = Count(expected);
    ASSERT_EQ(expected[h], ' ');
    ASSERT_EQ(expected[h + l], '*');
    TDBFFile& goods = t.Table("DBRTOVAR.DBF");
    goods.DeleteRecord(0);
    SetText(goods, 1, "G31_1", "УДАЛЕННЫЙ ТОВАР"_w);
    std::string message;
    ASSERT_TRUE(t.Save(message)) << message;
    goods.GoToRecord(1);
    expected.erase(h, l);
    expected.replace(h + 1, l - 1, goods.CurrentRecordBytes());
    expected = Stamped(expected, n - 1);
    const TFiles after = FolderBytes(t.folder);
    for (const auto& [name, bytes] : before) EXPECT_EQ(after.at(name), name == "DBRTOVAR.DBF" ? expected : bytes) << name;
  }
}

namespace {

// A tmpfs of the test's own, mounted over a folder while it lives; none
// where the test may not mount one.
struct TSmallFileSystem {
  std::string at;
  bool mounted = false;
  explicit TSmallFileSystem(std::string folder) : at(std::move(folder)) {
    ForceDirectories(at);
    mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=16m") == 0;
  }
  // Only pages more room than is used now.
  bool Limit(unsigned long long pages) {
    struct statvfs fs{};
    if (::statvfs(at.c_str(), &fs) != 0) return false;
    const unsigned long long used = fs.f_blocks - fs.f_bfree;
    const std::string size = "size=" + std::to_string((used + pages) * fs.f_frsize);
    return ::mount("tmpfs", at.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) == 0;
  }
  ~TSmallFileSystem() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
};

// The process may write no file larger than the limit while it lives.
struct TFileSizeLimit {
  rlimit old{};
  explicit TFileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~TFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

}  // namespace

// The disk fills while the second table of a document is written: no table
// is replaced, no temporary file stays, and the message names the table and
// says that nothing was saved.
TEST(WriteBack, ADiskFullDuringTheSaveReplacesNoTable) {
  TempDir outer;
  TSmallFileSystem fs(outer.File("docs/"));
  TCorrections t(false, fs.at);
  ASSERT_TRUE(t.doc);
  SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
  TDBFFile& goods = t.Table("DBRTOVAR.DBF");
  SetText(goods, 1, "G31_1", "НОВОЕ ОПИСАНИЕ"_w);
  const TFiles before = FolderBytes(t.folder);
  const std::size_t header = before.at("DBR.DBF").size();
  const std::size_t second = before.at("DBRTOVAR.DBF").size();
  std::string message;
  bool saved = false;
  if (fs.mounted) {
    // Room for the header table's new file, not for the goods table's.
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto pages = static_cast<unsigned long long>((header + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page));
    ASSERT_LT(pages * static_cast<std::size_t>(page), header + second);
    ASSERT_TRUE(fs.Limit(pages));
    saved = t.Save(message);
  } else {
    ASSERT_LT(header, second);
    TFileSizeLimit limit(header);
    saved = t.Save(message);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(message, "Не удалось записать файл "_w + t.Table("DBRTOVAR.DBF").FileName() +
                         " (нет места на диске или ошибка записи). Изменения не сохранены: ни один файл документа не изменен"_w);
  EXPECT_EQ(FolderBytes(t.folder), before);
}

// The second table's file cannot be replaced once its new content is
// written: the first table, already replaced, gets its file back, so that no
// file of the folder changed; the next save writes both.
TEST(WriteBack, ATableThatCannotBeReplacedPutsBackTheOthers) {
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
  SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ ОПИСАНИЕ"_w);
  const TFiles before = FolderBytes(t.folder);
  failRenameTo = "DBRTOVAR.DBF";
  std::string message;
  EXPECT_FALSE(t.Save(message));
  EXPECT_TRUE(failRenameTo.empty()) << "the goods table was not replaced";
  failRenameTo.clear();
  EXPECT_EQ(message, "Не удалось заменить файл "_w + t.Table("DBRTOVAR.DBF").FileName() +
                         ". Изменения не сохранены: ни один файл документа не изменен"_w);
  EXPECT_EQ(FolderBytes(t.folder), before);
  EXPECT_TRUE(t.Save(message)) << message;
  const TFiles after = FolderBytes(t.folder);
  EXPECT_NE(after.at("DBR.DBF"), before.at("DBR.DBF"));
  EXPECT_NE(after.at("DBRTOVAR.DBF"), before.at("DBRTOVAR.DBF"));
  EXPECT_EQ(after.size(), before.size());
}

// A table the user cannot write: the table read-only, or the folder; the
// document is refused before anything is written, the message names the
// table.
TEST(WriteBack, AReadOnlyTableOrFolderIsRefusedBeforeAnythingIsWritten) {
  for (const bool folderReadOnly : {false, true}) {
    SCOPED_TRACE(folderReadOnly ? "folder" : "table");
    TCorrections t(false);
    ASSERT_TRUE(t.doc);
    SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
    SetText(t.Table("DBRTOVG.DBF"), 1, "G31_11", "ИСПРАВЛЕНО"_w);
    const std::string refused = t.Table(folderReadOnly ? "DBR.DBF" : "DBRTOVG.DBF").FileName();
    const TFiles before = FolderBytes(t.folder);
    const std::string chmodded = folderReadOnly ? t.folder : refused;
    ASSERT_EQ(::chmod(chmodded.c_str(), folderReadOnly ? 0555 : 0444), 0);
    std::string message;
    EXPECT_FALSE(t.Save(message));
    ::chmod(chmodded.c_str(), folderReadOnly ? 0755 : 0644);
    EXPECT_EQ(message, "Файл "_w + refused + " защищен от записи. Изменения не сохранены: ни один файл документа не изменен"_w);
    EXPECT_EQ(FolderBytes(t.folder), before);
  }
}

// A table that is a symbolic link: the file it leads to takes the
// correction, the link stays a link, nothing is left in either folder.
TEST(WriteBack, ALinkedTableIsWrittenThrough) {
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  TempDir elsewhere;
  const std::string link = ResolvePathCase(t.folder + "DBRTOVG.DBF");
  const std::string target = elsewhere.File("DBRTOVG.DBF");
  ASSERT_EQ(::rename(link.c_str(), target.c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const TFiles before = FolderBytes(t.folder);
  std::string old;
  ASSERT_TRUE(ReadWholeFile(target, old));
  TDBFFile& table = t.Table("DBRTOVG.DBF");
  SetText(table, 1, "G31_11", "ЧЕРЕЗ ССЫЛКУ"_w);
  std::string message;
  ASSERT_TRUE(t.Save(message)) << message;
  struct stat st{};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::string now;
  ASSERT_TRUE(ReadWholeFile(target, now));
  table.GoToRecord(1);
  std::string expected = old;
  expected.replace(U16(old, 8) + 1, U16(old, 10) - 1, table.CurrentRecordBytes());
  EXPECT_EQ(now, Stamped(expected, Count(old)));
  EXPECT_EQ(ListFiles(elsewhere.Path()), std::vector<std::string>{"DBRTOVG.DBF"});
  const TFiles after = FolderBytes(t.folder);
  for (const auto& [name, bytes] : before) {
    if (name != "DBRTOVG.DBF") {
      EXPECT_EQ(after.at(name), bytes) << name;
    }
  }
}

// The temporary files of an interrupted save go at the next save and at the
// next check of the folder: only plain files of exactly that name that no
// running save holds; a link of that name, a file held by a running save
// and other names stay.
TEST(WriteBack, TemporaryFilesOfAnInterruptedSaveGoAtTheNextSaveAndCheck) {
  EXPECT_TRUE(IsSaveTemporaryName(".DBRTOVAR.DBF.ferian-save-a1B2c3"));
  EXPECT_FALSE(IsSaveTemporaryName("DBRTOVAR.DBF.ferian-save-a1B2c3"));
  EXPECT_FALSE(IsSaveTemporaryName(".ferian-save-a1B2c3"));
  EXPECT_FALSE(IsSaveTemporaryName(".DBRTOVAR.DBF.ferian-save-a1B2c"));
  EXPECT_FALSE(IsSaveTemporaryName(".DBRTOVAR.DBF.ferian-save-a1B2c3.bak"));
  EXPECT_FALSE(IsSaveTemporaryName(".DBRTOVAR.DBF.XXXXXX"));
  for (const bool bySave : {true, false}) {
    SCOPED_TRACE(bySave ? "save" : "check");
    TempDir dir;
    TempDir outside;
    const std::string left = ".DBRTOVAR.DBF.ferian-save-Ab12Cd";
    const std::string held = ".DBR.DBF.ferian-save-Zz99Yy";
    const std::string linked = ".DBRTOVG.DBF.ferian-save-Qq11Ww";
    const std::string other = "DBRTOVAR.DBF.ferian-save-Ab12Cd";
    dir.Write(left, "left by a save that was killed");
    dir.Write(held, "written by a save still running");
    dir.Write(other, "not ours");
    outside.Write("kept", "the link's target");
    ASSERT_EQ(::symlink(outside.File("kept").c_str(), dir.File(linked).c_str()), 0);
    const int fd = ::open(dir.File(held).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    if (bySave) {
      TCorrections t(false, dir.Path());
      ASSERT_TRUE(t.doc);
      // The check removed the killed save's file; one more is left before the save.
      EXPECT_FALSE(FileExists(dir.File(left)));
      dir.Write(left, "left by a save that was killed");
      SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ"_w);
      std::string message;
      ASSERT_TRUE(t.Save(message)) << message;
    } else {
      BuildFolder(dir.Path());
      TempDir user;
      TRuntime rt;
      std::unique_ptr<TCheckDoc> doc;
      ferian::testing::OpenSampleDocument(rt, user, doc, {"gtd1", "GTD"}, ferian::testing::TFormatVersions::Default,
                                          dir.Path());
      ASSERT_TRUE(doc);
    }
    ::close(fd);
    EXPECT_FALSE(FileExists(dir.File(left)));
    EXPECT_TRUE(FileExists(dir.File(held)));
    EXPECT_TRUE(FileExists(dir.File(other)));
    struct stat st{};
    EXPECT_EQ(::lstat(dir.File(linked).c_str(), &st), 0);
    EXPECT_TRUE(FileExists(outside.File("kept")));
  }
}

// A correction left unsaved ("Нет") in one window and another made in a
// window opened again over the same check: the second save writes both,
// the records the document was drawn with being the check's.
TEST(WriteBack, ACorrectionLeftUnsavedGoesWithTheNextSave) {
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  TDBFFile& header = *t.doc->Tables->MainTable();
  SetText(header, 1, "G022", "ПЕРВАЯ ПРАВКА"_w);
  t.view.reset();
  TProtocolView again(t.rt, t.doc.get(), nullptr);
  again.ChooseDocument(0);
  SetText(header, 1, "G02823", "ВТОРАЯ ПРАВКА"_w);
  std::string message;
  ASSERT_TRUE(again.SaveCorrections(message)) << message;
  TDBFFile saved(t.rt);
  ASSERT_TRUE(saved.OpenTable(header.FileName(), false));
  saved.GoToRecord(1);
  EXPECT_EQ(saved.GetFieldText("G022"), "ПЕРВАЯ ПРАВКА"_w);
  EXPECT_EQ(saved.GetFieldText("G02823"), "ВТОРАЯ ПРАВКА"_w);
  // A third correction after that save is sought against what the save wrote.
  SetText(header, 1, "G022", "ТРЕТЬЯ ПРАВКА"_w);
  ASSERT_TRUE(again.SaveCorrections(message)) << message;
  ASSERT_TRUE(saved.OpenTable(header.FileName(), false));
  saved.GoToRecord(1);
  EXPECT_EQ(saved.GetFieldText("G022"), "ТРЕТЬЯ ПРАВКА"_w);
}
