#include "core/refs/refquestion.h"

#include "core/findings/adderror.h"
#include "core/refs/lookupcache.h"
#include "core/refs/lookupid.h"
#include "core/refs/lookupstate.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

TRefBoxQuestion::TRefBoxQuestion(std::string_view refName, std::string_view keyField, std::string_view box)
    : refName_(refName),
      baseName_(RefBaseName(refName)),
      keyFields_{std::string(keyField)},
      boxes_{std::string(box)} {
  // The rate table is chosen per question by its date; a literal needs no box.
  keepable_ = AnsiUpperCase(refName_) != "VALUTA.DBF" && !StartsStr("%%", box);
}

bool TRefBoxQuestion::Full(TRuntime& rt, const TRefCheckOptions& options) const {
  return CheckRefValues(rt, refName_, keyFields_, boxes_, {}, options);
}

bool TRefBoxQuestion::Check(TRuntime& rt, const TRefCheckOptions& options) {
  if (!keepable_ || RefLogOn(rt)) return Full(rt, options);
  // The entries kept point into the run's cache: an emptied cache drops them.
  if (rt.LookupCache.Count() < cacheCount_) answers_.clear();
  // The key value as CheckRefValues resolves it: the box's value, or the box
  // id itself when the document has no such box.
  std::string_view value = GetFieldValueView(rt, boxes_[0], room_);
  if (value == "NOT_FOUND") value = boxes_[0];
  const auto kept = answers_.find(value);
  if (kept == answers_.end()) {
    std::string key(value);
    const bool result = Full(rt, options);
    id_.clear();
    AppendLookupIdPart(id_, baseName_);
    AppendLookupIdPart(id_, keyFields_[0]);
    AppendLookupIdPart(id_, key);
    AppendLookupIdPart(id_, {});
    AppendLookupIdColumn(id_, kJustFindColumn);
    if (const TLookupEntry* entry = rt.LookupCache.Find(id_)) answers_.emplace(std::move(key), entry);
    cacheCount_ = rt.LookupCache.Count();
    return result;
  }
  // As CheckRefValues answers from the cache.
  const TLookupEntry& entry = *kept->second;
  const bool sql = IsRefServedFromSql(rt, baseName_);
  RestoreLookupState(CurrentRefInfo(rt), entry, sql ? "SQL:" + baseName_ : refName_);
  if (!entry.Findings.empty() && options.Report) {
    ReplayRefFindings(rt, entry.Findings, keyFields_, boxes_, options.Code4AsWarning);
    return entry.CheckResult;
  }
  if (entry.CheckResult) return true;
  // A failure without findings to replay is searched again.
  return Full(rt, options);
}

}  // namespace ferian
