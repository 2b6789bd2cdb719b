/*
 * Finds and reads electronic documents, from disk or from the table Docs, and answers the
 * questions that checks and scripts put to the declaration database. The database functions first
 * test IsConnected and only then take the connection, then build a statement, run it and turn the
 * rows into a document, text or a sum. Values are bound through TSqlValue, while names that must
 * stand in the text itself pass IsSafeSqlName first. Failures of a query are generally logged and
 * become an empty result, so that a check can go on. The only state kept between calls is the
 * column list of Docs, held in the runtime.
 */
#include "db/connect/eddocs.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "checklib/nomenclature/zipfile.h"
#include "core/documents/document.h"
#include "core/documents/xmldoc.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/refs/currency.h"
#include "core/refs/refdb.h"
#include "core/refs/refhost.h"
#include "core/run/checkdriver.h"
#include "core/run/checkrun.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/dbvalues.h"
#include "db/connect/sqldialect.h"
#include "db/connect/sqlstatement.h"

namespace ferian::db {

// ---- the databases ------------------------------------------------------------------

bool IsConnected(const TConnectInfo* info) {
  // Accepts null, and so serves as the guard that has to come before ConnectionOf.
  return info && info->Connection && info->Connection->IsOpen();
}

// Both spellings of the folder's GUID are listed, with and without braces, since the comparison is
// one of plain text. In SQL a NULL column makes NOT IN unknown, so a row without a folder value
// does not pass a Where with this condition. The column goes into the text as given: pass only
// fixed names.
std::string NotDeletedCondition(std::string_view column) {
  const std::string guid = kDeletedFolderGuid;
  return "(" + std::string(column) + " NOT IN ('" + guid + "','{" + guid + "}'))";
}

// Names cannot be bound as parameters, so this decides what may be spliced into a statement.
// "dbo.Docs" and "BLOCK\1\@44_03011" pass; blanks, quotes, brackets and semicolons do not, nor do
// "a..b", ".a" or a name of 129 bytes.
bool IsSafeSqlName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.' || name.back() == '.') return false;
  char previous = 0;
  for (char c : name) {
    // Plain char may be signed, and then a byte from 128 up would compare as negative. The cast
    // lets names with Cyrillic letters pass.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || byte >= 128 ||
                       c == '_' || c == '@' || c == '\\' || c == '#';
    if (c == '.' && previous == '.') return false;
    if (!plain && c != '.') return false;
    previous = c;
  }
  return true;
}

namespace {

// Dereferences without a test: call it only after IsConnected has returned true for the same info.
TDbConnection& ConnectionOf(const TConnectInfo& info) { return *info.Connection; }

// The connection's statement hook is left out for a text that must reach the
// database unchanged, and put back afterwards.
class TNoRewrite {
 public:
  // The hook is copied in the initializer list before the body clears it. The connection is held
  // by reference and must outlive this object.
  explicit TNoRewrite(TDbConnection& connection) : connection_(connection), hook_(connection.WillExecute) {
    connection_.WillExecute = nullptr;
  }
  ~TNoRewrite() { connection_.WillExecute = std::move(hook_); }
  // A copy would put the hook back when it ends, while the first object still needs it switched
  // off.
  TNoRewrite(const TNoRewrite&) = delete;
  TNoRewrite& operator=(const TNoRewrite&) = delete;

 private:
  TDbConnection& connection_;
  std::function<void(std::string&)> hook_;
};

std::string WithoutFinalLineBreak(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The maker's own XML form has the root "<VORN" + kind name.
bool IsOwnXmlForm(std::string_view text) {
  // Only the first 4096 bytes are converted and searched, which keeps the cost small for large
  // documents. The mark need not come first, so an XML declaration in front of the root does not
  // hide it.
  return Pos("<VORN", AnsiUpperCase(text.substr(0, 4096))) > 0;
}

// The kind is taken from the reference and the bytes from the path, which may be spelled
// differently after EdFilePath. Without a type in the reference the caller has to give the kind,
// or nothing is opened.
std::unique_ptr<TDocument> OpenFromDisk(TRuntime& rt, std::string_view reference, const std::string& path,
                                        std::string_view givenKind) {
  const std::string type = ExtractDocExt(reference);
  if (type.empty() && givenKind.empty()) return nullptr;
  const std::string kindName = rt.DocKinds.GetDocKindName(givenKind.empty() ? std::string_view(type) : givenKind);
  RefLog(rt, " Открываем ЭД-2 документ с диска("_w, kindName, "): "_w, reference);
  // An XML file is read in its own form (the maker's, or any other XML) unless
  // the caller names the kind; a binary file as a document of its type. The
  // log names the binary form for every file, as the logs users send say.
  const bool xml = AnsiSameText(ExtractFileExt(path), ".XML");
  RefLog(rt, " Загрузка из формата Ворн-Windows"_w);
  // A given kind wins for both forms. Without one, an XML file is passed with an empty kind, so
  // that its content decides, and any other file with its extension.
  const std::string fileKind = xml || !givenKind.empty() ? std::string(givenKind) : type;
  std::unique_ptr<TDocument> doc = OpenEdDocumentFile(rt, fileKind, path);
  if (!doc) {
    rt.WriteLog("Ошибка открытия документа!"_w);
    return nullptr;
  }
  RefLog(rt, " ОК"_w);
  return doc;
}

// Reads the stored form of a Docs row into the document; false when the
// reader reports a failure. Throws for an archive that cannot be read.
bool LoadStoredDocument(TRuntime& rt, TDocument& doc, const std::string& format, const std::string& blob,
                        const std::string& docKey) {
  const std::string upperFormat = AnsiUpperCase(format);
  // ZIP is looked for anywhere in the format text and before the exact comparisons below, so a
  // format naming both XML and ZIP is unpacked first.
  if (Pos("ZIP", upperFormat) > 0) {
    RefLog(rt, " Документ запакован, разархивируем"_w);
    TZipFile zip;
    zip.LoadFromString(blob);
    // With no entry or several there is no telling which one is the document. The exception is
    // caught and logged in OpenEdDocument.
    if (zip.Count() != 1)
      throw EZipError("Неверное кол-во файлов в ZIP-блобе ("_w + IntToStr(zip.Count()) + ")");
    std::string name;
    std::string data;
    zip.GetName(0, name);
    zip.GetData(0, data);
    if (AnsiSameText(ExtractFileExt(name), ".XML")) {
      RefLog(rt, " Загрузка из Ворн XML(ZIP)"_w);
      // Worked out before the call because the order in which arguments are evaluated is not
      // fixed: inside the call the text could already have been moved away.
      const bool ownForm = IsOwnXmlForm(data);
      return doc.LoadFromXml(std::move(data), docKey, true, ownForm);
    }
    RefLog(rt, " Загрузка из формата Ворн-Windows(ZIP)"_w);
    return doc.LoadFromStream(data, docKey, true, TDocSource::Document);
  }
  // Blanks around the format are ignored, so " xml " counts as XML. Any other format, an empty one
  // included, falls through to the binary form.
  const std::string trimmed = Trim(upperFormat);
  if (trimmed == "XML" || trimmed == "FBX") {
    RefLog(rt, " Загрузка из Ворн XML"_w);
    return doc.LoadFromXml(blob, docKey, true, IsOwnXmlForm(blob));
  }
  RefLog(rt, " Загрузка из формата Ворн-Windows"_w);
  return doc.LoadFromStream(blob, docKey, true, TDocSource::Document);
}

}  // namespace

// ---- documents --------------------------------------------------------------------

std::string ExtractDocExt(std::string_view reference) {
  // For a reference ending in ".abc@" the steps give ".abc@", "abc@" and "abc". The "@" goes only
  // when it is the very last character, since blanks are trimmed afterwards.
  std::string ext = ExtractFileExt(reference);
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (!ext.empty() && ext.back() == '@') ext.pop_back();
  return Trim(ext);
}

namespace {

// The file a reference names, or empty (see TEdFileAccess).
std::string EdFilePath(TRuntime& rt, std::string_view reference, TEdFileAccess access) {
  const std::string native = rt.Native(reference);
  if (access == TEdFileAccess::AnyFile) return FileExists(native) ? native : std::string();
  const std::string documents = DocumentsFolder(rt);
  std::string path;
  // An absolute path must begin with one of the two folders, and the remainder must itself stay
  // inside. The folder has to end in "/": otherwise "/run/docs" would also match "/run/docs2/x".
  if (!native.empty() && native.front() == '/') {
    for (const std::string& folder : {documents, rt.ZrvPath}) {
      if (folder.empty() || folder.back() != '/' || !StartsStr(folder, native)) continue;
      if (IsNameInsideFolder(native.substr(folder.size()))) path = native;
    }
  } else if (!documents.empty() && IsNameInsideFolder(native)) {
    // A relative name is joined to the documents folder, and its letter case is then matched to
    // the names on disk.
    path = ResolvePathCase(documents + native);
  }
  if (path.empty()) {
    // The refusal is logged only if such a file exists; a plain GUID reference also arrives here
    // and would otherwise fill the log.
    if (FileExists(native))
      rt.WriteLog("Документ вне папок проверки не открывается: "_w + std::string(reference));
    return {};
  }
  return FileExists(path) ? path : std::string();
}

}  // namespace

std::unique_ptr<TDocument> OpenEdDocument(TRuntime& rt, const TCheckDatabases& dbs, std::string_view reference,
                                          TEdFileAccess access, std::string_view fileKind) {
  if (!reference.empty()) {
    const std::string path = EdFilePath(rt, reference, access);
    // A file that was found settles the matter: if it cannot be read the result is null, and the
    // database is not asked.
    if (!path.empty()) return OpenFromDisk(rt, reference, path, fileKind);
  }
  if (!IsConnected(dbs.Decl) || reference.empty()) return nullptr;
  const std::string guid = GuidFromFileName(reference);
  const std::string type = ExtractDocExt(reference);
  // Both parts are needed for the query below: the type selects DocTyp and the GUID selects GID.
  if (type.empty() || !IsGuidText(guid)) return nullptr;
  const std::string kindName = rt.DocKinds.GetDocKindName(type);

  TSqlStatement st(dbs.Decl->DBType);
  try {
    st << "Select DocKey,Blob,Txt From Docs Where (DocTyp=" << TSqlValue::OfText(kindName) << ") AND (GID="
       << TSqlValue::OfText(guid) << ") And " << NotDeletedCondition("PathGid");
    // Logged before the query runs, so that the statement of a failed query can be found in the
    // log.
    RefLog(rt, " Открываем ЭД-2 документ("_w, kindName, "): "_w, WithoutFinalLineBreak(st.LogText()));
    TDbRecordSet rows = st.Query(ConnectionOf(*dbs.Decl));
    if (rows.RecordCount() == 0) return nullptr;
    RefLog(rt, " Результат запроса: "_w, IntToStr(rows.RecordCount()));
    auto doc = std::make_unique<TDocument>(rt, type, guid);
    rows.Last();
    const bool loaded = LoadStoredDocument(rt, *doc, rows.AsText("Txt"), rows.AsText("Blob"), rows.AsText("DocKey"));
    RefLog(rt, " ОК"_w);
    if (!loaded) return nullptr;
    return doc;
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Ошибка обработки запроса: "_w) + e.what());
    return nullptr;
  }
}

namespace {

// The columns of Docs, asked once per run and connection: a field lookup then
// costs its own query only.
struct TDocsColumnsMemo {
  // The address alone does not identify a connection: the same object may be reopened on another
  // database, or a new one placed at the old address. The connection string is therefore compared
  // too.
  const TDbConnection* Connection = nullptr;
  std::string ConnectionString;
  std::vector<TDbRecordSet::TField> Columns;
};

bool DocsHasColumn(TRuntime& rt, TDbConnection& connection, std::uint8_t kind, std::string_view field) {
  TDocsColumnsMemo& memo = rt.State<TDocsColumnsMemo>();
  if (memo.Connection != &connection || memo.ConnectionString != connection.ConnectionString) {
    // The condition 0<>0 is never true, so the result brings the column descriptions without any
    // rows. The query runs before the memo is touched: if it throws, the memo still describes its
    // former connection.
    const TDbRecordSet rows = connection.Query(sqlCorrectSyntax(kind, "Select * From Docs Where 0<>0"));
    memo.Columns.clear();
    for (int i = 0; i < rows.FieldCount(); ++i) memo.Columns.push_back(rows.Field(i));
    memo.Connection = &connection;
    memo.ConnectionString = connection.ConnectionString;
  }
  return std::any_of(memo.Columns.begin(), memo.Columns.end(),
                     [&](const TDbRecordSet::TField& column) { return AnsiSameText(column.Name, field); });
}

}  // namespace

// The reference's type is not used, only its GUID, so a reference without an extension works as
// well. An empty result may also mean that the field itself is empty.
std::string GetDocsField(TRuntime& rt, const TCheckDatabases& dbs, std::string_view reference,
                         std::string_view field) {
  if (!IsConnected(dbs.Decl) || reference.empty()) return {};
  const std::string guid = GuidFromFileName(reference);
  if (!IsGuidText(guid)) return {};
  TDbConnection& connection = ConnectionOf(*dbs.Decl);
  const std::uint8_t kind = dbs.Decl->DBType;
  TSqlStatement st(kind);
  try {
    // The field becomes part of the statement: only a column of Docs is taken.
    bool known = IsSafeSqlName(field);
    // The form of the name is tested first, so that an unusable one costs no query for the
    // columns.
    if (known) known = DocsHasColumn(rt, connection, kind, field);
    if (!known) {
      rt.WriteLog("Запрос поля "_w + std::string(field) + " из Docs : поле в таблице Docs не найдено"_w);
      return {};
    }
    st << "Select " << BracketName(field) << " From Docs Where GID=" << TSqlValue::OfText(guid) << " And "
       << NotDeletedCondition("PathGid");
    rt.WriteLog("Запрос поля "_w + std::string(field) + " из Docs : "_w + WithoutFinalLineBreak(st.LogText()));
    TDbRecordSet rows = st.Query(connection);
    std::string value;
    if (!rows.Eof()) value = rows.AsText(0);
    rt.WriteLog("Результат запроса: "_w + value);
    return value;
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Ошибка обработки запроса: "_w) + e.what());
    return {};
  }
}

// The result has the form that OpenEdDocument and GetDocsField take as a reference. DocTyp is
// compared with docType as given, whereas OpenEdDocument first maps the extension through
// GetDocKindName.
std::string GetDocGuid(TRuntime& rt, const TCheckDatabases& dbs, std::string_view number, std::string_view docType,
                       TDocGuidMatch match, TDocGuidSearch search) {
  if (!IsConnected(dbs.Decl) || number.empty() || docType.empty()) return {};
  const std::uint8_t kind = dbs.Decl->DBType;
  TSqlStatement st(kind);
  if (search == TDocGuidSearch::RegNumberOnly) {
    st << "Select GID From Docs Where (RegNum=" << TSqlValue::OfText(number) << ")";
  } else {
    // The document key is compared with its blanks removed; a kind without
    // REPLACE raises here, to the caller.
    st << "Select GID From Docs Where ((" << ReplaceExpr(kind, "DocKey", "' '", "''") << "="
       << TSqlValue::OfText(number) << ") OR (RegNum=" << TSqlValue::OfText(number) << "))";
  }
  // The ascending order is what makes the last row the newest one below.
  st << " And (DocTyp=" << TSqlValue::OfText(docType) << ") And " << NotDeletedCondition("PathGid")
     << " Order by moddate";
  try {
    rt.WriteLog("Запрос GUID из Docs : "_w + WithoutFinalLineBreak(st.LogText()));
    TDbRecordSet rows = st.Query(ConnectionOf(*dbs.Decl));
    const int count = rows.RecordCount();
    // With three matching rows, Newest takes the third, while Unique logs the count of 3 and
    // returns nothing.
    if (count == 1 || (match == TDocGuidMatch::Newest && count >= 1)) {
      rows.Last();
      const std::string reference = rows.AsText(0) + "." + std::string(docType);
      rt.WriteLog("Результат запроса: "_w + reference);
      return reference;
    }
    rt.WriteLog("Не удалось получить GUID, найдено "_w + IntToStr(count) + " записей"_w);
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Ошибка обработки запроса: "_w) + e.what());
  }
  return {};
}

// ---- turnover under a contract ----------------------------------------------------------

namespace {

// The rate of one unit of the currency on the day (rest days moved back to
// the working day the rates apply from); 1 for the national currency, 0 when
// unknown.
double UnitRate(TRuntime& rt, const std::string& currency, const std::string& day) {
  // Some rates are quoted for several units: a rate of 65 for 100 units gives 0.65. An empty
  // currency counts as the national one.
  const std::string upper = AnsiUpperCase(Trim(currency));
  if (upper.empty() || upper == "RUB" || upper == "RUR" || upper == "643") return 1;
  double rate = 0;
  int units = 1;
  GetCurrencyRate(rt, upper, SkipBackRestDays(rt, day), rate, 0, units);
  return units > 0 ? rate / units : 0;
}

}  // namespace

// Amounts in the contract's own currency are added directly, others are converted at the rates of
// their day. For an import contract, earlier imports of 100 and exports of 30 give 70; for an
// export contract the signs are reversed.
double SumContractTurnover(TRuntime& rt, const TCheckDatabases& dbs, const TTurnoverQuery& query) {
  if (query.ContractNumber.empty() || query.DeclarantCode.empty() || !rt.GTDSetup.SqlMode ||
      !IsConnected(dbs.Decl))
    return 0;
  // Without this test, a database whose GTDList lacks the contract column would make the large
  // statement below fail.
  if (!TableHasFields(rt, dbs, "GTDList", "BLOCK\\1\\@44_03011")) return 0;
  const std::uint8_t kind = dbs.Decl->DBType;
  try {
    std::string contract = query.ContractNumber;
    TDateTime contractDate = 0;
    if (TryDateTextToDate(query.ContractDate, contractDate)) {
      int year = 0, month = 0, day = 0;
      DecodeDate(contractDate, year, month, day);
      const std::string sep(1, kDateSeparator);
      auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); };
      // Builds the text that the contract box is compared with: number 12/3 of 5 March 2021
      // becomes "12/3 ОТ 05", "03" and "21" joined by the date separator. If the date cannot be
      // parsed, the number is compared alone.
      contract += " ОТ "_w + two(day) + sep + two(month) + sep + two(year % 100);
    }
    contract = Trim(contract);

    TSqlStatement st(kind);
    // The day is set to Null for amounts in the contract's currency, so they collapse into one
    // group whatever their date. Other currencies keep one group per day, because each day needs
    // its own rate.
    st << "Select Sum(S),V,D From (Select Case When [1_1]=" << (query.ImportDirection ? "'ИМ'"_w : "'ЭК'"_w)
       << " Then [22_2] Else 0 - [22_2] End as S, [22_3] as V, Case When [22_3]="
       << TSqlValue::OfText(query.Currency)
       << " Then Null Else [REGDATE] End as D From Docs Left Join GTDList on Gid=DOCGID Where ";
    // The declarant's code is matched as a prefix, with its own wildcard characters escaped so
    // that they stand for themselves. The status keeps only its low five bits, so 34 counts as 2
    // and passes; a NULL status counts as 0 and does not.
    st << "([BLOCK\\1\\@44_03011]=" << TSqlValue::OfText(contract) << ") And ([14_4] Like "
       << TSqlValue::OfText(LikeEscaped(kind, query.DeclarantCode) + "%") << kLikeEscape
       << ") And (CASE WHEN (EdStat=32768) And (ISNULL(Docs.RegNum,'')<>'') THEN 13 ELSE ISNULL(EdStat,0) & 31 END "
          "IN (2,3,4,5,6,7,12,17))";
    TDateTime limit = 0;
    // The limit day is included in full: for 10 March the condition is earlier than 11 March, so a
    // declaration stamped 10 March 14:25 still counts.
    if (TryDateTextToDate(query.DateLimit, limit)) st << " And ([DocDate]<" << DateLiteral(kind, limit + 1) << ")";
    const TCheckDoc* current = rt.CheckState.CurrentDoc;
    // Leaves out the document being checked, which may already be stored and must not count among
    // the earlier ones.
    if (current && !current->Guid.empty()) st << " And (Gid<>" << TSqlValue::OfText(current->Guid) << ")";
    st << " And ([1_3] Not in ('ЗПЗ'"_w << ",'ПВД'))"_w;
    // A declaration moved to the folder of deleted documents never counts.
    st << " And " << NotDeletedCondition("Docs.PathGid") << ") As A Group by V,D";

    TDbRecordSet rows = st.Query(ConnectionOf(*dbs.Decl));
    double total = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
      const double sum = TextToFloat(rows.AsText(0));
      const std::string currency = rows.AsText(1);
      if (currency == query.Currency) {
        total += sum;
        continue;
      }
      // A registration date that holds a time is that day.
      std::string day = rows.AsText(2);
      // "10.03.2021 14:25:00" is cut at its first blank to "10.03.2021". If that gives no valid
      // date either, the contract's date decides the rate.
      if (!IsValidDateText(day)) day = day.substr(0, day.find(' '));
      if (!IsValidDateText(day)) day = query.ContractDate;
      // Both rates are those of the same day; with the national currency as
      // the contract's currency the amount in roubles is taken as it is.
      const double amountRate = UnitRate(rt, currency, day);
      const double contractRate = UnitRate(rt, query.Currency, day);
      // Guards the division below. The group is left out and the remaining ones are still summed.
      if (contractRate <= 0) {
        rt.WriteLog("Нет курса валюты контракта "_w + query.Currency + " на "_w + day);
        continue;
      }
      // Converts through the national currency: 1000 at a rate of 90, under a contract in a
      // currency at 60, adds 1500.
      total += sum * amountRate / contractRate;
    }
    return total;
  } catch (const std::exception& e) {
    // A partial total is dropped, so a failure halfway through the rows gives 0 and not a sum that
    // looks complete.
    rt.WriteLog(std::string("Ошибка обработки запроса: "_w) + e.what());
    return 0;
  }
}

// ---- SQL access of the scripts ----------------------------------------------------------

std::string GetSqlDatabaseName(const TCheckDatabases& dbs) {
  return IsConnected(dbs.Decl) ? dbs.Decl->DBName : std::string();
}

applib::TVariant GetSqlScalar(TRuntime& rt, const TCheckDatabases& dbs, std::string_view text) {
  if (!IsConnected(dbs.Decl)) return {};
  TDbConnection& connection = ConnectionOf(*dbs.Decl);
  // The script's own statement, whatever it does: the check scripts are the
  // user's and the declaration program's code.
  rt.WriteLog("SQLExec: " + std::string(text));
  // Lives until the function returns, after the catch block too, so the next user of the
  // connection has the hook again even if the statement failed.
  TNoRewrite unchanged(connection);
  try {
    TDbRecordSet rows = connection.Query(text);
    // A statement that only changes data may return no rows or fields, which leaves the value
    // unassigned without being an error.
    if (!rows.Eof() && rows.FieldCount() > 0) return CellVariant(rows, 0);
  } catch (const std::exception& e) {
    // Every error is swallowed: the value stays unassigned.
    rt.WriteLog(std::string("SQLExec: ошибка: "_w) + e.what());
  }
  return {};
}

// The caller owns the returned rows. Null covers a closed database, a refused name, a missing
// table and a failed query alike; the log tells some of these apart.
std::unique_ptr<TDbRecordSet> OpenSqlRefTable(TRuntime& rt, const TCheckDatabases& dbs, std::string_view table) {
  if (!IsConnected(dbs.Decl)) return nullptr;
  if (!IsSafeSqlName(table)) {
    rt.WriteLog("OpenTbl: недопустимое имя таблицы "_w + std::string(table));
    return nullptr;
  }
  // Asked before the query, so that a table known to be missing ends quietly instead of as a
  // logged SQL error.
  if (RefDatabaseOf(rt).IsSqlRefMissing(rt, table)) return nullptr;
  try {
    const std::string sql = sqlCorrectSyntax(dbs.Decl->DBType, "Select * From " + BracketName(table));
    return std::make_unique<TDbRecordSet>(ConnectionOf(*dbs.Decl).Query(sql));
  } catch (const std::exception& e) {
    rt.WriteLog(std::string("Ошибка обработки запроса: "_w) + e.what());
    return nullptr;
  }
}

bool TableHasFields(TRuntime& rt, const TCheckDatabases& dbs, std::string_view table, std::string_view fields) {
  if (!IsConnected(dbs.Decl)) return false;
  if (!IsSafeSqlName(table)) {
    rt.WriteLog("Недопустимое имя таблицы "_w + std::string(table));
    return false;
  }
  try {
    TDbConnection& connection = ConnectionOf(*dbs.Decl);
    const std::uint8_t kind = dbs.Decl->DBType;
    if (!TableExistsOfKind(connection, kind, table)) return false;
    const TDbRecordSet rows =
        connection.Query(sqlCorrectSyntax(kind, "Select * From " + BracketName(table) + " where 0<>0"));
    // For "A, B;C" the names A, B and C are tested after trimming. Empty parts are skipped, so an
    // empty list only asks whether the table exists.
    for (const std::string& field : SplitText(fields, ",;")) {
      const std::string name = Trim(field);
      if (!name.empty() && !RecordsetHasField(rows, name)) return false;
    }
    return true;
  } catch (const std::exception&) {
    // Nothing is logged here: a caller such as SumContractTurnover simply takes the table as
    // unusable.
    return false;
  }
}

}  // namespace ferian::db
