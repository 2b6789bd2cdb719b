// The run-wide cache of reference answers. The goods loop of a declaration
// asks the same reference questions over and over; each distinct question is
// searched once per run and answered from here afterwards.
//
// A question is named by the reference's base name, the key fields, the
// resolved key values, the validity date and the column asked for. Three kinds
// of entries are kept: the value of a column (written by GetRefFieldValue),
// the state of the row found for a key (read again for another column of the
// same row), and the outcome of a value check with its findings (written by
// CheckRefValues, column "#JustFind#").
//
// Entries are kept as structured records, not as joined text: an answer that
// holds "|", "[" or "]" reads back exactly as it was stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ferian {

// One finding of a reference check: code, text (the row's value or a date),
// the key field it concerns (empty for the first compared box) and the level
// it was made with (0 = the catalogue's level).
struct TRefFinding {
  int Code = 0;
  std::string Text;
  std::string Field;
  int Level = 0;
  bool HasLevel = false;  // the compact text carries a fourth part

  bool operator==(const TRefFinding&) const = default;
};
using TRefFindings = std::vector<TRefFinding>;

// The compact findings text: items "[code|text|field]" or "[code|text|field|level]".
std::string FormatRefFindings(const TRefFindings& findings);
// Reads a findings text back: each item runs from a "[" to the first "]" after it.
TRefFindings ParseRefFindings(std::string_view text);

// The column name under which value checks store their outcome.
inline constexpr std::string_view kJustFindColumn = "#JustFind#";

// One cached answer.
struct TLookupEntry {
  std::string Result;     // value entries: the value; check entries: unused
  bool CheckResult = false;  // check entries: the check's result
  bool Missing = false;
  bool Found = false;
  std::int32_t FirstRow = 0;
  std::int32_t ChosenRow = 0;
  bool OutOfValidity = false;
  TRefFindings Findings;  // check entries
};

// The key of one question, upper-cased: base name, key fields, resolved key
// values, validity date. The column is added per entry. The key is kept as
// its state identity (each part length-prefixed): the run log's text is read
// back from it.
class TLookupKey {
 public:
  TLookupKey() = default;
  TLookupKey(std::string_view baseName, const std::vector<std::string>& fields,
             const std::vector<std::string>& values, std::string_view validityDate);
  // The key of a state identity formed part by part (lookupid.h).
  static TLookupKey FromStateId(std::string_view stateId);

  // The key as the run log shows it: the parts joined with "|" and a final
  // "|"; with a column, the column before that final "|".
  std::string Text(std::string_view column) const;
  std::string StateText() const;
  // Unambiguous identities for the cache (each part length-prefixed).
  std::string ValueId(std::string_view column) const;
  const std::string& StateId() const { return stateId_; }

 private:
  std::string stateId_;
};

class TLookupCache {
 public:
  // Adds an entry unless one of that identity exists: the first answer wins.
  void Add(const std::string& id, TLookupEntry entry);
  const TLookupEntry* Find(const std::string& id) const;
  bool Has(const std::string& id) const { return Find(id) != nullptr; }
  std::size_t Count() const { return entries_.size(); }
  // Entries stay where they are until the cache is emptied; each emptying
  // starts a new generation, so that a holder of entries knows to drop them.
  std::uint64_t Generation() const { return generation_; }
  void Clear() {
    entries_.clear();
    ++generation_;
  }

 private:
  std::unordered_map<std::string, TLookupEntry> entries_;
  std::uint64_t generation_ = 0;
};

}  // namespace ferian
