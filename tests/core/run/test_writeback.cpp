// Corrections of the electronic view written back into the declaration
// program's tables: every file of the documents folder is compared byte for
// byte with its copy from before the save; only the corrected records, the
// records added or removed, the header's date and record count may differ.
#include "core/run/writeback.h"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <unistd.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkrun.h"
#include "core/run/docview.h"
#include "core/run/protocolview.h"
#include "core/run/savejournal.h"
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

// The program's writes at a place in a file, here to fail once for a file of
// one name, as a full disk or a failing network share would make them fail.
namespace {
std::string failWriteTo;

bool FailsHere(int fd) {
  if (failWriteTo.empty()) return false;
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0 || !EndsText("/" + failWriteTo, std::string_view(target, static_cast<std::size_t>(n)))) return false;
  failWriteTo.clear();
  errno = ENOSPC;
  return true;
}
}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  using TWrite = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto next = reinterpret_cast<TWrite>(::dlsym(RTLD_NEXT, "pwrite"));
  return FailsHere(fd) ? -1 : next(fd, buf, n, at);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  using TWrite = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto next = reinterpret_cast<TWrite>(::dlsym(RTLD_NEXT, "pwrite64"));
  return FailsHere(fd) ? -1 : next(fd, buf, n, at);
}

// The moment right before the program locks a file (flock), here to run
// another session's work there once per lock (not within that work); a
// file system that cannot create files unnamed (O_TMPFILE), here to be
// one while a test says so; one that cannot lock a folder; and the opening
// for writing of a file of one name, here to fail with an error given, as
// a failing disk or share or a process without free descriptors makes it.
namespace {
std::function<void()> atLock;
bool inLockHook = false;
bool noUnnamedFiles = false;
bool noFolderLocks = false;
std::string failOpenOf;
int failOpenWith = 0;

using TOpen = int (*)(const char*, int, ...);

int OpenFile(TOpen next, const char* path, int flags, va_list args) {
  const bool withMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  const mode_t mode = withMode ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
  if (noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (!failOpenOf.empty() && (flags & O_ACCMODE) != O_RDONLY && EndsText("/" + failOpenOf, path)) {
    errno = failOpenWith;
    return -1;
  }
  return withMode ? next(path, flags, mode) : next(path, flags);
}
}  // namespace

extern "C" int flock(int fd, int operation) {
  using TLock = int (*)(int, int);
  static const auto next = reinterpret_cast<TLock>(::dlsym(RTLD_NEXT, "flock"));
  if (atLock && !inLockHook) {
    inLockHook = true;
    atLock();
    inLockHook = false;
  }
  struct stat st{};
  if (noFolderLocks && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = ENOLCK;
    return -1;
  }
  return next(fd, operation);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  static const auto next = reinterpret_cast<TOpen>(::dlsym(RTLD_NEXT, "open"));
  const int fd = OpenFile(next, path, flags, args);
  va_end(args);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  static const auto next = reinterpret_cast<TOpen>(::dlsym(RTLD_NEXT, "open64"));
  const int fd = OpenFile(next, path, flags, args);
  va_end(args);
  return fd;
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

void PutI32(std::string& b, std::size_t at, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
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
void BuildFolder(const std::string& folder, bool third = false) {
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
  if (third) ferian::testing::AddDeclaration(folder, "8888888");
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

  // build: the folder made anew (else the document is read from the folder as it is).
  explicit TCorrections(bool viewMode, std::string place = {}, bool third = false, bool build = true)
      : folder(place.empty() ? dir.Path() : place) {
    if (build) BuildFolder(folder, third);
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

// The second table cannot be written once the first is (the disk fills
// as it grows by a record): the first gets its content back, so that no file
// of the folder changed, nothing is left beside them, and the next save
// writes both.
TEST(WriteBack, ATableThatCannotBeWrittenPutsBackTheOthers) {
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
  TDBFFile& goods = t.Table("DBRTOVAR.DBF");
  SetText(goods, 1, "G31_1", "НОВОЕ ОПИСАНИЕ"_w);
  ASSERT_TRUE(goods.GoToRecord(goods.RecordCount()));
  ASSERT_TRUE(goods.CopyRecordFrom(goods));
  const TFiles before = FolderBytes(t.folder);
  failWriteTo = "DBRTOVAR.DBF";
  std::string message;
  EXPECT_FALSE(t.Save(message));
  EXPECT_TRUE(failWriteTo.empty()) << "the goods table was not written";
  failWriteTo.clear();
  EXPECT_EQ(message, "Не удалось записать файл "_w + goods.FileName() +
                         " (нет места на диске или ошибка записи). Изменения не сохранены: ни один файл документа не изменен"_w);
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

namespace {

// Messages that run something of the test while a question is open, as
// another program goes on while the user reads it.
class TAskingMessages : public IMessageUi {
 public:
  std::function<void()> onQuestion;
  std::vector<std::string> shown;
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult) override {
    shown.emplace_back(text);
    if (kind == TMsgKind::YesNo && onQuestion) onQuestion();
    return kind == TMsgKind::YesNo ? TMsgResult::Yes : TMsgResult::Ok;
  }
};

// Bytes written into the file itself (its inode stays), as a program that
// keeps the table open writes.
void WriteInto(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_TRUE(WriteAll(fd, bytes));
  ::close(fd);
}

// Writes of the declaration program to a table: each keeps the first
// declaration's records and changes the other's.
void ChangeLastRecord(const std::string& path) {
  std::string b;
  ASSERT_TRUE(ReadWholeFile(path, b));
  const std::size_t last = U16(b, 8) + Count(b) * U16(b, 10) - 1;
  b[last] = b[last] == 'Z' ? 'Y' : 'Z';
  WriteInto(path, b);
}

void AppendRecord(const std::string& path) {
  std::string b;
  ASSERT_TRUE(ReadWholeFile(path, b));
  const std::size_t h = U16(b, 8), l = U16(b, 10), n = Count(b);
  b.insert(h + n * l, b.substr(h + (n - 1) * l, l));
  for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<char>(((n + 1) >> (8 * i)) & 0xFF);
  WriteInto(path, b);
}

void ReplaceChanged(const std::string& path) {
  std::string b;
  ASSERT_TRUE(ReadWholeFile(path, b));
  const std::size_t last = U16(b, 8) + Count(b) * U16(b, 10) - 1;
  b[last] = b[last] == 'Z' ? 'Y' : 'Z';
  ASSERT_TRUE(WriteFileAtomic(path, b));
}

// The records of a table whose key is the given one, in order.
std::vector<std::string> RecordsOfKey(TDBFFile& table, std::string_view keyFields, const std::string& key) {
  std::vector<std::string> records;
  for (int r = 1; r <= table.RecordCount(); ++r)
    if (table.GoToRecord(r) && table.GetKeyValue(keyFields) == key) records.emplace_back(table.CurrentRecordBytes());
  return records;
}

std::vector<std::string> AllRecords(TDBFFile& table) {
  std::vector<std::string> records;
  for (int r = 1; r <= table.RecordCount(); ++r)
    if (table.GoToRecord(r)) records.emplace_back(table.CurrentRecordBytes());
  return records;
}

// The key of the document the corrections are made in.
std::string FirstKey(TCorrections& t) {
  TDBFFile& header = t.Table("DBR.DBF");
  return header.GoToRecord(1) ? header.GetKeyValue(kDefaultKeyFields) : std::string();
}

std::size_t LeftSaveFiles(const std::string& folder) {
  std::size_t n = 0;
  for (const std::string& name : ListFiles(folder))
    if (IsSaveTemporaryName(name) || name.rfind(".ferian-save-journal-", 0) == 0) ++n;
  return n;
}

}  // namespace

// The declaration program writes the goods table while the index question
// is open: the tables are read after the answer, so its write is saved
// along with the correction. It writes after the new files are written,
// right before the tables are written: its write stays, the save is
// refused with the table named, and no file of the folder is written.
TEST(WriteBack, AWriteOfAnotherProgramDuringTheSaveIsKept) {
  struct TWrite {
    const char* name;
    void (*write)(const std::string& path);
  };
  const std::vector<TWrite> writes = {{"a field of the other declaration, in the file", ChangeLastRecord},
                                      {"a record appended", AppendRecord},
                                      {"the file replaced by a new one", ReplaceChanged}};
  for (const bool atQuestion : {true, false}) {
    for (const TWrite& w : writes) {
      SCOPED_TRACE(std::string(atQuestion ? "while asked: " : "right before the write: ") + w.name);
      TCorrections t(false);
      ASSERT_TRUE(t.doc);
      auto ui = std::make_unique<TAskingMessages>();
      TAskingMessages* asking = ui.get();
      t.rt.messages = std::move(ui);
      SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
      TDBFFile& goods = t.Table("DBRTOVAR.DBF");
      SetText(goods, 1, "G31_1", "НОВОЕ ОПИСАНИЕ"_w);
      const std::string path = goods.FileName();
      const TFiles before = FolderBytes(t.folder);
      std::string written;
      int writes_done = 0;
      auto other = [&] {
        ++writes_done;
        w.write(path);
        ReadWholeFile(path, written);
      };
      if (atQuestion) {
        asking->onQuestion = other;
      } else {
        SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string&) {
          if (step == TSaveStep::Writing) other();
          return true;
        });
      }
      std::string message;
      const bool saved = t.Save(message);
      ASSERT_EQ(writes_done, 1);
      const TFiles after = FolderBytes(t.folder);
      if (atQuestion) {
        ASSERT_TRUE(saved) << Win1251ToUtf8(message);
        // The other declaration's records as the declaration program wrote
        // them, the document's as corrected.
        TempDir copy;
        ASSERT_TRUE(WriteFileAtomic(copy.File("DBRTOVAR.DBF"), written));
        TDBFFile theirs(t.rt), ours(t.rt);
        ASSERT_TRUE(theirs.OpenTable(copy.File("DBRTOVAR.DBF"), false));
        ASSERT_TRUE(ours.OpenTable(path, false));
        EXPECT_EQ(ours.RecordCount(), theirs.RecordCount());
        const std::string otherNumber = "7777777";
        for (int r = 1; r <= ours.RecordCount(); ++r) {
          ASSERT_TRUE(ours.GoToRecord(r));
          ASSERT_TRUE(theirs.GoToRecord(r));
          if (Trim(theirs.GetFieldText("G073")) == otherNumber) {
            EXPECT_EQ(ours.CurrentRecordBytes(), theirs.CurrentRecordBytes()) << r;
          }
        }
        EXPECT_EQ(RecordsOfKey(ours, kDefaultKeyFields, FirstKey(t)), AllRecords(goods));
        EXPECT_NE(after.at("DBR.DBF"), before.at("DBR.DBF"));
      } else {
        EXPECT_FALSE(saved);
        EXPECT_EQ(message, "Файл "_w + path + " изменен после загрузки. Изменения не сохранены"_w);
        TFiles expected = before;
        expected["DBRTOVAR.DBF"] = written;
        EXPECT_EQ(after, expected);
      }
    }
  }
}

namespace {

// Another process holding a file: a record lock (fcntl) or a flock, for
// writing or for reading, from the moment it is made until it ends.
class THolder {
 public:
  enum THow { RecordWrite, RecordRead, FlockExclusive, FlockShared };
  THolder(const std::string& path, THow how) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), how == RecordRead || how == FlockShared ? O_RDONLY : O_RDWR);
      struct flock whole{};
      whole.l_type = how == RecordRead ? F_RDLCK : F_WRLCK;
      whole.l_whence = SEEK_SET;
      const bool held = fd >= 0 && (how == RecordWrite || how == RecordRead ? ::fcntl(fd, F_SETLK, &whole) == 0
                                                                            : ::flock(fd, how == FlockShared ? LOCK_SH : LOCK_EX) == 0);
      const char c = held ? 'y' : 'n';
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      char end = 0;
      while (::read(release[0], &end, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 0;
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~THolder() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace

// A table another program holds with a lock of either kind is refused at
// once (the save never waits), the table named, nothing written, nothing
// left beside the tables; the same save goes through once it lets go.
TEST(WriteBack, ATableAnotherProgramHoldsIsRefusedAtOnce) {
  struct TCase {
    const char* name;
    const char* table;
    THolder::THow how;
  };
  const std::vector<TCase> cases = {
      {"record lock for writing", "DBRTOVAR.DBF", THolder::RecordWrite},
      {"record lock for reading", "DBRTOVG.DBF", THolder::RecordRead},
      {"flock", "DBRTOVAR.DBF", THolder::FlockExclusive},
      {"shared flock", "DBR.DBF", THolder::FlockShared},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCorrections t(false);
    ASSERT_TRUE(t.doc);
    SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
    SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ ОПИСАНИЕ"_w);
    SetText(t.Table("DBRTOVG.DBF"), 1, "G31_11", "ИСПРАВЛЕНО"_w);
    const std::string held = t.Table(c.table).FileName();
    const TFiles before = FolderBytes(t.folder);
    std::string message;
    {
      THolder holder(held, c.how);
      ASSERT_TRUE(holder.Held());
      EXPECT_FALSE(t.Save(message));
      EXPECT_EQ(message, "Файл "_w + held +
                             " занят другой программой. Изменения не сохранены: ни один файл документа не изменен"_w);
      EXPECT_EQ(FolderBytes(t.folder), before);
    }
    ASSERT_TRUE(t.Save(message)) << Win1251ToUtf8(message);
    EXPECT_NE(FolderBytes(t.folder).at(ExtractFileName(held)), before.at(ExtractFileName(held)));
  }
}

namespace {

std::string KeyOf(const TDocInfo& kind) { return kind.KeyF.empty() ? std::string(kDefaultKeyFields) : kind.KeyF; }

// The set's link file as the declaration program keeps it: every main
// record's first record of each sub-table. The paths of the kind's tables.
std::vector<std::string> WriteLinkFile(TCorrections& t) {
  const TDocInfo* kind = t.rt.DocsList.FindDocKind("GTD");
  EXPECT_NE(kind, nullptr);
  std::vector<std::string> paths;
  if (!kind) return paths;
  for (const std::string& f : kind->Files) paths.push_back(ResolvePathCase(t.folder + f));
  TDBFBase set(t.rt);
  EXPECT_TRUE(set.OpenTables(false, paths, kind->TovField, KeyOf(*kind)));
  std::string idx(8, '\0');
  PutI32(idx, 0, set.MainRecordCount());
  PutI32(idx, 4, set.SubTableCount());
  for (int r = 1; r <= set.MainRecordCount(); ++r)
    for (int s = 1; s <= set.SubTableCount(); ++s) {
      std::string cell(4, '\0');
      PutI32(cell, 0, set.RecordLinks().Get(r, s));
      idx += cell;
    }
  EXPECT_TRUE(WriteFileAtomic(ChangeFileExt(paths[0], ".idx"), idx));
  return paths;
}

// The folder's tables opened as a check opens them, through the link file:
// every declaration reads exactly its own records of every table.
std::unique_ptr<TDBFBase> ExpectEveryDeclarationReadsItsOwn(TCorrections& t, const std::vector<std::string>& paths,
                                                           int declarations) {
  const TDocInfo& kind = *t.rt.DocsList.FindDocKind("GTD");
  const std::string key = KeyOf(kind);
  auto set = std::make_unique<TDBFBase>(t.rt);
  EXPECT_TRUE(set->OpenTables(false, paths, kind.TovField, key));
  EXPECT_TRUE(set->LinksFromIndex());
  EXPECT_EQ(set->MainRecordCount(), declarations);
  for (int n = 1; n <= set->MainRecordCount(); ++n) {
    SCOPED_TRACE("declaration " + std::to_string(n));
    std::unique_ptr<TDBFBase> one = set->ExtractMainRecord(n, key);
    TDBFFile& main = *set->Tables()[0];
    if (!one || !main.GoToRecord(n)) {
      ADD_FAILURE() << "no declaration " << n;
      continue;
    }
    const std::string own = main.GetKeyValue(key);
    for (std::size_t s = 1; s < set->Tables().size(); ++s) {
      SCOPED_TRACE(set->Tables()[s]->FileName());
      EXPECT_EQ(AllRecords(*one->Tables()[s]), RecordsOfKey(*set->Tables()[s], key, own));
    }
  }
  return set;
}

}  // namespace

// A folder whose link file links its tables: a goods record added, a goods
// group record removed, in check mode and in the view. Afterwards the set
// opened as a check opens it takes the link file, and every declaration of
// the folder reads through it exactly its own records of every table.
TEST(WriteBack, EveryDeclarationReadsItsOwnRecordsThroughTheLinkFileAfterASave) {
  struct TCase {
    const char* name;
    const char* table;
    std::function<void(TDBFFile&)> edit;
  };
  const std::vector<TCase> cases = {
      {"goods record added", "DBRTOVAR.DBF",
       [](TDBFFile& t) {
         ASSERT_TRUE(t.GoToRecord(t.RecordCount()));
         ASSERT_TRUE(t.CopyRecordFrom(t));
         t.SetFieldText("G32", "3");
       }},
      {"goods group record removed", "DBRTOVG.DBF", [](TDBFFile& t) { t.DeleteRecord(0); }},
  };
  for (const bool viewMode : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(viewMode ? "view: " : "check: ") + c.name);
      TCorrections t(viewMode);
      ASSERT_TRUE(t.doc);
      const std::string key = KeyOf(*t.rt.DocsList.FindDocKind("GTD"));
      const std::vector<std::string> paths = WriteLinkFile(t);
      ASSERT_FALSE(paths.empty());
      c.edit(t.Table(c.table));
      std::string message;
      ASSERT_TRUE(t.Save(message)) << Win1251ToUtf8(message);
      const std::unique_ptr<TDBFBase> set = ExpectEveryDeclarationReadsItsOwn(t, paths, 2);
      // The document's own records as the view shows them.
      TDBFFile& shown = t.Table(c.table);
      const std::size_t index = static_cast<std::size_t>(
          std::find(paths.begin(), paths.end(), ResolvePathCase(shown.FileName())) - paths.begin());
      ASSERT_LT(index, paths.size());
      std::unique_ptr<TDBFBase> first = set->ExtractMainRecord(1, key);
      EXPECT_EQ(AllRecords(*first->Tables()[index]), RecordsOfKey(shown, key, FirstKey(t)));
    }
  }
}

namespace {

struct TOwnership {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  ino_t ino;
  nlink_t links;
};

TOwnership OwnershipOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino, st.st_nlink};
}

constexpr uid_t kOwner = 23456;   // the declaration program's user
constexpr gid_t kShared = 23457;  // the group the folder is shared with
constexpr uid_t kSaver = 23458;   // another user of that group
constexpr uid_t kThird = 23459;   // a third user of that group

}  // namespace

// The goods table of a folder shared by a group, owned by the declaration
// program's user: saved by the administrator and by another user of the
// group (who cannot give a file away). Either way the table
// keeps its owner, group and permissions, so that its owner can go on
// writing it, and holds the correction.
TEST(WriteBack, ASavedTableKeepsItsOwnerGroupAndPermissions) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  for (const bool asAnotherUser : {false, true}) {
    SCOPED_TRACE(asAnotherUser ? "another user of the group" : "the administrator");
    char place[] = "/tmp/ferian-shared-XXXXXX";
    ASSERT_NE(::mkdtemp(place), nullptr);
    const std::string folder = std::string(place) + "/";
    {
      TCorrections t(false, folder);
      ASSERT_TRUE(t.doc);
      ASSERT_EQ(::chmod(place, 0777), 0);
      for (const std::string& name : ListFiles(folder)) {
        ASSERT_EQ(::chown((folder + name).c_str(), kOwner, kShared), 0);
        ASSERT_EQ(::chmod((folder + name).c_str(), 0664), 0);
      }
      TDBFFile& goods = t.Table("DBRTOVAR.DBF");
      const std::string path = goods.FileName();
      ASSERT_TRUE(goods.GoToRecord(goods.RecordCount()));
      ASSERT_TRUE(goods.CopyRecordFrom(goods));
      const TOwnership before = OwnershipOf(path);
      std::string message;
      bool saved = false;
      if (asAnotherUser) {
        const pid_t pid = ::fork();
        if (pid == 0) {
          const gid_t groups[] = {kShared};
          if (::setgroups(1, groups) != 0 || ::setgid(kSaver) != 0 || ::setuid(kSaver) != 0) ::_exit(2);
          ::_exit(t.Save(message) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        saved = WEXITSTATUS(status) == 0;
      } else {
        saved = t.Save(message);
      }
      EXPECT_TRUE(saved) << Win1251ToUtf8(message);
      const TOwnership after = OwnershipOf(path);
      EXPECT_EQ(after.uid, kOwner);
      EXPECT_EQ(after.gid, kShared);
      EXPECT_EQ(after.mode, before.mode);
      EXPECT_EQ(after.links, 1u);
      TDBFFile again(t.rt);
      ASSERT_TRUE(again.OpenTable(path, false));
      EXPECT_EQ(RecordsOfKey(again, kDefaultKeyFields, FirstKey(t)), AllRecords(goods));
      EXPECT_EQ(LeftSaveFiles(folder), 0u);
    }
    ::chmod(place, 0700);
    for (const std::string& name : ListFiles(folder)) ::unlink((folder + name).c_str());
    ::rmdir(place);
  }
}

// A goods table with a second name in another folder: the save writes the
// one file both names lead to, so that both read the correction.
TEST(WriteBack, ATableWithASecondNameStaysOneFile) {
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  TempDir elsewhere;
  TDBFFile& goods = t.Table("DBRTOVAR.DBF");
  const std::string path = goods.FileName();
  const std::string second = elsewhere.File("TOVAR.DBF");
  ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
  const TOwnership before = OwnershipOf(path);
  ASSERT_TRUE(goods.GoToRecord(goods.RecordCount()));
  ASSERT_TRUE(goods.CopyRecordFrom(goods));
  SetText(goods, 1, "G31_1", "ПОД ДВУМЯ ИМЕНАМИ"_w);
  std::string message;
  ASSERT_TRUE(t.Save(message)) << Win1251ToUtf8(message);
  const TOwnership after = OwnershipOf(path);
  EXPECT_EQ(after.ino, before.ino);
  EXPECT_EQ(after.links, 2u);
  EXPECT_EQ(OwnershipOf(second).ino, before.ino);
  std::string one, other;
  ASSERT_TRUE(ReadWholeFile(path, one));
  ASSERT_TRUE(ReadWholeFile(second, other));
  EXPECT_EQ(one, other);
  TDBFFile again(t.rt);
  ASSERT_TRUE(again.OpenTable(second, false));
  EXPECT_EQ(RecordsOfKey(again, kDefaultKeyFields, FirstKey(t)), AllRecords(goods));
  EXPECT_EQ(LeftSaveFiles(t.folder), 0u);
  EXPECT_EQ(ListFiles(elsewhere.Path()), std::vector<std::string>{"TOVAR.DBF"});
}

// A save killed right after it wrote its first table (the header table;
// the goods table not yet): the next check of the folder, or the next save,
// completes it, or undoes it where the declaration program changed the
// goods table since; the user is told which document, and no cleanup
// before that removes the files it needs.
TEST(WriteBack, ASaveKilledAfterItsFirstTableIsCompletedOrUndoneNext) {
  struct TCase {
    const char* name;
    bool goodsChangedSince;
    bool bySave;
  };
  const std::vector<TCase> cases = {
      {"completed at the next check", false, false},
      {"undone at the next check", true, false},
      {"completed at the next save", false, true},
      {"undone at the next save", true, true},
  };
  auto correct = [](TCorrections& t) {
    SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
    SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ ОПИСАНИЕ"_w);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The same corrections saved whole in a folder of their own.
    TCorrections whole(false);
    correct(whole);
    std::string message;
    ASSERT_TRUE(whole.Save(message)) << Win1251ToUtf8(message);
    const TFiles saved = FolderBytes(whole.folder);

    TCorrections t(false);
    ASSERT_TRUE(t.doc);
    correct(t);
    TDBFFile& header = t.Table("DBR.DBF");
    ASSERT_TRUE(header.GoToRecord(1));
    const std::string document = header.GetKeyValue(kDefaultKeyFields);
    const TFiles before = FolderBytes(t.folder);
    std::vector<std::string> replaced;
    SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string& table) {
      if (step != TSaveStep::Written) return true;
      replaced.push_back(table);
      return false;
    });
    EXPECT_FALSE(t.Save(message));
    SetSaveStepHook(t.rt, {});
    ASSERT_EQ(replaced, std::vector<std::string>{header.FileName()});
    TFiles half = FolderBytes(t.folder);
    EXPECT_EQ(half.at("DBR.DBF"), saved.at("DBR.DBF"));
    EXPECT_EQ(half.at("DBRTOVAR.DBF"), before.at("DBRTOVAR.DBF"));
    const std::size_t left = LeftSaveFiles(t.folder);
    EXPECT_EQ(left, 5u);  // the journal, each table's new and old content
    RemoveLeftSaveFiles(t.folder);
    EXPECT_EQ(LeftSaveFiles(t.folder), left);

    const std::string goods = t.Table("DBRTOVAR.DBF").FileName();
    if (c.goodsChangedSince) ChangeLastRecord(goods);
    std::string goodsNow;
    ASSERT_TRUE(ReadWholeFile(goods, goodsNow));

    std::vector<std::string> told;
    bool savedNext = false;
    if (c.bySave) {
      t.answers->shown.clear();
      savedNext = t.Save(message);
      // Completed, the header table is no longer the one the view was drawn
      // from; put back, it is, and the save goes through.
      EXPECT_EQ(savedNext, c.goodsChangedSince) << Win1251ToUtf8(message);
      told = t.answers->shown;
    } else {
      TempDir user;
      TRuntime rt;
      auto ui = std::make_unique<TAnsweringMessages>();
      TAnsweringMessages* answers = ui.get();
      rt.messages = std::move(ui);
      std::unique_ptr<TCheckDoc> doc;
      ferian::testing::OpenSampleDocument(rt, user, doc, {"gtd1", "GTD"}, ferian::testing::TFormatVersions::Default,
                                          t.folder);
      ASSERT_TRUE(doc);
      told = answers->shown;
    }
    const std::string interrupted = "Сохранение исправлений документа "_w + document + " было прервано. "_w;
    ASSERT_FALSE(told.empty());
    TFiles expected = saved;
    if (c.goodsChangedSince) {
      EXPECT_EQ(told[0], interrupted +
                             "Сохранение отменено: файлы DBR.DBF возвращены в прежнее состояние. Изменения файла DBRTOVAR.DBF, сделанные после прерывания, сохранены"_w);
      expected = before;
      expected["DBRTOVAR.DBF"] = goodsNow;
      if (savedNext) {
        // The next save wrote the corrections, the declaration program's change kept.
        expected = saved;
        std::string& b = expected["DBRTOVAR.DBF"];
        const std::size_t last = U16(b, 8) + Count(b) * U16(b, 10) - 1;
        b[last] = goodsNow[U16(goodsNow, 8) + Count(goodsNow) * U16(goodsNow, 10) - 1];
      }
    } else {
      EXPECT_EQ(told[0], interrupted + "Сохранение завершено: записаны файлы DBRTOVAR.DBF"_w);
    }
    EXPECT_EQ(FolderBytes(t.folder), expected);
    EXPECT_EQ(LeftSaveFiles(t.folder), 0u);
  }
}

namespace {

// Corrections that write three tables and the link file: a header field, a
// goods record added (the table grows), a goods group record removed (it
// shrinks).
void CorrectThreeTables(TCorrections& t) {
  SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
  TDBFFile& goods = t.Table("DBRTOVAR.DBF");
  ASSERT_TRUE(goods.GoToRecord(goods.RecordCount()));
  ASSERT_TRUE(goods.CopyRecordFrom(goods));
  goods.SetFieldText("G32", "3");
  t.Table("DBRTOVG.DBF").DeleteRecord(0);
}

// The folder's bytes after the corrections of CorrectThreeTables were saved
// whole: what a save cut short must come to when it is completed.
TFiles FolderAfterTheWholeSave() {
  TCorrections whole(false);
  CorrectThreeTables(whole);
  std::string message;
  EXPECT_TRUE(whole.Save(message)) << Win1251ToUtf8(message);
  return FolderBytes(whole.folder);
}

// The save stopped right after it wrote its first table, as a killed
// program stops: its journal and side files stay.
void SaveStoppedAfterFirstTable(TCorrections& t) {
  SetSaveStepHook(t.rt, [](TSaveStep step, const std::string&) { return step != TSaveStep::Written; });
  std::string message;
  EXPECT_FALSE(t.Save(message));
  SetSaveStepHook(t.rt, {});
}

// The folder as the files give it: every file written back (into the file
// that is there, which keeps its inode, as a save's journal recorded it),
// every other removed.
void Restore(const std::string& folder, const TFiles& files) {
  for (const std::string& name : ListFiles(folder))
    if (!files.count(name)) ::unlink((folder + name).c_str());
  for (const auto& [name, bytes] : files) {
    struct stat st{};
    if (::lstat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      WriteInto(folder + name, bytes);
    } else {
      ASSERT_TRUE(WriteFileAtomic(folder + name, bytes)) << name;
    }
  }
}

// Runs the action in a child process that ends at the n-th system call
// changing the folder, as a killed program ends; true when it got that far.
bool KilledAtCall(TRuntime& rt, int n, const std::function<void()>& action) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int calls = 0;
    SetSaveStepHook(rt, [&](TSaveStep step, const std::string&) {
      if (step == TSaveStep::Call && ++calls == n) ::_exit(9);
      return true;
    });
    action();
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

std::string JournalIn(const std::string& folder) {
  for (const std::string& name : ListFiles(folder))
    if (name.rfind(".ferian-save-journal-", 0) == 0) return name;
  return {};
}

}  // namespace

// A save of three tables and the link file killed at each system call that
// changes the folder, and at a few of those points the recovery killed
// again at each of its calls: the next check leaves every file wholly as
// before the save or wholly as the whole save writes it, no file beside
// them and nothing that stops the next save; the same save made again then
// leaves the folder as the whole save does (tried at every fifth point).
TEST(WriteBack, ASaveKilledAtAnyCallLeavesEveryFileWhollyOldOrWhollyNew) {
  TCorrections whole(false);
  ASSERT_TRUE(whole.doc);
  WriteLinkFile(whole);
  CorrectThreeTables(whole);
  std::string message;
  ASSERT_TRUE(whole.Save(message)) << Win1251ToUtf8(message);
  const TFiles saved = FolderBytes(whole.folder);

  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  WriteLinkFile(t);
  CorrectThreeTables(t);
  const TFiles before = FolderBytes(t.folder);
  ASSERT_NE(before.at("DBR.idx"), saved.at("DBR.idx"));
  auto settled = [&](const std::string& when) {
    SettleInterruptedSaves(t.rt, t.folder);
    const TFiles after = FolderBytes(t.folder);
    EXPECT_TRUE(after == before || after == saved) << when;
    bool open = true;
    EXPECT_TRUE(FinishInterruptedSaves(t.rt, t.folder, open).empty()) << when;
    EXPECT_FALSE(open) << when;
  };
  int calls = 0;
  for (int n = 1;; ++n) {
    Restore(t.folder, before);
    if (!KilledAtCall(t.rt, n, [&] { t.Save(message); })) break;
    calls = n;
    const std::string at = "killed at call " + std::to_string(n);
    if (!JournalIn(t.folder).empty() && n % 30 == 15) {
      // The recovery killed too, at each of its calls.
      const TFiles half = FolderBytes(t.folder);
      for (int m = 1;; ++m) {
        Restore(t.folder, half);
        if (!KilledAtCall(t.rt, m, [&] { SettleInterruptedSaves(t.rt, t.folder); })) break;
        settled(at + ", the recovery at call " + std::to_string(m));
      }
      Restore(t.folder, half);
    }
    settled(at);
    // The same save again, in a process of its own so that this one keeps
    // the records it was drawn with.
    if (n % 5 == 0) {
      KilledAtCall(t.rt, 0, [&] { t.Save(message); });
      EXPECT_EQ(FolderBytes(t.folder), saved) << at;
    }
  }
  EXPECT_GT(calls, 20);
  EXPECT_EQ(FolderBytes(t.folder), saved);
}

// The declaration program keeps the goods table open, without a lock,
// across the save, and then writes a record of another declaration through
// it as DBF programs write (the record locked, written, unlocked): the
// table holds both the correction and that write.
TEST(WriteBack, AProgramThatKeepsATableOpenKeepsItsLaterWrite) {
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  TDBFFile& goods = t.Table("DBRTOVAR.DBF");
  SetText(goods, 1, "G31_1", "НОВОЕ ОПИСАНИЕ"_w);
  const std::string path = goods.FileName();
  const int theirs = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(theirs, 0);
  std::string message;
  ASSERT_TRUE(t.Save(message)) << Win1251ToUtf8(message);
  std::string expected;
  ASSERT_TRUE(ReadWholeFile(path, expected));
  const std::size_t last = U16(expected, 8) + (Count(expected) - 1) * U16(expected, 10);
  struct flock record{};
  record.l_type = F_WRLCK;
  record.l_whence = SEEK_SET;
  record.l_start = static_cast<off_t>(last);
  record.l_len = static_cast<off_t>(U16(expected, 10));
  ASSERT_EQ(::fcntl(theirs, F_SETLK, &record), 0);
  ASSERT_EQ(::pwrite(theirs, "ZZZZ", 4, static_cast<off_t>(last + 1)), 4);
  record.l_type = F_UNLCK;
  ::fcntl(theirs, F_SETLK, &record);
  ::close(theirs);
  expected.replace(last + 1, 4, "ZZZZ");
  std::string now;
  ASSERT_TRUE(ReadWholeFile(path, now));
  EXPECT_EQ(now, expected);
  TDBFFile again(t.rt);
  ASSERT_TRUE(again.OpenTable(path, false));
  EXPECT_EQ(RecordsOfKey(again, kDefaultKeyFields, FirstKey(t)), AllRecords(goods));
}

// After a kill, the declaration program writes into a table of the save:
// into one the save had finished (the save is completed, that write
// kept); into one it was writing (nothing can be completed or undone over
// that write: every file stays, the user is told which table and which
// file holds the save's journal, saves wait until it is removed).
TEST(WriteBack, AnotherProgramsWriteAfterAKillIsKeptAndNamed) {
  const TFiles saved = FolderAfterTheWholeSave();
  std::string message;
  for (const bool intoTheFinished : {true, false}) {
    SCOPED_TRACE(intoTheFinished ? "into the table the save had finished" : "into the table it was writing");
    TCorrections t(false);
    ASSERT_TRUE(t.doc);
    CorrectThreeTables(t);
    TDBFFile& header = t.Table("DBR.DBF");
    ASSERT_TRUE(header.GoToRecord(1));
    const std::string document = header.GetKeyValue(kDefaultKeyFields);
    const std::string goods = t.Table("DBRTOVAR.DBF").FileName();
    if (intoTheFinished) {
      SaveStoppedAfterFirstTable(t);
    } else {
      // Stopped after the goods table's first run of bytes.
      const pid_t pid = ::fork();
      if (pid == 0) {
        int writes = 0;
        SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string& path) {
          if (step == TSaveStep::Call && path == goods && ++writes == 2) ::_exit(9);
          return true;
        });
        t.Save(message);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    }
    // The declaration program's write: the file's last record byte, as the file is.
    const std::string changed = intoTheFinished ? t.Table("DBR.DBF").FileName() : goods;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(changed, bytes));
    ASSERT_GT(bytes.size(), 2u);
    bytes[bytes.size() - 2] = bytes[bytes.size() - 2] == 'Z' ? 'Y' : 'Z';
    WriteInto(changed, bytes);
    const TFiles half = FolderBytes(t.folder);
    const std::string journal = JournalIn(t.folder);
    ASSERT_FALSE(journal.empty());
    t.answers->shown.clear();
    SettleInterruptedSaves(t.rt, t.folder);
    ASSERT_EQ(t.answers->shown.size(), 1u);
    const std::string interrupted = "Сохранение исправлений документа "_w + document + " было прервано"_w;
    if (intoTheFinished) {
      EXPECT_EQ(t.answers->shown[0], interrupted + ". Сохранение завершено: записаны файлы DBRTOVAR.DBF, DBRTOVG.DBF"_w);
      TFiles expected = saved;
      expected["DBR.DBF"] = half.at("DBR.DBF");
      EXPECT_EQ(FolderBytes(t.folder), expected);
      continue;
    }
    EXPECT_EQ(
        t.answers->shown[0],
        interrupted +
            ", и его нельзя ни завершить, ни отменить: проверьте файлы документа в программе декларирования и удалите файл "_w +
            t.folder + journal +
            ", чтобы снова сохранять исправления в этой папке. Подробности: файл DBRTOVAR.DBF изменен после прерванного сохранения. "_w +
            "Прежнее и новое содержимое файлов сохранено рядом с ними. Файлы документа сейчас: с исправлениями - DBR.DBF; "_w +
            "без исправлений - DBRTOVG.DBF; с другим содержимым - DBRTOVAR.DBF. Если удалить журнал, документ так и "_w +
            "останется сохраненным не полностью."_w);
    EXPECT_EQ(FolderBytes(t.folder), half);
    SetText(t.Table("DBR.DBF"), 1, "G022", "ЕЩЕ РАЗ"_w);
    EXPECT_FALSE(t.Save(message));
    // The box's text without its full stop, then what the save did.
    EXPECT_EQ(message, t.answers->shown[0].substr(0, t.answers->shown[0].size() - 1) +
                           ". Изменения не сохранены: ни один файл документа не изменен"_w);
    EXPECT_EQ(FolderBytes(t.folder), half);
    // The user has looked at the files and removed the journal: the side files go, saves go on.
    ASSERT_EQ(::unlink((t.folder + journal).c_str()), 0);
    SettleInterruptedSaves(t.rt, t.folder);
    EXPECT_EQ(LeftSaveFiles(t.folder), 0u);
  }
}

// A save killed after its first table; then its folder moved, or copied
// (the copy settled first): each folder completes its own save, and the
// copy's recovery leaves the original as it was.
TEST(WriteBack, AMovedOrCopiedFolderSettlesItsOwnSave) {
  const TFiles saved = FolderAfterTheWholeSave();
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "moved" : "copied");
    TempDir outer;
    const std::string first = outer.File("first/");
    ForceDirectories(first);
    const std::string second = outer.File("second/");
    TCorrections t(false, first);
    ASSERT_TRUE(t.doc);
    CorrectThreeTables(t);
    SaveStoppedAfterFirstTable(t);
    const TFiles half = FolderBytes(first);
    ASSERT_NE(half, saved);
    if (moved) {
      ASSERT_EQ(::rename(ExcludeTrailingPathDelimiter(first).c_str(), ExcludeTrailingPathDelimiter(second).c_str()), 0);
    } else {
      ForceDirectories(second);
      for (const auto& [name, bytes] : half) ASSERT_TRUE(WriteFileAtomic(second + name, bytes));
    }
    bool open = true;
    const std::string told = FinishInterruptedSaves(t.rt, second, open);
    EXPECT_FALSE(open) << Win1251ToUtf8(told);
    RemoveLeftSaveFiles(second);
    EXPECT_EQ(FolderBytes(second), saved);
    if (moved) continue;
    EXPECT_EQ(FolderBytes(first), half);
    FinishInterruptedSaves(t.rt, first, open);
    RemoveLeftSaveFiles(first);
    EXPECT_EQ(FolderBytes(first), saved);
  }
}

// A journal in the documents folder that names a file outside it (by an
// absolute path, through "..", or through a link to another folder) is not
// one of ours: it goes, and the file it names stays as it was, even where
// its content is the one the journal gives as old.
TEST(WriteBack, AJournalNamingAFileOutsideTheFolderTouchesNothing) {
  TempDir dir;
  TempDir outside;
  const std::string oldBytes = "the file outside, as it is";
  const std::string newBytes = "what a crafted journal would write there";
  const std::string victim = outside.Write("victim.DBF", oldBytes);
  ASSERT_EQ(::symlink(ExcludeTrailingPathDelimiter(outside.Path()).c_str(), dir.File("linked").c_str()), 0);
  for (const std::string& name : {victim, std::string("../") + ExtractFileName(ExcludeTrailingPathDelimiter(outside.Path())) +
                                              "/victim.DBF",
                                  std::string("linked/victim.DBF")}) {
    SCOPED_TRACE(name);
    dir.Write(".victim.DBF.ferian-save-Ab12Cd", newBytes);
    dir.Write(".victim.DBF.ferian-save-Ef34Gh", oldBytes);
    auto field = [](const std::string& f) { return std::to_string(f.size()) + ":" + f + "\n"; };
    const std::string journal = field("ferian-save 2") + field("1/2/3") + field("1") + field(name) +
                                field(".victim.DBF.ferian-save-Ab12Cd") + field(".victim.DBF.ferian-save-Ef34Gh") +
                                field(std::to_string(oldBytes.size())) + field(std::to_string(ContentHash(oldBytes))) +
                                field(std::to_string(newBytes.size())) + field(std::to_string(ContentHash(newBytes))) +
                                field("end") + field("begin 0");
    dir.Write(".ferian-save-journal-Zz99Yy", journal);
    TRuntime rt;
    bool open = true;
    EXPECT_EQ(FinishInterruptedSaves(rt, dir.Path(), open), "");
    EXPECT_FALSE(open);
    EXPECT_FALSE(FileExists(dir.File(".ferian-save-journal-Zz99Yy")));
    std::string now;
    ASSERT_TRUE(ReadWholeFile(victim, now));
    EXPECT_EQ(now, oldBytes);
    RemoveLeftSaveFiles(dir.Path());
    EXPECT_EQ(LeftSaveFiles(dir.Path()), 0u);
  }
}

// A folder or a link named as a journal is no journal: it stops no save,
// and the files an ended save left still go.
TEST(WriteBack, AFolderOrLinkNamedAsAJournalStopsNothing) {
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "link");
    TempDir dir;
    TempDir outside;
    const std::string named = dir.File(".ferian-save-journal-Aa11Bb");
    if (folder) {
      ForceDirectories(named);
    } else {
      outside.Write("journal", "not ours");
      ASSERT_EQ(::symlink(outside.File("journal").c_str(), named.c_str()), 0);
    }
    dir.Write(".DBRTOVAR.DBF.ferian-save-Ab12Cd", "left by a save that ended");
    TCorrections t(false, dir.Path());
    ASSERT_TRUE(t.doc);
    EXPECT_FALSE(FileExists(dir.File(".DBRTOVAR.DBF.ferian-save-Ab12Cd")));
    SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ"_w);
    std::string message;
    EXPECT_TRUE(t.Save(message)) << Win1251ToUtf8(message);
    struct stat st{};
    EXPECT_EQ(::lstat(named.c_str(), &st), 0);
  }
}

// A save of the folder still running (its journal held, and the folder held
// alone) is named with its document, and this save writes nothing.
TEST(WriteBack, ASaveStillRunningIsNamedWithItsDocument) {
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  CorrectThreeTables(t);
  const std::string document = FirstKey(t);
  // A save of the same corrections stopped after its first table, its
  // journal and the folder then held by another as a running save holds them.
  SaveStoppedAfterFirstTable(t);
  std::string message;
  const std::string journal = JournalIn(t.folder);
  ASSERT_FALSE(journal.empty());
  const TFiles before = FolderBytes(t.folder);
  THolder holder(t.folder + journal, THolder::FlockExclusive);
  ASSERT_TRUE(holder.Held());
  const int folder = ::open(t.folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);
  EXPECT_FALSE(t.Save(message));
  ::close(folder);
  EXPECT_EQ(message, "Сохранение исправлений документа "_w + document +
                         " еще не закончено. Изменения не сохранены: ни один файл документа не изменен"_w);
  EXPECT_EQ(FolderBytes(t.folder), before);
}

// The view of the documents settles a save cut short before it reads the
// tables, as a check does: it shows the completed correction.
TEST(WriteBack, TheViewSettlesASaveCutShortBeforeItReads) {
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
  SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ ОПИСАНИЕ"_w);
  SaveStoppedAfterFirstTable(t);
  t.answers->shown.clear();
  TProtocolView view(t.rt, nullptr, t.rt.DocsList.FindDocKind("GTD"));
  view.ChooseDocument(0);
  ASSERT_FALSE(t.answers->shown.empty());
  EXPECT_EQ(t.answers->shown[0], "Сохранение исправлений документа "_w + FirstKey(t) +
                                     " было прервано. Сохранение завершено: записаны файлы DBRTOVAR.DBF"_w);
  TDBFFile& goods = *view.ShownTables()->FindTable("DBRTOVAR.DBF");
  ASSERT_TRUE(goods.GoToRecord(1));
  EXPECT_EQ(Trim(goods.GetFieldText("G31_1")), "НОВОЕ ОПИСАНИЕ"_w);
  EXPECT_EQ(LeftSaveFiles(t.folder), 0u);
}

// In the view of every document of a folder of three, a goods item added
// under the first declaration's goods: it is saved after that declaration's
// last goods record, the others' records moving one on and the link file
// following, so that every declaration reads exactly its own records
// through the link file and by key, the first one with the new item.
TEST(WriteBack, AGoodsItemAddedInTheViewOfEveryDocumentBelongsToItsDeclaration) {
  TCorrections t(true, {}, true);
  const std::vector<std::string> paths = WriteLinkFile(t);
  ASSERT_FALSE(paths.empty());
  TDocStruct* ds = t.view->ShownStruct();
  TDBFBase& tables = *t.view->ShownTables();
  ASSERT_NE(ds, nullptr);
  LayoutDocStruct(*ds, tables, 100, {}, {});
  TDBFFile& goods = *tables.FindTable("DBRTOVAR.DBF");
  const std::string first = FirstKey(t);
  const std::size_t ownBefore = RecordsOfKey(goods, kDefaultKeyFields, first).size();
  TBlockPlace* place = nullptr;
  for (const auto& p : ds->Places) {
    if (tables.FindTable(p->Block->File) != &goods || !goods.GoToRecord(p->RecordNo)) continue;
    if (goods.GetKeyValue(kDefaultKeyFields) == first) place = p.get();
  }
  ASSERT_NE(place, nullptr);
  TBlockPlace* added = AddBlockRecord(*ds, tables, place, 100);
  ASSERT_NE(added, nullptr);
  ASSERT_TRUE(goods.GoToRecord(added->RecordNo));
  EXPECT_EQ(goods.GetKeyValue(kDefaultKeyFields), first);
  goods.SetFieldText("G32", "3");
  goods.SetFieldText("G31_1", "ДОБАВЛЕННЫЙ ТОВАР"_w);
  std::string message;
  ASSERT_TRUE(t.Save(message)) << Win1251ToUtf8(message);

  const std::unique_ptr<TDBFBase> set = ExpectEveryDeclarationReadsItsOwn(t, paths, 3);
  TDBFFile saved(t.rt);
  ASSERT_TRUE(saved.OpenTable(goods.FileName(), false));
  const std::vector<std::string> own = RecordsOfKey(saved, kDefaultKeyFields, first);
  ASSERT_EQ(own.size(), ownBefore + 1);
  std::unique_ptr<TDBFBase> one = set->ExtractMainRecord(1, kDefaultKeyFields);
  const std::size_t goodsIndex = static_cast<std::size_t>(
      std::find(paths.begin(), paths.end(), ResolvePathCase(goods.FileName())) - paths.begin());
  ASSERT_LT(goodsIndex, paths.size());
  const std::vector<std::string> read = AllRecords(*one->Tables()[goodsIndex]);
  ASSERT_EQ(read.size(), ownBefore + 1);
  EXPECT_NE(read.back().find("ДОБАВЛЕННЫЙ ТОВАР"_w), std::string::npos);
  EXPECT_EQ(AllRecords(saved), AllRecords(goods));
}

// A journal an earlier version's save left is not judged: it stays, and the
// user is told which file to look at and remove.
TEST(WriteBack, AJournalOfAnEarlierVersionStaysAndIsNamed) {
  TempDir dir;
  const std::string journal = dir.Write(".ferian-save-journal-Ab12Cd", "13:ferian-save 1\n7:1/2/3.4\n1:1\n");
  dir.Write(".DBR.DBF.ferian-save-Ef34Gh", "its way back");
  TRuntime rt;
  bool open = false;
  EXPECT_EQ(
      FinishInterruptedSaves(rt, dir.Path(), open),
      "Документ, возможно, сохранен не полностью, и сохранять исправления в этой папке нельзя: проверьте файлы документа в программе декларирования и удалите файл "_w +
          journal +
          ". Подробности: файл оставлен прерванным сохранением исправлений прежней версии Фериан."_w);
  EXPECT_TRUE(open);
  RemoveLeftSaveFiles(dir.Path());
  EXPECT_EQ(LeftSaveFiles(dir.Path()), 2u);
}

namespace {

// A journal of the previous format (without the files' device and inode)
// planted in the folder: it names a file with side files of the save's
// pattern that give its old and new content, and no event.
void PlantJournal(const std::string& folder, const std::string& name, const std::string& oldBytes,
                  const std::string& newBytes) {
  const std::string newSide = "." + name + ".ferian-save-Ab12Cd", oldSide = "." + name + ".ferian-save-Ef34Gh";
  ASSERT_TRUE(WriteFileAtomic(folder + newSide, newBytes));
  ASSERT_TRUE(WriteFileAtomic(folder + oldSide, oldBytes));
  auto field = [](const std::string& f) { return std::to_string(f.size()) + ":" + f + "\n"; };
  const std::string journal = field("ferian-save 2") + field("1/2/3") + field("1") + field(name) + field(newSide) +
                              field(oldSide) + field(std::to_string(oldBytes.size())) +
                              field(std::to_string(ContentHash(oldBytes))) + field(std::to_string(newBytes.size())) +
                              field(std::to_string(ContentHash(newBytes))) + field("end");
  ASSERT_TRUE(WriteFileAtomic(folder + ".ferian-save-journal-Zz99Yy", journal));
}

// versions: what the files hold, as the text tells it ("" where nothing is known).
std::string NotOursText(const std::string& journal, const std::string& why, const std::string& versions = {}) {
  return "Ничего не изменено, но сохранять исправления в этой папке нельзя: проверьте файлы документа в программе декларирования и удалите файл "_w +
         journal + ". Подробности: он не принят как журнал сохранения исправлений: "_w + why + "." +
         (versions.empty() ? "" : " " + versions);
}

}  // namespace

// A journal acts only on the document's own files, each the file the save
// wrote. A journal planted in the folder that names only a file of no
// document (a link to a file outside the folder, or a plain file) has
// nothing to settle: it stays, nothing it names is written, and it stops no
// save. The journal of a save cut short whose table not yet written was
// then replaced by a link to a file outside is kept and named at the next
// check with what the tables hold, and nothing it names is written. A table
// that was a link when the save began is completed through it.
TEST(WriteBack, AJournalWritesOnlyTheDocumentsOwnFiles) {
  const TFiles saved = FolderAfterTheWholeSave();
  enum class TPlant { NotesLink, NotesFile, TableReplacedByLink, TableLinkedBefore };
  struct TCase {
    const char* name;
    TPlant plant;
  };
  const std::vector<TCase> cases = {
      {"a planted journal, its file a link out of the folder", TPlant::NotesLink},
      {"a planted journal, its file of no document", TPlant::NotesFile},
      {"a table not yet written replaced by a link out of the folder", TPlant::TableReplacedByLink},
      {"a table that was a link when the save began", TPlant::TableLinkedBefore},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCorrections t(false);
    ASSERT_TRUE(t.doc);
    TempDir outside;
    const std::string goods = ResolvePathCase(t.folder + "DBRTOVAR.DBF");
    std::string outsideFile, why;
    switch (c.plant) {
      case TPlant::NotesLink:
        outsideFile = outside.Write("notes", "the notes outside the folder");
        ASSERT_EQ(::symlink(outsideFile.c_str(), (t.folder + "NOTES.TXT").c_str()), 0);
        PlantJournal(t.folder, "NOTES.TXT", "the notes outside the folder", "what a planted journal writes");
        why = "файл NOTES.TXT не является файлом документа"_w;
        break;
      case TPlant::NotesFile:
        outsideFile = t.folder + "NOTES.TXT";
        ASSERT_TRUE(WriteFileAtomic(outsideFile, "the user's notes"));
        PlantJournal(t.folder, "NOTES.TXT", "the user's notes", "what a planted journal writes");
        why = "файл NOTES.TXT не является файлом документа"_w;
        break;
      case TPlant::TableReplacedByLink: {
        CorrectThreeTables(t);
        SaveStoppedAfterFirstTable(t);
        std::string old;
        ASSERT_TRUE(ReadWholeFile(goods, old));
        outsideFile = outside.Write("DBRTOVAR.DBF", old);
        ASSERT_EQ(::unlink(goods.c_str()), 0);
        ASSERT_EQ(::symlink(outsideFile.c_str(), goods.c_str()), 0);
        why = "файл DBRTOVAR.DBF не тот, который записывало сохранение (другой файл, ссылка на другой файл или не обычный файл)"_w;
        break;
      }
      case TPlant::TableLinkedBefore:
        outsideFile = outside.File("DBRTOVAR.DBF");
        ASSERT_EQ(::rename(goods.c_str(), outsideFile.c_str()), 0);
        ASSERT_EQ(::symlink(outsideFile.c_str(), goods.c_str()), 0);
        CorrectThreeTables(t);
        SaveStoppedAfterFirstTable(t);
        break;
    }
    const TFiles before = FolderBytes(t.folder);
    std::string outsideBefore;
    ASSERT_TRUE(ReadWholeFile(outsideFile, outsideBefore));
    const std::string journal = JournalIn(t.folder);
    ASSERT_FALSE(journal.empty());
    t.answers->shown.clear();
    SettleInterruptedSaves(t.rt, t.folder);
    std::string outsideAfter;
    ASSERT_TRUE(ReadWholeFile(outsideFile, outsideAfter));
    if (c.plant == TPlant::NotesLink || c.plant == TPlant::NotesFile) {
      EXPECT_TRUE(t.answers->shown.empty());
      EXPECT_EQ(outsideAfter, outsideBefore);
      EXPECT_EQ(FolderBytes(t.folder), before);
      bool open = true;
      FinishInterruptedSaves(t.rt, t.folder, open);
      EXPECT_FALSE(open);
      continue;
    }
    ASSERT_EQ(t.answers->shown.size(), 1u);
    if (c.plant == TPlant::TableLinkedBefore) {
      EXPECT_EQ(t.answers->shown[0], "Сохранение исправлений документа "_w + FirstKey(t) +
                                         " было прервано. Сохранение завершено: записаны файлы DBRTOVAR.DBF, DBRTOVG.DBF"_w);
      EXPECT_EQ(outsideAfter, saved.at("DBRTOVAR.DBF"));
      EXPECT_EQ(FolderBytes(t.folder), saved);
      continue;
    }
    // The goods table, a link now, is not read.
    EXPECT_EQ(t.answers->shown[0],
              NotOursText(t.folder + journal, why,
                          "Файлы документа сейчас: с исправлениями - DBR.DBF; без исправлений - DBRTOVG.DBF. Если удалить журнал, документ так и останется сохраненным не полностью."_w));
    EXPECT_EQ(outsideAfter, outsideBefore);
    EXPECT_EQ(FolderBytes(t.folder), before);
    // Saves wait until the user has looked and removed the journal.
    bool open = false;
    FinishInterruptedSaves(t.rt, t.folder, open);
    EXPECT_TRUE(open);
  }
}

// A journal whose owner may not write the files it names (another user put
// it there, or the saver lost the right since) is no save he could have
// left: it is kept, nothing it names is written, it stops nothing, and the
// check is told of it, with why, its document, its files and what they
// hold; given to the files' owner, the same journal completes its save.
TEST(WriteBack, AJournalOfAnotherUserThanTheFilesOwnerIsKeptAndNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the journal and the tables to other users needs the administrator";
  const TFiles saved = FolderAfterTheWholeSave();
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  CorrectThreeTables(t);
  SaveStoppedAfterFirstTable(t);
  const std::string journal = JournalIn(t.folder);
  ASSERT_FALSE(journal.empty());
  for (const char* table : {"DBR.DBF", "DBRTOVAR.DBF", "DBRTOVG.DBF"})
    ASSERT_EQ(::chown(ResolvePathCase(t.folder + table).c_str(), kOwner, kShared), 0);
  ASSERT_EQ(::chown((t.folder + journal).c_str(), kSaver, kShared), 0);
  const TFiles before = FolderBytes(t.folder);
  t.answers->shown.clear();
  EXPECT_TRUE(SettleInterruptedSaves(t.rt, t.folder));
  const std::string told =
      "Ничего не изменено, и сохранять исправления это не мешает, но документ "_w + FirstKey(t) +
      ", возможно, сохранен не полностью: проверьте его файлы в программе декларирования и удалите файл "_w +
      t.folder + journal +
      ". Подробности: он не принят как журнал сохранения исправлений: его владелец (пользователь "_w +
      std::to_string(kSaver) +
      ") не может записывать файл DBR.DBF. Он называет прерванное сохранение исправлений этого документа (файлы DBR.DBF, DBRTOVAR.DBF, DBRTOVG.DBF), которое нельзя ни завершить, ни отменить. Файлы документа сейчас: с исправлениями - DBR.DBF; без исправлений - DBRTOVAR.DBF, DBRTOVG.DBF. Если удалить журнал, документ так и останется сохраненным не полностью."_w;
  EXPECT_EQ(t.answers->shown, std::vector<std::string>{told});
  bool open = true;
  EXPECT_EQ(FinishInterruptedSaves(t.rt, t.folder, open), told);
  EXPECT_FALSE(open);
  EXPECT_EQ(FolderBytes(t.folder), before);

  ASSERT_EQ(::chown((t.folder + journal).c_str(), kOwner, kShared), 0);
  t.answers->shown.clear();
  SettleInterruptedSaves(t.rt, t.folder);
  ASSERT_EQ(t.answers->shown.size(), 1u);
  EXPECT_EQ(t.answers->shown[0], "Сохранение исправлений документа "_w + FirstKey(t) +
                                     " было прервано. Сохранение завершено: записаны файлы DBRTOVAR.DBF, DBRTOVG.DBF"_w);
  EXPECT_EQ(FolderBytes(t.folder), saved);
}

namespace {

void AddGoodsRecord(TCorrections& t) {
  TDBFFile& goods = t.Table("DBRTOVAR.DBF");
  ASSERT_TRUE(goods.GoToRecord(goods.RecordCount()));
  ASSERT_TRUE(goods.CopyRecordFrom(goods));
  goods.SetFieldText("G32", "3");
}

}  // namespace

// The set's link file is the save's own to keep: a header correction in a
// folder that has one asks about no index to rebuild and leaves the link
// file alone, even a read-only one; a goods record added moves the other
// declaration's goods records, and a link file
// that is there but cannot be written or opened (a failing disk, no file
// descriptors left), or that is no plain file of the folder (a symbolic
// link to a file elsewhere, a folder), then refuses the document before
// anything is written, the file named and why. The file a link leads to
// stays as it was.
TEST(WriteBack, TheLinkFileIsNoIndexToRebuildAndOneThatCannotBeWrittenStopsASaveThatMovesRecords) {
  struct TCase {
    const char* name;
    bool moves;
    // Done to the link file before the save (the folder of a link's target given), undone after.
    std::function<void(const std::string& link, const std::string& elsewhere)> spoil;
    std::function<void(const std::string& link)> mend;
    std::string why;  // the refusal after "Файл <link file>" (empty: saved)
  };
  const auto readOnly = [](const std::string& link, const std::string&) { ASSERT_EQ(::chmod(link.c_str(), 0444), 0); };
  const auto writable = [](const std::string& link) { ::chmod(link.c_str(), 0644); };
  const auto failing = [](int error) {
    return [error](const std::string& link, const std::string&) {
      failOpenOf = ExtractFileName(link);
      failOpenWith = error;
    };
  };
  const auto mended = [](const std::string&) { failOpenOf.clear(); };
  const std::string nothing = ". Изменения не сохранены: ни один файл документа не изменен"_w;
  const std::vector<TCase> cases = {
      {"a header field, the link file read-only", false, readOnly, writable, ""},
      {"a goods record added, the link file read-only", true, readOnly, writable, " защищен от записи"_w + nothing},
      {"a goods record added, the link file unopenable (input/output error)", true, failing(EIO), mended,
       " недоступен (ошибка ввода-вывода)"_w + nothing},
      {"a goods record added, no file descriptors left for the link file", true, failing(EMFILE), mended,
       " недоступен (открыто слишком много файлов)"_w + nothing},
      {"a goods record added, the link file a symbolic link out of the folder", true,
       [](const std::string& link, const std::string& elsewhere) {
         ASSERT_TRUE(CopyFileTo(link, elsewhere + "DBR.idx", true));
         ASSERT_EQ(::unlink(link.c_str()), 0);
         ASSERT_EQ(::symlink((elsewhere + "DBR.idx").c_str(), link.c_str()), 0);
       },
       [](const std::string&) {},
       " - символическая ссылка: файл связей таблиц сохранение записывает только как обычный файл папки документов"_w +
           nothing},
      {"a goods record added, a folder in the link file's place", true,
       [](const std::string& link, const std::string&) {
         ASSERT_EQ(::unlink(link.c_str()), 0);
         ASSERT_EQ(::mkdir(link.c_str(), 0755), 0);
       },
       [](const std::string& link) { ::rmdir(link.c_str()); },
       " - не обычный файл: файл связей таблиц сохранение записывает только как обычный файл папки документов"_w +
           nothing},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCorrections t(false);
    ASSERT_TRUE(t.doc);
    TempDir elsewhere;
    const std::vector<std::string> paths = WriteLinkFile(t);
    ASSERT_FALSE(paths.empty());
    const std::string link = ChangeFileExt(paths[0], ".idx");
    SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
    if (c.moves) AddGoodsRecord(t);
    // Only the goods table's own index is a question (answered Yes).
    t.answers->answer = c.moves ? TMsgResult::Yes : TMsgResult::No;
    c.spoil(link, elsewhere.Path());
    const TFiles before = FolderBytes(t.folder);
    const TFiles outside = FolderBytes(elsewhere.Path());
    std::string message;
    const bool saved = t.Save(message);
    c.mend(link);
    for (const std::string& shown : t.answers->shown) EXPECT_EQ(shown.find(ExtractFileName(link)), std::string::npos);
    const TFiles after = FolderBytes(t.folder);
    EXPECT_EQ(FolderBytes(elsewhere.Path()), outside);
    if (!c.why.empty()) {
      EXPECT_FALSE(saved);
      EXPECT_EQ(message, "Файл "_w + link + c.why) << Win1251ToUtf8(message);
      EXPECT_EQ(after, before);
      for (const std::string& name : ListFiles(t.folder)) EXPECT_FALSE(IsSaveTemporaryName(name)) << name;
      continue;
    }
    ASSERT_TRUE(saved) << Win1251ToUtf8(message);
    EXPECT_TRUE(t.answers->shown.empty());
    EXPECT_NE(after.at("DBR.DBF"), before.at("DBR.DBF"));
    EXPECT_EQ(after.at(ExtractFileName(link)), before.at(ExtractFileName(link)));
  }
}

// The same refusal where the link file cannot be opened for writing though
// its permissions allow it: marked immutable, or another user's in a folder
// shared by a group whose tables the saving user may write; also where the
// saving user may not even read it (the owner's alone, mode 0600).
TEST(WriteBack, AnImmutableOrAnotherUsersLinkFileStopsASaveThatMovesRecords) {
  if (::geteuid() != 0) GTEST_SKIP() << "marking files immutable and acting as another user need the administrator";
  struct TCase {
    const char* name;
    bool immutable;
    mode_t linkMode;  // another user's link file
  };
  for (const TCase c : {TCase{"immutable", true, 0644}, TCase{"another user's", false, 0644},
                        TCase{"another user's, unreadable", false, 0600}}) {
    SCOPED_TRACE(c.name);
    const bool immutable = c.immutable;
    char place[] = "/tmp/ferian-shared-XXXXXX";
    ASSERT_NE(::mkdtemp(place), nullptr);
    const std::string folder = std::string(place) + "/";
    {
      TCorrections t(false, folder);
      ASSERT_TRUE(t.doc);
      const std::vector<std::string> paths = WriteLinkFile(t);
      ASSERT_FALSE(paths.empty());
      const std::string link = ChangeFileExt(paths[0], ".idx");
      AddGoodsRecord(t);
      const std::string expected =
          "Файл "_w + link + " защищен от записи. Изменения не сохранены: ни один файл документа не изменен"_w;
      std::string message;
      bool refused = false;
      TFiles before;
      if (immutable) {
        const int fd = ::open(link.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        int flags = 0;
        const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                            (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (!marked) {
          ::close(fd);
          std::printf("skipped: the file system of %s cannot mark a file immutable\n", place);
          continue;
        }
        before = FolderBytes(folder);
        refused = !t.Save(message) && message == expected;
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
      } else {
        ASSERT_EQ(::chown(place, kOwner, kShared), 0);
        ASSERT_EQ(::chmod(place, 02775), 0);
        for (const std::string& name : ListFiles(folder)) {
          ASSERT_EQ(::chown((folder + name).c_str(), kOwner, kShared), 0);
          ASSERT_EQ(::chmod((folder + name).c_str(), folder + name == link ? c.linkMode : 0664), 0);
        }
        before = FolderBytes(folder);
        const pid_t pid = ::fork();
        if (pid == 0) {
          const gid_t groups[] = {kShared};
          if (::setgroups(1, groups) != 0 || ::setgid(kSaver) != 0 || ::setuid(kSaver) != 0) ::_exit(2);
          ::_exit(!t.Save(message) && message == expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        refused = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      EXPECT_TRUE(refused) << Win1251ToUtf8(message);
      EXPECT_EQ(FolderBytes(folder), before);
    }
    ::chmod(place, 0700);
    for (const std::string& name : ListFiles(folder)) ::unlink((folder + name).c_str());
    ::rmdir(place);
  }
}

// Another program writes the goods table without locks while the save
// writes the document: right before the table's own write (the header table
// written), or at the table's first write, after the save checked it again,
// or between two of the save's writes into it. That write is never
// overwritten while the save says it saved: caught before the save wrote
// into the table, the save is undone and the table keeps that write; caught
// once it wrote, everything is kept and the user is told which file to look at.
TEST(WriteBack, AWriteWithoutLocksDuringTheSaveIsNeverOverwrittenInSilence) {
  struct TCase {
    const char* name;
    bool grows;  // a goods record added (else a goods field corrected)
    TSaveStep at;
    int goodsCall;  // at Call: the call into the goods table before which it writes
    std::function<void(const std::string& path)> write;
    bool undone;
  };
  auto truncate = [](const std::string& path) {
    std::string b;
    ASSERT_TRUE(ReadWholeFile(path, b));
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(U16(b, 8) + U16(b, 10))), 0);
  };
  auto lastByte = [](const std::string& path) {
    std::string b;
    ASSERT_TRUE(ReadWholeFile(path, b));
    b[b.size() - 2] = b[b.size() - 2] == 'Z' ? 'Y' : 'Z';
    WriteInto(path, b);
  };
  const std::vector<TCase> cases = {
      {"a record appended once the header table is written", true, TSaveStep::Written, 0, AppendRecord, true},
      {"a record appended at the table's first write", true, TSaveStep::Call, 1, AppendRecord, true},
      {"the table cut short at its first write", true, TSaveStep::Call, 1, truncate, true},
      {"another declaration's record changed between two writes", false, TSaveStep::Call, 2, lastByte, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCorrections t(false);
    ASSERT_TRUE(t.doc);
    SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
    if (c.grows) AddGoodsRecord(t);
    else SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ ОПИСАНИЕ"_w);
    const std::string goods = t.Table("DBRTOVAR.DBF").FileName();
    const std::string header = t.Table("DBR.DBF").FileName();
    const TFiles before = FolderBytes(t.folder);
    std::string theirs;
    int goodsCalls = 0, writes = 0;
    SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string& path) {
      const bool now = step == c.at && (c.at == TSaveStep::Written ? path == header : path == goods && ++goodsCalls == c.goodsCall);
      if (now && writes++ == 0) {
        c.write(goods);
        ReadWholeFile(goods, theirs);
      }
      return true;
    });
    std::string message;
    const bool saved = t.Save(message);
    SetSaveStepHook(t.rt, {});
    ASSERT_EQ(writes, 1);
    EXPECT_FALSE(saved);
    const TFiles after = FolderBytes(t.folder);
    if (c.undone) {
      EXPECT_EQ(message, "Файл "_w + goods + " изменен после загрузки. Изменения не сохранены"_w);
      TFiles expected = before;
      expected["DBRTOVAR.DBF"] = theirs;
      EXPECT_EQ(after, expected);
      continue;
    }
    // Their byte is there; the journal and the side files stay for the user.
    EXPECT_EQ(message.rfind("Файл "_w + goods + " изменен другой программой во время записи. Сохранение исправлений документа "_w, 0), 0u)
        << Win1251ToUtf8(message);
    const std::string journal = JournalIn(t.folder);
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(message.find(journal), std::string::npos) << Win1251ToUtf8(message);
    ASSERT_EQ(after.at("DBRTOVAR.DBF").size(), theirs.size());
    EXPECT_EQ(after.at("DBRTOVAR.DBF")[theirs.size() - 2], theirs[theirs.size() - 2]);
  }
}

namespace {

// A save of the corrections in a child process, paused after its first
// write into the goods table (the header table written, the goods table
// half written, the goods group table not yet) until released.
class TPausedSave {
 public:
  explicit TPausedSave(TCorrections& t) {
    int paused[2], release[2];
    if (::pipe(paused) != 0 || ::pipe(release) != 0) return;
    const std::string goods = t.Table("DBRTOVAR.DBF").FileName();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(paused[0]);
      ::close(release[1]);
      int writes = 0;
      SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string& path) {
        if (step == TSaveStep::Call && path == goods && ++writes == 2) {
          if (::write(paused[1], "p", 1) != 1) ::_exit(3);
          char end = 0;
          while (::read(release[0], &end, 1) > 0) {
          }
        }
        return true;
      });
      std::string message;
      ::_exit(t.Save(message) ? 0 : 1);
    }
    ::close(paused[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 0;
    paused_ = pid_ > 0 && ::read(paused[0], &c, 1) == 1;
    ::close(paused[0]);
  }
  ~TPausedSave() { Saved(); }
  bool Paused() const { return paused_; }
  void Release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
  }
  // Released, ended: whether it saved.
  bool Saved() {
    Release();
    if (pid_ > 0) {
      int status = 0;
      saved_ = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      pid_ = -1;
    }
    return saved_;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool paused_ = false;
  bool saved_ = false;
};

}  // namespace

// A check and the view of the documents meet a save of the folder paused
// half way: they wait for it and then read the folder as the save wrote it;
// a save still running when the wait ends refuses the check and the view
// with the document named, and nothing of the folder is read.
TEST(WriteBack, ACheckOrTheViewWaitsForARunningSaveAndReadsNothingHalfSaved) {
  const TFiles saved = FolderAfterTheWholeSave();
  for (const bool view : {false, true}) {
    for (const bool ends : {true, false}) {
      SCOPED_TRACE(std::string(view ? "view, " : "check, ") + (ends ? "the save ends" : "the save goes on"));
      TCorrections t(false);
      ASSERT_TRUE(t.doc);
      CorrectThreeTables(t);
      const std::string running = "Сохранение исправлений документа "_w + FirstKey(t) + " еще не закончено"_w;
      TPausedSave save(t);
      ASSERT_TRUE(save.Paused());
      int waited = 0, paints = 0;
      // The windows are repainted while the check or the view waits.
      struct TCountingPump : IMessagePump {
        int* paints;
        explicit TCountingPump(int* p) : paints(p) {}
        void ProcessMessages() override {}
        void ProcessPaintMessages() override { ++*paints; }
      };
      std::unique_ptr<IMessagePump> pump = std::move(t.rt.pump);
      t.rt.pump = std::make_unique<TCountingPump>(&paints);
      SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string&) {
        if (step != TSaveStep::Waiting) return true;
        ++waited;
        // The save let go and ended before the wait goes on: the wait
        // finds it done however slowly the machine runs the save.
        if (ends) save.Saved();
        return ends;
      });
      t.answers->shown.clear();
      const TDBFBase* read = nullptr;
      std::unique_ptr<TCheckDoc> doc;
      TProtocolView shown(t.rt, nullptr, t.rt.DocsList.FindDocKind("GTD"));
      if (view) {
        const TProtocolDocState state = shown.ChooseDocument(0);
        read = shown.ShownTables();
        if (!ends) {
          EXPECT_EQ(state.ErrorMessage,
                    running + ". Документы не показаны: откройте просмотр снова, когда сохранение закончится"_w);
        }
      } else {
        EXPECT_EQ(PrepareCheckDoc(t.rt, *t.rt.DocsList.FindDocKind("GTD"), nullptr, doc, 1), ends);
        read = doc && doc->Tables ? doc->Tables.get() : nullptr;
        if (!ends) {
          ASSERT_EQ(t.answers->shown.size(), 1u);
          EXPECT_EQ(t.answers->shown[0],
                    running + ". Проверка не выполнена: повторите ее, когда сохранение закончится"_w);
        }
      }
      SetSaveStepHook(t.rt, {});
      EXPECT_GE(waited, 1);
      EXPECT_GE(paints, waited);
      t.rt.pump = std::move(pump);
      EXPECT_TRUE(save.Saved());
      EXPECT_EQ(FolderBytes(t.folder), saved);
      if (!ends) {
        EXPECT_EQ(read, nullptr);
        continue;
      }
      // The document as the whole save wrote it (the view reads every document of the folder).
      ASSERT_NE(read, nullptr);
      TDBFFile& goods = *read->FindTable("DBRTOVAR.DBF");
      EXPECT_EQ(RecordsOfKey(goods, kDefaultKeyFields, FirstKey(t)), AllRecords(t.Table("DBRTOVAR.DBF")));
      TDBFFile& main = *read->FindTable("DBR.DBF");
      ASSERT_TRUE(main.GoToRecord(1));
      EXPECT_EQ(Trim(main.GetFieldText("G022")), "ИСПРАВЛЕНО"_w);
    }
  }
}

// A power loss while the goods table was written: its later writes reached
// the disk, its first (the header's date and record count) did not, and
// the save had not noted the table done. The next check completes the save.
TEST(WriteBack, APowerLossThatKeptALaterWriteOfATableIsCompleted) {
  const TFiles saved = FolderAfterTheWholeSave();
  std::string message;
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  CorrectThreeTables(t);
  const std::string goods = t.Table("DBRTOVAR.DBF").FileName();
  const TFiles before = FolderBytes(t.folder);
  // Ended after the goods table's last call, before the journal says it is done.
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool intoGoods = false;
    SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string& path) {
      if (step != TSaveStep::Call) return true;
      if (path == goods) intoGoods = true;
      else if (intoGoods) ::_exit(9);
      return true;
    });
    t.Save(message);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
  std::string torn;
  ASSERT_TRUE(ReadWholeFile(goods, torn));
  ASSERT_EQ(torn, saved.at("DBRTOVAR.DBF"));
  // The header's first run lost: its old bytes again.
  const std::string& old = before.at("DBRTOVAR.DBF");
  ASSERT_NE(torn.substr(1, 7), old.substr(1, 7));
  torn.replace(1, 7, old.substr(1, 7));
  WriteInto(goods, torn);
  t.answers->shown.clear();
  SettleInterruptedSaves(t.rt, t.folder);
  ASSERT_EQ(t.answers->shown.size(), 1u);
  EXPECT_EQ(t.answers->shown[0], "Сохранение исправлений документа "_w + FirstKey(t) +
                                     " было прервано. Сохранение завершено: записаны файлы DBRTOVAR.DBF, DBRTOVG.DBF"_w);
  EXPECT_EQ(FolderBytes(t.folder), saved);
}

// Another session's cleanup runs at each moment the save locks a file
// (each of its side files and its journal among them, each before the lock):
// it removes none of the save's files, and the save goes through. On a file
// system that cannot create files unnamed the cleanup leaves young side
// files alone, and still removes one an ended save left a while ago.
TEST(WriteBack, ACleanupWhileASaveMakesItsSideFilesRemovesNoneOfThem) {
  const TFiles saved = FolderAfterTheWholeSave();
  std::string message;
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "no unnamed files");
    TCorrections t(false);
    ASSERT_TRUE(t.doc);
    CorrectThreeTables(t);
    const std::string left = t.folder + ".DBRTOVG.DBF.ferian-save-Old123";
    ASSERT_TRUE(WriteFileAtomic(left, "left by a save that ended"));
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 120;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), times, 0), 0);
    std::size_t sides = 0;
    SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string&) {
      if (step == TSaveStep::Writing) sides = LeftSaveFiles(t.folder);
      return true;
    });
    noUnnamedFiles = !unnamed;
    atLock = [&] { RemoveLeftSaveFiles(t.folder); };
    const bool done = t.Save(message);
    atLock = {};
    noUnnamedFiles = false;
    SetSaveStepHook(t.rt, {});
    EXPECT_TRUE(done) << Win1251ToUtf8(message);
    EXPECT_EQ(sides, 6u);  // the new and the old content of each of three tables
    EXPECT_EQ(FolderBytes(t.folder), saved);
  }
}

namespace {

// A journal of the format that identifies its files, written into an
// existing file of the folder (which keeps its owner, group and mode, as a
// file renamed to a journal's name does): it names one file with side files
// of the content given and no event.
void WriteJournalInto(const std::string& folder, const std::string& journal, const std::string& name,
                      const std::string& oldBytes, const std::string& newBytes) {
  const std::string newSide = "." + name + ".ferian-save-Ab12Cd", oldSide = "." + name + ".ferian-save-Ef34Gh";
  ASSERT_TRUE(WriteFileAtomic(folder + newSide, newBytes));
  ASSERT_TRUE(WriteFileAtomic(folder + oldSide, oldBytes));
  struct stat named{};
  ASSERT_EQ(::stat((folder + name).c_str(), &named), 0) << name;
  auto field = [](const std::string& f) { return std::to_string(f.size()) + ":" + f + "\n"; };
  const std::string text = field("ferian-save 3") + field("1/2/3") + field("1") + field(name) + field(newSide) +
                           field(oldSide) + field(std::to_string(oldBytes.size())) +
                           field(std::to_string(ContentHash(oldBytes))) + field(std::to_string(newBytes.size())) +
                           field(std::to_string(ContentHash(newBytes))) + field(std::to_string(named.st_dev)) +
                           field(std::to_string(named.st_ino)) + field("end");
  const int fd = ::open((folder + journal).c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteAll(fd, text));
  ::close(fd);
}

// A folder of the declaration program shared by a group (the folder
// 2775, its files 0664 of the group), owned by the owner; removed at the end.
struct TSharedFolder {
  std::string folder;
  char place[32] = "/tmp/ferian-shared-XXXXXX";
  TSharedFolder() {
    if (::mkdtemp(place) != nullptr) folder = std::string(place) + "/";
  }
  void Share(uid_t owner, gid_t group, mode_t folderMode) {
    ASSERT_EQ(::chown(place, owner, group), 0);
    ASSERT_EQ(::chmod(place, folderMode), 0);
    for (const std::string& name : ListFiles(folder)) {
      ASSERT_EQ(::chown((folder + name).c_str(), owner, group), 0);
      ASSERT_EQ(::chmod((folder + name).c_str(), 0664), 0);
    }
  }
  ~TSharedFolder() {
    ::chmod(place, 0700);
    for (const std::string& name : ListFiles(folder)) ::unlink((folder + name).c_str());
    ::rmdir(place);
  }
};

// Runs the action in a child process as the user given, of the group given;
// true when it returned true.
bool AsUser(uid_t uid, gid_t group, const std::function<bool()>& action) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t groups[] = {group};
    if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(action() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A user of the group turns a group-writable file of the owner's into a
// journal (the file stays the owner's, 0664) that names a file the group may
// not write: the owner's private notes put in a table's place, or a link in
// a table's place to the owner's file outside the folder (with that file's
// device and inode), or the same under a memo file's name, which no save
// writes. The owner's next check writes none of them: the journal is kept
// and named with why, and every file stays as it was. It stops no save: a
// journal whose group may not write a table it names is also the genuine
// save of the owner's whose tables' group lost its right after the cut,
// which no one may then settle.
TEST(WriteBack, AGroupMembersJournalNeverMakesTheOwnerWriteWhatTheGroupMayNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs the administrator";
  struct TCase {
    const char* name;
    const char* planted;  // the name the journal gives
    bool link;            // a link to the owner's file outside (else the notes moved into the folder)
    bool memo;            // a memo file's name
  };
  const TCase cases[] = {
      {"the owner's notes in a table's place", "DBRTOVG.DBF", false, false},
      {"a link in a table's place to the owner's file outside", "DBRTOVG.DBF", true, false},
      {"the owner's notes under a memo file's name", "DBRTOVAR.FPT", false, true},
      {"a link under a memo file's name", "DBRTOVG.FPT", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSharedFolder shared;
    ASSERT_FALSE(shared.folder.empty());
    TempDir home;
    TCorrections t(false, shared.folder);
    ASSERT_TRUE(t.doc);
    shared.Share(kOwner, kShared, 02775);
    const std::string mine = "the owner's own file, private";
    const std::string privateFile = c.link ? home.Write("profile", mine) : shared.folder + "NOTES.TXT";
    if (!c.link) {
      ASSERT_TRUE(WriteFileAtomic(privateFile, mine));
    }
    ASSERT_EQ(::chown(privateFile.c_str(), kOwner, kShared), 0);
    ASSERT_EQ(::chmod(privateFile.c_str(), 0644), 0);
    const std::string planted = shared.folder + c.planted;
    ::unlink(planted.c_str());
    if (c.link) {
      ASSERT_EQ(::symlink(privateFile.c_str(), planted.c_str()), 0);
    } else {
      ASSERT_EQ(::rename(privateFile.c_str(), planted.c_str()), 0);
    }
    const std::string written = c.link ? privateFile : planted;
    // The owner's group-writable file turned into the journal by the member.
    const std::string journal = ".ferian-save-journal-Gr0up1";
    ASSERT_EQ(::rename((shared.folder + "DBRTOVAR.CDX").c_str(), (shared.folder + journal).c_str()), 0);
    WriteJournalInto(shared.folder, journal, c.planted, mine, "what the member wants written");
    struct stat js{};
    ASSERT_EQ(::stat((shared.folder + journal).c_str(), &js), 0);
    ASSERT_EQ(js.st_uid, kOwner);
    const TFiles before = FolderBytes(shared.folder);
    t.answers->shown.clear();
    SettleInterruptedSaves(t.rt, shared.folder);
    std::string now;
    ASSERT_TRUE(ReadWholeFile(written, now));
    EXPECT_EQ(now, mine);
    EXPECT_EQ(FolderBytes(shared.folder), before);
    bool open = false;
    FinishInterruptedSaves(t.rt, shared.folder, open);
    if (c.memo) {
      // It names no file a save writes: nothing to settle, no save waits for it.
      EXPECT_TRUE(t.answers->shown.empty());
      EXPECT_FALSE(open);
      continue;
    }
    EXPECT_FALSE(open);
    ASSERT_EQ(t.answers->shown.size(), 1u);
    // A link is not followed to tell what it holds.
    EXPECT_EQ(t.answers->shown[0],
              "Ничего не изменено, и сохранять исправления это не мешает, но документ 1/2/3, возможно, сохранен не полностью: проверьте его файлы в программе декларирования и удалите файл "_w +
                  shared.folder + journal +
                  ". Подробности: он не принят как журнал сохранения исправлений: его могут изменить пользователи группы "_w +
                  std::to_string(kShared) + ", а файл "_w + c.planted +
                  " может записывать не каждый из них. Он называет прерванное сохранение исправлений этого документа (файлы "_w +
                  c.planted + "), которое нельзя ни завершить, ни отменить."_w +
                  (c.link ? std::string() : " Файлы документа сейчас: без исправлений - "_w + std::string(c.planted) + "."));
  }
}

namespace {

// Two users the user database knows, with the same group (a user's groups
// are read from it): the first two of a group that is more than one user's
// own group; none where the database has no such group.
struct TTwoUsers {
  uid_t first = 0, second = 0;
  gid_t group = 0;
};
std::optional<TTwoUsers> TwoUsersOfOneGroup() {
  std::map<gid_t, std::vector<uid_t>> byGroup;
  ::setpwent();
  while (const passwd* pw = ::getpwent())
    if (pw->pw_uid != 0 && pw->pw_gid != 0) byGroup[pw->pw_gid].push_back(pw->pw_uid);
  ::endpwent();
  for (const auto& [group, users] : byGroup)
    if (users.size() >= 2) return TTwoUsers{users[0], users[1], group};
  return std::nullopt;
}

}  // namespace

// A save in a folder shared by a group (2775, every table 0664 of the
// group, the tables of two users) cut short after its first table, by one
// user of the group or by the administrator: the other user of the group,
// and the administrator, each complete it, as the whole save writes it.
TEST(WriteBack, ASharedFoldersInterruptedSaveIsSettledByAnotherUserOfTheGroupAndByTheAdministrator) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  const std::optional<TTwoUsers> users = TwoUsersOfOneGroup();
  if (!users) GTEST_SKIP() << "the user database has no two users of one group";
  const TFiles saved = FolderAfterTheWholeSave();
  for (const bool rootSaves : {false, true}) {
    for (const bool rootSettles : {false, true}) {
      SCOPED_TRACE(std::string(rootSaves ? "the administrator's save" : "a user's save") +
                   (rootSettles ? ", settled by the administrator" : ", settled by another user of the group"));
      TSharedFolder shared;
      ASSERT_FALSE(shared.folder.empty());
      TCorrections t(false, shared.folder);
      ASSERT_TRUE(t.doc);
      shared.Share(users->second, users->group, 02775);
      // The goods table is the first user's, the others the second's.
      ASSERT_EQ(::chown(ResolvePathCase(shared.folder + "DBRTOVAR.DBF").c_str(), users->first, users->group), 0);
      CorrectThreeTables(t);
      const auto stopped = [&] {
        SetSaveStepHook(t.rt, [](TSaveStep step, const std::string&) { return step != TSaveStep::Written; });
        std::string message;
        return !t.Save(message) && !JournalIn(shared.folder).empty();
      };
      ASSERT_TRUE(rootSaves ? stopped() : AsUser(users->first, users->group, stopped));
      SetSaveStepHook(t.rt, {});
      const std::string expected = "Сохранение исправлений документа "_w + FirstKey(t) +
                                   " было прервано. Сохранение завершено: записаны файлы DBRTOVAR.DBF, DBRTOVG.DBF"_w;
      const auto settled = [&] {
        t.answers->shown.clear();
        SettleInterruptedSaves(t.rt, shared.folder);
        if (t.answers->shown.size() == 1 && t.answers->shown[0] == expected) return true;
        for (const std::string& shown : t.answers->shown) std::fprintf(stderr, "%s\n", Win1251ToUtf8(shown).c_str());
        return false;
      };
      EXPECT_TRUE(rootSettles ? settled() : AsUser(users->second, users->group, settled));
      EXPECT_EQ(FolderBytes(shared.folder), saved);
      EXPECT_EQ(LeftSaveFiles(shared.folder), 0u);
    }
  }
}

// A journal of another user in a folder with the sticky bit (which only its
// owner, the folder's owner or the administrator may remove) that names no
// file of the folder's documents has nothing to settle: it stays, and a save
// of a user of the group goes on. One that names a file of no document
// beside a table stops the saves, and the user is told who may remove it.
TEST(WriteBack, AJournalNamingNoDocumentFileInAStickyFolderStopsNoSave) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "beside a table" : "no document file");
    TSharedFolder shared;
    ASSERT_FALSE(shared.folder.empty());
    TCorrections t(false, shared.folder);
    ASSERT_TRUE(t.doc);
    ASSERT_TRUE(WriteFileAtomic(shared.folder + "README.TXT", "read me"));
    shared.Share(kOwner, kShared, 03775);
    const std::string journal = ".ferian-save-journal-St1cky";
    ASSERT_TRUE(WriteFileAtomic(shared.folder + journal, ""));
    ASSERT_EQ(::chown((shared.folder + journal).c_str(), kSaver, kShared), 0);
    ASSERT_EQ(::chmod((shared.folder + journal).c_str(), 0644), 0);
    if (beside) {
      // Two files: the table, then the one of no document, both of which
      // anyone may write, so that the right of the journal's owner (a user
      // the user database does not know) to write them is known.
      for (const char* named : {"DBRTOVG.DBF", "README.TXT"})
        ASSERT_EQ(::chmod((shared.folder + named).c_str(), 0666), 0);
      std::string table;
      ASSERT_TRUE(ReadWholeFile(shared.folder + "DBRTOVG.DBF", table));
      WriteJournalInto(shared.folder, journal, "README.TXT", "read me", "something else");
      std::string text;
      ASSERT_TRUE(ReadWholeFile(shared.folder + journal, text));
      text.replace(text.find("1:1\n"), 4, "1:2\n");
      struct stat st{};
      ASSERT_EQ(::stat((shared.folder + "DBRTOVG.DBF").c_str(), &st), 0);
      auto field = [](const std::string& f) { return std::to_string(f.size()) + ":" + f + "\n"; };
      const std::string grown = table + "more";
      ASSERT_TRUE(WriteFileAtomic(shared.folder + ".DBRTOVG.DBF.ferian-save-Ab12Cd", grown));
      ASSERT_TRUE(WriteFileAtomic(shared.folder + ".DBRTOVG.DBF.ferian-save-Ef34Gh", table));
      const std::string second = field("DBRTOVG.DBF") + field(".DBRTOVG.DBF.ferian-save-Ab12Cd") +
                                 field(".DBRTOVG.DBF.ferian-save-Ef34Gh") + field(std::to_string(table.size())) +
                                 field(std::to_string(ContentHash(table))) + field(std::to_string(grown.size())) +
                                 field(std::to_string(ContentHash(grown))) + field(std::to_string(st.st_dev)) +
                                 field(std::to_string(st.st_ino));
      text.insert(text.find("3:end\n"), second);
      const int fd = ::open((shared.folder + journal).c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_TRUE(WriteAll(fd, text));
      ::close(fd);
    } else {
      WriteJournalInto(shared.folder, journal, "README.TXT", "read me", "something else");
    }
    SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ"_w);
    t.answers->answer = TMsgResult::Yes;
    const std::string expected =
        "Ничего не изменено, но сохранять исправления в этой папке нельзя: проверьте файлы документа в программе декларирования и удалите файл "_w +
        shared.folder + journal + " (удалить этот файл может только его владелец (пользователь "_w +
        std::to_string(kSaver) + "), владелец папки (пользователь "_w + std::to_string(kOwner) +
        ") или администратор). Подробности: он не принят как журнал сохранения исправлений: файл README.TXT не является файлом документа. Файлы документа сейчас: без исправлений - DBRTOVG.DBF. Изменения не сохранены: ни один файл документа не изменен"_w;
    const TFiles before = FolderBytes(shared.folder);
    // A user of the group who is neither the journal's owner nor the folder's.
    const bool asExpected = AsUser(kThird, kShared, [&] {
      std::string message;
      const bool saved = t.Save(message);
      if (saved != !beside || (beside && message != expected)) {
        std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
        return false;
      }
      return true;
    });
    EXPECT_TRUE(asExpected);
    EXPECT_TRUE(FileExists(shared.folder + journal));
    std::string readme;
    ASSERT_TRUE(ReadWholeFile(shared.folder + "README.TXT", readme));
    EXPECT_EQ(readme, "read me");
    if (beside) {
      EXPECT_EQ(FolderBytes(shared.folder), before);
    } else {
      EXPECT_NE(FolderBytes(shared.folder).at("DBRTOVAR.DBF"), before.at("DBRTOVAR.DBF"));
    }
  }
}

namespace {

// The journal without its last event: the save cut short after its last
// write, before the journal noted it.
void DropLastEvent(const std::string& path) {
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, text));
  ASSERT_GE(text.size(), 2u);
  text.resize(text.rfind('\n', text.size() - 2) + 1);
  WriteInto(path, text);
}

}  // namespace

// A user's save of the header table in a folder shared by a group with the
// sticky bit (03775, the folder and the tables the first user's) is cut
// short after its table was written, before the journal noted it. Another
// user of the group settles it, cannot remove the journal and is told so and
// who may; the journal is marked settled. That user then saves other values,
// or the values from before the first user's save: the next check says
// nothing of the old save and writes nothing over the second user's, and
// saves go on.
TEST(WriteBack, ASettledJournalThatCannotBeRemovedNeverActsAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  const std::optional<TTwoUsers> users = TwoUsersOfOneGroup();
  if (!users) GTEST_SKIP() << "the user database has no two users of one group";
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "the values from before saved" : "other values saved");
    TSharedFolder shared;
    ASSERT_FALSE(shared.folder.empty());
    TCorrections t(false, shared.folder);
    ASSERT_TRUE(t.doc);
    const std::string document = FirstKey(t);
    TDBFFile& header = t.Table("DBR.DBF");
    ASSERT_TRUE(header.GoToRecord(1));
    const std::string first = header.GetFieldText("G022");
    shared.Share(users->first, users->group, 03775);
    SetText(header, 1, "G022", "ИСПРАВЛЕНО"_w);
    ASSERT_TRUE(AsUser(users->first, users->group, [&] {
      SetSaveStepHook(t.rt, [](TSaveStep step, const std::string&) { return step != TSaveStep::Written; });
      std::string message;
      return !t.Save(message) && !JournalIn(shared.folder).empty();
    }));
    const std::string journal = shared.folder + JournalIn(shared.folder);
    DropLastEvent(journal);
    const std::string settledText =
        "Сохранение исправлений документа "_w + document +
        " было прервано. Сохранение завершено: файлы DBR.DBF были записаны до прерывания. Файл "_w + journal +
        " удалить не удалось: он отмечен как журнал законченного сохранения и сохранениям больше не мешает (удалить этот файл может только его владелец (пользователь "_w +
        UserName(users->first) + ") или администратор)"_w;
    const auto shows = [&](const std::vector<std::string>& expected) {
      t.answers->shown.clear();
      SettleInterruptedSaves(t.rt, shared.folder);
      if (t.answers->shown == expected) return true;
      for (const std::string& shown : t.answers->shown) std::fprintf(stderr, "%s\n", Win1251ToUtf8(shown).c_str());
      return false;
    };
    EXPECT_TRUE(AsUser(users->second, users->group, [&] { return shows({settledText}); }));
    ASSERT_TRUE(FileExists(journal));
    std::string text;
    TJournal j;
    ASSERT_TRUE(ReadWholeFile(journal, text));
    ASSERT_TRUE(ReadJournal(text, j));
    EXPECT_TRUE(j.Settled());
    // The second user's save, drawn from the folder as it is now.
    EXPECT_TRUE(AsUser(users->second, users->group, [&] {
      TProtocolView view(t.rt, nullptr, t.rt.DocsList.FindDocKind("GTD"));
      view.ChooseDocument(0);
      if (!view.ShownTables()) return false;
      SetText(*view.ShownTables()->FindTable("DBR.DBF"), 1, "G022", back ? first : "ДРУГОЕ"_w);
      std::string message;
      if (view.SaveCorrections(message)) return true;
      std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
      return false;
    }));
    const TFiles saved = FolderBytes(shared.folder);
    EXPECT_TRUE(AsUser(users->second, users->group, [&] {
      bool open = true;
      return shows({}) && FinishInterruptedSaves(t.rt, shared.folder, open).empty() && !open;
    }));
    EXPECT_TRUE(FolderBytes(shared.folder) == saved);
    // Its owner may remove it: it goes at his next check.
    EXPECT_TRUE(AsUser(users->first, users->group, [&] { return shows({}); }));
    EXPECT_FALSE(FileExists(journal));
    EXPECT_EQ(LeftSaveFiles(shared.folder), 0u);
  }
}

// A member of the group plants journals (files of the owner's the group may
// write, 0664, which the trust rule accepts) that name the side files of an interrupted save under
// other tables' names: they touch and remove none of them, and the save is
// completed as the whole save writes it. A side file everyone may write
// (the table only the group) is not taken for the save's: the save is
// undone from the side files it may trust.
TEST(WriteBack, AJournalActsOnlyOnSideFilesAsTrustworthyAsItselfAndRemovesOnlyItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs the administrator";
  const TFiles saved = FolderAfterTheWholeSave();
  for (const bool planted : {true, false}) {
    SCOPED_TRACE(planted ? "journals planted by a member" : "a side file everyone may write");
    TSharedFolder shared;
    ASSERT_FALSE(shared.folder.empty());
    TCorrections t(false, shared.folder);
    ASSERT_TRUE(t.doc);
    shared.Share(kOwner, kShared, 02775);
    const TFiles before = FolderBytes(shared.folder);
    CorrectThreeTables(t);
    SaveStoppedAfterFirstTable(t);
    std::string text;
    TJournal j;
    ASSERT_TRUE(ReadWholeFile(shared.folder + JournalIn(shared.folder), text));
    ASSERT_TRUE(ReadJournal(text, j));
    ASSERT_GE(j.Files.size(), 3u);
    if (planted) {
      for (std::size_t k = 0; k < j.Files.size(); ++k) {
        const TJournalFile& f = j.Files[k];
        const std::string other = j.Files[(k + 1) % j.Files.size()].Name;
        struct stat named{};
        ASSERT_EQ(::stat((shared.folder + other).c_str(), &named), 0);
        auto field = [](const std::string& v) { return std::to_string(v.size()) + ":" + v + "\n"; };
        const std::string forged =
            field("ferian-save 3") + field("1/2/3") + field("1") + field(other) + field(f.NewName) + field(f.OldName) +
            field(std::to_string(f.OldSize)) + field(std::to_string(f.OldHash)) + field(std::to_string(f.NewSize)) +
            field(std::to_string(f.NewHash)) + field(std::to_string(named.st_dev)) +
            field(std::to_string(named.st_ino)) + field("end");
        const std::string path = shared.folder + ".ferian-save-journal-00000" + std::to_string(k);
        ASSERT_TRUE(WriteFileAtomic(path, forged));
        // A file of the owner's that the group may write, turned into a journal by a member.
        ASSERT_EQ(::chown(path.c_str(), kOwner, kShared), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
      }
    } else {
      ASSERT_EQ(::chmod((shared.folder + j.Files[1].NewName).c_str(), 0666), 0);
    }
    t.answers->shown.clear();
    SettleInterruptedSaves(t.rt, shared.folder);
    ASSERT_FALSE(t.answers->shown.empty());
    const std::string& told = t.answers->shown.back();
    if (planted) {
      EXPECT_NE(told.find("Сохранение завершено: записаны файлы DBRTOVAR.DBF, DBRTOVG.DBF"_w), std::string::npos)
          << Win1251ToUtf8(told);
      EXPECT_TRUE(FolderBytes(shared.folder) == saved);
    } else {
      EXPECT_NE(told.find("Сохранение отменено: файлы DBR.DBF возвращены в прежнее состояние"_w), std::string::npos)
          << Win1251ToUtf8(told);
      EXPECT_TRUE(FolderBytes(shared.folder) == before);
    }
    EXPECT_EQ(LeftSaveFiles(shared.folder), 0u);
  }
}

// A journal of another user of the group in a folder with the sticky bit
// that cannot be a save of tables this user may write (a genuine one takes
// the mode and group of its first table, 0664 here): one this user may not
// read (0600), one he may only read (0644) naming a table; neither stops his
// save. One naming a table only its owner may write may be a genuine save
// of it: it stops the save, and the user is told its document, its files,
// what they hold and who may settle it.
TEST(WriteBack, AForeignJournalThatCannotBeASaveOfTheUsersTablesStopsNoSave) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  const std::optional<TTwoUsers> users = TwoUsersOfOneGroup();
  if (!users) GTEST_SKIP() << "the user database has no two users of one group";
  struct TCase {
    const char* name;
    mode_t mode;       // the journal's
    bool ownersTable;  // the table it names is 0644, its owner's only
  };
  const TCase cases[] = {
      {"a journal this user may not read", 0600, false},
      {"a journal this user may only read, naming a table", 0644, false},
      {"a journal naming a table only its owner may write", 0644, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSharedFolder shared;
    ASSERT_FALSE(shared.folder.empty());
    TCorrections t(false, shared.folder);
    ASSERT_TRUE(t.doc);
    shared.Share(users->first, users->group, 03775);
    const std::string journal = shared.folder + ".ferian-save-journal-F0reig";
    std::string table;
    ASSERT_TRUE(ReadWholeFile(shared.folder + "DBRTOVG.DBF", table));
    ASSERT_TRUE(WriteFileAtomic(journal, ""));
    WriteJournalInto(shared.folder, ExtractFileName(journal), "DBRTOVG.DBF", table, table + "more");
    ASSERT_EQ(::chown(journal.c_str(), users->first, users->group), 0);
    ASSERT_EQ(::chmod(journal.c_str(), c.mode), 0);
    if (c.ownersTable) {
      ASSERT_EQ(::chmod((shared.folder + "DBRTOVG.DBF").c_str(), 0644), 0);
    }
    SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ"_w);
    t.answers->answer = TMsgResult::Yes;
    const std::string refused =
        "Сохранение исправлений документа 1/2/3 было прервано, и этот пользователь не может его ни завершить, ни отменить. Завершить или отменить его может только его владелец (пользователь "_w +
        UserName(users->first) +
        ") или администратор; до тех пор сохранять исправления в этой папке нельзя. Подробности: файл "_w +
        journal +
        " изменять нельзя; сохранение записывало файлы DBRTOVG.DBF. Файлы документа сейчас: без исправлений - DBRTOVG.DBF. Изменения не сохранены: ни один файл документа не изменен"_w;
    const TFiles before = FolderBytes(shared.folder);
    EXPECT_TRUE(AsUser(users->second, users->group, [&] {
      std::string message;
      const bool saved = t.Save(message);
      if (saved == !c.ownersTable && (saved || message == refused)) return true;
      std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
      return false;
    }));
    EXPECT_TRUE(FileExists(journal));
    EXPECT_TRUE(FolderBytes(shared.folder).at("DBRTOVG.DBF") == table);
    if (c.ownersTable) {
      EXPECT_TRUE(FolderBytes(shared.folder) == before);
    } else {
      EXPECT_FALSE(FolderBytes(shared.folder).at("DBRTOVAR.DBF") == before.at("DBRTOVAR.DBF"));
    }
  }
}

namespace {

// A save of the corrections in a child process, started while a check or a
// view is about to read the folder: what it met is told back at once (it
// waits for the reading to end, or it has written the header table and is
// paused in the goods table); it goes on when released. become, where
// given, makes the child another user first.
class TStartedSave {
 public:
  explicit TStartedSave(TCorrections& t, const std::function<bool()>& become = {}) {
    int told[2], release[2];
    if (::pipe(told) != 0 || ::pipe(release) != 0) return;
    const std::string goods = t.Table("DBRTOVAR.DBF").FileName();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(told[0]);
      ::close(release[1]);
      if (become && !become()) ::_exit(2);
      int writes = 0;
      bool waited = false;
      SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string& path) {
        if (step == TSaveStep::Waiting && !waited) {
          waited = true;
          if (::write(told[1], "w", 1) != 1) ::_exit(3);
        }
        if (step == TSaveStep::Call && path == goods && ++writes == 2) {
          if (::write(told[1], "p", 1) != 1) ::_exit(3);
          char end = 0;
          while (::read(release[0], &end, 1) > 0) {
          }
        }
        return true;
      });
      std::string message;
      ::_exit(t.Save(message) ? 0 : 1);
    }
    ::close(told[1]);
    ::close(release[0]);
    release_ = release[1];
    told_ = told[0];  // open while the save runs, which tells more
    if (pid_ > 0 && ::read(told_, &met_, 1) != 1) met_ = 0;
  }
  ~TStartedSave() { Ended(); }
  // 'w': it waits for the reading; 'p': paused half way; 0: it ended.
  char Met() const { return met_; }
  // Whether it saved (once ended).
  bool Saved() const { return saved_; }
  void Ended() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) {
      int status = 0;
      saved_ = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      pid_ = -1;
    }
    if (told_ >= 0) ::close(told_);
    told_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  int told_ = -1;
  char met_ = 0;
  bool saved_ = false;
};

}  // namespace

// A save of three tables starts right after a check or the view settled the
// folder, before it reads the tables: the save waits for the reading (the
// reader holds the folder until its last table is read), so that the
// reader reads the document wholly as it was; the save then writes it whole
// (or, where its wait ran out first, nothing).
TEST(WriteBack, AReadingAndASaveOfTheFolderExcludeEachOtherForTheWholeRead) {
  const TFiles saved = FolderAfterTheWholeSave();
  for (const bool view : {false, true}) {
    SCOPED_TRACE(view ? "view" : "check");
    TCorrections t(false);
    ASSERT_TRUE(t.doc);
    const std::string header = Trim(t.Table("DBR.DBF").GetFieldText("G022"));
    const std::vector<std::string> goodsBefore = AllRecords(t.Table("DBRTOVAR.DBF"));
    CorrectThreeTables(t);
    const TFiles before = FolderBytes(t.folder);
    std::unique_ptr<TStartedSave> save;
    SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string&) {
      if (step == TSaveStep::Reading && !save) save = std::make_unique<TStartedSave>(t);
      return true;
    });
    const TDBFBase* read = nullptr;
    std::unique_ptr<TCheckDoc> doc;
    TProtocolView shown(t.rt, nullptr, t.rt.DocsList.FindDocKind("GTD"));
    if (view) {
      shown.ChooseDocument(0);
      read = shown.ShownTables();
    } else {
      EXPECT_TRUE(PrepareCheckDoc(t.rt, *t.rt.DocsList.FindDocKind("GTD"), nullptr, doc, 1));
      read = doc && doc->Tables ? doc->Tables.get() : nullptr;
    }
    SetSaveStepHook(t.rt, {});
    ASSERT_TRUE(save);
    EXPECT_EQ(save->Met(), 'w');
    save->Ended();
    ASSERT_NE(read, nullptr);
    TDBFFile& main = *read->FindTable("DBR.DBF");
    ASSERT_TRUE(main.GoToRecord(1));
    EXPECT_EQ(Trim(main.GetFieldText("G022")), header);
    TDBFFile& goods = *read->FindTable("DBRTOVAR.DBF");
    EXPECT_EQ(RecordsOfKey(goods, kDefaultKeyFields, FirstKey(t)), goodsBefore);
    const TFiles after = FolderBytes(t.folder);
    EXPECT_TRUE(after == saved || after == before);
  }
}

// A save meets the folder held: by a reading check or view (shared), it
// waits for the reading (its wait ended here by the test, as its time-out
// would end it); by another save (alone), it is refused at once. Either way
// nothing is written and the message says the folder is busy.
TEST(WriteBack, ASaveWaitsForAReadingOfTheFolderAndNeverForAnotherSave) {
  for (const bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "held by a reading" : "held by another save");
    TCorrections t(false);
    ASSERT_TRUE(t.doc);
    SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
    const TFiles before = FolderBytes(t.folder);
    const int held = ::open(t.folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, reading ? LOCK_SH : LOCK_EX), 0);
    int waited = 0;
    SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string&) {
      if (step == TSaveStep::Waiting) ++waited;
      return step != TSaveStep::Waiting;
    });
    std::string message;
    EXPECT_FALSE(t.Save(message));
    SetSaveStepHook(t.rt, {});
    ::close(held);
    EXPECT_EQ(waited, reading ? 1 : 0);
    EXPECT_EQ(message, "Папка "_w + t.folder +
                           " занята: ее документы сейчас проверяют, просматривают или сохраняют. Изменения не сохранены: ни один файл документа не изменен"_w);
    EXPECT_TRUE(FolderBytes(t.folder) == before);
    // Let go, the folder takes the save.
    EXPECT_TRUE(t.Save(message)) << Win1251ToUtf8(message);
  }
}

namespace {

// A file named as a journal, planted in the folder: five bytes, or a whole
// journal that names the goods table for a document of the planter's choice
// (sizes and hashes of no content the table had, no side files).
void PlantNamedJournal(const std::string& folder, const std::string& name, bool whole) {
  if (!whole) {
    ASSERT_TRUE(WriteFileAtomic(folder + name, "HELD!"));
    return;
  }
  struct stat table{};
  ASSERT_EQ(::stat((folder + "DBRTOVAR.DBF").c_str(), &table), 0);
  auto field = [](const std::string& f) { return std::to_string(f.size()) + ":" + f + "\n"; };
  const std::string text = field("ferian-save 3") + field("ЧУЖОЙ ДОКУМЕНТ"_w) + field("1") + field("DBRTOVAR.DBF") +
                           field(".DBRTOVAR.DBF.ferian-save-Ab12Cd") + field(".DBRTOVAR.DBF.ferian-save-Ef34Gh") +
                           field("10") + field("1") + field("20") + field("2") + field(std::to_string(table.st_dev)) +
                           field(std::to_string(table.st_ino)) + field("end");
  ASSERT_TRUE(WriteFileAtomic(folder + name, text));
}

// Planted files named as journals, each kept locked by a process of its own
// until this goes (the last first: each later holder keeps the way to end
// the earlier ones open).
struct THeldJournals {
  std::vector<std::unique_ptr<THolder>> holders;
  THeldJournals(const std::string& folder, int files, bool whole) {
    for (int k = 0; k < files; ++k) {
      const std::string name = ".ferian-save-journal-HELD0" + std::to_string(k);
      PlantNamedJournal(folder, name, whole);
      holders.push_back(std::make_unique<THolder>(folder + name, THolder::FlockExclusive));
      EXPECT_TRUE(holders.back()->Held());
    }
  }
  ~THeldJournals() {
    while (!holders.empty()) holders.pop_back();
  }
};

}  // namespace

// Files named as journals, each kept locked by another process that is no
// save (none holds the folder, as a running save holds it alone): three
// files of five bytes, a whole journal naming a document of the planter's
// choice. A check, the view and a save each hold the folder and so
// know that no save of ours runs: none waits, none is refused as if a save
// ran; each file is taken for what it holds, as if nobody held it (the five
// bytes are no journal and go; the journal's save is undone, the goods
// table as it is), and the folder is then as before, or as the same save
// leaves a folder nothing was planted in.
TEST(WriteBack, AFileNamedAsAJournalThatAnotherKeepsLockedStopsNothing) {
  struct TCase {
    const char* name;
    int files;
    bool whole;
  };
  const TCase cases[] = {
      {"three files of five bytes", 3, false},
      {"a journal naming a document of the planter's choice", 1, true},
  };
  TFiles savedAlone;
  {
    TCorrections alone(false);
    SetText(alone.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
    std::string message;
    ASSERT_TRUE(alone.Save(message)) << Win1251ToUtf8(message);
    savedAlone = FolderBytes(alone.folder);
  }
  enum TReader { Check, View, Save };
  for (const TCase& c : cases) {
    for (const TReader reader : {Check, View, Save}) {
      SCOPED_TRACE(std::string(c.name) + (reader == Check ? ", a check" : reader == View ? ", the view" : ", a save"));
      TCorrections t(false);
      ASSERT_TRUE(t.doc);
      const TFiles before = FolderBytes(t.folder);
      const THeldJournals held(t.folder, c.files, c.whole);
      int waited = 0;
      SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string&) {
        if (step == TSaveStep::Waiting) ++waited;
        return step != TSaveStep::Waiting;
      });
      t.answers->shown.clear();
      std::string message;
      bool done = false;
      if (reader == Check) {
        std::unique_ptr<TCheckDoc> doc;
        done = PrepareCheckDoc(t.rt, *t.rt.DocsList.FindDocKind("GTD"), nullptr, doc, 1) && doc && doc->Tables;
      } else if (reader == View) {
        TProtocolView shown(t.rt, nullptr, t.rt.DocsList.FindDocKind("GTD"));
        message = shown.ChooseDocument(0).ErrorMessage;
        done = shown.ShownTables() != nullptr && message.empty();
      } else {
        SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
        done = t.Save(message);
      }
      SetSaveStepHook(t.rt, {});
      EXPECT_TRUE(done) << Win1251ToUtf8(message);
      EXPECT_EQ(waited, 0);
      std::vector<std::string> told;
      if (c.whole)
        told.push_back(
            "Сохранение исправлений документа ЧУЖОЙ ДОКУМЕНТ было прервано. Сохранение отменено: файлы документа не были изменены. Изменения файла DBRTOVAR.DBF, сделанные после прерывания, сохранены"_w);
      EXPECT_EQ(t.answers->shown, told);
      EXPECT_TRUE(FolderBytes(t.folder) == (reader == Save ? savedAlone : before));
    }
  }
}

// Where the folder cannot be locked, a journal another process keeps locked
// may be a running save: a check waits for the saves of the folder once in
// all, however many such journals there are, and is then not made; nothing
// of the folder changes.
TEST(WriteBack, ACheckWaitsForRunningSavesOnceInAllWhereTheFolderCannotBeLocked) {
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  const THeldJournals held(t.folder, 3, false);
  const TFiles before = FolderBytes(t.folder);
  int waited = 0;
  SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string&) {
    if (step == TSaveStep::Waiting) ++waited;
    return step != TSaveStep::Waiting;
  });
  t.answers->shown.clear();
  noFolderLocks = true;
  std::unique_ptr<TCheckDoc> doc;
  EXPECT_FALSE(PrepareCheckDoc(t.rt, *t.rt.DocsList.FindDocKind("GTD"), nullptr, doc, 1));
  noFolderLocks = false;
  SetSaveStepHook(t.rt, {});
  EXPECT_EQ(waited, 1);
  ASSERT_EQ(t.answers->shown.size(), 1u);
  EXPECT_NE(t.answers->shown[0].find(
                "Сохранение исправлений документа еще не закончено. Проверка не выполнена: повторите ее, когда сохранение закончится"_w),
            std::string::npos)
      << Win1251ToUtf8(t.answers->shown[0]);
  EXPECT_TRUE(FolderBytes(t.folder) == before);
}

namespace {

// Boxes noted, with the test's work done while each is shown (the user
// reading it); questions (the index question) answered "Да".
class TReadBoxes : public IMessageUi {
 public:
  std::vector<std::string> shown;
  std::function<void(std::size_t box)> whileShown;
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult) override {
    if (kind == TMsgKind::YesNo) return TMsgResult::Yes;
    shown.emplace_back(text);
    if (whileShown) whileShown(shown.size() - 1);
    return TMsgResult::Ok;
  }
};

}  // namespace

// A window's save first completes a save cut short earlier and tells so.
// While the user reads that box the folder is free: another window's view
// reads the folder at once (no wait) and its save, cut short in turn after
// its first table, writes. The first save then takes the folder again,
// settles it afresh (completing that save too, told in a second box) and
// writes its own correction: the folder ends as one save of all the
// corrections writes it.
TEST(WriteBack, ASaveTellsWhatItSettledWithTheFolderLetGoAndSettlesAfreshBeforeWriting) {
  TFiles expected;
  {
    TCorrections whole(false);
    SetText(whole.Table("DBR.DBF"), 1, "G022", "ТРЕТЬЕ"_w);
    SetText(whole.Table("DBRTOVAR.DBF"), 1, "G31_1", "ТРЕТЬЕ"_w);
    SetText(whole.Table("DBRTOVG.DBF"), 1, "G31_11", "ИСПРАВЛЕНО"_w);
    std::string message;
    ASSERT_TRUE(whole.Save(message)) << Win1251ToUtf8(message);
    expected = FolderBytes(whole.folder);
  }
  TCorrections t(false);
  ASSERT_TRUE(t.doc);
  const TDocInfo* kind = t.rt.DocsList.FindDocKind("GTD");
  const std::string document = FirstKey(t);
  // A second window, opened before anything is saved.
  TProtocolView second(t.rt, nullptr, kind);
  second.ChooseDocument(0);
  ASSERT_NE(second.ShownTables(), nullptr);
  // The first window's save cut short after its first table.
  SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
  SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ ОПИСАНИЕ"_w);
  SaveStoppedAfterFirstTable(t);
  ASSERT_FALSE(JournalIn(t.folder).empty());
  SetText(*second.ShownTables()->FindTable("DBRTOVG.DBF"), 1, "G31_11", "ИСПРАВЛЕНО"_w);

  auto ui = std::make_unique<TReadBoxes>();
  TReadBoxes& boxes = *ui;
  t.rt.messages = std::move(ui);
  int waited = 0;
  bool thirdRead = false, thirdStopped = false, freeAtSecond = false;
  boxes.whileShown = [&](std::size_t box) {
    SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string&) {
      if (step == TSaveStep::Waiting) ++waited;
      return step != TSaveStep::Waiting && step != TSaveStep::Written;
    });
    if (box == 0) {
      // A third window reads the folder and saves, cut short after its first table.
      TProtocolView third(t.rt, nullptr, kind);
      thirdRead = third.ChooseDocument(0).ErrorMessage.empty() && third.ShownTables() != nullptr;
      if (thirdRead) {
        SetText(*third.ShownTables()->FindTable("DBR.DBF"), 1, "G022", "ТРЕТЬЕ"_w);
        SetText(*third.ShownTables()->FindTable("DBRTOVAR.DBF"), 1, "G31_1", "ТРЕТЬЕ"_w);
        std::string message;
        thirdStopped = !third.SaveCorrections(message) && !JournalIn(t.folder).empty();
      }
    } else {
      const int folder = ::open(t.folder.c_str(), O_RDONLY | O_DIRECTORY);
      freeAtSecond = folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) == 0;
      if (folder >= 0) ::close(folder);
    }
    SetSaveStepHook(t.rt, {});
  };
  std::string message;
  EXPECT_TRUE(second.SaveCorrections(message)) << Win1251ToUtf8(message);
  boxes.whileShown = {};
  EXPECT_EQ(waited, 0);
  EXPECT_TRUE(thirdRead);
  EXPECT_TRUE(thirdStopped);
  EXPECT_TRUE(freeAtSecond);
  const std::string interrupted = "Сохранение исправлений документа "_w + document + " было прервано. "_w;
  EXPECT_EQ(boxes.shown, (std::vector<std::string>{interrupted + "Сохранение завершено: записаны файлы DBRTOVAR.DBF"_w,
                                                   interrupted + "Сохранение завершено: записаны файлы DBRTOVAR.DBF"_w}));
  EXPECT_TRUE(FolderBytes(t.folder) == expected);
  EXPECT_EQ(LeftSaveFiles(t.folder), 0u);
}

namespace {

// A user the user database knows, with the groups a login of his gets.
struct TKnownUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  bool In(gid_t group) const { return std::find(groups.begin(), groups.end(), group) != groups.end(); }
};

std::vector<TKnownUser> KnownUsers() {
  std::vector<TKnownUser> users;
  ::setpwent();
  while (const passwd* pw = ::getpwent()) {
    if (pw->pw_uid == 0) continue;
    TKnownUser user{pw->pw_uid, pw->pw_gid, {}};
    int n = 64;
    user.groups.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(pw->pw_name, pw->pw_gid, user.groups.data(), &n) < 0) continue;
    user.groups.resize(static_cast<std::size_t>(n));
    users.push_back(std::move(user));
  }
  ::endpwent();
  return users;
}

// Runs the action in a child process as the user given, with the group and
// the groups given, as a login of his would run; true when it returned true.
bool AsIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<bool()>& action) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      ::_exit(2);
    ::_exit(action() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool AsKnown(const TKnownUser& user, const std::function<bool()>& action) {
  return AsIdentity(user.uid, user.gid, user.groups, action);
}

// Runs setfacl with the arguments given; false where it fails (a file
// system that keeps no access lists) or is not installed.
bool SetFacl(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, 2);
    std::vector<char*> argv{const_cast<char*>("setfacl")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp("setfacl", argv.data());
    ::_exit(127);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The texts shown by a check of the folder as the user the caller runs
// it as, printed when they are not as expected.
bool Shows(TCorrections& t, const std::string& folder, const std::function<bool(const std::vector<std::string>&)>& met) {
  t.answers->shown.clear();
  const bool read = SettleInterruptedSaves(t.rt, folder);
  if (read && met(t.answers->shown)) return true;
  for (const std::string& shown : t.answers->shown) std::fprintf(stderr, "%s\n", Win1251ToUtf8(shown).c_str());
  return false;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// In a folder anyone may write (1777, 0777), a user outside the tables'
// group (one the user database knows: of one it does not know see
// AJournalWhoseWritersRightCannotBeKnownChangesNoTable) plants a journal only he may
// change (0644) naming the goods table, which he may not write (0664 of the
// group), with side files of his own. It is no save of that table: it stops
// no save and no check of a user of the group, nor the administrator's; a
// check is told of it in its box (it may be the save of one who lost the
// right since), a save notes it in the run log; every file of the folder but
// the saved table stays as it was.
TEST(WriteBack, AJournalOfAUserWhoMayNotWriteTheTablesStopsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  const std::optional<TTwoUsers> users = TwoUsersOfOneGroup();
  if (!users) GTEST_SKIP() << "the user database has no two users of one group";
  const std::vector<TKnownUser> known = KnownUsers();
  const auto stranger = std::find_if(known.begin(), known.end(), [&](const TKnownUser& u) {
    return u.uid != users->first && u.uid != users->second && !u.In(users->group);
  });
  if (stranger == known.end()) GTEST_SKIP() << "the user database has no user outside the group";
  for (const mode_t folderMode : {01777, 0777}) {
    for (const bool save : {false, true}) {
      for (const bool administrator : {false, true}) {
        SCOPED_TRACE(std::string(folderMode == 01777 ? "1777" : "0777") + (save ? ", a save" : ", a check") +
                     (administrator ? " of the administrator" : " of a user of the group"));
        TSharedFolder shared;
        ASSERT_FALSE(shared.folder.empty());
        TCorrections t(false, shared.folder);
        ASSERT_TRUE(t.doc);
        shared.Share(users->first, users->group, folderMode);
        const std::string name = ".ferian-save-journal-Str4ng";
        const std::string journal = shared.folder + name;
        std::string table;
        ASSERT_TRUE(ReadWholeFile(shared.folder + "DBRTOVAR.DBF", table));
        ASSERT_TRUE(WriteFileAtomic(journal, ""));
        WriteJournalInto(shared.folder, name, "DBRTOVAR.DBF", table, table + "more");
        for (const std::string& planted : {name, std::string(".DBRTOVAR.DBF.ferian-save-Ab12Cd"),
                                           std::string(".DBRTOVAR.DBF.ferian-save-Ef34Gh")}) {
          ASSERT_EQ(::chown((shared.folder + planted).c_str(), stranger->uid, stranger->gid), 0);
          ASSERT_EQ(::chmod((shared.folder + planted).c_str(), 0644), 0);
        }
        const TFiles before = FolderBytes(shared.folder);
        SetText(t.Table("DBRTOVG.DBF"), 1, "G31_11", "ИСПРАВЛЕНО"_w);
        const std::string whoMay =
            administrator || folderMode == 0777
                ? std::string()
                : " (удалить этот файл может только его владелец (пользователь "_w + UserName(stranger->uid) +
                      "), владелец папки (пользователь "_w + UserName(users->first) + ") или администратор)"_w;
        const std::string told =
            "Ничего не изменено, и сохранять исправления это не мешает, но документ 1/2/3, возможно, сохранен не полностью: проверьте его файлы в программе декларирования и удалите файл "_w +
            journal + whoMay +
            ". Подробности: он не принят как журнал сохранения исправлений: его владелец (пользователь "_w +
            UserName(stranger->uid) +
            ") не может записывать файл DBRTOVAR.DBF. Он называет прерванное сохранение исправлений этого документа (файлы DBRTOVAR.DBF), которое нельзя ни завершить, ни отменить. Файлы документа сейчас: без исправлений - DBRTOVAR.DBF."_w;
        t.answers->shown.clear();
        const auto meets = [&] {
          std::string message;
          const bool done = save ? t.Save(message) : SettleInterruptedSaves(t.rt, shared.folder, &message);
          if (done && t.answers->shown == (save ? std::vector<std::string>{} : std::vector<std::string>{told}))
            return true;
          std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
          for (const std::string& shown : t.answers->shown) std::fprintf(stderr, "%s\n", Win1251ToUtf8(shown).c_str());
          return false;
        };
        EXPECT_TRUE(administrator ? meets() : AsUser(users->second, users->group, meets));
        if (save) {
          EXPECT_NE(ferian::testing::RunLogText(t.rt).find(told + "\r\n"), std::string::npos)
              << Win1251ToUtf8(ferian::testing::RunLogText(t.rt));
        }
        TFiles after = FolderBytes(shared.folder);
        if (save) {
          EXPECT_NE(after.at("DBRTOVG.DBF"), before.at("DBRTOVG.DBF"));
          after["DBRTOVG.DBF"] = before.at("DBRTOVG.DBF");
        }
        EXPECT_TRUE(after == before);
      }
    }
  }
}

// A save cut short after its first table, by a user whose right to write
// the tables the mode bits do not show: an access list entry of his own
// (u:saver:rw, the tables the owner's, 0644), an entry of a group the group
// database gives him (g:group:rw), or the folder's group (2775, tables
// 0664) of a user the user database does not know. Where the system
// answers that the saver may write every table, the check of each reader —
// the folder's owner, the administrator — completes it as the whole save
// writes it (his journal names the owner a writer too). Where it cannot
// know (a saver the database does not know, whose groups would decide),
// the owner's and the administrator's checks name the journal and change
// nothing; the saver's own check, whose groups are his process's, completes
// it. Never is the document read half saved in silence.
TEST(SaveRights, AnInterruptedSaveOfAWriterTheModeBitsDoNotShowIsCompletedOrNamedForEveryReader) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  const std::vector<TKnownUser> users = KnownUsers();
  // The owner; a saver of no group of his; a saver given a group by the group database.
  std::optional<TKnownUser> owner, saver, grouped;
  gid_t extra = 0;
  for (const TKnownUser& o : users) {
    for (const TKnownUser& s : users) {
      if (s.uid == o.uid || s.In(o.gid) || o.In(s.gid)) continue;
      const auto given = std::find_if(s.groups.begin(), s.groups.end(),
                                      [&](gid_t g) { return g != s.gid && g != o.gid && !o.In(g); });
      if (!owner) {
        owner = o;
        saver = s;
      }
      if (!grouped && given != s.groups.end() && owner->uid == o.uid) {
        grouped = s;
        extra = *given;
      }
    }
    if (owner) break;
  }
  if (!owner) GTEST_SKIP() << "the user database has no two users of no common group";
  if (!grouped) {
    // No user has a group of the group database beside his own: the saver's own serves.
    grouped = saver;
    extra = saver->gid;
  }
  const TFiles saved = FolderAfterTheWholeSave();
  enum TRight { UserEntry, GroupEntry, UnknownSaver };
  enum TReader { Owner, Administrator, Saver };
  bool aclsKept = true;
  // The owner's check, then the saver's, in one folder; the administrator's
  // (then the saver's, where the administrator may not settle it) in another.
  for (const TRight right : {UnknownSaver, UserEntry, GroupEntry}) {
    const std::vector<std::vector<TReader>> rounds = {{Owner, Saver},
                                                      right == UnknownSaver
                                                          ? std::vector<TReader>{Administrator, Saver}
                                                          : std::vector<TReader>{Administrator}};
    for (const std::vector<TReader>& readers : rounds) {
      SCOPED_TRACE(std::string(right == UserEntry    ? "u:saver:rw"
                               : right == GroupEntry ? "g:group:rw"
                                                     : "a saver the user database does not know") +
                   (readers.front() == Owner ? ", the owner's check, then the saver's" : ", the administrator's check"));
      TSharedFolder shared;
      ASSERT_FALSE(shared.folder.empty());
      TCorrections t(false, shared.folder);
      ASSERT_TRUE(t.doc);
      TKnownUser by = right == GroupEntry ? *grouped : *saver;
      if (right == UnknownSaver) {
        by = TKnownUser{kSaver, owner->gid, {owner->gid}};
        shared.Share(owner->uid, owner->gid, 02775);
      } else {
        shared.Share(owner->uid, owner->gid, 0755);
        const std::string entry = right == UserEntry ? "u:" + std::to_string(by.uid) : "g:" + std::to_string(extra);
        bool kept = SetFacl({"-m", entry + ":rwx", shared.place});
        for (const std::string& name : ListFiles(shared.folder)) {
          ASSERT_EQ(::chmod((shared.folder + name).c_str(), 0644), 0);
          kept = kept && SetFacl({"-m", entry + ":rw", shared.folder + name});
        }
        if (!kept) {
          aclsKept = false;
          continue;
        }
      }
      const TFiles before = FolderBytes(shared.folder);
      CorrectThreeTables(t);
      ASSERT_TRUE(AsKnown(by, [&] {
        SetSaveStepHook(t.rt, [](TSaveStep step, const std::string&) { return step != TSaveStep::Written; });
        std::string message;
        return !t.Save(message) && !JournalIn(shared.folder).empty();
      }));
      SetSaveStepHook(t.rt, {});
      const std::string journal = shared.folder + JournalIn(shared.folder);
      const TFiles half = FolderBytes(shared.folder);
      ASSERT_NE(half.at("DBR.DBF"), before.at("DBR.DBF"));
      const std::string completed = "Сохранение исправлений документа "_w + FirstKey(t) +
                                    " было прервано. Сохранение завершено: записаны файлы DBRTOVAR.DBF, DBRTOVG.DBF"_w;
      bool settled = false;
      for (const TReader reader : readers) {
        // Whether a saver the user database does not know may write the tables cannot be known but by
        // himself.
        const bool named = reader != Saver && right == UnknownSaver;
        const auto check = [&] {
          return Shows(t, shared.folder, [&](const std::vector<std::string>& shown) {
            if (settled) return shown.empty();
            if (!named) return shown == std::vector<std::string>{completed};
            return shown.size() == 1 && Contains(shown[0], "удалите файл "_w + journal) &&
                   Contains(shown[0], "Подробности: он не принят как журнал сохранения исправлений"_w) &&
                   Contains(shown[0], "может ли его владелец (пользователь "_w + UserName(by.uid) +
                                          ") записывать файл DBR.DBF, узнать нельзя"_w) &&
                   Contains(shown[0], "с исправлениями - DBR.DBF"_w);
          });
        };
        EXPECT_TRUE(reader == Owner ? AsKnown(*owner, check) : reader == Saver ? AsKnown(by, check) : check());
        if (named) {
          EXPECT_TRUE(FolderBytes(shared.folder) == half);
        } else {
          settled = true;
        }
      }
      EXPECT_TRUE(settled);
      EXPECT_TRUE(FolderBytes(shared.folder) == saved);
      EXPECT_EQ(LeftSaveFiles(shared.folder), 0u);
    }
  }
  if (!aclsKept) GTEST_SKIP() << "setfacl is not installed or the file system of /tmp keeps no access lists";
}

// A member of the folder's group who may write in the folder but not list
// it (2730, its tables 0664 of the group) cannot hold the folder against
// checks and views: his save is not made, with why, and nothing is
// written. A check of the folder started while it would run reads the
// document whole.
TEST(SaveRights, ASaverWhoMayNotListTheFolderWritesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  TSharedFolder shared;
  ASSERT_FALSE(shared.folder.empty());
  TCorrections t(false, shared.folder);
  ASSERT_TRUE(t.doc);
  shared.Share(kOwner, kShared, 02730);
  const std::string header = Trim(t.Table("DBR.DBF").GetFieldText("G022"));
  const std::vector<std::string> goodsBefore = AllRecords(t.Table("DBRTOVAR.DBF"));
  CorrectThreeTables(t);
  const TFiles before = FolderBytes(shared.folder);
  const auto member = [] {
    const gid_t groups[] = {kShared};
    return ::setgroups(1, groups) == 0 && ::setresgid(kShared, kShared, kShared) == 0 &&
           ::setresuid(kSaver, kSaver, kSaver) == 0;
  };
  {
    TStartedSave save(t, member);
    // Where it writes, it is paused half way; the check reads meanwhile.
    std::unique_ptr<TCheckDoc> doc;
    EXPECT_TRUE(PrepareCheckDoc(t.rt, *t.rt.DocsList.FindDocKind("GTD"), nullptr, doc, 1));
    save.Ended();
    EXPECT_FALSE(save.Saved());
    ASSERT_TRUE(doc && doc->Tables);
    TDBFFile& main = *doc->Tables->FindTable("DBR.DBF");
    ASSERT_TRUE(main.GoToRecord(1));
    EXPECT_EQ(Trim(main.GetFieldText("G022")), header);
    EXPECT_EQ(AllRecords(*doc->Tables->FindTable("DBRTOVAR.DBF")), goodsBefore);
  }
  EXPECT_TRUE(FolderBytes(shared.folder) == before);
  const std::string expected =
      "Папку "_w + shared.folder +
      " нельзя открыть для чтения (у этого пользователя нет права чтения папки): без этого сохранение не может уберечь ее документы от проверки и просмотра, пока они записываются. Сохраните исправления от имени пользователя, которому разрешено чтение этой папки. Изменения не сохранены: ни один файл документа не изменен"_w;
  EXPECT_TRUE(AsIdentity(kSaver, kShared, {kShared}, [&] {
    std::string message;
    if (!t.Save(message) && message == expected) return true;
    std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
    return false;
  }));
  EXPECT_TRUE(FolderBytes(shared.folder) == before);
  // The folder's owner saves the same corrections.
  EXPECT_TRUE(AsIdentity(kOwner, kShared, {kShared}, [&] {
    std::string message;
    return t.Save(message);
  }));
  EXPECT_TRUE(FolderBytes(shared.folder) == FolderAfterTheWholeSave());
}

namespace {

// A user the user database knows of no group of the given one's, and the owner: none where there is none.
std::optional<std::pair<TKnownUser, TKnownUser>> OwnerAndStranger() {
  const std::vector<TKnownUser> users = KnownUsers();
  for (const TKnownUser& o : users)
    for (const TKnownUser& s : users)
      if (s.uid != o.uid && !s.In(o.gid) && !o.In(s.gid)) return std::make_pair(o, s);
  return std::nullopt;
}

}  // namespace

// In a folder anyone may write (1777, 0777), its tables the owner's 0664, a
// user of no group of the folder's (one the user database knows) leaves a
// journal only he may change (0644) in four shapes: naming a table marked
// read-only (0444) that he could not write either; naming a table and a
// file of no document; an earlier version's naming a table; an earlier
// version's cut short. No save of his could have left any of them: the
// owner's save goes on, his check is told of the journal in its box, and
// every other file stays as it was.
TEST(SaveRights, ANonWritersJournalStopsNoSaveWhateverItsShape) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  const auto people = OwnerAndStranger();
  if (!people) GTEST_SKIP() << "the user database has no two users of no common group";
  const auto& [owner, stranger] = *people;
  enum TShape { ReadOnlyTable, NoDocumentFile, Earlier, EarlierCutShort };
  for (const TShape shape : {ReadOnlyTable, NoDocumentFile, Earlier, EarlierCutShort}) {
    for (const mode_t folderMode : {01777, 0777}) {
      {
        SCOPED_TRACE(std::string(shape == ReadOnlyTable    ? "a read-only table"
                                 : shape == NoDocumentFile ? "a file of no document"
                                 : shape == Earlier        ? "an earlier version's"
                                                           : "an earlier version's cut short") +
                     (folderMode == 01777 ? ", 1777" : ", 0777"));
        TSharedFolder shared;
        ASSERT_FALSE(shared.folder.empty());
        TCorrections t(false, shared.folder);
        ASSERT_TRUE(t.doc);
        ASSERT_TRUE(WriteFileAtomic(shared.folder + "README.TXT", "read me"));
        shared.Share(owner.uid, owner.gid, folderMode);
        const std::string name = ".ferian-save-journal-N0nWr1";
        const std::string journal = shared.folder + name;
        std::string table;
        ASSERT_TRUE(ReadWholeFile(shared.folder + "DBRTOVG.DBF", table));
        ASSERT_TRUE(WriteFileAtomic(journal, ""));
        auto field = [](const std::string& f) { return std::to_string(f.size()) + ":" + f + "\n"; };
        std::vector<std::string> planted = {name};
        if (shape == ReadOnlyTable || shape == NoDocumentFile) {
          WriteJournalInto(shared.folder, name, "DBRTOVG.DBF", table, table + "more");
          planted.push_back(".DBRTOVG.DBF.ferian-save-Ab12Cd");
          planted.push_back(".DBRTOVG.DBF.ferian-save-Ef34Gh");
          if (shape == ReadOnlyTable) {
            ASSERT_EQ(::chmod((shared.folder + "DBRTOVG.DBF").c_str(), 0444), 0);
          } else {
            // A second file: one of no document.
            std::string text;
            ASSERT_TRUE(ReadWholeFile(journal, text));
            text.replace(text.find("1:1\n"), 4, "1:2\n");
            text.insert(text.find("3:end\n"), field("README.TXT") + field(".README.TXT.ferian-save-Ab12Cd") +
                                                  field(".README.TXT.ferian-save-Ef34Gh") + field("7") +
                                                  field(std::to_string(ContentHash("read me"))) + field("4") +
                                                  field(std::to_string(ContentHash("more"))) + field("1") + field("2"));
            ASSERT_TRUE(WriteFileAtomic(journal, text));
          }
        } else {
          std::string text = field("ferian-save 1") + field("1/2/3") + field("1");
          if (shape == Earlier) {
            text += field("in place") + field(shared.folder + "DBRTOVAR.DBF") +
                    field(shared.folder + ".DBRTOVAR.DBF.ferian-save-Ab12Cd") +
                    field(shared.folder + ".DBRTOVAR.DBF.ferian-save-Ef34Gh");
            for (int k = 0; k < 8; ++k) text += field("1");
            text += field("end");
          }
          ASSERT_TRUE(WriteFileAtomic(journal, text));
        }
        for (const std::string& file : planted) {
          ASSERT_EQ(::chown((shared.folder + file).c_str(), stranger.uid, stranger.gid), 0);
          ASSERT_EQ(::chmod((shared.folder + file).c_str(), 0644), 0);
        }
        const TFiles before = FolderBytes(shared.folder);
        SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ"_w);
        // The owner's check, told; then his save.
        for (const bool save : {false, true}) {
          const bool asExpected = AsKnown(owner, [&] {
            t.answers->shown.clear();
            std::string message;
            if (save
                    ? t.Save(message)
                    : SettleInterruptedSaves(t.rt, shared.folder, &message) && t.answers->shown.size() == 1 &&
                          Contains(t.answers->shown[0], "удалите файл "_w + journal) &&
                          Contains(t.answers->shown[0],
                                   "Ничего не изменено, и сохранять исправления это не мешает"_w))
              return true;
            std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
            for (const std::string& shown : t.answers->shown) std::fprintf(stderr, "%s\n", Win1251ToUtf8(shown).c_str());
            return false;
          });
          EXPECT_TRUE(asExpected) << (save ? "the save" : "the check");
          TFiles after = FolderBytes(shared.folder);
          if (save) {
            EXPECT_NE(after.at("DBRTOVAR.DBF"), before.at("DBRTOVAR.DBF"));
            after["DBRTOVAR.DBF"] = before.at("DBRTOVAR.DBF");
          }
          EXPECT_TRUE(after == before);
        }
        ::chmod((shared.folder + "DBRTOVG.DBF").c_str(), 0644);
      }
    }
  }
}

namespace {

// A journal of the current format as a save leaves it when cut short right
// as it began to write its file: the folder's and the file's true device and
// inode, the write begun; its side files with the old and the new content.
void WriteCurrentJournal(const std::string& folder, const std::string& journal, const std::string& name,
                         const std::string& oldBytes, const std::string& newBytes) {
  const std::string newSide = "." + name + ".ferian-save-Ab12Cd",
                    oldSide = "." + name + ".ferian-save-Ef34Gh";
  ASSERT_TRUE(WriteFileAtomic(folder + newSide, newBytes));
  ASSERT_TRUE(WriteFileAtomic(folder + oldSide, oldBytes));
  struct stat dir {
  }, file{};
  ASSERT_EQ(::stat(folder.c_str(), &dir), 0);
  ASSERT_EQ(::stat((folder + name).c_str(), &file), 0);
  auto field = [](const std::string& f) { return std::to_string(f.size()) + ":" + f + "\n"; };
  const std::string text = field("ferian-save 4") + field("1/2/3") + field(std::to_string(dir.st_dev)) +
                           field(std::to_string(dir.st_ino)) + field("1") + field(name) + field(newSide) +
                           field(oldSide) + field(std::to_string(oldBytes.size())) +
                           field(std::to_string(ContentHash(oldBytes))) +
                           field(std::to_string(newBytes.size())) +
                           field(std::to_string(ContentHash(newBytes))) + field(std::to_string(file.st_dev)) +
                           field(std::to_string(file.st_ino)) + field("end") + field("begin 0");
  ASSERT_TRUE(WriteFileAtomic(folder + journal, text));
}

// Every file of the folder given to the user and group given (the folder
// itself is not).
void GiveFiles(const std::string& folder, uid_t owner, gid_t group, mode_t mode) {
  for (const std::string& name : ListFiles(folder)) {
    ASSERT_EQ(::chown((folder + name).c_str(), owner, group), 0);
    ASSERT_EQ(::chmod((folder + name).c_str(), mode), 0);
  }
}

// The same document read afresh from the folder as it is and one more
// correction saved there as the tables' owner (the user and group given):
// true where it is saved and the folder keeps no journal or side file.
bool OwnersSaveWorks(const std::string& folder, uid_t owner, gid_t group) {
  TCorrections again(false, folder, false, false);
  if (!again.doc) return false;
  SetText(again.Table("DBRTOVAR.DBF"), 1, "G31_1", "ЕЩЕ ИСПРАВЛЕНО"_w);
  const std::string table = folder + "DBRTOVAR.DBF";
  std::string before;
  if (!ReadWholeFile(table, before)) return false;
  const bool saved = AsIdentity(owner, group, {group}, [&] {
    std::string message;
    if (again.Save(message)) return true;
    std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
    return false;
  });
  std::string after;
  return saved && ReadWholeFile(table, after) && after != before && JournalIn(folder).empty() &&
         LeftSaveFiles(folder) == 0;
}

// Runs an action as a user (the administrator: in this process); true when it returned true.
using TAs = std::function<bool(const std::function<bool()>&)>;

// Every file a save left in the folder (its journal and side files), each
// with the files it stands for: a side file its own table, the journal
// every file it names.
std::vector<std::pair<std::string, std::vector<std::string>>> LeftFilesAndTables(const std::string& folder) {
  std::vector<std::pair<std::string, std::vector<std::string>>> left;
  constexpr std::string_view mark = ".ferian-save-";
  for (const std::string& name : ListFiles(folder)) {
    if (name.rfind(".ferian-save-journal-", 0) == 0) {
      std::string text;
      TJournal j;
      EXPECT_TRUE(ReadWholeFile(folder + name, text) && ReadJournal(text, j)) << name;
      std::vector<std::string> tables;
      for (const TJournalFile& f : j.Files) tables.push_back(f.Name);
      left.emplace_back(name, tables);
    } else if (IsSaveTemporaryName(name)) {
      left.emplace_back(name, std::vector<std::string>{name.substr(1, name.size() - 1 - mark.size() - 6)});
    }
  }
  return left;
}

// The users and groups of the folder's world: the users given; every owner
// of a file of the folder and every user its access lists name (of his
// groups where the user database knows him, else of none of the folder's);
// every user the user database knows of a group of theirs or of the
// files' (the others are as the user of no such group below); one user of
// each of those groups, of that group alone; one user of none of them.
std::vector<TKnownUser> WorldOf(const std::string& folder, const std::vector<TKnownUser>& more) {
  constexpr uid_t kAnyone = 23990;
  constexpr gid_t kNoGroup = 23991;
  std::vector<TKnownUser> world = more;
  std::vector<uid_t> users;
  std::vector<gid_t> groups;
  for (const TKnownUser& u : more) groups.insert(groups.end(), u.groups.begin(), u.groups.end());
  for (const std::string& name : ListFiles(folder)) {
    const TFileRights file = RightsOfPath(folder + name);
    groups.push_back(file.St.st_gid);
    users.push_back(file.St.st_uid);
    for (const TAclEntry& e : file.Acl) {
      if (e.Tag == kAclGroup) groups.push_back(e.Id);
      if (e.Tag == kAclUser) users.push_back(e.Id);
    }
  }
  const std::vector<TKnownUser> known = KnownUsers();
  for (const uid_t uid : users)
    if (std::none_of(known.begin(), known.end(), [&](const TKnownUser& u) { return u.uid == uid; }))
      world.push_back(TKnownUser{uid, kNoGroup, {kNoGroup}});
  for (const TKnownUser& u : known)
    if (std::find(users.begin(), users.end(), u.uid) != users.end() ||
        std::any_of(groups.begin(), groups.end(), [&](gid_t g) { return u.In(g); }))
      world.push_back(u);
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  for (const gid_t g : groups) world.push_back(TKnownUser{kAnyone, g, {g}});
  world.push_back(TKnownUser{kAnyone, kNoGroup, {kNoGroup}});
  std::erase_if(world, [](const TKnownUser& u) { return u.uid == 0; });
  std::sort(world.begin(), world.end(), [](const TKnownUser& a, const TKnownUser& b) {
    return std::tie(a.uid, a.gid, a.groups) < std::tie(b.uid, b.gid, b.groups);
  });
  world.erase(std::unique(world.begin(), world.end(),
                          [](const TKnownUser& a, const TKnownUser& b) {
                            return a.uid == b.uid && a.gid == b.gid && a.groups == b.groups;
                          }),
              world.end());
  return world;
}

bool MayOpen(const std::string& path, int how) {
  const int fd = ::open(path.c_str(), how | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Every file a save left in the folder opened for writing and for reading
// as each user of the folder's world: whoever may write one of them may
// write every file it stands for (else the recovery refuses it, and the
// save stays cut short), and whoever may read one may read every file it
// stands for (it holds their content).
bool NoLeftFileOpensBeyondItsTables(const std::string& folder, const std::vector<TKnownUser>& more) {
  const auto left = LeftFilesAndTables(folder);
  EXPECT_FALSE(left.empty());
  const std::vector<TKnownUser> world = WorldOf(folder, more);
  // One child process takes each identity in turn, as its effective one
  // (the administrator's kept as the saved one to come back to).
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool fine = true;
    for (const TKnownUser& who : world) {
      if (::seteuid(0) != 0 || ::setgroups(who.groups.size(), who.groups.data()) != 0 ||
          ::setresgid(-1, who.gid, -1) != 0 || ::setresuid(-1, who.uid, -1) != 0)
        ::_exit(2);
      for (const auto& [file, tables] : left) {
        for (const auto& [how, what] : {std::pair{O_WRONLY, "write"}, std::pair{O_RDONLY, "read"}}) {
          if (!MayOpen(folder + file, how)) continue;
          for (const std::string& table : tables) {
            if (MayOpen(folder + table, how)) continue;
            std::fprintf(stderr, "user %u of group %u may %s %s but not %s\n", static_cast<unsigned>(who.uid),
                         static_cast<unsigned>(who.gid), what, file.c_str(), table.c_str());
            fine = false;
          }
        }
      }
    }
    ::_exit(fine ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A save of three corrected tables cut short after its first table (the
// journal stays), by the saver given.
void SaveCutShortAfterFirstTable(TCorrections& t, const std::string& folder, const TAs& saver) {
  CorrectThreeTables(t);
  ASSERT_TRUE(saver([&] {
    SetSaveStepHook(t.rt, [](TSaveStep step, const std::string&) { return step != TSaveStep::Written; });
    std::string message;
    return !t.Save(message) && !JournalIn(folder).empty();
  }));
  SetSaveStepHook(t.rt, {});
}

// How a save of the first declaration is cut short (its journal stays).
enum class TCut {
  // Three tables corrected (CorrectThreeTables), stopped after the first written.
  AfterFirstTable,
  // The same, stopped after the main table and the goods table: the link file not yet.
  GoodsAddedAfterTwoTables,
  // The same, killed in the goods table's write: its header counts 5 records, the file holds 4.
  InTheGoodsTable,
  // The same and a second field of the main table, killed between the main table's writes.
  InTheMainTable,
  // Two goods items added, stopped after the goods table.
  TwoGoodsAdded,
  // A record added to a table where the document had none, stopped after it.
  WhereNone,
};

// The save cut short as said, by the saver given (one whom a kill takes in a
// process of his own).
void CutSave(TCorrections& t, const std::string& folder, const TAs& saver, TCut cut) {
  if (cut == TCut::TwoGoodsAdded) {
    TDBFFile& goods = t.Table("DBRTOVAR.DBF");
    for (const char* number : {"3", "4"}) {
      ASSERT_TRUE(goods.GoToRecord(goods.RecordCount()));
      ASSERT_TRUE(goods.CopyRecordFrom(goods));
      goods.SetFieldText("G32", number);
    }
  } else if (cut == TCut::WhereNone) {
    TDBFFile& previous = t.Table("DBRPREDD.DBF");
    ASSERT_EQ(previous.RecordCount(), 0);
    ASSERT_TRUE(previous.AppendRecord());
    TDBFFile& header = t.Table("DBR.DBF");
    ASSERT_TRUE(header.GoToRecord(1));
    for (const char* field : {"G071", "G072", "G073"})
      previous.SetFieldText(field, header.GetFieldText(field));
    previous.SetFieldText("G32", "1");
    previous.SetFieldText("G402", "ПРЕДШЕСТВУЮЩИЙ"_w);
  } else {
    CorrectThreeTables(t);
    if (cut == TCut::InTheMainTable) SetText(t.Table("DBR.DBF"), 1, "G082", "ИСПРАВЛЕНО"_w);
  }
  const int written = cut == TCut::GoodsAddedAfterTwoTables ? 2 : 1;
  const std::string killedIn = cut == TCut::InTheGoodsTable  ? "/DBRTOVAR.DBF"
                               : cut == TCut::InTheMainTable ? "/DBR.DBF"
                                                             : "";
  saver([&] {
    int files = 0, calls = 0;
    SetSaveStepHook(t.rt, [&](TSaveStep step, const std::string& path) {
      if (step == TSaveStep::Written) return !killedIn.empty() || ++files < written;
      // The table's first run of bytes written, the next not.
      if (step == TSaveStep::Call && !killedIn.empty() && EndsText(killedIn, path) && ++calls == 2)
        ::_exit(9);
      return true;
    });
    std::string message;
    return !t.Save(message);
  });
  SetSaveStepHook(t.rt, {});
  ASSERT_FALSE(JournalIn(folder).empty());
}

// The tables of the folder whose header counts other records than the file
// holds: each cut in the middle of a write.
std::vector<std::string> TornTables(const std::string& folder) {
  std::vector<std::string> torn;
  for (const auto& [name, bytes] : FolderBytes(folder)) {
    if (!EndsText(".DBF", name) || bytes.size() < 32) continue;
    const std::size_t header = U16(bytes, 8), length = U16(bytes, 10);
    if (length > 0 && bytes.size() >= header && Count(bytes) != (bytes.size() - header) / length)
      torn.push_back(name);
  }
  return torn;
}

// The keys of the folder's declarations that read otherwise through the
// set's link file (as a check reads a set) than by their key; none where no
// reader takes the link file.
std::vector<std::string> ReadOtherwiseThanByKey(TCorrections& t, const std::string& folder) {
  const TDocInfo& kind = *t.rt.DocsList.FindDocKind("GTD");
  const std::string key = KeyOf(kind);
  std::vector<std::string> paths;
  for (const std::string& f : kind.Files) paths.push_back(ResolvePathCase(folder + f));
  TDBFBase set(t.rt);
  std::vector<std::string> amiss;
  if (!set.OpenTables(false, paths, kind.TovField, key) || !set.LinksFromIndex()) return amiss;
  for (int n = 1; n <= set.MainRecordCount(); ++n) {
    std::unique_ptr<TDBFBase> one = set.ExtractMainRecord(n, key);
    TDBFFile& main = *set.Tables()[0];
    if (!main.GoToRecord(n)) continue;
    const std::string own = main.GetKeyValue(key);
    for (std::size_t s = 1; s < set.Tables().size(); ++s)
      if (AllRecords(*one->Tables()[s]) != RecordsOfKey(*set.Tables()[s], key, own)) {
        amiss.push_back(own);
        break;
      }
  }
  return amiss;
}

// The text that names a declaration read otherwise through the link file.
std::string AmissText(const std::string& key) {
  return "через него документ "_w + key + " этой папки читается не так, как по ключу"_w;
}

// A save of three corrected tables cut short after its first table by the
// saver given (the journal stays), whose every file left only writers of
// the tables it stands for may write, and only their readers read (the
// users given besides the folder's world); then the tables' owner (his group given): his first check
// completes it as the whole save writes it (the folder as `saved`, no
// save file left), and his own save then works.
void ExpectTheOwnerSettlesASaveCutShort(TCorrections& t, const std::string& folder, const TAs& saver,
                                        gid_t ownersGroup, const TFiles& saved,
                                        const std::vector<TKnownUser>& world = {}) {
  SaveCutShortAfterFirstTable(t, folder, saver);
  std::vector<TKnownUser> more = world;
  more.push_back(TKnownUser{kOwner, ownersGroup, {ownersGroup}});
  EXPECT_TRUE(NoLeftFileOpensBeyondItsTables(folder, more));
  const std::string completed =
      "Сохранение исправлений документа "_w + FirstKey(t) +
      " было прервано. Сохранение завершено: записаны файлы DBRTOVAR.DBF, DBRTOVG.DBF"_w;
  EXPECT_TRUE(AsIdentity(kOwner, ownersGroup, {ownersGroup}, [&] {
    return Shows(t, folder, [&](const std::vector<std::string>& shown) {
      return shown == std::vector<std::string>{completed};
    });
  }));
  EXPECT_TRUE(FolderBytes(folder) == saved);
  EXPECT_EQ(LeftSaveFiles(folder), 0u);
  EXPECT_TRUE(OwnersSaveWorks(folder, kOwner, ownersGroup));
}

}  // namespace

// A journal whose writer's right to write the table cannot be known: of
// the current format, planted by a user the user database does not know,
// in a folder anyone may write (1777, 0777) or the tables' group may
// (2777), its side files his own, the new one his own text; or planted by a
// known user of no group of the tables' where the table carries an access
// list longer than most file systems keep (1,100 entries, on a tmpfs). By
// the same unknown user: a whole journal of an earlier version naming the
// main table (tables 0664 or 0660), or a file of a journal's name only he
// may read (0600, tables 0660), in a 1777 or 2777 folder. The check of the
// administrator, or of the tables' owner, names it and writes nothing:
// every file of the folder stays byte for byte as it was; it stops no save
// of theirs (only its own owner could show it a save of his).
TEST(SaveRights, AJournalWhoseWritersRightCannotBeKnownChangesNoTable) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  constexpr uid_t kPlanter = 23999;
  if (::getpwuid(kPlanter) != nullptr) GTEST_SKIP() << "the user database knows the planter's number";
  const auto people = OwnerAndStranger();
  enum TShape { Sticky, Open, Group, LongList, EarlierSticky, EarlierGroup, UnreadableSticky, UnreadableGroup };
  bool listsKept = true;
  for (const TShape shape :
       {Sticky, Open, Group, LongList, EarlierSticky, EarlierGroup, UnreadableSticky, UnreadableGroup}) {
    SCOPED_TRACE(shape == Sticky             ? "1777, the administrator's check"
                 : shape == Open             ? "0777, the administrator's check"
                 : shape == Group            ? "2777, the tables' owner's check"
                 : shape == LongList         ? "a long access list on the table, the administrator's check"
                 : shape == EarlierSticky    ? "an earlier version's, 1777, tables 0664, the tables' owner's check"
                 : shape == EarlierGroup     ? "an earlier version's, 2777, tables 0660, the tables' owner's check"
                 : shape == UnreadableSticky ? "unreadable, 1777, tables 0660, the tables' owner's check"
                                             : "unreadable, 2777, tables 0660, the tables' owner's check");
    if (shape == LongList && !people) continue;
    const bool earlier = shape == EarlierSticky || shape == EarlierGroup;
    const bool unreadable = shape == UnreadableSticky || shape == UnreadableGroup;
    const bool sticky = shape == Sticky || shape == EarlierSticky || shape == UnreadableSticky;
    const bool byOwner = shape == Group || earlier || unreadable;
    TSharedFolder shared;
    ASSERT_FALSE(shared.folder.empty());
    std::optional<TSmallFileSystem> lists;
    if (shape == LongList) {
      lists.emplace(shared.place);
      if (!lists->mounted) {
        listsKept = false;
        continue;
      }
    }
    TCorrections t(false, shared.folder);
    ASSERT_TRUE(t.doc);
    shared.Share(0, kShared, sticky ? 01777 : shape == Open ? 0777 : 02777);
    GiveFiles(shared.folder, kOwner, kShared, shape == EarlierGroup || unreadable ? 0660 : 0664);
    const uid_t planter = shape == LongList ? people->second.uid : kPlanter;
    const gid_t planterGroup = shape == LongList ? people->second.gid : kPlanter;
    if (shape == LongList) {
      // 1,100 entries, as setfacl gives them (more than a disk file system keeps).
      TempDir entries;
      std::string list;
      for (unsigned i = 0; i < 1100; ++i) list += "u:" + std::to_string(30000 + i) + ":r\n";
      if (!SetFacl({"-M", entries.Write("entries", list), shared.folder + "DBRTOVAR.DBF"})) {
        listsKept = false;
        continue;
      }
      ASSERT_GT(RightsOfPath(shared.folder + "DBRTOVAR.DBF").Acl.size(), 1100u);
    }
    const std::string name = ".ferian-save-journal-Unkn0w";
    const std::string journal = shared.folder + name;
    std::vector<std::string> planted = {name};
    if (earlier) {
      auto field = [](const std::string& f) { return std::to_string(f.size()) + ":" + f + "\n"; };
      std::string text = field("ferian-save 1") + field("1/2/3") + field("1") + field("in place") +
                         field(shared.folder + "DBR.DBF") + field(shared.folder + ".DBR.DBF.ferian-save-Ab12Cd") +
                         field(shared.folder + ".DBR.DBF.ferian-save-Ef34Gh");
      for (int k = 0; k < 8; ++k) text += field("1");
      text += field("end");
      ASSERT_TRUE(WriteFileAtomic(journal, text));
    } else if (unreadable) {
      ASSERT_TRUE(WriteFileAtomic(journal, "only its owner reads this"));
    } else {
      std::string table;
      ASSERT_TRUE(ReadWholeFile(shared.folder + "DBRTOVAR.DBF", table));
      WriteCurrentJournal(shared.folder, name, "DBRTOVAR.DBF", table, "the planter's own text");
      planted.push_back(".DBRTOVAR.DBF.ferian-save-Ab12Cd");
      planted.push_back(".DBRTOVAR.DBF.ferian-save-Ef34Gh");
    }
    for (const std::string& file : planted) {
      ASSERT_EQ(::chown((shared.folder + file).c_str(), planter, planterGroup), 0);
      ASSERT_EQ(::chmod((shared.folder + file).c_str(), unreadable ? 0600 : file == name ? 0666 : 0644), 0);
    }
    const TFiles before = FolderBytes(shared.folder);
    const auto check = [&] {
      return Shows(t, shared.folder, [&](const std::vector<std::string>& shown) {
        return shown.size() == 1 && Contains(shown[0], "удалите файл "_w + journal) &&
               Contains(shown[0], "Ничего не изменено, и сохранять исправления это не мешает"_w) &&
               Contains(shown[0], "может ли его владелец (пользователь 23999) записывать файл"_w) == (shape != LongList) &&
               (earlier || unreadable || Contains(shown[0], "он не принят как журнал"_w)) &&
               !Contains(shown[0], "Сохранение завершено"_w);
      });
    };
    EXPECT_TRUE(byOwner ? AsIdentity(kOwner, kShared, {kShared}, check) : check());
    EXPECT_TRUE(FolderBytes(shared.folder) == before);
    // It stops no save of the same user: only the table he saves changes.
    SetText(t.Table("DBRTOVG.DBF"), 1, "G31_11", "ИСПРАВЛЕНО"_w);
    const auto save = [&] {
      std::string message;
      if (t.Save(message)) return true;
      std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
      return false;
    };
    EXPECT_TRUE(byOwner ? AsIdentity(kOwner, kShared, {kShared}, save) : save());
    TFiles after = FolderBytes(shared.folder);
    EXPECT_NE(after.at("DBRTOVG.DBF"), before.at("DBRTOVG.DBF"));
    after["DBRTOVG.DBF"] = before.at("DBRTOVG.DBF");
    EXPECT_TRUE(after == before);
  }
  if (!people) GTEST_SKIP() << "the user database has no two users of no common group: no long list tried";
  if (!listsKept) GTEST_SKIP() << "no tmpfs can be mounted here, or setfacl is not installed: no long list tried";
}

// A folder whose default access list lets a user or a group write who may
// write no table (root:group 2775, d:u:other:rwx or d:g:other:rwx): a member
// of the folder's group saves, cut short after his first table. His journal
// and side files keep no writer the recovery would refuse: the tables'
// owner's first check completes the save as the whole save writes it, and
// his own save then works.
TEST(SaveRights, AFoldersDefaultAccessListNeverMakesASavesJournalOneItsRecoveryRefuses) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  const auto people = OwnerAndStranger();
  if (!people) GTEST_SKIP() << "the user database has no two users of no common group";
  const auto& [member, other] = *people;
  const TFiles saved = FolderAfterTheWholeSave();
  bool listsKept = true;
  for (const bool groupEntry : {false, true}) {
    SCOPED_TRACE(groupEntry ? "d:g:other:rwx" : "d:u:other:rwx");
    TSharedFolder shared;
    ASSERT_FALSE(shared.folder.empty());
    TCorrections t(false, shared.folder);
    ASSERT_TRUE(t.doc);
    shared.Share(0, member.gid, 02775);
    GiveFiles(shared.folder, kOwner, member.gid, 0664);
    const std::string entry =
        groupEntry ? "g:" + std::to_string(other.gid) + ":rwx" : "u:" + std::to_string(other.uid) + ":rwx";
    if (!SetFacl({"-d", "-m", entry, shared.place})) {
      listsKept = false;
      continue;
    }
    ExpectTheOwnerSettlesASaveCutShort(
        t, shared.folder, [&](const std::function<bool()>& action) { return AsKnown(member, action); }, member.gid,
        saved);
  }
  if (!listsKept) GTEST_SKIP() << "setfacl is not installed or the file system of /tmp keeps no access lists";
}

// A journal of an earlier version, whole, left by a user of no group of the
// tables' in a folder anyone may write (1777), naming no file of the
// folder's documents (a file that is not there, a file of his own of no
// document), or naming a table he may not write; and one of the current
// format naming no file of the documents. None stops the save of the
// tables' owner, and his check shows nothing of them: every file of the
// folder but the table he saves stays as it was.
TEST(SaveRights, AJournalNamingNoDocumentFileStopsNoSaveWhateverItsFormat) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  const auto people = OwnerAndStranger();
  if (!people) GTEST_SKIP() << "the user database has no two users of no common group";
  const TKnownUser& stranger = people->second;
  enum TShape { EarlierNoFile, EarlierOwnFile, EarlierTable, CurrentOwnFile };
  for (const TShape shape : {EarlierNoFile, EarlierOwnFile, EarlierTable, CurrentOwnFile}) {
    SCOPED_TRACE(shape == EarlierNoFile    ? "an earlier version's naming a file that is not there"
                 : shape == EarlierOwnFile ? "an earlier version's naming a file of his own"
                 : shape == EarlierTable   ? "an earlier version's naming a table"
                                           : "the current format's naming a file of his own");
    TSharedFolder shared;
    ASSERT_FALSE(shared.folder.empty());
    TCorrections t(false, shared.folder);
    ASSERT_TRUE(t.doc);
    shared.Share(kOwner, kShared, 01777);
    const std::string name = ".ferian-save-journal-Earl1r";
    const std::string journal = shared.folder + name;
    std::vector<std::string> planted = {name};
    const std::string named = shape == EarlierNoFile  ? "NOFILE.DBF"
                              : shape == EarlierTable ? "DBR.DBF"
                                                      : "MINE.TXT";
    if (shape == EarlierOwnFile || shape == CurrentOwnFile) {
      ASSERT_TRUE(WriteFileAtomic(shared.folder + named, "his own notes"));
      planted.push_back(named);
    }
    if (shape == CurrentOwnFile) {
      WriteCurrentJournal(shared.folder, name, named, "his own notes", "his own notes, more");
      planted.push_back("." + named + ".ferian-save-Ab12Cd");
      planted.push_back("." + named + ".ferian-save-Ef34Gh");
    } else {
      auto field = [](const std::string& f) { return std::to_string(f.size()) + ":" + f + "\n"; };
      std::string text = field("ferian-save 1") + field("1/2/3") + field("1") + field("in place") +
                         field(shared.folder + named) +
                         field(shared.folder + "." + named + ".ferian-save-Ab12Cd") +
                         field(shared.folder + "." + named + ".ferian-save-Ef34Gh");
      for (int k = 0; k < 8; ++k) text += field("1");
      text += field("end");
      ASSERT_TRUE(WriteFileAtomic(journal, text));
    }
    for (const std::string& file : planted) {
      ASSERT_EQ(::chown((shared.folder + file).c_str(), stranger.uid, stranger.gid), 0);
      ASSERT_EQ(::chmod((shared.folder + file).c_str(), 0644), 0);
    }
    const TFiles before = FolderBytes(shared.folder);
    SetText(t.Table("DBRTOVAR.DBF"), 1, "G31_1", "НОВОЕ"_w);
    // The owner's check: a journal naming a table he may not write is told; the others show nothing.
    EXPECT_TRUE(AsIdentity(kOwner, kShared, {kShared}, [&] {
      return Shows(t, shared.folder, [&](const std::vector<std::string>& shown) {
        if (shape != EarlierTable) return shown.empty();
        return shown.size() == 1 && Contains(shown[0], "удалите файл "_w + journal) &&
               Contains(shown[0], "Ничего не изменено, и сохранять исправления это не мешает"_w);
      });
    }));
    EXPECT_TRUE(FolderBytes(shared.folder) == before);
    // Then his save.
    EXPECT_TRUE(AsIdentity(kOwner, kShared, {kShared}, [&] {
      std::string message;
      if (t.Save(message)) return true;
      std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
      return false;
    }));
    TFiles after = FolderBytes(shared.folder);
    EXPECT_NE(after.at("DBRTOVAR.DBF"), before.at("DBRTOVAR.DBF"));
    after["DBRTOVAR.DBF"] = before.at("DBRTOVAR.DBF");
    EXPECT_TRUE(after == before);
  }
}

// A save of three corrected tables cut short after its first table, in a
// folder shared by access list entries (the folder 0755 with entries, tables
// of their owner 0644 of his own group) or by a group (2775, tables 0664 of
// the group); saved by the owner himself, by a member or by the
// administrator.
// No file the save leaves may be written or read by anyone who may not
// write, or read, every table it stands for: a member writing by an entry of
// his own (u:member:rw) or of his group (g:group:rw); a group folder whose
// tables name one member read-only (u:member:r); tables 0640 of the group
// naming a member who reads nothing (u:member:---); tables 0644 naming a
// user who reads nothing (u:other:---). The tables' owner's first check then
// completes the save as the whole save writes it; his own save then works.
// A right changed after the cut never leaves the folder where no one may
// save. A writer the journal names losing his right to the tables (u:other:rw
// on every table, then setfacl -x u:other or -m u:other:r), or a writer of
// two of the three tables only (whom their side files name and the journal
// does not) losing it, where the side files left can neither complete nor
// undo the save; the tables' group losing its right (chmod g-w, a member
// named read-only, the tables given another group): the check of the
// tables' owner, and of the user who lost the right or is now of the tables'
// group, names the journal, what the files hold and what that user may do,
// changes nothing, and the owner's save works. Where the side files left can
// undo it, the owner's check does.
TEST(SaveRights, ASaveCutShortInAFolderSharedByAccessEntriesIsSettledByTheTablesOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  const auto people = OwnerAndStranger();
  if (!people) GTEST_SKIP() << "the user database has no two users of no common group";
  const TKnownUser& member = people->first;
  const TKnownUser& other = people->second;
  // Two users of one group, for a member's save of which another member is named read-only.
  const std::optional<TTwoUsers> two = TwoUsersOfOneGroup();
  const TFiles saved = FolderAfterTheWholeSave();
  enum TFolder { Entries, Group };
  enum TEntries { UserEntry, GroupEntry, TwoUsers, None, MemberReadOnly, MemberReadsNothing, OtherReadsNothing };
  // Unknown: a user the user database does not know (kSaver), of the group folder's group.
  enum TSaver { Member, Owner, Administrator, MemberOfTwo, Unknown };
  enum TAfter { Nothing, OtherRemoved, OtherReadOnly, GroupWriteOff, MemberMadeReadOnly, SecondMadeReadOnly, OtherGroup };
  // The owner's later save where no one may settle the save cut short: from
  // a view read after the cut (told of it); from a view read before the
  // cut; from a view read after it, and then the right given back (the
  // unknown saver: his own check, whose groups are his process's).
  enum TLater { ViewAfter, ViewBefore, RightBack };
  struct TCase {
    const char* name;
    TFolder folder;
    TEntries entries;
    TSaver saver;
    TAfter after = Nothing;
    std::vector<std::string> otherWrites = {};  // tables the other user may write besides
    bool undone = false;                        // the owner's check undoes it
    TLater later = ViewAfter;
    // How the save is cut short (the folder's link file linking its tables
    // where it is not after the first table); what the first reader's box
    // says the files hold (besides "с исправлениями - DBR.DBF" after the
    // first table); and the table a view read before the cut is refused for.
    TCut cut = TCut::AfterFirstTable;
    std::vector<std::string> told = {};
    const char* refusedFor = "DBR.DBF";
  };
  // The other declaration's key, and the cut save's own, in a box's words.
  const std::string second = "документ 10130010/200126/7777777 этой папки читается"_w;
  const std::string own = "документ 10130010/200126/0000123 этой папки читается"_w;
  const TCase cases[] = {
      {"u:member:rw, the member's save", Entries, UserEntry, Member},
      {"g:group:rw, the member's save", Entries, GroupEntry, Member},
      {"u:member:rw, the owner's save", Entries, UserEntry, Owner},
      {"g:group:rw, the owner's save", Entries, GroupEntry, Owner},
      {"u:member:rw, the administrator's save", Entries, UserEntry, Administrator},
      {"a group folder, u:member:r, the owner's save", Group, MemberReadOnly, Owner},
      {"a group folder, tables 0640, u:member:---, the owner's save", Group, MemberReadsNothing, Owner},
      {"u:member:rw,u:other:---, the member's save", Entries, OtherReadsNothing, Member},
      {"u:member:rw,u:other:rw, the member's save, then -x u:other", Entries, TwoUsers, Member, OtherRemoved},
      {"u:member:rw,u:other:rw, the member's save, then -m u:other:r", Entries, TwoUsers, Member, OtherReadOnly},
      {"u:member:rw, u:other:rw on two tables, the member's save, then -x u:other", Entries, UserEntry, Member,
       OtherRemoved, {"DBR.DBF", "DBRTOVAR.DBF"}},
      {"u:member:rw, u:other:rw on two tables, the owner's save, then -m u:other:r", Entries, UserEntry, Owner,
       OtherReadOnly, {"DBR.DBF", "DBRTOVAR.DBF"}},
      {"a group folder, u:other:rw on two tables, the member's save, then -m u:other:r", Group, None, Member,
       OtherReadOnly, {"DBR.DBF", "DBRTOVAR.DBF"}},
      {"a group folder, u:other:rw on two tables, the owner's save, then -x u:other", Group, None, Owner,
       OtherRemoved, {"DBR.DBF", "DBRTOVAR.DBF"}},
      {"u:member:rw, u:other:rw on the tables not yet written, the member's save, then -x u:other", Entries,
       UserEntry, Member, OtherRemoved, {"DBRTOVAR.DBF", "DBRTOVG.DBF"}, true},
      {"a group folder, the owner's save, then chmod g-w", Group, None, Owner, GroupWriteOff},
      {"a group folder, the owner's save, then u:member:r", Group, None, Owner, MemberMadeReadOnly},
      {"a group folder, the owner's save, then another group", Group, None, Owner, OtherGroup},
      {"a group folder, a member's save, then another member u:member:r", Group, None, MemberOfTwo,
       SecondMadeReadOnly},
      {"a group folder, an unknown user's save", Group, None, Unknown},
      {"u:member:rw,u:other:rw, the member's save, then -x u:other, a view read before the cut saves", Entries,
       TwoUsers, Member, OtherRemoved, {}, false, ViewBefore},
      {"a group folder, the owner's save, then chmod g-w, a view read before the cut saves", Group, None, Owner,
       GroupWriteOff, {}, false, ViewBefore},
      {"a group folder, an unknown user's save, a view read before the cut saves", Group, None, Unknown, Nothing, {},
       false, ViewBefore},
      {"u:member:rw,u:other:rw, the member's save, then -x u:other, a later save, then u:other:rw again", Entries,
       TwoUsers, Member, OtherRemoved, {}, false, RightBack},
      {"a group folder, the owner's save, then chmod g-w, a later save, then chmod g+w", Group, None, Owner,
       GroupWriteOff, {}, false, RightBack},
      {"a group folder, an unknown user's save, a later save, then his own check", Group, None, Unknown, Nothing, {},
       false, RightBack},
      {"a group folder, an unknown user's save adding a goods item cut after the main and the goods "
       "table, a view read after the cut saves: the link file follows the keys",
       Group, None, Unknown, Nothing, {}, false, ViewAfter, TCut::GoodsAddedAfterTwoTables,
       {"с исправлениями - DBR.DBF, DBRTOVAR.DBF; без исправлений - DBRTOVG.DBF, DBR.idx"_w, second}},
      {"a group folder, an unknown user's save cut in the goods table's write, a view read after the "
       "cut saves",
       Group, None, Unknown, Nothing, {}, false, ViewAfter, TCut::InTheGoodsTable,
       {"с исправлениями - DBR.DBF; без исправлений - DBRTOVG.DBF, DBR.idx; поврежденные, запись "_w
        "прервана на середине - DBRTOVAR.DBF (в заголовке записей 5, в файле 4)"_w}},
      {"a group folder, an unknown user's save cut in the main table's write, a view read after the "
       "cut saves",
       Group, None, Unknown, Nothing, {}, false, ViewAfter, TCut::InTheMainTable,
       {"без исправлений - DBRTOVAR.DBF, DBRTOVG.DBF, DBR.idx; ни с прежним, ни с новым содержимым - "_w
        "DBR.DBF"_w}},
      {"a group folder, an unknown user's save of two goods items added cut after the goods table, a "
       "view read before the cut saves",
       Group, None, Unknown, Nothing, {}, false, ViewBefore, TCut::TwoGoodsAdded,
       {"с исправлениями - DBRTOVAR.DBF; без исправлений - DBR.idx"_w, second}, "DBRTOVAR.DBF"},
      {"a group folder, an unknown user's save of two goods items added cut after the goods table, a "
       "view read after the cut saves",
       Group, None, Unknown, Nothing, {}, false, ViewAfter, TCut::TwoGoodsAdded,
       {"с исправлениями - DBRTOVAR.DBF; без исправлений - DBR.idx"_w, second}},
      {"a group folder, an unknown user's save adding a record to a table where the document had "
       "none, a view read before the cut saves",
       Group, None, Unknown, Nothing, {}, false, ViewBefore, TCut::WhereNone,
       {"с исправлениями - DBRPREDD.DBF; без исправлений - DBR.idx"_w, own}, "DBRPREDD.DBF"},
  };
  bool listsKept = true, twoKnown = true;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.saver == MemberOfTwo && !two) {
      twoKnown = false;
      continue;
    }
    TSharedFolder shared;
    ASSERT_FALSE(shared.folder.empty());
    TCorrections t(false, shared.folder);
    ASSERT_TRUE(t.doc);
    if (c.cut != TCut::AfterFirstTable) WriteLinkFile(t);
    // The owner's group: his own, or the group folder's.
    const gid_t ownersGroup = c.folder == Entries ? kShared : c.saver == MemberOfTwo ? two->group : member.gid;
    // setfacl with the arguments given and the files named (each of the folder's where none).
    const auto onFiles = [&](std::vector<std::string> args, std::vector<std::string> names = {}) {
      if (names.empty()) names = ListFiles(shared.folder);
      for (const std::string& name : names) args.push_back(shared.folder + name);
      return SetFacl(args);
    };
    bool kept = true;
    if (c.folder == Group) {
      shared.Share(0, ownersGroup, 02775);
      GiveFiles(shared.folder, kOwner, ownersGroup, c.entries == MemberReadsNothing ? 0640 : 0664);
      const std::string entry = "u:" + std::to_string(member.uid) + (c.entries == MemberReadOnly ? ":r" : ":---");
      if (c.entries != None) kept = onFiles({"-m", entry});
    } else {
      shared.Share(0, 0, 0755);
      GiveFiles(shared.folder, kOwner, kShared, 0644);
      std::string entry = c.entries == GroupEntry ? "g:" + std::to_string(member.gid) : "u:" + std::to_string(member.uid);
      const std::string owners = ",u:" + std::to_string(kOwner) + ":rwx";
      kept = SetFacl({"-m", entry + ":rwx" + owners, shared.place});
      entry += ":rw";
      if (c.entries == TwoUsers) entry += ",u:" + std::to_string(other.uid) + ":rw";
      if (c.entries == OtherReadsNothing) entry += ",u:" + std::to_string(other.uid) + ":---";
      kept = kept && onFiles({"-m", entry});
    }
    if (!c.otherWrites.empty()) kept = kept && onFiles({"-m", "u:" + std::to_string(other.uid) + ":rw"}, c.otherWrites);
    if (!kept) {
      listsKept = false;
      continue;
    }
    const TKnownUser byMemberOfTwo = c.saver == MemberOfTwo ? TKnownUser{two->first, two->group, {two->group}} : member;
    const TAs saver = [&](const std::function<bool()>& action) {
      if (c.saver == Member) return AsKnown(member, action);
      if (c.saver == MemberOfTwo) return AsKnown(byMemberOfTwo, action);
      if (c.saver == Owner) return AsIdentity(kOwner, ownersGroup, {ownersGroup}, action);
      if (c.saver == Unknown) return AsIdentity(kSaver, ownersGroup, {ownersGroup}, action);
      return action();
    };
    if (c.after == Nothing && c.saver != Unknown) {
      ExpectTheOwnerSettlesASaveCutShort(t, shared.folder, saver, ownersGroup, saved, {member, other});
      continue;
    }
    const TFiles before = FolderBytes(shared.folder);
    // The owner's view of the document read before the cut.
    std::unique_ptr<TCorrections> early;
    if (c.later == ViewBefore) {
      early = std::make_unique<TCorrections>(false, shared.folder, false, false);
      ASSERT_TRUE(early->doc);
    }
    CutSave(t, shared.folder, saver, c.cut);
    // (An unknown saver's groups are not known to the probe: it takes him for a user of none.)
    if (c.saver != Unknown) {
      EXPECT_TRUE(NoLeftFileOpensBeyondItsTables(shared.folder,
                                                 {member, other, byMemberOfTwo, {kOwner, ownersGroup, {ownersGroup}}}));
    }
    const std::string journal = shared.folder + JournalIn(shared.folder);
    // The right changed on the tables (those the other user wrote, where he wrote only some).
    std::vector<std::string> changed = c.otherWrites;
    if (changed.empty())
      for (const std::string& name : ListFiles(shared.folder))
        if (name.front() != '.') changed.push_back(name);
    const std::string otherUser = "u:" + std::to_string(other.uid);
    switch (c.after) {
      case OtherRemoved: ASSERT_TRUE(onFiles({"-x", otherUser}, changed)); break;
      case OtherReadOnly: ASSERT_TRUE(onFiles({"-m", otherUser + ":r"}, changed)); break;
      case MemberMadeReadOnly: ASSERT_TRUE(onFiles({"-m", "u:" + std::to_string(member.uid) + ":r"}, changed)); break;
      case SecondMadeReadOnly: ASSERT_TRUE(onFiles({"-m", "u:" + std::to_string(two->second) + ":r"}, changed)); break;
      case GroupWriteOff:
      case OtherGroup:
        for (const std::string& name : changed) {
          const std::string path = shared.folder + name;
          struct stat st{};
          ASSERT_EQ(::stat(path.c_str(), &st), 0);
          ASSERT_EQ(c.after == GroupWriteOff ? ::chmod(path.c_str(), st.st_mode & 07757)
                                             : ::chown(path.c_str(), static_cast<uid_t>(-1), other.gid),
                    0);
        }
        break;
      case Nothing: break;
    }
    const TFiles half = FolderBytes(shared.folder);
    if (c.undone) {
      // The old content of the table written is there: the owner's check undoes the save.
      const std::string undone = "Сохранение исправлений документа "_w + FirstKey(t) +
                                 " было прервано. Сохранение отменено: файлы DBR.DBF возвращены в прежнее состояние"_w;
      EXPECT_TRUE(AsIdentity(kOwner, ownersGroup, {ownersGroup}, [&] {
        return Shows(t, shared.folder, [&](const std::vector<std::string>& shown) {
          return shown == std::vector<std::string>{undone};
        });
      }));
      EXPECT_TRUE(FolderBytes(shared.folder) == before);
      EXPECT_TRUE(OwnersSaveWorks(shared.folder, kOwner, ownersGroup));
      continue;
    }
    // Why no one may settle it.
    std::string why;
    if (c.saver == Unknown)
      why = "он не принят как журнал сохранения исправлений: "_w;
    else if (c.after == GroupWriteOff || c.after == MemberMadeReadOnly || c.after == SecondMadeReadOnly ||
        c.after == OtherGroup)
      why = "он не принят как журнал сохранения исправлений: его могут изменить пользователи группы "_w +
            GroupName(ownersGroup) + ", а файл DBR.DBF может записывать не каждый из них"_w;
    else if (c.otherWrites.empty())
      why = "он не принят как журнал сохранения исправлений: его может изменить пользователь "_w + UserName(other.uid) +
            ", а файл DBR.DBF он записывать не может"_w;
    else
      why = "было прервано, и его нельзя ни завершить, ни отменить: файл .DBR.DBF.ferian-save-"_w;
    const std::string refused = "содержимым файла DBR.DBF не принят: его может изменить пользователь "_w +
                                UserName(other.uid) + ", а файл DBR.DBF он записывать не может"_w;
    // What the files hold, and which declaration reads otherwise through the link file.
    const std::vector<std::string> holds =
        c.told.empty() ? std::vector<std::string>{"с исправлениями - DBR.DBF"_w} : c.told;
    const auto namesWhatTheFilesHold = [&](const std::string& text) {
      return std::all_of(holds.begin(), holds.end(),
                         [&](const std::string& part) { return Contains(text, part); });
    };
    // Each reader's box: what became of the document and what he may do, the details after.
    const auto told = [&](bool mayRemove) {
      return Shows(t, shared.folder, [&](const std::vector<std::string>& shown) {
        return shown.size() == 1 &&
               Contains(shown[0], "Ничего не изменено, и сохранять исправления это не мешает, но документ "_w) &&
               Contains(shown[0], "удалите файл "_w + journal +
                                      (mayRemove ? ". Подробности: "_w
                                                 : " (удалить этот файл может только пользователь, которому разрешена запись в папку "_w)) &&
               !Contains(shown[0], "можно удалить"_w) && Contains(shown[0], why) &&
               (c.otherWrites.empty() || Contains(shown[0], refused)) && namesWhatTheFilesHold(shown[0]);
      });
    };
    EXPECT_TRUE(AsIdentity(kOwner, ownersGroup, {ownersGroup}, [&] { return told(true); }));
    // The user who lost his right, or is now of the tables' group.
    if (!c.otherWrites.empty() || c.after == OtherGroup) {
      EXPECT_TRUE(AsKnown(other, [&] { return told(false); }));
    }
    EXPECT_TRUE(FolderBytes(shared.folder) == half);
    if (c.later == ViewBefore) {
      // Its save would write over a document half saved that it never
      // showed: refused as over a table changed since it was read, the
      // user told what the document holds.
      if (c.cut == TCut::AfterFirstTable)
        SetText(early->Table("DBRTOVAR.DBF"), 1, "G31_1", "ЕЩЕ ИСПРАВЛЕНО"_w);
      else
        SetText(early->Table("DBRTOVG.DBF"), 1, "G31_11", "ЕЩЕ ИСПРАВЛЕНО"_w);
      EXPECT_TRUE(AsIdentity(kOwner, ownersGroup, {ownersGroup}, [&] {
        std::string message;
        if (!early->Save(message) &&
            Contains(message, "Файл "_w + shared.folder + c.refusedFor +
                                  " изменен после загрузки. Изменения не сохранены. "_w) &&
            Contains(message, "удалите файл "_w + journal) && namesWhatTheFilesHold(message))
          return true;
        std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
        return false;
      }));
      EXPECT_TRUE(FolderBytes(shared.folder) == half);
      continue;
    }
    // A view read after the cut, told of it: its save goes on, and settles
    // the save cut short with it: its writes are the document's state.
    TCorrections again(false, shared.folder, false, false);
    ASSERT_TRUE(again.doc);
    if (c.cut != TCut::AfterFirstTable) {
      // It corrects the goods groups. Past a table cut in its write it is
      // refused, the table named broken; past a save that left the link file
      // behind it gives the link file anew from the keys; a save cut short
      // in the main table's write stays, and is told on.
      SetText(again.Table("DBRTOVG.DBF"), 1, "G31_11", "ИСПРАВЛЕНО ПОЗЖЕ"_w);
      const bool torn = c.cut == TCut::InTheGoodsTable, stays = torn || c.cut == TCut::InTheMainTable;
      const std::string settledLine =
          "документ сохранен после прерывания, и его файлы содержат это сохранение"_w;
      EXPECT_TRUE(AsIdentity(kOwner, ownersGroup, {ownersGroup}, [&] {
        std::string message;
        if (again.Save(message) != torn &&
            (!torn || (Contains(message, "Файл "_w + shared.folder +
                                             "DBRTOVAR.DBF поврежден: в заголовке таблицы записей 5, в файле 4. Изменения не сохранены. Ничего не изменено"_w) &&
                       namesWhatTheFilesHold(message))))
          return true;
        std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
        return false;
      }));
      // The run log (the save's process wrote it through the log it was given)
      // says the cut save is saved after the interruption only where it is.
      const std::string log = ferian::testing::RunLogText(again.rt);
      EXPECT_EQ(Contains(log, settledLine), !stays) << Win1251ToUtf8(log);
      if (c.cut == TCut::InTheMainTable) {
        EXPECT_TRUE(Contains(log, "оставлен: файл DBR.DBF не содержит"_w)) << Win1251ToUtf8(log);
      }
      const TFiles later = FolderBytes(shared.folder);
      EXPECT_EQ(JournalIn(shared.folder).empty(), !stays);
      const std::vector<std::string> tornNow = TornTables(shared.folder);
      EXPECT_EQ(tornNow, torn ? std::vector<std::string>{"DBRTOVAR.DBF"} : std::vector<std::string>{});
      if (torn) {
        EXPECT_TRUE(later == half);
      } else {
        // Every declaration reads its own records through the link file.
        EXPECT_TRUE(ReadOtherwiseThanByKey(t, shared.folder).empty());
        TFiles after = later;
        EXPECT_NE(after.at("DBRTOVG.DBF"), half.at("DBRTOVG.DBF"));
        for (const char* name : {"DBRTOVG.DBF", "DBR.idx"}) after[name] = half.at(name);
        TFiles expected = half;
        if (!stays)
          std::erase_if(expected, [](const auto& file) {
            return IsSaveTemporaryName(file.first) || file.first.rfind(".ferian-save-journal-", 0) == 0;
          });
        EXPECT_TRUE(after == expected);
      }
      // Where it stays, every check goes on telling of it.
      if (stays) {
        EXPECT_TRUE(AsIdentity(kOwner, ownersGroup, {ownersGroup}, [&] {
          return Shows(t, shared.folder, [&](const std::vector<std::string>& shown) {
            const std::string held = torn ? holds.front() : "ни с прежним, ни с новым содержимым - DBR.DBF"_w;
            return shown.size() == 1 && Contains(shown[0], held) &&
                   Contains(shown[0], "удалите файл "_w + journal + ". Подробности: "_w);
          });
        }));
      }
      continue;
    }
    SetText(again.Table("DBRTOVAR.DBF"), 1, "G31_1", "ИСПРАВЛЕНО ПОЗЖЕ"_w);
    EXPECT_TRUE(AsIdentity(kOwner, ownersGroup, {ownersGroup}, [&] {
      std::string message;
      if (again.Save(message)) return true;
      std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
      return false;
    }));
    const TFiles later = FolderBytes(shared.folder);
    TFiles after = later;
    EXPECT_NE(after.at("DBRTOVAR.DBF"), half.at("DBRTOVAR.DBF"));
    after["DBRTOVAR.DBF"] = half.at("DBRTOVAR.DBF");
    TFiles expected = half;
    std::erase_if(expected, [](const auto& file) {
      return IsSaveTemporaryName(file.first) || file.first.rfind(".ferian-save-journal-", 0) == 0;
    });
    EXPECT_TRUE(after == expected);
    EXPECT_EQ(LeftSaveFiles(shared.folder), 0u);
    if (c.later != RightBack) continue;
    // The right given back: nothing comes back, nothing is undone under the later save.
    switch (c.after) {
      case OtherRemoved: ASSERT_TRUE(onFiles({"-m", otherUser + ":rw"}, changed)); break;
      case GroupWriteOff:
        for (const std::string& name : changed) {
          const std::string path = shared.folder + name;
          struct stat st{};
          ASSERT_EQ(::stat(path.c_str(), &st), 0);
          ASSERT_EQ(::chmod(path.c_str(), (st.st_mode & 07777) | S_IWGRP), 0);
        }
        break;
      default: break;
    }
    const auto silent = [&] {
      return Shows(t, shared.folder, [](const std::vector<std::string>& shown) { return shown.empty(); });
    };
    EXPECT_TRUE(AsIdentity(kOwner, ownersGroup, {ownersGroup}, silent));
    EXPECT_TRUE(saver(silent));
    EXPECT_TRUE(FolderBytes(shared.folder) == later);
    EXPECT_TRUE(OwnersSaveWorks(shared.folder, kOwner, ownersGroup));
  }
  if (!listsKept) GTEST_SKIP() << "setfacl is not installed or the file system of /tmp keeps no access lists";
  if (!twoKnown) GTEST_SKIP() << "the user database has no two users of one group: no member's save of one";
}

namespace {

// What the tables' owner meets after his check of the folder settled what
// it may: no table cut in its write, every declaration reading its own
// records through the link file; or, where a save cut short left one of
// them so, its journal still there and his box naming each such table as
// broken and each such declaration. SoundOrToldHere in a process of the
// owner's; SoundOrTold takes one for it.
bool SoundOrToldHere(TCorrections& t, const std::string& folder) {
  t.answers->shown.clear();
  if (!SettleInterruptedSaves(t.rt, folder)) return false;
  std::string shown;
  for (const std::string& text : t.answers->shown) shown += text + "\n";
  const bool journal = !JournalIn(folder).empty();
  bool fine = true;
  for (const std::string& name : TornTables(folder)) {
    if (journal && Contains(shown, name + " (в заголовке записей "_w)) continue;
    std::fprintf(stderr, "%s is torn\n", name.c_str());
    fine = false;
  }
  for (const std::string& key : ReadOtherwiseThanByKey(t, folder)) {
    if (journal && Contains(shown, AmissText(key))) continue;
    std::fprintf(stderr, "%s reads otherwise through the link file\n", Win1251ToUtf8(key).c_str());
    fine = false;
  }
  if (!fine) std::fprintf(stderr, "%s", Win1251ToUtf8(shown).c_str());
  return fine;
}

bool SoundOrTold(TCorrections& t, const std::string& folder) {
  return AsIdentity(kOwner, kShared, {kShared}, [&] { return SoundOrToldHere(t, folder); });
}

// The first declaration's records of every table of the folder, each with
// its deletion flag, as the files are now.
std::map<std::string, std::vector<std::string>> OwnRecords(TCorrections& t, const std::string& folder) {
  std::map<std::string, std::vector<std::string>> own;
  const std::string key = FirstKey(t);
  for (const auto& [name, bytes] : FolderBytes(folder)) {
    TDBFFile table(t.rt);
    if (!EndsText(".DBF", name) || !table.OpenTable(folder + name, false)) continue;
    std::vector<std::string>& records = own[name];
    for (int r = 1; r <= table.RecordCount(); ++r)
      if (table.GoToRecord(r) && table.GetKeyValue(kDefaultKeyFields) == key)
        records.push_back(bytes.substr(U16(bytes, 8) + (r - 1) * U16(bytes, 10), U16(bytes, 10)));
  }
  return own;
}

// The tables' owner's save from a view read after a save cut short that
// only its saver (kSaver, whom the user database does not know) may settle
// (half: the folder as the cut left it), killed at each system call that
// changes the folder: after the owner's next check, which completes or
// undoes it, the folder is sound or told (SoundOrTold). The points it was
// killed at in killed.
void LaterSaveKilledAtAnyCall(TCorrections& t, const std::string& folder, const TFiles& half,
                              const std::function<void(TCorrections&)>& correct, int& killed) {
  // Whose each file of the folder is, to be given back where it is made anew.
  std::map<std::string, struct stat> owners;
  for (const std::string& name : ListFiles(folder)) ASSERT_EQ(::stat((folder + name).c_str(), &owners[name]), 0);
  const auto restore = [&] {
    Restore(folder, half);
    for (const auto& [name, st] : owners) {
      ASSERT_EQ(::chown((folder + name).c_str(), st.st_uid, st.st_gid), 0);
      ASSERT_EQ(::chmod((folder + name).c_str(), st.st_mode & 07777), 0);
    }
  };
  TCorrections later(false, folder, false, false);
  ASSERT_TRUE(later.doc);
  correct(later);
  const auto asOwner = [] {
    const gid_t groups[] = {kShared};
    if (::setgroups(1, groups) != 0 || ::setresgid(kShared, kShared, kShared) != 0 ||
        ::setresuid(kOwner, kOwner, kOwner) != 0)
      ::_exit(2);
  };
  for (int m = 1;; ++m) {
    restore();
    if (!KilledAtCall(later.rt, m, [&] {
          asOwner();
          std::string message;
          later.Save(message);
        }))
      break;
    SCOPED_TRACE("the later save killed at call " + std::to_string(m));
    ++killed;
    EXPECT_TRUE(SoundOrTold(t, folder));
  }
  restore();
}

}  // namespace

// A save by a user the user database does not know, of the folder's group
// (only he may settle what it left, by his own check, whose groups are his
// process's), killed at each system call that changes the folder: one that
// adds a goods item (three tables and the link file: CorrectThreeTables),
// and one that removes one. After each kill the tables' owner's check finds
// the folder sound or tells what is not (SoundOrTold). His view, read before
// the cut, then saves a correction of the goods groups: saved exactly where
// the cut save left the document's records in every table as the view read
// them and no table cut in its write, else refused and its user told what
// the document holds. Where it is refused, at every fourth point a view
// read after the cut saves the same correction, saved exactly where no
// table is cut in its write, and the saver's own check then finds nothing
// to settle (no journal comes back under the later save) or settles what
// stays. At the first point of each state the cut left its files in (each
// old, new or in between) the later save is killed at each of its calls
// too. Every time the folder is sound or told.
TEST(SaveRights, ASaveKilledAtAnyCallIsNeverSavedOverUntoldAndNeverComesBackAfterALaterSave) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs the administrator";
  if (::getpwuid(kSaver) != nullptr) GTEST_SKIP() << "the user database knows the saver's number";
  struct TCase {
    const char* name;
    std::function<void(TCorrections&)> cut;
  };
  const TCase cases[] = {
      {"a goods item added", CorrectThreeTables},
      {"a goods item removed",
       [](TCorrections& t) {
         SetText(t.Table("DBR.DBF"), 1, "G022", "ИСПРАВЛЕНО"_w);
         t.Table("DBRTOVAR.DBF").DeleteRecord(1);
         t.Table("DBRTOVG.DBF").DeleteRecord(0);
       }},
  };
  const auto laterCorrection = [](TCorrections& view) {
    SetText(view.Table("DBRTOVG.DBF"), 1, "G31_11", "ИСПРАВЛЕНО ПОЗЖЕ"_w);
  };
  const auto asSaver = [] {
    const gid_t groups[] = {kShared};
    if (::setgroups(1, groups) != 0 || ::setresgid(kShared, kShared, kShared) != 0 ||
        ::setresuid(kSaver, kSaver, kSaver) != 0)
      ::_exit(2);
  };
  const auto asOwner = [](const std::function<bool()>& action) {
    return AsIdentity(kOwner, kShared, {kShared}, action);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSharedFolder shared;
    ASSERT_FALSE(shared.folder.empty());
    TCorrections t(false, shared.folder);
    ASSERT_TRUE(t.doc);
    WriteLinkFile(t);
    shared.Share(0, kShared, 02775);
    GiveFiles(shared.folder, kOwner, kShared, 0664);
    c.cut(t);
    TCorrections early(false, shared.folder, false, false);
    ASSERT_TRUE(early.doc);
    laterCorrection(early);
    const TFiles before = FolderBytes(shared.folder);
    const auto ownBefore = OwnRecords(t, shared.folder);
    const auto savedBy = [&](const std::function<void()>& saverOf) {
      saverOf();
      std::string message;
      t.Save(message);
    };
    // The folder as the whole save leaves it.
    KilledAtCall(t.rt, 0, [&] { savedBy(asSaver); });
    const TFiles saved = FolderBytes(shared.folder);
    ASSERT_NE(saved.at("DBR.idx"), before.at("DBR.idx"));
    // Which of the save's files are as before (o), as saved (n) or in between (x).
    const auto stateOf = [&](const TFiles& files) {
      std::string state;
      for (const char* name : {"DBR.DBF", "DBRTOVAR.DBF", "DBRTOVG.DBF", "DBR.idx"})
        state += files.at(name) == before.at(name) ? 'o' : files.at(name) == saved.at(name) ? 'n' : 'x';
      return state;
    };
    // The content of the save's files and whether its journal is there.
    const auto contentOf = [](const TFiles& files) {
      std::string content;
      for (const char* name : {"DBR.DBF", "DBRTOVAR.DBF", "DBRTOVG.DBF", "DBR.idx"})
        content += std::to_string(ContentHash(files.at(name))) + " ";
      return content + (std::any_of(files.begin(), files.end(), [](const auto& file) {
                          return file.first.rfind(".ferian-save-journal-", 0) == 0;
                        })
                            ? "journal"
                            : "");
    };
    std::set<std::string> contents;
    int calls = 0, distinct = 0, refused = 0, laterKilled = 0;
    for (int n = 1;; ++n) {
      Restore(shared.folder, before);
      if (!KilledAtCall(t.rt, n, [&] { savedBy(asSaver); })) break;
      calls = n;
      SCOPED_TRACE("killed at call " + std::to_string(n));
      // What follows once for each content the cut left the save's files
      // with: each is what a check, a view and a save meet there.
      const TFiles half = FolderBytes(shared.folder);
      if (!contents.insert(contentOf(half)).second) continue;
      ++distinct;
      const bool torn = !TornTables(shared.folder).empty();
      const bool halfSaved = !JournalIn(shared.folder).empty();
      // The later save killed at each of its calls where the cut save left
      // the goods table written and the link file not: the later save gives
      // the link file anew and settles the cut one.
      const std::string state = stateOf(half);
      if (halfSaved && !torn && state[1] == 'n' && state[3] == 'o' && laterKilled == 0)
        LaterSaveKilledAtAnyCall(t, shared.folder, half, laterCorrection, laterKilled);
      // Told at the opening of a check or a view. The view read before the
      // cut then saves: exactly where the cut save left the document's
      // records as it read them, else refused and told what the document
      // holds (where the cut save had ended but for removing its files, the
      // document is saved whole: a table changed since the view read it).
      const bool asRead = !torn && OwnRecords(t, shared.folder) == ownBefore;
      EXPECT_TRUE(asOwner([&] {
        if (!SoundOrToldHere(t, shared.folder)) return false;
        std::string message;
        const bool done = early.Save(message);
        if (done == asRead &&
            (done || (halfSaved ? Contains(message, "Изменения не сохранены. "_w) &&
                                      Contains(message, "возможно, сохранен не полностью"_w) &&
                                      Contains(message, "Файлы документа сейчас: "_w)
                                : Contains(message, " изменен после загрузки. Изменения не сохранены"_w))))
          return !done || SoundOrToldHere(t, shared.folder);
        std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
        return false;
      }));
      if (!asRead) {
        // Nothing written (the side files of a save that ended go).
        TFiles now = FolderBytes(shared.folder), was = half;
        for (TFiles* files : {&now, &was})
          std::erase_if(*files, [](const auto& file) { return IsSaveTemporaryName(file.first); });
        EXPECT_TRUE(now == was);
        if (++refused % 4 != 0) continue;
        // A view read after the cut is told of it, and its save goes on
        // where no table is cut in its write.
        EXPECT_TRUE(asOwner([&] {
          TCorrections again(false, shared.folder, false, false);
          if (!again.doc) return false;
          laterCorrection(again);
          std::string message;
          if (again.Save(message) != torn) return SoundOrToldHere(t, shared.folder);
          std::fprintf(stderr, "%s\n", Win1251ToUtf8(message).c_str());
          return false;
        }));
      }
      // The saver's own check after a later save: nothing comes back where
      // the later save settled the cut one; what stays it settles, and the
      // folder is sound or told.
      const TFiles now = FolderBytes(shared.folder);
      if (contentOf(now) == contentOf(half)) continue;
      if (JournalIn(shared.folder).empty()) {
        EXPECT_EQ(LeftSaveFiles(shared.folder), 0u);
        EXPECT_TRUE(AsIdentity(kSaver, kShared, {kShared}, [&] {
          return Shows(t, shared.folder, [](const std::vector<std::string>& shown) { return shown.empty(); });
        }));
        EXPECT_TRUE(FolderBytes(shared.folder) == now);
      } else {
        EXPECT_TRUE(AsIdentity(kSaver, kShared, {kShared},
                               [&] { return SettleInterruptedSaves(t.rt, shared.folder); }));
        EXPECT_TRUE(SoundOrTold(t, shared.folder));
      }
    }
    EXPECT_GT(calls, 100);
    EXPECT_GT(distinct, 20);
    EXPECT_GT(refused, 8);
    EXPECT_GT(laterKilled, 20);
  }
}
