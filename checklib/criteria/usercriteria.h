// The user's own error criteria run on the current record of the current
// table: every criterion of the document's kind that names that table is
// evaluated, and each one that holds becomes a finding with the user's message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;
struct TUserError;

// The criteria of a kind, or none when the kind has no entry (kind compared
// without regard to case).
const std::vector<TUserError>* GetErrListByDoc(const TRuntime& rt, std::string_view kind);
// The kind's criteria whose table is the file's base name (no folder, no
// extension, trimmed, compared upper-cased), in file order.
std::vector<const TUserError*> GetErrListByFile(const TRuntime& rt, std::string_view kind,
                                                std::string_view fileName);
bool HaveErrListByDoc(const TRuntime& rt, std::string_view kind);

// The box whose field list in DocGrafs.chk names table.field; empty when none.
std::string FindBoxByField(const TRuntime& rt, std::string_view table, std::string_view field);

// Evaluates the criteria on the current record of the current table of the
// current document. A critical criterion with the companion program present
// clears the document's findings, records itself and ends the document's
// check with the abort exception.
void CheckUserErrors(TRuntime& rt);
// One record of a walk of the user criteria: its criteria, then a step of
// the progress gauge; false when the user stopped the check.
bool WalkUserCriteriaRecord(TRuntime& rt);

}  // namespace ferian

namespace ferian {

class TCheckDoc;

// Runs the user criteria on every record of every table of a document, in
// table order (goods-item tables with the record's goods number). It serves
// the kinds of a check of their own whose checker is not present in this
// program.
void WalkUserErrors(TRuntime& rt, TCheckDoc& doc);
// Registers WalkUserErrors for every kind of a check of its own (goods,
// value, transit declarations, inventories, vehicle cards) that has no
// checker; any other kind gets none: only its scripts run.
void RegisterUserCriteriaWalk(TRuntime& rt);

}  // namespace ferian
