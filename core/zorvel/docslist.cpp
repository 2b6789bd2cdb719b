/*
 * Loads the document kinds to be checked, with their files, boxes and procedures, and keeps the
 * user's choice of boxes for each procedure. LoadDocKinds runs first and remembers the paths in
 * files_, which saving and reloading use later. Within a kind the boxes are read before the
 * procedures, because a procedure without a stored choice takes all boxes of the kind. Choices
 * stay in TRegim::Boxes in memory until SaveBoxSelections writes them to the user's settings file.
 */
#include "core/zorvel/docslist.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/text/listmatch.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/textview.h"
#include "core/zorvel/keptfiles.h"

namespace ferian {

namespace {

constexpr std::size_t kNameLimit = 80;
// The key of a kind's first procedure. For declarations for goods it is also the start of the
// other keys: code "40" gives "QV_40".
constexpr const char* kDefaultRegimeKey = "QV_";

std::string WithoutBlanks(std::string_view text) { return StringReplace(text, " ", ""); }

std::string ChkSection(std::string_view code) { return std::string(code) + ".CHK"; }

// The lines of section [GTD.Types] of ZrvInfo.Dat (DOS code page 866): the
// customs procedures of declarations for goods, "code=name|type".
std::vector<std::string> GtdTypeLines(const std::string& path) {
  std::string bytes;
  std::vector<std::string> result;
  // An unreadable file gives no lines, which leaves the GTD kind with its first procedure alone.
  if (!ReadWholeFile(path, bytes)) return result;
  const std::string text = OemToAnsiText(bytes);
  bool inSection = false;
  for (std::string line : SplitText(text, "\n")) {
    // The text is split at line feeds, so lines ending in CR LF still carry the CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inSection) {
      inSection = SameText(Trim(line), "[GTD.Types]");
      continue;
    }
    if (StartsStr("[", line)) break;
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    result.push_back(trimmed);
  }
  return result;
}

// The settings files kept for the program, by path as asked.
struct TKeptSettingsFiles {
  struct TKept {
    TFileStamp Stamp;
    std::shared_ptr<const TIniFile> File;
  };
  std::unordered_map<std::string, TKept> Files;
};

}  // namespace

std::shared_ptr<const TIniFile> KeptSettingsFile(TRuntime& rt, const std::string& path) {
  // A path asked for the first time gets an empty entry, whose null File forces the reading below.
  TKeptSettingsFiles::TKept& kept = rt.Service<TKeptSettingsFiles>().Files[path];
  // The stamp is taken before the file is read: a file written meanwhile is
  // read again at the next question.
  const TFileStamp stamp = TargetStampOf(path);
  if (!kept.File || !(kept.Stamp == stamp)) {
    // A new object replaces the old one instead of changing it, so callers still holding the
    // earlier pointer keep reading unchanged contents.
    kept.File = std::make_shared<const TIniFile>(path);
    kept.Stamp = stamp;
  }
  return kept.File;
}

long long VersionNumber(std::string_view version) {
  // The dots are dropped and the digits read as one number: "1.14.62" gives 11462. Text that is no
  // number gives 0.
  return StrToIntDef(StringReplace(Trim(version), ".", ""), 0);
}

int TDocInfo::IndexOfRegime(std::string_view key) const {
  for (std::size_t i = 0; i < Regimes.size(); ++i)
    if (SameText(Regimes[i].Key, key)) return static_cast<int>(i);
  return -1;
}

std::string TDocInfo::AllBoxes() const {
  std::string all;
  for (const TDocGr& box : Boxes) {
    if (!all.empty()) all += ',';
    all += box.Id;
  }
  return all;
}

bool LoadDocKinds(TRuntime& rt) {
  return rt.DocsList.LoadDocKinds(rt, {rt.ParvekDir, rt.UserErrFile, rt.ZrvPath}, rt.PrevAppVer);
}

bool TDocsList::LoadDocKinds(TRuntime& rt, const TDocKindFiles& files, std::string_view previousVersion) {
  files_ = files;
  // The old kinds go before the files are checked, so a failed load leaves the list empty.
  Kinds.clear();
  ResetKinds.clear();
  // Without a previous version nothing is erased. "1.12.4" counts as 1124, below both limits, and
  // gives "GTD,KUT"; "1.14.61" counts as 11461 and gives "KUT".
  if (!Trim(previousVersion).empty()) {
    const long long previous = VersionNumber(previousVersion);
    if (previous < 1125) ResetKinds = "GTD";
    if (previous < 11462) ResetKinds += ResetKinds.empty() ? "KUT" : ",KUT";
  }

  rt.WriteLog("Чтение проверяемых документов"_w);
  const std::string chkDocPath = ResolvePathCase(files.ParvekDir + "ChkDoc.ini");
  const std::string grafsPath = ResolvePathCase(files.ParvekDir + "DocGrafs.chk");
  if (!FileExists(chkDocPath)) {
    rt.messages->Show(TMsgKind::Error, "Ошибка! Файл настроек "_w + chkDocPath + " не найден."_w, TMsgResult::Ok);
    ResetKinds.clear();
    return false;
  }
  if (!FileExists(grafsPath)) {
    rt.messages->Show(TMsgKind::Error, "Ошибка! Файл описания полей "_w + grafsPath + " не найден."_w,
                      TMsgResult::Ok);
    ResetKinds.clear();
    return false;
  }

  // The shared pointer is held for the whole method, because the reference below points into its
  // object.
  const std::shared_ptr<const TIniFile> keptChkDoc = KeptSettingsFile(rt, chkDocPath);
  const TIniFile& chkDoc = *keptChkDoc;
  const TIniFile grafs(grafsPath);
  TIniFile user(files_.UserErrFile);
  XmlKinds = chkDoc.ReadString("XMLDOCS", "List", "GTD,DS1,DS2,DS3,DS4,OPN,KUT,TD1");
  rt.WriteLog("XMLDOCS " + XmlKinds);
  VornKinds = chkDoc.ReadString("VornDocs", "List", "");

  for (const std::string& key : chkDoc.ReadSection("Documents")) {
    if (key == "!") continue;
    rt.WriteLog("Читаем документ "_w + key);
    LogStartLine(rt);
    TDocInfo info = ReadDocKind(rt, key, chkDoc, grafs, user);
    // A kind without files or boxes is logged as an error and left out, and the loading goes on
    // with the next one.
    if (!info.Files.empty() && !info.Boxes.empty() && !info.Regimes.empty()) {
      Kinds.push_back(std::move(info));
      rt.WriteLog("ОК"_w);
    } else {
      rt.WriteLog("Ошибка"_w);
    }
    LogStopLine(rt);
  }
  // The erasure of old selections has been done; later readings keep them.
  ResetKinds.clear();

  if (Kinds.empty()) {
    rt.messages->Show(TMsgKind::Error, "Ошибка! В файле настроек нет описания документов."_w, TMsgResult::Ok);
    return false;
  }
  rt.WriteLog("");
  return true;
}

TDocInfo TDocsList::ReadDocKind(TRuntime& rt, std::string_view code, const TIniFile& chkDoc,
                                const TIniFile& grafs, TIniFile& user) {
  TDocInfo info;
  info.Code = AnsiUpperCase(code);
  info.FullName = chkDoc.ReadString("Documents", code, info.Code).substr(0, kNameLimit);
  info.ShortName = chkDoc.ReadString(info.Code, "ShortName", info.Code).substr(0, kNameLimit);
  // The numbering must have no gaps: with File1 and File3 present but no File2, the list ends
  // after File1.
  for (int n = 1;; ++n) {
    const std::string file = chkDoc.ReadString(info.Code, "File" + IntToStr(n), "");
    if (file.empty()) break;
    info.Files.push_back(file);
  }
  info.KeyF = Trim(chkDoc.ReadString(info.Code, "KeyF", "G071+G072+G073"));
  info.TovField = chkDoc.ReadString(info.Code, "TovField", "");
  info.ConvKey = IsYes(chkDoc.ReadString(info.Code, "ConvKey", "No"));
  info.ArmShowId = chkDoc.ReadString(info.Code, "ArmShowId", "");
  info.ArmShowF = chkDoc.ReadString(info.Code, "ArmShowF", info.ArmShowId);
  // The boxes must be there before the procedures are read, since ReadKindRegimes uses AllBoxes as
  // the default choice.
  ReadKindBoxes(rt, info, grafs);
  ReadKindRegimes(info, user);
  for (const std::string& item : SplitText(chkDoc.ReadString(info.Code, "AddDocs", ""), ",")) {
    const std::string kind = AnsiUpperCase(Trim(item));
    if (!kind.empty()) info.AddDocs.push_back(kind);
  }
  return info;
}

void TDocsList::ReadKindBoxes(TRuntime& rt, TDocInfo& info, const TIniFile& grafs) const {
  // The boxes in the order of the kind's .GRAFS section, each labelled by its
  // value there (every box listed there is named there, so the default label
  // never applies), in one walk over the section.
  using TKeyValues = std::vector<std::pair<std::string_view, std::string_view>>;
  // The pairs hold views, not copies, so grafs has to stay unchanged until the boxes are filled.
  const auto keyValues = [&grafs](const std::string& section) {
    TKeyValues found;
    grafs.ForEachValueIn(section, [&](std::string_view key, std::string_view value) { found.emplace_back(key, value); });
    return found;
  };
  std::string base = info.Code;
  TKeyValues labels = keyValues(base + ".GRAFS");
  if (labels.empty() && info.Code.size() >= 4) {
    // A variant of a kind ("DS1A") takes the boxes of its base kind.
    base = info.Code.substr(0, 3);
    labels = keyValues(base + ".GRAFS");
  }
  info.Boxes.clear();
  info.Boxes.reserve(labels.size());
  for (const auto& [id, label] : labels) info.Boxes.push_back(TDocGr{std::string(id), std::string(label), std::string()});
  // Their fields from .Gr2Flds, which lists the boxes in the same order as a
  // rule: each box takes the next key there when it is the box's, and is
  // looked up by its id otherwise.
  const std::string fieldsSection = base + ".Gr2Flds";
  const TKeyValues fields = keyValues(fieldsSection);
  // Moves on only when a key is taken. With boxes 1, 2, 7 and keys 1, 7, box 2 is looked up by its
  // id while key 7 waits for box 7. A key that belongs to no box holds the position, and the boxes
  // after it are found by id.
  std::size_t next = 0;
  for (TDocGr& box : info.Boxes) {
    if (next < fields.size() && TUpperCasedEqual{}(fields[next].first, box.Id))
      box.Fields = fields[next++].second;
    else if (!fields.empty())  // (without the section no box has fields)
      box.Fields = grafs.ReadString(fieldsSection, box.Id, "");
  }
  // This just tells the user; LoadDocKinds then drops the kind because it has no boxes.
  if (info.Code == "GTD" && info.Boxes.empty())
    rt.messages->Show(TMsgKind::Error, "Ошибка! Не описаны поля документа ГТД"_w, TMsgResult::Ok);
}

void TDocsList::ReadKindRegimes(TDocInfo& info, TIniFile& user) {
  const std::string all = info.AllBoxes();

  // The section has to be erased before the choices are read, so that the reads below fall back to
  // all boxes. In a reload ResetKinds is empty and nothing is erased.
  if (!ResetKinds.empty() && ListMatch(info.Code, ResetKinds, BlankCommaSemicolon()))
    user.EraseSection(ChkSection(info.Code));

  // Needed for reloads, where the kind still holds its earlier procedures.
  info.Regimes.clear();
  TRegim regim;
  regim.Name = info.Code == "GTD" ? "НЕИЗВЕСТНЫЙ"_w : "Default";
  regim.Key = kDefaultRegimeKey;
  regim.Boxes = WithoutBlanks(user.ReadString(ChkSection(info.Code), regim.Key, all));
  info.Regimes.push_back(std::move(regim));
  if (info.Code == "GTD") ReadGtdTypes(info, user);
}

void TDocsList::ReadGtdTypes(TDocInfo& info, const TIniFile& user) const {
  const std::string all = info.AllBoxes();
  for (const std::string& line : GtdTypeLines(ResolvePathCase(files_.ZrvPath + "ZrvInfo.Dat"))) {
    const std::size_t eq = line.find('=');
    // In a line without '=' eq is npos, so the whole line becomes the code, with an empty name and
    // type.
    const std::string code = Trim(line.substr(0, eq));
    const std::string rest = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    const std::vector<std::string> parts = SplitText(rest, "|");
    const std::string name = Trim(parts[0]);
    const std::string type = parts.size() > 1 ? Trim(parts[1]) : std::string();
    const std::string key = kDefaultRegimeKey + code;
    const int index = info.IndexOfRegime(key);
    // A repeated code adds its type to the procedure already there: "40=A|X" and then "40=B|Y"
    // give one procedure named A with the types "X|Y".
    if (index >= 0) {
      info.Regimes[static_cast<std::size_t>(index)].Types += "|" + type;
      continue;
    }
    TRegim regim;
    regim.Name = name;
    regim.Key = key;
    regim.Types = type;
    regim.Boxes = WithoutBlanks(user.ReadString(ChkSection(info.Code), key, all));
    info.Regimes.push_back(std::move(regim));
  }
}

int TDocsList::IndexOfDocKind(std::string_view code) const {
  for (std::size_t i = 0; i < Kinds.size(); ++i)
    if (AnsiSameText(Kinds[i].Code, code)) return static_cast<int>(i);
  return -1;
}

const TDocInfo* TDocsList::FindDocKind(std::string_view code) const {
  const int index = IndexOfDocKind(code);
  // The pointer leads into Kinds and must not be kept across another LoadDocKinds.
  return index < 0 ? nullptr : &Kinds[static_cast<std::size_t>(index)];
}

bool TDocsList::IsXmlDocKind(std::string_view code) const {
  // Being named in the XMLDOCS list is not enough: the kind must have been loaded too.
  return IndexOfDocKind(code) >= 0 && ListMatch(code, XmlKinds, BlankCommaSemicolon());
}

bool TDocsList::SaveBoxSelections() {
  TIniFile user(files_.UserErrFile);
  user.SetWriteThrough(false);
  for (const TDocInfo& info : Kinds) {
    // Erasing the section first removes the keys of procedures that the kind no longer has.
    user.EraseSection(ChkSection(info.Code));
    for (const TRegim& regim : info.Regimes) user.WriteString(ChkSection(info.Code), regim.Key, regim.Boxes);
  }
  return user.UpdateFile();
}

void TDocsList::ReloadBoxSelections() {
  TIniFile user(files_.UserErrFile);
  // Kinds and boxes stay as loaded; the procedures are rebuilt, so choices not yet saved are lost.
  for (TDocInfo& info : Kinds) ReadKindRegimes(info, user);
}

void TDocsList::UseDeclProgramFolder(std::string_view zrvPath) {
  // An empty ParvekDir means that no files have been set by a load, so there is nothing to reread.
  // The same folder again is ignored, which keeps unsaved choices.
  if (files_.ParvekDir.empty() || files_.ZrvPath == zrvPath) return;
  files_.ZrvPath = std::string(zrvPath);
  // The GTD procedures come from ZrvInfo.Dat in this folder, so they are read anew after the path
  // has changed.
  ReloadBoxSelections();
}

}  // namespace ferian
