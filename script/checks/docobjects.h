// What the check scripts read: the DBF tables of the document under check
// and of its related documents, selected by a path "<kind>:<table>\<record>";
// the blocks of a document held in memory, selected by a block path
// "<block>\<occurrence>\..."; and two script classes, TVornDoc for another
// electronic document and TTbl for a reference table or an SQL table. Also
// the lookups that find a linked electronic document through the document
// list of the declaration (DbrTechD.dbf, or an inventory's DCLLISTD.dbf).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ferian {
class TRuntime;
class TDBFFile;
class TDocument;
}  // namespace ferian

namespace ferian::db {
class TDbRecordSet;
}  // namespace ferian::db

namespace ferian::script {

class TScriptEngine;

// Makes a table of the current context, or of a related context named by
// "<kind>:", current at the record (from 1), remembering the table current
// before; false, and nothing changed, when the table or record is missing.
bool SelectDocTable(TRuntime& rt, std::string_view name, int record);
// Makes the remembered table current again at its record; false, and the
// current table kept, when none is remembered.
bool RestorePreviousTable(TRuntime& rt);
// "<table>\<record>": SelectDocTable; an empty path is true and selects nothing.
bool SelectTableFromPath(TRuntime& rt, std::string_view path);
// Makes a block current by pairs "<block>\<occurrence>" from the root; an
// empty path is true and changes nothing, an odd number of words is false.
bool SelectDocBlock(TDocument& document, std::string_view path);

// "<folder>\<field>" split at its last "\": the folder ("Main" for a lone
// "\", one trailing "\" removed, trimmed) and the field.
struct TFieldPath {
  std::string Folder;
  std::string Field;
};
TFieldPath SplitFieldPath(std::string_view path);
// A folder path as the document objects take it ("\" is "Main").
std::string NormalizeBlockPath(std::string_view path);

// The reads of a document's blocks that TVornDoc and the block mode of the
// built-ins share; each leaves the current block as it found it.
std::string DocGetField(TDocument& document, std::string_view path);
double DocGetSum(TDocument& document, std::string_view path, std::string_view field);
int DocBlocksCount(TDocument& document, std::string_view path);

// Another electronic document a script opened; owns it.
class TVornDoc {
 public:
  explicit TVornDoc(std::unique_ptr<TDocument> document);
  ~TVornDoc();
  TVornDoc(const TVornDoc&) = delete;
  TVornDoc& operator=(const TVornDoc&) = delete;

  std::string GetField(std::string_view path);
  double GetSum(std::string_view path, std::string_view field);
  int BlocksCount(std::string_view path);
  bool SetBlock(std::string_view path);
  std::string DocType() const;
  TDocument& Document() { return *document_; }
  // The document for a holder that must not keep it alive: it expires when
  // this object goes, however the script frees it.
  std::weak_ptr<TDocument> WatchDocument() const { return document_; }

 private:
  std::shared_ptr<TDocument> document_;
};

// A reference table for a script: a DBF table of the run's reference cache
// (not owned) or the rows of an SQL table (owned).
class TTbl {
 public:
  TTbl(std::string name, TDBFFile* table);
  TTbl(std::string name, std::unique_ptr<db::TDbRecordSet> query);
  ~TTbl();
  TTbl(const TTbl&) = delete;
  TTbl& operator=(const TTbl&) = delete;

  std::string GetField(std::string_view name);
  int RecCount() const;
  bool SetRecord(int n);
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  TDBFFile* table_ = nullptr;
  std::unique_ptr<db::TDbRecordSet> query_;
  int row_ = 1;
};

// A sum without the floating-point noise of its additions: rounded half up
// to the decimals its shortest text shows (0.1 + 0.2 gives 0.3).
double RoundToShownDecimals(double value);

// TVornDoc and TTbl in the engine's class table.
void RegisterScriptObjectClasses(TScriptEngine& engine);

// A document of the list (its box-44 code and the type of its reference) is
// one of the kinds a script asks for.
bool DocMatchesKind(TRuntime& rt, std::string_view code, std::string_view type, std::string_view kinds);
// The table listing the linked documents of the declaration under check.
TDBFFile* FindDocListTable(TRuntime& rt, bool inventoryOnly);
// The reference field of a list table: FileName in DCLLISTD.DBF, else ED_ID.
std::string DocListReferenceField(const TDBFFile& table);
// The reference of the first listed document of the kinds; empty when none.
std::string FindDocGuid(TRuntime& rt, std::string_view kinds);
// The electronic documents of the kind are checked (not switched off by
// the user's SkipEd2Chk).
bool IsCheckedEdKind(TRuntime& rt, std::string_view kind);

}  // namespace ferian::script
