// The protocol of one document: structure errors, XML schema errors and the
// findings of the check. The list keeps one finding per place (table file,
// field path, record), sorts findings for output and frees them with itself.
//
// Findings are indexed by place, so merging a new finding looks only at the
// findings of its own place: recording stays linear in the number of findings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/findings/order.h"

namespace ferian {

class TCheckDoc;

// A structure error: a document table that differs from its reference structure.
struct THdrError {
  std::string DocKind;
  std::string FileName;   // path of the compared table
  std::string FieldName;  // empty when the whole table is meant
  std::string Message;
};

// An error of the XML schema check.
struct TXMLError {
  std::string DocKind;
  std::string Message;
};

// One finding.
struct TDocError {
  std::string DocKind;
  std::string FileName;    // table file, upper case, no folder; empty for models and imports
  std::int32_t GoodsNo = 0;
  std::string BoxLabel;
  std::string FieldPath;
  std::int32_t RecordNo = 0;
  std::int32_t Code = 0;
  std::string Message;
  std::uint8_t Level = 0;  // 1..5
  std::string FieldValue;
  std::string RequiredValue;  // "\x01" alone: the field must be cleared
  std::string GoodsLabel;
  TOrderPtr Order;            // owned by the entry
  std::string Ed2Id;
  std::uint8_t Reserved = 0;
};

// The three codes that carry the caller's own text.
inline constexpr std::int32_t kFreeTextCode = 65535;  // may hold a legal-act link
inline constexpr std::int32_t kEd2TextCode = 61166;   // "[ЭД-2] " + text
inline constexpr std::int32_t kPlainTextCode = 56797; // text as is
inline bool IsReservedCode(std::int32_t code) {
  return code == kFreeTextCode || code == kEd2TextCode || code == kPlainTextCode;
}

// Sort options of the protocol (settings SortByLevel and SortId).
struct TSortOptions {
  bool SortByLevel = true;
  int SortId = 0;  // 0: goods item first, 1: box label first
};

class TErrorsList {
 public:
  TErrorsList();
  ~TErrorsList();
  TErrorsList(const TErrorsList&) = delete;
  TErrorsList& operator=(const TErrorsList&) = delete;

  std::vector<THdrError> HdrErrors;
  std::vector<TXMLError> XmlErrors;
  // The context that owns the list.
  TCheckDoc* Owner = nullptr;

  // The findings in the order recorded.
  const std::vector<std::unique_ptr<TDocError>>& DocErrors() const;
  const TDocError& DocError(int index) const { return *DocErrors()[static_cast<std::size_t>(index)]; }

  void AddHdrError(std::string_view file, std::string_view field, std::string_view message);
  void AddXmlError(std::string_view message);
  // Appends a finding; the texts are stored as given, the link is taken over.
  TDocError& AddDocError(std::string_view fileName, std::string_view fieldPath, std::int32_t goodsNo,
                         std::string_view boxLabel, std::int32_t recordNo, std::int32_t code,
                         std::string_view message, std::uint8_t level, std::string_view fieldValue,
                         std::string_view requiredValue, std::string_view goodsLabel, TOrderPtr order,
                         std::string_view ed2Id);
  // Where a place stands in the list's index, as merging found it: handed
  // from DedupError to AddDocError, a finding recorded at that place is not
  // looked up a second time. AddDocError checks that it still holds for the
  // entry (the same index, the place's key as the entry's upper-case texts
  // spell it) and else looks the place up itself.
  struct TPlaceAt {
    std::uint32_t Place = UINT32_MAX;  // none: not found
    std::uint32_t Generation = 0;      // of the index it was found in
  };
  // Appends a finding whose texts the caller formed in the entry itself
  // (none is copied again); the list writes its kind code into it.
  TDocError& AddDocError(std::unique_ptr<TDocError> entry);
  TDocError& AddDocError(std::unique_ptr<TDocError> entry, const TPlaceAt& at);
  // Merging of a new finding with the earlier ones at its place: true when the
  // new finding is to be dropped (an earlier one is at least as severe).
  // Earlier, less severe findings are removed, except those of reserved codes.
  // at, when given, tells where the place was found.
  bool DedupError(std::string_view fileName, std::string_view fieldPath, std::int32_t recordNo,
                  std::uint8_t level, TPlaceAt* at = nullptr);
  // Whether merging would drop a new finding at that place and level (an
  // earlier one there is at least as severe); nothing is removed.
  bool WouldDropError(std::string_view fileName, std::string_view fieldPath, std::int32_t recordNo,
                      std::uint8_t level);
  // Whether a finding with that file, field path, code and (unless 0) record
  // exists; with remove, every such finding is removed.
  bool FindDocError(std::string_view fileName, std::string_view fieldPath, std::int32_t recordNo,
                    std::int32_t code, bool remove);

  void CopyHdrErrors(std::vector<const THdrError*>& target) const;
  void CopyXmlErrors(std::vector<const TXMLError*>& target) const;
  // Appends the findings to the target and sorts the whole target.
  void CopySortedDocErrors(std::vector<const TDocError*>& target, const TSortOptions& options) const;

  int HdrErrorCount() const { return static_cast<int>(HdrErrors.size()); }
  int XmlErrorCount() const { return static_cast<int>(XmlErrors.size()); }
  int DocErrorCount() const { return liveCount_; }

  void ClearHdrErrors() { HdrErrors.clear(); }
  void ClearXmlErrors() { XmlErrors.clear(); }
  void ClearDocErrors();

  // Kind code written into the entries: the owner's kind, or the list's own
  // when it has no owner.
  std::string DocKind;

 private:
  std::string OwnerKind() const;
  void RemoveSlot(std::size_t slot);
  void Compact() const;

  // Slots in recording order; a removed finding leaves an empty slot until
  // the list is next read.
  mutable std::vector<std::unique_ptr<TDocError>> slots_;
  // The slots of each place (upper-cased file name and field path) and
  // record, in flat tables (errlist.cpp).
  struct TPlaceIndex;
  std::unique_ptr<TPlaceIndex> index_;
  mutable bool holes_ = false;
  int liveCount_ = 0;
};

// The protocol's findings in the order of the declaration program's exchange
// sort (for each position, every later entry that sorts before the one now
// there is exchanged with it), found in O(n log n) without the exchanges.
// Keys are computed once; box labels are not parsed at every comparison.
void SortDocErrors(std::vector<const TDocError*>& list, const TSortOptions& options);

// The number a box label reads as for sorting: a whole decimal integer, else 0.
long long BoxLabelNumber(std::string_view label);

}  // namespace ferian
