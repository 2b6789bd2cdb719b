#include "core/run/checkrun.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/startup/batchexit.h"
#include "core/startup/cmdline.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/keptfiles.h"
#include "core/documents/document.h"
#include "core/documents/xmldoc.h"
#include "core/dbf/doctables.h"
#include "core/files/fileio.h"
#include "core/zorvel/hdrformats.h"
#include "core/files/inifile.h"
#include "core/refs/refdb.h"
#include "core/refs/refstamps.h"
#include "core/text/listmatch.h"
#include "core/startup/msgbox.h"
#include "core/run/progress.h"
#include "core/run/protocol_writers.h"
#include "core/run/resultevent.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/startup/stopsignal.h"
#include "core/run/structcheck.h"
#include "core/run/writeback.h"
#include "core/run/xmlconvert.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

// The path of a table of the kind's file list, always inside the documents
// folder: a name whose folder part leaves it (an absolute name, or ".." above
// the folder) is refused with a log line and gives an empty path.
std::string DocTablePath(TRuntime& rt, const std::string& folder, const std::string& file) {
  if (!IsNameInsideFolder(file)) {
    rt.WriteLog("Таблица "_w + file + " вне каталога документов, не открываем"_w);
    return {};
  }
  std::string path = folder + file;
  if (!FileExists(path)) {
    // A missing table is asked about several times per check (the kind's
    // tables, the linked kinds, the protocol's view): the folder's kept
    // listing answers while the folder is unchanged.
    const std::string found = FindNameInFolder(folder, file);
    if (!found.empty()) path = folder + found;
  }
  return path;
}

void ShowNoCheck(TRuntime& rt, const std::string& text, TMsgKind kind, const std::string& detail) {
  ShowMessageBox(rt, text, kind);
  if (rt.NotCheckedReason.empty()) rt.NotCheckedReason = detail.empty() ? text : text + ": " + detail;
}

namespace {

// A phase of the crash report for the scope, the previous one put back at
// its end, also when it ends by an exception.
class TCrashPhaseKept {
 public:
  TCrashPhaseKept(TRuntime& rt, TCrashPhase phase, std::string object)
      : state_(rt.CheckState), phase_(state_.CrashPhase), object_(std::move(state_.CrashObject)) {
    state_.CrashPhase = phase;
    state_.CrashObject = std::move(object);
  }
  ~TCrashPhaseKept() {
    state_.CrashPhase = phase_;
    state_.CrashObject = std::move(object_);
  }
  TCrashPhaseKept(const TCrashPhaseKept&) = delete;
  TCrashPhaseKept& operator=(const TCrashPhaseKept&) = delete;

 private:
  TCheckState& state_;
  TCrashPhase phase_;
  std::string object_;
};

bool IsDtsKind(std::string_view code) { return ListMatch(code, "DS1,DS2,DS3,DS4", TCharSet(",")); }

std::string Upper(std::string_view text) { return AnsiUpperCase(text); }

// The expected value-declaration kind for a form text, as the declaration's
// direction asks: import DS1/DS2, otherwise DS3/DS4.
std::string ExpectedDtsKind(bool import, bool emptyOrFirstForm) {
  if (import) return emptyOrFirstForm ? "DS1" : "DS2";
  return emptyOrFirstForm ? "DS3" : "DS4";
}

bool FormIsFirstOrThird(TDBFFile* main) {
  return ListMatch(Upper(main->GetFieldText("FORMADTC")), "1,3", TCharSet(","));
}

// Whether the value declaration in the main table fits its kind.
bool DtsFitsKind(std::string_view code, TDBFFile* main) {
  const std::string form = Upper(main->GetFieldText("FORMADTC"));
  const std::string method = Upper(main->GetFieldText("NMET"));
  if (code == "DS1") return form == "1" && method == "1";
  if (code == "DS2") return form == "2" && method != "1";
  if (code == "DS3") return form == "3" && ListMatch(method, "1,6", TCharSet(","));
  if (code == "DS4") return form == "4" && method != "1";
  return true;
}

std::string DateTimeText(TRuntime& rt) { return DriverDateTimeText(rt); }

// The state of the document's electronic form in the declaration database
// (field EDStat of Docs); 0 without an identifier or a number there.
int DocumentEdStat(TRuntime& rt, const std::string& guid) {
  if (!IsGuidText(guid)) return 0;
  return static_cast<int>(StrToIntDef(Trim(DeclDatabaseOf(rt).GetDocsField(rt, guid, "EDStat")), 0));
}

// Opens the kind's tables in the documents folder and takes the one document
// the context stands for. fault receives why a table could not be opened;
// saveRunning tells that a save of corrections of the folder still runs
// (fault names it) and nothing was read.
std::unique_ptr<TDBFBase> OpenDocTables(TRuntime& rt, const TDocInfo& kind, TCheckDoc& ctx,
                                        const std::string& keyFields, int record, std::string& fault,
                                        bool& saveRunning) {
  const std::string folder = DocumentsFolder(rt);
  // An interrupted save of corrections is completed or undone first, the
  // user told which document; then what such saves left beside the tables
  // goes. A save still running is waited for; one that goes on longer keeps
  // the folder from being read half saved.
  // The folder is held against saves until its tables are read.
  TFolderHold reading;
  saveRunning = !SettleInterruptedSaves(rt, folder, &fault, &reading, &ctx.SaveNotice);
  if (saveRunning) {
    rt.WriteLog(fault);
    return nullptr;
  }
  // A batch run has no one to see the box: the document read saved in part
  // is said on standard error (once for the documents of one folder) and in
  // the protocol.
  if (rt.CommandLineMode && !ctx.SaveNotice.empty() && (!ctx.Parent || ctx.Parent->SaveNotice != ctx.SaveNotice))
    SayOnStderr(ctx.SaveNotice);
  std::vector<std::string> paths;
  bool confined = true;
  for (const std::string& file : kind.Files) {
    std::string path = DocTablePath(rt, folder, file);
    if (path.empty()) confined = false;
    paths.push_back(path);
  }
  auto set = std::make_unique<TDBFBase>(rt);
  std::unique_ptr<TDBFBase> result;
  const bool isMain = ctx.Parent == nullptr;
  // The stamps are taken before the tables are read: a table written while it
  // is read counts as changed.
  std::vector<TRuntime::TLoadedTable> stamped(paths.begin(), paths.end());
  if (confined && set->OpenTables(isMain, paths, kind.TovField, keyFields)) {
    for (auto& table : stamped) {
      const auto known = std::find_if(rt.LoadedTables.begin(), rt.LoadedTables.end(),
                                      [&](const TRuntime::TLoadedTable& t) { return t.Path == table.Path; });
      if (known == rt.LoadedTables.end()) rt.LoadedTables.push_back(std::move(table));
    }
    TDBFFile* main = set->MainTable();
    if (isMain) {
      // The main document is always the first document of the folder.
      if (main && main->RecordCount() > 0) {
        if (set->Tables().size() == 1) {
          main->GoToRecord(1);
          result = set->ExtractByKey(keyFields, main->GetKeyValue(keyFields));
        } else {
          result = set->ExtractMainRecord(1, keyFields);
        }
      }
    } else {
      const TCheckDoc& parent = *ctx.Parent;
      const std::string parentKeyFields = parent.Kind ? Trim(parent.Kind->KeyF) : std::string();
      if (!parent.Kind || parentKeyFields == keyFields ||
          (!StartsStr(parentKeyFields, keyFields) && !StartsStr(keyFields, parentKeyFields))) {
        result = set->ExtractByKey(keyFields, parent.KeyText);
      } else if (keyFields.size() > parentKeyFields.size()) {
        // The kind's key extends the parent's: the record-th of the parent's documents.
        std::unique_ptr<TDBFBase> sub = set->ExtractByKey(parentKeyFields, parent.KeyText);
        if (sub && sub->MainTable() && sub->MainTable()->RecordCount() > 0) {
          if (sub->MainTable()->GoToRecord(record))
            result = sub->ExtractByKey(keyFields, sub->MainTable()->GetKeyValue(keyFields));
        } else {
          result = set->CloneBaseStructure();
        }
        if (sub) sub->CloseTables();
      } else {
        TDBFFile* parentMain = MainTable(parent);
        const std::string key = parentMain ? parentMain->GetKeyValue(keyFields) : std::string();
        result = set->ExtractByKey(keyFields, key);
      }
    }
  }
  if (!result) rt.WriteLog("Ошибка открытия базы"_w);
  fault = set->OpenFault();
  // The set's .idx file belongs to the declaration program: it is only read.
  set->CloseTables();
  return result;
}

}  // namespace

// ---- contexts ---------------------------------------------------------------------

int CountLinkedKinds(TRuntime& rt, const TDocInfo& kind) {
  std::vector<std::string> codes{kind.Code};
  std::function<void(const TDocInfo&)> walk = [&](const TDocInfo& k) {
    for (const std::string& code : k.AddDocs) {
      const TDocInfo* linked = rt.DocsList.FindDocKind(code);
      if (!linked || std::find(codes.begin(), codes.end(), linked->Code) != codes.end()) continue;
      codes.push_back(linked->Code);
      walk(*linked);
    }
  };
  walk(kind);
  std::string list;
  for (const auto& c : codes) list += (list.empty() ? "" : ",") + c;
  rt.WriteLog("Всего взаимосвязанных документов для проверки "_w + IntToStr(static_cast<long long>(codes.size())) +
              ": " + list);
  return static_cast<int>(codes.size());
}

bool IsKindInTree(const TCheckDoc& doc, std::string_view code) {
  const std::string wanted = Upper(code);
  for (const TCheckDoc* d = &doc; d; d = d->Parent) {
    if (Upper(d->KindCode) == wanted) return true;
    for (const auto& linked : d->Linked)
      if (Upper(linked->KindCode) == wanted) return true;
  }
  return false;
}

void SetDtsKindVariant(TRuntime& rt, TCheckDoc& doc, int variant) {
  // The program's kind list, found as the document list finds it (any letter case).
  const std::string chkDoc = ResolvePathCase(rt.ParvekDir + "ChkDoc.ini");
  if (!FileExists(chkDoc)) return;
  const std::shared_ptr<const TIniFile> kept = KeptSettingsFile(rt, chkDoc);
  const TIniFile& ini = *kept;
  const std::string code = "DS" + IntToStr(variant);
  doc.KindCode = code;
  doc.KindShortName = Copy(ini.ReadString(code, "ShortName", code), 1, 80);
  // The context keeps the kind description of its form when the list has it.
  if (const TDocInfo* k = rt.DocsList.FindDocKind(code)) doc.Kind = k;
}

void FreeCheckDoc(std::unique_ptr<TCheckDoc>& ctx) {
  if (!ctx) return;
  if (ctx->Tables) ctx->Tables->CloseTables();
  ctx.reset();
}

void FreeLastCheckDoc(TRuntime& rt) {
  if (!rt.LastCheckDoc) return;
  // What points into the context ends first: a field read of the next
  // check's opening notes itself against the current table, and a state
  // dropped later may still look at the tables it kept.
  rt.ResetStates();
  rt.CheckState.CurrentDoc = nullptr;
  rt.CheckState.CurrentTable = nullptr;
  rt.CheckState.LastField.clear();
  FreeCheckDoc(rt.LastCheckDoc);
}

bool PrepareCheckDoc(TRuntime& rt, const TDocInfo& kind, TCheckDoc* parent,
                     std::unique_ptr<TCheckDoc>& ctx, int record) {
  const std::string keyFields = Trim(kind.KeyF);
  rt.WriteLog("");
  rt.WriteLog("---Подготавливаем док-т "_w + kind.Code + " для проверки---"_w);
  rt.WriteLog("Старт "_w + DateTimeText(rt));
  rt.WriteLog("NumStr: " + keyFields);

  ctx = std::make_unique<TCheckDoc>();
  ctx->Parent = parent;
  ctx->Kind = &kind;
  ctx->KindCode = kind.Code;
  ctx->KindShortName = kind.ShortName;
  try {
    std::string fault;
    bool saveRunning = false;
    {
      // A crash report names the opening of the document's tables by its
      // kind; the preparation around it keeps its own phase.
      const TCrashPhaseKept opening(rt, TCrashPhase::OpeningDocument, kind.Code);
      SetCheckLabel2(rt, "Открываем: "_w + kind.FullName);
      StepCheckProgress(rt, 1);
      rt.WriteLog("Открываем док-т"_w);
      std::unique_ptr<TDBFBase> tables = OpenDocTables(rt, kind, *ctx, keyFields, record, fault, saveRunning);
      if (tables) {
        TDBFBase* raw = tables.release();
        ctx->Tables = TOwnedPtr<TDBFBase>(raw, [](TDBFBase* p) { delete p; });
        // The records the document is drawn with, their deletion flags as the
        // folder's files hold them: what a save of corrections puts back.
        DrawnRecordsOf(rt, *ctx) = DrawRecords(*ctx->Tables);
        NoteCheckedRecords(rt, *ctx);
        // In XML mode the tables are the conversion's, gone after the check.
        if (rt.XmlMode) NoteConvertedTables(rt, *ctx);
      }
    }
    TDBFFile* main = MainTable(*ctx);
    bool fits = main != nullptr;
    if (fits && !parent && IsDtsKind(kind.Code)) fits = DtsFitsKind(kind.Code, main);
    if (!fits) {
      // A batch run's caller learns which table broke, and how.
      if (!parent && saveRunning)
        ShowNoCheck(rt, fault + ". Проверка не выполнена: повторите ее, когда сохранение закончится"_w,
                    TMsgKind::Error, {});
      else if (!parent)
        ShowNoCheck(rt, "Нет ни одного документа для проверки (база "_w + kind.ShortName + " пуста)"_w,
                    TMsgKind::Error, fault);
      return false;
    }
    // The reference structures of the kind's tables, for the structure check.
    ctx->FileNames = rt.FindFormatTables ? rt.FindFormatTables(rt, kind.Code)
                                         : FindFormatForKind(rt, kind.Code);

    if (main->GoToRecord(1))
      ctx->KeyText = main->GetKeyValue(keyFields);
    else
      ctx->KeyText = parent ? parent->KeyText : std::string();
    // The second value declaration of a declaration is the second record of
    // the kind's documents under the declaration's key.
    if (record > 1) {
      if (main->RecordCount() < record) return false;
      main->GoToRecord(record);
    }
    ctx->NumberText = ShortenRegNumber(kind.ConvKey, ctx->KeyText);
    rt.WriteLog("Номер док-та: "_w + ctx->NumberText);
    // A table without the document's identifier: the declaration
    // database knows it by number and kind (unique for the main document).
    std::string guid = Upper(main->GetFieldText("GUID"));
    if (!IsGuidText(guid)) guid = DeclDatabaseOf(rt).GetDocGuid(rt, ctx->NumberText, kind.Code, parent == nullptr);
    ctx->Guid = GuidFromFileName(guid);
    ctx->EdStat = DocumentEdStat(rt, ctx->Guid);
    rt.WriteLog("Стоп "_w + DateTimeText(rt));

    for (const std::string& code : kind.AddDocs) {
      const TDocInfo* linkedKind = rt.DocsList.FindDocKind(code);
      if (!linkedKind || IsKindInTree(*ctx, code)) continue;
      std::unique_ptr<TCheckDoc> linked;
      if (!PrepareCheckDoc(rt, *linkedKind, ctx.get(), linked, 1)) {
        FreeCheckDoc(linked);
        continue;
      }
      if (!IsDtsKind(linkedKind->Code)) {
        ctx->Linked.push_back(std::move(linked));
        continue;
      }
      // A value declaration must be of the form the declaration's direction asks for.
      const bool import = Upper(main->GetFieldText("G011")) == "ИМ"_w;
      TDBFFile* linkedMain = MainTable(*linked);
      const bool empty = !linkedMain || linkedMain->RecordCount() == 0;
      const std::string expected = ExpectedDtsKind(import, empty || FormIsFirstOrThird(linkedMain));
      if (expected != linkedKind->Code) {
        FreeCheckDoc(linked);
        continue;
      }
      ctx->Linked.push_back(std::move(linked));
      if (empty) continue;
      // A second value declaration with the same key.
      std::unique_ptr<TCheckDoc> second;
      if (PrepareCheckDoc(rt, *linkedKind, ctx.get(), second, 2)) {
        TDBFFile* secondMain = MainTable(*second);
        if (secondMain && secondMain->RecordCount() > 0) {
          const std::string form = ExpectedDtsKind(import, FormIsFirstOrThird(secondMain));
          SetDtsKindVariant(rt, *second, form.back() - '0');
          ctx->Linked.push_back(std::move(second));
          continue;
        }
      }
      FreeCheckDoc(second);
    }
    return true;
  } catch (const std::exception& e) {
    rt.WriteLog(e.what());
    FreeCheckDoc(ctx);
    return false;
  }
}

std::unique_ptr<TDocument> OpenEdDocumentFile(TRuntime& rt, const std::string& kindName,
                                              const std::string& fileName) {
  auto doc = std::make_unique<TDocument>(rt, kindName);
  if (AnsiSameText(ExtractFileExt(fileName), ".XML")) {
    std::string text;
    if (!ReadWholeFile(fileName, text)) return nullptr;
    // The maker's own form has the root "<VORN" + kind name; others are read as they are.
    const bool ownForm = Pos("<VORN", AnsiUpperCase(Copy(text, 1, 4096))) > 0;
    if (!doc->LoadFromXml(std::move(text), fileName, true, ownForm)) return nullptr;
    return doc;
  }
  if (!doc->LoadFromFile(fileName, true)) return nullptr;
  return doc;
}

bool PrepareXmlCheckDoc(TRuntime& rt, std::unique_ptr<TDocument> document,
                        const std::string& sourceText, std::unique_ptr<TCheckDoc>& ctx) {
  const std::string kindName = document->KindName();
  rt.WriteLog("");
  rt.WriteLog("---Подготавливаем док-т "_w + kindName + " для проверки---"_w);
  rt.WriteLog("Старт "_w + DateTimeText(rt));
  ctx = std::make_unique<TCheckDoc>();
  ctx->KindCode = rt.DocKinds.GetDocKindXmlName(kindName);
  if (ctx->KindCode.empty()) ctx->KindCode = kindName;
  ctx->KindShortName = rt.DocKinds.GetDocKindShortName(kindName);
  // The document's own number: its kind's key field, else the number its
  // file is named after.
  ctx->KeyText = document->GetDocNumber();
  ctx->NumberText = ctx->KeyText;
  rt.WriteLog("Номер док-та: "_w + ctx->NumberText);
  ctx->Guid = GuidFromFileName(sourceText);
  ctx->EdStat = DocumentEdStat(rt, ctx->Guid);
  TDocument* raw = document.release();
  ctx->Model = TOwnedPtr<TDocument>(raw, [](TDocument* p) { delete p; });
  rt.WriteLog("Стоп "_w + DateTimeText(rt));
  return true;
}

// ---- deletion of the declaration program's export ------------------------------------

TMainWindowDisabled::TMainWindowDisabled(TRuntime& rt) : rt_(rt) {
  if (rt_.EnableMainWindow) rt_.EnableMainWindow(rt_, false);
}

TMainWindowDisabled::~TMainWindowDisabled() {
  if (rt_.EnableMainWindow) rt_.EnableMainWindow(rt_, true);
}

void DeleteLoadedTables(TRuntime& rt) {
  const std::string folder = DocumentsFolder(rt);
  if (folder.empty() || folder == "/") return;
  for (const TRuntime::TLoadedTable& table : rt.LoadedTables) {
    const std::string& path = table.Path;
    // Only the tables of this run, by exact name, directly inside the documents folder.
    if (ExtractFilePath(path) != folder) continue;
    if (!EndsText(".dbf", path)) continue;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A table the declaration program wrote again while the check ran holds
    // data nobody checked: it stays.
    if (FileStampOf(path) != table.Stamp) {
      rt.WriteLog("Таблица "_w + path + " изменена после чтения и не удалена"_w);
      continue;
    }
    DeleteOneFile(path);
  }
  rt.LoadedTables.clear();
}

// ---- the run ----------------------------------------------------------------------------

namespace {

// The schema check of XML mode, through the program's hook.
bool CheckXmlSchemaOf(TRuntime& rt, TCheckDoc& doc) {
  if (rt.CheckXmlSchema) return rt.CheckXmlSchema(rt, doc);
  doc.Errors.AddXmlError(XmlSchemaNotCheckedText());
  return false;
}

// The main window is disabled while the progress window exists; on every way
// out it is enabled again and the progress window freed (errors of the
// freeing are ignored).
struct TProgressGuard {
  struct TFreeForm {
    TRuntime& rt;
    ~TFreeForm() { FreeCheckForm(rt); }
  } form;
  // Destroyed first: the main window is enabled before the form is freed.
  TMainWindowDisabled disabled;
  explicit TProgressGuard(TRuntime& r) : form{r}, disabled(r) {}
  TProgressGuard(const TProgressGuard&) = delete;
  TProgressGuard& operator=(const TProgressGuard&) = delete;
};

// A protocol file named on the command line must have its folder (the
// start-up refuses a run without it; this is the folder gone since).
bool ProtocolFolderUsable(TRuntime& rt) {
  const std::string fault = ProtocolFolderFault(rt);
  if (fault.empty()) return true;
  rt.WriteLog(fault);
  ShowMessageBox(rt, fault, TMsgKind::Error);
  ReportProtocolNotWritten(rt, fault);
  // Nothing of this run is saved: the settings keep their protocol file.
  rt.KeepSettingsFile = true;
  return false;
}

void ResetRunState(TRuntime& rt) {
  rt.CheckAborted = false;
  rt.SkipIdentCodes = false;
}

TCheckRunResult HandleResult(TRuntime& rt, bool failed) {
  // A stop signal that came after the check's last poll stops the run all the same.
  if (StopSignal() != 0) rt.CheckAborted = true;
  if (rt.CheckAborted) {
    const std::string text = StopSignal() != 0 ? StopSignalText() : std::string("Проверка прервана пользователем"_w);
    rt.WriteLog("");
    rt.WriteLog(text);
    rt.WriteLog("");
    ShowNoCheck(rt, text, TMsgKind::Information);
    FreeLastCheckDoc(rt);
    return TCheckRunResult::Stopped;
  }
  if (failed || !rt.LastCheckDoc) return TCheckRunResult::NotChecked;
  const bool showWindow =
      (!rt.CommandLineMode && !rt.settings.NoProtocolShow) || HasSwitch(rt, "/R");
  if (showWindow && rt.ShowProtocolWindow) {
    if (rt.GtProtocolMode) SignalCheckShowResult();
    rt.ShowProtocolWindow(rt, *rt.LastCheckDoc);
    return TCheckRunResult::ProtocolWritten;
  }
  const TProtocolDoc tree = ProtocolTree(*rt.LastCheckDoc);
  const TProtocolFileForm form =
      PickProtocolForm(rt.GtProtocolMode, rt.ParamString, rt.settings.ErrFileExtid);
  TProtocolOptions options = ProtocolOptionsFor(rt);
  options.RunsOwnProtocol = rt.CommandLineMode;
  if (SaveProtocolFile(rt, tree, rt.ErrFileName, form, options)) return TCheckRunResult::ProtocolWritten;
  // The calling program must not take the run for a check that found nothing.
  rt.WriteLog("Протокол проверки не записан: "_w + rt.ErrFileName +
              ". Файл ExportErr.$$$ и таблицы документа оставлены"_w);
  // A stop signal that came while the protocol was written kept its name from it.
  ReportProtocolNotWritten(rt, StopSignal() != 0 ? StopSignalText()
                                                 : "Протокол проверки не записан: "_w + rt.ErrFileName);
  return TCheckRunResult::ProtocolFailed;
}

// The XML file of an XML-mode run, by its exact name, never through a link.
void DeleteGivenXmlFile(TRuntime& rt) {
  struct stat st {};
  if (rt.XmlFileName.empty() || lstat(rt.XmlFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  DeleteOneFile(rt.XmlFileName);
}

// What the run loaded goes only once its protocol exists: the findings of
// ExportErr.$$$ and, with "/DEL" or in a ".~GT" run, the document tables.
// The declaration program's export of a ".~GT" run serves one check only
// (unless the log is asked for); a run that checked nothing, or whose
// protocol failed, keeps it all, and so does one that a stop signal ends
// before its protocol has its name (its caller sees a program ended by the
// signal, whose protocol it does not read, and tries again). Once the
// protocol file has its name the run has passed its last stop test
// (TProtocolFile::Close): a later signal, in the ".~GT" file's pause too,
// changes nothing, and the run ends as one that wrote its protocol.
void FinishDocumentFiles(TRuntime& rt, TCheckRunResult result) {
  if (result != TCheckRunResult::ProtocolWritten) return;
  // A run that shows its protocol instead (/R) passes its last stop test
  // here: from it through the removals the stop signals wait; once the
  // removals begin the run ends as one that wrote its protocol, so that no
  // run ends "stopped" without what a stopped run keeps.
  const TStopSignalsHeld held;
  if (StopSignal() != 0) return;
  PassLastStopTest();
  DeleteImportedExportErrors(rt);
  // The export stays for a look at what was checked when "Log" is given
  // after "/" or "-" ("-Log" keeps it, though it turns no log on).
  const bool gtExport = rt.GtProtocolMode && !HasRawSwitch(rt.Params, "Log");
  const bool del = result == TCheckRunResult::ProtocolWritten && HasSwitch(rt, "/DEL");
  // In XML mode "/DEL" takes the XML file the user gave; its converted
  // tables in the work folder go with the work folder.
  if (del && rt.XmlMode) DeleteGivenXmlFile(rt);
  if (gtExport || (del && !rt.XmlMode)) DeleteLoadedTables(rt);
}

}  // namespace

// The check of one of the maker's XML electronic documents (a kind of the
// [VornDocs] list, not of the document list).
TCheckRunResult RunEdDocumentCheck(TRuntime& rt) {
  const std::string kindName = rt.DocKinds.GetDocKindName(rt.DocKindName);
  if (!ListMatch(kindName, rt.DocsList.VornKinds, BlankCommaSemicolon())) {
    ShowNoCheck(rt, "Документ \""_w + rt.DocKindName + "\" не описан в файле ChkDoc.ini"_w, TMsgKind::Error);
    return TCheckRunResult::NotChecked;
  }
  const int index = rt.DocKinds.FindDocKind(rt.DocKindName);
  if (index < 0) {
    ShowNoCheck(rt, "Неизвестный тип документа \""_w + rt.DocKindName + "\""_w, TMsgKind::Error);
    return TCheckRunResult::NotChecked;
  }
  const TDCFDocInfo& info = rt.DocKinds.Info(index);
  rt.WriteLog("Выбран документ Ворн : "_w + kindName + " (номер в списке: "_w + IntToStr(index) + ")");
  rt.WriteLog("Информация о документе"_w);
  rt.WriteLog("   DocName: " + info.Prefix);
  rt.WriteLog("   ShortDocName: " + info.ShortName);
  rt.WriteLog("   FullDocName: " + info.FullName);
  rt.WriteLog("   KeyField: " + info.KeyField);
  rt.WriteLog("   DateField: " + info.DateField);
  rt.WriteLog(std::string(42, '-'));

  ResetRunState(rt);
  bool failed = false;
  {
    TProgressGuard progress(rt);
    ShowCheckForm(rt, false, "Открытие документа"_w, "", "", 1);
    // A crash report names the phase: the opening with the kind's XML name,
    // then the preparation and the check.
    rt.CheckState.CrashPhase = TCrashPhase::OpeningDocument;
    rt.CheckState.CrashObject = info.Prefix;
    std::unique_ptr<TDocument> document;
    if (rt.OpenEdDocument)
      document = rt.OpenEdDocument(rt, kindName, rt.DocBaseDir);
    else if (FileExists(rt.DocBaseDir))
      document = OpenEdDocumentFile(rt, kindName, rt.DocBaseDir);
    rt.CheckState.CrashPhase = TCrashPhase::Checking;
    rt.CheckState.CrashObject.clear();
    if (!document) {
      rt.CheckState.CrashPhase = TCrashPhase::None;
      ShowNoCheck(rt, "Ошибка открытия документа \""_w + rt.DocKindName + "\" " + rt.DocBaseDir,
                  TMsgKind::Error);
      return TCheckRunResult::NotChecked;
    }
    if (TCheckForm* f = CurrentCheckForm(rt)) f->SetProgress(f->GaugeMax());
    PrepareXmlCheckDoc(rt, std::move(document), rt.DocBaseDir, rt.LastCheckDoc);
    SetCheckCancelable(rt, true);
    failed = !RunXmlDocumentCheck(rt, *rt.LastCheckDoc);
    rt.CheckState.CrashPhase = TCrashPhase::None;
  }
  return HandleResult(rt, failed);
}

namespace {

TCheckRunResult RunChosenCheck(TRuntime& rt) {
  FreeLastCheckDoc(rt);
  rt.LoadedTables.clear();
  rt.NotCheckedReason.clear();
  if (!ProtocolFolderUsable(rt)) return TCheckRunResult::BadProtocolFile;
  rt.ResetStates();
  // A check answers as a run of its own would: no reference answer of an
  // earlier check (another documents folder, another reference folder, a
  // register of the declaration program's database corrected since) serves
  // it. Emptied once per check, the cache costs a lookup nothing.
  rt.LookupCache.Clear();
  ForgetChangedReferences(rt);
  if (rt.ResetRunMemory) rt.ResetRunMemory(rt);
  TCheckRunResult result = TCheckRunResult::NotChecked;

  const int index = rt.DocsList.IndexOfDocKind(rt.DocKindName);
  if (index < 0) {
    result = RunEdDocumentCheck(rt);
  } else {
    const TDocInfo& kind = rt.DocsList.Kinds[static_cast<std::size_t>(index)];
    rt.WriteLog("Выбран документ : "_w + kind.Code + " (номер в списке: "_w + IntToStr(index) + ")");
    rt.WriteLog("Информация о документе"_w);
    rt.WriteLog("   DocTitle: " + kind.FullName);
    rt.WriteLog("   ShortTitle: " + kind.ShortName);
    rt.WriteLog("   ArmShowId: " + kind.ArmShowId);
    rt.WriteLog("   ArmShowF: " + kind.ArmShowF);
    std::string addDocs;
    for (const auto& c : kind.AddDocs) addDocs += (addDocs.empty() ? "" : ",") + c;
    rt.WriteLog("   AddDocs: " + addDocs);
    const std::string folder = DocumentsFolder(rt);
    if (kind.Files.empty() || !FileExists(DocTablePath(rt, folder, kind.Files[0]))) {
      ShowNoCheck(rt, "В каталоге "_w + rt.DocBaseDir + " документ \""_w + kind.FullName + "\" не найден."_w,
                  TMsgKind::Error);
    } else {
      // The declaration program's own findings as they are at the run's start
      // (a batch run read them with its command line).
      if (!rt.ExportErr.Pending || rt.ExportErr.Folder != folder) ReadExportErrors(rt);
      ResetRunState(rt);
      const int count = CountLinkedKinds(rt, kind);
      rt.WriteLog("");
      rt.WriteLog(DateTimeText(rt) + " Создаем форму прогресса: ОК"_w);
      bool ok = false, failed = false;
      {
        TProgressGuard progress(rt);
        ShowCheckForm(rt, false, "Подготовка к проверке"_w, "", "", count);
        // A crash report names the phase: the opening of each document's
        // tables (PrepareCheckDoc), else the preparation, the structure check
        // and the check.
        rt.CheckState.CrashPhase = TCrashPhase::Checking;
        rt.CheckState.CrashObject.clear();
        ok = PrepareCheckDoc(rt, kind, nullptr, rt.LastCheckDoc, 1);
        if (!ok) FreeLastCheckDoc(rt);
        if (ok) {
          if (TCheckForm* f = CurrentCheckForm(rt)) f->SetProgress(f->GaugeMax());
          // The declaration program checks its own export's structures: a run
          // that writes its machine-readable protocol compares none.
          // A ".~GT" run has the structure check switched off for it (PrepareBatchRun).
          if (rt.settings.CheckStruct && rt.ArmFormats.Usable) {
            const bool structureOk =
                rt.XmlMode ? CheckXmlSchemaOf(rt, *rt.LastCheckDoc) : CheckDocStructure(rt, *rt.LastCheckDoc);
            if (!structureOk && !rt.settings.CheckIfStructErr) {
              failed = true;
              if (!rt.CheckAborted)
                ShowNoCheck(rt,
                            "При проверке структуры были обнаружены ошибки, документ проверен не будет."_w,
                            TMsgKind::Information);
            }
          }
          if (!failed && !rt.CheckAborted) {
            rt.WriteLog(std::string(42, '-'));
            failed = !RunDocumentCheck(rt, *rt.LastCheckDoc);
          }
        } else {
          failed = true;
        }
        rt.CheckState.CrashPhase = TCrashPhase::None;
      }
      result = HandleResult(rt, failed);
      FinishDocumentFiles(rt, result);
    }
  }
  // A check may have changed the DTI option: the settings file's value holds.
  if (!rt.SettingsFile.empty() && FileExists(rt.SettingsFile)) {
    TIniFile ini(rt.SettingsFile);
    rt.settings.CheckDTI = IsYes(ini.ReadString("GTD", "CheckDTI", "Yes"));
  }
  rt.WriteLog("");
  ResetRunState(rt);
  // What this run read of ExportErr.$$$ is no next run's.
  rt.ExportErr = {};
  return result;
}

}  // namespace

TCheckRunResult RunCheck(TRuntime& rt) {
  const TCheckRunResult result = RunChosenCheck(rt);
  // A batch run that checked nothing must not end as one whose check found nothing.
  if (rt.CommandLineMode && (result == TCheckRunResult::NotChecked || result == TCheckRunResult::Stopped))
    RefuseBatchRun(rt, rt.NotCheckedReason.empty() ? "документ не открыт"_w : rt.NotCheckedReason);
  return result;
}

}  // namespace ferian
