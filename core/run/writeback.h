// Corrections of the electronic view written back into the declaration
// program's own tables. Those tables are the user's documents: a save
// changes in each file exactly the bytes of the corrected fields and of the
// records added or removed, the header's date and record count; everything
// else (signature, flags, reserved bytes, descriptors, every record's
// deletion flag, the memo file, the other tables) stays as it was. A
// document is saved whole or not at all: the tables are held against other
// writers from before they are read until the save ends, checked again
// right before they are written, and written in place (core/run/savejournal.h),
// so that a table keeps its inode, owner, group, permissions and every name
// it has, and a program that keeps it open sees the corrections. A save cut
// short is completed or undone from its journal at the next save, check or
// view of the folder.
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
// The records a checked document's findings name, per table in the
// document's table order: record n of a table is the n-th name. Taken with
// the drawn records when its check prepares it (NoteCheckedRecords; a later
// call keeps what was taken), never renewed by a save: records added or
// removed in the electronic view leave each finding on its own record.
// Empty when none were taken for this context.
void NoteCheckedRecords(TRuntime& rt, const TCheckDoc& doc);
const std::vector<std::vector<TDBFFile::TRecordName>>& CheckedRecordsOf(TRuntime& rt, const TCheckDoc& doc);
// A checked document whose tables are the conversion of an XML document, not
// the folder's own: its corrections have nowhere to go. Noted when its check
// prepares it and kept as its drawn records are, whatever the documents path
// names later.
void NoteConvertedTables(TRuntime& rt, const TCheckDoc& doc);
bool ConvertedTables(TRuntime& rt, const TCheckDoc& doc);

// Whether the document's tables hold records other than those it was drawn
// with: corrections of the electronic view that no save has written yet.
// False when no records were drawn.
bool DocumentCorrected(const TDBFBase& document, const std::vector<TDrawnTable>& drawn);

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
  Writing,  // the side files written; the tables not yet checked again nor written
  Written,  // one more file written whole (the first, then each next)
  Call,     // a system call that changes the folder comes next (a save's or a recovery's)
  Waiting,  // a check or a view waits for a running save (the journal's or the folder's
            // path), or a save for the reading of a check or a view, once a round
  Reading,  // a check or a view has settled the folder and reads its tables next (the folder's path)
};
// Called at each step with the path of the file concerned; at Writing and
// Written false stops the save there as if the program were killed:
// nothing more is written or removed. At Call the answer is not read (a
// test ends the process there). At Waiting false ends the wait as its
// time-out would. Kept with the run's state, which ends with the context.
using TSaveStepHook = std::function<bool(TSaveStep step, const std::string& path)>;
void SetSaveStepHook(TRuntime& rt, TSaveStepHook hook);

// Whether a save of the folder that is still running (its journal locked)
// is waited for: a save never waits (it is refused at once), a check or a
// view waits a few seconds.
enum class TSaveWait { No, Yes };

// Completes or undoes each save of corrections of the folder that was
// interrupted (its journal is in the folder): completed where every file it
// had not finished holds only bytes it wrote, else undone where every file
// it began to write does. The text that tells the user which document and
// which files (empty: none). open: a journal stays (a save still running, a
// file held by another program, one changed by another program where the
// save had written, a journal that asks to write anything but the
// document's own files, or of another user); the folder's left files stay
// with it.
std::string FinishInterruptedSaves(TRuntime& rt, std::string_view folder, bool& open,
                                   TSaveWait wait = TSaveWait::No);
// A hold on the documents folder (a lock of the folder itself) that keeps
// its saves and its readers apart: a save holds it alone from the settling
// of interrupted saves to its end, and lets it go before any box or
// question (taking it again, and settling afresh, before it writes);
// checks and views hold it together from the settling to the last table
// read, so that none of them reads a document half saved. Whoever holds
// it knows that no save of ours runs in the folder. A file system without
// locks is read and written without it. Let go when it goes.
class TFolderHold {
 public:
  TFolderHold() = default;
  TFolderHold(const TFolderHold&) = delete;
  TFolderHold& operator=(const TFolderHold&) = delete;
  ~TFolderHold() { Release(); }
  void Release();
  int Fd = -1;    // the folder, open
  int Mode = 0;   // how it is locked: LOCK_SH, LOCK_EX, or 0 (not locked)
};

// The same before a check or a view reads the folder's tables, a running
// save waited for: the text shown to the user, then the left files of ended
// saves removed. False when a save of the folder is still running after
// the wait: nothing is shown, and nothing of the folder may be read; running
// then names the save for the user. reading, where given, keeps the folder
// from saves until the caller has read its tables and lets it go.
// unsettled, where given, gets what was shown of a save cut short that
// stays (no one here could complete or undo it: its document may be read
// saved in part), for a batch run to say; empty where none.
bool SettleInterruptedSaves(TRuntime& rt, std::string_view folder, std::string* running = nullptr,
                            TFolderHold* reading = nullptr, std::string* unsettled = nullptr);

// Whether a file name is one of the side files a save of corrections writes
// into the documents folder (".<table>.ferian-save-XXXXXX").
bool IsSaveTemporaryName(std::string_view name);
// Removes the side files an interrupted save left in the folder: only
// plain files (never through a link) of that name that no running save
// holds, and none while a save's journal is there. On a file system where a
// save's side file is seen for a moment before it is locked (it cannot be
// created unnamed), only side files older than a minute go.
void RemoveLeftSaveFiles(std::string_view folder);

}  // namespace ferian
