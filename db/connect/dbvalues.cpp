/*
 * Turns database values into one common text form in two stages. One of three mapping functions,
 * for PostgreSQL, SQLite or ODBC, first translates the driver's column type into an ADO code;
 * FormatDbValue then picks the conversion by that code. A column's code therefore decides how its
 * values look, and types the mappings don't list become text. No state is kept between calls, so
 * the functions can be called in any order.
 */
#include "db/connect/dbvalues.h"

#include "core/text/numdates.h"
#include "core/text/text.h"

namespace ferian::db {

namespace {

// An empty text is not a number. Without that check FormatDbValue would turn "" or a lone "-" into
// "0".
bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "YYYY-MM-DD[ HH:MM:SS[.fff]]" (also with 'T') as DD.MM.YYYY[ HH:MM:SS].
std::string DateText(std::string_view text) {
  // Text of another shape passes through unchanged instead of being cut at the wrong places.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::string(text);
  std::string out = std::string(text.substr(8, 2)) + "." + std::string(text.substr(5, 2)) + "." +
                    std::string(text.substr(0, 4));
  // Only characters 11 to 18 are taken, so fractions and a zone offset are dropped without
  // conversion: "2024-03-05 14:30:00+03" gives "05.03.2024 14:30:00", and a midnight time gives
  // the date alone.
  if (text.size() >= 19 && (text[10] == ' ' || text[10] == 'T')) {
    const std::string_view time = text.substr(11, 8);
    if (time != "00:00:00") out += " " + std::string(time);
  }
  return out;
}

// Cuts fractions of a second: "14:30:00.25" gives "14:30:00". Unlike in DateText, midnight is
// kept.
std::string TimeText(std::string_view text) { return std::string(text.substr(0, std::min<std::size_t>(8, text.size()))); }

// Whatever is not a listed true word, the empty text included, becomes "False", so a NULL has to
// be told apart before the value gets here.
std::string BoolText(std::string_view text) {
  const std::string lower = LowerCase(Trim(text));
  const bool value = lower == "t" || lower == "1" || lower == "true" || lower == "y" || lower == "yes";
  return value ? "True" : "False";
}

}  // namespace

std::string DbFloatText(double value) {
  // Negative zero also compares equal to 0, so it loses its sign here.
  if (value == 0) return "0";
  std::string text = GeneralFloatText(value);
  const std::size_t e = text.find('E');
  if (e == std::string::npos) return text;
  // An exponent without leading zeros or plus sign: 1.5E20, 1E-5.
  std::string exponent = text.substr(e + 1);
  const bool negative = exponent[0] == '-';
  // The first character after 'E' is dropped unconditionally, so it must be a sign: "1.5E+020"
  // becomes "1.5E20". The loop below leaves at least one digit.
  exponent.erase(0, 1);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
}

std::string FormatDbValue(int adoType, std::string_view nativeText) {
  switch (adoType) {
    case adSmallInt:
    case adInteger:
    case adTinyInt:
    case adUnsignedTinyInt:
    // The number stays text throughout, so no integer width can overflow: "+007" gives "7" and
    // "-000" gives "0". Text that is not all digits after the sign is returned trimmed.
    case adBigInt: {
      // Integers as the server wrote them, without a plus sign or leading zeros.
      std::string text = Trim(nativeText);
      const bool negative = !text.empty() && text[0] == '-';
      std::string digits = text.substr(!text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0);
      if (!IsDigits(digits)) return text;
      const std::size_t first = digits.find_first_not_of('0');
      digits = first == std::string::npos ? "0" : digits.substr(first);
      return (negative && digits != "0" ? "-" : "") + digits;
    }
    case adSingle:
    case adDouble:
    case adCurrency:
    case adNumeric: {
      double value = 0;
      // Text that does not parse as a number is kept as text, not replaced by 0.
      if (!TryTextToFloat(nativeText, '.', value)) return Utf8ToWin1251(nativeText);
      return DbFloatText(value);
    }
    case adBoolean: return BoolText(nativeText);
    case adDate:
    case adDBDate:
    case adDBTimeStamp: return DateText(Trim(nativeText));
    case adDBTime: return TimeText(Trim(nativeText));
    case adBinary:
    case adVarBinary:
    case adLongVarBinary: return std::string(nativeText);
    default: return Utf8ToWin1251(nativeText);
  }
}

// These are the codes whose bytes FormatDbValue copies without recoding; the two lists must stay
// in step.
bool IsBinaryAdoType(int adoType) {
  return adoType == adBinary || adoType == adVarBinary || adoType == adLongVarBinary;
}

int PgTypeToAdo(unsigned oid) {
  switch (oid) {
    case 16: return adBoolean;
    case 17: return adLongVarBinary;
    case 18: return adChar;
    case 19: return adVarWChar;     // name
    case 20: return adBigInt;
    case 21: return adSmallInt;
    case 23: return adInteger;
    case 25: return adLongVarWChar;  // text
    case 26: return adInteger;       // oid
    case 700: return adSingle;
    case 701: return adDouble;
    case 790: return adCurrency;
    case 1042: return adWChar;
    case 1043: return adVarWChar;
    case 1082: return adDBDate;
    case 1083: return adDBTime;
    case 1114:
    // Timestamps with and without a time zone share one code, as DateText ignores the offset.
    case 1184: return adDBTimeStamp;
    case 1700: return adNumeric;
    case 2950: return adGUID;
    default: return adLongVarWChar;
  }
}

int SqliteTypeToAdo(std::string_view declaredType, int storageClass) {
  const std::string t = UpperCase(declaredType);
  // An expression has no declared type, so the value's own storage class decides; text and NULL
  // take the default.
  if (t.empty()) {
    switch (storageClass) {
      case 1: return adBigInt;        // SQLITE_INTEGER
      case 2: return adDouble;        // SQLITE_FLOAT
      case 4: return adLongVarBinary;  // SQLITE_BLOB
      default: return adLongVarWChar;
    }
  }
  // The tests look for parts of the name, so their order matters: "SMALLINT" also contains "INT",
  // and "DATETIME" contains both "DATE" and "TIME". Narrower names must come first.
  const auto has = [&](const char* part) { return t.find(part) != std::string::npos; };
  if (has("BOOL") || t == "BIT") return adBoolean;
  if (has("BIGINT") || has("INT8")) return adBigInt;
  if (has("SMALLINT")) return adSmallInt;
  if (has("TINYINT")) return adTinyInt;
  if (has("INT")) return adInteger;
  // "NVARCHAR(50)" contains "VAR" and gives adVarWChar; "NCHAR(10)" gives adWChar.
  if (has("CHAR") || has("CLOB") || has("TEXT")) return has("VAR") || has("TEXT") || has("CLOB") ? adVarWChar : adWChar;
  if (has("BLOB") || has("BINARY") || has("IMAGE")) return adLongVarBinary;
  if (has("REAL") || has("FLOA") || has("DOUB")) return adDouble;
  if (has("DATETIME") || has("TIMESTAMP")) return adDBTimeStamp;
  if (has("DATE")) return adDBDate;
  if (has("TIME")) return adDBTime;
  if (has("MONEY") || has("CURRENCY")) return adCurrency;
  if (has("NUMERIC") || has("DECIMAL")) return adNumeric;
  return adVarWChar;
}

// Dates and times have two codes each, the older ODBC 2 ones (9 to 11) and those of ODBC 3 (91 to
// 93); both lead to the same ADO code.
int OdbcTypeToAdo(int sqlType) {
  switch (sqlType) {
    case 1: return adChar;           // SQL_CHAR
    case 2:                           // SQL_NUMERIC
    case 3: return adNumeric;        // SQL_DECIMAL
    case 4: return adInteger;        // SQL_INTEGER
    case 5: return adSmallInt;       // SQL_SMALLINT
    case 6:                           // SQL_FLOAT
    case 8: return adDouble;         // SQL_DOUBLE
    case 7: return adSingle;         // SQL_REAL
    case 9:                           // SQL_DATE
    case 91: return adDBDate;        // SQL_TYPE_DATE
    case 10:                          // SQL_TIME
    case 92: return adDBTime;        // SQL_TYPE_TIME
    case 11:                          // SQL_TIMESTAMP
    case 93: return adDBTimeStamp;   // SQL_TYPE_TIMESTAMP
    case 12: return adVarChar;       // SQL_VARCHAR
    case -1: return adLongVarChar;   // SQL_LONGVARCHAR
    case -2: return adBinary;        // SQL_BINARY
    case -3: return adVarBinary;     // SQL_VARBINARY
    case -4: return adLongVarBinary;  // SQL_LONGVARBINARY
    case -5: return adBigInt;        // SQL_BIGINT
    case -6: return adTinyInt;       // SQL_TINYINT
    case -7: return adBoolean;       // SQL_BIT
    case -8: return adWChar;         // SQL_WCHAR
    case -9: return adVarWChar;      // SQL_WVARCHAR
    case -10: return adLongVarWChar;  // SQL_WLONGVARCHAR
    case -11: return adGUID;         // SQL_GUID
    default: return adVarWChar;
  }
}

}  // namespace ferian::db
