// The state of a reference lookup that the lookup cache keeps with an
// answer, and gives back when it answers the same question again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dbf/lastfield.h"
#include "core/refs/lookupcache.h"
#include "core/refs/refinfo.h"

namespace ferian {

// Restores the name, the two flags, the two rows and the validity flag;
// the row's message and the tariff fields stay as they were.
void RestoreLookupState(TRefInfo& info, const TLookupEntry& entry, std::string_view refName);
// Keeps those of the lookup state (the name apart) with an answer.
void StoreLookupState(TLookupEntry& entry, const TRefInfo& info);
// The lookup state (the name apart) is the one kept.
bool SameLookupState(const TLookupEntry& entry, const TRefInfo& info);

// A passing reference question that a check asks again and again with one
// key (a card's boxes, a maker's code). A passing question records no
// finding, so once two asks in a row passed alike from the same lookup
// cache, the next ask with that key is answered at once with the lookup
// state the cache would restore. The caller keeps and compares its key, and
// leaves out questions the cache would not answer alike (the run log on, a
// reference served from the database).
class TKeptPass {
 public:
  // The pass answers an ask with the kept key, with the cache of that
  // generation.
  bool Ready(std::uint64_t cacheGeneration) const { return asked_ == 2 && cacheGeneration_ == cacheGeneration; }
  // RestoreLookupState(info, kept state, kept name), in line: the name is
  // copied string to string (the kept name is never the info's), in place
  // as a field's name is noted (a name of a few letters without a call).
  void Restore(TRefInfo& info) const {
    NoteLastFieldName(info.RefName, refName_);
    info.RefMissing = state_.Missing;
    info.RowFound = state_.Found;
    info.FirstRow = state_.FirstRow;
    info.ChosenRow = state_.ChosenRow;
    info.OutOfValidity = state_.OutOfValidity;
  }
  // After an ask that passed: it passed as the kept one did (the caller then
  // compares its key and, when the same, confirms).
  bool PassedAlike(const TRefInfo& info, std::uint64_t cacheGeneration) const;
  void Confirm() { asked_ = 2; }
  // A first pass kept (the caller keeps its key with it).
  void Keep(const TRefInfo& info, std::uint64_t cacheGeneration);
  // An ask that failed, or one left out.
  void Drop() { asked_ = 0; }

 private:
  int asked_ = 0;  // 0 none, 1 passed once, 2 passed alike twice
  std::uint64_t cacheGeneration_ = 0;
  std::string refName_;
  TLookupEntry state_;
};

}  // namespace ferian
