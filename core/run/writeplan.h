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

// The set's link file planned after the tables: Held when it is to be
// written (held, its new content in link.Bytes), Busy when another program
// holds it, NoWrite when it is to be written and this user cannot write it,
// Gone when it is left alone.
THold PlanLinkFile(const TDBFBase& document, const std::vector<TDrawnTable>& drawn, std::vector<TTablePlan>& plans,
                   TTablePlan& link);

}  // namespace ferian
