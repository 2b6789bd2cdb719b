// The built-ins through which check scripts read the document under check,
// its linked electronic documents, reference tables and the declaration
// database.
#include <memory>

#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/documents/xmldoc.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/dcfkinds.h"
#include "db/connect/dbconnection.h"
#include "db/connect/decldatabase.h"
#include "db/connect/eddocs.h"
#include "script/checks/checkbuiltins.h"
#include "script/checks/docobjects.h"
#include "script/checks/scriptstate.h"
#include "script/engine/engine.h"
#include "script/engine/registry.h"

namespace ferian::script {

namespace {

// A path "<folder>\<field>" of the table mode: the folder with one trailing
// "\" removed and trimmed, and the field.
TFieldPath SplitTablePath(std::string_view path) {
  // "DCL\2\G31" gives the folder "DCL\2" and the field "G31". A path without a backslash is all
  // field, and its empty folder stands for the current place.
  const std::size_t last = path.rfind('\\');
  if (last == std::string_view::npos) return {std::string(), std::string(path)};
  std::string folder(path.substr(0, last));
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return {Trim(folder), std::string(path.substr(last + 1))};
}

// Removes one backslash at most, so that callers can append "\1" without doubling the separator.
// Unlike SplitTablePath it does not trim blanks.
std::string WithoutTrailingBackslash(std::string_view path) {
  std::string text(path);
  if (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

// Block mode: an electronic document is under check and the path names no
// document kind.
TDocument* BlockModeDocument(TRuntime& rt, std::string_view path) {
  // This one test picks the mode for GetField, GetSum, BlocksCount and SetBlock. A colon, as in
  // "GTD:DCL\1", sends the call to the tables even while an electronic document is under check.
  TDocument* document = ScriptCheckState(rt).EdDocument;
  return document && path.find(':') == std::string_view::npos ? document : nullptr;
}

// Remembers the document's current block and makes it current again when the scope ends, whatever
// the way out. It borrows the document and the block, so both must outlive it.
class TBlockKeeper {
 public:
  explicit TBlockKeeper(TDocument& document) : document_(document), block_(document.CurrentBlock()) {}
  ~TBlockKeeper() { document_.SetCurrentBlock(block_); }
  TBlockKeeper(const TBlockKeeper&) = delete;
  TBlockKeeper& operator=(const TBlockKeeper&) = delete;

 private:
  TDocument& document_;
  TDataBlock* block_;
};

// Reads one box in upper case. In block mode the path leads to a block of the document, otherwise
// to a table record. If the block or record cannot be selected, the result is an empty text and no
// error is raised.
std::string ScriptGetField(TRuntime& rt, std::string_view path) {
  const TFieldPath split = SplitTablePath(path);
  std::string result;
  if (TDocument* document = BlockModeDocument(rt, path)) {
    {
      // The braces end the keeper's scope before the log line, so the document is back at its
      // earlier block when its number is read.
      const TBlockKeeper keep(*document);
      const std::string folder = split.Folder == "\\" ? std::string("Main") : split.Folder;
      if (SelectDocBlock(*document, folder)) result = AnsiUpperCase(document->GetValueByPath(split.Field, false));
    }
    rt.WriteLog("Получение данных из документа "_w + rt.DocKinds.GetDocKindXmlName(document->KindName()) + " " +
                document->GetDocNumber());
  } else {
    // An empty folder selects nothing new and the field comes from the record that is already
    // current.
    if (SelectTableFromPath(rt, split.Folder)) result = AnsiUpperCase(GetFieldValueOrNotFound(rt, split.Field));
    RestorePreviousTable(rt);
    // Taken after the restore, so the log names the table that is current then. With no table the
    // name is empty and the record number 0.
    const TDBFFile* table = rt.CheckState.CurrentTable;
    rt.WriteLog("Получение данных из документа "_w + (table ? table->FileName() : std::string()) + " " +
                std::to_string(table ? table->RecNo() : 0));
  }
  rt.WriteLog("Значение поля "_w + split.Field + ": " + result);
  return result;
}

// In table mode the sum runs over the field with no conditions set. The number at the end of the
// table path is supplied here, so scripts pass the table alone.
double ScriptGetSum(TRuntime& rt, std::string_view path, std::string_view field) {
  if (TDocument* document = BlockModeDocument(rt, path)) return DocGetSum(*document, path, field);
  const std::string folder = WithoutTrailingBackslash(path);
  double sum = 0;
  // Record 1 is selected just to make the table current: "DCL\" becomes "DCL\1". A table without
  // records fails this selection, and the sum stays 0.
  if (SelectTableFromPath(rt, folder + "\\1") && rt.CheckState.CurrentTable)
    sum = rt.CheckState.CurrentTable->SumFieldWhere({}, {}, false, field);
  RestorePreviousTable(rt);
  return RoundToShownDecimals(sum);
}

// Blocks of a document and records of a table count as the same thing for a script. A missing or
// empty table gives 0, because its record 1 cannot be selected.
int ScriptBlocksCount(TRuntime& rt, std::string_view path) {
  if (TDocument* document = BlockModeDocument(rt, path)) return DocBlocksCount(*document, path);
  int count = 0;
  if (SelectTableFromPath(rt, WithoutTrailingBackslash(path) + "\\1") && rt.CheckState.CurrentTable)
    count = rt.CheckState.CurrentTable->RecordCount();
  // The table was switched for the count alone, so the script continues at its earlier record.
  RestorePreviousTable(rt);
  return count;
}

// Unlike the reading routines this one neither keeps nor restores the position: the block or
// record it selects stays current for the calls that follow.
bool ScriptSetBlock(TRuntime& rt, std::string_view path) {
  if (TDocument* document = BlockModeDocument(rt, path)) return SelectDocBlock(*document, NormalizeBlockPath(path));
  return SelectTableFromPath(rt, path);
}

// A linked context of the kind, or the current one; its document by its GUID.
struct TOpened {
  // Owned here until OpenDoc moves it into the script object. A null pointer means that nothing
  // was opened.
  std::unique_ptr<TDocument> Document;
  bool Other = false;  // found through the document list, not as a context
};

// The opener is a replaceable function of the runtime. When none is set the result is null, which
// callers treat like a document that was not found.
std::unique_ptr<TDocument> OpenByReference(TRuntime& rt, const std::string& kind, const std::string& reference) {
  if (!rt.OpenEdDocument) return nullptr;
  return rt.OpenEdDocument(rt, kind, reference);
}

// Looks in a fixed order: the current context, the first linked context of the kind, then the
// document list. A context that is found ends the search, even if its document cannot be opened.
TOpened OpenScriptDoc(TRuntime& rt, const std::string& kind) {
  TOpened opened;
  TCheckDoc* current = rt.CheckState.CurrentDoc;
  TCheckDoc* context = nullptr;
  if (current) {
    // The kind is compared with the contexts exactly as the script wrote it; it is put in upper
    // case for the list search further down.
    if (kind != GetCheckedDocKindOf(*current)) {
      for (const auto& linked : current->Linked)
        if (GetCheckedDocKindOf(*linked) == kind) {
          context = linked.get();
          break;
        }
    } else {
      context = current;
    }
  }
  if (context) {
    // The reference is the GUID with the kind as its extension, "<guid>.<kind>". A context whose
    // Guid is no GUID text gives no document, and the document list is not asked.
    if (IsGuidText(context->Guid)) opened.Document = OpenByReference(rt, kind, context->Guid + "." + kind);
    return opened;
  }
  const std::string reference = FindDocGuid(rt, AnsiUpperCase(kind));
  if (reference.empty()) return opened;
  // A document from the list must also be of a kind that is checked, judged by its DocTyp in the
  // database. FindDoc makes the same test, so the two routines agree on what can be found.
  if (!IsCheckedEdKind(rt, db::GetDocsField(rt, db::CheckDatabasesOf(rt), reference, "DocTyp"))) return opened;
  // The kind is left empty, since the wanted kinds may be codes or names and the reference already
  // identifies the document.
  opened.Document = OpenByReference(rt, {}, reference);
  opened.Other = true;
  return opened;
}

// A bare name with a dot is tried as a database table first: "REF.DBF" asks for "REF". If that
// gives no query, the name goes through the reference file search. A name with a slash or
// backslash skips both and is opened as it stands.
bool OpenScriptTable(TRuntime& rt, std::string name, std::unique_ptr<TTbl>& made) {
  std::unique_ptr<db::TDbRecordSet> query;
  if (name.find_first_of("/\\") == std::string::npos) {
    if (const std::size_t dot = name.find('.'); dot != std::string::npos)
      query = db::OpenSqlRefTable(rt, db::CheckDatabasesOf(rt), Trim(name.substr(0, dot)));
    if (!query) FindReferenceFile(rt, name);
  }
  if (query) {
    // The query passes into the TTbl, which owns it from here. The file table below is handed over
    // as a plain pointer and is not owned by the object.
    made = std::make_unique<TTbl>(name, std::move(query));
    return true;
  }
  TDBFFile* table = nullptr;
  if (!OpenReference(rt, name, table) || !table) return false;
  made = std::make_unique<TTbl>(name, table);
  return true;
}

// The script value of a database value.
Variant ScriptValueOf(const applib::TVariant& value) {
  // The order of the tests matters. Texts are taken before the "True" and "False" comparison, so a
  // text field holding "True" stays a text and just a non-text value with that wording becomes a
  // Boolean. What is left over becomes a double.
  if (value.IsUnassigned()) return Variant();
  if (value.IsNull()) return Variant::Null();
  if (value.IsString()) return Variant::Str(value.AsText());
  if (value.IsInt64()) return Variant::Int64(value.AsInt64());
  const std::string text = value.AsText();
  if (text == "True" || text == "False") return Variant::Bool(text == "True");
  return Variant::Double(value.AsFloat());
}

// Asks for the databases of the running check on each call, so the registered routines need not
// hold a connection.
std::string DocsField(TRuntime& rt, const std::string& guid, const std::string& field) {
  return db::GetDocsField(rt, db::CheckDatabasesOf(rt), guid, field);
}

// A nil object ends the script with an error naming the member. The cast itself is unchecked, so T
// must be the class in the name under which the member is registered.
template <class T>
T& SelfOf(TObjectRef self, const char* what) {
  if (!self) throw EScriptRunError(std::string("Object is nil: ") + what);
  return *static_cast<T*>(self.Object);
}

}  // namespace

// The functions registered here keep the runtime, the engine and the class descriptions by
// pointer. A name with a dot, such as "TTbl.Close", belongs to the class before the dot and
// receives its object as self.
void RegisterDocumentBuiltins(TScriptEngine& engine, TRuntime& rt) {
  TRuntime* runtime = &rt;
  TScriptEngine* scripts = &engine;
  const TClassInfo* vornDoc = engine.Classes.Find("TVornDoc");
  const TClassInfo* tbl = engine.Classes.Find("TTbl");
  // The highest parameter index comes from the list of kinds: {pkValue, pkVar} gives 1, and a
  // single entry gives 0.
  auto func = [&engine](std::string_view name, std::vector<std::uint8_t> kinds, TWrapper body) {
    const int highest = kinds.empty() || kinds[0] == pkNone ? 0 : static_cast<int>(kinds.size()) - 1;
    RegisterFunc(engine.Functions, name, std::move(body), kinds, highest);
  };
  // Serves procedures without parameters; the two closing members are registered through it.
  auto proc = [&engine](std::string_view name, TWrapper body) {
    RegisterProc(engine.Functions, name, std::move(body), {pkNone}, 0);
  };
  const std::vector<std::uint8_t> none{pkNone};
  const std::vector<std::uint8_t> one{pkValue};
  const std::vector<std::uint8_t> two{pkValue, pkValue};

  // ---- documents and tables ----
  func("FindDoc", one, [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
    // With an empty reference the second test is skipped, so the database is not asked about a
    // document that was not found.
    const std::string reference = FindDocGuid(*runtime, AnsiUpperCase(a[0].AsString()));
    r = Variant::Bool(!reference.empty() &&
                      IsCheckedEdKind(*runtime, DocsField(*runtime, reference, "DocTyp")));
  });
  // True when the document under check has an ARCHDOCID in the database. Without an electronic
  // document under check it is false.
  func("ArchDoc", none, [runtime](TObjectRef, std::string&, TArgs&, Variant& r) {
    const TDocument* document = ScriptCheckState(*runtime).EdDocument;
    r = Variant::Bool(document && !DocsField(*runtime, document->SourceId(), "ARCHDOCID").empty());
  });
  func("isCheckEDDoc", one, [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
    r = Variant::Bool(IsCheckedEdKind(*runtime, a[0].AsString()));
  });
  // The second parameter is a variable of the script. It receives the object on success and keeps
  // its old value when the result is false.
  func("OpenDoc", {pkValue, pkVar}, [runtime, scripts, vornDoc](TObjectRef, std::string&, TArgs& a, Variant& r) {
    TOpened opened = OpenScriptDoc(*runtime, a[0].AsString());
    r = Variant::Bool(opened.Document != nullptr);
    if (!opened.Document) return;
    // The plain pointer passes to the engine's object store together with the function that
    // deletes it; this code must not delete it.
    auto* object = new TVornDoc(std::move(opened.Document));
    // Needed by ScriptSetError, which takes the GUID and the label of a finding from this document
    // when no electronic document is under check. Documents that came from a context are not noted
    // here.
    if (opened.Other) ScriptCheckState(*runtime).OtherDocument = object->WatchDocument();
    a[1] = Variant::Object(scripts->Objects.AdoptScriptObject(
        object, vornDoc, [](void* p) { delete static_cast<TVornDoc*>(p); }));
  });
  proc("TVornDoc.CloseDoc", [runtime, scripts](TObjectRef self, std::string&, TArgs&, Variant&) {
    // Called for its nil check alone; the returned object is not used.
    SelfOf<TVornDoc>(self, "TVornDoc.CloseDoc");
    // Closing any document ends the run's other document.
    ScriptCheckState(*runtime).OtherDocument.reset();
    // Must stay last, because the object behind self no longer exists after it.
    scripts->Objects.FreeScriptObject(self.Object);
  });
  // The path is put in upper case before the look-up and the value after it, so scripts can
  // compare without regard to case.
  func("TVornDoc.GetField", one, [](TObjectRef self, std::string&, TArgs& a, Variant& r) {
    r = Variant::Str(
        AnsiUpperCase(SelfOf<TVornDoc>(self, "TVornDoc.GetField").GetField(AnsiUpperCase(a[0].AsString()))));
  });
  func("TVornDoc.GetSum", two, [](TObjectRef self, std::string&, TArgs& a, Variant& r) {
    r = Variant::Double(SelfOf<TVornDoc>(self, "TVornDoc.GetSum")
                            .GetSum(AnsiUpperCase(a[0].AsString()), AnsiUpperCase(a[1].AsString())));
  });
  func("TVornDoc.BlocksCount", one, [](TObjectRef self, std::string&, TArgs& a, Variant& r) {
    r = Variant::Int(SelfOf<TVornDoc>(self, "TVornDoc.BlocksCount").BlocksCount(AnsiUpperCase(a[0].AsString())));
  });
  func("TVornDoc.SetBlock", one, [](TObjectRef self, std::string&, TArgs& a, Variant& r) {
    r = Variant::Bool(SelfOf<TVornDoc>(self, "TVornDoc.SetBlock").SetBlock(AnsiUpperCase(a[0].AsString())));
  });
  func("TVornDoc.DocType", none, [](TObjectRef self, std::string&, TArgs&, Variant& r) {
    r = Variant::Str(SelfOf<TVornDoc>(self, "TVornDoc.DocType").DocType());
  });
  // Asks about the opened document, while the ArchDoc without an object asks about the one under
  // check.
  func("TVornDoc.ArchDoc", none, [runtime](TObjectRef self, std::string&, TArgs&, Variant& r) {
    const std::string guid = SelfOf<TVornDoc>(self, "TVornDoc.ArchDoc").Document().SourceId();
    r = Variant::Bool(!DocsField(*runtime, guid, "ARCHDOCID").empty());
  });
  func("TVornDoc.GUID", none, [](TObjectRef self, std::string&, TArgs&, Variant& r) {
    r = Variant::Str(SelfOf<TVornDoc>(self, "TVornDoc.GUID").Document().SourceId());
  });
  func("TVornDoc.GetDocsTableField", one, [runtime](TObjectRef self, std::string&, TArgs& a, Variant& r) {
    const std::string guid = SelfOf<TVornDoc>(self, "TVornDoc.GetDocsTableField").Document().SourceId();
    r = Variant::Str(DocsField(*runtime, guid, AnsiUpperCase(a[0].AsString())));
  });
  // A table that cannot be opened leaves the script's variable as it was and gives false. On
  // success release() hands the object to the engine's store.
  func("OpenTbl", {pkValue, pkVar}, [runtime, scripts, tbl](TObjectRef, std::string&, TArgs& a, Variant& r) {
    std::unique_ptr<TTbl> made;
    r = Variant::Bool(OpenScriptTable(*runtime, a[0].AsString(), made));
    if (!made) return;
    a[1] = Variant::Object(
        scripts->Objects.AdoptScriptObject(made.release(), tbl, [](void* p) { delete static_cast<TTbl*>(p); }));
  });
  proc("TTbl.Close", [scripts](TObjectRef self, std::string&, TArgs&, Variant&) {
    SelfOf<TTbl>(self, "TTbl.Close");
    scripts->Objects.FreeScriptObject(self.Object);
  });
  func("TTbl.GetField", one, [](TObjectRef self, std::string&, TArgs& a, Variant& r) {
    r = Variant::Str(SelfOf<TTbl>(self, "TTbl.GetField").GetField(a[0].AsString()));
  });
  func("TTbl.RecCount", none, [](TObjectRef self, std::string&, TArgs&, Variant& r) {
    r = Variant::Int(SelfOf<TTbl>(self, "TTbl.RecCount").RecCount());
  });
  // A text that is no number, or one beyond 32 bits, becomes 0. For a query TTbl::SetRecord
  // refuses 0 as it lies below the first record.
  func("TTbl.SetRecord", one, [](TObjectRef self, std::string&, TArgs& a, Variant& r) {
    const long long n = StrToIntDef(Trim(a[0].AsString()), 0);
    r = Variant::Bool(SelfOf<TTbl>(self, "TTbl.SetRecord").SetRecord(n < INT32_MIN || n > INT32_MAX ? 0 : static_cast<int>(n)));
  });

  // ---- boxes of the document under check ----
  func("GetField", one, [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
    r = Variant::Str(ScriptGetField(*runtime, a[0].AsString()));
  });
  func("GetSum", two, [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
    r = Variant::Double(ScriptGetSum(*runtime, a[0].AsString(), a[1].AsString()));
  });
  func("BlocksCount", one, [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
    r = Variant::Int(ScriptBlocksCount(*runtime, a[0].AsString()));
  });
  func("SetBlock", one, [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
    r = Variant::Bool(ScriptSetBlock(*runtime, a[0].AsString()));
  });

  // ---- the declaration database ----
  func("GetTableField", one, [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
    const TDocument* document = ScriptCheckState(*runtime).EdDocument;
    const TCheckDoc* current = runtime->CheckState.CurrentDoc;
    // The electronic document under check comes first, then the current context. If the result is
    // no GUID, the script gets an empty text and the database is not asked.
    const std::string guid = document ? document->SourceId() : current ? current->Guid : std::string();
    r = Variant::Str(IsGuidText(guid) ? DocsField(*runtime, guid, AnsiUpperCase(a[0].AsString())) : std::string());
  });
  // The script's text goes to the database as written and a single value comes back. ScriptValueOf
  // keeps a database null apart from an unassigned value.
  func("SQLExec", one, [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
    r = ScriptValueOf(db::GetSqlScalar(*runtime, db::CheckDatabasesOf(*runtime), a[0].AsString()));
  });
  // This is the GUID of the current context, while DocGUID gives the one of the electronic
  // document under check. Either is empty when there is nothing to ask.
  func("GUID", none, [runtime](TObjectRef, std::string&, TArgs&, Variant& r) {
    const TCheckDoc* current = runtime->CheckState.CurrentDoc;
    r = Variant::Str(current ? current->Guid : std::string());
  });
  func("DocGUID", none, [runtime](TObjectRef, std::string&, TArgs&, Variant& r) {
    const TDocument* document = ScriptCheckState(*runtime).EdDocument;
    r = Variant::Str(document ? document->SourceId() : std::string());
  });
  func("DBName", none, [runtime](TObjectRef, std::string&, TArgs&, Variant& r) {
    r = Variant::Str(db::GetSqlDatabaseName(db::CheckDatabasesOf(*runtime)));
  });
}

}  // namespace ferian::script
