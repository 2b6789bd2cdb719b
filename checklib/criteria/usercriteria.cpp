#include "checklib/criteria/usercriteria.h"

#include <algorithm>
#include <iterator>

#include "checklib/criteria/usercond.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/keptrecord.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "core/files/fileio.h"
#include "core/text/listmatch.h"
#include "core/run/progress.h"
#include "core/refs/refhost.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

namespace {

std::string BaseTableName(std::string_view fileName) {
  return AnsiUpperCase(Trim(ExtractFileNameNoExt(fileName)));
}

// The table of the current document, or of its parent, whose file is TABLE.Dbf.
TDBFFile* FindCriteriaTable(const TRuntime& rt, std::string_view table) {
  const std::string fileName = Trim(table) + ".Dbf";
  const auto inTables = [&fileName](const TCheckDoc* doc) -> TDBFFile* {
    return doc && doc->Tables ? doc->Tables->FindTable(fileName) : nullptr;
  };
  const TCheckDoc* current = rt.CheckState.CurrentDoc;
  if (TDBFFile* found = inTables(current)) return found;
  return current ? inTables(current->Parent) : nullptr;
}

// The conditions' view of the run: the current document's tables and the references.
class TRunCriteriaSource : public TCriteriaSource {
 public:
  explicit TRunCriteriaSource(TRuntime& rt) : rt_(rt) {}

  bool HasCurrentTable() const override { return rt_.CheckState.CurrentTable != nullptr; }

  bool FieldValue(std::string_view table, std::string_view field, std::string& value, char& type) override {
    TDBFFile* dbf = FindCriteriaTable(rt_, table);
    if (!dbf) return false;
    // A field the table lacks has the type '?': the condition then reads the
    // field's own name.
    const char fieldType = dbf->GetFieldType(field);
    type = fieldType == '?' ? 0 : fieldType;
    value = type ? dbf->GetFieldText(field, true) : std::string();
    return true;
  }

  bool ColumnSum(std::string_view table, std::string_view field, double& sum) override {
    TDBFFile* dbf = FindCriteriaTable(rt_, table);
    if (!dbf || !dbf->HasField(field)) return false;
    // The sum walks the table: the record under check, or the one a
    // checker's walk of that table stands on, is current again after it.
    const TKeptRecord kept(dbf);
    sum = dbf->SumFieldWhere({}, {}, false, field);
    return true;
  }

  bool InReference(std::string_view file, std::string_view field, std::string_view value) override {
    TRefCheckOptions options;
    options.Report = false;
    // A table of the document named in place of a file is searched: the
    // record a checker's walk of it stands on is current again after it.
    const TKeptRecord kept(FindTableInCheck(rt_, file));
    return CheckRefValues(rt_, file, {std::string(field)}, {LiteralKey(value)}, {}, options);
  }

  bool ReferenceValue(std::string_view file, const std::vector<std::pair<std::string, std::string>>& keys,
                      std::string_view resultField, std::string& value) override {
    std::vector<std::string> fields;
    TRefKeys values;
    for (const auto& [k, v] : keys) {
      fields.push_back(k);
      values.push_back(LiteralKey(v));
    }
    const TKeptRecord kept(FindTableInCheck(rt_, file));
    // Trimmed: a reference served by the database pads its texts to the column's width.
    value = Trim(GetRefFieldValue(rt_, file, fields, values, resultField));
    return !value.empty();
  }

  std::string UsdText() const override { return rt_.CheckState.UsdText; }
  std::string EurText() const override { return rt_.CheckState.EurText; }
  void Log(std::string_view line) override { rt_.WriteLog(line); }

 private:
  TRuntime& rt_;
};

// Restores what the criteria borrowed of the current-check state, also when
// a critical criterion ends the document's check.
class TCriteriaScope {
 public:
  TCriteriaScope(TRuntime& rt, std::string fileName) : rt_(rt), fileName_(std::move(fileName)) {
    if (rt.CheckProgressForm) caption_ = rt.CheckProgressForm->Label3();
    SetCheckLabel3(rt, "Пользовательские ошибки "_w + fileName_);
    rt.WriteLog(DriverDateTimeText(rt) + " Проверка пользовательских ошибок по "_w + fileName_ + ", запись "_w +
                IntToStr(rt.CheckState.CurrentTable->RecNo()) + ". Начали проверять..."_w);
    phase_ = rt.CheckState.CrashPhase;
    boxLabel_ = rt.CheckState.BoxLabel;
    lastField_ = rt.CheckState.LastField;
    rt.CheckState.CrashPhase = TCrashPhase::UserCriterion;
  }
  ~TCriteriaScope() {
    rt_.CheckState.CrashPhase = phase_;
    rt_.CheckState.BoxLabel = boxLabel_;
    rt_.CheckState.LastField = lastField_;
    rt_.CheckState.CrashObject.clear();
    rt_.WriteLog(DriverDateTimeText(rt_) + " Проверка пользовательских ошибок по "_w + fileName_ + " Ok");
    SetCheckLabel3(rt_, caption_);
  }
  TCriteriaScope(const TCriteriaScope&) = delete;
  TCriteriaScope& operator=(const TCriteriaScope&) = delete;

 private:
  TRuntime& rt_;
  std::string fileName_;
  std::string caption_;
  TCrashPhase phase_;
  std::string boxLabel_, lastField_;
};

constexpr std::uint8_t kCriticalLevel = 4;

}  // namespace

const std::vector<TUserError>* GetErrListByDoc(const TRuntime& rt, std::string_view kind) {
  return rt.UserErrList.Find(kind);
}

std::vector<const TUserError*> GetErrListByFile(const TRuntime& rt, std::string_view kind,
                                                std::string_view fileName) {
  std::vector<const TUserError*> found;
  const std::vector<TUserError>* all = GetErrListByDoc(rt, kind);
  if (!all) return found;
  // A name written with '\' keeps only its last part.
  std::string name(fileName);
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::string base = BaseTableName(name);
  for (const TUserError& err : *all)
    if (AnsiUpperCase(Trim(err.Table)) == base) found.push_back(&err);
  return found;
}

bool HaveErrListByDoc(const TRuntime& rt, std::string_view kind) {
  const std::vector<TUserError>* all = GetErrListByDoc(rt, kind);
  return all && !all->empty();
}

std::string FindBoxByField(const TRuntime& rt, std::string_view table, std::string_view field) {
  std::string tableName(table);
  const std::size_t dot = tableName.find('.');
  if (dot != std::string::npos) tableName = ExtractFileName(tableName.substr(0, dot));
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  if (!doc || !doc->Kind) return {};
  const std::string wanted = tableName + "." + std::string(field);
  for (const TDocGr& box : doc->Kind->Boxes)
    if (ListMatch(wanted, box.Fields, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed))
      return box.Id;
  return {};
}

void CheckUserErrors(TRuntime& rt) {
  TDBFFile* table = rt.CheckState.CurrentTable;
  // With no criteria of any kind the document's kind is not named.
  if (!table || rt.settings.NotUseUsrErr || rt.UserErrList.Kinds().empty()) return;
  const std::string kind = GetCheckedDocKind(rt);
  if (!HaveErrListByDoc(rt, kind)) return;

  const std::string fileName = ExtractFileName(table->FileName());
  // Every criterion reads the record the checker put there, and the caller
  // finds it current again: a condition may search or sum this very table.
  const TKeptRecord kept(table);
  TCriteriaScope scope(rt, fileName);
  const std::vector<const TUserError*> criteria = GetErrListByFile(rt, kind, fileName);
  rt.WriteLog("Всего критериев проверки:"_w + IntToStr(static_cast<long long>(criteria.size())));

  TRunCriteriaSource source(rt);
  TUserCondition condition(source, rt.RegexCache);
  for (const TUserError* err : criteria) {
    if (!err->Enabled || err->Condition.empty()) continue;
    rt.CheckState.CrashObject = err->Table + ";" + err->Field + ";" + err->Condition;
    const TConditionResult result = condition.Evaluate(err->Condition);
    rt.CheckState.CurrentTable = table;
    kept.Restore();
    const char* verdict = result == TConditionResult::Held      ? " - Есть ошибка в документе"_w
                          : result == TConditionResult::NotHeld ? " - Нет ошибки в документе"_w
                                                                : " - Ошибка в условии, проверки не было"_w;
    rt.WriteLog("Проверка условия "_w + rt.CheckState.CrashObject + verdict);
    if (result != TConditionResult::Held) continue;

    std::string box = GetFieldValue(rt, "NGR");
    if (box == "NOT_FOUND" || box.empty()) box = FindBoxByField(rt, err->Table, err->Field);
    if (!box.empty()) rt.CheckState.BoxLabel = box;
    rt.CheckState.LastField = err->Field;

    const bool critical = err->Level == kCriticalLevel && rt.SiblingPresent;
    if (critical && rt.CheckState.CurrentDoc) rt.CheckState.CurrentDoc->Errors.ClearDocErrors();
    AddError(rt, err->Field, 65535, err->Message, nullptr, err->Level);
    if (critical) throw ECheckAbort();
  }
}

}  // namespace ferian

namespace ferian {

void WalkUserErrors(TRuntime& rt, TCheckDoc& doc) {
  if (!doc.Tables) return;
  const std::string kind = GetCheckedDocKind(rt);
  if (!HaveErrListByDoc(rt, kind)) return;
  TCheckState& state = rt.CheckState;
  for (const auto& table : doc.Tables->Tables()) {
    state.CurrentTable = table.get();
    const bool goodsTable = table->HasField("G32");
    for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
      if (!table->GoToRecord(recNo)) continue;
      state.GoodsNo = goodsTable ? static_cast<std::int32_t>(StrToIntDef(Trim(table->GetFieldText("G32")), 0)) : 0;
      CheckUserErrors(rt);
      if (PollAbort(rt)) break;
    }
    if (rt.CheckAborted) break;
  }
  state.CurrentTable = nullptr;
  state.GoodsNo = 0;
}

void RegisterUserCriteriaWalk(TRuntime& rt) {
  // The kinds that have a check of their own; for any other kind only the
  // scripts run (the driver finds no checker for it).
  static const char* const kOwnCheckKinds[] = {"GTD", "DS1", "DS2", "DS3", "DS4", "TD1", "OPN", "KUT"};
  for (const TDocInfo& info : rt.DocsList.Kinds) {
    const bool ownCheck = std::any_of(std::begin(kOwnCheckKinds), std::end(kOwnCheckKinds),
                                      [&](const char* code) { return info.Code == code; });
    if (ownCheck && !rt.Checkers.Find(info.Code)) rt.Checkers.Register(info.Code, WalkUserErrors);
  }
}

bool WalkUserCriteriaRecord(TRuntime& rt) {
  CheckUserErrors(rt);
  StepCheckProgress(rt, 1);
  return !PollAbort(rt);
}

}  // namespace ferian
