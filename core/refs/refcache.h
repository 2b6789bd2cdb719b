// RefCache: the reference tables opened during the run. Each table is read
// whole once, on its first use, and kept until the run ends; nothing is
// reread. Names are compared without regard to case.
//
// Every cached table also keeps its search indexes: per list of key fields a
// hash of the fields' values to the record numbers that hold them, built on
// the first search with those fields. The goods loop then finds a row by its
// key in constant time instead of scanning the table for every goods item.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/refs/refs.h"
#include "core/text/flattable.h"
#include "core/text/textview.h"

namespace ferian {

class TDBFFile;
class TRuntime;

// The records (1-based, ascending) whose key fields hold given values.
class TRefIndex {
 public:
  // Reads the fields of every record of the table (upper case) into the index.
  void Build(TRuntime& rt, TDBFFile& table, const std::vector<std::string>& fields);
  // The records whose fields equal the values exactly (values trimmed and
  // upper-cased by the caller, one per field); empty when none. The view
  // holds while the index is not built again.
  std::span<const std::int32_t> Find(const std::vector<std::string>& values) const;
  // The same for an index of one field, by the value itself.
  std::span<const std::int32_t> Find(std::string_view value) const;
  // Whether the index still describes the table (its content as it was, its
  // keys read as they would be read now: the same code page, or keys of
  // plain ASCII, which read alike in both).
  bool Current(const TDBFFile& table) const;

 private:
  // One key: where its text lies in keyTexts_, where its records lie in records_.
  struct TKey {
    std::uint32_t TextAt = 0;
    std::uint32_t TextSize = 0;
    std::int32_t At = 0;
    std::int32_t Count = 0;
  };
  std::span<const std::int32_t> Rows(std::string_view key) const;
  std::string_view KeyText(std::uint32_t key) const {
    return std::string_view(keyTexts_).substr(keys_[key].TextAt, keys_[key].TextSize);
  }

  // The keys one after another. One field: the value itself; more: each
  // value after its length.
  std::string keyTexts_;
  std::vector<TKey> keys_;
  TFlatTable<> byText_;  // numbers into keys_, by the key's text
  std::vector<std::int32_t> records_;  // grouped by key, ascending in each group
  std::size_t fieldCount_ = 0;
  std::uint64_t contentVersion_ = 0;
  int recordCount_ = -1;
  bool dosCodePage_ = false;
  bool asciiKeys_ = false;
};

class TRefCache {
 public:
  TRefCache();
  ~TRefCache();
  TRefCache(const TRefCache&) = delete;
  TRefCache& operator=(const TRefCache&) = delete;

  // The table cached under the name, or null.
  TDBFFile* Find(std::string_view name) const;
  // Takes the table over under the name (a name already cached keeps its table).
  TDBFFile* Add(std::string_view name, std::unique_ptr<TDBFFile> table);
  // Whether the table is one the cache holds (read by it, never a table of a
  // document).
  bool Owns(const TDBFFile* table) const { return byTable_.contains(table); }
  // The index of a cached table over the fields (upper-cased, in order),
  // built on first use and rebuilt in place when the table changed; null for
  // a table that is not cached here or lacks one of the fields. An index
  // stays where it is while the table is cached (the cache's generation).
  const TRefIndex* Index(TRuntime& rt, const TDBFFile& table, const std::vector<std::string>& fields);

  // Reference names already found in the folders (not in a document under
  // check), so that the goods loop does not search the folders again. The
  // answers hold while the locations stay the same, and for one check:
  // ForgetResolved drops them when the next starts. FindResolved: the path
  // found for the name, or null; it holds until the next RememberResolved.
  const std::string* FindResolved(const TRefLocations& where, std::string_view name) const;
  void RememberResolved(const TRefLocations& where, std::string_view name, std::string_view path);
  void ForgetResolved();

  // Marks a file in the temporary folder as made by this run: such a
  // reference's file is deleted when the cache is freed.
  void MarkCreatedByRun(std::string_view path);
  // Deletes the files of the cached tables that lie directly in tempDir and
  // were made by this run, and forgets them as made; the tables stay cached.
  // Nothing else is deleted.
  void DeleteRunFiles(std::string_view tempDir);
  // Frees every table, after deleting the run's own files (DeleteRunFiles).
  void Free(std::string_view tempDir);

  std::size_t Count() const { return entries_.size(); }
  // How many tables were read from disk during the run.
  int OpenCount() const { return openCount_; }
  void CountOpen() {
    ++openCount_;
    ++generation_;
  }
  // Changes whenever a table is read, taken or freed (and never comes back):
  // what was found in the cache under an earlier value may be gone.
  std::uint64_t Generation() const { return generation_; }

 private:
  struct TEntry {
    std::string Name;
    std::unique_ptr<TDBFFile> Table;
    // Per list of key fields, found by comparing the lists (a table has a few).
    std::vector<std::pair<std::vector<std::string>, std::unique_ptr<TRefIndex>>> Indexes;
  };
  // By name in any case (the case of the first name it was taken under).
  std::unordered_map<std::string, std::unique_ptr<TEntry>, TUpperCasedHash, TUpperCasedEqual> entries_;
  std::unordered_map<const TDBFFile*, TEntry*> byTable_;
  std::vector<std::string> createdByRun_;
  TRefLocations resolvedWhere_;
  std::unordered_map<std::string, std::string, TUpperCasedHash, TUpperCasedEqual> resolved_;  // name -> path
  int openCount_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace ferian
