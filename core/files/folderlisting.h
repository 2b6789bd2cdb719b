// A folder's entries listed once and kept while the folder stays as it was:
// a run asks the same few folders (the reference folder, the tables'
// folders, the documents folder) for names in any case many times, and each
// answer would otherwise read the whole folder again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/fileio.h"
#include "core/text/flattable.h"

namespace ferian {

// The entries of one folder as the file system gave them at one reading
// ("." and ".." included), found by exact name or without regard to case.
class TFolderListing {
 public:
  // Whether the folder could be read (a folder that may be searched but not
  // read lists nothing).
  bool Read() const { return read_; }
  // The entry of exactly that name.
  bool Has(std::string_view name) const;
  // The entry of exactly that name, else the first entry in the folder's
  // order of that name in any case (Latin and Cyrillic); empty when none.
  std::string_view Find(std::string_view name) const;

 private:
  friend class TFolderListings;
  std::string_view Name(std::uint32_t entry) const {
    return std::string_view(names_).substr(entries_[entry].At, entries_[entry].Length);
  }
  TFileStamp stamp_;
  bool read_ = false;
  // Whether the listing may answer for the folder while its stamp is
  // unchanged: not when the folder changed within a tick of the clock
  // before it was read (a later change may then leave the same times).
  bool trusted_ = false;
  // The names one after another in the folder's order, each entry's place
  // among them, and the entries by exact name and by name in any case (the
  // first of each).
  struct TEntry {
    std::uint32_t At = 0, Length = 0;
  };
  std::string names_;
  std::vector<TEntry> entries_;
  TFlatTable<> exact_;
  TFlatTable<> folded_;
};

// The listing of the folder (an empty text: the current folder), kept for the
// program and read again once the folder's stamp (times, inode, device)
// differs; null when the path is no folder. One status call per question.
std::shared_ptr<const TFolderListing> KeptFolderListing(std::string_view folder);

}  // namespace ferian
