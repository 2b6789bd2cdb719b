// The protocol files written after a check: plain text (optionally in DOS code
// page 866), HTML, RTF, and the machine-readable form that the declaration
// program reads back. Each writer walks the main document and, depth first,
// its linked documents, and prints their error lists.
//
// Every writer returns false when the file could not be created or written
// to the end: a truncated protocol is never reported as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/findings/errlist.h"

namespace ferian {

class TRuntime;
class TCheckDoc;

// What the writers need of one checked document, taken from its context.
struct TProtocolDoc {
  std::string KindCode;    // the kind's code; for a model, the XML name of its kind
  std::string ShortName;   // the kind's short name (the model kind's for a model)
  std::string NumberText;  // number shown in headings
  std::string Guid;        // identifier in the declaration program's database
  bool HasKind = true;     // a checkable kind (not a bare model)
  bool HasModel = false;   // held as a document model
  bool HasRecords = false; // the main table has at least one record
  const TErrorsList* Errors = nullptr;
  std::string SaveNotice;  // a save of its folder cut short that stays (TCheckDoc::SaveNotice)
  std::vector<TProtocolDoc> Linked;
};

// The writers' view of a context and its linked contexts.
TProtocolDoc ProtocolTree(const TCheckDoc& doc);

struct TProtocolOptions {
  bool Dos866 = false;      // the text form in DOS code page 866 ("/D")
  TSortOptions Sort;        // order of the findings
  int MachineSettleMs = 1000;  // pause after closing the machine-readable file
  // The protocol of a batch run's check: once it has its name the run has
  // passed its last stop test (PassLastStopTest), and a stop signal after
  // that (in the machine-readable file's pause too) changes nothing.
  bool RunsOwnProtocol = false;
};

// The options of this run: "/D" of the switch string and the sort settings.
TProtocolOptions ProtocolOptionsFor(TRuntime& rt);

// A save cut short that stays is told before the findings: in the text,
// HTML and RTF forms in a section of its own, in the machine-readable form as
// the first finding of the document read from that folder (code 65535, an
// error, on no box).
bool SaveMachineProtocol(TRuntime& rt, const TProtocolDoc& root, const std::string& fileName,
                         const TProtocolOptions& options);
bool SaveTextProtocol(TRuntime& rt, const TProtocolDoc& root, const std::string& fileName,
                      const TProtocolOptions& options);
bool SaveHtmlProtocol(TRuntime& rt, const TProtocolDoc& root, const std::string& fileName,
                      const TProtocolOptions& options);
bool SaveRtfProtocol(TRuntime& rt, const TProtocolDoc& root, const std::string& fileName,
                     const TProtocolOptions& options);

// The form of the protocol file at the end of a run that does not show the
// protocol window.
enum class TProtocolFileForm { Machine, Text, Html, Rtf };
// ".~GT" protocol file: machine-readable; else "/RTF", "/HTM", "/TXT" of the
// switch string; else ErrFileExtid: 1 text, 2 HTML, other RTF.
TProtocolFileForm PickProtocolForm(bool gtProtocolMode, std::string_view paramString, int errFileExtid);

// Writes the protocol file in the picked form; a machine-readable file whose
// writing failed is deleted. False on failure.
bool SaveProtocolFile(TRuntime& rt, const TProtocolDoc& root, const std::string& fileName,
                      TProtocolFileForm form, const TProtocolOptions& options);

// ---- pieces shared by the writers (also for the protocol window) ----
// The box column: the label, and " [" goods label "]" when there is one.
std::string ProtocolBoxText(const TDocError& e);
// The required value as printed: "<Очистить>" for the clear marker.
std::string ProtocolRequiredText(std::string_view required);
// "Ошибка", "Предупреждение", ... for levels 1 to 5; empty otherwise.
std::string LevelWord(int level);
// HTML and RTF text escaping.
std::string HtmlEscape(std::string_view text);
std::string RtfEscape(std::string_view text);

}  // namespace ferian
