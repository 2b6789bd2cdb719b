// The check of an inventory of documents (kind "OPN"): a header of one
// record (the declaration, the participant, the number of the list), the
// inventory lists (DCLLISTL.DBF, one record per list with the person who
// handed it in) and the listed documents (DCLLISTD.DBF). Checked on its own,
// or as a linked document of a transit declaration (header, list and rows)
// or of a goods declaration (only the reconciliation of the rows).
#pragma once

#include <string>

#include "checks/transit_value/frame/frameunit.h"
#include "core/findings/checkdoc.h"

namespace ferian {

class TRuntime;
class TDBFFile;

// The main parameters of an inventory.
class TOPNInfo : public TDocHolder {
 public:
  // Date of the declaration (DD.MM.YYYY): the main document's date when the
  // inventory belongs to a goods or transit declaration, else today.
  std::string DeclDate;
};

// The state of one inventory's check, created by the entry and handed to
// every step.
struct TOPNUnit {
  TOPNUnit() : Frame(TFrameKind::OPN) {}

  TFrameUnit Frame;
  TOPNInfo* Info = nullptr;  // the context's holder
  TDBFFile* InventoryHeader = nullptr;
  TDBFFile* InventoryLists = nullptr;  // DCLLISTL.DBF; none: no lists
  TDBFFile* InventoryRows = nullptr;   // DCLLISTD.DBF; none: no rows
  // The main document (goods or transit declaration) and its header; none
  // for an inventory checked on its own.
  TCheckDoc* Main = nullptr;
  TDBFFile* MainHeader = nullptr;
  std::string MainKind;
  // The list record of the header's number was found and is the current
  // record of InventoryLists.
  bool ListFound = false;
};

// The entry: called by the check driver with the inventory's context.
void CheckOPNDocument(TRuntime& rt, TCheckDoc& doc);
// The entry's set-up of the unit: the context's holder, the tables, the
// main document and its header, the frame and the gauge.
void PrepareOPNUnit(TRuntime& rt, TCheckDoc& doc, TOPNUnit& unit);
// The driver: main parameters, switches, header rules, lists, reconciliation.
void RunChecksOPN(TRuntime& rt, TOPNUnit& unit);
// The list record that the header names (listNumber is the header's "Hlist").
void CheckInventoryListsOPN(TRuntime& rt, TOPNUnit& unit, const std::string& listNumber);
// The rows of the list and their reconciliation with the main declaration.
void ReconcileInventoryDocsOPN(TRuntime& rt, TOPNUnit& unit, const std::string& listNumber);

// A field of a table's current record, trimmed and upper-cased; empty for a
// field the table lacks, no current record or no table.
std::string FieldOPN(TDBFFile* table, const char* field);

}  // namespace ferian
