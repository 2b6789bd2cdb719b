// A reference check asked over and over with the same reference, key field
// and box, by a check that walks many records (the code boxes of the vehicle
// cards): CheckRefValues of one key, with its answer for a box value kept.
//
// The first question of a value goes the full way (CheckRefValues, which
// searches or answers from the run's lookup cache); the cache's entry for it
// is then kept by the box value, so that the same value asked again is one
// probe of a hash of values: no lookup key is formed, no reference name
// taken apart. The answer, the lookup state left behind and the findings
// recorded are those of CheckRefValues. With the run log on, for the rate
// table and for an answer that CheckRefValues would search again (a failed
// check without findings to replay), the question goes the full way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/refs/reflookup.h"
#include "core/text/textview.h"

namespace ferian {

class TRuntime;
struct TLookupEntry;

class TRefBoxQuestion {
 public:
  TRefBoxQuestion(std::string_view refName, std::string_view keyField, std::string_view box);

  // CheckRefValues(rt, refName, {keyField}, {box}, "", options).
  bool Check(TRuntime& rt, const TRefCheckOptions& options);

  bool Is(std::string_view refName, std::string_view keyField, std::string_view box) const {
    return box == boxes_[0] && keyField == keyFields_[0] && refName == refName_;
  }

 private:
  bool Full(TRuntime& rt, const TRefCheckOptions& options) const;

  std::string refName_;
  std::string baseName_;
  std::vector<std::string> keyFields_;
  std::vector<std::string> boxes_;
  bool keepable_ = false;  // a plain reference of a box
  std::string room_;
  std::string id_;
  // The cache's entries by box value; dropped when the cache was emptied.
  std::size_t cacheCount_ = 0;
  std::unordered_map<std::string, const TLookupEntry*, TExactTextHash, std::equal_to<>> answers_;
};

}  // namespace ferian
