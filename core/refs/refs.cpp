#include "core/refs/refs.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/refs/refhost.h"
#include "core/startup/runtime.h"
#include "core/text/filetree.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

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

 private:
  std::unordered_map<std::string, std::vector<std::string>> byName_;  // upper-cased file name
};

// The reference search of the run beside the names found (kept by the
// reference cache): the names that no folder holds, each with the last path
// formed, and the listings of the folder trees. Both hold while the
// locations stay the same; the run's state goes with the run.
struct TRefSearchState {
  TRefLocations Where;
  std::unordered_map<std::string, std::string> Missing;  // upper-cased name asked -> last path formed
  std::unordered_map<std::string, std::unique_ptr<TFolderTree>> Trees;  // top folder

  void Use(const TRefLocations& where) {
    if (where == Where) return;
    Missing.clear();
    Trees.clear();
    Where = where;
  }
  const TFolderTree& Tree(std::string_view top) {
    auto& slot = Trees[std::string(top)];
    if (!slot) slot = std::make_unique<TFolderTree>(top);
    return *slot;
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

bool SearchReferenceFile(const TRefLocations& where, const TDriveMap& drives, std::string& name,
                         bool tableInCheck, TRefSearchState* search) {
  bool found = tableInCheck;
  const std::string fileName = ExtractFileName(name);
  const std::string upperFile = AnsiUpperCase(fileName);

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
  const std::string zrvRef = ZrvRefFolder(where.ZrvPath);
  if (!zrvRef.empty() &&
      AnsiUpperCase(zrvRef) != AnsiUpperCase(IncludeTrailingPathDelimiter(where.RefDir))) {
    const std::string base = RefBaseName(fileName);
    const bool own = upperFile == "CURRENCY.DBF" || upperFile == "BEL_CURR.DBF" ||
                     ListMatch(base, where.ProfileRef, TCharSet(","), TMatchItems::All,
                               TMatchMasks::Allowed);
    if (own) {
      const std::string path = ExistingFileIn(zrvRef, fileName);
      if (!path.empty()) {
        name = path;
        found = true;
      }
    }
  }

  const std::string reLink = ReLinkOf(where.RefReLinks, RefBaseName(fileName));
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
  return SearchReferenceFile(where, drives, name, tableInCheck, nullptr);
}

bool FindReferenceFile(TRuntime& rt, std::string& name) {
  const TRefLocations where = RefLocationsOf(rt);
  // A table of the document under check is found as it is, yet the
  // declaration program's own copies and its redirections still apply to it.
  // Which tables are under check changes with the document: not cached.
  if (FindTableInCheck(rt, ExtractFileName(name))) {
    FindReferenceFileIn(where, rt.drives, name, true);
    return true;
  }
  std::string known;
  if (rt.RefCache.FindResolved(where, name, known)) {
    name = known;
    return true;
  }
  // A name not found is searched in the folders once per run as well.
  TRefSearchState& search = rt.State<TRefSearchState>();
  search.Use(where);
  const std::string asked = AnsiUpperCase(name);
  if (const auto it = search.Missing.find(asked); it != search.Missing.end()) {
    name = it->second;
    return false;
  }
  if (!SearchReferenceFile(where, rt.drives, name, false, &search)) {
    search.Missing[asked] = name;
    return false;
  }
  rt.RefCache.RememberResolved(where, asked, name);
  return true;
}

bool OpenReference(TRuntime& rt, const std::string& name, TDBFFile*& table) {
  table = FindTableInCheck(rt, ExtractFileName(name));
  if (table) return true;
  table = rt.RefCache.Find(name);
  if (table) return true;

  RefLog(rt, " Открываем справочник "_w, name);
  auto opened = std::make_unique<TDBFFile>(rt);
  rt.RefCache.CountOpen();
  if (!opened->OpenTable(name, false)) {
    RefLog(rt, " Ошибка открытия Файла "_w, name);
    return false;
  }
  RefLog(rt, " Файл "_w, name, " успешно открыт"_w);
  table = rt.RefCache.Add(name, std::move(opened));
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

void ChooseValutaTable(TRuntime& rt, const std::vector<std::string>& fields,
                       const std::vector<std::string>& values, std::string& name) {
  const std::string firstDate = GetValutaFirstDate(rt);
  std::string keyDate;
  const std::size_t n = std::min(fields.size(), values.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (AnsiUpperCase(fields[i]) != "DATA") continue;
    keyDate = StartsStr("%%", values[i]) ? values[i].substr(2) : RefBoxValue(rt, values[i]);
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
