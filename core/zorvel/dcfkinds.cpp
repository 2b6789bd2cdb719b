/*
 * Registers document kinds from INI-form .dcf files, answers lookups on them, and chooses the
 * folder of the electronic-document formats. An accepted header adds one entry at the same
 * position of kinds_, exts_ and infos_; the three index maps hold that position, so FindDocKind
 * leads from a name, extension or root name to one record. ReadEdSettings has to run before
 * LoadDcfKinds, which reads the folder rt.EdDir last. Field lists are left out of this first
 * reading and loaded by GetDocKindFields.
 */
#include "core/zorvel/dcfkinds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/text/numdates.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"

namespace ferian {
namespace {

// The root element name of a kind from its key Prefix: "<ns:ESADout_CU xmlns=...>"
// gives "ESADOUT_CU".
std::string PrefixFromKey(std::string_view key, std::string_view kind) {
  if (key.empty()) return std::string(kind);
  std::string prefix(key);
  if (!prefix.empty() && prefix[0] == '<') prefix.erase(0, 1);
  // The blank is cut before the colon is sought, because attributes may hold colons too:
  // "ESADout_CU xmlns:x=..." becomes "ESADout_CU" and then has no colon left to cut at.
  const std::size_t blank = prefix.find(' ');
  if (blank != std::string::npos) prefix.erase(blank);
  const std::size_t colon = prefix.find(':');
  if (colon != std::string::npos) prefix.erase(0, colon + 1);
  return AnsiUpperCase(prefix);
}

// A path below the declaration program's folder, written with '\' as that
// program writes it, as an existing native path where the names differ in case.
std::string BelowFolder(TRuntime& rt, std::string_view folder, std::string_view relative) {
  // Leading separators are dropped because the folder already gets its trailing delimiter:
  // "\Data\a.dcf" is appended as "Data/a.dcf".
  std::string rel(relative);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
  return ResolvePathCase(rt.Native(IncludeTrailingPathDelimiter(folder) + rel));
}

}  // namespace

// ---- the registry ------------------------------------------------------------

void DocKindRegistry::ReadDcfFile(std::string_view path) {
  if (!FileExists(path)) return;
  TIniFile dcf{std::string(path)};
  for (const std::string& section : dcf.ReadSections()) {
    const std::string upperSection = AnsiUpperCase(section);
    if (upperSection.find(".HEADER") == std::string::npos) continue;
    // The kind is the text before the first dot, so "Gtd.Header" gives "GTD". A section named just
    // ".HEADER" gives an empty kind and is skipped below.
    const std::string kind = upperSection.substr(0, upperSection.find('.'));
    const std::string ext = AnsiUpperCase(dcf.ReadString(section, "DocFileExt", ""));
    const std::string prefix = PrefixFromKey(dcf.ReadString(section, "Prefix", ""), kind);
    // A kind already registered is skipped, so files read earlier take precedence over later ones.
    if (kind.empty() || ext.empty() || kindIndex_.count(kind) != 0) continue;

    TDCFDocInfo info;
    info.DcfFile = std::string(path);
    info.DocFileLabel = dcf.ReadString(section, "DocFileLabel", "");
    // Nothing has been registered at this point, so a kind without a signature can still be
    // described by a later section or file.
    if (info.DocFileLabel.empty()) continue;
    info.DocFileExt = ext;
    info.Prefix = prefix;
    info.ShortName = dcf.ReadString(section, "ShortName", "");
    // The names fall back in a chain: the short name to the root name, then the full name to the
    // short name. The order of these steps matters.
    if (info.ShortName.empty()) info.ShortName = prefix;
    info.FullName = dcf.ReadString(section, "FullName", "");
    if (info.FullName.empty()) info.FullName = info.ShortName;
    info.XmlType = dcf.ReadString(section, "XmlType", "");
    info.MainBlock = dcf.ReadString(section, "MainBlock", "");
    info.KeyField = dcf.ReadString(section, "KeyField", "");
    info.DateField = dcf.ReadString(section, "DateField", "");
    if (info.DateField.empty()) info.DateField = dcf.ReadString(section, "CDateField", "");

    // The index is taken before the push_back calls and so equals the position of the new entries.
    // The maps use emplace, which leaves an existing key alone: a second kind with the same
    // extension is registered, but the extension still leads to the first.
    const int index = static_cast<int>(kinds_.size());
    kinds_.push_back(kind);
    exts_.push_back(ext);
    infos_.push_back(std::move(info));
    kindIndex_.emplace(kind, index);
    extIndex_.emplace(ext, index);
    prefixIndex_.emplace(prefix, index);
  }
}

void DocKindRegistry::ReadDcfFolder(std::string_view folder) {
  if (folder.empty() || !DirectoryExists(folder)) return;
  const std::string dir = IncludeTrailingPathDelimiter(folder);
  // Name order, so that two files describing one kind always resolve alike.
  for (const std::string& name : ListFiles(dir)) {
    const std::string upper = AnsiUpperCase(name);
    // The test holds for whichever folder is read, so a zorvel.dcf in the format folder is passed
    // over as well.
    if (upper == "ZORVEL.DCF" || AnsiUpperCase(ExtractFileExt(name)) != ".DCF") continue;
    ReadDcfFile(dir + name);
  }
}

// The vectors and maps are emptied together, since the maps hold positions in the vectors.
void DocKindRegistry::FreeDocKinds() {
  kinds_.clear();
  exts_.clear();
  infos_.clear();
  kindIndex_.clear();
  extIndex_.clear();
  prefixIndex_.clear();
}

int DocKindRegistry::FindDocKind(std::string_view name) const {
  if (name.empty()) return -1;
  const std::string upper = AnsiUpperCase(name);
  if (auto it = extIndex_.find(upper); it != extIndex_.end()) return it->second;
  if (auto it = kindIndex_.find(upper); it != kindIndex_.end()) return it->second;
  // The stored root names are upper case while the name is passed as it came, so "ESADOUT_CU" can
  // match here and "ESADout_CU" cannot.
  if (auto it = prefixIndex_.find(std::string(name)); it != prefixIndex_.end()) return it->second;
  return -1;
}

std::string DocKindRegistry::GetDocKindName(std::string_view name) const {
  const int i = FindDocKind(name);
  return i < 0 ? std::string(name) : kinds_[static_cast<std::size_t>(i)];
}

std::string DocKindRegistry::GetDocKindXmlName(std::string_view name) const {
  const int i = FindDocKind(name);
  // An unknown name goes on unchanged and still passes the TD1 step below.
  std::string result = i < 0 ? std::string(name) : Info(i).Prefix;
  // The transit declaration's electronic form has its own root element.
  if (result == "TD1") result = "ESADOUT_CU";
  return result;
}

std::string DocKindRegistry::GetDocKindShortName(std::string_view name) const {
  const int i = FindDocKind(name);
  return i < 0 ? std::string(name) : Info(i).ShortName;
}

std::string DocKindRegistry::GetDocKindFullName(std::string_view name) const {
  const int i = FindDocKind(name);
  return i < 0 ? std::string(name) : Info(i).FullName;
}

std::string DocKindRegistry::GetDocKindFileExt(std::string_view name) const {
  const int i = FindDocKind(name);
  return i < 0 ? std::string(name) : Info(i).DocFileExt;
}

std::string DocKindRegistry::GetDocKindLabel(std::string_view name) const {
  const int i = FindDocKind(name);
  return i < 0 ? std::string("Nolabel") : Info(i).DocFileLabel;
}

std::string DocKindRegistry::GetDocKindKeyField(std::string_view name) const {
  const int i = FindDocKind(name);
  return i < 0 ? std::string() : Info(i).KeyField;
}

std::string DocKindRegistry::GetDocKindDateField(std::string_view name) const {
  const int i = FindDocKind(name);
  return i < 0 ? std::string() : Info(i).DateField;
}

std::string DocKindRegistry::GetDocKindMainBlock(std::string_view name) const {
  const int i = FindDocKind(name);
  return i < 0 ? std::string() : Info(i).MainBlock;
}

std::string DocKindRegistry::GetDocKindDcfFile(std::string_view name) const {
  const int i = FindDocKind(name);
  return i < 0 ? std::string() : Info(i).DcfFile;
}

const TDCFDocInfo* DocKindRegistry::GetDocKindFields(std::string_view name) {
  const int i = FindDocKind(name);
  if (i < 0) return nullptr;
  TDCFDocInfo& info = infos_[static_cast<std::size_t>(i)];
  // Once loaded, the lists are served from memory even if the file disappears. While they are not
  // loaded, a missing file gives nullptr and the next call tries again.
  if (!info.FieldsLoaded && FileExists(info.DcfFile)) {
    TIniFile dcf(info.DcfFile);
    const std::string section = std::string(name) + ".Fields";
    std::vector<std::string> names = dcf.ReadSection(section);
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
    info.FieldValues.clear();
    info.FieldValues.reserve(names.size());
    // The values are read after the sort, which keeps FieldValues[i] the description of
    // FieldNames[i].
    for (const std::string& field : names) info.FieldValues.push_back(dcf.ReadString(section, field, ""));
    info.FieldNames = std::move(names);
    info.FieldsLoaded = true;
  }
  // Without its file the kind has no field lists at all.
  return info.FieldsLoaded ? &info : nullptr;
}

// ---- the electronic-document formats -----------------------------------------

void ReadEdSettings(TRuntime& rt, std::string_view zrvPath) {
  rt.EdDir.clear();
  const std::string expFile = BelowFolder(rt, zrvPath, "ed.exp");
  TIniFile exp(expFile);
  rt.EdDir = exp.ReadString("ED." + rt.EdVersion, "Path", "");
  // A version without a Path in ed.exp is treated like "AUTO", so the search by date below takes
  // over.
  if (rt.EdDir.empty()) rt.EdVersion = "AUTO";

  if (rt.EdVersion == "AUTO") {
    // The newest version already in force.
    const TDateTime now = rt.clock.Now();
    // The flag, and not the start value of newest, tells whether a candidate exists, so the first
    // date in force is accepted whatever its value.
    bool found = false;
    TDateTime newest = 0;
    std::string newestSection;
    for (const std::string& section : exp.ReadSections()) {
      if (!SameText(Copy(section, 1, 3), "ED.")) continue;
      TDateTime date = 0;
      if (!TryDateTextToDate(exp.ReadString(section, "Date", ""), date)) continue;
      // Versions dated after now are not in force yet. Of two sections with the same date the one
      // read first stays.
      if (date > now || (found && date <= newest)) continue;
      found = true;
      newest = date;
      newestSection = section;
    }
    if (found) {
      rt.EdDir = exp.ReadString(newestSection, "Path", "");
      // Section "ED.5_22_0" gives the version "5_22_0".
      rt.EdVersion = newestSection.substr(newestSection.find('.') + 1);
    }
  }
  // Reached with no version in force, or when the chosen section has no Path. Version and folder
  // are replaced together so that they keep matching.
  if (rt.EdDir.empty() || rt.EdVersion == "AUTO") {
    rt.EdVersion = "5_22_0";
    rt.EdDir = "DATA\\ED\\5_22_0";
  }
  // Up to here EdDir is relative to the declaration program's folder. Now it becomes a native path
  // ending in a delimiter, which the next file name is appended to.
  rt.EdDir = IncludeTrailingPathDelimiter(BelowFolder(rt, zrvPath, rt.EdDir));

  TIniFile info(ResolvePathCase(rt.EdDir + "Edinfo.dat"));
  rt.EdGtdTypes = info.ReadString("SYSTEM", "GTDTyp", "10,21,23,31,40,51,53,60,70,77,78,90,91,93,94,96,00,80");
}

int GetEdVersionNumber(std::string_view edVersion) {
  std::string name(edVersion);
  int underscores = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '_') continue;
    // The text from the third underscore on is cut, so "5_22_0_1" counts as "5_22_0" and gives
    // 5220.
    if (++underscores == 3) {
      name.erase(i);
      break;
    }
  }
  name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
  long long number = 0;
  // The range is checked before the cast to int; a number that does not fit gives 0, like text
  // that is no number.
  if (!TryStrToInt(name, number) || number < INT32_MIN || number > INT32_MAX) return 0;
  return static_cast<int>(number);
}

void LoadDcfKinds(TRuntime& rt, std::string_view zrvPath) {
  rt.WriteLog("Обработка *.DCF файлов"_w);
  LogStartLine(rt);
  // The registry is emptied first, because with the old kinds still present a second load would
  // skip their new descriptions.
  rt.DocKinds.FreeDocKinds();
  // Reading zorvel.dcf first lets its descriptions win over those of the other files.
  rt.DocKinds.ReadDcfFile(BelowFolder(rt, zrvPath, "Data\\zorvel.dcf"));
  rt.DocKinds.ReadDcfFolder(BelowFolder(rt, zrvPath, "Data\\"));
  rt.DocKinds.ReadDcfFolder(rt.EdDir);
  rt.WriteLog(std::string("Найдено документов: "_w) + IntToStr(rt.DocKinds.Count()));
  LogStopLine(rt);
}

}  // namespace ferian
