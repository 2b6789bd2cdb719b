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

// Whether a table file's content (raw) holds the records a document was
// drawn with, in order and with their flags: false where one of them is
// not there (the table changed since the document was drawn).
bool DrawnRecordsThere(const std::string& raw, const TDrawnTable& drawn);

// The new content of a held table: its bytes with the document's records
// put back in place of those it was drawn with. Changed when the drawn
// records are not found in it as read; Key when a record of the main table
// takes a key another document of the folder has.
TPlanFault PlanTable(TRuntime& rt, TTablePlan& plan, const TDrawnTable& drawn, bool mainTable,
                     std::string_view keyFields);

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

// The set's link file planned after the tables. It is written only as a
// plain file of the documents folder, as found there (never through a
// link); one that is there but cannot be opened, read or written, or that
// leads elsewhere, refuses a save that moves records; only one that is not
// there is passed over.
TLinkPlanned PlanLinkFile(const TDBFBase& document, const std::vector<TDrawnTable>& drawn,
                          std::vector<TTablePlan>& plans, TTablePlan& link);

}  // namespace ferian
