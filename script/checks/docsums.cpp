// Values of a field over the linked electronic documents of the declaration
// under check: one pass over the declaration's document list per request,
// answered from the run's field cache afterwards, with its lines in
// Ed2Sum.log.
#include <set>

#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/documents/xmldoc.h"
#include "core/files/textfiles.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "db/connect/eddocs.h"
#include "script/checks/checkbuiltins.h"
#include "script/checks/docobjects.h"
#include "script/checks/scriptstate.h"
#include "script/engine/engine.h"
#include "script/engine/registry.h"

namespace ferian::script {

namespace {

void WriteSumLog(TRuntime& rt, const std::string& text) {
  WriteHandleText(ScriptCheckState(rt).SumLogHandle, text + "\r\n");
}

const TCharSet& Backslash() {
  static const TCharSet set("\\");
  return set;
}

const TCharSet& CommaSemicolon() {
  static const TCharSet set(",;");
  return set;
}

// The blocks of a name from the first occurrence found on, under its parent.
template <class TVisit>
void VisitOccurrences(TDataBlock* first, TVisit&& visit) {
  for (TDataBlock* block = first; block; block = block->Next) visit(block);
}

// The values of the field in the blocks the folder names, each distinct
// value once, and the greatest field type met.
struct TDocValues {
  std::string Values;
  char Type = 0;
};

TDocValues GatherValues(TDocument& document, const std::string& folder, const std::string& field) {
  TDocValues gathered;
  auto visit = [&](TDataBlock* block) {
    document.SetCurrentBlock(block);
    const char type = document.GetBlockFieldType(field);
    if (type > gathered.Type) gathered.Type = type;
    std::string value = Trim(document.GetValueByPath(field, false));
    if (!value.empty() && value.back() == ',') value = Trim(value.substr(0, value.size() - 1));
    if (value.empty() || ListMatch(value, gathered.Values, BlankCommaSemicolon())) return;
    gathered.Values += "," + value;
  };
  const int words = CountWords(folder, Backslash());
  if (words == 0) {
    visit(document.CurrentBlock());
    return gathered;
  }
  if (words % 2 == 1) {
    if (SelectDocBlock(document, folder + "\\1")) VisitOccurrences(document.CurrentBlock(), visit);
    return gathered;
  }
  // The last word names a child block of each block the rest names.
  const std::string child = Trim(GetWordAt(words, folder, Backslash(), TWordDelims::Strip));
  const std::size_t cut = folder.rfind('\\');
  const std::string rest = folder.substr(0, cut == std::string::npos ? 0 : cut);
  if (!SelectDocBlock(document, rest + "\\1")) return gathered;
  VisitOccurrences(document.CurrentBlock(), [&](TDataBlock* block) {
    VisitOccurrences(document.FindBlock(block, child, 1), visit);
  });
  return gathered;
}

std::string ListFieldByDocs(TRuntime& rt, const std::string& kinds, const std::string& path) {
  TScriptCheckState& state = ScriptCheckState(rt);
  if (!state.FieldCache) state.FieldCache = std::make_unique<TScriptCache>();
  const std::string key = AnsiUpperCase(kinds + "|" + path);
  if (!state.FieldCache->Find(key)) state.FieldCache->Set(key, "?");
  TDBFFile* table = FindDocListTable(rt, false);
  if (!table) return {};
  WriteSumLog(rt, "Получение значений полей по документам "_w + kinds + ", поле "_w + path);

  const std::size_t last = path.rfind('\\');
  const std::string field = last == std::string::npos ? path : path.substr(last + 1);
  const std::string folder = NormalizeBlockPath(last == std::string::npos ? std::string() : path.substr(0, last));
  const std::string referenceField = DocListReferenceField(*table);
  const int keep = table->RecNo();
  std::set<std::string> seen;
  std::string overall;
  int counter = 0;
  for (int i = 1; i <= table->RecordCount(); ++i) {
    if (!table->GoToRecord(i)) continue;
    const std::string reference = Trim(table->GetFieldText(referenceField));
    if (reference.empty()) continue;
    const std::string guid = GuidFromFileName(reference);
    if (!seen.insert(AnsiUpperCase(guid.empty() ? reference : guid)).second) continue;
    if (!DocMatchesKind(rt, table->GetFieldText("G441"), db::ExtractDocExt(reference), kinds)) continue;
    ++counter;
    const std::string number = "Док-т №"_w + std::to_string(counter) + ", ";
    std::unique_ptr<TDocument> document = rt.OpenEdDocument ? rt.OpenEdDocument(rt, {}, reference) : nullptr;
    if (!document) {
      WriteSumLog(rt, number + "Ошибка чтения документа! (Guid: "_w + guid + ")");
      continue;
    }
    document->SetCurrentBlock(document->Root());
    const TDocValues gathered = GatherValues(*document, folder, field);
    const std::string values = gathered.Values.empty() ? std::string() : gathered.Values.substr(1);
    const TCharSet& delims = gathered.Type == 'M' ? BlankCommaSemicolon() : CommaSemicolon();
    const int items = CountWords(values, delims);
    for (int n = 1; n <= items; ++n) {
      const std::string item = Trim(GetWordAt(n, values, delims, TWordDelims::Strip));
      if (!item.empty() && !ListMatch(item, overall, CommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact))
        overall += "," + item;
    }
    document->SetCurrentBlock(document->Root());
    const std::string keyValue = document->GetValueByPath(rt.DocKinds.GetDocKindKeyField(document->KindName()), false);
    const std::string dateValue =
        document->GetValueByPath(rt.DocKinds.GetDocKindDateField(document->KindName()), false);
    WriteSumLog(rt, number + keyValue + " от "_w + dateValue + ", Значения поля "_w + field + ": " + values +
                        " (Guid: " + guid + ")");
  }
  table->GoToRecord(keep);
  std::string result = overall;
  while (!result.empty() && result.front() == ',') result.erase(0, 1);
  while (!result.empty() && result.back() == ',') result.pop_back();
  result = AnsiUpperCase(Trim(result));
  WriteSumLog(rt, "Всего проверено "_w + std::to_string(counter) + ", Список значений: "_w + result);
  state.FieldCache->Set(key, result);
  return result;
}

}  // namespace

std::string GetFieldByDocs(TRuntime& rt, const std::string& kinds, const std::string& path) {
  if (!IsCheckedEdKind(rt, kinds)) return {};
  const TScriptCheckState& state = ScriptCheckState(rt);
  if (state.FieldCache)
    if (const std::string* cached = state.FieldCache->Find(AnsiUpperCase(kinds + "|" + path)); cached && *cached != "?")
      return *cached;
  return ListFieldByDocs(rt, kinds, path);
}

void RegisterDocsBuiltins(TScriptEngine& engine, TRuntime& rt) {
  TRuntime* runtime = &rt;
  RegisterFunc(
      engine.Functions, "GetFieldByDocs",
      [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
        r = Variant::Str(GetFieldByDocs(*runtime, a[0].AsString(), a[1].AsString()));
      },
      {pkValue, pkValue}, 1);
}

}  // namespace ferian::script
