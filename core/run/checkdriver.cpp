#include "core/run/checkdriver.h"

#include <cstdint>

#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/startup/cmdline.h"
#include "core/zorvel/docslist.h"
#include "core/documents/document.h"
#include "core/dbf/doctables.h"
#include "core/files/fileio.h"
#include "core/text/listmatch.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

// ---- the registry ---------------------------------------------------------------

void TCheckerRegistry::Register(std::string_view kindCode, TDocChecker checker) {
  checkers_[std::string(kindCode)] = std::move(checker);
}

void TCheckerRegistry::RegisterModel(std::string_view kindName, TModelChecker checker) {
  modelCheckers_[std::string(kindName)] = std::move(checker);
}

const TDocChecker* TCheckerRegistry::Find(std::string_view kindCode) const {
  auto it = checkers_.find(std::string(kindCode));
  return it == checkers_.end() || !it->second ? nullptr : &it->second;
}

const TModelChecker* TCheckerRegistry::FindModel(std::string_view kindName) const {
  auto it = modelCheckers_.find(std::string(kindName));
  return it == modelCheckers_.end() || !it->second ? nullptr : &it->second;
}

// ---- helpers ------------------------------------------------------------------------

namespace {

std::string KindCodeOf(const TCheckDoc& doc) { return doc.Kind ? doc.Kind->Code : doc.KindCode; }
std::string FullNameOf(const TCheckDoc& doc) {
  return doc.Kind ? doc.Kind->FullName : doc.KindShortName;
}
std::string ShortNameOf(const TCheckDoc& doc) {
  return doc.Kind ? doc.Kind->ShortName : doc.KindShortName;
}

// Saves the options and the switch string that a run may change (the
// criteria window, "/U") and puts them back on every way out.
class TRunOptionsGuard {
 public:
  explicit TRunOptionsGuard(TRuntime& rt)
      : rt_(rt),
        checkMainOnly_(rt.settings.CheckMainOnly),
        notUseEd2Doc_(rt.settings.NotUseEd2Doc),
        notUseUsrErr_(rt.settings.NotUseUsrErr),
        paramString_(rt.ParamString) {}
  ~TRunOptionsGuard() {
    rt_.settings.CheckMainOnly = checkMainOnly_;
    rt_.settings.NotUseEd2Doc = notUseEd2Doc_;
    rt_.settings.NotUseUsrErr = notUseUsrErr_;
    rt_.ParamString = paramString_;
  }
  TRunOptionsGuard(const TRunOptionsGuard&) = delete;
  TRunOptionsGuard& operator=(const TRunOptionsGuard&) = delete;

 private:
  TRuntime& rt_;
  bool checkMainOnly_, notUseEd2Doc_, notUseUsrErr_;
  std::string paramString_;
};

// The end of a run: the list of linked electronic documents and the scripts'
// caches live for one run.
class TRunCachesGuard {
 public:
  explicit TRunCachesGuard(TRuntime& rt) : rt_(rt) { rt_.Ed2DocsSeen.clear(); }
  ~TRunCachesGuard() {
    rt_.Ed2DocsSeen.clear();
    if (rt_.Checkers.FreeScriptCaches) {
      try {
        rt_.Checkers.FreeScriptCaches(rt_);
      } catch (...) {
        // The run's outcome stands; a cache that cannot be freed is dropped.
      }
    }
  }
  TRunCachesGuard(const TRunCachesGuard&) = delete;
  TRunCachesGuard& operator=(const TRunCachesGuard&) = delete;

 private:
  TRuntime& rt_;
};

void LogDocumentEnd(TRuntime& rt, bool failed) {
  rt.WriteLog("");
  if (failed)
    rt.WriteLog("Проверка документа прервана из за ошибки! "_w + DriverDateTimeText(rt));
  else
    rt.WriteLog("Проверка документа законченна "_w + DriverDateTimeText(rt));
  rt.WriteLog(std::string(42, '-'));
}

void ShowDocumentProgress(TRuntime& rt, const std::string& documentText, const std::string& trayText) {
  SetCheckCaption(rt, "Проверка документа"_w);
  SetCheckLabel1(rt, documentText);
  SetCheckTrayText(rt, trayText);
  SetCheckLabel2(rt, "");
  SetCheckLabel3(rt, "");
  if (TCheckForm* f = CurrentCheckForm(rt)) {
    f->SetGaugeMin(0);
    f->SetProgress(0);
  }
}

}  // namespace

std::string DriverDateTimeText(TRuntime& rt) { return LogNowText(rt); }

std::string DocumentsFolder(const TRuntime& rt) {
  if (rt.DocBaseDir.empty()) return {};
  if (DirectoryExists(rt.DocBaseDir)) return IncludeTrailingPathDelimiter(rt.DocBaseDir);
  return ExtractFilePath(rt.DocBaseDir);
}

// ---- the driver -------------------------------------------------------------------------

bool RunDocumentCheck(TRuntime& rt, TCheckDoc& main) {
  TRunOptionsGuard options(rt);
  const bool ed2 = HasSwitch(rt, "/ED2");
  const bool userOnly = HasSwitch(rt, "/U");
  // User criteria only: the linked electronic documents are not checked.
  if (!rt.settings.NotUseEd2Doc && userOnly && !ed2) rt.settings.NotUseEd2Doc = true;
  if (!ed2 && !userOnly && rt.settings.AskCheckMode && rt.Checkers.AskCheckMode) {
    if (rt.Checkers.AskCheckMode(rt, main) != 1) return false;
  }
  TRunCachesGuard caches(rt);
  SetCheckCancelable(rt, true);

  CheckOneDocument(rt, main, true);
  // The switches may have been extended by the criteria window for this run.
  const bool onlyMain = rt.settings.CheckMainOnly || HasSwitch(rt, "/ONE") ||
                        HasSwitch(rt, "/ED2") || HasSwitch(rt, "/U");
  if (!onlyMain) {
    for (auto& linked : main.Linked) {
      if (PollAbort(rt)) break;
      CheckOneDocument(rt, *linked, false);
    }
  }
  if (!HasSwitch(rt, "/ED2") && !HasSwitch(rt, "/U") && !rt.SiblingPresent)
    ImportExportErrors(rt, main);
  return true;
}

void CheckOneDocument(TRuntime& rt, TCheckDoc& doc, bool isMain) {
  TCheckState& state = rt.CheckState;
  state.CurrentTable = nullptr;
  state.BoxLabel.clear();
  state.LastField.clear();

  const std::string kind = KindCodeOf(doc);
  ShowDocumentProgress(rt, FullNameOf(doc) + " " + doc.NumberText,
                       "Проверка "_w + ShortNameOf(doc) + " " + doc.NumberText);
  rt.WriteLog("");
  rt.WriteLog("Проверка заполнениня док-та "_w + FullNameOf(doc) + " " + doc.NumberText);
  state.CurrentDoc = &doc;

  try {
    try {
      if (const TDocChecker* checker = rt.Checkers.Find(kind))
        (*checker)(rt, doc);
      else
        rt.WriteLog("Для вида документа "_w + kind + " проверка не подключена"_w);

      if (!PollAbort(rt) && HasMainRecords(doc) && rt.Checkers.RunDocumentScripts)
        rt.Checkers.RunDocumentScripts(rt, kind, nullptr);

      // The declaration program works with its SQL database, which is not
      // connected: the linked electronic documents could not be looked up.
      if (isMain && rt.DeclDbMissing) {
        const bool ed2Skipped =
            (HasSwitch(rt, "/ONE") || rt.settings.NotUseEd2Doc) && !HasSwitch(rt, "/ED2");
        if (!ed2Skipped) AddError(rt, "G071", 800);
      }
    } catch (const ECheckAbort&) {
      // A critical user criterion ended this document's check; its findings stay.
    }
  } catch (...) {
    LogDocumentEnd(rt, true);
    throw;
  }
  state.CurrentDoc = nullptr;
  LogDocumentEnd(rt, false);
}

bool RunXmlDocumentCheck(TRuntime& rt, TCheckDoc& doc) {
  TCheckState& state = rt.CheckState;
  state.CurrentTable = nullptr;
  state.BoxLabel.clear();
  state.LastField.clear();

  const std::string kindName = doc.Model ? doc.Model->KindName() : doc.KindCode;
  const std::string text = doc.KindShortName + " " + doc.NumberText;
  ShowDocumentProgress(rt, text, "Проверка "_w + text);
  rt.WriteLog("");
  rt.WriteLog("Проверка заполнениня док-та "_w + text);
  state.CurrentDoc = &doc;

  bool result = true;
  try {
    try {
      if (const TModelChecker* checker = rt.Checkers.FindModel(kindName); checker && doc.Model)
        (*checker)(rt, *doc.Model);
      else
        rt.WriteLog("Для вида документа "_w + kindName + " проверка не подключена"_w);
      if (!PollAbort(rt) && rt.Checkers.RunDocumentScripts)
        rt.Checkers.RunDocumentScripts(rt, kindName, doc.Model.get());
    } catch (const ECheckAbort&) {
      result = false;
    }
  } catch (...) {
    LogDocumentEnd(rt, false);
    throw;
  }
  state.CurrentDoc = nullptr;
  LogDocumentEnd(rt, false);
  return result;
}

// ---- ExportErr.$$$ ------------------------------------------------------------------------

namespace {

// Removes the markup of a message: while a "<" comes before the first ">",
// the text from that "<" through that ">" goes. One pass: the text kept
// between two pieces holds neither bracket, so the next piece starts at the
// next "<" and ends at the next ">".
std::string RemoveMarkup(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  std::size_t pos = 0;
  for (;;) {
    const auto open = message.find('<', pos);
    if (open == std::string_view::npos) break;
    const auto close = message.find('>', pos);
    if (close == std::string_view::npos || close < open) break;
    out.append(message.substr(pos, open - pos));
    pos = close + 1;
  }
  out.append(message.substr(pos));
  return out;
}

}  // namespace

void ReadExportErrors(TRuntime& rt) {
  TRuntime::TExportErrFile& file = rt.ExportErr;
  file = {};
  file.Pending = true;
  const std::string folder = DocumentsFolder(rt);
  file.Folder = folder;
  if (folder.empty()) return;
  std::string name = FindNameInFolder(folder, "ExportErr.$$$");
  if (name.empty()) return;
  const std::string path = folder + name;
  if (!FileExists(path)) return;
  // The stamp first: a file replaced while it is read does not pass as the
  // one read when the run deletes it.
  const TFileStamp stamp = TargetStampOf(path);
  std::string bytes;
  if (!stamp.Regular || !ReadWholeFile(path, bytes)) {
    // Kept for the next run: a file that could not be read whole is not lost.
    rt.WriteLog("Файл "_w + path + " не прочитан, он оставлен для следующей проверки"_w);
    return;
  }
  file.Path = path;
  file.Bytes = std::move(bytes);
  file.Stamp = stamp;
}

void ImportExportErrors(TRuntime& rt, TCheckDoc& main) {
  if (!rt.ExportErr.Pending) ReadExportErrors(rt);
  TRuntime::TExportErrFile& file = rt.ExportErr;
  file.Pending = false;
  if (file.Path.empty()) return;
  const std::string& bytes = file.Bytes;
  const TCharSet semicolon(";");
  const TCharSet slash("/");
  const TCharSet backslash("\\");
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty()) continue;

    const std::string address = GetWordAt(1, line, semicolon, TWordDelims::Strip);
    const std::string message = RemoveMarkup(GetWordAt(2, line, semicolon, TWordDelims::Strip));
    const std::string fieldPath = GetWordAt(1, address, slash, TWordDelims::Strip);
    long long goodsNo = StrToIntDef(GetWordAt(2, address, slash, TWordDelims::Strip), 0);
    if (goodsNo < INT32_MIN || goodsNo > INT32_MAX) goodsNo = 0;
    std::string boxLabel = GetWordAt(1, fieldPath, backslash, TWordDelims::Strip);
    if (!boxLabel.empty() && boxLabel[0] == 'G') boxLabel.erase(0, 1);
    // The document texts of box 44 are the declaration program's own notes.
    if (Pos("G44\\", fieldPath) > 0 && Pos("\\DOCTEXT", fieldPath) > 0) continue;
    const std::uint8_t level =
        ListMatch(fieldPath, "23_1, &&RUSD, &&REUR", BlankCommaSemicolon()) ? 1 : 2;
    main.Errors.AddDocError("", fieldPath, static_cast<std::int32_t>(goodsNo), boxLabel, 1,
                            kPlainTextCode, message, level, "", "", "", nullptr, "");
  }
  // The file goes only once a protocol holds its entries (DeleteImportedExportErrors).
  file.Imported = true;
}

void DeleteImportedExportErrors(TRuntime& rt) {
  TRuntime::TExportErrFile file = std::move(rt.ExportErr);
  rt.ExportErr = {};
  if (!file.Imported || file.Path.empty()) return;
  // Another run may have deleted it already, and the declaration program
  // may have written a new one since: only the file read goes.
  const TFileStamp now = TargetStampOf(file.Path);
  if (!now.Regular) return;
  std::string bytes;
  if (now.Device != file.Stamp.Device || now.Inode != file.Stamp.Inode || !ReadWholeFile(file.Path, bytes) ||
      bytes != file.Bytes) {
    rt.WriteLog("Файл "_w + file.Path + " изменен после чтения и не удален"_w);
    return;
  }
  if (!DeleteOneFile(file.Path)) rt.WriteLog("Файл "_w + file.Path + " не удален"_w);
}

}  // namespace ferian
