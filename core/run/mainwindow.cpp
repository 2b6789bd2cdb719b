#include "core/run/mainwindow.h"

#include <climits>

#include "core/files/fileio.h"
#include "core/run/checkdriver.h"
#include "core/run/checkrun.h"
#include "core/run/protocolview.h"
#include "core/run/xmlconvert.h"
#include "core/startup/configview.h"
#include "core/startup/legalacts.h"
#include "core/startup/msgbox.h"
#include "core/startup/batchexit.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/startup/startup.h"
#include "core/startup/stopsignal.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/hdrformats.h"

namespace ferian {

namespace {

// The first DBF file of a kind in the documents folder.
bool MainTableExists(const TRuntime& rt, const TDocInfo& kind) {
  if (kind.Files.empty() || !IsNameInsideFolder(kind.Files[0])) return false;
  return FileExists(ResolvePathCase(rt.DocBaseDir + kind.Files[0]));
}

// The build number below which the declaration program does not know the
// required value that clears a box.
constexpr long long kClearValueBuild = 202533;

// The documents folder of one check or view: an XML document's tables are
// converted into the work folder, the documents path points there while the
// scope lives, and both the path and the converted tables go when it ends.
class TConvertedDocument {
 public:
  explicit TConvertedDocument(TRuntime& rt) : rt_(rt), savedDocBaseDir_(rt.DocBaseDir) {}
  ~TConvertedDocument() {
    rt_.DocBaseDir = savedDocBaseDir_;
    RemoveConvertedTables(tablesDir_);
  }
  TConvertedDocument(const TConvertedDocument&) = delete;
  TConvertedDocument& operator=(const TConvertedDocument&) = delete;

  // Converts the run's XML file; the conversion lets the window's events
  // run, so no second check may start from the main window meanwhile.
  bool Convert() {
    bool converted = false;
    {
      const TMainWindowDisabled disabled(rt_);
      converted = ConvertXmlToDbf(rt_, rt_.XmlFileName, tablesDir_);
    }
    if (converted) rt_.DocBaseDir = tablesDir_;
    return converted;
  }

 private:
  TRuntime& rt_;
  const std::string savedDocBaseDir_;
  std::string tablesDir_;
};

}  // namespace

void SetDocumentsPath(TRuntime& rt, std::string_view text) {
  if (ExtractFilePath(text) != text) {
    rt.XmlMode = true;
    rt.XmlFileName = std::string(text);
    return;
  }
  rt.DocBaseDir = std::string(text);
  rt.XmlMode = false;
  rt.XmlFileName.clear();
}

void SetReferenceFolder(TRuntime& rt, std::string_view text) {
  if (text == rt.RefDir) return;
  rt.RefDir = std::string(text);
  if (!FileExists(ResolvePathCase(rt.RefDir + "Type.Dbf")))
    ShowMessageBox(rt, "Проверьте правильность указания каталога справочников"_w, TMsgKind::Information);
  ReadReferenceTitles(rt);
  rt.DocsList.ReloadBoxSelections();
}

TStructCheckCaptions StructCheckCaptions(bool xmlMode) {
  if (xmlMode) return {"Проверять XML по XSD схеме"_w, "Продолжить проверку при ошибках по XSD"_w};
  return {"Проверять структуру базы"_w, "Продолжить проверку при ошибках в структурах"_w};
}

bool KeepsUnlistedDocKind(const TRuntime& rt) {
  return rt.CommandLineMode &&
         ListMatch(rt.DocKinds.GetDocKindName(rt.DocKindName), rt.DocsList.VornKinds, BlankCommaSemicolon());
}

bool CanStartCheck(const TRuntime& rt) {
  if (!rt.XmlMode) return true;
  return FileExists(rt.XmlFileName) && rt.DocsList.IsXmlDocKind(rt.DocKindName);
}

TCheckMenuState CheckMenuState(const TRuntime& rt) {
  TCheckMenuState state;
  state.StartCheck = CanStartCheck(rt);
  state.ShowRep = rt.LastCheckDoc != nullptr;
  const bool xmlFile = rt.XmlMode && FileExists(rt.XmlFileName);
  state.ShowXml = xmlFile;
  if (rt.XmlMode) {
    state.ShowDoc = xmlFile && rt.DocsList.IsXmlDocKind(rt.DocKindName);
  } else {
    const TDocInfo* kind = rt.DocsList.FindDocKind(rt.DocKindName);
    state.ShowDoc = kind && MainTableExists(rt, *kind);
  }
  return state;
}

TInfoFile InfoTextFile(const TRuntime& rt, TInfoText which) {
  switch (which) {
    case TInfoText::News:
      return {"Новости программы Зорвел"_w, ResolvePathCase(rt.ZrvPath + "REF/News.txt")};
    case TInfoText::Versions:
      return {"Версии и исправления. Установлена версия "_w + GetFileVersionText(rt, "") + " от "_w +
                  LogDateText(GetFileDate(""), true),
              ResolvePathCase(rt.ParvekDir + "ChkNews.txt")};
    case TInfoText::Adverts:
      for (const char* name : {"dlr_adv.htm", "dlr_adv.txt"}) {
        const std::string path = ResolvePathCase(rt.ZrvPath + name);
        if (FileExists(path)) return {"Объявления"_w, path};
      }
      return {"Объявления"_w, ResolvePathCase(rt.ZrvPath + "advert.htm")};
  }
  return {};
}

int ConfigPage(TConfigItem item) {
  switch (item) {
    case TConfigItem::Configuration: return 2;
    case TConfigItem::Paths: return 4;
    case TConfigItem::ErrorSetup: return 0;
  }
  return 0;
}

void AfterConfigWindow(TRuntime& rt, bool ok) {
  if (ok) {
    RereadDeclProgramSettings(rt, DefaultInitReaders());
    // The formats of the folder now set, as the main window reads them at
    // its start; why none can be used is said again only for another folder.
    const bool sameFolder = rt.ArmFormats.Loaded && rt.ArmFormats.Folder == rt.ZrvPath;
    LoadFormats(rt, sameFolder ? TFormatsMessage::Quiet : TFormatsMessage::Say);
    return;
  }
  rt.DocsList.ReloadBoxSelections();
  // The window's edits of message texts and criteria go as well.
  ReloadCatalogueTexts(rt);
  ReadUserErrorLevels(rt);
}

void StartCheck(TRuntime& rt, TCheckStart start, const std::function<void(TRuntime&)>& runCheck) {
  rt.WriteLog(DriverDateTimeText(rt) + (start == TCheckStart::ByUser
                                            ? " Запуск провеки вручную"_w
                                            : " Запуск провеки автоматически из командной строки"_w));
  // A batch run that a signal stopped before its check starts none.
  if (StopSignal() != 0) {
    RefuseBatchRun(rt, StopSignalText());
    return;
  }
  // The check reads the folder again in place of the last check's tables:
  // corrections shown in their electronic view and not saved are offered
  // first; when the user wanted them saved and they were not, no check starts.
  if (!OfferLastCheckCorrections(rt)) return;
  // An XML declaration or inventory is checked from the tables its
  // conversion makes in the work folder, which live as long as this check;
  // the maker's electronic documents are read from their file (or the
  // database) by the check itself.
  TConvertedDocument document(rt);
  if (rt.XmlMode) {
    if (rt.DocsList.IndexOfDocKind(rt.DocKindName) < 0) {
      rt.DocBaseDir = rt.XmlFileName;
    } else if (!document.Convert()) {
      // This check found nothing to check: the report of the check before it
      // is not offered as this one's.
      FreeLastCheckDoc(rt);
      // A batch run that checked nothing tells its caller so.
      if (start == TCheckStart::ByProgram)
        RefuseBatchRun(rt, rt.NotCheckedReason.empty() ? "документ не открыт"_w : rt.NotCheckedReason);
      return;
    }
  }
  if (runCheck) runCheck(rt);
}

bool MainWindowMayClose(TRuntime& rt) {
  if (rt.CommandLineMode || StopSignal() != 0) return true;
  return OfferLastCheckCorrections(rt);
}

void ShowDocumentView(TRuntime& rt) {
  const TDocInfo* kind = rt.DocsList.FindDocKind(rt.DocKindName);
  if (!kind || !CheckMenuState(rt).ShowDoc) return;
  // An XML document is shown from the tables its conversion makes in the
  // work folder, which go when the view closes.
  TConvertedDocument document(rt);
  if (rt.XmlMode && (!FileExists(rt.XmlFileName) || !document.Convert())) return;
  if (!MainTableExists(rt, *kind)) return;
  rt.WriteLog("");
  rt.WriteLog("Показ эл. вида документа "_w + kind->Code);
  if (rt.ShowDocumentWindow) rt.ShowDocumentWindow(rt, *kind);
}

long long DeclProgramBuild(const TRuntime& rt) {
  std::string digits = GetFileVersionText(rt, ResolvePathCase(rt.ZrvPath + "zorv.exe"));
  std::erase(digits, '.');
  const long long build = StrToIntDef(digits, 0);
  // The number is read as a 32-bit integer: a longer one is no number.
  return build < 0 || build > INT_MAX ? 0 : build;
}

void PrepareBatchRun(TRuntime& rt) {
  if (!rt.GtProtocolMode) return;
  rt.settings.CheckStruct = false;
  if (DeclProgramBuild(rt) < kClearValueBuild) rt.ClearValueText.clear();
}

}  // namespace ferian
