// The plan of a save of corrections: which files of the folder it writes,
// each held against other writers, with the content it gets. The folder's
// bytes stay; only the document's records, the header's date and record
// count, and in the set's link file the record numbers that move, change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/run/savejournal.h"
#include "core/run/writeback.h"

namespace ferian {

class TRuntime;
class TDBFBase;

// One file of the document's save: a table of the document, or the set's
// link file beside the main table.
struct TTablePlan {
  TDBFFile* Edited = nullptr;  // none for the link file
  std::size_t Index = 0;       // in the document's tables
  std::string Path;            // as the document names it, in the documents folder
  // Opened and locked against other writers from before it is read until
  // the save ends; its bytes as read.
  THeldFile Held;
  std::string Bytes;           // the file's new content
  TDrawnTable Saved;           // the document's records as written
  std::vector<std::string> Indexes;
  bool StructuralIndex = false;
  // Each record's number after the save by its number before (0: removed),
  // and the document's first record before and after (0: none): what the
  // set's link file points to.
  std::vector<int> Renumbered;
  int FirstBefore = 0;
  int FirstAfter = 0;
  // The key of each record of the new content, where the save asked for
  // them (the link file then follows the keys).
  std::vector<std::string> Keys;
};

struct TPlanFault {
  enum { None, Changed, Key } What = None;
  std::string KeyText;
};

// The records of a document's table as they are now (flags not known).
TDrawnTable RecordsNow(TDBFFile& table);
bool SameRecords(const TDrawnTable& now, const TDrawnTable& drawn);
// The key of a record of a table, readable: the key fields' values joined by "/".
std::string RecordKey(TDBFFile& table, int record, std::string_view keyFields);

// Whether a table file's header counts other records than the file holds
// (a write of it cut in the middle, its records moved in part): counted
// and held then say how many. False for a file too short to be a table.
bool CountsOtherRecords(std::string_view raw, std::size_t& counted, std::size_t& held);

// The key of the document a view drew (keyFields: the kind's key): that of
// its drawn main record where the main table's file (path, its content raw)
// holds that record; false where it does not (the record changed since).
bool DrawnDocumentKey(TRuntime& rt, const std::string& path, const std::string& raw, const TDrawnRecord& main,
                      std::string_view keyFields, std::string& key);

// How a table's file holds a document's records against those it was drawn with.
enum class TRecordsThere {
  Same,    // the very records, in order, with their flags
  Differ,  // records added, removed, changed or moved since
  Torn,    // the file holds other records than its header counts
};
// The table's file (path, its content raw) against the document's drawn
// records: every record of the document's key (where the view drew one
// document; key nullptr: the view of every document, whose records are the
// whole table) must be a drawn one, in order, one after another, and every
// drawn one there.
TRecordsThere DocumentRecordsThere(TRuntime& rt, const std::string& path, const std::string& raw,
                                   const TDrawnTable& drawn, const std::string* key,
                                   std::string_view keyFields);

// Whether PlanTable also gives the key of each record of the new content.
enum class TRecordKeys { Skip, Take };

// The new content of a held table: its bytes with the document's records
// put back in place of those it was drawn with. Changed when the drawn
// records are not found in it as read; Key when a record of the main table
// takes a key another document of the folder has.
TPlanFault PlanTable(TRuntime& rt, TTablePlan& plan, const TDrawnTable& drawn, bool mainTable,
                     std::string_view keyFields, TRecordKeys keys = TRecordKeys::Skip);

// How the set's link file stands for a save that moves records.
enum class TLinkHold {
  Leave,    // not there, not matching the tables (no reader takes it), or unchanged: left alone
  Write,    // held against other writers, its new content in link.Bytes
  Busy,     // another program holds it
  NoWrite,  // this user may not write it, and it must change or cannot be read
  Foreign,  // not a plain file of the documents folder: a symbolic link, a folder, a device
  Failed,   // there, but it could not be opened or read (Error: why)
};
struct TLinkPlanned {
  TLinkHold Hold = TLinkHold::Leave;
  std::string File;  // the file concerned (the link file; the main table where that could not be read)
  int Error = 0;     // Failed: the system's error number
  bool Link = false; // Foreign: a symbolic link
};

// How the set's link file is planned: its cells moved with the records
// the save moves; or every cell given anew from the keys of the tables as
// the save leaves them (the plans' Keys, the other tables' files), as a
// reader links them without it, where a save cut short that no one may
// settle may have moved records the link file does not follow.
enum class TLinkWay { Renumber, ByKey };

// The set's link file planned after the tables. It is written only as a
// plain file of the documents folder, as found there (never through a
// link); one that is there but cannot be opened, read or written, or that
// leads elsewhere, refuses a save that changes it; only one that is not
// there is passed over.
TLinkPlanned PlanLinkFile(TRuntime& rt, const TDBFBase& document, const std::vector<TDrawnTable>& drawn,
                          std::vector<TTablePlan>& plans, TTablePlan& link, std::string_view keyFields,
                          TLinkWay way);

// The keys of the declarations of a table set (paths: its tables, the main
// one first; linkPath: its link file) that read otherwise through the link
// file than by their key: a record of another, or fewer or none of their
// own. Empty where each reads its own, and where no reader takes the link
// file (not there, its counts not the tables').
std::vector<std::string> DeclarationsReadAmiss(TRuntime& rt, const std::vector<std::string>& paths,
                                               const std::string& linkPath, std::string_view keyFields);

}  // namespace ferian
