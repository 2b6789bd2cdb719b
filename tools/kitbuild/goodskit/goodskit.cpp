#include "tools/kitbuild/goodskit/goodskit.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/files/fileio.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// The parts of a DBF file this routine needs: header, record bytes, and the
// place of two fields.
struct TField {
  std::size_t Offset = 0;  // in the record, after the deletion flag byte at 0
  std::size_t Length = 0;
  char Type = 'C';
};

struct TTable {
  std::string Header;  // everything before the first record
  std::vector<std::string> Records;
  std::string Tail;    // bytes after the records (the end mark)
  std::vector<std::pair<std::string, TField>> Fields;

  const TField* Find(std::string_view name) const {
    for (const auto& [fieldName, field] : Fields)
      if (SameText(fieldName, name)) return &field;
    return nullptr;
  }
};

std::uint32_t Read32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

bool ParseTable(const std::string& bytes, TTable& table, std::string& error) {
  if (bytes.size() < 32) return error = "too short for a DBF header", false;
  const std::uint32_t count = Read32(bytes, 4);
  const std::size_t headerLength = Read16(bytes, 8);
  const std::size_t recordLength = Read16(bytes, 10);
  if (headerLength < 33 || recordLength < 1 || headerLength > bytes.size() ||
      (bytes.size() - headerLength) / recordLength < count)
    return error = "header and size do not agree", false;
  std::size_t offset = 1;
  for (std::size_t at = 32; at + 32 <= headerLength && bytes[at] != '\x0D'; at += 32) {
    std::string name(bytes.data() + at, 11);
    name.resize(std::strlen(name.c_str()));
    TField field;
    field.Type = bytes[at + 11];
    field.Length = static_cast<unsigned char>(bytes[at + 16]);
    if (field.Type == 'C') field.Length |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 17])) << 8;
    field.Offset = offset;
    offset += field.Length;
    table.Fields.emplace_back(name, field);
  }
  if (offset > recordLength) return error = "fields longer than the record", false;
  table.Header = bytes.substr(0, headerLength);
  table.Records.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i)
    table.Records.push_back(bytes.substr(headerLength + i * recordLength, recordLength));
  table.Tail = bytes.substr(headerLength + count * recordLength);
  return true;
}

std::string WriteTable(TTable& table) {
  const auto count = static_cast<std::uint32_t>(table.Records.size());
  for (int i = 0; i < 4; ++i) table.Header[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  std::string bytes = table.Header;
  for (const std::string& record : table.Records) bytes += record;
  return bytes + table.Tail;
}

long long FieldNumber(const std::string& record, const TField& field) {
  return StrToIntDef(Trim(std::string_view(record).substr(field.Offset, field.Length)), -1);
}

// A whole number into the field: right-aligned in a number field, left-aligned
// in a character field; false when it does not fit.
bool SetFieldNumber(std::string& record, const TField& field, long long value) {
  const std::string text = IntToStr(value);
  if (text.size() > field.Length) return false;
  std::string cell(field.Length, ' ');
  if (field.Type == 'N' || field.Type == 'F')
    cell.replace(field.Length - text.size(), text.size(), text);
  else
    cell.replace(0, text.size(), text);
  record.replace(field.Offset, field.Length, cell);
  return true;
}

// The sheet of a goods item: the first sheet holds item 1, each further one three.
long long SheetOf(int goodsNo) { return goodsNo == 1 ? 1 : (goodsNo - 2) / 3 + 2; }

// The two layouts the routine knows: a declaration for goods (header DBR.DBF,
// goods DBRTOVAR.DBF, the sheet in G031) and a customs value declaration
// (header SBRHEAD.DBF, goods SBRSSTC.DBF, three goods items a sheet from
// sheet 2: the sheet in CH, the place on it in CH1).
struct TLayout {
  const char* Header;
  const char* Goods;
  bool ValueDeclaration;
};
constexpr TLayout kLayouts[] = {{"DBR.DBF", "DBRTOVAR.DBF", false}, {"SBRHEAD.DBF", "SBRSSTC.DBF", true}};

// The sheet fields of a goods record copied for a new goods number.
void SetSheetFields(std::string& record, const TTable& table, const TLayout& layout, int goodsNo) {
  if (!layout.ValueDeclaration) {
    if (const TField* sheet = table.Find("G031")) SetFieldNumber(record, *sheet, SheetOf(goodsNo));
    return;
  }
  if (const TField* sheet = table.Find("CH")) SetFieldNumber(record, *sheet, (goodsNo - 1) / 3 + 2);
  if (const TField* place = table.Find("CH1")) SetFieldNumber(record, *place, (goodsNo - 1) % 3 + 1);
}

}  // namespace

bool ExpandGoodsDeclaration(const std::string& sourceFolder, const std::string& targetFolder,
                            const TGoodsKitOptions& options, std::string& error) {
  const std::string source = IncludeTrailingPathDelimiter(sourceFolder);
  const std::string target = IncludeTrailingPathDelimiter(targetFolder);
  const int goodsCount = options.GoodsCount;
  if (goodsCount < 1) return error = "the goods count must be at least 1", false;
  if (!DirectoryExists(source)) return error = "no folder " + source, false;
  if (!ForceDirectories(target)) return error = "cannot create " + target, false;

  // The goods table first: which layout, and how many goods items the source has.
  int sourceGoods = 0;
  const std::vector<std::string> names = ListFiles(source);
  const TLayout* layout = &kLayouts[0];
  for (const TLayout& candidate : kLayouts)
    for (const std::string& name : names)
      if (SameText(name, candidate.Goods)) layout = &candidate;
  for (const std::string& name : names) {
    if (!SameText(name, layout->Goods)) continue;
    std::string bytes;
    TTable table;
    if (!ReadWholeFile(source + name, bytes) || !ParseTable(bytes, table, error))
      return error = name + ": " + error, false;
    sourceGoods = static_cast<int>(table.Records.size());
  }
  if (sourceGoods == 0) return error = "the source has no goods table with records", false;

  for (const std::string& name : names) {
    std::string bytes;
    if (!ReadWholeFile(source + name, bytes)) return error = "cannot read " + source + name, false;
    if (!EndsText(".DBF", name) || SameText(name, layout->Header)) {
      if (!WriteFileAtomic(target + name, bytes)) return error = "cannot write " + target + name, false;
      continue;
    }
    TTable table;
    if (!ParseTable(bytes, table, error)) return error = name + ": " + error, false;
    const TField* goodsField = table.Find("G32");
    if (goodsField) {
      const std::vector<std::string> records = std::move(table.Records);
      table.Records.clear();
      const bool goodsTable = SameText(name, layout->Goods);
      // Rows of no goods item of the source stay once, first.
      for (const std::string& record : records) {
        const long long goodsNo = goodsTable ? 1 : FieldNumber(record, *goodsField);
        if (goodsNo < 1 || goodsNo > sourceGoods) table.Records.push_back(record);
      }
      // The copy of source row r for the new item k (k - 1 = its source item - 1 modulo the count).
      auto copyFor = [&](std::size_t row, int goodsNo) {
        std::string copy = records[row];
        if (!SetFieldNumber(copy, *goodsField, goodsNo)) return false;
        if (goodsTable) SetSheetFields(copy, table, *layout, goodsNo);
        table.Records.push_back(std::move(copy));
        return true;
      };
      auto sourceItem = [&](std::size_t row) {
        return goodsTable ? static_cast<long long>(row) + 1 : FieldNumber(records[row], *goodsField);
      };
      if (!options.Unsorted || goodsTable) {
        for (int goodsNo = 1; goodsNo <= goodsCount; ++goodsNo)
          for (std::size_t row = 0; row < records.size(); ++row)
            if (sourceItem(row) == (goodsNo - 1) % sourceGoods + 1 && !copyFor(row, goodsNo))
              return error = name + ": goods number " + IntToStr(goodsNo) + " does not fit G32", false;
      } else {
        // Row by row of the source, each with all its copies: the goods numbers
        // rise and fall, so no group index can be kept.
        for (std::size_t row = records.size(); row-- > 0;)
          for (int goodsNo = 1; goodsNo <= goodsCount; ++goodsNo)
            if (sourceItem(row) == (goodsNo - 1) % sourceGoods + 1 && !copyFor(row, goodsNo))
              return error = name + ": goods number " + IntToStr(goodsNo) + " does not fit G32", false;
      }
    }
    if (!WriteFileAtomic(target + name, WriteTable(table))) return error = "cannot write " + target + name, false;
  }
  return true;
}

}  // namespace ferian
