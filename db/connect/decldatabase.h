// The declaration program's database and the registers as the checks reach
// them: the core's interface of the declaration database (document fields,
// certificates, VINs, the register of intellectual property, the turnover of
// a contract) and the runtime's opener of electronic documents, served by
// the lookups of db/connect/eddocs.h and db/connect/registers.h over the
// connections of the checks.
#pragma once

#include "core/refs/refdb.h"
#include "db/connect/checkdbs.h"

namespace ferian::db {

class TSqlDeclDatabase : public IDeclDatabase {
 public:
  explicit TSqlDeclDatabase(const TCheckDatabases& databases) : databases_(databases) {}
  const TCheckDatabases& Databases() const { return databases_; }

  std::string GetDocsField(TRuntime& rt, std::string_view docId, std::string_view field) override;
  void FindSqlCertificate(TRuntime& rt, std::string_view tnvedCode, std::string_view contract,
                          std::string_view docCode, const TSqlCertificateBoxes& boxes) override;
  void CheckVinDeclared(TRuntime& rt, std::string_view docKey, std::string_view vinBox) override;
  bool GetRoisByRegNumber(TRuntime& rt, std::string_view regNumber, TRoisEntry& entry) override;
  // The entries in the register list's order; the mark index by commodity
  // group stays empty: the register's query gives no commodity groups.
  void LoadRoisMarks(TRuntime& rt, TRoisMarks& marks) override;
  double SumContractTurnover(TRuntime& rt, const std::string& contractNo, const std::string& contractDate,
                             const std::string& declarant, bool importDirection, const std::string& currency,
                             const std::string& dateLimit) override;

 private:
  TCheckDatabases databases_;
};

// Makes the lookups of these databases the runtime's: rt.DeclDatabase and
// rt.OpenEdDocument (the run's own document read from any path, references
// from documents only inside the run's folders). The descriptions stay the
// caller's; call again with the databases closed or gone (or
// RemoveCheckDatabases) before they are freed.
void InstallCheckDatabases(TRuntime& rt, const TCheckDatabases& databases);
void RemoveCheckDatabases(TRuntime& rt);
// The databases installed in the runtime; none when none are.
const TCheckDatabases* CheckDatabasesOf(TRuntime& rt);

}  // namespace ferian::db
