// A reference check asked over and over with the same reference, key fields
// and boxes, by a check that walks many records (the code boxes of the
// vehicle cards): CheckRefValues with its answer for the box values kept.
//
// The first question of a value goes the full way (CheckRefValues, which
// searches or answers from the run's lookup cache); the cache's entry for it
// is then kept by the box values, so that the same values asked again are
// one probe of a hash of values: no lookup key is formed, no reference name
// taken apart. The answer, the lookup state left behind and the findings
// recorded are those of CheckRefValues. With the run log on, for the rate
// table and for an answer that CheckRefValues would search again (a failed
// check without findings to replay), the question goes the full way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/refs/reflookup.h"
#include "core/text/textview.h"

namespace ferian {

class TRuntime;
struct TLookupEntry;

// The cache's entries kept by the text of a question: an open table of
// slots probed in turn from the text's hash, the texts one after another in
// one store. Entries are only added, and all dropped at once.
class TKeptAnswers {
 public:
  const TLookupEntry* Find(std::string_view text) const;
  void Add(std::string_view text, const TLookupEntry* entry);
  void Clear();
  std::size_t Size() const { return count_; }

 private:
  struct TSlot {
    std::uint64_t Hash = 0;
    std::uint32_t At = 0;
    std::uint32_t Size = 0;
    const TLookupEntry* Entry = nullptr;  // none: a free slot
  };
  std::size_t Place(std::string_view text, std::uint64_t hash) const;

  std::vector<TSlot> slots_;  // a power of two, at most half taken
  std::string texts_;
  std::size_t count_ = 0;
};

class TRefBoxQuestion {
 public:
  // Each key field paired with the box at its place (box ids of the document
  // under check; no "%%" literals).
  TRefBoxQuestion(std::string_view refName, std::initializer_list<std::string_view> keyFields,
                  std::initializer_list<std::string_view> boxes);
  TRefBoxQuestion(std::string_view refName, std::string_view keyField, std::string_view box)
      : TRefBoxQuestion(refName, {keyField}, {box}) {}

  // CheckRefValues(rt, refName, keyFields, boxes, "", options).
  bool Check(TRuntime& rt, const TRefCheckOptions& options);

  bool Is(std::string_view refName, std::initializer_list<std::string_view> keyFields,
          std::initializer_list<std::string_view> boxes) const;

 private:
  bool Full(TRuntime& rt, const TRefCheckOptions& options) const;

  std::string refName_;
  std::string baseName_;
  std::vector<std::string> keyFields_;
  std::vector<std::string> boxes_;
  bool keepable_ = false;  // a plain reference of a box
  std::vector<std::string> rooms_;
  std::string values_;  // the values of a question, each after its length
  std::string id_;
  // The cache's entries by box values; dropped when the cache was emptied.
  std::uint64_t cacheGeneration_ = 0;
  TKeptAnswers answers_;
};

// The value question beside it: a column of the reference row whose key
// field holds a literal value (GetRefFieldValue of one "%%" key), the cache's
// entry kept by that value. The same answer and lookup state as
// GetRefFieldValue; with the run log on, for the rate table and for a value
// the cache holds no answer of, the question goes the full way.
class TRefValueQuestion {
 public:
  TRefValueQuestion(std::string_view refName, std::string_view keyField, std::string_view column);

  // GetRefFieldValue(rt, refName, {keyField}, {"%%" + value}, column).
  std::string Get(TRuntime& rt, std::string_view value);

 private:
  std::string Full(TRuntime& rt, std::string_view value) const;

  std::string refName_;
  std::string baseName_;
  std::string keyField_;
  std::string column_;
  bool keepable_ = false;
  std::string id_;
  std::uint64_t cacheGeneration_ = 0;
  TKeptAnswers answers_;
};

}  // namespace ferian
