// Electronic documents kept in the declaration program's database, and the
// SQL access of the check scripts.
//
// In SQL mode the declaration program keeps every document it prepares, and
// the electronic documents linked to them, in its table Docs (GID, DocKey,
// RegNum, DocTyp, PathGid, Blob, Txt, moddate, DocDate, EdStat, REGDATE); the
// main boxes of its declarations are in GTDList (DOCGID, "BLOCK\1\@44_03011",
// "14_4", "1_1", "1_3", "22_2", "22_3"). A document reference is a GUID
// (braces allowed), a "." and the document type, or a file path.
//
// Every value that comes from a document goes into the statements as a bound
// parameter; names (a field of Docs, a table of a script) are taken only when
// they are plain names that the database's catalogue knows. Documents in the
// folder of deleted documents are never found.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "applib/numbers.h"
#include "db/connect/checkdbs.h"
#include "db/connect/dbconnection.h"

namespace ferian {
class TRuntime;
class TDocument;
}  // namespace ferian

namespace ferian::db {

// The type of a reference: its extension without the leading "." and
// without a trailing "@", trimmed.
std::string ExtractDocExt(std::string_view reference);

// OpenEdDocument: a reference that names an existing file is read from disk
// (also while the database is connected); otherwise the newest row of Docs
// with the reference's GUID and type is read: a ZIP blob holding exactly one
// entry (an XML entry or the binary form), an XML/FBX text, or the binary
// form. None when nothing is found or the document cannot be read; every
// step is written to the run log.
//
// Which files may be read: the caller's own document may lie anywhere; a
// reference read from a document's contents must lie in the documents folder
// of the run or the declaration program's folder (a bare name is taken in the
// documents folder); another path is refused with a log line and the
// reference is looked up in the database only.
// A kind name, when the caller knows it, is the kind of a document read from
// a file (an XML file is otherwise read in whatever form it has).
enum class TEdFileAccess { AnyFile, RunFolders };
std::unique_ptr<TDocument> OpenEdDocument(TRuntime& rt, const TCheckDatabases& dbs, std::string_view reference,
                                          TEdFileAccess access = TEdFileAccess::RunFolders,
                                          std::string_view kindName = {});

// GetDocsField: the field of the Docs row of the reference's GUID, as text;
// empty when not found, not connected, or the field is no column of Docs.
std::string GetDocsField(TRuntime& rt, const TCheckDatabases& dbs, std::string_view reference,
                         std::string_view field);

enum class TDocGuidMatch { Newest, Unique };
enum class TDocGuidSearch { NumberOrKey, RegNumberOnly };
// GetDocGuid: the GID of the newest matching row of Docs + "." + the type;
// empty when none is accepted (with Unique: unless exactly one row matches).
// NumberOrKey compares the number also with DocKey without its blanks, which
// only SQL Server and PostgreSQL can express: another kind raises
// EConnectInfoError "Wrong DBType=..." to the caller.
std::string GetDocGuid(TRuntime& rt, const TCheckDatabases& dbs, std::string_view number, std::string_view docType,
                       TDocGuidMatch match, TDocGuidSearch search);

// What SumContractTurnover is asked.
struct TTurnoverQuery {
  std::string ContractNumber;
  std::string ContractDate;    // DD.MM.YYYY or empty
  std::string DeclarantCode;   // taxpayer number of box 14
  bool ImportDirection = true; // earlier imports count positive, exports negative
  std::string Currency;        // the contract's currency (letter code)
  std::string DateLimit;       // only declarations dated up to this day, when valid
};
// SumContractTurnover: the signed sum of the invoice amounts of the earlier
// declarations under the contract, in the contract currency; 0 on any error
// or when the declaration database is not in use.
double SumContractTurnover(TRuntime& rt, const TCheckDatabases& dbs, const TTurnoverQuery& query);

// GetSqlDatabaseName: the declaration database's name while it is open.
std::string GetSqlDatabaseName(const TCheckDatabases& dbs);

// GetSqlScalar (the scripts' SQLExec): the first field of the first row of
// the statement, unassigned when it gives no row, the database is closed, or
// anything fails. The text goes to the database unchanged (not rewritten)
// and runs whatever it does; the log gets the text and any error.
applib::TVariant GetSqlScalar(TRuntime& rt, const TCheckDatabases& dbs, std::string_view text);

// OpenSqlRefTable (the scripts' OpenTbl): the rows of a reference table of
// the declaration database; none when the table is missing there (or has no
// rows), is no plain name, or the query fails.
std::unique_ptr<TDbRecordSet> OpenSqlRefTable(TRuntime& rt, const TCheckDatabases& dbs, std::string_view table);

// TableHasFields: the declaration database is open, the table exists and has
// every column of the list (separated by "," or ";"); errors give false.
bool TableHasFields(TRuntime& rt, const TCheckDatabases& dbs, std::string_view table, std::string_view fields);

}  // namespace ferian::db
