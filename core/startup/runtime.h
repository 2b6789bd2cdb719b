// The runtime object: the program-wide state of one run. The start-up creates
// it and passes it on; a test builds a fresh one per case.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/findings/checkstate.h"
#include "core/text/datetime.h"
#include "core/zorvel/errcatalog.h"
#include "core/findings/errlist.h"
#include "core/zorvel/dcfkinds.h"
#include "core/files/fileio.h"
#include "core/startup/msgbox.h"
#include "core/refs/lookupcache.h"
#include "core/refs/refcache.h"
#include "core/refs/refdb.h"
#include "core/files/runlog.h"
#include "core/zorvel/docslist.h"
#include "core/startup/settings.h"
#include "core/startup/userio.h"
#include "core/run/progress.h"
#include "core/run/checkdriver.h"
#include "core/findings/checkdoc.h"
#include "core/zorvel/hdrformats.h"
#include "core/text/regexpr.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

class TRuntime {
 public:
  // Headless by default: messages to the log, questions answered as a batch run answers.
  TRuntime();
  ~TRuntime();
  TRuntime(const TRuntime&) = delete;
  TRuntime& operator=(const TRuntime&) = delete;

  // "Today" and "now" of the run.
  TClock clock;
  // Dolmex.log; off until the start-up opens it.
  TRunLog log;
  // Drive letters of the declaration program's paths.
  TDriveMap drives;

  std::unique_ptr<IMessageUi> messages;
  std::unique_ptr<IMessagePump> pump;
  // The login window of databases that ask for the password.
  std::unique_ptr<ILoginUi> loginUi;
  // The choice of a tariff answer row (the selection window).
  std::unique_ptr<IRefRowChooser> refChooser;

  // The stop flag set by the progress window's Cancel, and the flag set with
  // it when the user stops only the identification-code check.
  bool CheckAborted = false;
  bool SkipIdentCodes = false;

  // Folders of the run, each ending with '/'.
  std::string WorkDir;    // the program folder
  std::string ParvekDir;  // the program's data files
  std::string AddRefDir;  // additional references
  std::string TempDir;    // the work folder for scratch files
  std::string UserDir;    // the user's settings and log

  // ---- the progress window (core/progress.h) ----
  // The one progress window of the operation at work; none between operations.
  std::unique_ptr<TCheckForm> CheckProgressForm;
  // Makes the window of a new progress window; empty without a display.
  TCheckFormViewFactory CheckFormViews;

  // ---- the check driver (core/checkdriver.h) ----
  // The checkers of the document kinds, the scripts and the criteria window.
  TCheckerRegistry Checkers;
  // Linked electronic documents already looked up during a run (name=value).
  std::vector<std::string> Ed2DocsSeen;
  // The declaration program keeps its data in its SQL database and that
  // database is not connected (set when the connections are opened).
  bool DeclDbMissing = false;

  // ---- the check run (core/checkrun.h) ----
  // The context of the last check, kept for the protocol window until the next one.
  std::unique_ptr<TCheckDoc> LastCheckDoc;
  // The table files the run loaded from the documents folder: full paths
  // and their stamps, taken when the entry is made, before the table is
  // read (a table written again after that is not deleted as checked).
  struct TLoadedTable {
    TLoadedTable(std::string path) : Path(std::move(path)), Stamp(FileStampOf(Path)) {}
    TLoadedTable(const char* path) : TLoadedTable(std::string(path)) {}
    std::string Path;
    TFileStamp Stamp;
  };
  std::vector<TLoadedTable> LoadedTables;
  // ExportErr.$$$ as the run read it, once, at its start (a batch run's
  // start is its command line's reading): its entries are
  // taken from these bytes, and once the protocol is written the file goes
  // only while it is still this file (same identity and contents), so that
  // runs on one documents folder at once each report what was there when it
  // started and none deletes a file another wrote since.
  struct TExportErrFile {
    bool Pending = false;  // read and not yet imported
    std::string Folder;    // the documents folder it was looked for in
    std::string Path;      // the file read whole; empty when none was
    std::string Bytes;
    TFileStamp Stamp;
    bool Imported = false;  // its entries went into the run's findings
  };
  TExportErrFile ExportErr;
  // The exit code of a batch run: 0 when its protocol was written (or shown);
  // the others in core/startup/batchexit.h.
  int ExitCode = 0;
  // Why the last run checked nothing: the first message it showed on the way
  // out, the reason a batch run gives its caller.
  std::string NotCheckedReason;
  // The run failed before its check in a way that must leave the settings
  // file as it was (the program does not write it when it ends).
  bool KeepSettingsFile = false;
  // The protocol window for the last check; without it the protocol is written.
  std::function<void(TRuntime&, TCheckDoc&)> ShowProtocolWindow;
  // The protocol window in its document-view mode: the electronic view of
  // the kind's document in the documents folder, from the main window's menu.
  std::function<void(TRuntime&, const TDocInfo&)> ShowDocumentWindow;
  // Disables (false) and enables (true) the main window around a check, so
  // that no second check starts from it while one runs; none without windows.
  std::function<void(TRuntime&, bool enabled)> EnableMainWindow;
  // The documents path of the main window names a file (an XML document)
  // rather than a folder; the file is XmlFileName (core/run/mainwindow.h).
  bool XmlMode = false;
  std::string XmlFileName;
  // The schema check of the XML document of XML mode (the program sets it:
  // it lives above the core): records the schema errors in the context and
  // gives true when it holds none. Without it a check in XML mode records
  // that the schema check could not run.
  std::function<bool(TRuntime&, TCheckDoc&)> CheckXmlSchema;
  // Where an XML text breaks the rules of XML, as libxml2 finds them
  // ("строка 3, столбец 14: <libxml2's message>"), for the conversion's
  // refusal of a document it cannot read; empty when nothing is found or
  // none is set (the program sets it: libxml2 is loaded above the core).
  std::function<std::string(const std::string& text)> XmlFaultPlace;
  // The required value that some declaration checks report to tell the
  // declaration program to clear a box; empty for its builds before 202533,
  // which do not know it (PrepareBatchRun).
  std::string ClearValueText = "<очистить>"_w;
  // Forgets what the reference lookups remembered during the last run.
  std::function<void(TRuntime&)> ResetRunMemory;
  // The reference-structure table names of a kind's document format.
  std::function<std::vector<std::string>(TRuntime&, const std::string& kindCode)> FindFormatTables;
  // Opens an electronic document by file name or database identifier (the
  // database layer); without it only files are opened.
  std::function<std::unique_ptr<TDocument>(TRuntime&, const std::string& kindName,
                                           const std::string& source)>
      OpenEdDocument;
  // The declaration program's document formats (read on first use).
  TARMFormats ArmFormats;

  void WriteLog(std::string_view text) const { log.Write(text); }
  // A native path from a path read from the declaration program's files.
  std::string Native(std::string_view path) const { return NativePath(path, drives); }

  // ---- error catalogue and findings ----
  // The catalogue with the user's changes, and the user's criteria per kind.
  TErrorsStringList ErrorStrings;
  TUserErrList UserErrList;
  // What the checkers have set before they record a finding.
  TCheckState CheckState;
  // Boxes exempt from merging (list matching, upper case).
  std::string NoMergeBoxes = kInitialNoMergeBoxes;
  // The maker's companion program lies in the declaration program's folder.
  bool SiblingPresent = false;

  // Document kinds of the declaration program and its electronic-document formats.
  DocKindRegistry DocKinds;
  std::string EdVersion = "AUTO";  // set from the declaration program's settings, then by ReadEdSettings
  std::string EdDir;               // folder of the formats, ending with '/'
  std::string EdGtdTypes;          // declaration types that have electronic documents

  // ---- the declaration program's settings and the checkable document kinds ----
  TGTDSetup GTDSetup;
  TDocsList DocsList;

  // Rest days: the calendar of one year from ChkDoc.ini (0 while none is read),
  // its public holidays and its working Saturdays and Sundays (DD.MM lists).
  int RestDaysYear = 0;
  std::string RestHolidays;
  std::string RestWorkdays;

  // ---- start-up, command line and settings (Parvek.ini) ----
  // Parameters 1..N of the process as given (parameter 0, the program, is not
  // an argument) and the whole command line for the log.
  std::vector<std::string> Params;
  std::string CommandLine;
  // Our version (four numbers) and the version that last started with Parvek.ini.
  std::string ProgramVersion;
  std::string PrevAppVer;
  std::string SettingsFile;  // Parvek.ini
  std::string UserErrFile;   // UsrErrInf.Chk
  std::string DocBaseDir;    // document file, document identifier or documents folder
  std::string ErrFileName;   // protocol file
  bool ErrFileNameFromCommandLine = false;  // named by the second parameter
  std::string ZrvPath;       // the declaration program's folder
  std::string ZrvIniPath;    // its settings file Zrv.ini
  std::string RefDir;        // reference folder
  std::string HdrDir;        // reference structures of the document tables
  std::string TolmarPath;    // the legal-act viewer program
  std::string ParamString;   // the switch string
  std::string DocKindName;   // kind of the document to check
  bool CommandLineMode = false;  // batch run started by a calling program
  bool GtProtocolMode = false;   // batch run writing the machine-readable protocol (".~GT")
  TDateTime StartTime = 0;
  TSettings settings;            // the options of Parvek.ini
  TMsgOwners msgOwners;          // owner of message boxes (current and previous)
  // ---- reference tables and lookups ----
  // Reference tables opened during the run, each read once, with their search indexes.
  TRefCache RefCache;
  // Answers of reference lookups, kept for the whole run.
  TLookupCache LookupCache;
  // The SQL side of the lookups, set by the database layer; without it every
  // SQL reference counts as missing and the DBF files answer.
  std::unique_ptr<IRefDatabase> RefDatabase;
  // The declaration program's database for the lookups of certificates,
  // vehicle numbers, document fields and the register of intellectual
  // property; without it those answer as for a missing database.
  std::unique_ptr<IDeclDatabase> DeclDatabase;

  // ---- user criteria ----
  // Compiled regular expressions of the run (criteria, masks, register numbers).
  TRegexCache RegexCache;

  // ---- run state of the subsystems above core ----
  // Each subsystem above core (check library, checkers, database access,
  // scripts, application library) keeps its run-wide state in one struct of
  // its own, reached here by type: created on first use, dropped with the run
  // (ResetStates). The runtime thus never lists the subsystems above it.
  template <class T>
  T& State() {
    // The states reached last are kept by the address of their type's
    // description: a lookup in the goods loop then needs no hash of the name.
    const std::type_info* type = &typeid(T);
    for (const TRecentState& recent : recentStates_)
      if (recent.Type == type) return *static_cast<T*>(recent.State);
    auto& slot = states_[std::type_index(*type)];
    if (!slot) slot = std::make_shared<T>();
    recentStates_[nextRecentState_++ % recentStates_.size()] = {type, slot.get()};
    return *static_cast<T*>(slot.get());
  }
  // The state of T when it exists; none before its first use.
  template <class T>
  T* FindState() {
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  // Drops the state of every subsystem; the next State<T>() makes a fresh one.
  // Called when a check run starts.
  void ResetStates() {
    recentStates_.fill({});
    states_.clear();
  }

  // ---- program-wide services of the subsystems above core ----
  // What a subsystem keeps for the life of the program rather than of a run
  // (the database layer's connections): reached by type like the run states,
  // created on first use, kept across runs, dropped with DropService or when
  // the runtime ends (before the run states, which they may use).
  template <class T>
  T& Service() {
    auto& slot = services_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }
  template <class T>
  T* FindService() {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  void DropService() {
    // Taken out of the map first: the service's destructor may look itself up.
    auto it = services_.find(std::type_index(typeid(T)));
    if (it == services_.end()) return;
    std::shared_ptr<void> held = std::move(it->second);
    services_.erase(it);
    held.reset();
  }

 private:
  // Declared last: the states go before the rest of the runtime they may use.
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  struct TRecentState {
    const std::type_info* Type = nullptr;
    void* State = nullptr;
  };
  // Room for the states a card or goods item reaches in turn (five or six
  // in the vehicle card check): with fewer, each lookup pushes out one the
  // next item needs again.
  std::array<TRecentState, 8> recentStates_{};
  std::size_t nextRecentState_ = 0;
  // Declared after the states, so they go first.
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
};

}  // namespace ferian
