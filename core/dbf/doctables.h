// The tables of a check context, main table first, as the structure check, the
// driver and the protocol writers walk them.
#pragma once

#include <vector>

namespace ferian {

class TCheckDoc;
class TDBFFile;

std::vector<TDBFFile*> DocTables(const TCheckDoc& doc);
// The main table; none for a document held as a model.
TDBFFile* MainTable(const TCheckDoc& doc);
// The main table has at least one record.
bool HasMainRecords(const TCheckDoc& doc);

}  // namespace ferian
