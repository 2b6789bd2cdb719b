// The writers' view of the check contexts, and the options of a run.
#include "core/findings/checkdoc.h"
#include "core/startup/cmdline.h"
#include "core/zorvel/docslist.h"
#include "core/dbf/doctables.h"
#include "core/run/protocol_writers.h"
#include "core/startup/runtime.h"

namespace ferian {

// Recurses over doc.Linked, so the result nests exactly as the contexts do. Errors is not copied:
// it points into the context, so a tree must not outlive the TCheckDoc it was made from.
TProtocolDoc ProtocolTree(const TCheckDoc& doc) {
  TProtocolDoc p;
  p.HasKind = doc.Kind != nullptr;
  p.KindCode = doc.Kind ? doc.Kind->Code : doc.KindCode;
  p.ShortName = doc.Kind ? doc.Kind->ShortName : doc.KindShortName;
  p.NumberText = doc.NumberText;
  p.Guid = doc.Guid;
  p.HasModel = doc.Model != nullptr;
  p.HasRecords = HasMainRecords(doc);
  p.Errors = &doc.Errors;
  p.SaveNotice = doc.SaveNotice;
  for (const auto& linked : doc.Linked) p.Linked.push_back(ProtocolTree(*linked));
  return p;
}

TProtocolOptions ProtocolOptionsFor(TRuntime& rt) {
  TProtocolOptions o;
  o.Dos866 = HasSwitch(rt, "/D");
  o.Sort.SortByLevel = rt.settings.SortByLevel;
  // Any stored sort id other than 1 becomes 0, so the sorter only meets these two values.
  o.Sort.SortId = rt.settings.SortId == 1 ? 1 : 0;
  return o;
}

}  // namespace ferian
