/*
 * Hands out a check context's tables as borrowed pointers. A document without a table set gives an
 * empty list, a null main table and no records.
 */
#include "core/dbf/doctables.h"

#include "core/findings/checkdoc.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"

namespace ferian {

std::vector<TDBFFile*> DocTables(const TCheckDoc& doc) {
  std::vector<TDBFFile*> tables;
  if (!doc.Tables) return tables;
  for (const auto& t : doc.Tables->Tables()) tables.push_back(t.get());
  return tables;
}

TDBFFile* MainTable(const TCheckDoc& doc) { return doc.Tables ? doc.Tables->MainTable() : nullptr; }

bool HasMainRecords(const TCheckDoc& doc) {
  const TDBFFile* t = MainTable(doc);
  return t && t->RecordCount() > 0;
}

}  // namespace ferian
