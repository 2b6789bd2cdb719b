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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/refs/reflookup.h"
#include "core/text/flattable.h"
#include "core/text/textview.h"

namespace ferian {

class TRuntime;
struct TLookupEntry;

// The cache's entries kept by the text of a question: the answers in their
// order with the texts one after another in one store, found through the
// shared flat table by the text's hash. Entries are only added, and all
// dropped at once.
class TKeptAnswers {
 public:
  const TLookupEntry* Find(std::string_view text) const;
  void Add(std::string_view text, const TLookupEntry* entry);
  void Clear();
  std::size_t Size() const { return answers_.size(); }

 private:
  // An answer: its text's place in texts_ and the cache's entry.
  struct TAnswer {
    std::uint32_t At = 0;
    std::uint32_t Size = 0;
    const TLookupEntry* Entry = nullptr;
  };
  std::string_view Text(const TAnswer& answer) const {
    return std::string_view(texts_).substr(answer.At, answer.Size);
  }

  std::vector<TAnswer> answers_;
  std::string texts_;
  TFlatTable<> byText_;  // the answers by their texts
  // The answer Find found last (a record asks mostly what the one before
  // asked): its text is compared before any hash is formed.
  mutable std::uint32_t last_ = kNoAnswer;
  static constexpr std::uint32_t kNoAnswer = ~std::uint32_t{0};
};

class TRefBoxQuestion {
 public:
  // Each key field paired with the box at its place (box ids of the document
  // under check; no "%%" literals).
  TRefBoxQuestion(std::string_view refName, std::span<const std::string_view> keyFields,
                  std::span<const std::string_view> boxes);
  TRefBoxQuestion(std::string_view refName, std::initializer_list<std::string_view> keyFields,
                  std::initializer_list<std::string_view> boxes)
      : TRefBoxQuestion(refName, std::span(keyFields.begin(), keyFields.size()),
                        std::span(boxes.begin(), boxes.size())) {}
  TRefBoxQuestion(std::string_view refName, std::string_view keyField, std::string_view box)
      : TRefBoxQuestion(refName, {keyField}, {box}) {}

  // CheckRefValues(rt, refName, keyFields, boxes, "", options).
  bool Check(TRuntime& rt, const TRefCheckOptions& options);

  bool Is(std::string_view refName, std::span<const std::string_view> keyFields,
          std::span<const std::string_view> boxes) const;
  bool Is(std::string_view refName, std::initializer_list<std::string_view> keyFields,
          std::initializer_list<std::string_view> boxes) const {
    return Is(refName, std::span(keyFields.begin(), keyFields.size()),
              std::span(boxes.begin(), boxes.size()));
  }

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
