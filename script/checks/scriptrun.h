// The check scripts of a document kind, run after the built-in checks of
// every checked document: the maker's section of Script.Chk (while the
// declaration program's SQL database is connected) and then the user's
// section of MyScript.Chk. A script that does not compile or fails while it
// runs is no finding: the report goes to the run log, or with "/ED2" to an
// error box, and the document's check goes on.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/runner.h"

namespace ferian {
class TRuntime;
class TDocument;
}  // namespace ferian

namespace ferian::script {

// Sets the driver's hooks RunDocumentScripts and FreeScriptCaches, and the
// starter that registers the customs built-ins in every new engine.
void RegisterScriptChecks(TRuntime& rt);

// kind: the document kind code ("GTD", "DS1", ...) or the kind name of an
// electronic document (".ED2" appended when a DBF kind of that name exists);
// eDocument: the electronic document under check, or none.
void RunDocumentScripts(TRuntime& rt, const std::string& kind, TDocument* eDocument);
// The user's part of RunDocumentScripts.
void RunUserScript(TRuntime& rt, const std::string& kind, TDocument* eDocument);
// Frees both caches and closes Ed2Sum.log; the driver calls it when a run ends.
void FreeScriptCaches(TRuntime& rt);

// The user's script file: MyScript.Chk of the user folder's Parvek folder
// (else the program's); names found in any letter case. Empty when the file
// does not exist. The maker's Script.Chk is found by MakerScriptFile of the
// check run's core.
std::string UserScriptFile(const TRuntime& rt);

// A message of several lines as one: each run of line breaks, tabs and
// blanks becomes one blank; none at either end.
std::string OneLineText(std::string_view text);

// Fills the caches with the GetSumByDocs and GetFieldByDocs calls of the
// lines whose arguments are quoted literals, and opens Ed2Sum.log when the
// caches hold anything.
void PrescanDocsCalls(TRuntime& rt, const std::vector<std::string>& lines);

// One script run over one document: the section of a kind in a script file.
class TScriptObject {
 public:
  TScriptObject(TRuntime& rt, std::string fileName);
  ~TScriptObject();
  TScriptObject(const TScriptObject&) = delete;
  TScriptObject& operator=(const TScriptObject&) = delete;

  // Reads the file (Windows-1251, CR LF or LF) and keeps the lines of the
  // section "[<kind>]" or "[<file extension of the kind>]"; true when more
  // than two lines remain.
  bool LoadSection(const std::string& kind);
  // Compiles and runs the section; a compile or run error is reported.
  void ExecuteSection(const std::string& kind);

  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& FileName() const { return fileName_; }
  // The script component, made with the run's script engine on first use:
  // a run whose documents have no section to run makes no engine.
  THalComp& Component();

 private:
  int VarNameToId(std::string_view name);
  Variant GetVar(int id);
  void SetVar(int id, const Variant& value);
  // The report of a failed run (message: the engine's) to the run log or an
  // error box; in a batch run also one line on stderr that names the script
  // and says why it stopped (why: the user's words).
  void ReportError(const std::string& kind, const std::string& message, const std::string& why);

  TRuntime& rt_;
  std::unique_ptr<THalComp> component_;
  std::vector<std::string> lines_;
  std::vector<std::string> variableNames_;
  std::string fileName_;
};

// The report of a script error: the message and, when its first
// parenthesised text is a line number of the section (1 to lines - 1),
// that line.
std::string ScriptErrorReport(const std::string& kind, const std::string& message,
                              const std::vector<std::string>& lines);

}  // namespace ferian::script
