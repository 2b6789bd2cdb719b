/*
 * Moves the check between table records and document blocks, finds linked documents, and
 * implements the two object types that scripts hold. Table paths go through SelectTableFromPath to
 * SelectDocTable, which notes the table and record it leaves so that RestorePreviousTable can
 * return there. Block paths go through SelectDocBlock, which moves the document's own current
 * block; the reading functions put it back. TVornDoc passes its calls to the Doc functions, which
 * also serve the document under check, and TTbl hides whether its rows come from a query or a
 * table file. FindDocGuid walks the document lists and, for deal passports, asks the database.
 */
#include "script/checks/docobjects.h"

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/documents/document.h"
#include "core/documents/xmldoc.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "db/connect/dbconnection.h"
#include "db/connect/decldatabase.h"
#include "db/connect/eddocs.h"
#include "script/checks/scriptstate.h"
#include "script/engine/engine.h"
#include "script/engine/variant.h"

namespace ferian::script {

namespace {

const TCharSet& Backslash() {
  static const TCharSet set("\\");
  return set;
}

// The two kinds of this test are interchangeable in KindPartMatches, and their contexts are the
// ones whose linked documents are searched.
bool IsDeclarationKind(std::string_view kind) { return kind == "GTD" || kind == "TD1"; }
bool IsValueDeclarationKind(std::string_view kind) {
  return kind == "DS1" || kind == "DS2" || kind == "DS3" || kind == "DS4";
}

std::string KindOf(const TCheckDoc* doc) { return doc ? GetCheckedDocKindOf(*doc) : std::string(); }

// A kind part of a table path names a context: its own kind, "DTS" for any
// value declaration, and goods and transit declarations stand for each other.
bool KindPartMatches(std::string_view part, std::string_view kind) {
  // The part "GTD" also accepts a context of kind "TD1", and "DTS" accepts "DS1" to "DS4". The
  // reverse does not hold for "DTS": a part "DS1" matches "DS1" alone.
  if (part == kind) return true;
  if (part == "DTS" && IsValueDeclarationKind(kind)) return true;
  return IsDeclarationKind(part) && IsDeclarationKind(kind);
}

// The context a table path's kind part names, seen from the current one.
TCheckDoc* ContextOfKind(TCheckDoc* current, std::string_view part) {
  // The nearest context wins: the current one, then its parent, then the first fitting linked one.
  if (!current) return nullptr;
  if (KindPartMatches(part, KindOf(current))) return current;
  TCheckDoc* parent = current->Parent;
  if (parent && KindPartMatches(part, KindOf(parent))) return parent;
  // The links searched are those of a declaration parent if there is one, so a document linked to
  // a declaration can reach the others linked beside it. Otherwise the links of the current
  // context are used.
  TCheckDoc* owner = parent && IsDeclarationKind(KindOf(parent)) ? parent : current;
  for (const auto& linked : owner->Linked) {
    const std::string kind = KindOf(linked.get());
    // Linked contexts are matched more strictly than the current one and the parent: "GTD" does
    // not stand for "TD1" here.
    if (kind == part || (part == "DTS" && IsValueDeclarationKind(kind))) return linked.get();
  }
  return nullptr;
}

TDBFFile* TableOf(const TCheckDoc* doc, std::string_view fileName) {
  // Lets callers pass on a context without testing it: no context, or one without tables, gives no
  // table.
  if (!doc || !doc->Tables) return nullptr;
  return doc->Tables->FindTable(fileName);
}

// The words of a path between its "\".
std::vector<std::string> PathWords(std::string_view path) {
  // The words are numbered from 1, and "DCL\2" gives "DCL" and "2".
  std::vector<std::string> words;
  const int count = CountWords(path, Backslash());
  for (int i = 1; i <= count; ++i) words.push_back(GetWordAt(i, path, Backslash(), TWordDelims::Strip));
  return words;
}

// Anything that is no number, or is too large for 32 bits, counts as the first occurrence. Zero
// and negative numbers pass through and are left to the caller; SelectDocTable refuses them.
int OccurrenceOf(const std::string& word) {
  const long long n = StrToIntDef(Trim(word), 1);
  return n < INT32_MIN || n > INT32_MAX ? 1 : static_cast<int>(n);
}

// Keeps a table's current record over a walk of its records.
class TRecordKeeper {
 public:
  // Stores the record number, not the data, and goes back to it in the destructor, so a return
  // from the middle of a walk restores the position too.
  explicit TRecordKeeper(TDBFFile& table) : table_(table), record_(table.RecNo()) {}
  ~TRecordKeeper() { table_.GoToRecord(record_); }
  TRecordKeeper(const TRecordKeeper&) = delete;
  TRecordKeeper& operator=(const TRecordKeeper&) = delete;

 private:
  TDBFFile& table_;
  int record_;
};

// Stops at the first record with a non-blank ED_ID. A table whose records all lack it gives false,
// and FindDocListTable then prefers another list.
bool HasEdIdValue(TDBFFile& table) {
  const TRecordKeeper keep(table);
  for (int i = 1; i <= table.RecordCount(); ++i)
    if (table.GoToRecord(i) && !Trim(table.GetFieldText("ED_ID")).empty()) return true;
  return false;
}

// A reference can be a file name with the GUID inside it, so the GUID is taken out before it is
// tested.
bool HoldsGuid(std::string_view reference) {
  const std::string guid = GuidFromFileName(reference);
  return !guid.empty() && IsGuidText(guid);
}

// The first record of the list table whose document is of the kinds: its
// number (when none was taken before) and, when its reference holds a GUID,
// the reference.
std::string WalkDocList(TRuntime& rt, TDBFFile& table, std::string_view kinds, std::string& number) {
  const TRecordKeeper keep(table);
  const std::string field = DocListReferenceField(table);
  for (int i = 1; i <= table.RecordCount(); ++i) {
    if (!table.GoToRecord(i)) continue;
    const std::string reference = Trim(table.GetFieldText(field));
    // The kind is judged by the code in G441 and by the extension of the reference, so a record
    // with either of them fitting is taken.
    if (!DocMatchesKind(rt, GetRowFieldValue(table, "G441"), db::ExtractDocExt(reference), kinds)) continue;
    const std::string found = table.GetFieldText("G442");
    // FindDocGuid passes the same variable to both of its walks, so the number from the first list
    // is not replaced by one from the second.
    if (number.empty()) number = found;
    if (HoldsGuid(reference)) {
      rt.WriteLog("Нашли в "_w + table.FileName() + ": " + reference + " " + found);
      return reference;
    }
    rt.WriteLog("Нашли в "_w + table.FileName() + " но Guid отсутствует "_w + found);
    // The walk ends at the first record of the kind even without a GUID; later records of the kind
    // are not tried. The number has been kept for the search in the database.
    return {};
  }
  return {};
}

}  // namespace

// ---- tables ---------------------------------------------------------------------------------

bool SelectDocTable(TRuntime& rt, std::string_view name, int record) {
  // "DCL" and "DCL.TXT" both become "DCL.DBF", while "DCL.dbf" stays. This happens before the
  // split at the colon, so "GTD:" turns into "GTD:.DBF".
  std::string fileName(name);
  if (AnsiUpperCase(ExtractFileExt(fileName)) != ".DBF") fileName = ChangeFileExt(fileName, ".DBF");
  TCheckDoc* current = rt.CheckState.CurrentDoc;
  TDBFFile* table = nullptr;
  const std::size_t colon = fileName.find(':');
  if (colon == std::string::npos) {
    table = TableOf(current, fileName);
  } else {
    const std::string kindPart = AnsiUpperCase(Trim(fileName.substr(0, colon)));
    const std::string tablePart = Trim(fileName.substr(colon + 1));
    TCheckDoc* context = ContextOfKind(current, kindPart);
    // A table part of four characters is the bare extension: "GTD:" names no table and means the
    // main table of that context.
    if (context && context->Tables)
      table = tablePart.size() == 4 ? context->Tables->MainTable() : context->Tables->FindTable(tablePart);
  }
  // Comes before any change of state, so an unknown table or a record out of range leaves both the
  // current and the remembered place as they were. An empty table fails for every record.
  if (!table || record < 1 || record > table->RecordCount()) return false;
  TScriptCheckState& state = ScriptCheckState(rt);
  TDBFFile* before = rt.CheckState.CurrentTable;
  // There is room for one place, so a second selection replaces what the first one remembered. The
  // record number must be read before the move below, as the old and the new table may be the
  // same.
  state.RememberedTable = before;
  state.RememberedRecord = before ? before->RecNo() : 0;
  rt.CheckState.CurrentTable = table;
  return table->GoToRecord(record);
}

bool RestorePreviousTable(TRuntime& rt) {
  TScriptCheckState& state = ScriptCheckState(rt);
  // Nothing is remembered when no table was current at the last selection; the current table then
  // stays and the result is false.
  if (!state.RememberedTable) return false;
  rt.CheckState.CurrentTable = state.RememberedTable;
  return state.RememberedTable->GoToRecord(state.RememberedRecord);
}

bool SelectTableFromPath(TRuntime& rt, std::string_view path) {
  // An empty path counts as success without moving, and nothing is remembered.
  if (path.empty()) return true;
  const std::vector<std::string> words = PathWords(path);
  if (words.empty()) return SelectDocTable(rt, "", 1);
  // "DCL\2" selects record 2 and "DCL" record 1. Words after the second are ignored.
  return SelectDocTable(rt, words[0], words.size() > 1 ? OccurrenceOf(words[1]) : 1);
}

// ---- blocks ---------------------------------------------------------------------------------

bool SelectDocBlock(TDocument& document, std::string_view path) {
  // An empty path keeps the current block, whatever it is.
  if (path.empty()) return true;
  // A path of backslashes alone names no block: the root block.
  const std::vector<std::string> words = PathWords(path);
  // The words form pairs of a block name and its occurrence, as in "Goods\2\Doc\1". An odd count
  // is refused before the current block has moved.
  if (words.size() % 2 != 0) return false;
  // Paths are absolute: the walk starts at the root and not at the block that was current.
  document.SetCurrentBlock(document.Root());
  for (std::size_t i = 0; i < words.size(); i += 2) {
    TDataBlock* found = document.FindBlock(document.CurrentBlock(), Trim(words[i]), OccurrenceOf(words[i + 1]));
    // A failed step leaves the current block where the walk had got to. The reading functions
    // therefore wrap this call in a TBlockKeeper.
    if (!found) return false;
    document.SetCurrentBlock(found);
  }
  return true;
}

// "Goods\2\" becomes "Goods\2". Blanks are trimmed just when a trailing backslash was removed; any
// other path comes back unchanged, except that a remaining single backslash is renamed.
std::string NormalizeBlockPath(std::string_view path) {
  std::string folder(path);
  if (!folder.empty() && folder.back() == '\\') {
    folder.pop_back();
    folder = Trim(folder);
  }
  return folder == "\\" ? std::string("Main") : folder;
}

// "Goods\2\Name" gives the folder "Goods\2" and the field "Name". Without a backslash the folder
// is empty, so the field is read from the current block.
TFieldPath SplitFieldPath(std::string_view path) {
  const std::size_t last = path.rfind('\\');
  if (last == std::string_view::npos) return {std::string(), std::string(path)};
  return {NormalizeBlockPath(path.substr(0, last)), std::string(path.substr(last + 1))};
}

// ---- TVornDoc -------------------------------------------------------------------------------

namespace {

// Keeps a document's current block over a look-up.
class TBlockKeeper {
 public:
  // Holds the block as a plain pointer that belongs to the document. The destructor restores it on
  // early returns as well.
  explicit TBlockKeeper(TDocument& document) : document_(document), block_(document.CurrentBlock()) {}
  ~TBlockKeeper() { document_.SetCurrentBlock(block_); }
  TBlockKeeper(const TBlockKeeper&) = delete;
  TBlockKeeper& operator=(const TBlockKeeper&) = delete;

 private:
  TDocument& document_;
  TDataBlock* block_;
};

// The decimals that the shortest text of a number shows.
int ShownDecimals(double value) {
  // "12.375" shows 3 decimals and "3" shows none. A text with an exponent has no such count and
  // gives -1.
  const std::string text = VarFloatText(value);
  if (text.find_first_of("eE") != std::string::npos) return -1;
  const std::size_t point = text.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

}  // namespace

// Drops the binary remainder that lies beyond the shown digits: a value shown as "12.5" is rounded
// to one decimal. A number shown with an exponent is returned unchanged.
double RoundToShownDecimals(double value) {
  const int decimals = ShownDecimals(value);
  return decimals < 0 ? value : RoundValue(TRoundMode::HalfUp, decimals, value);
}

TVornDoc::TVornDoc(std::unique_ptr<TDocument> document) : document_(std::move(document)) {}

TVornDoc::~TVornDoc() = default;

// A block that does not exist gives an empty text, the same as an empty field, so callers cannot
// tell the two apart.
std::string DocGetField(TDocument& document, std::string_view path) {
  const TFieldPath split = SplitFieldPath(path);
  const TBlockKeeper keep(document);
  if (!SelectDocBlock(document, split.Folder)) return {};
  return document.GetValueByPath(split.Field, false);
}

// With an empty folder the "sum" is the one value in the current block. Otherwise the field is
// added up over a row of blocks, and the document returns to its earlier block afterwards.
double DocGetSum(TDocument& document, std::string_view path, std::string_view field) {
  const std::string folder = NormalizeBlockPath(path);
  double sum = 0;
  {
    const TBlockKeeper keep(document);
    if (folder.empty()) {
      sum = TextToFloat(document.GetValueByPath(field, false));
    } else if (SelectDocBlock(document, folder + "\\1")) {
      // Starts at occurrence 1 and follows Next to the end. Each block is made current first
      // because the value is read relative to the current block. Values of 10 and 2.5 give 12.5.
      for (TDataBlock* block = document.CurrentBlock(); block; block = block->Next) {
        document.SetCurrentBlock(block);
        sum += TextToFloat(document.GetValueByPath(field, false));
      }
    }
  }
  return RoundToShownDecimals(sum);
}

int DocBlocksCount(TDocument& document, std::string_view path) {
  const std::string folder = NormalizeBlockPath(path);
  // The main block is counted as one without a search.
  if (AnsiUpperCase(folder) == "MAIN") return 1;
  const TBlockKeeper keep(document);
  if (!SelectDocBlock(document, folder + "\\1")) return 0;
  // The first occurrence is found to learn its parent. For "Goods\2\Doc" that is "Goods\2\Doc\1",
  // so the count covers the Doc blocks under the second Goods alone. A block without a parent
  // gives 0.
  TDataBlock* found = document.CurrentBlock();
  if (!found || !found->Parent) return 0;
  const std::string name = found->Name;
  document.SetCurrentBlock(found->Parent);
  return document.GetBlockCount(name);
}

std::string TVornDoc::GetField(std::string_view path) { return DocGetField(*document_, path); }

double TVornDoc::GetSum(std::string_view path, std::string_view field) { return DocGetSum(*document_, path, field); }

int TVornDoc::BlocksCount(std::string_view path) { return DocBlocksCount(*document_, path); }

// The chosen block stays current and is where later reads without a folder take their values.
bool TVornDoc::SetBlock(std::string_view path) { return SelectDocBlock(*document_, NormalizeBlockPath(path)); }

std::string TVornDoc::DocType() const { return document_->KindName(); }

// ---- TTbl -----------------------------------------------------------------------------------

TTbl::TTbl(std::string name, TDBFFile* table) : name_(std::move(name)), table_(table) {}

// This constructor makes the object the owner of its query. The methods test query_ first to know
// which of the two sources they serve.
TTbl::TTbl(std::string name, std::unique_ptr<db::TDbRecordSet> query) : name_(std::move(name)), query_(std::move(query)) {}

TTbl::~TTbl() = default;

// The sources answer differently. A query gives an empty text for an unknown field or when it
// stands on no record; a table file gives the "not found" text, as does an object without a table.
std::string TTbl::GetField(std::string_view name) {
  if (query_) {
    const int field = query_->FieldIndex(name);
    if (field < 0 || query_->Eof() || query_->Bof()) return {};
    return query_->AsText(field);
  }
  return table_ ? table_->GetFieldTextOrNotFound(name, true) : std::string(kFieldNotFound);
}

int TTbl::RecCount() const {
  if (query_) return query_->RecordCount();
  return table_ ? table_->RecordCount() : 0;
}

// A query is moved by stepping: record 4 takes First and three calls of Next, so the cost grows
// with n. A number out of range is refused before the cursor moves. For a table file GoToRecord
// decides.
bool TTbl::SetRecord(int n) {
  if (query_) {
    if (n < 1 || n > query_->RecordCount()) return false;
    query_->First();
    for (int i = 1; i < n; ++i) query_->Next();
    return true;
  }
  return table_ && table_->GoToRecord(n);
}

// Just the class names and their parent are made known here; the members are added by
// RegisterDocumentBuiltins.
void RegisterScriptObjectClasses(TScriptEngine& engine) {
  engine.Classes.Register("TVornDoc", "TPersistent");
  engine.Classes.Register("TTbl", "TPersistent");
}

// ---- linked documents -------------------------------------------------------------------------

bool DocMatchesKind(TRuntime& rt, std::string_view code, std::string_view type, std::string_view kinds) {
  // One fit is enough among four names of the document: its code, its type, and the kind name and
  // XML name derived from the type. All are compared in upper case except the two derived names,
  // which are used as the kind table gives them.
  const std::string wanted = AnsiUpperCase(kinds);
  const std::string upperType = AnsiUpperCase(type);
  for (const std::string& candidate : {AnsiUpperCase(code), upperType, rt.DocKinds.GetDocKindName(upperType),
                                       rt.DocKinds.GetDocKindXmlName(upperType)})
    if (ListMatch(candidate, wanted, BlankCommaSemicolon(), TMatchItems::All)) return true;
  return false;
}

// Prefers the technical list of the declaration when it holds references, then the inventory, and
// falls back to the technical list without references if no inventory is linked.
TDBFFile* FindDocListTable(TRuntime& rt, bool inventoryOnly) {
  TCheckDoc* current = rt.CheckState.CurrentDoc;
  if (!current) return nullptr;
  const std::string kind = KindOf(current);
  TCheckDoc* parent = current->Parent;
  const bool parentIsDeclaration = parent && IsDeclarationKind(KindOf(parent));
  TDBFFile* techTable = nullptr;
  // With inventoryOnly set the technical list is never looked up, so the last line returns null
  // when no inventory is linked.
  if (!inventoryOnly && kind != "OPN") {
    if (IsDeclarationKind(kind))
      techTable = TableOf(current, "DbrTechD.dbf");
    else if (parentIsDeclaration)
      techTable = TableOf(parent, "DbrTechD.dbf");
    // A technical list without any ED_ID value is passed over here but kept for the last line,
    // since its records can still supply a document number.
    if (techTable && HasEdIdValue(*techTable)) return techTable;
  }
  if (kind == "OPN") return TableOf(current, "DCLLISTD.dbf");
  TCheckDoc* owner = parentIsDeclaration ? parent : current;
  // The first linked inventory decides, and if it lacks the list table the result is null.
  for (const auto& linked : owner->Linked)
    if (KindOf(linked.get()) == "OPN") return TableOf(linked.get(), "DCLLISTD.dbf");
  return techTable;
}

// The inventory list and the technical list keep their references in different fields. FindDocGuid
// also uses the answer to see which of the two lists it has been given.
std::string DocListReferenceField(const TDBFFile& table) {
  return AnsiUpperCase(ExtractFileName(table.FileName())) == "DCLLISTD.DBF" ? "FileName" : "ED_ID";
}

// Tries three sources until one gives a reference: the preferred list, the inventory, and the
// database by number for deal passports. Its callers here pass the kinds in upper case, which the
// comparisons with the passport names expect.
std::string FindDocGuid(TRuntime& rt, std::string_view kinds) {
  rt.WriteLog("Получаем GUID документа "_w + std::string(kinds));
  std::string number;
  std::string result;
  TDBFFile* table = FindDocListTable(rt, false);
  if (table) result = WalkDocList(rt, *table, kinds, number);
  // The second walk is skipped when the first list was already the inventory, as it would go
  // through the same records again.
  if (result.empty() && (!table || DocListReferenceField(*table) != "FileName"))
    if (TDBFFile* inventory = FindDocListTable(rt, true)) result = WalkDocList(rt, *inventory, kinds, number);
  // A deal passport the declaration does not link is looked up by its number.
  if (result.empty() && !number.empty() &&
      ListMatch(kinds, "03031,E3DP,E3DPC,CDP,CONTRACTDEALPASSPORT", BlankCommaSemicolon())) {
    rt.WriteLog("Паспорт сделки не привязан, ищем по номеру: "_w + number);
    const db::TCheckDatabases dbs = db::CheckDatabasesOf(rt);
    // The kind narrows the search: "CDP" skips this first query and "E3DP" the one below it.
    // "03031" names neither, so both are tried in this order.
    if (!ListMatch(kinds, "CDP,CONTRACTDEALPASSPORT", BlankCommaSemicolon()))
      result = db::GetDocGuid(rt, dbs, number, "E3DP", db::TDocGuidMatch::Newest, db::TDocGuidSearch::NumberOrKey);
    if (result.empty() && !ListMatch(kinds, "E3DP,E3DPC", BlankCommaSemicolon()))
      result = db::GetDocGuid(rt, dbs, number, "CONTRACTDEALPASSPORT", db::TDocGuidMatch::Newest,
                              db::TDocGuidSearch::NumberOrKey);
  }
  // Affects the log alone; the result is returned as found.
  if (HoldsGuid(result))
    rt.WriteLog("Guid получен: "_w + result);
  else
    rt.WriteLog("Guid документа найти не удалось"_w);
  return result;
}

// A kind is checked unless its name is in the SkipEd2Chk setting. An empty kind, as from a
// document without a DocTyp, counts as not checked.
bool IsCheckedEdKind(TRuntime& rt, std::string_view kind) {
  if (kind.empty()) return false;
  return !ListMatch(rt.DocKinds.GetDocKindName(kind), rt.ErrorStrings.SkipEd2Chk, BlankCommaSemicolon());
}

}  // namespace ferian::script
