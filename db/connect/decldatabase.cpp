/*
 * Connects the runtime's declaration database interface to the free lookup functions of this
 * layer. A lookup that needs the databases first calls Databases, which gives the caller's fixed
 * set or asks for the open connections again, so a reconnect is seen without a new installation.
 * Installing hands the object to the runtime together with an opener of electronic documents, and
 * that opener finds the same databases through CheckDatabasesOf. The one piece of state kept
 * between calls is the register list: LoadRoisMarks must fill it before FindRoisMark can answer.
 */
#include "db/connect/decldatabase.h"

#include <memory>

#include "core/documents/document.h"
#include "core/startup/runtime.h"
#include "db/connect/eddocs.h"
#include "db/connect/registers.h"

namespace ferian::db {

// The pointers are borrowed from the connections object, which keeps ownership, so use the result
// for one lookup and do not store it. Without a connections object the set is returned as it was
// constructed.
TCheckDatabases CheckDatabasesOfConnections(TRuntime& rt) {
  TCheckDatabases databases;
  if (TSqlConnections* c = SqlConnectionsOf(rt)) {
    databases.Rois = c->RoisConnection.get();
    databases.Notif = c->NotifConnection.get();
    databases.Decl = c->DeclConnection.get();
  }
  return databases;
}

TCheckDatabases TSqlDeclDatabase::Databases(TRuntime& rt) const {
  return databases_ ? *databases_ : CheckDatabasesOfConnections(rt);
}

// The db:: prefix matters here and in the methods below: without it the name would find the member
// itself, not the free function.
std::string TSqlDeclDatabase::GetDocsField(TRuntime& rt, std::string_view docId, std::string_view field) {
  return db::GetDocsField(rt, Databases(rt), docId, field);
}

void TSqlDeclDatabase::CheckCertName(TRuntime& rt, std::string_view surnameBox, std::string_view nameBox,
                                     std::string_view middleNameBox, TDBFFile* table) {
  db::CheckCertName(rt, Databases(rt), surnameBox, nameBox, middleNameBox, table);
}

// db::GetDocGuid catches the errors of running its query, but builds the statement outside that
// try block. An error raised while building ends here as a log line and an empty reference.
std::string TSqlDeclDatabase::GetDocGuid(TRuntime& rt, std::string_view number, std::string_view docType,
                                         bool unique) {
  try {
    return db::GetDocGuid(rt, Databases(rt), number, docType,
                          unique ? TDocGuidMatch::Unique : TDocGuidMatch::Newest, TDocGuidSearch::NumberOrKey);
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Ошибка обработки запроса: "_w) + e.what());
    return {};
  }
}

std::string TSqlDeclDatabase::GetDocGuidByRegNumber(TRuntime& rt, std::string_view number, std::string_view docType) {
  try {
    return db::GetDocGuid(rt, Databases(rt), number, docType, TDocGuidMatch::Newest, TDocGuidSearch::RegNumberOnly);
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Ошибка обработки запроса: "_w) + e.what());
    return {};
  }
}

void TSqlDeclDatabase::FindSqlCertificate(TRuntime& rt, std::string_view tnvedCode, std::string_view contract,
                                          std::string_view docCode, const TSqlCertificateBoxes& boxes) {
  db::FindSqlCertificate(rt, Databases(rt), tnvedCode, contract, docCode, boxes);
}

void TSqlDeclDatabase::CheckVinDeclared(TRuntime& rt, std::string_view docKey, std::string_view vinBox) {
  db::CheckVinDeclared(rt, Databases(rt), docKey, vinBox);
}

bool TSqlDeclDatabase::GetRoisByRegNumber(TRuntime& rt, std::string_view regNumber, TRoisEntry& entry) {
  return db::GetRoisByRegNumber(rt, Databases(rt), regNumber, entry);
}

void TSqlDeclDatabase::LoadRoisMarks(TRuntime& rt, TRoisMarks& marks) {
  // Cleared before loading, so that a load that throws leaves the caller with no entries instead
  // of those of an earlier load.
  marks = TRoisMarks{};
  roisMarks_ = db::LoadRoisMarks(rt, Databases(rt));
  marks.Entries.reserve(static_cast<std::size_t>(roisMarks_->Count()));
  // Entry i of the caller's copy is entry i of the kept list; FindRoisMark depends on this shared
  // order.
  for (int index = 0; index < roisMarks_->Count(); ++index) marks.Entries.push_back(roisMarks_->Info(index));
  marks.MarkIndex = roisMarks_->MarkGroups();
}

// Pass the marks filled by the last LoadRoisMarks. With 500 entries in the kept list, marks
// holding 499 give -1, as does a call before any load.
int TSqlDeclDatabase::FindRoisMark(TRuntime&, std::string_view text, const TRoisMarks& marks) {
  // The list answers only for the entries it handed out.
  if (!roisMarks_ || static_cast<std::size_t>(roisMarks_->Count()) != marks.Entries.size()) return -1;
  return db::FindRoisMark(text, roisMarks_.get());
}

bool TSqlDeclDatabase::IsNegationText(std::string_view text) { return db::IsNegationText(text); }

bool TSqlDeclDatabase::CheckMinPrice(TRuntime& rt, const TMinPriceItem& item) {
  const TMinPriceService* service = rt.FindService<TMinPriceService>();
  // The function is tested as well as the service, because calling an empty std::function throws.
  return service && service->Check && service->Check(rt, item);
}

bool TSqlDeclDatabase::IsConnected(TRuntime& rt) { return db::IsConnected(Databases(rt).Decl); }

void TSqlDeclDatabase::CheckFsbNotification(TRuntime& rt, std::string_view numberBox, std::string_view regDateBox,
                                            std::string_view endDateBox) {
  db::CheckFsbNotification(rt, Databases(rt), numberBox, regDateBox, endDateBox);
}

double TSqlDeclDatabase::SumContractTurnover(TRuntime& rt, const std::string& contractNo,
                                             const std::string& contractDate, const std::string& declarant,
                                             bool importDirection, const std::string& currency,
                                             const std::string& dateLimit) {
  TTurnoverQuery query;
  query.ContractNumber = contractNo;
  query.ContractDate = contractDate;
  query.DeclarantCode = declarant;
  query.ImportDirection = importDirection;
  query.Currency = currency;
  query.DateLimit = dateLimit;
  return db::SumContractTurnover(rt, Databases(rt), query);
}

namespace {

void Install(TRuntime& rt, std::unique_ptr<TSqlDeclDatabase> database) {
  rt.DeclDatabase = std::move(database);
  // The opener captures nothing and takes its databases from the runtime it is called with, so it
  // holds no pointer into the installed object.
  rt.OpenEdDocument = [](TRuntime& run, const std::string& kindName,
                         const std::string& source) -> std::unique_ptr<TDocument> {
    // The run's own document is named by the caller; every other reference
    // comes from a document's contents.
    const bool own = !source.empty() && source == run.DocBaseDir;
    return OpenEdDocument(run, CheckDatabasesOf(run), source, own ? TEdFileAccess::AnyFile : TEdFileAccess::RunFolders,
                          kindName);
  };
}

}  // namespace

void InstallCheckDatabases(TRuntime& rt) { Install(rt, std::make_unique<TSqlDeclDatabase>()); }

void InstallCheckDatabases(TRuntime& rt, const TCheckDatabases& databases) {
  Install(rt, std::make_unique<TSqlDeclDatabase>(databases));
}

void RemoveCheckDatabases(TRuntime& rt) {
  // The cast leaves another implementation of the interface, and the opener that goes with it, in
  // place. It also gives null for an empty pointer, so a second removal does nothing.
  if (dynamic_cast<const TSqlDeclDatabase*>(rt.DeclDatabase.get())) {
    rt.DeclDatabase.reset();
    rt.OpenEdDocument = nullptr;
  }
}

TCheckDatabases CheckDatabasesOf(TRuntime& rt) {
  const auto* database = dynamic_cast<const TSqlDeclDatabase*>(rt.DeclDatabase.get());
  return database ? database->Databases(rt) : TCheckDatabases{};
}

}  // namespace ferian::db
