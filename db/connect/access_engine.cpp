// Access databases (kind 2) through libmdb, read-only. The file's catalogue
// answers the table and index probes; each table a statement names is copied
// on first use into an in-memory SQLite database that has our SQLite
// extensions and Jet's functions (IIf, IsNull, InStr, Switch, Now, CVar,
// GenGUID); text columns there take the case-insensitive collation (Jet
// compares texts without regard to case) and dates are kept as texts that
// sort as dates (AccessDateText). Statements are brought into SQLite's form
// by TranslateAccessSql; a statement that would change data is refused and
// the file is never opened for writing.
//
// libmdb is loaded with the first Access connection, as libpq is with the
// first PostgreSQL one: most runs never open an Access database.
#include <dlfcn.h>
#include <fcntl.h>
// glib first: mdbtools.h includes it inside its extern "C" block.
#include <glib.h>
#include <mdbtools.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <type_traits>

#include "core/text/numdates.h"
#include "core/text/text.h"
#include "db/connect/access_translate.h"
#include "db/connect/classicnumbers.h"
#include "db/connect/engines.h"
#include "db/sqlite/sqliteapi.h"
#include "db/sqlite/sqliteext.h"

namespace ferian::db {

namespace {

struct TLibMdb {
  decltype(&::mdb_open) mdb_open = nullptr;
  decltype(&::mdb_close) mdb_close = nullptr;
  decltype(&::mdb_read_catalog) mdb_read_catalog = nullptr;
  decltype(&::mdb_read_table) mdb_read_table = nullptr;
  decltype(&::mdb_read_columns) mdb_read_columns = nullptr;
  decltype(&::mdb_read_indices) mdb_read_indices = nullptr;
  decltype(&::mdb_free_tabledef) mdb_free_tabledef = nullptr;
  decltype(&::mdb_rewind_table) mdb_rewind_table = nullptr;
  decltype(&::mdb_fetch_row) mdb_fetch_row = nullptr;
  decltype(&::mdb_bind_column) mdb_bind_column = nullptr;
  decltype(&::mdb_set_bind_size) mdb_set_bind_size = nullptr;
  decltype(&::mdb_set_date_fmt) mdb_set_date_fmt = nullptr;
  decltype(&::mdb_find_row) mdb_find_row = nullptr;
  decltype(&::mdb_crack_row) mdb_crack_row = nullptr;
};

// Gives the function table with an error text, empty on success. The failure is returned, not
// thrown: thrown from here it would leave the static in LibMdb uninitialised, and each later call
// would try the load again. The handle is kept open because the pointers are good only while the
// library stays in memory.
std::pair<TLibMdb, std::string> LoadLibMdb() {
  std::pair<TLibMdb, std::string> result;
  void* handle = ::dlopen("libmdb.so.3", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    result.second = std::string("libmdb: ") + (reason != nullptr ? reason : "cannot be loaded");
    return result;
  }
  TLibMdb& mdb = result.first;
  // The lookups go on after a missing function, but the error text keeps the first missing name.
  const auto bind = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
    if (function == nullptr && result.second.empty()) result.second = std::string("libmdb: no ") + name;
  };
  bind(mdb.mdb_open, "mdb_open");
  bind(mdb.mdb_close, "mdb_close");
  bind(mdb.mdb_read_catalog, "mdb_read_catalog");
  bind(mdb.mdb_read_table, "mdb_read_table");
  bind(mdb.mdb_read_columns, "mdb_read_columns");
  bind(mdb.mdb_read_indices, "mdb_read_indices");
  bind(mdb.mdb_free_tabledef, "mdb_free_tabledef");
  bind(mdb.mdb_rewind_table, "mdb_rewind_table");
  bind(mdb.mdb_fetch_row, "mdb_fetch_row");
  bind(mdb.mdb_bind_column, "mdb_bind_column");
  bind(mdb.mdb_set_bind_size, "mdb_set_bind_size");
  bind(mdb.mdb_set_date_fmt, "mdb_set_date_fmt");
  bind(mdb.mdb_find_row, "mdb_find_row");
  bind(mdb.mdb_crack_row, "mdb_crack_row");
  return result;
}

// The load runs once, on the first call, and its outcome holds for the rest of the process: after
// a failed load each call throws the same message, even if the library has been installed
// meanwhile.
const TLibMdb& LibMdb() {
  static const std::pair<TLibMdb, std::string> loaded = LoadLibMdb();
  if (!loaded.second.empty()) throw EDbError(loaded.second);
  return loaded.first;
}

// The longest memo read whole (longer ones are cut there by libmdb).
constexpr std::size_t kBindSize = 256 * 1024;

// ---- checks of the file before libmdb reads it --------------------------------------

// libmdb trusts the structures it follows; a damaged file must not reach the
// places where it would read past its buffers or end the process. These
// checks read the pages those places depend on.
class TJetFileCheck {
 public:
  // Checks the header before a page is looked at. The order matters: the version at byte 0x14 sets
  // the page size, and the page size sets pages_, the bound that the later checks compare page
  // numbers with.
  TJetFileCheck(const std::string& path, const std::string& shownName) : name_(shownName) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw EDbError("Не удалось открыть файл базы данных Microsoft Access "_w + name_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) Damaged("not a regular file");
    size_ = static_cast<long long>(st.st_size);
    unsigned char head[0x20] = {0};
    if (size_ < 2048 || ::pread(fd_, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) Damaged("too short");
    // Both signatures are 15 characters long and start at byte 4. A mismatch is reported as "not
    // an Access database", apart from the damage messages, since the user may simply have picked
    // the wrong file.
    if (head[0] != 0 || (std::memcmp(head + 4, "Standard Jet DB", 15) != 0 && std::memcmp(head + 4, "Standard ACE DB", 15) != 0))
      throw EDbError("Файл "_w + name_ + " не является базой данных Microsoft Access"_w);
    version_ = head[0x14];
    if (version_ > 5) Damaged("unknown version " + std::to_string(version_));
    pageSize_ = version_ == 0 ? 2048 : 4096;
    // Rounded up, so that a partial last page counts: 9000 bytes in pages of 4096 give (9000 +
    // 4095) / 4096 = 3 pages.
    pages_ = static_cast<std::uint32_t>((size_ + pageSize_ - 1) / pageSize_);
    // Page 2 has to exist: Open checks the catalogue's own definition there.
    if (pages_ < 3) Damaged("too short");
  }
  ~TJetFileCheck() {
    if (fd_ >= 0) ::close(fd_);
  }
  TJetFileCheck(const TJetFileCheck&) = delete;
  TJetFileCheck& operator=(const TJetFileCheck&) = delete;

  bool Jet3() const { return version_ == 0; }

  // The definition page of a table and the usage maps it points at.
  void CheckTable(std::uint32_t tdefPage, const std::string& table) {
    // Page 0 is the file header, so it can't hold a definition; a definition page starts with byte
    // 2. Columns are limited to 255, which also keeps them within the 256 fields Copy sets aside
    // for a row. The offsets differ between Jet 3 and the later formats, and the two map pointers
    // stand side by side, four bytes each.
    std::vector<unsigned char> page;
    if (tdefPage == 0 || tdefPage >= pages_ || !Read(tdefPage, page) || page[0] != 0x02)
      Damaged("the definition of table " + table + " is missing");
    const int columnsAt = Jet3() ? 25 : 45;
    const unsigned columns = Get16(page, static_cast<std::size_t>(columnsAt));
    if (columns == 0 || columns > 255) Damaged("table " + table + " has " + std::to_string(columns) + " columns");
    const std::size_t mapsAt = Jet3() ? 35 : 55;
    CheckMap(Get32(page, mapsAt), table);
    CheckMap(Get32(page, mapsAt + 4), table);
  }

  // Being noreturn, it lets the checks stand as plain ifs: the code after one may rely on its
  // condition. TTableDef reports through it as well, so damage found by libmdb reads the same to
  // the user.
  [[noreturn]] void Damaged(const std::string& where) const {
    throw EDbError("База данных Microsoft Access "_w + name_ + " повреждена ("_w + where + ")");
  }

 private:
  // A short last page counts as read, and its missing tail stays zero from the assign. Only an
  // error or an offset at or past the end of the file gives false.
  bool Read(std::uint32_t page, std::vector<unsigned char>& bytes) const {
    bytes.assign(static_cast<std::size_t>(pageSize_), 0);
    const ssize_t got = ::pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(page) * pageSize_);
    return got > 0;
  }
  // Little-endian, as Jet stores its numbers: bytes 34 12 read as 0x1234. An offset outside the
  // page reads as 0, which the callers' own range checks then deal with.
  static unsigned Get16(const std::vector<unsigned char>& b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<unsigned>(b[at] | (b[at + 1] << 8)) : 0;
  }
  static std::uint32_t Get32(const std::vector<unsigned char>& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
  }

  // A usage map: a row of a page in the file, of type 0 (a bitmap) or 1 (a
  // list of bitmap pages, each in the file).
  void CheckMap(std::uint32_t pointer, const std::string& table) {
    // The pointer packs the row into its low byte and the page into the upper three: 0x00000501 is
    // row 1 of page 5.
    const std::uint32_t page = pointer >> 8;
    const unsigned row = pointer & 0xFF;
    std::vector<unsigned char> bytes;
    if (page == 0 || page >= pages_ || !Read(page, bytes)) Damaged("the page map of table " + table + " is missing");
    const std::size_t rowCountAt = Jet3() ? 8 : 12;
    const unsigned rows = Get16(bytes, rowCountAt);
    if (row >= rows) Damaged("the page map of table " + table + " is missing");
    // Row offsets stand in a table after the row count, two bytes each; the mask drops the flag
    // bits kept above the offset.
    const unsigned start = Get16(bytes, rowCountAt + 2 + 2 * row) & 0x1FFF;
    // Rows fill a page from its end backwards, so a row ends where the one before it starts, and
    // row 0 ends with the page. For row 1 in a 4096-byte page layout the start is read at byte 16
    // and the end at byte 14.
    const unsigned end = row == 0 ? static_cast<unsigned>(pageSize_) : Get16(bytes, rowCountAt + 2 * row) & 0x1FFF;
    // Five bytes are the least a map can have: the type byte and the four after it. With this
    // checked, the reads below stay inside the page.
    if (start >= static_cast<unsigned>(pageSize_) || end > static_cast<unsigned>(pageSize_) || start + 5 > end)
      Damaged("the page map of table " + table + " is damaged");
    const unsigned char type = bytes[start];
    if (type == 0) {
      // A bitmap from its first page: every page it names must be in the file.
      const std::uint32_t first = Get32(bytes, start + 1);
      // Bit b of the n-th bitmap byte, counted from 0, stands for page first + 8n + b: bit 3 of
      // the second byte is first + 11. The sum is made in 64 bits, because a damaged first page
      // number near the 32-bit limit would otherwise wrap round to a small page and pass.
      for (unsigned at = start + 5; at < end; ++at)
        for (unsigned bit = 0; bit < 8; ++bit)
          if ((bytes[at] & (1u << bit)) != 0 &&
              static_cast<std::uint64_t>(first) + (at - start - 5) * 8ull + bit >= pages_)
            Damaged("the pages of table " + table + " are missing: the file is cut short");
      return;
    }
    if (type != 1) Damaged("the page map of table " + table + " is of an unknown kind");
    // Steps through whole four-byte entries; leftover bytes at the end of the row are ignored.
    for (unsigned at = start + 1; at + 4 <= end; at += 4) {
      const std::uint32_t mapPage = Get32(bytes, at);
      // A zero entry is an unused slot in the list and not a reference to page 0, so it passes.
      if (mapPage != 0 && mapPage >= pages_) Damaged("the page map of table " + table + " points beyond the file");
    }
  }

  std::string name_;
  int fd_ = -1;
  long long size_ = 0;
  int version_ = 0;
  long long pageSize_ = 4096;
  std::uint32_t pages_ = 0;
};

// ---- Jet's functions ----------------------------------------------------------------

bool Truth(sqlite3_value* v) {
  // sqlite3_value_numeric_type turns a text that looks like a number into that number first: "12"
  // is true and "0" false. Other texts are true only as true, yes or on, in any case, and NULL is
  // false, so a condition that compares with NULL takes the false branch.
  switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: return sqlite3_value_int64(v) != 0;
    case SQLITE_FLOAT: return sqlite3_value_double(v) != 0;
    default: {
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return text != nullptr && (SameText(text, "true") || SameText(text, "yes") || SameText(text, "on"));
    }
  }
}

// SQLite works out both values before the call, so an error in the value that isn't chosen still
// fails the statement.
void IIfFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_value(ctx, Truth(argv[0]) ? argv[1] : argv[2]);
}

// Gives -1 for true, Jet's value, the same that the translator writes for TRUE and BindCell stores
// in boolean columns.
void IsNullFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? -1 : 0);
}

// Switch(condition1, value1, ...): the value of the first true condition; NULL when none.
void SwitchFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // The function is registered for any number of arguments, so the pairs have to be checked here;
  // without this the last condition would read a value past the end of argv.
  if (argc % 2 != 0) {
    sqlite3_result_error(ctx, "Switch needs pairs of conditions and values", -1);
    return;
  }
  for (int i = 0; i < argc; i += 2) {
    if (Truth(argv[i])) {
      sqlite3_result_value(ctx, argv[i + 1]);
      return;
    }
  }
  sqlite3_result_null(ctx);
}

// InStr([start,] searched, sought[, compare]): the 1-based position, 0 when
// absent, NULL when a text is NULL; compare 0 compares bytes, otherwise (and
// without it, as in Jet's queries) without regard to case.
void InStrFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* startArg = argv[0];
  sqlite3_value* searchedArg = argv[1];
  sqlite3_value* soughtArg = argv[2];
  bool binary = false;
  if (argc == 4) {
    if (sqlite3_value_type(argv[3]) == SQLITE_NULL) {
      sqlite3_result_error(ctx, "Invalid use of Null", -1);
      return;
    }
    // An explicit compare other than 0 falls in with the default.
    binary = sqlite3_value_int64(argv[3]) == 0;
  }
  if (sqlite3_value_type(startArg) == SQLITE_NULL) {
    sqlite3_result_error(ctx, "Invalid use of Null", -1);
    return;
  }
  const sqlite3_int64 start = sqlite3_value_int64(startArg);
  if (start < 1) {
    sqlite3_result_error(ctx, "Invalid procedure call or argument", -1);
    return;
  }
  // Tested after the start and compare arguments: a bad start is an error even when one of the
  // texts is NULL.
  if (sqlite3_value_type(searchedArg) == SQLITE_NULL || sqlite3_value_type(soughtArg) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // In Windows-1251 a character is one byte, so byte offsets are character positions. In UTF-8 a
  // Cyrillic letter takes two bytes and the result would come out too large.
  std::string searched = Utf8ToWin1251(reinterpret_cast<const char*>(sqlite3_value_text(searchedArg)));
  std::string sought = Utf8ToWin1251(reinterpret_cast<const char*>(sqlite3_value_text(soughtArg)));
  if (!binary) {
    searched = AnsiLowerCase(searched);
    sought = AnsiLowerCase(sought);
  }
  // Comes before the test for an empty sought text: past the end, or in an empty text, the answer
  // is 0 even when nothing is sought.
  if (static_cast<std::size_t>(start) > searched.size()) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  if (sought.empty()) {
    sqlite3_result_int64(ctx, start);
    return;
  }
  // The start and the result count from 1, find counts from 0. InStr(3, 'abcabc', 'B', 1) searches
  // from offset 2, finds offset 4 and gives 5; the position is counted from the beginning of the
  // text, not from the start argument.
  const std::size_t found = searched.find(sought, static_cast<std::size_t>(start - 1));
  sqlite3_result_int64(ctx, found == std::string::npos ? 0 : static_cast<sqlite3_int64>(found) + 1);
}

// Called with argc 3, so InStrFunction never looks at argv[3] and keeps its default compare.
void InStr3Function(sqlite3_context* ctx, int argc, sqlite3_value** argv) { InStrFunction(ctx, argc, argv); }

// Now(): the local date and time in the form dates are kept in.
void NowFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::string canonical;
  // The same reduction that stored dates go through, so that Now() compares with them as text;
  // exactly at midnight only the date is left.
  AccessDateText(text, canonical);
  sqlite3_result_text(ctx, canonical.c_str(), static_cast<int>(canonical.size()), SQLITE_TRANSIENT);
}

// A value in SQLite carries its own type, so there is nothing to convert.
void CVarFunction(sqlite3_context* ctx, int, sqlite3_value** argv) { sqlite3_result_value(ctx, argv[0]); }

// GenGUID(): a new random GUID in braces.
void GenGuidFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  // One generator per thread, so that connections used on different threads share no state and
  // need no lock.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t r = generator();
    for (std::size_t k = 0; k < 8; ++k) bytes[i + k] = static_cast<unsigned char>(r >> (8 * k));
  }
  // Sets the version and variant bits of a random (version 4) GUID and leaves the other bits as
  // drawn: 0xAB in byte 6 becomes 0x4B, 0xFF in byte 8 becomes 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static const char* const kHex = "0123456789ABCDEF";
  std::string text = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give the groups 8-4-4-4-12; with the braces the text has 38
    // characters, the width ColumnType declares for replication ids.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  text += '}';
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Adds the functions to one SQLite connection. SQLite tells functions apart by name and number of
// arguments, hence the two entries for InStr; -1 takes any number.
void RegisterJetFunctions(sqlite3* db) {
  struct TFunction {
    const char* Name;
    int Args;
    bool Deterministic;
    void (*Body)(sqlite3_context*, int, sqlite3_value**);
  };
  static const TFunction kFunctions[] = {
      {"IIf", 3, true, IIfFunction},         {kAccessIsNullFunction, 1, true, IsNullFunction},   {"Switch", -1, true, SwitchFunction},
      {"InStr", 3, true, InStr3Function},    {"InStr", 4, true, InStrFunction},     {"Now", 0, false, NowFunction},
      {"CVar", 1, true, CVarFunction},       {"GenGUID", 0, false, GenGuidFunction},
  };
  for (const TFunction& f : kFunctions) {
    // SQLite may work out a deterministic call with constant arguments once and reuse the result.
    // Now and GenGUID have to stay without the flag, or a GUID meant for each row could be the
    // same in all of them.
    const int flags = SQLITE_UTF8 | (f.Deterministic ? SQLITE_DETERMINISTIC : 0);
    if (sqlite3_create_function_v2(db, f.Name, f.Args, flags, nullptr, f.Body, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw EDbError(std::string("Cannot register the SQL function ") + f.Name);
  }
}

// ---- the connection -----------------------------------------------------------------

std::string SqlName(std::string_view name) { return "\"" + StringReplace(name, "\"", "\"\"") + "\""; }

// Joins two databases: the file, read through mdb_, and memory_, the SQLite copy that the
// statements really run on. A statement goes through Prepare, which translates it, copies the
// tables it needs and checks it, and only then to memory_. The copy is a snapshot: what other
// programs change in the file after a table is copied isn't seen until the connection is opened
// again.
class TAccessConnection : public TDbConnection {
 public:
  ~TAccessConnection() override { Close(); }

  // The steps build on each other: the library is loaded first, the header and the catalogue's
  // definition are checked before libmdb opens the file, the catalogue fills tables_, and the
  // in-memory database comes last. Until that one exists IsOpen is false. No user table is read
  // here.
  void Open(const TDbOpenParams& params) override {
    Close();
    const TLibMdb& lib = LibMdb();
    file_ = params.File;
    check_ = std::make_unique<TJetFileCheck>(file_, file_);
    check_->CheckTable(2, "MSysObjects");
    // Texts of Access 97 files are in the code page of the machine that made
    // them; here that is Windows-1251.
    if (check_->Jet3()) ::setenv("MDB_JET3_CHARSET", "CP1251", 0);
    // The variable has to be in place before this call, for libmdb to take it up when it sets up
    // its conversion. Overwrite is 0, so a value already set in the environment wins. The change
    // applies to the whole process.
    mdb_ = lib.mdb_open(file_.c_str(), MDB_NOFLAGS);
    if (mdb_ == nullptr) {
      Close();
      throw EDbError("Не удалось открыть базу данных Microsoft Access "_w + params.File);
    }
    lib.mdb_set_bind_size(mdb_, kBindSize);
    // This form is one that AccessDateText reads; BindCell passes the bound dates through it.
    lib.mdb_set_date_fmt(mdb_, "%Y-%m-%d %H:%M:%S");
    if (lib.mdb_read_catalog(mdb_, MDB_TABLE) == nullptr) {
      Close();
      check_ = nullptr;
      throw EDbError("База данных Microsoft Access "_w + params.File + " повреждена (the catalogue cannot be read)"_w);
    }
    tables_.clear();
    for (unsigned i = 0; mdb_->catalog != nullptr && i < mdb_->catalog->len; ++i) {
      const auto* entry = static_cast<const MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
      if (entry->object_type != MDB_TABLE) continue;
      // i is the position in libmdb's catalogue, not in tables_: the two drift apart as soon as an
      // entry is skipped above. TTableDef needs it to find the entry again.
      tables_.push_back({Utf8ToWin1251(entry->object_name), static_cast<std::uint32_t>(entry->table_pg), i, false});
    }
    memory_ = CreateSqliteConnection();
    TDbOpenParams memoryParams;
    memoryParams.File = ":memory:";
    memoryParams.CreateFile = true;
    memory_->Open(memoryParams);
    auto* handle = static_cast<sqlite3*>(memory_->NativeHandle());
    TSQLiteLibrary& sqlite = TSQLiteLibrary::Instance();
    sqlite.BindEntryPoints();
    sqlite.RegisterExtensions(handle);
    // Comes after the extensions because a later registration replaces an earlier one of the same
    // name and number of arguments: Jet's meaning wins.
    RegisterJetFunctions(handle);
  }

  // May be called at any time and more than once; Open and the destructor both start from it.
  // LibMdb can't throw here, since mdb_ is set only after the library has loaded. Clearing tables_
  // also drops the Copied marks, which belong to the in-memory database released above.
  void Close() override {
    memory_.reset();
    if (mdb_ != nullptr) LibMdb().mdb_close(mdb_);
    mdb_ = nullptr;
    check_.reset();
    tables_.clear();
  }

  bool IsOpen() const override { return mdb_ != nullptr && memory_ != nullptr; }

  // Transactions act on the in-memory copy alone; the file takes no part in them.
  void BeginTrans(TIsolationLevel level) override { Memory().BeginTrans(level); }
  void CommitTrans() override { Memory().CommitTrans(); }
  void RollbackTrans() override { Memory().RollbackTrans(); }

  bool CatalogHasTable(std::string_view name) override {
    // Called only for its check: it throws when the connection is closed.
    Memory();
    return Table(name) != nullptr;
  }

  bool CatalogHasIndex(std::string_view table, std::string_view index) override {
    Memory();
    const TTable* found = Table(table);
    if (found == nullptr) return false;
    // The definition is read anew for each probe and freed on return. Only the catalogue and the
    // definition are needed, so asking about an index doesn't copy the table.
    TTableDef def(*this, *found);
    LibMdb().mdb_read_indices(def.Def);
    for (unsigned i = 0; def.Def->indices != nullptr && i < def.Def->indices->len; ++i) {
      const auto* idx = static_cast<const MdbIndex*>(g_ptr_array_index(def.Def->indices, i));
      if (AnsiSameText(Utf8ToWin1251(idx->name), index)) return true;
    }
    return false;
  }

 protected:
  int DoExecute(const std::string& sql, const TDbParams& params, const TDbParamTypes& types) override {
    // Prepare has to come first: it brings in the tables that the translated text will read.
    const TAccessStatement statement = Prepare(sql);
    Memory().Execute(statement.Sql, JetParams(params, types), types);
    return -1;
  }

  TDbRecordSet DoQuery(const std::string& sql, const TDbParams& params, const TDbParamTypes& types) override {
    const TAccessStatement statement = Prepare(sql);
    return Memory().Query(statement.Sql, JetParams(params, types), types);
  }

 private:
  struct TTable {
    std::string Name;  // Windows-1251
    // The table's definition page, which CheckTable looks at before libmdb does.
    std::uint32_t Page = 0;
    // Position in mdb_->catalog, valid as long as that catalogue is the one Open read.
    unsigned CatalogIndex = 0;
    // Set once the copy is committed; later statements then use the copy and don't go back to the
    // file.
    bool Copied = false;
  };

  // A table definition read by libmdb, freed at the end of the scope.
  struct TTableDef {
    TTableDef(TAccessConnection& owner, const TTable& table) {
      // The check goes before mdb_read_table, which would follow the same page and map pointers
      // without it.
      owner.check_->CheckTable(table.Page, table.Name);
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(owner.mdb_->catalog, table.CatalogIndex));
      Def = LibMdb().mdb_read_table(entry);
      if (Def == nullptr) owner.check_->Damaged("the definition of table " + table.Name + " cannot be read");
      LibMdb().mdb_read_columns(Def);
      // Copy and its row loop index columns up to num_cols, so a shorter list would be read past
      // its end.
      if (Def->columns == nullptr || Def->columns->len != Def->num_cols)
        owner.check_->Damaged("the columns of table " + table.Name + " cannot be read");
    }
    ~TTableDef() {
      if (Def != nullptr) LibMdb().mdb_free_tabledef(Def);
    }
    TTableDef(const TTableDef&) = delete;
    TTableDef& operator=(const TTableDef&) = delete;
    MdbTableDef* Def = nullptr;
  };

  // The way to the in-memory database for the other methods; going through it gives them the check
  // for a closed connection.
  TDbConnection& Memory() {
    if (!IsOpen()) throw EDbError("Connection is closed");
    return *memory_;
  }

  // Compares without regard to case, as Jet does with names. The pointer holds until Close or the
  // next Open, since tables_ grows only in Open.
  TTable* Table(std::string_view name) {
    for (TTable& t : tables_)
      if (AnsiSameText(t.Name, name)) return &t;
    return nullptr;
  }

  // The order matters: a statement marked as writing is refused before time goes into copying, and
  // RefuseWrites comes after the copying because SQLite can compile a statement only when its
  // tables exist.
  TAccessStatement Prepare(const std::string& sql) {
    Memory();
    TAccessStatement statement = TranslateAccessSql(sql);
    if (statement.Writes)
      throw EDbError("База данных Microsoft Access "_w + file_ +
                     " открыта только для чтения: изменение данных не выполняется"_w);
    // Names holds column names, aliases and keywords too; what matches no table is passed over. A
    // misspelt table therefore shows up as SQLite's own error when the statement is compiled.
    for (const std::string& name : statement.Names) {
      TTable* table = Table(name);
      if (table != nullptr && !table->Copied) Copy(*table);
    }
    RefuseWrites(statement.Sql);
    return statement;
  }

  // A second guard: every statement of the text must leave the data as it is.
  void RefuseWrites(const std::string& sql) {
    // Compiles the statements one after another without running them. sqlite3_prepare_v2 takes a
    // single statement and moves tail to the text behind it, so "SELECT 1; SELECT 2" makes two
    // rounds.
    auto* db = static_cast<sqlite3*>(memory_->NativeHandle());
    const std::string utf8 = Win1251ToUtf8(sql);
    const char* tail = utf8.c_str();
    const char* end = tail + utf8.size();
    while (tail < end) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &stmt, &tail) != SQLITE_OK)
        throw EDbError(Utf8ToWin1251(sqlite3_errmsg(db)));
      // No statement and no error means that only blanks or comments were left.
      if (stmt == nullptr) break;
      const bool readOnly = sqlite3_stmt_readonly(stmt) != 0;
      sqlite3_finalize(stmt);
      if (!readOnly)
        throw EDbError("База данных Microsoft Access "_w + file_ +
                       " открыта только для чтения: изменение данных не выполняется"_w);
    }
  }

  // Dates and times go in the form the copy keeps them in; booleans as Jet's -1 and 0.
  static TDbParams JetParams(const TDbParams& params, const TDbParamTypes& types) {
    // Works on a copy, so the caller's parameters stay as they were. NULLs are passed on, and so
    // is a date text that AccessDateText can't read.
    TDbParams out = params;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (!out[i]) continue;
      const TDbParamType type = ParamType(types, i);
      if (type == TDbParamType::Date || type == TDbParamType::DateTime || type == TDbParamType::Time) {
        std::string canonical;
        if (AccessDateText(*out[i], canonical)) out[i] = canonical;
      } else if (type == TDbParamType::Boolean) {
        // Boolean columns hold -1 for true, so a parameter "1" sent as it stands would match no
        // row.
        out[i] = *out[i] == "0" ? "0" : "-1";
      }
    }
    return out;
  }

  // The declared type of a column in the copy.
  static std::string ColumnType(const MdbColumn& column) {
    // The collation is part of the column's declaration, so comparisons in WHERE and joins pick it
    // up without a change to the statement.
    const std::string collate = std::string(" COLLATE ") + kAccessTextCollation;
    switch (column.col_type) {
      case MDB_BOOL: return "BOOLEAN";
      case MDB_BYTE: return "TINYINT";
      case MDB_INT: return "SMALLINT";
      case MDB_LONGINT: return "INTEGER";
      case MDB_MONEY: return "CURRENCY";
      case MDB_FLOAT:
      case MDB_DOUBLE: return "DOUBLE";
      // SQLite gives this type numeric affinity, but a text such as "2020-01-02" is no number, so
      // it is stored as the text it is.
      case MDB_DATETIME: return "DATETIME";
      case MDB_TEXT: return "VARCHAR(" + std::to_string(column.col_size > 0 ? column.col_size / 2 : 255) + ")" + collate;
      case MDB_MEMO: return "TEXT" + collate;
      case MDB_NUMERIC: return "NUMERIC";
      case MDB_REPID: return "VARCHAR(38)" + collate;
      case MDB_BINARY:
      case MDB_OLE: return "BLOB";
      default: return "TEXT" + collate;
    }
  }

  // Binds the copy's value of a column of the fetched row (libmdb's texts are UTF-8).
  static int BindCell(sqlite3_stmt* stmt, int index, const MdbColumn& column, const char* bound, bool isNull) {
    // Stands before the NULL test on purpose: Jet keeps a yes/no value in the row's null mask, so
    // isNull says nothing about such a column. True becomes -1.
    if (column.col_type == MDB_BOOL) return sqlite3_bind_int(stmt, index, bound[0] == '1' || SameText(bound, "true") ? -1 : 0);
    if (isNull) return sqlite3_bind_null(stmt, index);
    switch (column.col_type) {
      case MDB_OLE:
      case MDB_BINARY: return sqlite3_bind_null(stmt, index);  // long binary values are not copied
      case MDB_BYTE:
      case MDB_INT:
      case MDB_LONGINT: return sqlite3_bind_int64(stmt, index, std::strtoll(bound, nullptr, 10));
      case MDB_FLOAT:
      case MDB_DOUBLE:
      case MDB_MONEY:
      case MDB_NUMERIC: {
        // A value libmdb could not write reads as 0.
        double value = 0;
        if (!TryTextToFloatEitherSeparator(bound, value)) value = 0;
        return sqlite3_bind_double(stmt, index, value);
      }
      // libmdb writes "2020-01-02 00:00:00" for a plain date and "2020-01-02" is stored, the form
      // that literals and parameters take. A text that can't be read is kept as libmdb wrote it.
      case MDB_DATETIME: {
        std::string canonical;
        if (!AccessDateText(bound, canonical)) canonical = bound;
        return sqlite3_bind_text(stmt, index, canonical.c_str(), static_cast<int>(canonical.size()), SQLITE_TRANSIENT);
      }
      // SQLITE_TRANSIENT makes SQLite take its own copy: the buffer is overwritten by the next
      // row.
      default: return sqlite3_bind_text(stmt, index, bound, -1, SQLITE_TRANSIENT);
    }
  }

  // Copies one table into the in-memory database, in one transaction.
  // libmdb writes the values of real columns in the "C" locale meanwhile.
  void Copy(TTable& table) {
    const TClassicNumbers numbers;
    TTableDef def(*this, table);
    MdbTableDef* t = def.Def;
    const unsigned count = t->num_cols;
    std::string create = "CREATE TABLE " + SqlName(table.Name) + " (";
    std::string insert = "INSERT INTO " + SqlName(table.Name) + " VALUES (";
    // Made at full size at once: libmdb is given pointers into these strings, so neither the
    // vector nor a bound string may be resized until the last row is read. At 256 KB a column, a
    // table of 255 columns takes about 64 MB while it is copied.
    std::vector<std::string> buffers(count);
    for (unsigned i = 0; i < count; ++i) {
      const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(t->columns, i));
      create += (i ? ", " : "") + SqlName(Utf8ToWin1251(column->name)) + " " + ColumnType(*column);
      insert += i ? ", ?" : "?";
      buffers[i].assign(kBindSize + 1, '\0');
      // Long binary values are not copied; left unbound, libmdb does not turn them into text.
      if (column->col_type != MDB_OLE && column->col_type != MDB_BINARY)
        LibMdb().mdb_bind_column(t, static_cast<int>(i) + 1, buffers[i].data(), nullptr);
    }
    create += ")";
    insert += ")";
    TDbConnection& memory = Memory();
    auto* db = static_cast<sqlite3*>(memory_->NativeHandle());
    // The transaction takes in CREATE TABLE as well. If a row fails, the rollback removes the
    // table too, Copied stays false, and the next statement that names the table can start over.
    memory.BeginTrans();
    sqlite3_stmt* stmt = nullptr;
    try {
      memory.Execute(create);
      const std::string utf8 = Win1251ToUtf8(insert);
      if (sqlite3_prepare_v2(db, utf8.c_str(), static_cast<int>(utf8.size()), &stmt, nullptr) != SQLITE_OK)
        throw EDbError(Utf8ToWin1251(sqlite3_errmsg(db)));
      LibMdb().mdb_rewind_table(t);
      // The row's null mask tells a NULL from an empty text (libmdb binds both as "").
      std::vector<MdbField> fields(256);
      while (LibMdb().mdb_fetch_row(t)) {
        int start = 0;
        std::size_t size = 0;
        // After a fetch cur_row already points at the next row, hence the - 1. The mask drops the
        // flag bits above the row's offset. If the row can't be taken apart again, a start and
        // length of zero in the column stand for NULL below.
        const bool cracked = t->cur_row > 0 &&
                             LibMdb().mdb_find_row(mdb_, static_cast<int>(t->cur_row) - 1, &start, &size) == 0 &&
                             LibMdb().mdb_crack_row(t, start & 0x1FFF, size, fields.data()) >= 0;
        for (unsigned i = 0; i < count; ++i) {
          const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(t->columns, i));
          buffers[i][kBindSize] = '\0';
          const bool isNull = cracked ? fields[i].is_null != 0 : column->cur_value_start == 0 && column->cur_value_len == 0;
          BindCell(stmt, static_cast<int>(i) + 1, *column, buffers[i].c_str(), isNull);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) throw EDbError(Utf8ToWin1251(sqlite3_errmsg(db)));
        // Makes the statement ready for the next row. Old bindings survive a reset, but the loop
        // above sets each one again.
        sqlite3_reset(stmt);
      }
      sqlite3_finalize(stmt);
      // Keeps the handler below from finalizing the statement a second time if the commit throws;
      // finalizing a null pointer does nothing.
      stmt = nullptr;
      memory.CommitTrans();
    } catch (...) {
      // Goes before the rollback, so that no unfinished insert is left on the connection; the
      // error then goes on to the caller.
      sqlite3_finalize(stmt);
      memory.RollbackTrans();
      throw;
    }
    // Reached only after the commit, so a table marked as copied is complete.
    table.Copied = true;
  }

  std::string file_;
  MdbHandle* mdb_ = nullptr;
  std::unique_ptr<TJetFileCheck> check_;
  // Filled by Open from the catalogue; between Open and Close only the Copied marks change.
  std::vector<TTable> tables_;
  std::unique_ptr<TDbConnection> memory_;
};

}  // namespace

std::unique_ptr<TDbConnection> CreateAccessConnection() { return std::make_unique<TAccessConnection>(); }

}  // namespace ferian::db
