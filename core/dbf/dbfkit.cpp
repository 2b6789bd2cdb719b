/*
 * Parses a line-based table description into memory and lays it out as DBF header, field
 * descriptors, records and end mark. BuildDbfFile reads the description and passes it to
 * BuildDbfFromText, which has ParseDescription fill a KitTable and then emits the bytes in file
 * order. Row values are converted to the code page and padded while they are parsed, so settings
 * and fields have to come before the first row. Failures travel back as false plus an error text,
 * and no output is started until parsing and the size checks have passed.
 */
#include "core/dbf/dbfkit.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "core/files/fileio.h"
#include "core/text/text.h"

namespace ferian {

namespace {

struct KitField {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

// Each value is already padded to its field's length, one per field in field order, so writing a
// record is plain concatenation.
struct KitRow {
  bool deleted = false;
  std::vector<std::string> values;  // in the table's code page
};

// The defaults describe a well-formed empty table in Windows-1251. The code page choice and the
// language byte are independent: setting one leaves the other as it was.
struct KitTable {
  bool dos = false;
  int headerForm = 33;
  int version = 0x03;
  int language = 0;   // the language-driver byte (0: names no code page)
  int backlink = 0;   // bytes of a FoxPro database link after the terminator
  // Overrides for the header numbers only. Unset, they are computed from the fields and rows; set,
  // they change what the header claims but not the bytes that follow.
  std::optional<long long> count, headerLength, recordLength;
  std::optional<std::string> tail;
  int updYear = 2000, updMonth = 1, updDay = 1;
  std::vector<KitField> fields;
  std::vector<KitRow> rows;
};

std::string LineError(int line, std::string_view text) {
  return "line " + IntToStr(line) + ": " + std::string(text);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One text in the table's code page: UTF-8 converted, escapes kept as bytes.
bool DecodeValue(std::string_view utf8, bool dos, std::string& out, std::string& error) {
  // Ordinary characters collect in plain as UTF-8 and are converted in runs, through Windows-1251
  // even for DOS output. Scanning byte by byte is sound because a backslash never occurs inside a
  // multi-byte UTF-8 character.
  out.clear();
  std::string plain;
  auto flush = [&] {
    std::string w = Utf8ToWin1251(plain);
    out += dos ? AnsiToOemText(w) : w;
    plain.clear();
  };
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c != '\\') {
      plain.push_back(c);
      continue;
    }
    if (i + 1 >= utf8.size()) {
      error = "a lone '\\' at the end of a value";
      return false;
    }
    const char e = utf8[++i];
    if (e == '\\' || e == '|') {
      plain.push_back(e);
    } else if (e == 's') {
      plain.push_back(' ');
    } else if (e == 'x' && i + 2 < utf8.size() && HexDigit(utf8[i + 1]) >= 0 &&
               HexDigit(utf8[i + 2]) >= 0) {
      // The text before the escape is converted first to keep the order; the raw byte then goes
      // straight to out, past the conversion. For example, \x41 adds the single byte 65.
      flush();
      out.push_back(static_cast<char>(HexDigit(utf8[i + 1]) * 16 + HexDigit(utf8[i + 2])));
      i += 2;
    } else {
      error = std::string("unknown escape '\\") + e + "' (use \\\\, \\|, \\s or \\xHH)";
      return false;
    }
  }
  flush();
  return true;
}

// Splits a row at '|' that is not escaped; the parts keep their escapes.
std::vector<std::string> SplitRow(std::string_view text) {
  // Starting with one part means empty text yields one empty part, and a trailing '|' yields an
  // empty last part.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape is copied as a pair, so its second character cannot split the row: a\|b stays one
    // part, while a\\|b splits after the escaped backslash. A lone backslash at the end falls
    // through and is reported by DecodeValue.
    if (text[i] == '\\' && i + 1 < text.size()) {
      parts.back().push_back(text[i]);
      parts.back().push_back(text[++i]);
    } else if (text[i] == '|') {
      parts.emplace_back();
    } else {
      parts.back().push_back(text[i]);
    }
  }
  return parts;
}

// Trims blanks, but not the blank an escape "\s" stands for.
std::string TrimPart(std::string_view s) { return Trim(s); }

bool ParseInt(std::string_view text, long long& value) { return TryStrToInt(Trim(text), value); }

// The stored form of a value: dates DD.MM.YYYY as YYYYMMDD, numbers
// right-aligned, everything else left-aligned, all padded to the field.
bool StoreValue(const KitField& f, std::string value, std::string& stored, std::string& error) {
  // Must precede the length check, since the ten characters of 05.03.2021 do not fit a date field
  // of 8; 20210305 does.
  if (f.type == 'D' && value.size() == 10 && value[2] == '.' && value[5] == '.')
    value = value.substr(6, 4) + value.substr(3, 2) + value.substr(0, 2);
  // The length is counted in bytes of the table's code page. Passing this check also keeps the
  // unsigned subtraction for the padding from wrapping.
  if (static_cast<int>(value.size()) > f.length) {
    error = "value of " + f.name + " is longer than " + IntToStr(f.length);
    return false;
  }
  // An empty value becomes all blanks. With length 5, the number 42 is stored as three blanks and
  // 42.
  const std::size_t pad = static_cast<std::size_t>(f.length) - value.size();
  if (f.type == 'N' || f.type == 'F')
    stored = std::string(pad, ' ') + value;
  else
    stored = value + std::string(pad, ' ');
  return true;
}

bool ParseField(const std::vector<std::string>& words, KitField& f, std::string& error) {
  if (words.size() < 3 || words.size() > 5) {
    error = "expected: field NAME TYPE [LENGTH [DECIMALS]]";
    return false;
  }
  // Eleven characters fill the whole name slot of the descriptor, leaving no zero byte after the
  // name.
  f.name = UpperCase(words[1]);
  if (f.name.empty() || f.name.size() > 11) {
    error = "a field name has 1 to 11 characters";
    return false;
  }
  if (words[2].size() != 1) {
    error = "the type is one letter (C, N, D, L, M, ...)";
    return false;
  }
  f.type = UpCaseChar(words[2][0]);
  long long len = 0, dec = 0;
  if (words.size() >= 4 && !ParseInt(words[3], len)) {
    error = "the length is a number";
    return false;
  }
  if (words.size() == 5 && !ParseInt(words[4], dec)) {
    error = "the decimal count is a number";
    return false;
  }
  // Defaults apply only when no length was given; an explicit one is kept even for D, L and M.
  if (words.size() < 4) {
    switch (f.type) {
      case 'D': len = 8; break;
      case 'L': len = 1; break;
      case 'M': len = 10; break;
      default: error = "field " + f.name + " needs a length"; return false;
    }
  }
  // A C field spreads its length over the length and decimals bytes, which is why it allows more
  // than 255 and refuses decimals. The record limit in BuildDbfFromText is tighter still: with the
  // deletion flag, one C field can have at most 65534 bytes.
  const long long maxLen = f.type == 'C' ? 65535 : 255;
  if (len < 0 || len > maxLen || dec < 0 || dec > 255 || (f.type == 'C' && dec != 0)) {
    error = "length or decimals out of range for field " + f.name;
    return false;
  }
  f.length = static_cast<int>(len);
  f.decimals = static_cast<int>(dec);
  return true;
}

// Stops at the first wrong line, leaving t partly filled for the caller to discard. The returns
// use the comma operator to set the error and yield false in one statement.
bool ParseDescription(std::string_view description, KitTable& t, std::string& error) {
  int lineNo = 0;
  for (const std::string& rawLine : SplitText(description, "\n")) {
    ++lineNo;
    std::string line = rawLine;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    // '#' starts a comment only at the beginning of a line; later in a row it is data.
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const std::size_t sp = trimmed.find_first_of(" \t");
    const std::string keyword = LowerCase(trimmed.substr(0, sp));
    const std::string rest = sp == std::string::npos ? "" : Trim(trimmed.substr(sp + 1));
    std::vector<std::string> words;
    for (const std::string& w : SplitText(trimmed, " \t"))
      if (!w.empty()) words.push_back(w);
    std::string err;
    long long n = 0;
    if (keyword == "row" || keyword == "deleted") {
      if (t.fields.empty()) return error = LineError(lineNo, "a row before any field"), false;
      KitRow row;
      row.deleted = keyword == "deleted";
      std::vector<std::string> parts = SplitRow(rest);
      if (rest.empty()) parts.clear();
      if (parts.size() > t.fields.size())
        return error = LineError(lineNo, "more values than fields"), false;
      // Runs over the fields, not the parts, so values left out at the end of a row are stored as
      // blanks. Trimming happens before decoding, which is what lets a blank written as \s
      // survive.
      for (std::size_t i = 0; i < t.fields.size(); ++i) {
        std::string value, stored;
        if (i < parts.size() && !DecodeValue(TrimPart(parts[i]), t.dos, value, err))
          return error = LineError(lineNo, err), false;
        if (!StoreValue(t.fields[i], value, stored, err))
          return error = LineError(lineNo, err), false;
        row.values.push_back(std::move(stored));
      }
      t.rows.push_back(std::move(row));
    } else if (!t.rows.empty()) {
      // Rows are stored with the code page and field list known at that moment, so a later change
      // would leave earlier rows in a different layout.
      return error = LineError(lineNo, "settings and fields come before the rows"), false;
    } else if (keyword == "field") {
      KitField f;
      if (!ParseField(words, f, err)) return error = LineError(lineNo, err), false;
      t.fields.push_back(f);
    } else if (keyword == "codepage") {
      if (rest != "1251" && rest != "866")
        return error = LineError(lineNo, "codepage is 1251 or 866"), false;
      t.dos = rest == "866";
    } else if (keyword == "header") {
      if (rest != "33" && rest != "34")
        return error = LineError(lineNo, "header is 33 or 34"), false;
      t.headerForm = rest == "33" ? 33 : 34;
    } else if (keyword == "count" || keyword == "headerlength" || keyword == "recordlength") {
      // The upper bounds keep the numbers within the header's slots: four bytes for the count, two
      // for each length.
      if (!ParseInt(rest, n) || n < 0 || (keyword == "count" ? n > INT32_MAX : n > 65535))
        return error = LineError(lineNo, keyword + " needs a number in range"), false;
      (keyword == "count" ? t.count : keyword == "headerlength" ? t.headerLength : t.recordLength) =
          n;
    } else if (keyword == "version" || keyword == "language") {
      const int hi = rest.size() == 2 ? HexDigit(rest[0]) : -1;
      const int lo = rest.size() == 2 ? HexDigit(rest[1]) : -1;
      if (hi < 0 || lo < 0)
        return error = LineError(lineNo, keyword + " is one byte in two hexadecimal digits"), false;
      (keyword == "version" ? t.version : t.language) = hi * 16 + lo;
    } else if (keyword == "backlink") {
      if (!ParseInt(rest, n) || n < 0 || n > 4096)
        return error = LineError(lineNo, "backlink needs a byte count up to 4096"), false;
      t.backlink = static_cast<int>(n);
    } else if (keyword == "tail") {
      // A bare "tail" sets an empty string, which suppresses the end mark; without the keyword the
      // usual 1A byte is written.
      std::string bytes;
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].size() != 2 || HexDigit(words[i][0]) < 0 || HexDigit(words[i][1]) < 0)
          return error = LineError(lineNo, "tail bytes are two hexadecimal digits each"), false;
        bytes.push_back(static_cast<char>(HexDigit(words[i][0]) * 16 + HexDigit(words[i][1])));
      }
      t.tail = bytes;
    } else if (keyword == "updated") {
      if (rest.size() != 8 || !ParseInt(rest, n))
        return error = LineError(lineNo, "updated is YYYYMMDD"), false;
      // 20210306 splits into 2021, 3 and 6; the header later keeps only the last two digits of the
      // year, 21.
      t.updYear = static_cast<int>(n / 10000);
      t.updMonth = static_cast<int>(n / 100 % 100);
      t.updDay = static_cast<int>(n % 100);
    } else {
      return error = LineError(lineNo, "unknown keyword '" + keyword + "'"), false;
    }
  }
  return true;
}

// Low byte first: 129 in two bytes is 81 00 in hexadecimal.
void PutLE(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool BuildDbfFromText(std::string_view description, std::string& dbfBytes, std::string& error) {
  dbfBytes.clear();
  error.clear();
  KitTable t;
  if (!ParseDescription(description, t, error)) return false;
  // Starts at 1 for the deletion flag before each record. Fields of 3, 10 and 8 bytes give 22.
  long long recordLength = 1;
  for (const KitField& f : t.fields) recordLength += f.length;
  if (recordLength > 65535) {
    error = "the record is longer than 65535 bytes";
    return false;
  }
  // headerForm covers the 32 fixed bytes plus the terminator, and 34 one zero byte more. Three
  // fields in form 33 without a backlink give 3 * 32 + 33 = 129.
  const long long headerLength =
      static_cast<long long>(t.fields.size()) * 32 + t.headerForm + t.backlink;
  if (headerLength > 65535) {
    error = "too many fields";
    return false;
  }
  std::string& out = dbfBytes;
  out.push_back(static_cast<char>(t.version));
  out.push_back(static_cast<char>(t.updYear % 100));
  out.push_back(static_cast<char>(t.updMonth));
  out.push_back(static_cast<char>(t.updDay));
  // Deleted rows count too, as they are written as records like the others.
  PutLE(out, static_cast<uint64_t>(t.count.value_or(static_cast<long long>(t.rows.size()))), 4);
  PutLE(out, static_cast<uint64_t>(t.headerLength.value_or(headerLength)), 2);
  PutLE(out, static_cast<uint64_t>(t.recordLength.value_or(recordLength)), 2);
  // Twelve bytes are out by now, so 17 zeros bring the language byte to offset 29; two more
  // complete the 32-byte block.
  out.append(17, '\0');
  out.push_back(static_cast<char>(t.language));  // byte 29
  out.append(2, '\0');
  // Each descriptor is 32 bytes: name 11, type 1, zeros 4, length 1, decimals 1, zeros 14. The
  // computed header length relies on this.
  for (const KitField& f : t.fields) {
    std::string name = f.name;
    name.resize(11, '\0');
    out += name;
    out.push_back(f.type);
    out.append(4, '\0');
    out.push_back(static_cast<char>(f.length & 0xFF));
    // A C field of length 300 is written as 44 here above and 1 in this byte, since 256 + 44 =
    // 300.
    out.push_back(static_cast<char>(f.type == 'C' ? (f.length >> 8) : f.decimals));
    out.append(14, '\0');
  }
  out.push_back('\x0D');
  if (t.headerForm == 34) out.push_back('\0');
  out.append(static_cast<std::size_t>(t.backlink), '\0');
  for (const KitRow& row : t.rows) {
    out.push_back(row.deleted ? '*' : ' ');
    for (const std::string& v : row.values) out += v;
  }
  out += t.tail.value_or(std::string("\x1A"));
  return true;
}

bool BuildDbfFile(std::string_view descriptionPath, std::string_view dbfPath, std::string& error) {
  std::string description;
  if (!ReadWholeFile(descriptionPath, description)) {
    error = "cannot read " + std::string(descriptionPath);
    return false;
  }
  std::string bytes;
  // The table is built completely in memory first, so a wrong description never reaches the write
  // of the target file.
  if (!BuildDbfFromText(description, bytes, error)) {
    error = std::string(descriptionPath) + ": " + error;
    return false;
  }
  if (!WriteFileAtomic(dbfPath, bytes)) {
    error = "cannot write " + std::string(dbfPath);
    return false;
  }
  return true;
}

}  // namespace ferian
