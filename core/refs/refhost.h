// What the reference lookups use of the rest of the check run: the tables of
// the document under check, the error-recording routine, the lookup state and
// the run log (a key box's value comes from the box readers, refkey.h). Kept
// in one place so that the lookups read as their rules do.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TDBFFile;
class TRuntime;
struct TRefInfo;

// The lookup state of the current check.
TRefInfo& CurrentRefInfo(TRuntime& rt);
// ResetLookupState: starts every lookup that is not answered from the cache.
void ResetLookupState(TRuntime& rt, std::string_view name);

// A table of that file name in the document under check or in one of its
// linked documents (in their order); null when none or no document is under check.
TDBFFile* FindTableInCheck(TRuntime& rt, std::string_view fileName);
// Records a finding on the box: no legal-act link, no ED-2 identifier,
// merging allowed; level 0 leaves the level to the catalogue.
void RefAddFinding(TRuntime& rt, std::string_view boxId, int code, std::string_view text, int level);
// The text of "%D" for the next finding.
void SetFindingDateText(TRuntime& rt, std::string_view text);
// The references whose disagreements are warnings (comma list of the catalogue).
std::string WarningReferences(const TRuntime& rt);
// The references the declaration program serves from its SQL database.
const std::string& SqlReferences(const TRuntime& rt);

// Log lines of the lookups; the texts are joined only while the log is on.
bool RefLogOn(const TRuntime& rt);
// Writes the line, after the date and time of the run's clock when asked.
void RefLogLine(TRuntime& rt, std::string_view text, bool withDateTime);

// A log line: the date and time followed by the parts.
template <typename... TParts>
void RefLog(TRuntime& rt, const TParts&... parts) {
  if (!RefLogOn(rt)) return;
  std::string text;
  ((text += std::string_view(parts)), ...);
  RefLogLine(rt, text, true);
}
// A log line of the parts alone.
template <typename... TParts>
void RefLogPlain(TRuntime& rt, const TParts&... parts) {
  if (!RefLogOn(rt)) return;
  std::string text;
  ((text += std::string_view(parts)), ...);
  RefLogLine(rt, text, false);
}

}  // namespace ferian
