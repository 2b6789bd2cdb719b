// Values of a field over the linked electronic documents of the declaration
// under check: one pass over the declaration's document list per request,
// answered from the run's field cache afterwards, with its lines in
// Ed2Sum.log.
#include <set>

#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/documents/xmldoc.h"
#include "core/files/textfiles.h"
#include "core/findings/adderror.h"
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
#include "script/engine/variant.h"
#include "core/text/numdates.h"

namespace ferian::script {

namespace {

// A listed document for a pass: read once per run and kept by its GUID.
TDocument* PassDocument(TRuntime& rt, const std::string& reference, const std::string& guid) {
  TScriptCheckState& state = ScriptCheckState(rt);
  const std::string key = AnsiUpperCase(guid.empty() ? reference : guid);
  if (const auto it = state.PassDocuments.find(key); it != state.PassDocuments.end()) return it->second.get();
  std::unique_ptr<TDocument> document = rt.OpenEdDocument ? rt.OpenEdDocument(rt, {}, reference) : nullptr;
  if (!document) return nullptr;
  return state.PassDocuments.emplace(key, std::move(document)).first->second.get();
}

// The lines of one pass to Ed2Sum.log, written together when the pass ends
// (also when it ends by an exception): one write a pass, not one a document.
class TSumLogPass {
 public:
  explicit TSumLogPass(TRuntime& rt) : rt_(rt) {}
  ~TSumLogPass() {
    if (text_.empty()) return;
    try {
      WriteHandleText(ScriptCheckState(rt_).SumLogHandle, text_);
    } catch (...) {
      // The log is a trace: a line that cannot be written is left out.
    }
  }
  TSumLogPass(const TSumLogPass&) = delete;
  TSumLogPass& operator=(const TSumLogPass&) = delete;
  void Line(const std::string& text) {
    if (ScriptCheckState(rt_).SumLogHandle != -1) text_ += text + "\r\n";
  }

 private:
  TRuntime& rt_;
  std::string text_;
};

const TCharSet& Backslash() {
  static const TCharSet set("\\");
  return set;
}

const TCharSet& Comma() {
  static const TCharSet set(",");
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
  TSumLogPass log(rt);
  log.Line("Получение значений полей по документам "_w + kinds + ", поле "_w + path);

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
    if (!DocMatchesKind(rt, GetRowFieldValue(*table, "G441"), db::ExtractDocExt(reference), kinds)) continue;
    ++counter;
    const std::string number = "Док-т №"_w + std::to_string(counter) + ", ";
    TDocument* document = PassDocument(rt, reference, guid);
    if (!document) {
      log.Line(number + "Ошибка чтения документа! (Guid: "_w + guid + ")");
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
    log.Line(number + keyValue + " от "_w + dateValue + ", Значения поля "_w + field + ": " + values +
                        " (Guid: " + guid + ")");
  }
  table->GoToRecord(keep);
  std::string result = overall;
  while (!result.empty() && result.front() == ',') result.erase(0, 1);
  while (!result.empty() && result.back() == ',') result.pop_back();
  result = AnsiUpperCase(Trim(result));
  log.Line("Всего проверено "_w + std::to_string(counter) + ", Список значений: "_w + result);
  state.FieldCache->Set(key, result);
  return result;
}

// One request of a sum pass: "<sumSpec>" or "<sumSpec>|<condition>" of the
// sum cache, with its total and what one document gives it.
struct TSumRequest {
  std::string Name;  // the cache entry's name
  std::string Text;  // the name without "<kinds>|"
  std::vector<TFieldPath> Alternatives;  // split once for the pass
  std::string Condition;
  double Total = 0;
  // Per document.
  double DocSum = -1;
  bool Active = true;
  bool Stopped = false;
  std::string ConditionField;
  std::string Expected;
  bool Given = false;  // the expected values come with the condition
};

// The block path and field of an alternative "<block>\<field>" or "<field>".
TFieldPath SplitAlternative(const std::string& alternative) {
  const std::size_t last = alternative.rfind('\\');
  if (last == std::string::npos) return {std::string(), alternative};
  return {NormalizeBlockPath(alternative.substr(0, last)), alternative.substr(last + 1)};
}

void StartRequest(TSumRequest& request) {
  const std::size_t slash = request.Condition.find('/');
  request.Given = slash != std::string::npos;
  if (request.Given) {
    request.ConditionField = AnsiUpperCase(Trim(request.Condition.substr(0, slash)));
    request.Expected = AnsiUpperCase(Trim(request.Condition.substr(slash + 1)));
  } else {
    request.ConditionField = request.Condition;
    request.Expected.clear();
  }
}

// Adds a value (or a list of values as it stands) to the comma-joined
// values once.
void AddValue(std::string& values, const std::string& value) {
  if (value.empty() || ("," + values + ",").find("," + value + ",") != std::string::npos) return;
  values += values.empty() ? value : "," + value;
}

// One block for one request: the condition, the values of the call, the sum.
// False when the request stops at this block (its condition field differs).
// callCondition: the call's condition in capitals, as the requests keep theirs.
bool ServeBlock(TDocument& document, TSumRequest& request, const std::string& field, const std::string& callCondition,
                std::string& values) {
  if (request.Stopped) return false;
  if (!request.ConditionField.empty()) {
    const std::string blockValue = document.GetValueByPath(request.ConditionField, false);
    if (request.Expected.empty()) {
      request.Expected = blockValue;
    } else if (!ListMatch(blockValue, request.Expected, Comma())) {
      if (request.Given) return true;
      request.DocSum = -2;
      request.Expected.clear();
      values.clear();
      request.Stopped = true;
      return false;
    }
  }
  const std::size_t slash = callCondition.find('/');
  if (request.ConditionField == callCondition ||
      (request.Condition.find('/') != std::string::npos && slash != std::string::npos &&
       request.ConditionField == Trim(callCondition.substr(0, slash))))
    AddValue(values, request.Expected);
  if (request.DocSum == -1) request.DocSum = 0;
  request.DocSum += TextToFloat(document.GetValueByPath(field, false));
  return true;
}

std::string SumText(double value) { return VarFloatText(value >= 0 ? RoundToShownDecimals(value) : value); }

double SumFieldByDocs(TRuntime& rt, const std::string& kinds, const std::string& sumSpec, const std::string& condition,
                      std::string& values) {
  values.clear();
  TScriptCheckState& state = ScriptCheckState(rt);
  if (!state.SumCache) state.SumCache = std::make_unique<TScriptCache>();
  const std::string own = AnsiUpperCase(kinds + "|" + sumSpec + (condition.empty() ? "" : "|" + condition));
  // The requests keep their conditions in capitals: the call's is compared
  // without case ('currency' names the field CURRENCY), else a call in small
  // letters would gather no values and add up amounts in several currencies.
  const std::string callCondition = AnsiUpperCase(condition);
  if (!state.SumCache->Find(own)) state.SumCache->Set(own, "?");
  TDBFFile* table = FindDocListTable(rt, false);
  if (!table) return 0;

  // Every pending request of these kinds is served by this one pass.
  const std::string kindsKey = AnsiUpperCase(kinds);
  std::vector<TSumRequest> requests;
  for (const auto& [name, value] : state.SumCache->Entries()) {
    const std::size_t bar = name.find('|');
    if (value != "?" || bar == std::string::npos || name.substr(0, bar) != kindsKey) continue;
    TSumRequest request;
    request.Name = name;
    request.Text = name.substr(bar + 1);
    const std::size_t second = request.Text.find('|');
    const std::string spec = request.Text.substr(0, second);
    request.Condition = second == std::string::npos ? std::string() : request.Text.substr(second + 1);
    const int count = CountWords(spec, TCharSet(";"));
    for (int n = 1; n <= count; ++n)
      request.Alternatives.push_back(SplitAlternative(Trim(GetWordAt(n, spec, TCharSet(";"), TWordDelims::Strip))));
    requests.push_back(std::move(request));
  }
  TSumLogPass log(rt);
  log.Line("Получение сумм по документам "_w + kinds);

  const std::string referenceField = DocListReferenceField(*table);
  const int keep = table->RecNo();
  std::set<std::string> seen;
  int counter = 0;
  for (int i = 1; i <= table->RecordCount(); ++i) {
    if (!table->GoToRecord(i)) continue;
    const std::string reference = Trim(table->GetFieldText(referenceField));
    if (reference.empty()) continue;
    const std::string guid = GuidFromFileName(reference);
    if (!seen.insert(AnsiUpperCase(guid.empty() ? reference : guid)).second) continue;
    if (!DocMatchesKind(rt, GetRowFieldValue(*table, "G441"), db::ExtractDocExt(reference), kinds)) continue;
    ++counter;
    const std::string number = "Док-т №"_w + std::to_string(counter) + ", ";
    TDocument* document = PassDocument(rt, reference, guid);
    if (!document) {
      log.Line(number + "Ошибка чтения документа! (Guid: "_w + guid + ")");
      continue;
    }
    for (TSumRequest& request : requests) {
      request.DocSum = -1;
      request.Active = true;
      request.Stopped = false;
      StartRequest(request);
    }
    for (std::size_t r = 0; r < requests.size(); ++r) {
      TSumRequest& request = requests[r];
      if (!request.Active) continue;
      document->SetCurrentBlock(document->Root());
      StartRequest(request);
      for (std::size_t a = 0; a < request.Alternatives.size(); ++a) {
        if (a > 0 && request.DocSum > 0) break;
        const TFieldPath& split = request.Alternatives[a];
        auto visit = [&](TDataBlock* block) {
          document->SetCurrentBlock(block);
          const bool goOn = ServeBlock(*document, request, split.Field, callCondition, values);
          // Later requests that sum over a block of this name are served here too.
          for (std::size_t later = r + 1; later < requests.size(); ++later) {
            TSumRequest& other = requests[later];
            if (!other.Active) continue;
            for (const TFieldPath& otherSplit : other.Alternatives) {
              if (!AnsiSameText(otherSplit.Folder, block->Name)) continue;
              ServeBlock(*document, other, otherSplit.Field, callCondition, values);
              break;
            }
          }
          return goOn;
        };
        if (split.Folder.empty()) {
          visit(document->CurrentBlock());
        } else if (SelectDocBlock(*document, split.Folder + "\\1")) {
          for (TDataBlock* block = document->CurrentBlock(); block; block = block->Next)
            if (!visit(block)) break;
        }
      }
      for (TSumRequest& other : requests)
        if (other.DocSum != -1) other.Active = false;
      request.Active = false;
    }
    std::string line = number;
    for (std::size_t r = 0; r < requests.size(); ++r) {
      TSumRequest& request = requests[r];
      // A total of -2 (the condition field took several values) stays -2.
      if (request.Total == -2 || request.DocSum == -2)
        request.Total = -2;
      else if (request.DocSum >= 0)
        request.Total += request.DocSum;
      if (r > 0) line += ", ";
      line += request.Text + (request.Name == own ? "|" + request.Expected : std::string()) + "=" +
              SumText(request.DocSum);
    }
    log.Line(line + " (Guid: " + guid + ")");
  }
  table->GoToRecord(keep);

  double result = 0;
  std::string summary = "Всего проверено "_w + std::to_string(counter) + ", общие суммы: "_w;
  for (TSumRequest& request : requests) {
    const bool isOwn = request.Name == own;
    if (isOwn && CountWords(values, CommaSemicolon()) > 1) request.Total = -2;
    const std::string text = SumText(request.Total);
    state.SumCache->Set(request.Name, isOwn ? text + "|" + values : text);
    if (isOwn) result = TextToFloat(text);
    summary += request.Text + "=" + text + ", ";
  }
  log.Line(summary);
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

double GetSumByDocs(TRuntime& rt, const std::string& kinds, const std::string& sumSpec, std::string& condition) {
  if (!IsCheckedEdKind(rt, kinds)) return 0;
  const TScriptCheckState& state = ScriptCheckState(rt);
  const std::string key = AnsiUpperCase(kinds + "|" + sumSpec + (condition.empty() ? "" : "|" + condition));
  if (state.SumCache)
    if (const std::string* cached = state.SumCache->Find(key); cached && *cached != "?") {
      const std::size_t bar = cached->find('|');
      condition = bar == std::string::npos ? std::string() : Trim(cached->substr(bar + 1));
      return TextToFloat(Trim(cached->substr(0, bar)));
    }
  std::string values;
  const double result = SumFieldByDocs(rt, kinds, sumSpec, condition, values);
  condition = values;
  return result;
}

void RegisterDocsBuiltins(TScriptEngine& engine, TRuntime& rt) {
  TRuntime* runtime = &rt;
  RegisterFunc(
      engine.Functions, "GetSumByDocs",
      [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
        std::string condition = a[2].AsString();
        r = Variant::Double(GetSumByDocs(*runtime, a[0].AsString(), a[1].AsString(), condition));
        a[2] = Variant::Str(condition);
      },
      {pkValue, pkValue, pkVar}, 2);
  RegisterFunc(
      engine.Functions, "GetFieldByDocs",
      [runtime](TObjectRef, std::string&, TArgs& a, Variant& r) {
        r = Variant::Str(GetFieldByDocs(*runtime, a[0].AsString(), a[1].AsString()));
      },
      {pkValue, pkValue}, 1);
}

}  // namespace ferian::script
