#include "core/refs/refquestion.h"

#include <cstdint>
#include <cstring>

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

namespace {

// The entries kept point into the run's lookup cache: an emptied cache drops
// them.
template <class TAnswers>
void DropIfEmptied(const TRuntime& rt, TAnswers& answers, std::uint64_t& generation) {
  if (rt.LookupCache.Generation() == generation) return;
  answers.Clear();
  generation = rt.LookupCache.Generation();
}

// The lookup state an answer from the cache leaves, as the full questions
// leave it.
const TLookupEntry& RestoreKept(TRuntime& rt, const TLookupEntry& entry, const std::string& baseName,
                                const std::string& refName) {
  // The reference's own name is passed as it is (no copy of it formed).
  if (IsRefServedFromSql(rt, baseName))
    RestoreLookupState(CurrentRefInfo(rt), entry, "SQL:" + baseName);
  else
    RestoreLookupState(CurrentRefInfo(rt), entry, refName);
  return entry;
}

}  // namespace

const TLookupEntry* TKeptAnswers::Find(std::string_view text) const {
  if (last_ != kNoAnswer && Text(answers_[last_]) == text) return answers_[last_].Entry;
  const std::uint32_t at =
      byText_.Find(TExactTextHash{}(text), [&](std::uint32_t e) { return Text(answers_[e]) == text; });
  if (at == TFlatTable<>::kNone) return nullptr;
  last_ = at;
  return answers_[at].Entry;
}

void TKeptAnswers::Add(std::string_view text, const TLookupEntry* entry) {
  if (!entry) return;
  bool added = false;
  // The first answer kept stays.
  byText_.Insert(TExactTextHash{}(text), static_cast<std::uint32_t>(answers_.size()),
                 [&](std::uint32_t e) { return Text(answers_[e]) == text; }, added);
  if (!added) return;
  answers_.push_back({static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size()), entry});
  texts_ += text;
}

void TKeptAnswers::Clear() {
  last_ = kNoAnswer;
  answers_.clear();
  texts_.clear();
  byText_.Reset(0);
}

TRefBoxQuestion::TRefBoxQuestion(std::string_view refName, std::span<const std::string_view> keyFields,
                                 std::span<const std::string_view> boxes)
    : refName_(refName),
      baseName_(RefBaseName(refName)),
      keyFields_(keyFields.begin(), keyFields.end()),
      boxes_(boxes.begin(), boxes.end()),
      rooms_(boxes.size()) {
  // The rate table is chosen per question by its date; a literal needs no box.
  keepable_ =
      AnsiUpperCase(refName_) != "VALUTA.DBF" && keyFields_.size() == boxes_.size() && !boxes_.empty();
  for (const std::string& box : boxes_)
    if (StartsStr("%%", box)) keepable_ = false;
}

bool TRefBoxQuestion::Is(std::string_view refName, std::span<const std::string_view> keyFields,
                         std::span<const std::string_view> boxes) const {
  if (boxes.size() != boxes_.size() || keyFields.size() != keyFields_.size()) return false;
  std::size_t i = 0;
  for (const std::string_view box : boxes)
    if (box != boxes_[i++]) return false;
  i = 0;
  for (const std::string_view field : keyFields)
    if (field != keyFields_[i++]) return false;
  return refName == refName_;
}

bool TRefBoxQuestion::Full(TRuntime& rt, const TRefCheckOptions& options) const {
  return CheckRefValues(rt, refName_, keyFields_, boxes_, {}, options);
}

bool TRefBoxQuestion::Check(TRuntime& rt, const TRefCheckOptions& options) {
  if (!keepable_ || RefLogOn(rt)) return Full(rt, options);
  DropIfEmptied(rt, answers_, cacheGeneration_);
  // The key values as CheckRefValues resolves them: the box's value, or the
  // box id itself when the document has no such box.
  // The values are kept as read, each after its length; the cache's identity
  // upper-cases them.
  values_.clear();
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    std::string_view value = GetFieldValueView(rt, boxes_[i], rooms_[i]);
    if (value == "NOT_FOUND") value = boxes_[i];
    const auto size = static_cast<std::uint32_t>(value.size());
    values_.append(reinterpret_cast<const char*>(&size), sizeof size);
    values_ += value;
  }
  const TLookupEntry* const kept = answers_.Find(values_);
  if (!kept) {
    std::string key = values_;
    const bool result = Full(rt, options);
    id_.clear();
    AppendLookupIdPart(id_, baseName_);
    for (const std::string& field : keyFields_) AppendLookupIdPart(id_, field);
    for (std::size_t at = 0; at < key.size();) {
      std::uint32_t size = 0;
      std::memcpy(&size, key.data() + at, sizeof size);
      at += sizeof size;
      AppendLookupIdPart(id_, std::string_view(key).substr(at, size));
      at += size;
    }
    AppendLookupIdPart(id_, {});
    AppendLookupIdColumn(id_, kJustFindColumn);
    answers_.Add(key, rt.LookupCache.Find(id_));
    return result;
  }
  // As CheckRefValues answers from the cache.
  const TLookupEntry& entry = RestoreKept(rt, *kept, baseName_, refName_);
  if (!entry.Findings.empty() && options.Report) {
    ReplayRefFindings(rt, entry.Findings, keyFields_, boxes_, options.Code4AsWarning);
    return entry.CheckResult;
  }
  if (entry.CheckResult) return true;
  // A failure without findings to replay is searched again.
  return Full(rt, options);
}

TRefValueQuestion::TRefValueQuestion(std::string_view refName, std::string_view keyField,
                                     std::string_view column)
    : refName_(refName), baseName_(RefBaseName(refName)), keyField_(keyField), column_(column) {
  keepable_ = AnsiUpperCase(refName_) != "VALUTA.DBF";
}

std::string TRefValueQuestion::Full(TRuntime& rt, std::string_view value) const {
  return GetRefFieldValue(rt, refName_, {keyField_}, {"%%" + std::string(value)}, column_);
}

std::string TRefValueQuestion::Get(TRuntime& rt, std::string_view value) {
  if (!keepable_ || RefLogOn(rt)) return Full(rt, value);
  DropIfEmptied(rt, answers_, cacheGeneration_);
  const TLookupEntry* const kept = answers_.Find(value);
  if (!kept) {
    std::string result = Full(rt, value);
    id_.clear();
    AppendLookupIdPart(id_, baseName_);
    AppendLookupIdPart(id_, keyField_);
    AppendLookupIdPart(id_, value);
    AppendLookupIdPart(id_, {});
    AppendLookupIdColumn(id_, column_);
    answers_.Add(value, rt.LookupCache.Find(id_));
    return result;
  }
  // As GetRefFieldValue answers from the cache.
  const TLookupEntry& entry = RestoreKept(rt, *kept, baseName_, refName_);
  return entry.Result;
}

}  // namespace ferian

