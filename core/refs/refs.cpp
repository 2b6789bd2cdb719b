#include "core/refs/refs.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/findings/checkdoc.h"
#include "core/files/fileio.h"
#include "core/files/filewatch.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/refs/refhost.h"
#include "core/refs/refstamps.h"
#include "core/startup/runtime.h"
#include "core/text/filetree.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/textview.h"

namespace ferian {

namespace {

// The sub-folders of a reference folder in the order the search for a file
// below it tests them, each with the names of its files: listed once, so
// that looking for another name does not walk the folders again.
class TFolderTree {
 public:
  explicit TFolderTree(std::string_view top) {
    if (top.empty() || !DirectoryExists(top)) return;
    WalkFileTree(TTreeTop::SkipFiles, top, [&](const std::string& folder, const std::vector<std::string>& files) {
      folders_.push_back(folder);
      for (const std::string& file : files) {
        std::vector<std::string>& holders = byName_[AnsiUpperCase(file)];
        if (holders.empty() || holders.back() != folder) holders.push_back(folder);
      }
      return false;
    });
  }
  // The folders (ending with '/') holding a file of that name in any case,
  // in search order.
  const std::vector<std::string>& FoldersHolding(std::string_view fileName) const {
    static const std::vector<std::string> kNone;
    const auto it = byName_.find(AnsiUpperCase(fileName));
    return it == byName_.end() ? kNone : it->second;
  }
  // Every folder listed, in search order.
  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  std::vector<std::string> folders_;
  std::unordered_map<std::string, std::vector<std::string>> byName_;  // upper-cased file name
};

// The modification time of a folder (nanoseconds); -1 when there is none.
long long FolderStamp(const std::string& folder) {
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// The listings of the folder trees below the reference folders, and the
// names that no folder holds with the last path formed. They hold while one
// document is under check and the reference cache keeps its answers (a mark
// among those answers goes with them when the cache is freed or the
// locations change); a name not found is answered again without a search
// only while the reference folders and the listed sub-folders are unchanged,
// so a table put there meanwhile is found. Each folder is watched for its
// entries (TFileWatch), so a question costs no system call; the folders'
// stamps are looked at when a watch tells of a change, a second after the
// last look at most (a folder above moved away and another put in its
// place, which no watch tells), and on every question where the folders
// cannot be watched.
struct TRefSearchState {
  static constexpr std::string_view kMark = "\x01FOLDERS\x01";
  // Beyond so many folders the stamps are looked at instead of watching each.
  static constexpr std::size_t kMostWatchedFolders = 64;
  static constexpr auto kStampsLookEvery = std::chrono::seconds(1);
  const TCheckDoc* Doc = nullptr;
  std::unordered_map<std::string, std::unique_ptr<TFolderTree>> Trees;  // top folder
  std::unordered_map<std::string, std::string> Missing;  // name as asked -> last path formed
  std::vector<std::pair<std::string, long long>> Stamps;  // the folders a missing name was looked for in
  std::vector<std::unique_ptr<TFileWatch>> Watches;       // one per folder of Stamps, or none
  std::chrono::steady_clock::time_point StampsLookedAt;
  // The reference cache's generation when the mark was last seen there: while
  // it and the locations are unchanged the mark is still there (only freeing
  // the cache or other locations drop it, and freeing changes the generation).
  std::uint64_t MarkSeenAt = 0;
  bool MarkSeen = false;

  void Clear() {
    Trees.clear();
    Missing.clear();
    Stamps.clear();
    Watches.clear();
  }
  void Use(TRuntime& rt, const TRefLocations& where, const TCheckDoc* doc) {
    const std::uint64_t generation = rt.RefCache.Generation();
    if (doc == Doc && MarkSeen && MarkSeenAt == generation) return;
    if (doc != Doc || !rt.RefCache.FindResolved(where, kMark)) {
      Clear();
      Doc = doc;
      rt.RefCache.RememberResolved(where, kMark, {});
    }
    MarkSeen = true;
    MarkSeenAt = generation;
  }
  // A name found (in any case) is no longer missing.
  void Forget(std::string_view name) {
    if (Missing.empty()) return;
    const std::string upper = AnsiUpperCase(name);
    std::erase_if(Missing, [&](const auto& entry) { return AnsiUpperCase(entry.first) == upper; });
  }
  const TFolderTree& Tree(std::string_view top) {
    auto& slot = Trees[std::string(top)];
    if (!slot) slot = std::make_unique<TFolderTree>(top);
    return *slot;
  }
  // Watches the folders of Stamps anew, before their stamps are taken, so
  // that no change between the two goes unseen; none when a folder cannot
  // be watched.
  void WatchFolders() {
    Watches.clear();
    StampsLookedAt = std::chrono::steady_clock::now();
    if (Stamps.size() > kMostWatchedFolders) return;
    for (const auto& stamp : Stamps) {
      auto watch = std::make_unique<TFileWatch>();
      if (!watch->Start(IncludeTrailingPathDelimiter(stamp.first))) {
        Watches.clear();
        return;
      }
      Watches.push_back(std::move(watch));
    }
  }
  // Whether a watch tells of a change; true without watches.
  bool WatchesTellOfChange() {
    if (Watches.empty() && !Stamps.empty()) return true;
    for (const auto& watch : Watches)
      if (watch->Changed()) return true;
    return false;
  }
  // The last path formed for a name not found, while the folders are unchanged.
  const std::string* KnownMissing(const std::string& name) {
    const auto entry = Missing.find(name);
    if (entry == Missing.end()) return nullptr;
    const bool changed = WatchesTellOfChange();
    if (!changed && std::chrono::steady_clock::now() - StampsLookedAt < kStampsLookEvery) return &entry->second;
    // A watch that told of a change is started anew (a change that leaves
    // the stamps as they were, a file written in place, is then forgotten).
    if (changed && !Watches.empty()) WatchFolders();
    StampsLookedAt = std::chrono::steady_clock::now();
    for (const auto& [folder, stamp] : Stamps)
      if (FolderStamp(folder) != stamp) {
        Clear();
        return nullptr;
      }
    return &entry->second;
  }
  void RememberMissing(const TRefLocations& where, const std::string& name, const std::string& path) {
    if (Stamps.empty()) {
      for (const std::string* top : {&where.RefDir, &where.AddRefDir}) {
        if (top->empty()) continue;
        Stamps.emplace_back(*top, 0);
        for (const std::string& folder : Tree(*top).Folders()) Stamps.emplace_back(folder, 0);
      }
      WatchFolders();
      for (auto& [folder, stamp] : Stamps) stamp = FolderStamp(folder);
    }
    Missing[name] = path;
  }
};

// The path of an existing file name in a folder (any case), or empty.
std::string ExistingFileIn(std::string_view folder, std::string_view fileName) {
  if (folder.empty() || fileName.empty()) return {};
  const std::string dir = IncludeTrailingPathDelimiter(folder);
  const std::string exact = dir + std::string(fileName);
  if (FileExists(exact)) return exact;
  const std::string found = FindNameInFolder(dir, fileName);
  if (found.empty() || !FileExists(dir + found)) return {};
  return dir + found;
}

// The first copy of the file in the folder's sub-folders, depth first; with
// the run's search state, through its listing of the folders.
std::string ExistingFileBelow(std::string_view folder, std::string_view fileName, TRefSearchState* search) {
  if (folder.empty() || !DirectoryExists(folder)) return {};
  if (search) {
    for (const std::string& holder : search->Tree(folder).FoldersHolding(fileName)) {
      const std::string path = ExistingFileIn(holder, fileName);
      if (!path.empty()) return path;
    }
    return {};
  }
  std::string foundFolder;
  if (!FindFileInTree(TTreeTop::SkipFiles, IncludeTrailingPathDelimiter(folder), foundFolder,
                      fileName))
    return {};
  return ExistingFileIn(foundFolder, fileName);
}

// The declaration program's own reference folder, ZrvPath + "REF/".
std::string ZrvRefFolder(std::string_view zrvPath) {
  if (zrvPath.empty()) return {};
  const std::string dir = IncludeTrailingPathDelimiter(zrvPath);
  const std::string ref = FindNameInFolder(dir, "REF");
  return dir + (ref.empty() ? std::string("REF") : ref) + "/";
}

// Whether the run's locations are still these (compared without a copy).
bool SameRefLocations(const TRuntime& rt, const TRefLocations& where) {
  return where.FindRegTiInBase == rt.settings.FindRegTiInBase && where.GtProtocolMode == rt.GtProtocolMode &&
         where.RefDir == rt.RefDir && where.AddRefDir == rt.AddRefDir && where.ZrvPath == rt.ZrvPath &&
         where.DocBaseDir == rt.DocBaseDir && where.ProfileRef == rt.GTDSetup.ProfileRef &&
         where.RefReLinks == rt.GTDSetup.RefReLinks;
}

// What FindReferenceFile keeps for the run: the locations as last seen (a
// question compares them with the run's settings instead of copying them),
// the declaration program's REF folder of those locations (listed once), and
// the search state of the document under check.
struct TRefFindState {
  bool HasWhere = false;
  TRefLocations Where;
  std::string ZrvRef;
  TRefSearchState Search;

  // The run's locations, taken anew only when they changed.
  const TRefLocations& Refresh(const TRuntime& rt) {
    if (HasWhere && SameRefLocations(rt, Where)) return Where;
    const bool zrvChanged = !HasWhere || Where.ZrvPath != rt.ZrvPath;
    Where = RefLocationsOf(rt);
    HasWhere = true;
    if (zrvChanged) ZrvRef = ZrvRefFolder(Where.ZrvPath);
    // The mark is looked for again under the new locations.
    Search.MarkSeen = false;
    return Where;
  }
};

std::string DocumentsFolder(std::string_view docBaseDir) {
  if (docBaseDir.empty()) return {};
  if (DirectoryExists(docBaseDir)) return IncludeTrailingPathDelimiter(docBaseDir);
  return ExtractFilePath(docBaseDir);
}

// The re-link of a reference (its base name), trimmed; empty when none.
std::string ReLinkOf(const std::vector<std::string>& reLinks, std::string_view baseName) {
  for (const std::string& line : reLinks) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (AnsiSameText(Trim(std::string_view(line).substr(0, eq)), baseName))
      return Trim(std::string_view(line).substr(eq + 1));
  }
  return {};
}

}  // namespace

std::string RefBaseName(std::string_view name) {
  const std::string file = ExtractFileName(name);
  const std::size_t dot = file.find('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

namespace {

// A folder (ending with '/') is the other one, that one with a final '/'
// added where it lacks one, without regard to case.
bool SameFolder(std::string_view folder, std::string_view other) {
  if (other.empty() || other.back() != '/')
    return folder.size() == other.size() + 1 && folder.back() == '/' &&
           TUpperCasedEqual{}(folder.substr(0, other.size()), other);
  return TUpperCasedEqual{}(folder, other);
}

// plainMiss: a name not found was looked for only in the reference folders
// (no participants table, no copy of the declaration program, no re-link).
// zrvRef: the declaration program's REF folder (ZrvRefFolder of ZrvPath).
bool SearchReferenceFile(const TRefLocations& where, const std::string& zrvRef, const TDriveMap& drives,
                         std::string& name, bool tableInCheck, TRefSearchState* search,
                         bool* plainMiss = nullptr) {
  bool found = tableInCheck;
  if (plainMiss) *plainMiss = true;
  const std::string fileName = ExtractFileName(name);
  const std::string upperFile = AnsiUpperCase(fileName);

  if (plainMiss && upperFile == "REG_TI.DBF") *plainMiss = false;
  if (!found && upperFile == "REG_TI.DBF" && where.FindRegTiInBase && !where.GtProtocolMode) {
    const std::string path = ExistingFileIn(DocumentsFolder(where.DocBaseDir), fileName);
    if (!path.empty()) {
      name = path;
      found = true;
    }
  }
  if (!found) {
    std::string path = ExistingFileIn(where.RefDir, fileName);
    if (path.empty()) path = ExistingFileBelow(where.RefDir, fileName, search);
    if (path.empty()) path = ExistingFileIn(where.AddRefDir, fileName);
    if (path.empty()) path = ExistingFileBelow(where.AddRefDir, fileName, search);
    if (!path.empty()) {
      name = path;
      found = true;
    } else if (!where.AddRefDir.empty() || !where.RefDir.empty()) {
      // The last place looked at.
      name = IncludeTrailingPathDelimiter(where.AddRefDir.empty() ? where.RefDir : where.AddRefDir) +
             fileName;
    }
  }

  // The declaration program keeps its own copies of the currency tables and
  // of the references of its profile; those copies win.
  if (!zrvRef.empty() && !SameFolder(zrvRef, where.RefDir)) {
    const std::string base = RefBaseName(fileName);
    const bool own = upperFile == "CURRENCY.DBF" || upperFile == "BEL_CURR.DBF" ||
                     ListMatch(base, where.ProfileRef, TCharSet(","), TMatchItems::All,
                               TMatchMasks::Allowed);
    if (own && plainMiss) *plainMiss = false;
    if (own) {
      const std::string path = ExistingFileIn(zrvRef, fileName);
      if (!path.empty()) {
        name = path;
        found = true;
      }
    }
  }

  const std::string reLink = ReLinkOf(where.RefReLinks, RefBaseName(fileName));
  if (!reLink.empty() && plainMiss) *plainMiss = false;
  if (!reLink.empty()) {
    std::string path = NativePath(reLink, drives);
    if (!FileExists(path)) path = ResolvePathCase(path);
    if (FileExists(path)) {
      name = path;
      found = true;
    }
  }
  return found;
}

}  // namespace

bool FindReferenceFileIn(const TRefLocations& where, const TDriveMap& drives, std::string& name,
                         bool tableInCheck) {
  return SearchReferenceFile(where, ZrvRefFolder(where.ZrvPath), drives, name, tableInCheck, nullptr);
}

bool FindReferenceFile(TRuntime& rt, std::string& name) {
  TRefFindState& state = rt.State<TRefFindState>();
  const TRefLocations& where = state.Refresh(rt);
  // A table of the document under check is found as it is, yet the
  // declaration program's own copies and its redirections still apply to it.
  // Which tables are under check changes with the document: not cached.
  // (The table is found by the file-name part of the name.)
  if (FindTableInCheck(rt, name)) {
    SearchReferenceFile(where, state.ZrvRef, rt.drives, name, true, nullptr);
    return true;
  }
  // While a document is under check the sub-folders are searched through
  // their listings and a name not found is not searched again while the
  // folders stay unchanged; outside a check every question walks them. A
  // name kept as missing is never among the names found (Forget), so it is
  // answered before them.
  TRefSearchState* search = nullptr;
  if (const TCheckDoc* doc = rt.CheckState.CurrentDoc) {
    search = &state.Search;
    search->Use(rt, where, doc);
    // A missing name is kept as asked: the last path formed keeps its case.
    if (const std::string* last = search->KnownMissing(name)) {
      name = *last;
      return false;
    }
  }
  if (const std::string* known = rt.RefCache.FindResolved(where, name)) {
    name = *known;
    return true;
  }
  const std::string asked = name;
  bool plainMiss = false;
  if (!SearchReferenceFile(where, state.ZrvRef, rt.drives, name, false, search, &plainMiss)) {
    if (search && plainMiss) search->RememberMissing(where, asked, name);
    return false;
  }
  if (search) search->Forget(asked);
  rt.RefCache.RememberResolved(where, asked, name);
  return true;
}

namespace {

// The stamp of each reference file the cache read, taken before it was read,
// by its path: kept with the program, as the cache is.
struct TRefFileStamps {
  std::unordered_map<std::string, TFileStamp> ByPath;
};

}  // namespace

void ForgetChangedReferences(TRuntime& rt) {
  // A file put meanwhile at a place searched before the one found wins: each
  // check finds its references anew (once each, then from the answers).
  rt.RefCache.ForgetResolved();
  TRefFileStamps* stamps = rt.FindService<TRefFileStamps>();
  if (!stamps) return;
  bool changed = false;
  if (rt.RefCache.Count() > 0)
    for (const auto& [path, stamp] : stamps->ByPath)
      if (rt.RefCache.Find(path) && TargetStampOf(path) != stamp) {
        changed = true;
        break;
      }
  if (changed) rt.RefCache.Free(rt.TempDir);
  if (changed || rt.RefCache.Count() == 0) stamps->ByPath.clear();
}

bool OpenReference(TRuntime& rt, const std::string& name, TDBFFile*& table) {
  table = FindTableInCheck(rt, name);
  if (table) return true;
  table = rt.RefCache.Find(name);
  if (table) return true;

  RefLog(rt, " Открываем справочник "_w, name);
  auto opened = std::make_unique<TDBFFile>(rt);
  rt.RefCache.CountOpen();
  // Taken before the reading: a file written while it is read is read again.
  const TFileStamp stamp = TargetStampOf(name);
  if (!opened->OpenTable(name, false)) {
    RefLog(rt, " Ошибка открытия Файла "_w, name);
    return false;
  }
  RefLog(rt, " Файл "_w, name, " успешно открыт"_w);
  table = rt.RefCache.Add(name, std::move(opened));
  rt.Service<TRefFileStamps>().ByPath.insert_or_assign(name, stamp);
  return true;
}

void GetValidityFields(std::string_view fileName, std::string& fromColumn, std::string& toColumn) {
  // Tables that bound their rows with columns of their own; every other
  // table uses _date1 and _date2.
  struct TValidityColumns {
    const char* File;
    const char* From;
    const char* To;
  };
  static const TValidityColumns kColumns[] = {
      {"TAMPRED.DBF", "BDBEGIN", "BDEND"}, {"TAM.DBF", "DBEGIN", "DEND"},
      {"SKL_VH.DBF", "DBEGIN", "DEND"},    {"SKL_TS.DBF", "DBEGIN", "DEND"},
      {"UEO.DBF", "D_BEGIN", "D_DEND"},
  };
  const std::string file = AnsiUpperCase(ExtractFileName(fileName));
  fromColumn = "_date1";
  toColumn = "_date2";
  for (const TValidityColumns& c : kColumns) {
    if (file == c.File) {
      fromColumn = c.From;
      toColumn = c.To;
      return;
    }
  }
}

std::string GetValutaFirstDate(TRuntime& rt) {
  std::string name = "Valuta.Dbf";
  if (!FindReferenceFile(rt, name)) return {};
  TDBFFile* table = nullptr;
  if (!OpenReference(rt, name, table) || !table->GoToRecord(1)) return {};
  const std::string date = table->GetFieldText("Data");
  return date == "NOT_FOUND" ? std::string() : date;
}

void ChooseValutaTable(TRuntime& rt, const std::vector<std::string>& fields, const TRefKeys& values,
                       std::string& name) {
  const std::string firstDate = GetValutaFirstDate(rt);
  std::string keyDate;
  const std::size_t n = std::min(fields.size(), values.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (AnsiUpperCase(fields[i]) != "DATA") continue;
    keyDate = RefKeyValue(rt, values[i]);
    break;
  }
  if (IsValidDateText(firstDate) && IsValidDateText(keyDate) &&
      !CompareDateTexts(keyDate, firstDate, TDateOrder::GreaterOrEqual)) {
    name = "Valuta_arch.dbf";
    return;
  }
  name = "Valuta.dbf";
}

void FreeReferences(TRuntime& rt) {
  rt.RefCache.Free(rt.TempDir);
  rt.LookupCache.Clear();
}

}  // namespace ferian
