// What the main window decides, without the window: the documents path (a
// folder, or an XML file that puts the window into XML mode), when a check
// may start, which items of the check menu are enabled, the information
// texts, the pages of the configuration window and what is read again after
// it, the start of a check, and the rule of a batch run before its check.
// The window (ui/main/mainform) and the batch run without a display
// (app/main.cpp) are thin callers of these.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ferian {

class TRuntime;

// The documents path as typed or chosen: a text that names a file (it is not
// its own folder part) switches XML mode on with that file; a folder switches
// it off and becomes the documents folder.
void SetDocumentsPath(TRuntime& rt, std::string_view text);

// The reference folder as typed or chosen in the main window: when it
// differs from the folder set, it becomes the folder (a folder without
// "Type.Dbf" is told in a box), and what the start-up read from the old one
// is read from it as the configuration window's OK reads it: the reference
// list of its Refers.dat (the titles that questions, the progress window and
// the references page name) and the box selections of every kind.
void SetReferenceFolder(TRuntime& rt, std::string_view text);

// The captions of the two structure-check boxes in and out of XML mode.
struct TStructCheckCaptions {
  std::string StructCheck;
  std::string ErrStructCheck;
};
TStructCheckCaptions StructCheckCaptions(bool xmlMode);

// Whether the kind the window's list does not hold stays the run's kind: in
// a batch run, one of the maker's XML electronic documents (ChkDoc.ini's
// [VornDocs] list), which the run checks as it does without the window. Any
// other kind not in the list becomes the list's first.
bool KeepsUnlistedDocKind(const TRuntime& rt);

// Outside XML mode always; in XML mode only for an existing file of an XML
// kind of the document list.
bool CanStartCheck(const TRuntime& rt);

// The items of the check menu as it opens.
struct TCheckMenuState {
  bool StartCheck = false;  // "Начать проверку"
  bool ShowRep = false;     // "Отчет о последней проверке"
  bool ShowDoc = false;     // "Показать эл.вид документа"
  bool ShowXml = false;     // "Показать XML в виде дерева"
};
TCheckMenuState CheckMenuState(const TRuntime& rt);

// The information texts of the help menu, shown in the file viewer.
enum class TInfoText { News, Versions, Adverts };
struct TInfoFile {
  std::string Caption;
  std::string FileName;
};
TInfoFile InfoTextFile(const TRuntime& rt, TInfoText which);

// The configuration window's page for each item of the settings menu.
enum class TConfigItem { Configuration, ErrorSetup, Paths };
int ConfigPage(TConfigItem item);
// After the configuration window: with OK the declaration program's settings
// are read again, with all the start-up takes from them and the reference
// list of the reference folder, and its document formats (LoadFormats), so
// that the session is as a fresh start would leave it
// (RereadDeclProgramSettings; the caller reopens the SQL connections);
// otherwise the box selections and the catalogue's user settings are read
// again, dropping what the window changed in memory.
void AfterConfigWindow(TRuntime& rt, bool ok);

// The start of a check (the start command or, with ByProgram, a batch run):
// the log line, the last check's corrections that no save has written
// offered for saving (OfferLastCheckCorrections; kept, no check, when they
// were wanted and not saved), then in XML mode the conversion of the file
// into the work folder (failed: the last check's report goes as well), then
// the check; the documents path is as before afterwards.
enum class TCheckStart { ByUser, ByProgram };
void StartCheck(TRuntime& rt, TCheckStart start, const std::function<void(TRuntime&)>& runCheck);

// The end of the program from the main window (its "Выход", Escape, its
// close box, whatever closes it): the last check's corrections that no save
// has written are offered for saving with the same question as before a new
// check (OfferLastCheckCorrections). False, the program going on, when the
// user wanted them saved and they were not (the save said why). A batch run
// asks nothing: its protocol window, the only place of its corrections,
// asked at its own closing, which ends the run; nor does a run that a stop
// signal ends.
bool MainWindowMayClose(TRuntime& rt);

// "Показать эл.вид документа": the chosen kind's document of the documents
// folder in the protocol window's document-view mode; in XML mode the file
// is converted first and shown from its tables in the work folder (nothing
// when the conversion fails). The documents path is as before afterwards.
void ShowDocumentView(TRuntime& rt);

// A batch run before its check: a ".~GT" run compares no structures, and for
// a declaration program older than build 202533 (the number that its
// zorv.exe's file version reads without its dots) the required value that
// asks it to clear a box is empty.
void PrepareBatchRun(TRuntime& rt);
// That build number; 0 when the file has no version or it is no number.
long long DeclProgramBuild(const TRuntime& rt);

}  // namespace ferian
