// Values read from SQL databases: the ADO type codes of the columns and the
// one value-to-text rule that every database kind follows, so that lookups
// compare table and box values exactly whatever the server:
//   NULL -> empty; integers in decimal; floating and decimal values as
//   FloatToStr writes them (at most 15 significant digits, '.', no trailing
//   zeros); booleans "True"/"False"; dates DD.MM.YYYY, with " HH:MM:SS"
//   when the time is not midnight; text in Windows-1251 ("?" where the code
//   page lacks a character); binary values as their bytes.
#pragma once

#include <string>
#include <string_view>

namespace ferian::db {

// ADO data type codes.
enum TAdoType : int {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBoolean = 11,
  adTinyInt = 16,
  adUnsignedTinyInt = 17,
  adBigInt = 20,
  adGUID = 72,
  adBinary = 128,
  adChar = 129,
  adWChar = 130,
  adNumeric = 131,
  adDBDate = 133,
  adDBTime = 134,
  adDBTimeStamp = 135,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adVarBinary = 204,
  adLongVarBinary = 205,
};

// The value's text by the rule above, from the text the driver gives in
// UTF-8 (numbers, dates "YYYY-MM-DD[ HH:MM:SS[.fff]]", booleans as
// t/f/1/0/true/false). Binary values pass unchanged.
std::string FormatDbValue(int adoType, std::string_view nativeText);

// The 15-digit text of a real.
std::string DbFloatText(double value);

// The ADO code of a PostgreSQL type (by its OID).
int PgTypeToAdo(unsigned oid);
// The ADO code of a SQLite column from its declared type; without one (an
// expression) from the storage class of the value (SQLITE_INTEGER, ...).
int SqliteTypeToAdo(std::string_view declaredType, int storageClass);
// The ADO code of an ODBC SQL type.
int OdbcTypeToAdo(int sqlType);

// Whether values of the type are bytes rather than text.
bool IsBinaryAdoType(int adoType);

}  // namespace ferian::db
