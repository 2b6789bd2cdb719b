#include "core/zorvel/errcatalog.h"

#include <charconv>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/text/samebytes.h"
#include "core/text/listmatch.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/textview.h"
#include "core/files/textfiles.h"

namespace ferian {

namespace {

constexpr std::string_view kErrText = "ErrText";
constexpr std::string_view kErrType = "ErrType";
constexpr std::string_view kUserErrText = "UserErrText";
constexpr std::string_view kUserErrType = "UserErrType";
constexpr std::string_view kMsgRefList = "MsgRefList";
constexpr std::string_view kUserErrPrefix = "UserErr.";


// A code list of the catalogue split once: a thousand codes are tested
// against it one by one (the answers of ListMatch with one match enough).
TWordList CodeList(std::string_view list) { return TWordList(list, BlankCommaSemicolon()); }

std::vector<std::string> CommaItems(std::string_view list) {
  std::vector<std::string> items;
  for (const std::string& part : SplitText(list, ",")) {
    std::string item = Trim(part);
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

bool HasItem(const std::vector<std::string>& items, std::string_view item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// Delphi's reading of a Boolean text: "0" false, any other integer true,
// "True"/"False" in any case; anything else is not a Boolean.
bool TryTextToBool(std::string_view text, bool& value) {
  const std::string t = Trim(text);
  long long n = 0;
  if (TryStrToInt(t, n)) {
    value = n != 0;
    return true;
  }
  if (SameText(t, "True")) {
    value = true;
    return true;
  }
  if (SameText(t, "False")) {
    value = false;
    return true;
  }
  return false;
}

}  // namespace

// ---- TUserErrList ----------------------------------------------------------------

const std::vector<TUserError>* TUserErrList::Find(std::string_view kind) const {
  for (const TKindErrors& k : kinds_)
    if (AnsiSameText(k.Kind, kind)) return &k.Errors;
  return nullptr;
}

std::vector<TUserError>* TUserErrList::Find(std::string_view kind) {
  for (TKindErrors& k : kinds_)
    if (AnsiSameText(k.Kind, kind)) return &k.Errors;
  return nullptr;
}

std::vector<TUserError>& TUserErrList::Ensure(std::string_view kind) {
  if (std::vector<TUserError>* found = Find(kind)) return *found;
  kinds_.push_back({std::string(kind), {}});
  return kinds_.back().Errors;
}

// ---- TFieldLabels -------------------------------------------------------------------

namespace {

// A coarse monotonic clock in milliseconds, read without a system call.
long long CoarseMilliseconds() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000LL + ts.tv_nsec / 1000000;
}

constexpr long long kPathLookEveryMs = 1000;

}  // namespace

TFieldLabels::TFieldLabels(const TFieldLabels& other)
    : labels_(other.labels_) {
  // The copy holds no descriptor: it reads the file again at its first question.
  fileName_.clear();
}

TFieldLabels& TFieldLabels::operator=(const TFieldLabels& other) {
  if (this == &other) return *this;
  CloseFile();
  watch_.Stop();
  labels_ = other.labels_;
  asked_[0].Known = asked_[1].Known = false;
  fileName_.clear();
  stamp_ = {};
  exists_ = false;
  return *this;
}

TFieldLabels::~TFieldLabels() { CloseFile(); }

void TFieldLabels::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TFieldLabels::Load(const std::string& fileName) {
  CloseFile();
  fileName_ = fileName;
  labels_.reset();
  asked_[0].Known = asked_[1].Known = false;
  stamp_ = {};
  exists_ = false;
  pathLookedAt_ = CoarseMilliseconds();
  // Watched before it is read: an edit while it is read is seen next time.
  const bool watched = watch_.Start(fileName);
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) CloseFile();
  if (fd_ < 0) {
    // Not readable as a file: no labels, and the path is looked at per question.
    stamp_ = TargetStampOf(fileName);
    exists_ = stamp_.Regular;
    if (!exists_) return;
  } else {
    exists_ = true;
    stamp_ = FileStampOf(st);
    // The watch tells of changes: nothing needs to be held.
    if (watched) CloseFile();
  }
  auto labels = std::make_shared<TIniFile>(fileName);
  // Its index is built now: a question only reads it.
  labels->ReadSections();
  labels_ = std::move(labels);
}

bool TFieldLabels::Refresh(const std::string& fileName) {
  if (fileName != fileName_) {
    Load(fileName);
    return exists_;
  }
  if (watch_.Active()) {
    // Nothing told of a change: the labels stand; once a second the path is
    // looked at (the same file, or still none, and no folder above it moved).
    if (!watch_.Changed()) {
      const long long now = CoarseMilliseconds();
      if (now - pathLookedAt_ < kPathLookEveryMs) return exists_;
      pathLookedAt_ = now;
      struct stat byPath {};
      const bool present = ::stat(fileName.c_str(), &byPath) == 0 && S_ISREG(byPath.st_mode);
      if (present == exists_ && (!present || (static_cast<unsigned long long>(byPath.st_ino) == stamp_.Inode &&
                                              static_cast<unsigned long long>(byPath.st_dev) == stamp_.Device)))
        return exists_;
    }
    Load(fileName);
    return exists_;
  }
  if (fd_ >= 0) {
    // The held file: rewritten in place (stamp or size), replaced or removed
    // (no link left); the path again once a second for a file moved away.
    struct stat st {};
    const bool same = ::fstat(fd_, &st) == 0 && st.st_nlink > 0 && FileStampOf(st) == stamp_;
    if (same && CoarseMilliseconds() - pathLookedAt_ < kPathLookEveryMs) return exists_;
    if (same) {
      struct stat byPath {};
      pathLookedAt_ = CoarseMilliseconds();
      if (::stat(fileName.c_str(), &byPath) == 0 && byPath.st_ino == st.st_ino && byPath.st_dev == st.st_dev)
        return exists_;
    }
    Load(fileName);
    return exists_;
  }
  if (TargetStampOf(fileName) != stamp_) Load(fileName);
  return exists_;
}

bool TFieldLabels::Lookup(std::size_t asked, std::string_view section, std::string_view key, std::string& value) {
  if (!labels_) return false;
  const std::string_view name = TrimmedView(section);
  TAskedSection& kept = asked_[asked];
  if (!kept.Known || kept.Name != name) {
    kept.Name.assign(name);
    kept.Number = labels_->SectionNumber(name);
    kept.Known = true;
  }
  if (kept.Number < 0) return false;
  // The entry is copied into the caller's text, whose room a run of
  // questions reuses.
  std::string_view found;
  if (!labels_->FindValueIn(kept.Number, key, found)) return false;
  value.assign(found);
  return true;
}

bool TFieldLabels::Find(const std::string& fileName, std::string_view section, std::string_view key,
                        std::string& value) {
  return Refresh(fileName) && Lookup(0, section, key, value);
}

bool TFieldLabels::Find(const std::string& fileName, std::string_view section, std::string_view otherSection,
                        std::string_view key, std::string& value) {
  return Refresh(fileName) && (Lookup(0, section, key, value) || Lookup(1, otherSection, key, value));
}

// ---- TErrorsStringList -----------------------------------------------------------

int TErrorsStringList::IndexOfCode(std::string_view code) const {
  // A code list changed since it was indexed answers for the codes it still holds where they were.
  const std::uint32_t found = codeIndex_.Find(TExactTextHash{}(code), [&](std::uint32_t known) {
    return known < Codes.size() && SameBytes(Codes[known], code);
  });
  return found == TFlatTable<>::kNone ? -1 : static_cast<int>(found);
}

int TErrorsStringList::IndexOfCode(int code) const {
  // The code's decimal text, formed on the stack.
  char digits[16];
  const auto [end, failed] = std::to_chars(digits, digits + sizeof digits, code);
  return IndexOfCode(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TErrorsStringList::ReindexCodes() {
  codeIndex_.Reset(Codes.size());
  // The first of two equal keys wins, as a search through the list finds it.
  for (std::size_t i = 0; i < Codes.size(); ++i) {
    bool added = false;
    codeIndex_.Insert(TExactTextHash{}(Codes[i]), static_cast<std::uint32_t>(i),
                      [&](std::uint32_t known) { return Codes[known] == Codes[i]; }, added);
  }
}

std::string TErrorsStringList::ReferenceTitle(std::string_view fileName) const {
  // Refers.dat names its files with their extension ("VALUTA.DBF") or
  // without it: a name is found in either form. The goods boxes ask for the
  // titles of their references item by item, so the names are indexed.
  const auto found = refIndex_.find(AnsiUpperCase(fileName));
  if (found == refIndex_.end()) return {};
  return found->second < refTitles_.size() ? refTitles_[found->second] : std::string();
}

void TErrorsStringList::IndexReference(std::size_t entry) {
  // An entry found by either key answers for it: the first entry in the
  // list's order holds, as a walk through the list finds it.
  const std::string& file = refFiles_[entry];
  refIndex_.try_emplace(file, entry);
  refIndex_.try_emplace(ExtractFileNameNoExt(file), entry);
}

void TErrorsStringList::AddReference(std::string file, std::string title) {
  // The title goes beside its file also after a list set with fewer titles.
  refTitles_.resize(refFiles_.size());
  refFiles_.push_back(std::move(file));
  refTitles_.push_back(std::move(title));
  IndexReference(refFiles_.size() - 1);
}

void TErrorsStringList::SetReferences(std::vector<std::string> files, std::vector<std::string> titles) {
  refFiles_ = std::move(files);
  refTitles_ = std::move(titles);
  refIndex_.clear();
  for (std::size_t i = 0; i < refFiles_.size(); ++i) IndexReference(i);
}

bool TErrorsStringList::RefMessagesOn(std::string_view refCode) const {
  for (std::size_t i = 0; i < RefCodes.size(); ++i)
    if (AnsiSameText(RefCodes[i], refCode)) return i < RefMsgFlags.size() && RefMsgFlags[i] == "1";
  return true;
}

std::string ErrorsChkPath(const TRuntime& rt) { return rt.ParvekDir + "Errors.Chk"; }
std::string FieldsChkPath(const TRuntime& rt) { return rt.ParvekDir + "Fields.Chk"; }
std::string RefChkPath(const TRuntime& rt) { return rt.ParvekDir + "Ref.Chk"; }

namespace {

// The maker's reference settings of Ref.Chk, which the user's stored changes
// are made against: the warning references (none when the file is missing)
// and the message flag of each information reference ("1" when the file is
// missing or does not name it).
struct TMakerRefs {
  std::string WarningRefs;
  std::vector<std::string> MsgFlags;  // parallel to the catalogue's reference codes
};

TMakerRefs MakerRefs(const TRuntime& rt) {
  TMakerRefs maker;
  const std::vector<std::string>& codes = rt.ErrorStrings.RefCodes;
  const std::string path = RefChkPath(rt);
  if (!FileExists(path)) {
    maker.MsgFlags.assign(codes.size(), "1");
    return maker;
  }
  const TIniFile refChk(path);
  maker.WarningRefs = ReadLongIniString(refChk, kErrType, "REFWarning", "");
  for (const std::string& code : codes) maker.MsgFlags.push_back(refChk.ReadString(kMsgRefList, code, "1"));
  return maker;
}

}  // namespace

// ---- reading -----------------------------------------------------------------

void ReadReferenceList(TRuntime& rt) {
  ReadReferenceTitles(rt);
  ReadInfoRefList(rt);
}

void ReadReferenceTitles(TRuntime& rt) {
  std::vector<std::string> files, titles;
  LogStartLine(rt);
  rt.WriteLog("Чтение файла справочников Refers.dat:"_w);
  std::string path = rt.RefDir + "Refers.dat";
  if (!FileExists(path)) {
    const std::string found = FindNameInFolder(rt.RefDir, "Refers.dat");
    if (!found.empty()) path = rt.RefDir + found;
  }
  std::string bytes;
  if (FileExists(path) && ReadWholeFile(path, bytes)) {
    // Line by line up to the closing "/" line; what follows it is not read.
    const std::string_view text = bytes;
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view raw = text.substr(start, end - start);
      start = end + 1;
      raw = raw.substr(0, raw.find(';'));
      const std::string line = OemToAnsiText(TrimmedView(raw));
      if (line.empty() || line[0] == '-' || line[0] == '^') continue;
      if (line[0] == '/') break;
      // Fields split at "/": the third the file, the fifth the title.
      std::string_view fields[5];
      std::size_t count = 0;
      for (std::string_view rest = line; count < 5; ++count) {
        const std::size_t slash = rest.find('/');
        fields[count] = rest.substr(0, slash);
        if (slash == std::string_view::npos) {
          ++count;
          break;
        }
        rest.remove_prefix(slash + 1);
      }
      const std::string file = count > 2 ? ExtractFileName(StringReplace(fields[2], "\\", "/")) : "";
      files.push_back(AnsiUpperCase(TrimmedView(file)));
      titles.emplace_back(count > 4 ? TrimmedView(fields[4]) : std::string_view());
    }
    rt.WriteLog("Всего: "_w + IntToStr(static_cast<long long>(files.size())) + " спарвчников"_w);
    rt.WriteLog("ОК"_w);
  } else {
    rt.WriteLog("Файл "_w + path + " не найден"_w);
  }
  LogStopLine(rt);
  // The list of this folder in place of any list read before.
  rt.ErrorStrings.SetReferences(std::move(files), std::move(titles));
}

void ReadInfoRefList(TRuntime& rt) {
  TErrorsStringList& cat = rt.ErrorStrings;
  LogStartLine(rt);
  rt.WriteLog("Чтение списка информационных справочников: "_w);
  const std::string path = RefChkPath(rt);
  if (FileExists(path)) {
    const TIniFile ini(path);
    cat.RefCodes.clear();
    cat.RefMsgFlags.clear();
    for (const std::string& key : ini.ReadSection(kMsgRefList)) {
      cat.RefCodes.push_back(key);
      cat.RefMsgFlags.push_back(ini.ReadString(kMsgRefList, key, "1"));
    }
    cat.WarningRefs = ReadLongIniString(ini, kErrType, "REFWarning", "");
    rt.WriteLog("ОК"_w);
  } else {
    rt.WriteLog("Ошибка, файл "_w + path + " не найден"_w);
  }
  LogStopLine(rt);
}

namespace {

// The maker's catalogue read once for the readers below; none when the file
// is missing.
std::unique_ptr<TIniFile> MakerCatalogue(const TRuntime& rt) {
  const std::string path = ErrorsChkPath(rt);
  return FileExists(path) ? std::make_unique<TIniFile>(path) : nullptr;
}

void ReadErrorTextsFrom(TRuntime& rt, const TIniFile* ini) {
  TErrorsStringList& cat = rt.ErrorStrings;
  LogStartLine(rt);
  rt.WriteLog("Чтение списка ошибок (Default): "_w);
  if (ini) {
    // One walk over the section gives its keys and values as ReadSection and
    // ReadString give them, without a search per code.
    cat.Codes.clear();
    cat.Templates.clear();
    ini->ForEachValueIn(kErrText, [&](std::string_view key, std::string_view value) {
      cat.Codes.emplace_back(key);
      cat.Templates.emplace_back(value);
    });
    cat.ReindexCodes();
    rt.WriteLog("ОК"_w);
  } else {
    rt.WriteLog("Ошибка, файл "_w + ErrorsChkPath(rt) + " не найден"_w);
  }
  LogStopLine(rt);
}

// The catalogue's codes split once for the level lists (as CodeList splits
// them) that mark them (MatchingItems: one mark per code).
TWordList CatalogueCodes(const TRuntime& rt) {
  return TWordList(rt.ErrorStrings.Codes, BlankCommaSemicolon());
}

void ReadErrorLevelsFrom(TRuntime& rt, const TIniFile* ini, const TWordList& codes) {
  TErrorsStringList& cat = rt.ErrorStrings;
  LogStartLine(rt);
  rt.WriteLog("Чтение уровни ошибок (Default): "_w);
  std::string warnings, notes, ed2, off;
  if (ini) {
    warnings = ReadLongIniString(*ini, kErrType, "Warnings", "");
    notes = ReadLongIniString(*ini, kErrType, "Note", "");
    ed2 = ReadLongIniString(*ini, kErrType, "ED2", "");
    off = ReadLongIniString(*ini, kErrType, "Off", "");
  } else {
    rt.WriteLog("Файл "_w + ErrorsChkPath(rt) + " не найден"_w);
  }
  rt.WriteLog("Обрабатываем типы и статус"_w);
  rt.WriteLog("Кол-во ошибок "_w + IntToStr(static_cast<long long>(cat.Codes.size())));
  cat.Levels.assign(cat.Codes.size(), "1");
  cat.Enabled.assign(cat.Codes.size(), "1");
  const std::vector<bool> warning = codes.MatchingItems(warnings), note = codes.MatchingItems(notes),
                          ed2Level = codes.MatchingItems(ed2), switchedOff = codes.MatchingItems(off);
  for (std::size_t i = 0; i < cat.Codes.size(); ++i) {
    if (warning[i])
      cat.Levels[i] = "2";
    else if (note[i])
      cat.Levels[i] = "3";
    else if (ed2Level[i])
      cat.Levels[i] = "4";
    if (switchedOff[i]) cat.Enabled[i] = "0";
  }
  LogStopLine(rt);
}

void ReadUserErrorLevelsFrom(TRuntime& rt, const TIniFile* maker) {
  TErrorsStringList& cat = rt.ErrorStrings;
  const TWordList codes = CatalogueCodes(rt);
  ReadErrorLevelsFrom(rt, maker, codes);
  LogStartLine(rt);
  rt.WriteLog("Чтение уровни ошибок (User): "_w);

  const TIniFile ini(rt.UserErrFile);
  const std::string errors = ReadLongIniString(ini, kUserErrType, "Errors", "");
  const std::string warnings = ReadLongIniString(ini, kUserErrType, "Warnings", "");
  const std::string notes = ReadLongIniString(ini, kUserErrType, "Note", "");
  const std::string ed2 = ReadLongIniString(ini, kUserErrType, "ED2", "");
  std::string off = ReadLongIniString(ini, kUserErrType, "Off", "Absent");
  if (off == "Absent") {
    // No list of the user's: the maker's switched-off codes stay off.
    std::vector<std::string> makerOff;
    for (std::size_t i = 0; i < cat.Codes.size(); ++i)
      if (cat.Enabled[i] == "0") makerOff.push_back(cat.Codes[i]);
    off = JoinText(makerOff, ",");
  }
  const std::string warningRefs = ReadLongIniString(ini, kUserErrType, "WarningRefs", "");
  const std::string refNoMsg = ReadLongIniString(ini, kUserErrType, "RefNoMsg", "");
  cat.SkipEd2Doc = ReadLongIniString(ini, kUserErrType, "SkipEd2Doc", "");
  cat.SkipEd2Chk = ReadLongIniString(ini, kUserErrType, "SkipEd2Chk", "");
  rt.WriteLog("OK");

  rt.WriteLog("Перенастраиваем в зав-ти от настроек пользователя"_w);
  const TWordList refNoMsgList = CodeList(refNoMsg);
  const std::vector<bool> error = codes.MatchingItems(errors), warning = codes.MatchingItems(warnings),
                          note = codes.MatchingItems(notes), ed2Level = codes.MatchingItems(ed2),
                          switchedOff = codes.MatchingItems(off);
  for (std::size_t i = 0; i < cat.Codes.size(); ++i) {
    if (error[i])
      cat.Levels[i] = "1";
    else if (warning[i])
      cat.Levels[i] = "2";
    else if (note[i])
      cat.Levels[i] = "3";
    else if (ed2Level[i])
      cat.Levels[i] = "4";
    cat.Enabled[i] = switchedOff[i] ? "0" : "1";
  }
  // The user's reference switches, like his warning-reference changes below,
  // apply to the maker's settings each time: read again after a cancelled
  // configuration, a reference switched off in the window and not saved is
  // on again, and one the user keeps off stays off.
  TMakerRefs makerRefs = MakerRefs(rt);
  cat.RefMsgFlags = std::move(makerRefs.MsgFlags);
  for (std::size_t i = 0; i < cat.RefCodes.size(); ++i)
    if (refNoMsgList.HasMatch(cat.RefCodes[i])) cat.RefMsgFlags[i] = "0";

  // The user's changes apply to the maker's list each time: read again after
  // a cancelled configuration, they must not add to a list they changed once.
  std::vector<std::string> refs = CommaItems(makerRefs.WarningRefs);
  for (const std::string& item : CommaItems(warningRefs)) {
    if (item[0] == '!') {
      // Only the reference of exactly that name leaves the list.
      const std::string name = Trim(item.substr(1));
      const auto it = std::find(refs.begin(), refs.end(), name);
      if (it != refs.end()) refs.erase(it);
    } else {
      refs.push_back(item);
    }
  }
  cat.WarningRefs = JoinText(refs, ",");
  rt.WriteLog("OK");
  LogStopLine(rt);
}

}  // namespace

void ReadErrorTexts(TRuntime& rt) { ReadErrorTextsFrom(rt, MakerCatalogue(rt).get()); }

void ReadErrorLevels(TRuntime& rt) { ReadErrorLevelsFrom(rt, MakerCatalogue(rt).get(), CatalogueCodes(rt)); }

void ReadUserErrorTexts(TRuntime& rt) {
  TErrorsStringList& cat = rt.ErrorStrings;
  // Without the maker's catalogue there is nothing the user could have changed.
  // The catalogue is read once for its texts and its levels.
  const std::unique_ptr<TIniFile> maker = MakerCatalogue(rt);
  if (!maker) return;
  ReadErrorTextsFrom(rt, maker.get());
  LogStartLine(rt);
  rt.WriteLog("Чтение списка ошибок (User): "_w);
  if (!rt.UserErrFile.empty() && FileExists(rt.UserErrFile)) {
    const TIniFile ini(rt.UserErrFile);
    for (std::size_t i = 0; i < cat.Codes.size(); ++i)
      cat.Templates[i] = ini.ReadString(kUserErrText, cat.Codes[i], cat.Templates[i]);
    rt.WriteLog("ОК"_w);
  }
  LogStopLine(rt);
  ReadUserErrorLevelsFrom(rt, maker.get());
}

void ReadUserErrorLevels(TRuntime& rt) { ReadUserErrorLevelsFrom(rt, MakerCatalogue(rt).get()); }

// ---- user criteria -------------------------------------------------------------

std::string UserErrorKey(const TUserError& err, int n) {
  return err.Table + "." + err.Field + "#" + IntToStr(n);
}

std::string UserErrorValue(const TUserError& err) {
  return err.Message + "|" + IntToStr(err.Level) + "|" + (err.Enabled ? "-1" : "0") + "|" + err.Condition;
}

bool ParseUserError(std::string_view key, std::string_view value, TUserError& err) {
  const std::size_t dot = key.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view field = key.substr(dot + 1);
  const std::size_t hash = field.rfind('#');
  if (hash != std::string_view::npos) field = field.substr(0, hash);

  const std::size_t p1 = value.find('|');
  if (p1 == std::string_view::npos) return false;
  const std::size_t p2 = value.find('|', p1 + 1);
  if (p2 == std::string_view::npos) return false;
  const std::size_t p3 = value.find('|', p2 + 1);
  if (p3 == std::string_view::npos) return false;

  long long level = 0;
  if (!TryStrToInt(Trim(value.substr(p1 + 1, p2 - p1 - 1)), level)) return false;
  bool enabled = true;
  if (!TryTextToBool(value.substr(p2 + 1, p3 - p2 - 1), enabled)) return false;

  err.Table = std::string(key.substr(0, dot));
  err.Field = std::string(field);
  err.Message = std::string(value.substr(0, p1));
  err.Level = static_cast<std::uint8_t>(std::clamp<long long>(level, 0, 4));
  err.Enabled = enabled;
  err.Condition = std::string(value.substr(p3 + 1));
  return true;
}

namespace {

// Whether a criterion's message and condition each hold a quote character
// only in pairs.
bool QuotesPaired(std::string_view key, std::string_view value, char quote) {
  TUserError err;
  if (!ParseUserError(key, value, err)) return false;
  return std::count(err.Message.begin(), err.Message.end(), quote) % 2 == 0 &&
         std::count(err.Condition.begin(), err.Condition.end(), quote) % 2 == 0;
}

// A criterion's value as the editor wrote it. The settings file takes one
// pair of enclosing quotes off a value, and puts them on only when a value
// needs them (its own enclosing quotes, blanks at an end); an older file
// holds a criterion as written, so a message in quotes and a condition ending
// in a quoted value ("x"|0|-1|DBR.G15A = "x") look enclosed too. Such a value
// is kept whole when its quotes pair up only with the enclosing ones kept.
std::string CriterionValue(const TIniFile& file, const std::string& section, const std::string& key) {
  std::string value = file.ReadString(section, key, "");
  const std::string stored = file.ReadRawString(section, key, "");
  if (stored == value || stored.size() < 2) return value;
  const bool writtenQuoted = Trim(value) != value || (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                                                      value.back() == value.front());
  if (writtenQuoted) return value;
  const char quote = stored.front();
  if (QuotesPaired(key, stored, quote) && !QuotesPaired(key, value, quote)) return stored;
  return value;
}

}  // namespace

bool ReadUserErrors(TRuntime& rt, const std::vector<std::string>& kindCodes,
                    std::unique_ptr<TIniFile> file) {
  if (!file) file = std::make_unique<TIniFile>(rt.UserErrFile);
  bool changed = false;
  for (const std::string& kind : kindCodes) {
    const std::string section = std::string(kUserErrPrefix) + kind;
    std::vector<TUserError> loaded;
    for (const std::string& key : file->ReadSection(section)) {
      const std::string value = CriterionValue(*file, section, key);
      if (value.empty()) continue;
      TUserError err;
      if (ParseUserError(key, value, err)) loaded.push_back(std::move(err));
    }
    if (loaded.empty()) continue;

    std::vector<TUserError>* existing = rt.UserErrList.Find(kind);
    if (!existing) {
      rt.UserErrList.Ensure(kind) = std::move(loaded);
      changed = true;
      continue;
    }
    for (TUserError& err : loaded) {
      auto same = std::find_if(existing->begin(), existing->end(), [&](const TUserError& old) {
        return old.Table == err.Table && old.Field == err.Field && old.Message == err.Message;
      });
      if (same == existing->end()) {
        existing->push_back(std::move(err));
        changed = true;
      } else if (same->Condition != err.Condition) {
        *same = std::move(err);
        changed = true;
      }
    }
  }
  return changed;
}

void WriteUserErrors(TRuntime& rt, const std::vector<std::string>& kindCodes, TIniFile& file) {
  for (const std::string& kind : kindCodes) {
    const std::string section = std::string(kUserErrPrefix) + kind;
    file.EraseSection(section);
    const std::vector<TUserError>* errors = rt.UserErrList.Find(kind);
    if (!errors) continue;
    for (const TUserError& err : *errors) {
      int n = 0;
      while (file.ValueExists(section, UserErrorKey(err, n))) ++n;
      file.WriteString(section, UserErrorKey(err, n), UserErrorValue(err));
    }
  }
}

bool SaveErrorSettings(TRuntime& rt, std::string_view warningRefs,
                       const std::vector<std::string>& kindCodes) {
  TErrorsStringList& cat = rt.ErrorStrings;
  if (rt.UserErrFile.empty()) return false;
  TIniFile user(rt.UserErrFile);
  // Every change goes to the file in one rewrite at the end.
  user.SetWriteThrough(false);
  TIniFile maker(ErrorsChkPath(rt));

  user.EraseSection(kUserErrText);
  for (std::size_t i = 0; i < cat.Codes.size(); ++i) {
    const std::string& code = cat.Codes[i];
    if (cat.Templates[i] != maker.ReadString(kErrText, code, ""))
      user.WriteString(kUserErrText, code, cat.Templates[i]);
  }

  const std::string makerWarnings = ReadLongIniString(maker, kErrType, "Warnings", "");
  const std::string makerNotes = ReadLongIniString(maker, kErrType, "Note", "");
  const std::string makerEd2 = ReadLongIniString(maker, kErrType, "ED2", "");
  const std::string makerRefWarning = MakerRefs(rt).WarningRefs;

  const TWordList makerWarningList = CodeList(makerWarnings), makerNoteList = CodeList(makerNotes),
                  makerEd2List = CodeList(makerEd2);
  std::vector<std::string> errors, warnings, notes, ed2, off;
  for (std::size_t i = 0; i < cat.Codes.size(); ++i) {
    const std::string& code = cat.Codes[i];
    const std::string& level = cat.Levels[i];
    if (level == "2") {
      if (!makerWarningList.HasMatch(code)) warnings.push_back(code);
    } else if (level == "3") {
      if (!makerNoteList.HasMatch(code)) notes.push_back(code);
    } else if (level == "4") {
      if (!makerEd2List.HasMatch(code)) ed2.push_back(code);
    } else if (makerWarningList.HasMatch(code) || makerNoteList.HasMatch(code) ||
               makerEd2List.HasMatch(code)) {
      errors.push_back(code);
    }
    if (cat.Enabled[i] == "0") off.push_back(code);
  }
  WriteLongIniString(user, kUserErrType, "Errors", JoinText(errors, ","));
  WriteLongIniString(user, kUserErrType, "Warnings", JoinText(warnings, ","));
  WriteLongIniString(user, kUserErrType, "Note", JoinText(notes, ","));
  WriteLongIniString(user, kUserErrType, "Ed2", JoinText(ed2, ","));
  WriteLongIniString(user, kUserErrType, "Off", JoinText(off, ","));

  std::vector<std::string> noMsg;
  for (std::size_t i = 0; i < cat.RefCodes.size(); ++i)
    if (i < cat.RefMsgFlags.size() && cat.RefMsgFlags[i] == "0") noMsg.push_back(cat.RefCodes[i]);
  WriteLongIniString(user, kUserErrType, "RefNoMsg", JoinText(noMsg, ","));

  const std::vector<std::string> wanted = CommaItems(warningRefs);
  const std::vector<std::string> makers = CommaItems(makerRefWarning);
  std::vector<std::string> changes;
  for (const std::string& item : wanted)
    if (!HasItem(makers, item)) changes.push_back(item);
  for (const std::string& item : makers)
    if (!HasItem(wanted, item)) changes.push_back("!" + item);
  cat.WarningRefs = JoinText(wanted, ",");
  WriteLongIniString(user, kUserErrType, "WarningRefs", JoinText(changes, ","));

  user.EraseSection(kErrType);
  WriteUserErrors(rt, kindCodes, user);
  // The user's folder may not exist yet on the first save.
  ForceDirectories(ExtractFilePath(rt.UserErrFile));
  return user.UpdateFile();
}

}  // namespace ferian
