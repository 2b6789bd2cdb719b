// Corrections of the electronic view written back into the declaration
// program's own tables. Those tables are the user's documents: a save
// changes in each file exactly the bytes of the corrected fields and of the
// records added or removed, the header's date and record count; everything
// else (signature, flags, reserved bytes, descriptors, every record's
// deletion flag, the memo file, the other tables) stays as it was. A
// document is saved whole or not at all.
//
// TDBFFile::SaveTable stays the writer of the checker's own scratch tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/findings/checkdoc.h"

namespace ferian {

class TRuntime;
class TDBFBase;

// The records of each table of a document as it was drawn from its folder,
// in the document's table order. folder: the folder's tables the document
// was taken from, in the same order; with none each table's file is read.
// A record not found in its folder table keeps an unknown flag (0).
std::vector<TDrawnTable> DrawRecords(TRuntime& rt, const TDBFBase* folder, const TDBFBase& document);

// Writes the document's corrections back into the folder's tables, in place
// of the records it was drawn with; the folder's other records stay. A table
// whose records did not change is not written. keyFields: the kind's key
// ("+"-joined; empty: G071+G072+G073). On success drawn describes the
// records as saved. False with the text to show when nothing could be
// saved (a table changed meanwhile, a key another document has, a table that
// cannot be written); false with an empty text when the user declined.
bool WriteBackDocument(TRuntime& rt, const TDBFBase& document, std::vector<TDrawnTable>& drawn,
                       std::string_view keyFields, std::string& message);

// Whether a file name is one of the temporary files a save of corrections
// writes beside a table (".<table>.ferian-save-XXXXXX").
bool IsSaveTemporaryName(std::string_view name);
// Removes the temporary files an interrupted save left in the folder: only
// plain files (never through a link) of that name that no running save
// holds.
void RemoveLeftSaveFiles(std::string_view folder);

}  // namespace ferian
