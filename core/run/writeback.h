// Corrections of the electronic view written back into the declaration
// program's own tables. Those tables are the user's documents: a save
// changes in each file exactly the bytes of the corrected fields and of the
// records added or removed, the header's date and record count; everything
// else (signature, flags, reserved bytes, descriptors, every record's
// deletion flag, the memo file, the other tables) stays as it was. A
// document is saved whole or not at all: the tables are held against other
// writers from before they are read until the last is replaced, checked
// again right before, and a save cut short is completed or undone from its
// list of replacements at the next save or check of the folder. A table
// keeps its owner, group, permissions and every name it has.
//
// TDBFFile::SaveTable stays the writer of the checker's own scratch tables.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dbf/dbf.h"

namespace ferian {

class TRuntime;
class TDBFBase;
class TCheckDoc;

// One record of a document's table as the document was drawn from its
// folder: its deletion flag in the folder's file ('*' deleted, 0 not known),
// its bytes after the flag and its name in the document's table, which
// follows it through the view's corrections.
struct TDrawnRecord {
  char Flag = ' ';
  std::string Bytes;
  TDBFFile::TRecordName Name = {};
};
using TDrawnTable = std::vector<TDrawnRecord>;

// The records of each table of a document as they are now, each with its
// deletion flag as the table's file holds it (found in order by its
// bytes), in the document's table order.
std::vector<TDrawnTable> DrawRecords(const TDBFBase& document);

// The records a checked document was drawn with: taken when its check
// prepares it (PrepareCheckDoc), renewed by each save of its corrections;
// kept with the run's state, which ends with the context. Empty when none
// were taken for this context.
std::vector<TDrawnTable>& DrawnRecordsOf(TRuntime& rt, const TCheckDoc& doc);

// Writes the document's corrections back into the folder's tables, in place
// of the records it was drawn with; the folder's other records stay. A table
// whose records did not change is not written. keyFields: the kind's key
// ("+"-joined; empty: G071+G072+G073). On success drawn describes the
// records as saved. False with the text to show when nothing could be
// saved (a table changed meanwhile, one another program holds, a key
// another document has, a table that cannot be written); false with an
// empty text when the user declined. The set's link file beside the main
// table, where it links the folder's tables, follows the records the save
// moves.
bool WriteBackDocument(TRuntime& rt, const TDBFBase& document, std::vector<TDrawnTable>& drawn,
                       std::string_view keyFields, std::string& message);

// The moments of a save at which a test acts (SetSaveStepHook).
enum class TSaveStep {
  Replacing,  // every new file written; the tables not yet checked again nor replaced
  Replaced,   // one more table replaced (the first, then each next)
};
// Called at each step with the path of a table of the save; false stops the
// save there as if the program were killed: nothing more is written,
// removed or put back. Kept with the run's state, which ends with the
// context.
using TSaveStepHook = std::function<bool(TSaveStep step, const std::string& table)>;
void SetSaveStepHook(TRuntime& rt, TSaveStepHook hook);

// Completes or undoes each save of corrections of the folder that was
// interrupted after it began to replace tables (its list of replacements is
// beside the main table): completed where no table it had not yet replaced
// changed since, else put back where none it replaced changed since. The
// text that tells the user which document was completed or put back (empty:
// none). open: a list stays (a save still running, a table held by another
// program, or changed on both sides); the folder's left files stay with it.
std::string FinishInterruptedSaves(std::string_view folder, bool& open);

// Whether a file name is one of the temporary files a save of corrections
// writes beside a table (".<table>.ferian-save-XXXXXX").
bool IsSaveTemporaryName(std::string_view name);
// Removes the temporary files an interrupted save left in the folder: only
// plain files (never through a link) of that name that no running save
// holds, and none while a save's list of replacements is open there.
void RemoveLeftSaveFiles(std::string_view folder);

}  // namespace ferian
