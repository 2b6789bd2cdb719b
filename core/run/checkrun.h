// The whole check of the chosen document, as the main window runs it from its
// start command or, in a batch run, when it is first shown: the check
// contexts of the document and its linked documents are built, the structure
// check and the check driver run, and the protocol is shown or written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ferian {

class TRuntime;
class TCheckDoc;
class TDocument;
struct TDocInfo;
enum class TMsgKind;

// How a run ended, for the caller (the batch start-up turns it into the exit code).
enum class TCheckRunResult {
  ProtocolWritten,   // the protocol file was written (or shown)
  ProtocolFailed,    // the protocol could not be written
  Stopped,           // the user stopped the check
  NotChecked,        // no check: document missing, empty, structure errors, criteria declined
  BadProtocolFile,   // the protocol file named on the command line lies in a missing folder
};

// A run whose protocol could not be written, or whose protocol file lies in
// a missing folder, sets rt.ExitCode and says so on stderr; so does a batch
// run that checked nothing (NotChecked, Stopped), with the reason it showed
// (core/startup/batchexit.h).
TCheckRunResult RunCheck(TRuntime& rt);

// Builds the context of one document of a checkable kind and, recursively, of
// its linked documents. record: 1, or 2 for the second value declaration of a
// declaration. The context is stored in ctx before anything else is done; on
// false the caller frees it.
bool PrepareCheckDoc(TRuntime& rt, const TDocInfo& kind, TCheckDoc* parent,
                     std::unique_ptr<TCheckDoc>& ctx, int record);
// Builds the context of one of the maker's XML electronic documents held as
// a model: no parent, no kind, no tables, no linked documents. Always true.
bool PrepareXmlCheckDoc(TRuntime& rt, std::unique_ptr<TDocument> document,
                        const std::string& sourceText, std::unique_ptr<TCheckDoc>& ctx);
// Opens an electronic document from a file (binary document file or XML);
// none when it cannot be read (its error shown).
std::unique_ptr<TDocument> OpenEdDocumentFile(TRuntime& rt, const std::string& kindName,
                                              const std::string& fileName);
// A message that ends a run without a check; the first of a run is the
// reason a batch run gives its caller, with the detail after it when one is
// given (what broke, which the message itself does not name).
void ShowNoCheck(TRuntime& rt, const std::string& text, TMsgKind kind, const std::string& detail = {});

// Frees a context with everything it owns.
void FreeCheckDoc(std::unique_ptr<TCheckDoc>& ctx);
// Ends the context of the last check (rt.LastCheckDoc) and, before it,
// everything of the run that points into it: the run states of the
// subsystems (the scripts' start and remembered tables, the tariff lookups'
// tables, the goods loop's tables) and the current-check state's document
// and table. The one way the last check's context is freed.
void FreeLastCheckDoc(TRuntime& rt);

// The number of kinds the check may load: the kind and, depth first, the
// kinds named in its linked-kind lists that the document list knows.
int CountLinkedKinds(TRuntime& rt, const TDocInfo& kind);
// True when the code is the kind of the context, of one of its linked
// contexts, or of a context above it.
bool IsKindInTree(const TCheckDoc& doc, std::string_view code);
// A value declaration takes the kind of its own form ("DS" + variant).
void SetDtsKindVariant(TRuntime& rt, TCheckDoc& doc, int variant);

// The path of a table of a kind's file list in the documents folder (the
// name found without regard to case); a name that leaves the folder is
// refused with a log line and gives an empty path.
std::string DocTablePath(TRuntime& rt, const std::string& folder, const std::string& file);

// The table files the run loaded (full paths), for the deletion of the
// declaration program's export after ".~GT" runs and with "/DEL".
void DeleteLoadedTables(TRuntime& rt);

// The main window is disabled while a check's work runs, so that no second
// check starts from it; on every way out it is enabled again.
class TMainWindowDisabled {
 public:
  explicit TMainWindowDisabled(TRuntime& rt);
  ~TMainWindowDisabled();
  TMainWindowDisabled(const TMainWindowDisabled&) = delete;
  TMainWindowDisabled& operator=(const TMainWindowDisabled&) = delete;

 private:
  TRuntime& rt_;
};

}  // namespace ferian
