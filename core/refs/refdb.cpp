/*
 * Supplies the answers given when the runtime has no database layer set, and decodes price
 * records. RefDatabaseOf and DeclDatabaseOf choose the implementation anew at each call and fall
 * back to one shared static object, so callers get a usable reference without a null test. The
 * disconnected classes and the base-class defaults give neutral results and record no findings.
 */
#include "core/refs/refdb.h"

#include <cmath>

#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/startup/runtime.h"

namespace ferian {

bool TDisconnectedRefDatabase::IsSqlRefMissing(TRuntime& rt, std::string_view table) {
  RefLog(rt, " Проверка наличия SQL справочника "_w, table);
  RefLog(rt, " SQL справочник "_w, table, " не найден, либо количестов записей = 0"_w);
  return true;
}

std::string TDisconnectedRefDatabase::GetSqlRefValue(TRuntime& rt, std::string_view table,
                                                     const TRefQuery&, std::string_view) {
  // The state is reset even though no row is sought: otherwise the row found and message of an
  // earlier lookup would pass for this one's. For table "X" the name becomes "SQL:X".
  ResetLookupState(rt, std::string("SQL:") + std::string(table));
  return {};
}

bool TDisconnectedRefDatabase::CheckSqlRefValues(TRuntime& rt, bool, std::string_view table,
                                                 const TRefQuery&, bool, std::string& findingsText) {
  ResetLookupState(rt, std::string("SQL:") + std::string(table));
  // The caller's string may still hold the findings of an earlier check. The false returned here
  // comes with no finding to explain it.
  findingsText.clear();
  return false;
}

IRefDatabase& RefDatabaseOf(TRuntime& rt) {
  static TDisconnectedRefDatabase disconnected;
  return rt.RefDatabase ? *rt.RefDatabase : disconnected;
}

std::string IDeclDatabase::GetDocGuid(TRuntime&, std::string_view, std::string_view, bool) { return {}; }
std::string IDeclDatabase::GetDocGuidByRegNumber(TRuntime&, std::string_view, std::string_view) { return {}; }

void IDeclDatabase::CheckCertName(TRuntime&, std::string_view, std::string_view, std::string_view, TDBFFile*) {}
// -1 and not 0, because 0 is a valid index into Entries.
int IDeclDatabase::FindRoisMark(TRuntime&, std::string_view, const TRoisMarks&) { return -1; }
bool IDeclDatabase::IsNegationText(std::string_view) { return false; }
bool IDeclDatabase::CheckMinPrice(TRuntime&, const TMinPriceItem&) { return false; }
bool IDeclDatabase::IsConnected(TRuntime&) { return false; }
void IDeclDatabase::CheckFsbNotification(TRuntime&, std::string_view, std::string_view, std::string_view) {}

std::string TDisconnectedDeclDatabase::GetDocsField(TRuntime&, std::string_view, std::string_view) {
  return {};
}

void TDisconnectedDeclDatabase::FindSqlCertificate(TRuntime&, std::string_view, std::string_view,
                                                   std::string_view, const TSqlCertificateBoxes&) {}

void TDisconnectedDeclDatabase::CheckVinDeclared(TRuntime&, std::string_view, std::string_view) {}

bool TDisconnectedDeclDatabase::GetRoisByRegNumber(TRuntime&, std::string_view, TRoisEntry& entry) {
  // The entry is emptied so that no earlier answer stays in it. False means an unreadable
  // register; an unregistered number would be true with Found false.
  entry = TRoisEntry{};
  return false;
}

void TDisconnectedDeclDatabase::LoadRoisMarks(TRuntime&, TRoisMarks& marks) { marks = TRoisMarks{}; }

IDeclDatabase& DeclDatabaseOf(TRuntime& rt) {
  static TDisconnectedDeclDatabase disconnected;
  return rt.DeclDatabase ? *rt.DeclDatabase : disconnected;
}

double Real48ToDouble(const unsigned char bytes[6]) {
  const int exponent = bytes[0];
  // Must return before the implied 1 is added, else six zero bytes would give 2^-129 instead of 0.
  if (exponent == 0) return 0;
  // Mantissa: bytes 1..5 little-endian, the top bit of byte 5 the sign; the
  // leading 1 is implied. value = (1 + m / 2^39) * 2^(exponent - 129).
  std::uint64_t mantissa = 0;
  for (int i = 5; i >= 1; --i) mantissa = (mantissa << 8) | bytes[i];
  const bool negative = (mantissa >> 39) & 1;
  // The sign bit is removed before scaling, else it would add 1 to the fraction. Example: bytes 82
  // 00 00 00 00 20 (hex) give exponent 130 and fraction 0.25, so 1.25 * 2 = 2.5; with A0 as last
  // byte, -2.5.
  mantissa &= (std::uint64_t{1} << 39) - 1;
  const double value = std::ldexp(1.0 + static_cast<double>(mantissa) / 549755813888.0, exponent - 129);
  return negative ? -value : value;
}

bool ParsePriceRecord(std::string_view bytes, TPriceRecord& record) {
  if (bytes.size() < kPriceRecordSize) return false;
  // Unsigned bytes keep values from 0x80 up from turning negative when joined: 83 02 (hex) gives
  // country code 643.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  record.Direction = static_cast<char>(b[0]);
  record.CountryCode = static_cast<std::uint16_t>(b[1] | (b[2] << 8));
  record.PricePerUnit = Real48ToDouble(b + 3);
  record.PricePerKg = Real48ToDouble(b + 9);
  return true;
}

double IDeclDatabase::SumContractTurnover(TRuntime&, const std::string&, const std::string&, const std::string&,
                                          bool, const std::string&, const std::string&) {
  return 0;
}

std::unique_ptr<IPriceFile> IDeclDatabase::OpenPriceFile(TRuntime&, const std::string&, const std::string&) {
  // Null here means no reader at all, so the caller must test the pointer before FindFirst.
  return nullptr;
}

}  // namespace ferian
