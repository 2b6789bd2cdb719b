#include "script/checks/scriptrun.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>

#include "checklib/declaration/holders.h"
#include "core/files/fileio.h"
#include "core/files/textfiles.h"
#include "core/findings/checkdoc.h"
#include "core/findings/errlist.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/documents/document.h"
#include "core/run/checkdriver.h"
#include "core/run/checkmode.h"
#include "core/run/progress.h"
#include "core/startup/batchexit.h"
#include "core/startup/cmdline.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "script/checks/checkbuiltins.h"
#include "script/checks/docobjects.h"
#include "script/checks/scriptstate.h"
#include "script/engine/engine.h"

namespace ferian::script {

namespace {

constexpr const char* kMakerScriptName = "Script.Chk";
constexpr const char* kUserScriptName = "MyScript.Chk";
constexpr const char* kSumLogName = "Ed2Sum.log";

// The lines of a file, ended by CR LF or LF.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The table current when a run begins is current again, at its record, when
// the run ends, whatever the script selected. A table remembered by an
// earlier run may belong to a document whose tables are closed by now: a
// run starts with none remembered (a document with tables remembers its
// first selection at once, when the section starts).
void SaveStartTable(TRuntime& rt, TDocument* eDocument) {
  TScriptCheckState& state = ScriptCheckState(rt);
  state.StartTable = rt.CheckState.CurrentTable;
  state.StartRecord = state.StartTable ? state.StartTable->RecNo() : 0;
  state.RememberedTable = nullptr;
  state.RememberedRecord = 0;
  state.EdDocument = eDocument;
  state.OtherDocument.reset();
}

void RestoreStartTable(TRuntime& rt) {
  TScriptCheckState& state = ScriptCheckState(rt);
  if (!state.StartTable) return;
  rt.CheckState.CurrentTable = state.StartTable;
  state.StartTable->GoToRecord(state.StartRecord);
}

bool NotUseEd2Doc(const TRuntime& rt) { return rt.settings.NotUseEd2Doc || rt.settings.CheckMainOnly; }

// Loads and runs the section of a kind in a script file, with the log lines
// of the maker's or the user's side.
struct TSectionTexts {
  std::string DetailLine;
  std::string NotDescribed;
};

void RunSection(TRuntime& rt, const std::string& fileName, const std::string& kind, const TSectionTexts& texts) {
  TScriptObject script(rt, fileName);
  if (!script.LoadSection(kind)) {
    rt.WriteLog(texts.NotDescribed);
    return;
  }
  rt.WriteLog(LogNowText(rt) + " Сформирована процедура проверки, всего: "_w + std::to_string(script.Lines().size()) +
              " строк"_w);
  SetCheckLabel3(rt, texts.DetailLine);
  PollAbort(rt);
  script.ExecuteSection(kind);
  rt.WriteLog(LogNowText(rt) + " Проверка скриптом закончена"_w);
}

// The inner text of a quoted literal argument ('...', longer than two
// characters), else empty.
std::string LiteralArgument(const std::string& text) {
  const std::string arg = Trim(text);
  if (arg.size() > 2 && arg.front() == '\'' && arg.back() == '\'') return arg.substr(1, arg.size() - 2);
  return {};
}

// The two first arguments of a call whose name (with "(") ends at rest's
// start; the second ends at closer.
void PrescanCall(const std::string& rest, char closer, TScriptCache& cache) {
  const std::size_t comma = rest.find(',');
  if (comma == std::string::npos) return;
  const std::string first = LiteralArgument(rest.substr(0, comma));
  const std::string tail = rest.substr(comma + 1);
  const std::size_t end = tail.find(closer);
  if (end == std::string::npos) return;
  const std::string second = LiteralArgument(tail.substr(0, end));
  if (first.empty() || second.empty()) return;
  const std::string name = first + "|" + second;
  if (!cache.Find(name)) cache.Set(name, "?");
}

// Ed2Sum.log in the user folder, created anew. The name is removed first and
// made exclusively without following a link: a link planted under that name
// is replaced, not written through.
int CreateSumLog(const TRuntime& rt) {
  const std::string path = ExtractFilePath(rt.SettingsFile) + kSumLogName;
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

// ---- the run state ----------------------------------------------------------------------

const std::string* TScriptCache::Find(std::string_view name) const {
  const auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void TScriptCache::Set(std::string_view name, std::string_view value) {
  const auto [it, added] = index_.emplace(std::string(name), entries_.size());
  if (added)
    entries_.emplace_back(std::string(name), std::string(value));
  else
    entries_[it->second].second = std::string(value);
}

TScriptCheckState::TScriptCheckState() = default;

TScriptCheckState::~TScriptCheckState() {
  if (SumLogHandle != kInvalidHandle) ::close(SumLogHandle);
}

TScriptCheckState& ScriptCheckState(TRuntime& rt) { return rt.State<TScriptCheckState>(); }

// ---- the runner -------------------------------------------------------------------------

void RegisterScriptChecks(TRuntime& rt) {
  rt.Checkers.RunDocumentScripts = [](TRuntime& run, const std::string& kind, TDocument* model) {
    RunDocumentScripts(run, kind, model);
  };
  rt.Checkers.FreeScriptCaches = [](TRuntime& run) { FreeScriptCaches(run); };
  SetScriptUnitStarter(rt, "script checks", TScriptUnitPlace::AfterBuiltins, RegisterCheckBuiltins);
}

std::string UserScriptFile(const TRuntime& rt) {
  const std::string folder = FindNameInFolder(rt.UserDir, "Parvek");
  if (!folder.empty()) {
    const std::string userFolder = rt.UserDir + folder + "/";
    const std::string name = FindNameInFolder(userFolder, kUserScriptName);
    if (!name.empty() && FileExists(userFolder + name)) return userFolder + name;
  }
  const std::string name = FindNameInFolder(rt.ParvekDir, kUserScriptName);
  return name.empty() ? std::string() : rt.ParvekDir + name;
}

void RunDocumentScripts(TRuntime& rt, const std::string& kind, TDocument* eDocument) {
  TScriptCheckState& state = ScriptCheckState(rt);
  state.ScriptCode = kEd2TextCode;
  const bool ed2 = HasSwitch(rt, "/ED2");
  const bool one = HasSwitch(rt, "/ONE");
  // The maker's scripts compare the document with the electronic documents
  // of the declaration program's SQL database.
  if (rt.GTDSetup.SqlMode) {
    SaveStartTable(rt, eDocument);
    if ((!one && !NotUseEd2Doc(rt)) || ed2) {
      rt.WriteLog(LogNowText(rt) + " Запуск скрипта по документу "_w + kind);
      const std::string shortName = rt.DocKinds.GetDocKindShortName(kind);
      const std::string detail = eDocument ? "Проверка ЭД-2 документа "_w + shortName
                                           : "Сверка "_w + shortName + " с ЭД-2 документами"_w;
      std::string file = MakerScriptFile(rt);
      if (file.empty()) file = rt.ParvekDir + kMakerScriptName;
      RunSection(rt, file, kind, {detail, "Скрипт для документа "_w + kind + " не описан"_w});
      RestoreStartTable(rt);
    }
  }
  if ((one || NotUseEd2Doc(rt)) && !ed2 && eDocument) return;
  if (!rt.settings.NotUseUsrErr) RunUserScript(rt, kind, eDocument);
}

void RunUserScript(TRuntime& rt, const std::string& kind, TDocument* eDocument) {
  ScriptCheckState(rt).ScriptCode = kPlainTextCode;
  // Named whole: the check criteria of the core have a routine of the same name.
  std::string file = script::UserScriptFile(rt);
  if (file.empty()) file = rt.UserDir + "Parvek/" + kUserScriptName;
  SaveStartTable(rt, eDocument);
  rt.WriteLog(LogNowText(rt) + " Запуск пользовательского скрипта из "_w + file + " по документу "_w + kind);
  RunSection(rt, file, kind,
             {"Пользовательские ошибки "_w + rt.DocKinds.GetDocKindShortName(kind),
              "Пользовательский скрипт для документа "_w + kind + " не описан"_w});
  RestoreStartTable(rt);
}

void FreeScriptCaches(TRuntime& rt) {
  TScriptCheckState* state = rt.FindState<TScriptCheckState>();
  if (!state) return;
  state->SumCache.reset();
  state->FieldCache.reset();
  state->PassDocuments.clear();
  if (state->SumLogHandle != kInvalidHandle) {
    ::close(state->SumLogHandle);
    state->SumLogHandle = kInvalidHandle;
  }
}

void PrescanDocsCalls(TRuntime& rt, const std::vector<std::string>& lines) {
  TScriptCheckState& state = ScriptCheckState(rt);
  if (!state.SumCache) state.SumCache = std::make_unique<TScriptCache>();
  if (!state.FieldCache) state.FieldCache = std::make_unique<TScriptCache>();
  static const std::string sumCall = "GETSUMBYDOCS(";
  static const std::string fieldCall = "GETFIELDBYDOCS(";
  for (const std::string& line : lines) {
    const std::string upper = AnsiUpperCase(line);
    if (const std::size_t at = upper.find(sumCall); at != std::string::npos)
      PrescanCall(upper.substr(at + sumCall.size()), ',', *state.SumCache);
    else if (const std::size_t from = upper.find(fieldCall); from != std::string::npos)
      PrescanCall(upper.substr(from + fieldCall.size()), ')', *state.FieldCache);
  }
  if (state.SumCache->Count() + state.FieldCache->Count() > 0 && state.SumLogHandle == kInvalidHandle)
    state.SumLogHandle = CreateSumLog(rt);
}

// ---- TScriptObject ----------------------------------------------------------------------

TScriptObject::TScriptObject(TRuntime& rt, std::string fileName)
    : rt_(rt), fileName_(std::move(fileName)) {}

THalComp& TScriptObject::Component() {
  if (!component_) {
    component_ = std::make_unique<THalComp>(ScriptEngine(rt_));
    component_->ScriptName = fileName_;
    component_->VarNameTOID = [this](std::string_view name) { return VarNameToId(name); };
    component_->GetVar = [this](int id) { return GetVar(id); };
    component_->SetVar = [this](int id, const Variant& value) { SetVar(id, value); };
  }
  return *component_;
}

TScriptObject::~TScriptObject() = default;

bool TScriptObject::LoadSection(const std::string& kind) {
  lines_.clear();
  if (!FileExists(fileName_)) return false;
  std::string bytes;
  if (!ReadWholeFile(fileName_, bytes)) return false;
  std::vector<std::string> lines = SplitLines(bytes);
  bytes.clear();
  const std::string byKind = "[" + AnsiUpperCase(kind) + "]";
  const std::string byExt = "[" + AnsiUpperCase(rt_.DocKinds.GetDocKindFileExt(kind)) + "]";
  std::size_t header = 0;
  while (header < lines.size()) {
    const std::string head = AnsiUpperCase(Trim(lines[header]));
    if (head == byKind || head == byExt) break;
    ++header;
  }
  if (header == lines.size()) return false;
  std::size_t end = header + 1;
  while (end < lines.size() && TrimLeft(lines[end]).rfind('[', 0) != 0) ++end;
  lines_.assign(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(header + 1)),
                std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(end)));
  return lines_.size() > 2;
}

void TScriptObject::ExecuteSection(const std::string& kind) {
  THalComp& component = Component();
  if (TCheckDoc* doc = rt_.CheckState.CurrentDoc; doc && doc->Tables && doc->Tables->MainTable())
    SelectDocTable(rt_, ExtractFileName(doc->Tables->MainTable()->FileName()), 1);
  PrescanDocsCalls(rt_, lines_);
  try {
    component.Loaded();
    component.SetScript(lines_);
    component.PrepareRunner();
    if (component.Runner()) component.Runner()->ClearRunObjects();
    component.RunScript();
    component.SetScript({});
  } catch (const ECheckAbort&) {
    throw;
  } catch (const db::EDbAbort&) {
    throw;
  } catch (const EScriptStopped&) {
    // The user stopped the check while the script ran: the check's stop
    // says so once it ends ("Проверка прервана пользователем"); the script
    // did nothing wrong, so there is no script error and no box.
  } catch (const EScriptTimeLimit& e) {
    ReportError(kind, e.what(), "остановлен: "_w + e.Reason());
  } catch (const std::exception& e) {
    // A script that does not compile or fails is no finding; what it
    // recorded before the failure stays.
    ReportError(kind, e.what(), "ошибка в скрипте: "_w + OneLineText(e.what()));
  }
}

void TScriptObject::ReportError(const std::string& kind, const std::string& message, const std::string& why) {
  const std::string report = ScriptErrorReport(kind, message, lines_);
  if (HasSwitch(rt_, "/ED2"))
    ShowMessageBox(rt_, report, TMsgKind::Error);
  else
    rt_.WriteLog("Ошибка обработки скрипта ["_w + kind + "]:\n\r" + report);
  // The caller of a batch run reads the exit code and the protocol, which
  // look as without the script: it is told on stderr, once a run for each
  // script, kind and reason, that the script's checks were not all made.
  if (!rt_.CommandLineMode) return;
  const std::string line = "скрипт "_w + fileName_ + " ["_w + kind + "] не выполнен до конца: "_w + why;
  if (ScriptCheckState(rt_).SaidOnStderr.insert(line).second) SayOnStderr(line);
}

std::string OneLineText(std::string_view text) {
  std::string line;
  for (const char c : text) {
    const bool breakChar = c == '\r' || c == '\n' || c == '\t';
    if (breakChar || c == ' ') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string ScriptErrorReport(const std::string& kind, const std::string& message,
                              const std::vector<std::string>& lines) {
  const std::string head = "Документ "_w + kind + " Ошибка в скрипте: "_w + "\n\r" + message;
  const std::size_t open = message.find('(');
  if (open == std::string::npos) return head;
  std::string inside = message.substr(open + 1);
  if (const std::size_t close = inside.find(')'); close != std::string::npos) inside.resize(close);
  const long long number = StrToIntDef(inside, 0);
  if (number < 1 || number > static_cast<long long>(lines.size()) - 1) return head;
  return head + "\n\r\n\r" + "Строка "_w + std::to_string(number) + " :" + "\n\r" +
         Trim(lines[static_cast<std::size_t>(number - 1)]);
}

// ---- host variables -------------------------------------------------------------------------

namespace {

constexpr const char* kPalWeight = "PALWEIGHT";
constexpr const char* kTxt = "TXT";

// The total pallet weight of the goods declaration under check, or of the
// declaration a linked document belongs to; none for other documents.
Variant PalletWeightOf(TCheckDoc* doc) {
  if (doc && GetCheckedDocKindOf(*doc) != "GTD") doc = doc->Parent;
  if (doc && GetCheckedDocKindOf(*doc) == "GTD")
    if (const TGtdInfo* info = GtdInfoOf(*doc)) return Variant::Double(info->PalletWeight);
  return Variant::Int(0);
}

}  // namespace

int TScriptObject::VarNameToId(std::string_view name) {
  const std::string upper = AnsiUpperCase(name);
  for (std::size_t i = 0; i < variableNames_.size(); ++i)
    if (variableNames_[i] == upper) return static_cast<int>(i);
  if (upper != kPalWeight && upper != kTxt) return -1;
  variableNames_.push_back(upper);
  return static_cast<int>(variableNames_.size()) - 1;
}

Variant TScriptObject::GetVar(int id) {
  if (id < 0 || id >= static_cast<int>(variableNames_.size())) return Variant();
  const std::string& name = variableNames_[static_cast<std::size_t>(id)];
  if (name == kPalWeight) return PalletWeightOf(rt_.CheckState.CurrentDoc);
  return Variant::Str(rt_.CheckState.ObjectText);
}

void TScriptObject::SetVar(int id, const Variant& value) {
  if (id < 0 || id >= static_cast<int>(variableNames_.size())) return;
  if (variableNames_[static_cast<std::size_t>(id)] == kTxt) rt_.CheckState.ObjectText = value.AsString();
}

}  // namespace ferian::script
