// The declaration program's database and the registers as the checks reach
// them: the core's interface of the declaration database (document fields,
// certificates, VINs, the register of intellectual property, the turnover of
// a contract, the price files) and the runtime's opener of electronic
// documents, served by the lookups of db/connect/eddocs.h and
// db/connect/registers.h.
//
// The databases are the connections of the checks (db/connect/vorndm.h),
// looked up at every call, or, for a caller that opens its own (a test, a
// tool), the databases it gives.
#pragma once

#include <functional>
#include <optional>

#include "db/connect/checkdbs.h"
#include "db/connect/registers.h"
#include "db/connect/vorndm.h"

namespace ferian::db {

// The minimum-price test of the price database, which lives in the layer
// above the connections (db/structure/minprice.h, InstallMinPriceCheck): the
// program-wide service that the declaration database asks.
struct TMinPriceService {
  std::function<bool(TRuntime&, const TMinPriceItem&)> Check;
};

class TSqlDeclDatabase : public TDbDeclDatabase {
 public:
  // The connections of the checks.
  TSqlDeclDatabase() = default;
  // The caller's databases; they must outlive this object.
  explicit TSqlDeclDatabase(const TCheckDatabases& databases) : databases_(databases) {}
  // The databases a lookup uses now.
  TCheckDatabases Databases(TRuntime& rt) const;

  std::string GetDocsField(TRuntime& rt, std::string_view docId, std::string_view field) override;
  // A kind of database that cannot compare the key without its blanks gives
  // no reference (the error is logged): the check goes on without it.
  std::string GetDocGuid(TRuntime& rt, std::string_view number, std::string_view docType, bool unique) override;
  std::string GetDocGuidByRegNumber(TRuntime& rt, std::string_view number, std::string_view docType) override;
  void FindSqlCertificate(TRuntime& rt, std::string_view tnvedCode, std::string_view contract,
                          std::string_view docCode, const TSqlCertificateBoxes& boxes) override;
  void CheckVinDeclared(TRuntime& rt, std::string_view docKey, std::string_view vinBox) override;
  bool GetRoisByRegNumber(TRuntime& rt, std::string_view regNumber, TRoisEntry& entry) override;
  // The entries in the register list's order; the mark index by commodity
  // group stays empty: the register's query gives no commodity groups.
  void LoadRoisMarks(TRuntime& rt, TRoisMarks& marks) override;
  // Through the word index of the register list loaded last (the entries
  // handed out are that list's, in its order).
  int FindRoisMark(TRuntime& rt, std::string_view text, const TRoisMarks& marks) override;
  bool IsNegationText(std::string_view text) override;
  void CheckCertName(TRuntime& rt, std::string_view surnameBox, std::string_view nameBox,
                     std::string_view middleNameBox, TDBFFile* table) override;
  // Through the program's minimum-price service; false without it.
  bool CheckMinPrice(TRuntime& rt, const TMinPriceItem& item) override;
  bool IsConnected(TRuntime& rt) override;
  void CheckFsbNotification(TRuntime& rt, std::string_view numberBox, std::string_view regDateBox,
                            std::string_view endDateBox) override;
  double SumContractTurnover(TRuntime& rt, const std::string& contractNo, const std::string& contractDate,
                             const std::string& declarant, bool importDirection, const std::string& currency,
                             const std::string& dateLimit) override;

 private:
  std::optional<TCheckDatabases> databases_;
  std::unique_ptr<TRoisMarkList> roisMarks_;  // the register list loaded last
};

// The databases of the checks (none before ConnectSqlServer).
TCheckDatabases CheckDatabasesOfConnections(TRuntime& rt);

// Makes the lookups the runtime's: rt.DeclDatabase and rt.OpenEdDocument
// (the run's own document read from any path, references out of documents
// only inside the run's folders). Without databases the connections of the
// checks serve; given ones stay the caller's until RemoveCheckDatabases.
void InstallCheckDatabases(TRuntime& rt);
void InstallCheckDatabases(TRuntime& rt, const TCheckDatabases& databases);
void RemoveCheckDatabases(TRuntime& rt);
// The databases the runtime's lookups use now; empty (all none) when the
// runtime has no lookups of this layer.
TCheckDatabases CheckDatabasesOf(TRuntime& rt);

}  // namespace ferian::db
