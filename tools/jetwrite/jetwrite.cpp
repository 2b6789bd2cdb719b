/*
 * Builds a complete Jet 4 database as a byte string from table descriptions, and separately parses
 * the text form of such descriptions. ParseJetDescription yields TJetTable values;
 * BuildJetDatabase and WriteJetDatabase hand such values to TBuilder, which lays them out as
 * 4096-byte pages. The pages sit in one vector and refer to each other by position, so the order
 * of allocation decides the page numbers. User tables are written first, then the catalogue that
 * lists their definition pages, and the usage maps last, once every table has registered its
 * pages. Invalid input is reported by throwing EJetWriteError.
 */
#include "tools/jetwrite/jetwrite.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/files/fileio.h"
#include "core/text/text.h"

namespace ferian::jet {

namespace {

constexpr int kPageSize = 4096;
// Data pages: type, 1, free space, owner page, 4 unknown bytes, row count, row offsets.
constexpr int kRowCountOffset = 12;
// The row offsets start right after the two-byte row count at 12, hence 14.
constexpr int kDataHeader = 14;
// A memo is kept in its row up to this many bytes; longer ones go to long-value pages.
constexpr int kInlineMemoMax = 1024;
// A row must leave room for the page header and its offset.
constexpr int kMaxRowSize = kPageSize - kDataHeader - 2;
// Bits of a usage map row (type, first page, bitmap) of 64 bytes.
constexpr int kMapBytes = 64;
// Five bytes go to the type and the first page number, which leaves 59 * 8 = 472 pages per map.
// AddMaps refuses a table with more data pages than that.
constexpr int kMapPages = (kMapBytes - 5) * 8;
// Index entries of a leaf page begin here.
constexpr int kLeafEntriesStart = 0x1e0;

// Column type codes of the format.
enum : std::uint8_t { kColLong = 0x04, kColDouble = 0x07, kColDate = 0x08, kColText = 0x0A, kColOle = 0x0B, kColMemo = 0x0C };

using TPage = std::array<unsigned char, kPageSize>;
using TBytes = std::vector<unsigned char>;

// Put16 and Put32 overwrite bytes that already exist, low byte first whatever the host's byte
// order; bits above the width are dropped. The caller must have sized the buffer. Put32 of 0x0419
// gives 19 04 00 00.
void Put16(unsigned char* at, unsigned value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}
void Put32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}
// The Append pair grows the buffer instead, which can move its storage, so a pointer into it must
// not be kept across a call.
void Append16(TBytes& out, unsigned value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}
void Append32(TBytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

// A Windows-1251 text as UCS-2 (little-endian).
TBytes Ucs2(std::string_view text) {
  // Each input byte becomes exactly two output bytes, so a length in characters doubles into a
  // length in bytes. Byte 0xC0 is U+0410 and comes out as 10 04.
  TBytes out;
  out.reserve(text.size() * 2);
  for (char c : text) Append16(out, static_cast<unsigned>(Win1251ToCodePoint(static_cast<unsigned char>(c))));
  return out;
}

// RC4 over the bytes (the scrambled block of the database page).
void Rc4(const unsigned char* key, std::size_t keyLength, unsigned char* data, std::size_t length) {
  // The cipher is its own inverse: a second run with the same key over the scrambled bytes
  // restores them. keyLength must not be zero, since it is the divisor of the key index.
  std::array<unsigned char, 256> s{};
  for (int i = 0; i < 256; ++i) s[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  unsigned j = 0;
  for (unsigned i = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % keyLength]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  unsigned a = 0, b = 0;
  for (std::size_t k = 0; k < length; ++k) {
    a = (a + 1) & 0xFF;
    b = (b + s[a]) & 0xFF;
    std::swap(s[a], s[b]);
    data[k] ^= s[(s[a] + s[b]) & 0xFF];
  }
}

// Days since 1970-01-01 in the Gregorian calendar. Years are counted from March, so the leap day
// falls at the end of a year and January and February belong to the year before. For 2024-01-01: y
// = 2023, era 5, yoe 23, doy 306, doe 8706, and 5 * 146097 + 8706 - 719468 = 19723.
long long DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<long long>(era) * 146097 + static_cast<long long>(doe) - 719468;
}

// Reads exactly the given number of digits, with no sign or blanks. pos moves only on success, but
// value may hold a partial number after a failure, so callers must not use it then.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t digits, int& value) {
  if (pos + digits > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += digits;
  return true;
}

// A column as the definition page describes it.
struct TColumnLayout {
  std::string Name;
  std::uint8_t Type = kColText;
  int Bytes = 0;  // fixed size, or the largest text in bytes (0 for memo and OLE)
  bool Fixed = false;
  // Position in the table; it also selects the column's entry in the values given to BuildRow and
  // its bit in the null mask.
  int Number = 0;
  // Position among the variable-length columns only; it has no meaning when Fixed is set.
  int VarIndex = 0;
  // Counted from the start of the fixed area, which begins at byte 2 of the row, after the column
  // count.
  int FixedOffset = 0;
};

// Shared by BuildRow and WriteDefinition, so the rows and the definition page agree on where each
// column lies.
struct TTableLayout {
  std::vector<TColumnLayout> Columns;
  int VarCount = 0;
  int FixedSize = 0;
};

// Both vectors run in parallel, one entry per column; the length is read for text columns alone.
// Fixed columns are packed without gaps: Long, Text, Double gives offsets 0 and 4 for the fixed
// ones, FixedSize 12 and VarIndex 0 for the text.
TTableLayout MakeLayout(const std::vector<std::pair<std::string, std::uint8_t>>& columns,
                        const std::vector<int>& textLengths) {
  TTableLayout layout;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    TColumnLayout c;
    c.Name = columns[i].first;
    c.Type = columns[i].second;
    c.Number = static_cast<int>(i);
    switch (c.Type) {
      case kColLong: c.Bytes = 4; c.Fixed = true; break;
      case kColDouble:
      case kColDate: c.Bytes = 8; c.Fixed = true; break;
      case kColText: c.Bytes = 2 * textLengths[i]; break;
      default: c.Bytes = 0; break;
    }
    if (c.Fixed) {
      c.FixedOffset = layout.FixedSize;
      layout.FixedSize += c.Bytes;
    } else {
      c.VarIndex = layout.VarCount++;
    }
    layout.Columns.push_back(std::move(c));
  }
  return layout;
}

// One row in the Jet 4 layout: column count, fixed area, variable data, end
// of data, the variable columns' offsets (last first), their count, the
// null mask (a set bit: not NULL).
TBytes BuildRow(const TTableLayout& layout, const std::vector<std::optional<TBytes>>& values) {
  // values is indexed by column number and needs an entry for every column. With one Long and one
  // Text holding "ab", the row is 2 bytes of count, 4 fixed, 4 of text at offset 6, end of data
  // 10, offset 6, variable count 1 and mask 0x03: 17 bytes in all.
  const std::size_t count = layout.Columns.size();
  TBytes row;
  Append16(row, static_cast<unsigned>(count));
  // The fixed area is zeroed and has full size even for NULLs, so the variable data starts at the
  // same offset in each row of a table.
  row.resize(2 + static_cast<std::size_t>(layout.FixedSize), 0);
  for (const TColumnLayout& c : layout.Columns) {
    const auto& value = values[static_cast<std::size_t>(c.Number)];
    if (c.Fixed && value) std::copy(value->begin(), value->end(), row.begin() + 2 + c.FixedOffset);
  }
  if (layout.VarCount > 0) {
    std::vector<unsigned> offsets(static_cast<std::size_t>(layout.VarCount), 0);
    for (const TColumnLayout& c : layout.Columns) {
      if (c.Fixed) continue;
      // The offset is noted even for a NULL, which then spans no bytes. An empty text looks the
      // same here; only the null mask tells the two apart.
      offsets[static_cast<std::size_t>(c.VarIndex)] = static_cast<unsigned>(row.size());
      const auto& value = values[static_cast<std::size_t>(c.Number)];
      if (value) row.insert(row.end(), value->begin(), value->end());
    }
    Append16(row, static_cast<unsigned>(row.size()));
    for (std::size_t i = offsets.size(); i > 0; --i) Append16(row, offsets[i - 1]);
    Append16(row, static_cast<unsigned>(layout.VarCount));
  }
  TBytes mask((count + 7) / 8, 0);
  // Bit n % 8 of byte n / 8 stands for column n, so column 9 is bit 1 of the second byte.
  for (const TColumnLayout& c : layout.Columns)
    if (values[static_cast<std::size_t>(c.Number)])
      mask[static_cast<std::size_t>(c.Number) / 8] |= static_cast<unsigned char>(1u << (c.Number % 8));
  row.insert(row.end(), mask.begin(), mask.end());
  return row;
}

// Holds one database while it is built. Both members only gather content as tables are added, so
// each database needs a fresh builder.
class TBuilder {
 public:
  std::string Build(const std::vector<TJetTable>& tables) {
    // All usage maps must fit on page 1. With MSysObjects, 29 tables make 60 map rows of 64 bytes
    // plus a 2-byte offset each: 14 + 60 * 66 = 3974 bytes. One more table would need 14 + 62 * 66
    // = 4106, beyond the page.
    if (tables.size() > 29) throw EJetWriteError("jetwrite: at most 29 tables");
    for (std::size_t i = 0; i < tables.size(); ++i)
      for (std::size_t k = 0; k < i; ++k)
        if (AnsiSameText(tables[i].Name, tables[k].Name))
          throw EJetWriteError("jetwrite: table " + tables[i].Name + " twice");
    // Pages 0, 1 and 2 are reserved for the database page, the usage maps and the definition of
    // MSysObjects, because other pages point to 1 and 2 by fixed number. User tables start at page
    // 3.
    pages_.resize(3);
    WriteDatabasePage();
    std::vector<std::pair<std::string, std::uint32_t>> catalogue;
    for (std::size_t t = 0; t < tables.size(); ++t) {
      // Map index 0 belongs to MSysObjects, so user tables count from 1.
      const int tdef = WriteUserTable(tables[t], static_cast<int>(t) + 1);
      catalogue.emplace_back(tables[t].Name, static_cast<std::uint32_t>(tdef));
    }
    // Runs after the user tables because each catalogue row carries the number of a definition
    // page. It also registers the maps of MSysObjects, so WriteMapPage has to follow it.
    WriteCatalogue(catalogue);
    WriteMapPage();
    std::string bytes;
    bytes.reserve(pages_.size() * kPageSize);
    // Pages are joined in vector order, so page n starts at byte n * 4096 of the file.
    for (const TPage& page : pages_) bytes.append(reinterpret_cast<const char*>(page.data()), kPageSize);
    return bytes;
  }

 private:
  // Callers get a number, not a reference: appending may move the vector's storage, so a TPage
  // reference taken before this call must not be used after it.
  int NewPage() {
    pages_.emplace_back();
    pages_.back().fill(0);
    return static_cast<int>(pages_.size()) - 1;
  }

  void WriteDatabasePage() {
    TPage& p = pages_[0];
    p.fill(0);
    p[1] = 0x01;
    // Copies the 15 letters without the terminator; the zero after them comes from the fill.
    std::memcpy(&p[4], "Standard Jet DB", 15);
    p[0x14] = 0x01;  // Jet 4
    // The block from 0x18 is kept scrambled with a fixed RC4 key.
    Put16(&p[0x3C], 1251);    // code page
    Put32(&p[0x3E], 0);       // database key: the pages are not encrypted
    Put32(&p[0x6E], 0x0419);  // sort order: Russian
    // The literal is a valid date, so the result is not checked. Being constant, it lets the same
    // tables produce the same bytes on every run.
    double created = 0;
    JetDateValue("2024-01-01", created);
    std::memcpy(&p[0x72], &created, 8);
    const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    // Must stay last: the 128 bytes from 0x18 to 0x97 contain the code page, database key, sort
    // order and creation date set above. A field written into that range afterwards would be
    // stored in plain form and come out garbled when a reader unscrambles the block.
    Rc4(key, 4, &p[0x18], 128);
  }

  // Two usage maps per table (pages owned, pages with free space) as rows of page 1.
  void AddMaps(int tableIndex, int firstPage, int pageCount) {
    // The bitmap is relative to firstPage and the count covers one unbroken run, so the table's
    // data pages must be consecutive. Three pages from page 5 store 5 as the first page and 0x07
    // as the first bitmap byte.
    if (pageCount > kMapPages) throw EJetWriteError("jetwrite: a table beyond " + std::to_string(kMapPages) + " pages");
    TBytes used(kMapBytes, 0);
    Put32(&used[1], static_cast<std::uint32_t>(pageCount > 0 ? firstPage : 0));
    for (int i = 0; i < pageCount; ++i) used[5 + static_cast<std::size_t>(i) / 8] |= static_cast<unsigned char>(1u << (i % 8));
    // This map names the same first page but sets no bits, so it lists no page as having free
    // space.
    TBytes freeMap(kMapBytes, 0);
    Put32(&freeMap[1], static_cast<std::uint32_t>(pageCount > 0 ? firstPage : 0));
    const std::size_t row = static_cast<std::size_t>(tableIndex) * 2;
    // Tables register out of order, since index 0 comes last; the vector grows to the highest
    // index seen and the rows of MSysObjects stay empty until WriteCatalogue fills them.
    if (mapRows_.size() < row + 2) mapRows_.resize(row + 2);
    mapRows_[row] = std::move(used);
    mapRows_[row + 1] = std::move(freeMap);
  }

  static std::uint32_t MapPointer(int tableIndex, int which) {
    // A pointer holds the page number above the low byte and the row number in it. Table 3, second
    // map, is row 7 of page 1: 0x107. WriteMapPage keeps the rows in the same order, two per
    // table.
    return (1u << 8) | static_cast<std::uint32_t>(tableIndex * 2 + which);
  }

  void WriteMapPage() {
    TPage& p = pages_[1];
    p.fill(0);
    FillRows(p, 0, mapRows_);
  }

  // Rows stored from the end of the page; the caller made sure they fit.
  static void FillRows(TPage& p, std::uint32_t owner, const std::vector<TBytes>& rows) {
    // Offsets grow forward from the header while rows grow back from the page end. Two rows of 64
    // bytes start at 4032 and 3968; the header then ends at 18, which leaves 3950 bytes free. The
    // page must come in zeroed, as only the used bytes are written.
    p[0] = 0x01;
    p[1] = 0x01;
    Put32(&p[4], owner);
    int end = kPageSize;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      end -= static_cast<int>(rows[i].size());
      std::copy(rows[i].begin(), rows[i].end(), p.begin() + end);
      Put16(&p[static_cast<std::size_t>(kDataHeader) + 2 * i], static_cast<unsigned>(end));
    }
    Put16(&p[kRowCountOffset], static_cast<unsigned>(rows.size()));
    const int headerEnd = kDataHeader + 2 * static_cast<int>(rows.size());
    Put16(&p[2], static_cast<unsigned>(end - headerEnd));
  }

  // Data pages of one table, consecutive; returns the first page (0 without rows).
  std::pair<int, int> WriteDataPages(int tdef, const std::vector<TBytes>& rows) {
    // Zero can mean "no page yet" because page 0 is always the database page. Nothing else
    // allocates pages while this runs, which is what makes the run consecutive.
    int first = 0, count = 0;
    std::vector<TBytes> pending;
    int used = kDataHeader;
    // Writes the collected rows to a new page and restarts the count. It does nothing when no rows
    // are pending, so a table without rows gets no data page.
    const auto flush = [&] {
      if (pending.empty()) return;
      const int page = NewPage();
      if (first == 0) first = page;
      ++count;
      FillRows(pages_[static_cast<std::size_t>(page)], static_cast<std::uint32_t>(tdef), pending);
      pending.clear();
      used = kDataHeader;
    };
    for (const TBytes& row : rows) {
      const int need = static_cast<int>(row.size()) + 2;
      // used mirrors the space FillRows will take: the header, then each row and its 2-byte
      // offset. A row of kMaxRowSize, 4080 bytes, just fits an empty page: 14 + 4080 + 2 = 4096. A
      // longer row would not fit even after a flush, so callers must keep to that limit.
      if (used + need > kPageSize || pending.size() >= 500) flush();
      pending.push_back(row);
      used += need;
    }
    flush();
    return {first, count};
  }

  // A memo's 12-byte field: in the row, on one long-value page or on a chain of them.
  TBytes MemoField(const TBytes& data, bool inlineAllowed) {
    // The top bits of the first word tell the forms apart: 0x80000000 for data following in the
    // row, 0x40000000 for a single page, neither for a chain. For the latter two the second word
    // points to row 0 of the first page. Long-value pages are allocated here, so this must run
    // before WriteDataPages starts the table's run of data pages.
    TBytes field;
    const auto length = static_cast<std::uint32_t>(data.size());
    if (inlineAllowed) {
      Append32(field, length | 0x80000000u);
      Append32(field, 0);
      Append32(field, 0);
      field.insert(field.end(), data.begin(), data.end());
      return field;
    }
    const int single = kMaxRowSize;
    if (static_cast<int>(data.size()) <= single) {
      const int page = NewPage();
      FillLongValuePage(page, data);
      Append32(field, length | 0x40000000u);
      Append32(field, static_cast<std::uint32_t>(page) << 8);
      Append32(field, 0);
      return field;
    }
    // Each piece gives up 4 bytes for the pointer to the next, leaving 4076 for data. A memo of
    // 10000 bytes takes (10000 + 4075) / 4076 = 3 pieces of 4076, 4076 and 1848 bytes.
    const std::size_t chunk = static_cast<std::size_t>(single - 4);
    const std::size_t pieces = (data.size() + chunk - 1) / chunk;
    const int firstPage = static_cast<int>(pages_.size());
    // All pages are allocated before the first is filled, so they are consecutive and piece i can
    // point to page firstPage + i + 1. The last piece has a zero pointer, which ends the chain.
    for (std::size_t i = 0; i < pieces; ++i) NewPage();
    for (std::size_t i = 0; i < pieces; ++i) {
      TBytes row;
      const bool last = i + 1 == pieces;
      Append32(row, last ? 0u : static_cast<std::uint32_t>(firstPage + static_cast<int>(i) + 1) << 8);
      const std::size_t from = i * chunk;
      const std::size_t to = std::min(data.size(), from + chunk);
      row.insert(row.end(), data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(to));
      FillLongValuePage(firstPage + static_cast<int>(i), row);
    }
    Append32(field, length);
    Append32(field, static_cast<std::uint32_t>(firstPage) << 8);
    Append32(field, 0);
    return field;
  }

  void FillLongValuePage(int page, const TBytes& row) {
    TPage& p = pages_[static_cast<std::size_t>(page)];
    FillRows(p, 0, {row});
    // Overwrites the owner field that FillRows has just set, so it has to come second.
    std::memcpy(&p[4], "LVAL", 4);
  }

  static std::uint8_t TypeCode(TJetType type) {
    switch (type) {
      case TJetType::Text: return kColText;
      case TJetType::Integer: return kColLong;
      case TJetType::Double: return kColDouble;
      case TJetType::Date: return kColDate;
      case TJetType::Memo: return kColMemo;
    }
    return kColText;
  }

  static std::string Where(const TJetTable& table, const TJetColumn& column, std::size_t row) {
    // Rows are counted from 1 in messages, while the row argument counts from 0.
    return "jetwrite: " + table.Name + "." + column.Name + ", row " + std::to_string(row + 1) + ": ";
  }

  // A fixed value's bytes; memo values are handled by the caller.
  static std::optional<TBytes> FixedValue(const TJetTable& table, const TJetColumn& column, std::size_t row,
                                          const TJetValue& value) {
    // Also serves text columns. A NULL passes through as nullopt, which BuildRow turns into a
    // clear bit in the null mask.
    if (!value) return std::nullopt;
    TBytes out;
    const std::string& text = *value;
    switch (column.Type) {
      case TJetType::Integer: {
        long long number = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be used up, so "12a" and an empty string are refused, and the number
        // must fit in 32 bits. Negative values are stored in two's complement: -1 becomes FF FF FF
        // FF.
        if (ec != std::errc() || end != text.data() + text.size() || number < INT32_MIN || number > INT32_MAX)
          throw EJetWriteError(Where(table, column, row) + "not an integer: " + text);
        Append32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(number)));
        return out;
      }
      case TJetType::Double:
      case TJetType::Date: {
        double number = 0;
        if (column.Type == TJetType::Date) {
          if (!JetDateValue(text, number)) throw EJetWriteError(Where(table, column, row) + "not a date: " + text);
        } else {
          const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
          // from_chars also accepts "inf" and "nan", hence the test for a finite number.
          if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(number))
            throw EJetWriteError(Where(table, column, row) + "not a number: " + text);
        }
        out.resize(8);
        std::memcpy(out.data(), &number, 8);
        return out;
      }
      case TJetType::Text:
        // The text is Windows-1251 with one byte per character, so its size is compared with the
        // length in characters directly. Ucs2 then doubles it, matching the 2 * length that
        // MakeLayout records.
        if (static_cast<int>(text.size()) > column.Length)
          throw EJetWriteError(Where(table, column, row) + "longer than " + std::to_string(column.Length) + " characters");
        return Ucs2(text);
      case TJetType::Memo: break;
    }
    return std::nullopt;
  }

  int WriteUserTable(const TJetTable& table, int tableIndex) {
    // Pages are allocated in this order: definition, long values, data, index leaves. A throw part
    // way leaves the builder half filled; Build lets it pass on, so no bytes are returned.
    if (table.Name.empty() || table.Name.size() > 64) throw EJetWriteError("jetwrite: a table name of 1 to 64 characters");
    if (table.Columns.empty() || table.Columns.size() > 255)
      throw EJetWriteError("jetwrite: table " + table.Name + " needs 1 to 255 columns");
    std::vector<std::pair<std::string, std::uint8_t>> columns;
    std::vector<int> lengths;
    for (const TJetColumn& c : table.Columns) {
      if (c.Name.empty() || c.Name.size() > 64) throw EJetWriteError("jetwrite: " + table.Name + ": a column name of 1 to 64 characters");
      for (const auto& [name, type] : columns)
        if (AnsiSameText(name, c.Name)) throw EJetWriteError("jetwrite: " + table.Name + "." + c.Name + " twice");
      if (c.Type == TJetType::Text && (c.Length < 1 || c.Length > 255))
        throw EJetWriteError("jetwrite: " + table.Name + "." + c.Name + ": text length 1..255");
      columns.emplace_back(c.Name, TypeCode(c.Type));
      // Pushed for every type, so that lengths stays parallel to columns.
      lengths.push_back(c.Length);
    }
    const TTableLayout layout = MakeLayout(columns, lengths);
    // Reserved now because data and leaf pages record this number as their owner; its content is
    // written last, when the row count and the leaf pages are known.
    const int tdef = NewPage();

    std::vector<TBytes> rows;
    for (std::size_t r = 0; r < table.Rows.size(); ++r) {
      const auto& source = table.Rows[r];
      if (source.size() != table.Columns.size())
        throw EJetWriteError("jetwrite: " + table.Name + ", row " + std::to_string(r + 1) + ": " +
                             std::to_string(source.size()) + " values for " + std::to_string(table.Columns.size()) + " columns");
      std::vector<std::optional<TBytes>> values(source.size());
      std::vector<std::pair<std::size_t, TBytes>> memos;  // column, UCS-2 data
      for (std::size_t c = 0; c < source.size(); ++c) {
        if (table.Columns[c].Type == TJetType::Memo) {
          // A NULL memo is left out of the list, so its entry in values stays empty and it takes
          // no space beyond its offset and mask bit.
          if (source[c]) memos.emplace_back(c, Ucs2(*source[c]));
          continue;
        }
        values[c] = FixedValue(table, table.Columns[c], r, source[c]);
      }
      // Memos stay in the row while it fits; the longest go to long-value pages first.
      std::vector<bool> inlineMemo(memos.size());
      // Measured with the memos still NULL. The offset table and null mask already have full size,
      // so each memo adds just its 12-byte field and, if it stays in the row, its data.
      std::size_t rowSize = BuildRow(layout, values).size();
      for (std::size_t m = 0; m < memos.size(); ++m) {
        inlineMemo[m] = static_cast<int>(memos[m].second.size()) <= kInlineMemoMax;
        rowSize += 12 + (inlineMemo[m] ? memos[m].second.size() : 0);
      }
      // Each pass moves one memo out or throws, so the loop ends. With 50 bytes of other content
      // and five memos of 1000 bytes, the row starts at 50 + 5 * 1012 = 5110; two moves bring it
      // to 3110, within 4080. The 12-byte fields stay, so only the data is subtracted.
      while (rowSize > static_cast<std::size_t>(kMaxRowSize)) {
        std::size_t longest = memos.size();
        // longest equal to memos.size() means none found yet. Of memos of equal length the first
        // is taken.
        for (std::size_t m = 0; m < memos.size(); ++m)
          if (inlineMemo[m] && (longest == memos.size() || memos[m].second.size() > memos[longest].second.size())) longest = m;
        if (longest == memos.size()) throw EJetWriteError("jetwrite: " + table.Name + ", row " + std::to_string(r + 1) + " is too long");
        inlineMemo[longest] = false;
        rowSize -= memos[longest].second.size();
      }
      for (std::size_t m = 0; m < memos.size(); ++m) values[memos[m].first] = MemoField(memos[m].second, inlineMemo[m]);
      rows.push_back(BuildRow(layout, values));
    }
    // Every row is built by now, and with them all long-value pages, so the data pages follow one
    // another as AddMaps requires.
    const auto [firstData, dataCount] = WriteDataPages(tdef, rows);
    AddMaps(tableIndex, firstData, dataCount);

    std::vector<int> leafPages;
    // One leaf page per index, in the order of table.Indexes; WriteDefinition pairs them by
    // position.
    for (std::size_t i = 0; i < table.Indexes.size(); ++i) leafPages.push_back(NewLeafPage(tdef));
    WriteDefinition(tdef, tableIndex, layout, table.Indexes, leafPages, static_cast<std::uint32_t>(rows.size()), false);
    return tdef;
  }

  int NewLeafPage(int tdef) {
    const int page = NewPage();
    TPage& p = pages_[static_cast<std::size_t>(page)];
    p[0] = 0x04;
    p[1] = 0x01;
    // The space after the entry start counts as free: 4096 - 480 = 3616 bytes.
    Put16(&p[2], static_cast<unsigned>(kPageSize - kLeafEntriesStart));
    Put32(&p[4], static_cast<std::uint32_t>(tdef));
    return page;
  }

  void WriteDefinition(int tdef, int tableIndex, const TTableLayout& layout, const std::vector<TJetIndex>& indexes,
                       const std::vector<int>& leafPages, std::uint32_t rowCount, bool system) {
    // The sections have no directory, so their order and record sizes are what locates them: a
    // 63-byte header, 12 bytes per index, 25 per column, the column names, 52 and then 28 bytes
    // per index, the index names and the closing 0xFFFF. A byte added to or dropped from one
    // record shifts everything behind it.
    TBytes d(63, 0);
    d[0] = 0x02;
    d[1] = 0x01;
    Put32(&d[16], rowCount);
    d[40] = system ? 0x53 : 0x4E;
    const auto columnCount = static_cast<unsigned>(layout.Columns.size());
    Put16(&d[41], columnCount);
    Put16(&d[43], static_cast<unsigned>(layout.VarCount));
    Put16(&d[45], columnCount);
    Put32(&d[47], static_cast<std::uint32_t>(indexes.size()));
    Put32(&d[51], static_cast<std::uint32_t>(indexes.size()));
    Put32(&d[55], MapPointer(tableIndex, 0));
    Put32(&d[59], MapPointer(tableIndex, 1));
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      Append32(d, rowCount);
      Append32(d, rowCount);
      Append32(d, 0);
    }
    for (const TColumnLayout& c : layout.Columns) {
      d.push_back(c.Type);
      Append32(d, 0);
      Append16(d, static_cast<unsigned>(c.Number));
      Append16(d, static_cast<unsigned>(c.Fixed ? 0 : c.VarIndex));
      Append16(d, static_cast<unsigned>(c.Number));
      Append16(d, c.Type == kColText || c.Type == kColMemo ? 0x0409u : 0u);  // sort order "General"
      Append16(d, 0);
      d.push_back(static_cast<unsigned char>((c.Fixed ? 0x01 : 0x00) | 0x02));
      d.push_back(0);
      Append32(d, 0);
      Append16(d, static_cast<unsigned>(c.Fixed ? c.FixedOffset : 0));
      Append16(d, static_cast<unsigned>(c.Bytes));
    }
    for (const TColumnLayout& c : layout.Columns) {
      // Names are stored as a length in bytes followed by UCS-2 text, in the same order as the
      // column records.
      const TBytes name = Ucs2(c.Name);
      Append16(d, static_cast<unsigned>(name.size()));
      d.insert(d.end(), name.begin(), name.end());
    }
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      const TJetIndex& index = indexes[i];
      if (index.Columns.empty() || index.Columns.size() > 10)
        throw EJetWriteError("jetwrite: index " + index.Name + " needs 1 to 10 columns");
      Append32(d, 0);
      // The record always has ten 3-byte column slots. Unused ones hold 0xFFFF, so an index on two
      // columns has eight of them.
      for (std::size_t k = 0; k < 10; ++k) {
        if (k < index.Columns.size()) {
          const auto found = std::find_if(layout.Columns.begin(), layout.Columns.end(),
                                          [&](const TColumnLayout& c) { return AnsiSameText(c.Name, index.Columns[k]); });
          if (found == layout.Columns.end())
            throw EJetWriteError("jetwrite: index " + index.Name + ": no column " + index.Columns[k]);
          Append16(d, static_cast<unsigned>(found->Number));
          d.push_back(0x01);  // ascending
        } else {
          Append16(d, 0xFFFF);
          d.push_back(0);
        }
      }
      Append32(d, 0);  // usage map of the index
      Append32(d, static_cast<std::uint32_t>(leafPages[i]));
      Append32(d, 0);
      // A primary index is marked unique even when Unique is not set.
      d.push_back(static_cast<unsigned char>(index.Unique || index.Primary ? 0x01 : 0x00));
      for (int k = 0; k < 5; ++k) d.push_back(0);
    }
    // A second record per index; it refers to the first by the position i and carries the primary
    // flag.
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      Append32(d, 0);
      Append32(d, static_cast<std::uint32_t>(i));
      Append32(d, static_cast<std::uint32_t>(i));
      d.push_back(0);
      Append32(d, 0xFFFFFFFFu);
      Append32(d, 0);
      d.push_back(0);
      d.push_back(0);
      d.push_back(indexes[i].Primary ? 0x01 : 0x00);
      Append32(d, 0);  // the record is 28 bytes long
    }
    for (const TJetIndex& index : indexes) {
      const TBytes name = Ucs2(index.Name);
      Append16(d, static_cast<unsigned>(name.size()));
      d.insert(d.end(), name.begin(), name.end());
    }
    Append16(d, 0xFFFF);
    // The definition must fit on one page, which can bind before the limit of 255 columns does.
    // Each column takes 25 + 2 bytes plus 2 per character of its name, so 100 names of 10
    // characters come to 65 + 4700 bytes and are refused.
    if (d.size() > static_cast<std::size_t>(kPageSize)) throw EJetWriteError("jetwrite: a table definition beyond one page");
    // The free space and length fields need the final size, so they are filled in after everything
    // else. For 200 bytes they hold 3896 and 192.
    Put16(&d[2], static_cast<unsigned>(kPageSize - static_cast<int>(d.size())));
    Put32(&d[8], static_cast<std::uint32_t>(d.size() - 8));
    TPage& p = pages_[static_cast<std::size_t>(tdef)];
    p.fill(0);
    std::copy(d.begin(), d.end(), p.begin());
  }

  // MSysObjects: its definition on page 2, its rows after everything else.
  void WriteCatalogue(const std::vector<std::pair<std::string, std::uint32_t>>& tables) {
    // entry fills its values by position in this list, so the two must change together.
    const std::vector<std::pair<std::string, std::uint8_t>> columns = {
        {"Id", kColLong},         {"ParentId", kColLong},   {"Name", kColText}, {"Type", kColLong},
        {"DateCreate", kColDate}, {"DateUpdate", kColDate}, {"Flags", kColLong}, {"LvProp", kColOle}};
    const std::vector<int> lengths = {0, 0, 128, 0, 0, 0, 0, 0};
    const TTableLayout layout = MakeLayout(columns, lengths);
    double created = 0;
    JetDateValue("2024-01-01", created);
    TBytes date(8);
    std::memcpy(date.data(), &created, 8);
    const auto entry = [&](std::uint32_t id, std::uint32_t parent, const std::string& name, std::uint32_t type,
                           std::uint32_t flags) {
      // LvProp, the eighth column, is never assigned and so is NULL in each row.
      std::vector<std::optional<TBytes>> values(columns.size());
      TBytes number;
      Append32(number, id);
      // The bytes are copied into values, so number can be cleared and used again for the next
      // column.
      values[0] = number;
      number.clear();
      Append32(number, parent);
      values[1] = number;
      values[2] = Ucs2(name);
      number.clear();
      Append32(number, type);
      values[3] = number;
      values[4] = date;
      values[5] = date;
      number.clear();
      Append32(number, flags);
      values[6] = number;
      return BuildRow(layout, values);
    };
    constexpr std::uint32_t kTablesContainer = 0x0F000001;
    std::vector<TBytes> rows;
    rows.push_back(entry(kTablesContainer, 0x0F000000, "Tables", 3, 0));
    // The id of a table is the number of its definition page, 2 for MSysObjects itself. The user
    // tables below follow the same rule with the numbers from WriteUserTable.
    rows.push_back(entry(2, kTablesContainer, "MSysObjects", 1, 0x80000002u));
    for (const auto& [name, page] : tables) rows.push_back(entry(page, kTablesContainer, name, 1, 0));
    const auto [first, count] = WriteDataPages(2, rows);
    AddMaps(0, first, count);
    WriteDefinition(2, 0, layout, {}, {}, static_cast<std::uint32_t>(rows.size()), true);
  }

  // The position in the vector is the page number.
  std::vector<TPage> pages_;
  // Two rows per table: the pages owned at index * 2, the free-space map right after it.
  std::vector<TBytes> mapRows_;
};

// A description value: escapes resolved; nullopt for \N.
std::optional<std::string> DescriptionValue(std::string_view raw, int line) {
  // Trimming comes before the escapes are resolved, so \s is the way to keep a blank at either end
  // of a value. The text \sx gives " x".
  const std::string trimmed = Trim(raw);
  // Counts as NULL only when it is the whole value; inside longer text \N is an unknown escape. It
  // differs from \n, which is a line break.
  if (trimmed == "\\N") return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 >= trimmed.size()) throw EJetWriteError("line " + std::to_string(line) + ": a lone backslash");
    const char next = trimmed[++i];
    switch (next) {
      case '|': out += '|'; break;
      case '\\': out += '\\'; break;
      case 'n': out += "\r\n"; break;
      case 's': out += ' '; break;
      default: throw EJetWriteError("line " + std::to_string(line) + ": unknown escape \\" + std::string(1, next));
    }
  }
  return out;
}

std::vector<std::string> Words(std::string_view text) {
  // A run of blanks or tabs acts as one separator, so no empty words are returned.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

// Accepts YYYY-MM-DD or DD.MM.YYYY, optionally followed by one space and HH:MM or HH:MM:SS. On
// failure value is left untouched.
bool JetDateValue(std::string_view text, double& value) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0;
  // The length test guards the look at the separator and the reads that follow: both date forms
  // are exactly 10 characters long.
  if (text.size() >= 10 && text[4] == '-') {
    if (!ReadNumber(text, pos, 4, year) || text[pos++] != '-' || !ReadNumber(text, pos, 2, month) ||
        text[pos++] != '-' || !ReadNumber(text, pos, 2, day))
      return false;
  } else if (text.size() >= 10 && text[2] == '.') {
    if (!ReadNumber(text, pos, 2, day) || text[pos++] != '.' || !ReadNumber(text, pos, 2, month) ||
        text[pos++] != '.' || !ReadNumber(text, pos, 4, year))
      return false;
  } else {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || year < 100) return false;
  // February is listed with 29 days; the leap-year test below then rejects the 29th in common
  // years, such as 1900.
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kMonthDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  int hour = 0, minute = 0, second = 0;
  if (pos < text.size()) {
    if (text[pos++] != ' ' || !ReadNumber(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
        !ReadNumber(text, pos, 2, minute))
      return false;
    if (pos < text.size() && (text[pos++] != ':' || !ReadNumber(text, pos, 2, second))) return false;
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59) return false;
  }
  // Day 0 is 1899-12-30. For 2024-01-01 this gives 19723 + 25569 = 45292.
  const long long days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                         DaysFromCivil(1899, 12, 30);
  const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
  // The fraction is the time of day regardless of sign, so before day 0 it is subtracted:
  // 1899-12-29 06:00 is day -1 and becomes -1.25, not -0.75.
  value = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return true;
}

std::string BuildJetDatabase(const std::vector<TJetTable>& tables) { return TBuilder().Build(tables); }

void WriteJetDatabase(const std::string& path, const std::vector<TJetTable>& tables) {
  // All bytes are ready before the file is touched, so an error in the tables leaves the path as
  // it was.
  const std::string bytes = BuildJetDatabase(tables);
  if (!WriteFileAtomic(path, bytes)) throw EJetWriteError("jetwrite: cannot write " + path);
}

std::vector<TJetTable> ParseJetDescription(std::string_view utf8Text) {
  std::vector<TJetTable> tables;
  // Converted up front, so that lengths count one byte per character, as the builder expects.
  const std::string text = Utf8ToWin1251(utf8Text);
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t eol = text.find('\n', pos);
    std::string_view line(text.data() + pos, (eol == std::string::npos ? text.size() : eol) - pos);
    // Going one past the end stops the loop after a last line without a line break. The view in
    // line points into text, which must stay unchanged meanwhile.
    pos = eol == std::string::npos ? text.size() + 1 : eol + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const std::size_t blank = trimmed.find_first_of(" \t");
    const std::string keyword = LowerCase(trimmed.substr(0, blank));
    const std::string rest = blank == std::string::npos ? std::string() : Trim(trimmed.substr(blank + 1));
    const auto fail = [&](const std::string& why) -> EJetWriteError {
      return EJetWriteError("line " + std::to_string(lineNo) + ": " + why);
    };
    if (keyword == "table") {
      if (rest.empty()) throw fail("a table needs a name");
      // The whole rest of the line is the name, so it may contain blanks; field and index names
      // are single words.
      tables.push_back(TJetTable{rest, {}, {}, {}});
      continue;
    }
    if (tables.empty()) throw fail("\"" + keyword + "\" before the first table");
    // Statements apply to the table named last. The reference is taken anew for each line because
    // a further push_back may move the tables.
    TJetTable& table = tables.back();
    if (keyword == "field") {
      const std::vector<std::string> words = Words(rest);
      if (words.size() < 2) throw fail("field NAME TYPE [LENGTH]");
      // Rows are padded to the number of fields when they are read, so a field added later would
      // leave the earlier rows too short.
      if (!table.Rows.empty()) throw fail("fields come before the rows");
      TJetColumn column;
      column.Name = words[0];
      const std::string type = LowerCase(words[1]);
      if (type == "text") column.Type = TJetType::Text;
      else if (type == "integer") column.Type = TJetType::Integer;
      else if (type == "double") column.Type = TJetType::Double;
      else if (type == "date") column.Type = TJetType::Date;
      else if (type == "memo") column.Type = TJetType::Memo;
      else throw fail("unknown type " + words[1]);
      if (words.size() > 2) {
        long long length = 0;
        if (column.Type != TJetType::Text || !TryStrToInt(words[2], length) || length < 1 || length > 255)
          throw fail("a length 1..255 for text columns only");
        column.Length = static_cast<int>(length);
      }
      table.Columns.push_back(column);
    } else if (keyword == "index") {
      const std::vector<std::string> words = Words(rest);
      if (words.size() < 2) throw fail("index NAME [primary] [unique] COLUMNS");
      TJetIndex index;
      index.Name = words[0];
      // Words between the name and the last one are flags; the last is always the column list, so
      // the list cannot contain blanks. In "index pk primary id,name" the columns are id and name.
      for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        const std::string flag = LowerCase(words[i]);
        if (flag == "primary") index.Primary = true;
        else if (flag == "unique") index.Unique = true;
        else throw fail("unknown index flag " + words[i]);
      }
      std::string list = words.back();
      std::size_t start = 0;
      while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::string name = Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // Empty parts are skipped, so "a,,b" names two columns. Whether the columns exist is
        // checked later, in WriteDefinition.
        if (!name.empty()) index.Columns.push_back(name);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      table.Indexes.push_back(index);
    } else if (keyword == "row") {
      std::vector<TJetValue> row;
      std::size_t start = 0;
      for (std::size_t i = 0; i <= rest.size(); ++i) {
        // Steps over the escaped character so that \| does not end a value. The escape itself is
        // kept for DescriptionValue to resolve.
        if (i < rest.size() && rest[i] == '\\') {
          ++i;
          continue;
        }
        if (i == rest.size() || rest[i] == '|') {
          row.push_back(DescriptionValue(std::string_view(rest).substr(start, i - start), lineNo));
          start = i + 1;
        }
      }
      if (row.size() > table.Columns.size()) throw fail("more values than fields");
      // Values left out at the end of a row become empty strings, not NULLs; the loop below then
      // decides by column type.
      row.resize(table.Columns.size(), std::string());
      for (std::size_t c = 0; c < row.size(); ++c) {
        const TJetType type = table.Columns[c].Type;
        // An empty value is kept for text and memo but means NULL elsewhere, since FixedValue
        // would refuse it as a number or date. With an integer and a text field, "row |x" gives
        // NULL and "x", while "row 5" gives 5 and an empty text.
        if (row[c] && row[c]->empty() && type != TJetType::Text && type != TJetType::Memo) row[c].reset();
      }
      table.Rows.push_back(std::move(row));
    } else {
      throw fail("unknown statement " + keyword);
    }
  }
  return tables;
}

}  // namespace ferian::jet
