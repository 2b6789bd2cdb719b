#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "core/text/datetime.h"
#include "core/dbf/dbfvalues.h"
#include "core/dbf/lastfield.h"
#include "core/files/fileio.h"
#include "core/text/numdates.h"
#include "core/startup/batchexit.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

namespace {

constexpr std::size_t kMaxValueLength = 255;
// A goods number this far beyond the last group seen is no goods numbering:
// the group index is switched off rather than grown without bound.
constexpr int kMaxGroupGap = 100000;
// Nor may the index as a whole outgrow the table: goods numbers run 1, 2, 3
// with a record or more each, so entries beyond a small multiple of the
// record count (a table whose numbers step by thousands) switch it off; the
// searches then cover the whole table and stay correct.
constexpr long long kGroupEntriesPerRecord = 4;
constexpr long long kMinGroupEntries = 1024;

const char* const kNotFound = "NOT_FOUND";

uint16_t ReadU16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) |
                               (static_cast<unsigned char>(p[1]) << 8));
}

int32_t ReadI32(const char* p) {
  const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
                     (static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
                     (static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16) |
                     (static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24);
  return static_cast<int32_t>(v);
}

void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutI32(std::string& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A stored date YYYYMMDD (eight characters) as DD.MM.YYYY in ten.
void FormDateText(std::string_view trimmed, char* date) {
  date[0] = trimmed[6];
  date[1] = trimmed[7];
  date[2] = '.';
  date[3] = trimmed[4];
  date[4] = trimmed[5];
  date[5] = '.';
  std::memcpy(date + 6, trimmed.data(), 4);
}

// A stored date YYYYMMDD as DD.MM.YYYY; any other length is no date.
std::string DateText(std::string_view trimmed) {
  if (trimmed.size() != 8) return {};
  char date[10];
  FormDateText(trimmed, date);
  return std::string(date, sizeof date);
}

// The same in place of text's value, its storage kept (a reused room).
void AssignDateText(std::string_view trimmed, std::string& text) {
  if (trimmed.size() != 8) {
    text.clear();
    return;
  }
  if (text.size() != 10) text.resize(10);
  FormDateText(trimmed, text.data());
}

// The text of a trimmed stored value: dates as DateText gives them, numbers
// rounded to the field's decimals, else as stored.
std::string ValueText(const TFieldRec& f, std::string_view trimmed) {
  switch (f.Type) {
    case 'D': return DateText(trimmed);
    case 'N':
      // Most stored numbers are written as the rounding would write them.
      if (!dbfvalues::IsRoundedForm(trimmed, f.Decimals))
        return dbfvalues::RoundValueText(trimmed, f.Decimals);
      return std::string(trimmed);
    default: return std::string(trimmed);
  }
}

// Upper-cases ASCII letters only, as field names are stored.
void UpperNameInPlace(std::string& name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The "+"-separated names of a key, trimmed, empty parts skipped.
std::vector<std::string> KeyFieldNames(std::string_view keyFields) {
  std::vector<std::string> names;
  for (const std::string& part : SplitText(keyFields, "+")) {
    std::string name = Trim(part);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Field names compare without regard to ASCII case.
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// A name's first sixteen bytes as two words, ASCII letters upper-cased,
// zero beyond its end: equal keys and lengths up to sixteen are equal names
// without regard to ASCII case.
struct TNameKey {
  std::uint64_t Head = 0;
  std::uint64_t Tail = 0;
};

inline std::uint64_t Load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline std::uint32_t Load32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The lower-case ASCII letters of w, whose bytes are all below 0x80: the
// high bit of each (a byte plus 0x1F reaches 0x80 from "a" on, plus 0x05
// from the byte after "z" on).
inline std::uint64_t LowerLetters(std::uint64_t w) {
  return (w + 0x1F1F1F1F1F1F1F1Full) & ~(w + 0x0505050505050505ull) & kHighBits;
}

// Each byte of w from "a" to "z" less 0x20 (the lower-case letters among
// its bytes below 0x80).
inline std::uint64_t AsciiUpperWord(std::uint64_t w) {
  return w & ~((LowerLetters(w & 0x7F7F7F7F7F7F7F7Full) & ~w) >> 2);
}

inline std::uint16_t Load16(const char* p) {
  std::uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

// (Reads only the name's own bytes: the last eight, four or two overlap.)
inline TNameKey NameKey(std::string_view name) {
  const char* p = name.data();
  const std::size_t n = name.size();
  if (n <= 8) {
    std::uint64_t head = 0;
    if (n >= 4)
      head = Load32(p) | (std::uint64_t{Load32(p + n - 4)} << (8 * (n - 4)));
    else if (n >= 2)
      head = Load16(p) | (std::uint64_t{Load16(p + n - 2)} << (8 * (n - 2)));
    else if (n == 1)
      head = static_cast<unsigned char>(p[0]);
    return {AsciiUpperWord(head), 0};
  }
  const std::uint64_t tail = n >= 16 ? Load64(p + 8) : Load64(p + n - 8) >> (8 * (16 - n));
  return {AsciiUpperWord(Load64(p)), AsciiUpperWord(tail)};
}

inline std::size_t NameKeyHash(const TNameKey& key, std::size_t size) {
  return static_cast<std::size_t>(((key.Head ^ (key.Tail * 0xC2B2AE3D27D4EB4Full) ^ size) * 0x9E3779B97F4A7C15ull) >> 32);
}

// Names longer than sixteen bytes: the same from the seventeenth byte on.
[[gnu::noinline]] bool SameRest(std::string_view a, std::string_view b) { return SameName(a.substr(16), b.substr(16)); }

// Each byte's counts: one in the low half for a DOS letter, one in the high
// half for a Windows letter.
constexpr std::array<std::uint64_t, 256> kLetterCounts = [] {
  std::array<std::uint64_t, 256> counts{};
  for (unsigned b = 0x80; b < 256; ++b) {
    if ((b >= 0x80 && b <= 0xAF) || b == 0xFC) counts[b] += 1;
    if ((b >= 0xC0 && b <= 0xDF) || b >= 0xF2) counts[b] += std::uint64_t{1} << 32;
  }
  return counts;
}();

// The high bit of each byte of w that counts as a DOS letter: 0x80 to 0xAF
// (a byte from 0x80 whose low seven bits stay below 0x30) and 0xFC.
inline std::uint64_t DosLetterBytes(std::uint64_t w) {
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
  const std::uint64_t inRange = w & ~((w & kLow) + 0x5050505050505050ull) & kHigh;
  const std::uint64_t x = w ^ 0xFCFCFCFCFCFCFCFCull;
  const std::uint64_t isFC = ~(((x & kLow) + kLow) | x) & kHigh;
  return inRange | isFC;
}

// Whether some byte counts as a DOS letter, eight bytes at a time (the last
// eight, or four, overlap those before).
[[gnu::always_inline]] inline bool HasDosLetterByte(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint64_t found = 0;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) found |= DosLetterBytes(Load64(p + i));
    found |= DosLetterBytes(Load64(p + n - 8));
  } else if (n >= 4) {
    found = DosLetterBytes(Load32(p)) | DosLetterBytes(Load32(p + n - 4));
  } else {
    for (std::size_t i = 0; i < n; ++i) found |= DosLetterBytes(static_cast<unsigned char>(p[i]));
  }
  return found != 0;
}

// The guess at code page 866: more bytes that are DOS letters than bytes that
// are Windows-1251 letters (or one of each). The byte 0xFC is "№" in 866 and
// "ь" in 1251, so it counts on both sides. A text without a DOS letter, plain
// ASCII or Windows capitals (the usual case), is no DOS text.
bool LooksLikeDos(std::string_view raw) {
  if (!HasDosLetterByte(raw)) return false;
  std::uint64_t counts = 0;
  for (char ch : raw) counts += kLetterCounts[static_cast<unsigned char>(ch)];
  const auto dos = static_cast<std::uint32_t>(counts), win = static_cast<std::uint32_t>(counts >> 32);
  return dos > win || (dos == 1 && win == 1);
}

// The code page that the header's language-driver byte names.
TDbfCodePage CodePageOfLanguageByte(unsigned char driver) {
  switch (driver) {
    case 0x26:  // Russian MS-DOS, 866
    case 0x65:  // Russian OEM, 866
      return TDbfCodePage::Dos866;
    case 0xC9:  // Russian Windows, 1251
      return TDbfCodePage::Win1251;
    default:
      return TDbfCodePage::Guess;
  }
}

// A dBase 7 table: its field descriptors are 48 bytes long and cannot be read
// as the 32-byte ones of the older versions.
bool IsDbase7Version(unsigned char version) { return (version & 0x07) == 0x04; }

// The number of field descriptors: the descriptors run up to the 0x0D
// terminator (FoxPro keeps a database link after it, which the header length
// includes); a header without a terminator in place gives the count from the
// header length, 32 * n + 33 and 32 * n + 34 bytes both giving n.
int64_t FieldCountOf(const char* header, int64_t headerLen, int64_t available) {
  const auto fromLength = static_cast<int64_t>(std::nearbyint((headerLen - 34) / 32.0));
  const int64_t limit = std::min(headerLen, available);
  for (int64_t i = 1; 32 * i < limit; ++i) {
    if (header[32 * i] == '\x0D') return std::min(i - 1, fromLength);
  }
  return fromLength;
}

// Whether no byte is 0x80 or above, eight bytes at a time.
bool AllAscii(const char* bytes, std::size_t size) {
  uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    high |= word;
  }
  for (; i < size; ++i) high |= static_cast<unsigned char>(bytes[i]);
  return (high & 0x8080808080808080ull) == 0;
}

}  // namespace

// ---- the read buffer ----

// A large table's bytes go to memory that the kernel may back with huge
// pages, so that filling it does not fault once per 4 KB page.
void TDbfBufferFree::operator()(char* bytes) const {
  if (Mapped != 0)
    ::munmap(bytes, Mapped);
  else
    delete[] bytes;
}

std::unique_ptr<char[], TDBFFile::TFileBufferFree> TDBFFile::AllocateFileBuffer(std::size_t size) {
  // Huge pages are 2 MB: the buffer starts on such a boundary and covers
  // whole huge pages, or its ends would still fault in 4 KB pieces.
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  constexpr std::size_t kHugePageWorth = 2 * kHugePage;
  if (size >= kHugePageWorth) {
    const std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
      const auto base = reinterpret_cast<std::uintptr_t>(mapped);
      const std::uintptr_t aligned = (base + kHugePage - 1) & ~(kHugePage - 1);
      const std::size_t head = aligned - base;
      if (head > 0) ::munmap(mapped, head);
      if (kHugePage - head > 0) ::munmap(reinterpret_cast<char*>(aligned) + length, kHugePage - head);
#ifdef MADV_HUGEPAGE
      ::madvise(reinterpret_cast<char*>(aligned), length, MADV_HUGEPAGE);
#endif
      return {reinterpret_cast<char*>(aligned), TFileBufferFree{length}};
    }
  }
  return {new char[size], TFileBufferFree{0}};
}

// ---- field names ----

// ---- TRecordLinks ------------------------------------------------------------

void TRecordLinks::Reset(int mainRecords, int subTables) {
  mainRecords_ = std::max(mainRecords, 0);
  subTables_ = std::max(subTables, 0);
  cells_.assign(static_cast<std::size_t>(mainRecords_) * static_cast<std::size_t>(subTables_), 0);
}

int32_t TRecordLinks::Get(int mainRec, int subTable) const {
  if (mainRec < 1 || mainRec > mainRecords_ || subTable < 1 || subTable > subTables_) return 0;
  return cells_[static_cast<std::size_t>(mainRec - 1) * subTables_ + (subTable - 1)];
}

void TRecordLinks::Set(int mainRec, int subTable, int32_t record) {
  if (mainRec < 1 || mainRec > mainRecords_ || subTable < 1 || subTable > subTables_) return;
  cells_[static_cast<std::size_t>(mainRec - 1) * subTables_ + (subTable - 1)] = record;
}

// ---- TDBFFile: creation and storage -------------------------------------------

TDBFFile::TDBFFile(TRuntime& rt, std::string_view groupField)
    : rt_(rt), groupField_(groupField), groupIndexOn_(!groupField.empty()) {
  NoteChange();
}

TDBFFile::~TDBFFile() = default;

char* TDBFFile::RecordData(std::size_t offset) {
  return offset < fileBytesSize_ ? fileBytes_.get() + offset : addedBytes_.get() + (offset - fileBytesSize_);
}

const char* TDBFFile::RecordData(std::size_t offset) const {
  return offset < fileBytesSize_ ? fileBytes_.get() + offset : addedBytes_.get() + (offset - fileBytesSize_);
}

// The added records' bytes grow by doubling, in the same kind of buffer as
// the file's bytes: a large one is faulted in by huge pages, and once it is a
// mapping of its own it grows by moving its pages rather than copying its
// bytes into fresh memory.
char* TDBFFile::AddBytes(std::size_t size) {
  if (addedSize_ + size > addedCapacity_) {
    const std::size_t capacity = std::max({addedSize_ + size, 2 * addedCapacity_, std::size_t{4096}});
    const std::size_t mapped = addedBytes_.get_deleter().Mapped;
    void* moved = MAP_FAILED;
    if (mapped != 0) {
      constexpr std::size_t kHugePage = std::size_t{2} << 20;
      const std::size_t length = (capacity + kHugePage - 1) / kHugePage * kHugePage;
      moved = ::mremap(addedBytes_.get(), mapped, length, MREMAP_MAYMOVE);
      if (moved != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
        ::madvise(moved, length, MADV_HUGEPAGE);
#endif
        (void)addedBytes_.release();
        addedBytes_ = {static_cast<char*>(moved), TFileBufferFree{length}};
        addedCapacity_ = length;
      }
    }
    if (moved == MAP_FAILED) {
      auto grown = AllocateFileBuffer(capacity);
      if (addedSize_ > 0) std::memcpy(grown.get(), addedBytes_.get(), addedSize_);
      addedBytes_ = std::move(grown);
      addedCapacity_ = capacity;
    }
  }
  char* at = addedBytes_.get() + addedSize_;
  addedSize_ += size;
  return at;
}

std::size_t TDBFFile::AppendBytes(std::string_view bytes) {
  const std::size_t offset = fileBytesSize_ + addedSize_;
  if (!bytes.empty()) std::memcpy(AddBytes(bytes.size()), bytes.data(), bytes.size());
  return offset;
}

// Room for one more record offset before its bytes are appended, so that the
// append cannot fail halfway. The room grows by doubling: reserving exactly
// one more would copy every offset on every append.
void TDBFFile::ReserveRecordSlot() {
  if (records_.size() < records_.capacity()) return;
  records_.reserve(std::max<std::size_t>(16, 2 * records_.size()));
}

std::string_view TDBFFile::CurrentRecordBytes() const {
  if (current_ == kNoRecord || recordLength_ == 0) return {};
  return {RecordData(current_), static_cast<std::size_t>(recordLength_ - 1)};
}

bool TDBFFile::RecordsAreAscii() const {
  if (recordsAscii_ < 0) {
    const std::size_t from = std::min<std::size_t>(headerLength_, fileBytesSize_);
    recordsAscii_ = AllAscii(fileBytes_.get() + from, fileBytesSize_ - from) &&
                            AllAscii(addedBytes_.get(), addedSize_)
                        ? 1
                        : 0;
  }
  return recordsAscii_ == 1;
}

void TDBFFile::NoteChange() {
  static std::atomic<std::uint64_t> lastVersion{0};
  contentVersion_ = ++lastVersion;
}

void TDBFFile::NoteWrittenBytes(std::string_view bytes) {
  NoteChange();
  if (recordsAscii_ == 1 && !AllAscii(bytes.data(), bytes.size())) recordsAscii_ = 0;
}

void TDBFFile::PumpEvery(int counter) const {
  if (pumpMessages_ && counter % 10 == 0 && rt_.pump) rt_.pump->ProcessMessages();
}

void TDBFFile::RebuildFieldMap() {
  lackedNames_.clear();
  std::size_t size = 16;
  while (size < fields_.size() * 2) size *= 2;
  PlaceFieldSlots(size);
}

void TDBFFile::PlaceFieldSlots(std::size_t size) const {
  fieldSlots_.assign(size, TFieldSlot{});
  const std::size_t mask = size - 1;
  const auto place = [&](const std::string& name, std::int32_t number, const auto& nameOf) {
    const TNameKey key = NameKey(name);
    std::size_t slot = NameKeyHash(key, name.size()) & mask;
    for (; fieldSlots_[slot].Field != -1; slot = (slot + 1) & mask) {
      // The first field of a name wins.
      const TFieldSlot& taken = fieldSlots_[slot];
      if (taken.Size == name.size() && taken.Head == key.Head && taken.Tail == key.Tail &&
          SameName(nameOf(taken.Field), name))
        return;
    }
    fieldSlots_[slot] = {key.Head, key.Tail, static_cast<std::uint32_t>(name.size()), number};
  };
  const auto nameOf = [this](std::int32_t number) -> const std::string& {
    return number >= 0 ? fields_[static_cast<std::size_t>(number)].Name
                       : lackedNames_[static_cast<std::size_t>(-2 - number)];
  };
  for (std::size_t i = 0; i < fields_.size(); ++i) place(fields_[i].Name, static_cast<std::int32_t>(i), nameOf);
  for (std::size_t i = 0; i < lackedNames_.size(); ++i)
    place(lackedNames_[i], -2 - static_cast<std::int32_t>(i), nameOf);
}

std::uint64_t TDBFFile::NextLoadId() {
  static std::atomic<std::uint64_t> next{0};
  return ++next;
}

void TDBFFile::ClearTable() {
  NoteChange();
  loadId_ = NextLoadId();
  fields_.clear();
  fieldSlots_.clear();
  lackedNames_.clear();
  recordsAscii_ = -1;
  records_.clear();
  fileBytes_.reset();
  fileBytesSize_ = 0;
  addedBytes_.reset();
  addedSize_ = 0;
  addedCapacity_ = 0;
  current_ = kNoRecord;
  recNo_ = 0;
  headerLength_ = 0;
  recordLength_ = 0;
  headerBytes_.clear();
  groupIndex_.clear();
}

// ---- opening -------------------------------------------------------------------

TDbfOpenResult TDBFFile::ReadTable(std::string_view fileName) {
  ClearTable();
  cutInRecord_ = 0;
  fileName_ = std::string(fileName);
  groupIndexOn_ = !groupField_.empty();
  codePage_ = TDbfCodePage::Guess;

  // Opened without blocking: a FIFO or device named like a table must not
  // stop the run in open(); anything but a regular file is a read error.
  const int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return TDbfOpenResult::NotFound;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return TDbfOpenResult::ReadError;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size < 32) {
    ::close(fd);
    return size < 12 ? TDbfOpenResult::ReadError : TDbfOpenResult::NotDbf;
  }
  // The whole file in one read: the header, the descriptors and every record.
  std::unique_ptr<char[], TFileBufferFree> bytes;
  try {
    bytes = AllocateFileBuffer(size);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return TDbfOpenResult::NoMemory;
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, bytes.get() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (done != size) return TDbfOpenResult::ReadError;

  const char* p = bytes.get();
  if (IsDbase7Version(static_cast<unsigned char>(p[0]))) return TDbfOpenResult::NotDbf;
  int64_t count = ReadI32(p + 4);
  const int64_t headerLen = ReadU16(p + 8);
  const int64_t recordLen = ReadU16(p + 10);
  const auto fileSize = static_cast<int64_t>(size);

  // The stored record count is trusted when the size agrees with it (with or
  // without the end mark); otherwise it is recounted from the size, allowing
  // up to three bytes of tail.
  bool sizeOk = count >= 0 && (fileSize - headerLen == count * recordLen + 1 ||
                               fileSize - headerLen == count * recordLen);
  if (!sizeOk && fileSize >= headerLen && recordLen > 0) {
    count = (fileSize - headerLen) / recordLen;
    const int64_t rest = fileSize - headerLen - count * recordLen;
    sizeOk = rest >= 0 && rest <= 3;
  }
  const int64_t fieldCount = FieldCountOf(p, headerLen, fileSize);
  // A file that ends before the records its header counts: cut in that record.
  const int64_t stored = ReadI32(p + 4);
  if (!sizeOk && recordLen > 0 && fileSize >= headerLen && stored > 0 && fileSize - headerLen < stored * recordLen)
    cutInRecord_ = static_cast<int>(std::min<int64_t>((fileSize - headerLen) / recordLen + 1, INT32_MAX));
  if (!sizeOk || fieldCount < 0 || recordLen < 1 || recordLen < fieldCount ||
      32 * (fieldCount + 1) > headerLen || count > INT32_MAX)
    return TDbfOpenResult::NotDbf;

  std::vector<TFieldRec> fields;
  try {
    fields.reserve(static_cast<std::size_t>(fieldCount));
    int64_t offset = 0;
    for (int64_t i = 1; i <= fieldCount; ++i) {
      const char* d = p + 32 * i;
      TFieldRec& f = fields.emplace_back();
      std::size_t nameLen = 0;
      while (nameLen < 11 && d[nameLen] != '\0') ++nameLen;
      f.Name.assign(d, nameLen);
      UpperNameInPlace(f.Name);
      f.Type = d[11];
      const auto lenLow = static_cast<unsigned char>(d[16]);
      const auto lenHigh = static_cast<unsigned char>(d[17]);
      if (f.Type == 'C') {
        f.Length = static_cast<uint16_t>(lenLow | (lenHigh << 8));
        f.Decimals = 0;
      } else {
        f.Length = lenLow;
        f.Decimals = lenHigh;
      }
      f.Offset = static_cast<uint16_t>(offset);
      offset += f.Length;
      // Fields must lie inside the record (after its deletion flag).
      if (offset > recordLen - 1) return TDbfOpenResult::NotDbf;
    }
    records_.reserve(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return TDbfOpenResult::NoMemory;
  }

  fields_ = std::move(fields);
  RebuildFieldMap();
  headerLength_ = static_cast<uint16_t>(headerLen);
  recordLength_ = static_cast<uint16_t>(recordLen);
  headerBytes_.assign(p, static_cast<std::size_t>(headerLen));
  // A header that names its code page is believed from the first value on;
  // the guess serves the tables that name none (the declaration program's).
  codePage_ = CodePageOfLanguageByte(static_cast<unsigned char>(p[29]));
  if (codePage_ != TDbfCodePage::Guess) dosCodePage_ = codePage_ == TDbfCodePage::Dos866;
  fileBytes_ = std::move(bytes);
  fileBytesSize_ = size;
  // Record i starts right after its deletion flag, which is skipped: deleted
  // records are read like all others.
  for (int64_t i = 0; i < count; ++i)
    records_.push_back(static_cast<std::size_t>(headerLen + i * recordLen + 1));
  // Records the header counts but the file does not hold are lost (a copy
  // cut short at a record's end, a write that did not end): the table opens
  // with those the file holds, and the log and stderr say so.
  if (stored > count) {
    const std::string line = "Таблица "_w + fileName_ + ": в заголовке записей "_w + std::to_string(stored) +
                             ", в файле "_w + std::to_string(count);
    rt_.WriteLog(line);
    SayOnStderr(line);
  }
  return TDbfOpenResult::Ok;
}

namespace {

// The error box of a failed open.
std::string OpenErrorText(TDbfOpenResult result, const std::string& fileName) {
  switch (result) {
    case TDbfOpenResult::NotFound: return std::string("Файл "_w) + fileName + " не найден"_w;
    case TDbfOpenResult::ReadError: return std::string("Ошибка чтения файла "_w) + fileName;
    case TDbfOpenResult::NoMemory: return "Нехватает памяти"_w;
    case TDbfOpenResult::NotDbf: return fileName + " не DBF-Файл"_w;
    case TDbfOpenResult::Ok: break;
  }
  return {};
}

}  // namespace

std::string TDBFFile::OpenFaultText() const {
  std::string text = OpenErrorText(lastOpen_, fileName_);
  if (lastOpen_ == TDbfOpenResult::NotDbf && cutInRecord_ > 0)
    text += " (файл обрывается в записи "_w + std::to_string(cutInRecord_) + ")";
  return text;
}

void TDBFFile::ReportOpenError(bool showErrors) const {
  if (!showErrors || lastOpen_ == TDbfOpenResult::Ok || !rt_.messages) return;
  rt_.messages->Show(TMsgKind::Error, OpenErrorText(lastOpen_, fileName_), TMsgResult::Ok);
}

// Reads the file; a failure leaves the table empty and shows its error box when asked.
bool TDBFFile::ReadOrReport(std::string_view fileName, bool showErrors) {
  lastOpen_ = ReadTable(fileName);
  if (lastOpen_ == TDbfOpenResult::Ok) return true;
  ClearTable();
  ReportOpenError(showErrors);
  return false;
}

bool TDBFFile::OpenTable(std::string_view fileName, bool showErrors) {
  if (!ReadOrReport(fileName, showErrors)) return false;
  // Each record in turn becomes current and extends the goods-group index.
  if (groupIndexOn_) {
    for (int r = 1; r <= RecordCount() && groupIndexOn_; ++r) {
      GoToRecord(r);
      UpdateGroupIndex();
      PumpEvery(r);
    }
  }
  GoToRecord(1);
  if (records_.empty()) recNo_ = 0;
  return true;
}

namespace {

// The fields of a key in a table; none for a name the table lacks.
using TKeyFields = std::vector<const TFieldRec*>;

TKeyFields FindKeyFields(const TDBFFile& table, const std::vector<std::string>& names) {
  TKeyFields fields;
  fields.reserve(names.size());
  for (const std::string& name : names) fields.push_back(table.FindFieldRec(name));
  return fields;
}

// The key of the current record by fields found once: values joined by "/",
// dates as DDMMYY; empty when a field is missing or there is no current
// record (a value typed as "NOT_FOUND" is a value of the key).
void FormKeyValue(TRuntime& rt, TDBFFile& table, const TKeyFields& fields, std::string& key, std::string& room) {
  key.clear();
  if (table.RecordCount() == 0 || table.RecNo() == 0 || !table.HasCurrentRecord()) return;
  bool whole = true;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) key += '/';
    if (fields[i] == nullptr) {
      whole = false;
      continue;
    }
    const std::string_view value = GetFieldView(rt, table, *fields[i], true, room);
    if (fields[i]->Type == 'D' && !value.empty()) {
      for (const std::size_t from : {0, 3, 8})
        if (from < value.size()) key.append(value.substr(from, 2));
    } else {
      key.append(value);
    }
  }
  if (!whole) key.clear();
}

}  // namespace

bool TDBFFile::OpenLinkedTable(bool showErrors, std::string_view fileName,
                               std::string_view keyFields, bool linksKnown, TRecordLinks& links,
                               int subTable, TDBFFile& mainTable) {
  if (linksKnown || Trim(keyFields).empty()) return OpenTable(fileName, showErrors);
  if (!ReadOrReport(fileName, showErrors)) return false;
  // The main records by key, first of each key: the same answer as searching
  // the main table for every key, without a scan per record.
  // Each key is formed as GetKeyValue forms it, from the key's fields found
  // once per table and read as views into one reused text.
  const std::vector<std::string> names = KeyFieldNames(keyFields);
  const TKeyFields mainFields = FindKeyFields(mainTable, names);
  const TKeyFields ownFields = FindKeyFields(*this, names);
  std::string key, room;
  std::unordered_map<std::string, int> mainByKey;
  for (int r = 1; r <= mainTable.RecordCount(); ++r) {
    if (!mainTable.GoToRecord(r)) continue;
    FormKeyValue(rt_, mainTable, mainFields, key, room);
    if (!key.empty()) mainByKey.emplace(key, r);
  }
  std::string lastLinked;
  for (int a = 1; a <= RecordCount(); ++a) {
    GoToRecord(a);
    UpdateGroupIndex();
    FormKeyValue(rt_, *this, ownFields, key, room);
    if (!key.empty() && key != lastLinked) {
      const auto found = mainByKey.find(key);
      if (found != mainByKey.end()) {
        mainTable.GoToRecord(found->second);
        if (links.Get(found->second, subTable) == 0) links.Set(found->second, subTable, a);
        lastLinked = key;
      }
    }
    PumpEvery(a);
  }
  GoToRecord(1);
  if (records_.empty()) recNo_ = 0;
  return true;
}

// ---- saving ----------------------------------------------------------------------

// The file's header as this table writes it: the signature, today's date, the
// sizes, the field descriptors and whatever else the read header held.
bool TDBFFile::FormHeader(std::string& header) const {
  int year = 0, month = 0, day = 0;
  DecodeDate(rt_.clock.Today(), year, month, day);
  header.push_back('\x03');
  header.push_back(static_cast<char>(year % 100));
  header.push_back(static_cast<char>(month));
  header.push_back(static_cast<char>(day));
  PutI32(header, static_cast<int32_t>(records_.size()));
  PutU16(header, headerLength_);
  PutU16(header, recordLength_);
  header.append(20, '\0');
  // The language-driver byte stays when it names the table's code page.
  if (codePage_ != TDbfCodePage::Guess && headerBytes_.size() > 29) header[29] = headerBytes_[29];
  for (const TFieldRec& f : fields_) {
    std::string name = f.Name.substr(0, 11);
    name.resize(11, '\0');
    header += name;
    header.push_back(f.Type);
    header.append(4, '\0');
    if (f.Type == 'C') {
      header.push_back(static_cast<char>(f.Length & 0xFF));
      header.push_back(static_cast<char>(f.Length >> 8));
    } else {
      header.push_back(static_cast<char>(f.Length & 0xFF));
      header.push_back(static_cast<char>(f.Decimals));
    }
    header.append(14, '\0');
  }
  header.push_back('\x0D');
  if (fields_.size() * 32 + 34 == headerLength_) header.push_back('\0');
  // A header longer than the descriptors need keeps its extra bytes.
  if (header.size() > headerLength_) return false;
  if (header.size() < headerLength_) {
    const std::size_t from = header.size();
    if (headerBytes_.size() >= headerLength_)
      header.append(headerBytes_, from, headerLength_ - from);
    else
      header.append(headerLength_ - from, '\0');
  }
  return true;
}

bool TDBFFile::SaveTable() {
  bool ok = !fileName_.empty() && recordLength_ > 0;
  // A new file renamed over the old one: a failure leaves the old table
  // intact. The records go in pieces of about a megabyte, so that a large
  // table is not copied whole into memory first.
  if (ok) {
    try {
      std::string header;
      ok = FormHeader(header);
      const std::size_t recBytes = recordLength_ - 1u;
      const std::size_t perPiece = std::max<std::size_t>(1, (std::size_t{1} << 20) / recordLength_);
      std::size_t next = 0;
      int counter = 0;
      if (ok) ok = WriteFileAtomic(fileName_, [&](std::string& piece) {
        if (!header.empty()) piece.swap(header);
        const std::size_t end = std::min(records_.size(), next + perPiece);
        piece.reserve(piece.size() + (end - next) * recordLength_ + 1);
        for (; next < end; ++next) {
          piece.push_back(' ');
          piece.append(RecordData(records_[next]), recBytes);
          PumpEvery(++counter);
        }
        if (next < records_.size()) return true;
        piece.push_back('\x1A');
        return false;
      });
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok && rt_.messages) rt_.messages->Show(TMsgKind::Error, "Ошибка записи"_w, TMsgResult::Ok);
  return ok;
}

// ---- records -----------------------------------------------------------------------

bool TDBFFile::GoToRecord(int n) {
  current_ = kNoRecord;
  if (n < 1 || n > RecordCount()) return false;
  current_ = records_[static_cast<std::size_t>(n - 1)];
  recNo_ = n;
  return true;
}

bool TDBFFile::AppendRecord() {
  try {
    const std::size_t len = recordLength_ > 0 ? recordLength_ - 1u : 0u;
    ReserveRecordSlot();
    const std::size_t offset = fileBytesSize_ + addedSize_;
    if (len > 0) std::memset(AddBytes(len), ' ', len);
    records_.push_back(offset);
    current_ = offset;
    recNo_ = RecordCount();
    NoteChange();
    return true;
  } catch (const std::bad_alloc&) {
    if (rt_.messages)
      rt_.messages->Show(TMsgKind::Error, "Не могу добавить запись. Нехватает памяти"_w,
                         TMsgResult::Ok);
    return false;
  }
}

void TDBFFile::DeleteRecord(int position) {
  if (position < 0 || position >= RecordCount()) return;
  records_.erase(records_.begin() + position);
  NoteChange();
  current_ = kNoRecord;
}

void TDBFFile::ExchangeRecords(int first, int second) {
  if (first < 0 || second < 0 || first >= RecordCount() || second >= RecordCount()) return;
  std::swap(records_[static_cast<std::size_t>(first)], records_[static_cast<std::size_t>(second)]);
  NoteChange();
}

bool TDBFFile::CopyRecordFrom(TDBFFile& other) {
  if (other.RecordCount() == 0 || other.current_ == kNoRecord ||
      other.recordLength_ != recordLength_)
    return false;
  // A record of this table is copied first: appending may move its own buffer.
  std::string ownCopy;
  std::string_view bytes = other.CurrentRecordBytes();
  if (&other == this) bytes = ownCopy.assign(bytes);
  NoteWrittenBytes(bytes);
  ReserveRecordSlot();
  const std::size_t offset = AppendBytes(bytes);
  records_.push_back(offset);
  current_ = offset;
  recNo_ = RecordCount();
  UpdateGroupIndex();
  return true;
}

void TDBFFile::CopyRecordTo(TDBFFile& other) { other.CopyRecordFrom(*this); }

std::unique_ptr<TDBFFile> TDBFFile::CloneStructure() const {
  auto clone = std::make_unique<TDBFFile>(rt_, groupField_);
  clone->fileName_ = fileName_;
  clone->headerLength_ = headerLength_;
  clone->recordLength_ = recordLength_;
  clone->headerBytes_ = headerBytes_;
  clone->dosCodePage_ = dosCodePage_;
  clone->codePage_ = codePage_;
  clone->fields_ = fields_;
  clone->RebuildFieldMap();
  return clone;
}

std::unique_ptr<TDBFFile> TDBFFile::ExtractRecordsByKey(std::string_view keyFields,
                                                        std::string_view keyValue) {
  auto clone = CloneStructure();
  for (int r = 1; r <= RecordCount(); ++r) {
    if (!GoToRecord(r)) continue;
    if (GetKeyValue(keyFields) == keyValue) clone->CopyRecordFrom(*this);
    PumpEvery(r);
  }
  clone->GoToRecord(1);
  return clone;
}

// ---- fields and values ----------------------------------------------------------------

std::int32_t TDBFFile::SlotOf(std::string_view name, std::size_t& slot) const {
  const TNameKey key = NameKey(name);
  const std::size_t mask = fieldSlots_.size() - 1;
  for (slot = NameKeyHash(key, name.size()) & mask;; slot = (slot + 1) & mask) {
    const TFieldSlot& s = fieldSlots_[slot];
    if (s.Field == -1) return -1;
    if (s.Head != key.Head || s.Size != name.size() || s.Tail != key.Tail) continue;
    // Longer names than sixteen bytes compare their rest.
    if (name.size() <= 16) return s.Field;
    const std::string& known = s.Field >= 0 ? fields_[static_cast<std::size_t>(s.Field)].Name
                                            : lackedNames_[static_cast<std::size_t>(-2 - s.Field)];
    if (SameRest(known, name)) return s.Field;
  }
}

const TFieldRec* TDBFFile::FindFieldRec(std::string_view name) const {
  if (fieldSlots_.empty()) return nullptr;
  std::size_t slot = 0;
  const std::int32_t number = SlotOf(name, slot);
  return number >= 0 ? &fields_[static_cast<std::size_t>(number)] : nullptr;
}

const TFieldRec* TDBFFile::FindFieldToRead(std::string_view name) const {
  if (fieldSlots_.empty()) return nullptr;
  std::size_t slot = 0;
  const std::int32_t number = SlotOf(name, slot);
  if (number >= 0) return &fields_[static_cast<std::size_t>(number)];
  if (number == -1 && !name.empty()) [[unlikely]] {
    // A name asked for the first time: it takes the empty slot the search
    // ended at, the slots grown first to keep half of them empty.
    lackedNames_.emplace_back(name);
    const auto lacking = -1 - static_cast<std::int32_t>(lackedNames_.size());
    if ((fields_.size() + lackedNames_.size()) * 2 > fieldSlots_.size()) {
      PlaceFieldSlots(fieldSlots_.size() * 2);
    } else {
      const TNameKey key = NameKey(name);
      fieldSlots_[slot] = {key.Head, key.Tail, static_cast<std::uint32_t>(name.size()), lacking};
    }
  }
  return nullptr;
}

char TDBFFile::GetFieldType(std::string_view name) const {
  const TFieldRec* f = FindFieldRec(name);
  return f ? f->Type : '?';
}

uint16_t TDBFFile::GetFieldSize(std::string_view name, bool decimals) const {
  const TFieldRec* f = FindFieldRec(name);
  if (!f) return 0;
  return decimals ? f->Decimals : f->Length;
}

std::string TDBFFile::GetFieldText(std::string_view name, bool upperCase) {
  const TFieldRec* f = FindFieldToRead(name);
  if (records_.empty() || recNo_ == 0) return kNotFound;
  if (!f) return {};
  return GetFieldText(*f, upperCase);
}

std::string TDBFFile::GetFieldTextOrNotFound(std::string_view name, bool upperCase) {
  if (records_.empty() || recNo_ == 0) return kNotFound;
  const TFieldRec* f = FindFieldRec(name);
  if (!f) return kNotFound;
  return GetFieldText(*f, upperCase);
}

namespace {

// A word of a text is plain ASCII and, with upperCase, holds no lower-case
// letter.
inline bool IsPlainWord(std::uint64_t w, bool upperCase) {
  if (w & kHighBits) return false;
  return !upperCase || LowerLetters(w) == 0;
}

}  // namespace

// Eight bytes at a time, the last eight (or four) overlapping those before.
bool IsPlainText(std::string_view s, bool upperCase) {
  const char* p = s.data();
  const std::size_t n = s.size();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (!IsPlainWord(Load64(p + i), upperCase)) return false;
    return IsPlainWord(Load64(p + n - 8), upperCase);
  }
  if (n >= 4) return IsPlainWord(Load32(p), upperCase) && IsPlainWord(Load32(p + n - 4), upperCase);
  for (std::size_t i = 0; i < n; ++i)
    if (!IsPlainWord(static_cast<unsigned char>(p[i]), upperCase)) return false;
  return true;
}

namespace {

// The stored bytes of a field of a record's bytes, at most 255.
std::string_view RawValue(std::string_view record, const TFieldRec& f) {
  if (f.Offset >= record.size()) return {};
  return record.substr(f.Offset, std::min<std::size_t>(f.Length, kMaxValueLength));
}

// The crash report names the last field read from the table under check.
// The name is copied over the last one in place (most are a few letters):
// a longer one gains its extra bytes first, a shorter one is cut.
inline void NoteFieldRead(TRuntime& rt, const TDBFFile& table, const TFieldRec& f) {
  const TDBFFile* underCheck = rt.CheckState.CurrentTable;
  if (underCheck != &table && (!underCheck || underCheck->FileName() != table.FileName())) return;
  NoteLastFieldName(rt.CheckState.LastField, f.Name);
}

}  // namespace

std::string TDBFFile::GetFieldText(const TFieldRec& f, bool upperCase) {
  if (records_.empty() || recNo_ == 0 || current_ == kNoRecord) return kNotFound;
  NoteFieldRead(rt_, *this, f);
  const std::string_view raw = RawValue(CurrentRecordBytes(), f);
  if (!dosCodePage_ && codePage_ == TDbfCodePage::Guess && !RecordsAreAscii() && LooksLikeDos(raw))
    dosCodePage_ = true;

  std::string text = ValueText(f, TrimmedViewInLine(raw));
  if (dosCodePage_) OemToAnsiInPlace(text);
  if (upperCase) AnsiUpperCaseInPlace(text);
  return text;
}

namespace {

// The view of a field of the current record's bytes when the stored bytes
// are its text (a date formed in room); empty data() otherwise.
std::string_view StoredValueView(const TDBFFile& table, std::string_view record, const TFieldRec& f, bool upperCase,
                                 std::string& room) {
  // Plain ASCII trimmed means plain ASCII stored (only blanks and control
  // characters are cut): no code page guess, conversion or upper-casing
  // changes it.
  const std::string_view raw = RawValue(record, f);
  const std::string_view trimmed = TrimmedViewInLine(raw);
  if (IsPlainText(trimmed, upperCase)) {
    if (f.Type == 'N' && !dbfvalues::IsRoundedForm(trimmed, f.Decimals)) return {};
    if (f.Type != 'D') return trimmed.data() ? trimmed : std::string_view("", 0);
    // A date is turned into DD.MM.YYYY from the same bytes (in place of
    // the room's text: its storage is kept).
    AssignDateText(trimmed, room);
    return room;
  }
  // A text with letters of the Windows code page (or, with upperCase,
  // lower-case ones): stored as it is read while the table is not read as
  // DOS text and this value does not make the guess take it for DOS text
  // (GetFieldText's own test, on the same bytes); upper-cased in room.
  if (f.Type == 'N' || f.Type == 'D' || table.IsDosCodePage()) return {};
  // (The blanks and control characters trimmed off count for neither code page.)
  if (table.CodePage() == TDbfCodePage::Guess && LooksLikeDos(trimmed)) return {};
  if (!upperCase) return trimmed;
  room.assign(trimmed);
  AnsiUpperCaseInPlace(room);
  return room;
}

// The table has a current record to read a value of.
bool HasRecordToRead(const TDBFFile& table) {
  return table.RecordCount() > 0 && table.RecNo() != 0 && table.HasCurrentRecord();
}

// StoredValueView of the table's current record.
std::string_view StoredFieldView(TDBFFile& table, const TFieldRec& f, bool upperCase, std::string& room) {
  if (!HasRecordToRead(table)) return {};
  return StoredValueView(table, table.CurrentRecordBytes(), f, upperCase, room);
}

}  // namespace


namespace {

// The usual field read as is: a field of the current record (not a date)
// whose trimmed bytes are its text, as StoredValueView finds it (with
// upperCase, plain ASCII without a lower-case letter; Windows letters only
// without upperCase); empty data() otherwise. Trims and tests the bytes
// eight at a time.
[[gnu::always_inline]] inline std::string_view StoredTextView(const TDBFFile& table, const TFieldRec& f,
                                                              bool upperCase) {
  // (A current record is one of the table's records, made current by its
  // number: the test of HasRecordToRead in one.)
  if (f.Type == 'D' || !table.HasCurrentRecord()) return {};
  const std::string_view record = table.CurrentRecordBytes();
  if (f.Offset >= record.size()) return {};
  const char* p = record.data() + f.Offset;
  const std::size_t n = std::min<std::size_t>({f.Length, kMaxValueLength, record.size() - f.Offset});
  const std::string_view trimmed = TrimmedViewInLine(std::string_view(p, n));
  const std::size_t b = static_cast<std::size_t>(trimmed.data() - p), e = b + trimmed.size();
  // (Shorter than eight bytes: its first and last four, two or one bytes.)
  std::uint64_t high = 0;
  const std::size_t size = e - b;
  if (size >= 8) {
    for (std::size_t i = b; i + 8 < e; i += 8) high |= Load64(p + i);
    high |= Load64(p + e - 8);
  } else if (size >= 4) {
    high = Load32(p + b) | Load32(p + e - 4);
  } else if (size >= 2) {
    high = Load16(p + b) | Load16(p + e - 2);
  } else if (size == 1) {
    high = static_cast<unsigned char>(p[b]);
  }
  // A number as the rounding writes it (no letter for upper-casing).
  if (f.Type == 'N')
    return (high & kHighBits) == 0 && dbfvalues::IsRoundedForm(trimmed, f.Decimals) ? trimmed : std::string_view();
  if ((high & kHighBits) == 0) {
    if (!upperCase) return trimmed;
    // Upper-cased: no lower-case letter, tested word by word (not on the
    // words joined, where two bytes could pass for a letter or hide one).
    std::uint64_t lower = 0;
    if (size >= 8) {
      for (std::size_t i = b; i + 8 < e; i += 8) lower |= LowerLetters(Load64(p + i));
      lower |= LowerLetters(Load64(p + e - 8));
    } else if (size >= 4) {
      lower = LowerLetters(Load32(p + b)) | LowerLetters(Load32(p + e - 4));
    } else if (size >= 2) {
      lower = LowerLetters(Load16(p + b)) | LowerLetters(Load16(p + e - 2));
    } else {
      lower = LowerLetters(high);
    }
    return lower == 0 ? trimmed : std::string_view();
  }
  // Windows letters: as StoredValueView reads them (a text without a byte
  // that counts as a DOS letter, the usual one, is no DOS text); upper-cased
  // they are formed in the room.
  if (upperCase) return {};
  if (table.IsDosCodePage() ||
      (table.CodePage() == TDbfCodePage::Guess && HasDosLetterByte(trimmed) && LooksLikeDos(trimmed)))
    return {};
  return trimmed;
}

}  // namespace

namespace {

// GetFieldView past the usual read: a date, an upper-cased text or a value
// formed as GetFieldText forms it (kept out of the usual read's way).
[[gnu::noinline]] std::string_view FormedFieldView(TRuntime& rt, TDBFFile& table, const TFieldRec& f, bool upperCase,
                                                   std::string& room) {
  const std::string_view stored = StoredFieldView(table, f, upperCase, room);
  if (stored.data()) {
    NoteFieldRead(rt, table, f);
    return stored;
  }
  room = table.GetFieldText(f, upperCase);
  return room;
}

}  // namespace

std::string_view GetFieldView(TRuntime& rt, TDBFFile& table, const TFieldRec& f, bool upperCase,
                              std::string& room) {
  if (const std::string_view text = StoredTextView(table, f, upperCase); text.data()) {
    NoteFieldRead(rt, table, f);
    return text;
  }
  return FormedFieldView(rt, table, f, upperCase, room);
}

std::string_view GetFieldView(TDBFFile& table, const TFieldRec& f, bool upperCase, std::string& room) {
  if (const std::string_view text = StoredTextView(table, f, upperCase); text.data()) return text;
  const std::string_view stored = StoredFieldView(table, f, upperCase, room);
  if (stored.data()) return stored;
  room = table.GetFieldText(f, upperCase);
  return room;
}

TFieldViews::TFieldViews(TDBFFile& table, std::initializer_list<std::string_view> names)
    : table_(table), views_(names.size(), kNotFound), rooms_(names.size()) {
  fields_.reserve(names.size());
  for (const std::string_view name : names) fields_.push_back(table.FindFieldToRead(name));
}

bool TFieldViews::Read(TRuntime& rt, bool upperCase) {
  if (!HasRecordToRead(table_)) {
    views_.assign(fields_.size(), kNotFound);
    return false;
  }
  const std::string_view record = table_.CurrentRecordBytes();
  const TFieldRec* last = nullptr;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const TFieldRec* f = fields_[i];
    if (!f) {
      views_[i] = {};  // a field the table lacks reads as blank
      continue;
    }
    last = f;
    std::string& room = rooms_[i];
    const std::string_view stored = StoredValueView(table_, record, *f, upperCase, room);
    if (stored.data()) {
      views_[i] = stored;
    } else {
      // The text notes the field and may settle the code page guess, as it
      // does when read alone.
      room = table_.GetFieldText(*f, upperCase);
      views_[i] = room;
    }
  }
  if (last) NoteFieldRead(rt, table_, *last);
  return true;
}

std::string TDBFFile::FieldTextForm(const TFieldRec& field, std::string_view value) {
  std::string v = AnsiUpperCase(Trim(value));
  if (field.Type == 'D') {
    if (v.size() == 10) {
      v = v.substr(6, 4) + v.substr(3, 2) + v.substr(0, 2);
    } else if (v.size() == 8) {
      // Two-digit years below 90 are this century's, from 90 the last one's.
      const std::string yy = v.substr(6, 2);
      v = (yy < "90" ? "20" : "19") + yy + v.substr(3, 2) + v.substr(0, 2);
    } else {
      v.clear();
    }
  } else if (field.Type == 'N' && field.Decimals > 0) {
    v = dbfvalues::RoundValueText(v, field.Decimals);
  }
  return v;
}

void TDBFFile::SetFieldText(std::string_view name, std::string_view value) {
  if (AnsiSameText(Trim(value), kNotFound)) return;
  const TFieldRec* f = FindFieldRec(Trim(name));
  if (!f || current_ == kNoRecord) return;
  std::string v = FieldTextForm(*f, value);
  const std::size_t recBytes = recordLength_ - 1u;
  if (f->Offset >= recBytes) return;
  const std::size_t len = std::min<std::size_t>(f->Length, recBytes - f->Offset);
  v.resize(len, ' ');
  if (dosCodePage_) v = AnsiToOemText(v);
  NoteWrittenBytes(std::string_view(v.data(), len));
  std::memcpy(RecordData(current_) + f->Offset, v.data(), len);
}

bool TDBFFile::SetFieldValue(const TFieldRec& f, std::string_view value) {
  if (current_ == kNoRecord) return false;
  const std::size_t recBytes = recordLength_ - 1u;
  if (f.Offset >= recBytes) return false;
  const std::size_t len = std::min<std::size_t>(f.Length, recBytes - f.Offset);
  std::string v = Trim(value);
  if (!v.empty()) {
    switch (f.Type) {
      case 'D':
        if (v.size() == 10 && v[2] == '.' && v[5] == '.') v = v.substr(6, 4) + v.substr(3, 2) + v.substr(0, 2);
        if (v.size() != 8 || v.find_first_not_of("0123456789") != std::string::npos) return false;
        break;
      case 'N':
      case 'F': {
        double number = 0;
        if (!TryTextToFloatEitherSeparator(v, number)) return false;
        v = dbfvalues::RoundValueText(v, f.Decimals);
        if (v.size() > len) return false;
        v.insert(0, len - v.size(), ' ');  // numbers stand to the right
        break;
      }
      case 'L': {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
        v = c == 'T' || c == 'Y' ? "T" : "F";
        break;
      }
      default:
        if (v.size() > len) return false;  // texts keep their case
        break;
    }
  }
  v.resize(len, ' ');
  if (dosCodePage_) v = AnsiToOemText(v);
  NoteWrittenBytes(std::string_view(v.data(), len));
  std::memcpy(RecordData(current_) + f.Offset, v.data(), len);
  NoteChange();
  return true;
}

std::string TDBFFile::GetKeyValue(std::string_view keyFields) {
  std::string key, room;
  FormKeyValue(rt_, *this, FindKeyFields(*this, KeyFieldNames(keyFields)), key, room);
  return key;
}

std::string TDBFFile::GetJoinedFields(bool rawDates, std::string_view fields, char separator) {
  const std::vector<std::string> names = KeyFieldNames(fields);
  if (names.empty() || records_.empty() || recNo_ == 0 || current_ == kNoRecord) return "";
  // A field the table lacks empties the whole text; a value is joined as it
  // reads, "NOT_FOUND" too.
  std::string result;
  for (const std::string& name : names) {
    const TFieldRec* f = FindFieldRec(name);
    if (!f) return "";
    std::string value = GetFieldText(*f, true);
    if (!rawDates && f->Type == 'D') value = DateTextToYmd(value);
    result = Trim(result + separator + value);
  }
  return Trim(result);
}

// ---- goods groups --------------------------------------------------------------------

void TDBFFile::UpdateGroupIndex() {
  if (!groupIndexOn_) return;
  auto switchOff = [this] {
    groupIndexOn_ = false;
    groupIndex_.clear();
    groupIndex_.shrink_to_fit();
  };
  if (groupField_.empty() || !HasField(groupField_)) return switchOff();
  const long long group = StrToIntDef(GetFieldText(groupField_, true), 0);
  if (group <= 0) return switchOff();
  const auto entries = static_cast<long long>(groupIndex_.size());
  if (group > entries) {
    const long long cap = std::max<long long>(kMinGroupEntries, kGroupEntriesPerRecord * RecordCount());
    if (group - entries > kMaxGroupGap || group > cap) return switchOff();
    groupIndex_.resize(static_cast<std::size_t>(group), {0, 0});
    groupIndex_.back() = {recNo_, recNo_};
  } else if (group == entries) {
    groupIndex_.back().second = recNo_;
  } else {
    switchOff();
  }
}

int TDBFFile::FirstRecordOfGroup(int group) const {
  if (groupIndexOn_ && group >= 1 && group <= static_cast<int>(groupIndex_.size()))
    return groupIndex_[static_cast<std::size_t>(group - 1)].first;
  return 1;
}

int TDBFFile::LastRecordOfGroup(int group) const {
  if (groupIndexOn_ && group >= 1 && group <= static_cast<int>(groupIndex_.size()))
    return groupIndex_[static_cast<std::size_t>(group - 1)].second;
  return RecordCount();
}

bool TDBFFile::LocateKey(std::string_view keyFields, std::string_view key) {
  int first = 1, last = RecordCount();
  const std::vector<std::string> names = KeyFieldNames(keyFields);
  for (std::size_t p = 0; p < names.size(); ++p) {
    if (!SameText(names[p], groupField_)) continue;
    const std::vector<std::string> parts = SplitText(key, "/");
    const long long group = p < parts.size() ? StrToIntDef(parts[p], 0) : 0;
    const int g = group > INT32_MAX ? 0 : static_cast<int>(group);
    first = FirstRecordOfGroup(g);
    last = LastRecordOfGroup(g);
    break;
  }
  for (int r = first; r <= last; ++r) {
    PumpEvery(r);
    if (!GoToRecord(r)) continue;
    if (GetKeyValue(keyFields) == key) return true;
  }
  return false;
}

}  // namespace ferian
