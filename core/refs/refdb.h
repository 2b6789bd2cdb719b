// The SQL side of the reference lookups. When the declaration program keeps
// a reference in its SQL database (its setting SqlRef), the lookups ask the
// database through this interface, with the same arguments and results as
// the DBF lookups. The database layer implements it; until it is connected
// the run uses TDisconnectedRefDatabase: every table is missing there, so the
// lookups fall back to the DBF files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/refs/refkey.h"

namespace ferian {

class TRuntime;
class TDBFFile;
class IPriceFile;

// One question to a reference: key fields and typed key values (literals or
// boxes), the validity date (may be empty) and the search options.
struct TRefQuery {
  std::vector<std::string> Fields;
  TRefKeys Values;
  std::string ValidityDate;
  bool Backward = false;
  bool AllMatches = false;
};

class IRefDatabase {
 public:
  virtual ~IRefDatabase() = default;
  // IsSqlRefMissing: true when the database is not in use or not connected,
  // the table does not exist there or has no rows, or the probe fails.
  virtual bool IsSqlRefMissing(TRuntime& rt, std::string_view table) = 0;
  // GetSqlRefValue: the column of the row found (empty when none, when the
  // connection is missing or the query fails); sets the lookup state with the
  // reference name "SQL:" + table.
  virtual std::string GetSqlRefValue(TRuntime& rt, std::string_view table, const TRefQuery& query,
                                     std::string_view column) = 0;
  // CheckSqlRefValues: the SQL twin of the DBF value check: same result, same
  // findings (recorded when report is set) and the same findings text.
  virtual bool CheckSqlRefValues(TRuntime& rt, bool report, std::string_view table,
                                 const TRefQuery& query, bool code4AsWarning,
                                 std::string& findingsText) = 0;
};

// A database that is not connected: every table is missing, a value lookup
// answers empty and a check finds nothing and records nothing.
class TDisconnectedRefDatabase : public IRefDatabase {
 public:
  bool IsSqlRefMissing(TRuntime& rt, std::string_view table) override;
  std::string GetSqlRefValue(TRuntime& rt, std::string_view table, const TRefQuery& query,
                             std::string_view column) override;
  bool CheckSqlRefValues(TRuntime& rt, bool report, std::string_view table, const TRefQuery& query,
                         bool code4AsWarning, std::string& findingsText) override;
};

// The database the lookups use: the one set in the runtime, else a
// disconnected one.
IRefDatabase& RefDatabaseOf(TRuntime& rt);

// ---- the declaration program's database as the checks use it --------------------

// One entry of the register of intellectual property: seven texts, the fifth
// (Texts[4]) its registration number.
struct TRoisMarkInfo {
  std::string Texts[7];
  const std::string& RegNumber() const { return Texts[4]; }
};

// The register as the goods-declaration driver loads it: the entries and the
// index of marks, keyed by mark name + "|" + two-digit commodity group, each
// pointing at its entry (index into Entries). Only read by the register check.
struct TRoisMarks {
  std::vector<TRoisMarkInfo> Entries;
  std::vector<std::pair<std::string, std::size_t>> MarkIndex;
};

// The newest register entry of a registration number.
struct TRoisEntry {
  std::string Name;
  std::string Keywords;
  std::string InscriptionDate;
  std::string Comments;  // upper case, empty when the entry has none
  bool Found = false;    // the number is in the register
};

// The box ids of a certificate lookup of the user's own certificates. A box
// that is no field of the document is taken as the value itself and reports
// nowhere.
struct TSqlCertificateBoxes {
  std::string Number;
  std::string Date;
  std::string StartDate;
  std::string EndDate;
};

// The lookups of certificates, vehicle numbers, document fields and the
// intellectual-property register in the declaration program's SQL database.
// The database layer implements them; until it is connected the run uses
// TDisconnectedDeclDatabase, whose answers are those of a missing database.
// The inputs of a goods item's minimum-price test: the two values and the
// two numbers are box ids (read from the document) or value texts.
struct TMinPriceItem {
  std::string Direction;
  std::string GoodsCode;
  std::string ExtCode;
  double UsdRate = 0;
  std::string StatValue;     // "G46" or a value
  std::string CustomsValue;  // "G45" or a value
  std::string Quantity;      // in the extra unit
  std::string NetMass;
  std::string CustomsCode;
  std::string Country1;
  std::string Country2;
};

class IDeclDatabase {
 public:
  virtual ~IDeclDatabase() = default;
  // GetDocsField: the field of the table Docs for the document (deleted
  // documents excluded); empty when not found or not connected.
  virtual std::string GetDocsField(TRuntime& rt, std::string_view docId, std::string_view field) = 0;
  // GetDocGuid: the reference ("<GUID>.<document type>") of the newest
  // document of Docs with that registration number or key and type (with
  // unique: only when exactly one matches); empty when none or not connected.
  virtual std::string GetDocGuid(TRuntime& rt, std::string_view number, std::string_view docType, bool unique);
  // GetDocGuidByRegNumber: the same search by the registration number alone
  // (the key is not compared), the newest of several matches.
  virtual std::string GetDocGuidByRegNumber(TRuntime& rt, std::string_view number, std::string_view docType);
  // FindSqlCertificate: the user's certificate reference in the database;
  // records its findings on the boxes (codes 1, 276, 277).
  virtual void FindSqlCertificate(TRuntime& rt, std::string_view tnvedCode, std::string_view contract,
                                  std::string_view docCode, const TSqlCertificateBoxes& boxes) = 0;
  // CheckVinDeclared: whether the VIN was declared in another goods
  // declaration of the database (codes 485, 486, 487 on the VIN box); the
  // document's own number (registration number, else key, as the database's
  // documents keep them) names the declaration that is passed over.
  virtual void CheckVinDeclared(TRuntime& rt, std::string_view docKey, std::string_view vinBox) = 0;
  // GetRoisByRegNumber: false when the register cannot be read; otherwise
  // true with the entry (Found tells whether the number is registered).
  virtual bool GetRoisByRegNumber(TRuntime& rt, std::string_view regNumber, TRoisEntry& entry) = 0;
  // LoadRoisMarks: the register entries and the index of their marks.
  virtual void LoadRoisMarks(TRuntime& rt, TRoisMarks& marks) = 0;
  // FindRoisMark: the index (in marks.Entries) of the first entry whose
  // name, or a further word of it, stands as a whole word in the text; -1
  // when none, and always without the database layer.
  virtual int FindRoisMark(TRuntime& rt, std::string_view text, const TRoisMarks& marks);
  // IsNegationText: the text is empty or says "no" (НЕ, НЕТ, БЕЗ,
  // ОТСУТСТВУЕТ, ...); false without the database layer, whose register
  // alone asks it.
  virtual bool IsNegationText(std::string_view text);
  // OpenPriceFile: the reader of the price file pair of the reference folder
  // (index file, data file); none when the layer has no reader for them.
  virtual std::unique_ptr<IPriceFile> OpenPriceFile(TRuntime& rt, const std::string& indexFile,
                                                    const std::string& dataFile);
  // CheckMinPrice: the goods item against the users' minimum prices of the
  // price database (findings 735, 736); true when a price was found. False
  // without the database layer.
  virtual bool CheckMinPrice(TRuntime& rt, const TMinPriceItem& item);
  // SumContractTurnover: the amount of the contract already used by earlier
  // declarations of the database, in the contract currency (contract number,
  // contract date, declarant's taxpayer number, import direction, contract
  // currency, date limit); 0 when the database is not connected.
  virtual double SumContractTurnover(TRuntime& rt, const std::string& contractNo, const std::string& contractDate,
                                     const std::string& declarant, bool importDirection,
                                     const std::string& currency, const std::string& dateLimit);
  // CheckCertName: the signer's names (surname, first name, middle name
  // boxes of the document under check) against the newest valid signature
  // certificate of the database, else against the fields G5441, G5441NM and
  // G5441MDNM of the table (none: empty values); records its findings on the
  // boxes (codes 1, 2, 6, 10, 53, 101, 167). Without the database layer
  // nothing is checked and nothing recorded.
  virtual void CheckCertName(TRuntime& rt, std::string_view surnameBox, std::string_view nameBox,
                             std::string_view middleNameBox, TDBFFile* table);
  // IsConnected: the declaration program's own database is connected; never
  // without the database layer.
  virtual bool IsConnected(TRuntime& rt);
  // CheckFsbNotification: the notification number of the number box against
  // the notification register (773 not found, 771 not in force, 101 or 1 on
  // a date box that differs); nothing without the database layer.
  virtual void CheckFsbNotification(TRuntime& rt, std::string_view numberBox, std::string_view regDateBox,
                                    std::string_view endDateBox);
};

// A database that is not connected: no document fields, no certificates, no
// VIN hits, an unreadable register; nothing is recorded.
class TDisconnectedDeclDatabase : public IDeclDatabase {
 public:
  std::string GetDocsField(TRuntime& rt, std::string_view docId, std::string_view field) override;
  void FindSqlCertificate(TRuntime& rt, std::string_view tnvedCode, std::string_view contract,
                          std::string_view docCode, const TSqlCertificateBoxes& boxes) override;
  void CheckVinDeclared(TRuntime& rt, std::string_view docKey, std::string_view vinBox) override;
  bool GetRoisByRegNumber(TRuntime& rt, std::string_view regNumber, TRoisEntry& entry) override;
  void LoadRoisMarks(TRuntime& rt, TRoisMarks& marks) override;
};

// The declaration database the checks use: the one set in the runtime, else
// a disconnected one.
IDeclDatabase& DeclDatabaseOf(TRuntime& rt);

// ---- price files -------------------------------------------------------------

// One 28-byte record of the price data file: the direction ("1", or "E" for
// export), the digital country code and the prices in US dollars per
// supplementary unit and per kilogram.
struct TPriceRecord {
  char Direction = 0;
  std::uint16_t CountryCode = 0;
  double PricePerUnit = 0;
  double PricePerKg = 0;
};
inline constexpr std::size_t kPriceRecordSize = 28;

// The record of 28 bytes (false when fewer are given). Prices are stored as
// the declaration program's 6-byte reals.
bool ParsePriceRecord(std::string_view bytes, TPriceRecord& record);
// The value of a 6-byte real (exponent byte first, then the mantissa, sign in
// the top bit of the last byte); 0 for an exponent byte of 0.
double Real48ToDouble(const unsigned char bytes[6]);

// The reader of the price file pair of the reference folder. The database
// layer supplies the real one; a reader that could not open its files finds
// nothing (TMissingPriceFile).
class IPriceFile {
 public:
  virtual ~IPriceFile() = default;
  // FindFirst: true when the index holds the code with at least one record;
  // the record is then the code's first data record and count the number of
  // its records.
  virtual bool FindFirst(std::uint64_t tnvedCode, TPriceRecord& record, std::uint8_t& count) = 0;
  // ReadNext: the next data record; false at the end of the file.
  virtual bool ReadNext(TPriceRecord& record) = 0;
};

class TMissingPriceFile : public IPriceFile {
 public:
  bool FindFirst(std::uint64_t, TPriceRecord&, std::uint8_t& count) override {
    count = 0;
    return false;
  }
  bool ReadNext(TPriceRecord&) override { return false; }
};

}  // namespace ferian
