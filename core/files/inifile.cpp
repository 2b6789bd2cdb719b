#include "core/files/inifile.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

namespace {

// The value without one pair of enclosing quotes (double or single).
std::string_view UnquotedView(std::string_view value) {
  if (value.size() >= 2) {
    const char first = value.front();
    if ((first == '"' || first == '\'') && value.back() == first) return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string Unquote(std::string_view value) { return std::string(UnquotedView(value)); }

std::uint32_t Position(std::size_t n) { return static_cast<std::uint32_t>(n); }

}  // namespace

void TIniFile::Line::SetText(std::string text) {
  own = std::make_shared<const std::string>(std::move(text));
  raw = *own;
}

void TIniFile::Line::SetKey(std::string_view key) {
  keyAt = Position(key.empty() ? 0 : static_cast<std::size_t>(key.data() - raw.data()));
  keyLength = Position(key.size());
}

void TIniFile::Line::SetValue(std::string_view value) {
  valueAt = Position(value.empty() ? 0 : static_cast<std::size_t>(value.data() - raw.data()));
  valueLength = Position(value.size());
}

std::string_view TIniFile::EolText(Eol eol) {
  switch (eol) {
    case Eol::CrLf: return "\r\n";
    case Eol::Lf: return "\n";
    case Eol::Cr: return "\r";
    case Eol::None: break;
  }
  return {};
}

bool IsYes(std::string_view text) {
  const std::string up = UpperCase(text);
  return up == "1" || up == "Y" || up == "YES" || up == "TRUE";
}

TIniFile::TIniFile(std::string fileName, IniCodePage codePage)
    : fileName_(std::move(fileName)), codePage_(codePage) {
  Reload();
}

void TIniFile::Reload() {
  std::string bytes;
  loaded_ = !fileName_.empty() && ReadWholeFile(fileName_, bytes);
  if (!loaded_) bytes.clear();
  if (codePage_ == IniCodePage::Dos866) {
    text_ = std::make_shared<const std::string>(OemToAnsiText(bytes));
    fileText_ = std::make_shared<const std::string>(std::move(bytes));
  } else {
    // The lines view the file's text itself: it is kept once.
    text_ = std::make_shared<const std::string>(std::move(bytes));
    fileText_ = text_;
  }
  Parse();
}

void TIniFile::LoadFromText(std::string_view input) {
  text_ = std::make_shared<const std::string>(codePage_ == IniCodePage::Dos866 ? OemToAnsiText(input)
                                                                                 : std::string(input));
  // Set apart from what the file holds: a loaded text is written by UpdateFile.
  fileText_.reset();
  Parse();
}

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The text without blanks (control characters and spaces) at either end.
std::string_view Trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (e > b && IsBlank(s[e - 1])) --e;
  while (b < e && IsBlank(s[b])) ++b;
  return s.substr(b, e - b);
}

}  // namespace

void TIniFile::Parse() {
  lines_.clear();
  sections_.clear();
  sectionNames_.Reset(0);
  index_.stale = true;
  const std::string_view text = *text_;
  // One line per line end (CR LF, LF or CR), each line a view into the text
  // and its parts cut from it in the same walk. The line ends are found with
  // the C library's block search (memchr), not character by character: a
  // line ends at the next LF, or at the first CR before it.
  lines_.reserve(text.size() / 32 + 1);
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  const char* nextLf = nullptr;  // the first LF at or after p (end when none)
  int current = -1;
  while (p < end) {
    if (nextLf == nullptr || nextLf < p) {
      nextLf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (nextLf == nullptr) nextLf = end;
    }
    const char* eol = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(nextLf - p)));
    if (eol == nullptr) eol = nextLf;
    Line& line = lines_.emplace_back();
    line.raw = std::string_view(p, static_cast<std::size_t>(eol - p));
    if (eol == end) {
      p = end;
    } else if (*eol == '\r' && eol + 1 < end && eol[1] == '\n') {
      line.eol = Eol::CrLf;
      p = eol + 2;
    } else {
      line.eol = *eol == '\r' ? Eol::Cr : Eol::Lf;
      p = eol + 1;
    }
    const std::string_view raw = line.raw;
    const std::string_view trimmed = Trimmed(raw);
    if (!trimmed.empty() && trimmed.front() == '[') {
      const std::size_t close = trimmed.find(']');
      const std::string_view name =
          Trimmed(close == std::string_view::npos ? trimmed.substr(1) : trimmed.substr(1, close - 1));
      // A repeated section continues the first one of that name.
      current = FindSection(name);
      if (current < 0) current = AddSection(name);
      line.header = true;
    } else if (current >= 0 && !trimmed.empty() && trimmed.front() != ';') {
      // Keys before the first section are kept but belong to no section.
      const std::size_t eq = raw.find('=');
      if (eq != std::string_view::npos) {
        line.SetKey(Trimmed(raw.substr(0, eq)));
        line.SetValue(UnquotedView(Trimmed(raw.substr(eq + 1))));
      }
    }
    line.section = current;
  }
}

int TIniFile::FindSection(std::string_view name) const {
  const std::uint32_t found = sectionNames_.Find(
      TUpperCasedHash{}(name), [&](std::uint32_t known) { return TUpperCasedEqual{}(sections_[known], name); });
  return found == TFlatTable<>::kNone ? -1 : static_cast<int>(found);
}

// Only for a name FindSection did not find.
int TIniFile::AddSection(std::string_view name) {
  const auto number = static_cast<std::uint32_t>(sections_.size());
  sections_.emplace_back(name);
  bool added = false;
  sectionNames_.Insert(
      TUpperCasedHash{}(name), number, [&](std::uint32_t known) { return TUpperCasedEqual{}(sections_[known], name); },
      added);
  index_.stale = true;
  return static_cast<int>(number);
}

namespace {

std::size_t KeySlotHash(int section, std::string_view key) {
  return TUpperCasedHash{}(key) ^ (static_cast<std::size_t>(section) * 0x9E3779B97F4A7C15ULL);
}

}  // namespace

void TIniFile::BuildIndex() const {
  // The lines of each section counted first, then placed: one list for the
  // whole file instead of a growing list per section.
  index_.sectionStart.assign(sections_.size() + 1, 0);
  std::size_t keyLines = 0;
  for (const Line& l : lines_) {
    if (l.section < 0) continue;
    ++index_.sectionStart[static_cast<std::size_t>(l.section) + 1];
    if (l.HasKey()) ++keyLines;
  }
  for (std::size_t s = 1; s < index_.sectionStart.size(); ++s) index_.sectionStart[s] += index_.sectionStart[s - 1];
  index_.sectionLineList.resize(index_.sectionStart.back());
  std::vector<std::uint32_t> placed(index_.sectionStart.begin(), index_.sectionStart.end() - 1);
  index_.sameKeyNext.assign(lines_.size(), -1);
  index_.keyHead.assign(lines_.size(), 0);
  index_.keyLines.Reset(keyLines);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    if (l.section < 0) continue;
    index_.sectionLineList[placed[static_cast<std::size_t>(l.section)]++] = static_cast<std::uint32_t>(i);
    if (!l.HasKey()) continue;
    const std::string_view key = l.Key();
    bool added = false;
    const std::uint32_t first = index_.keyLines.Insert(
        KeySlotHash(l.section, key), static_cast<std::uint32_t>(i),
        [&](std::uint32_t known) {
          const Line& k = lines_[known];
          return k.section == l.section && TUpperCasedEqual{}(k.Key(), key);
        },
        added,
        [&](std::uint32_t known) {
          const Line& k = lines_[known];
          return KeySlotHash(k.section, k.Key());
        });
    index_.keyHead[i] = first;
    if (added) continue;
    // A key written twice: its lines chained in file order.
    std::size_t tail = first;
    while (index_.sameKeyNext[tail] >= 0) tail = static_cast<std::size_t>(index_.sameKeyNext[tail]);
    index_.sameKeyNext[tail] = static_cast<long>(i);
  }
  index_.stale = false;
}

std::span<const std::uint32_t> TIniFile::SectionLines(int section) const {
  RebuildIndex();
  const auto s = static_cast<std::size_t>(section);
  return std::span<const std::uint32_t>(index_.sectionLineList)
      .subspan(index_.sectionStart[s], index_.sectionStart[s + 1] - index_.sectionStart[s]);
}

std::size_t TIniFile::FirstLiveLineFrom(std::size_t head, std::size_t line) const {
  for (long k = static_cast<long>(head); k >= 0; k = index_.sameKeyNext[static_cast<std::size_t>(k)])
    if (!lines_[static_cast<std::size_t>(k)].erased) return static_cast<std::size_t>(k);
  return line;
}

long TIniFile::FirstKeyLine(int section, std::string_view key) const {
  if (section < 0) return -1;
  RebuildIndex();
  key = Trimmed(key);
  const std::uint32_t first = index_.keyLines.Find(KeySlotHash(section, key), [&](std::uint32_t known) {
    const Line& k = lines_[known];
    return k.section == section && TUpperCasedEqual{}(k.Key(), key);
  });
  return first == TFlatTable<std::uint32_t>::kNone ? -1 : static_cast<long>(first);
}

long TIniFile::FindLine(int section, std::string_view key) const {
  for (long i = FirstKeyLine(section, key); i >= 0; i = index_.sameKeyNext[static_cast<std::size_t>(i)])
    if (!lines_[static_cast<std::size_t>(i)].erased) return i;
  return -1;
}

long TIniFile::FindAnyLine(int section, std::string_view key) const { return FirstKeyLine(section, key); }

bool TIniFile::SectionHasLiveLines(int section) const {
  if (section < 0) return false;
  RebuildIndex();
  for (const std::size_t i : SectionLines(section))
    if (!lines_[i].erased) return true;
  return false;
}

// An erased section that is written again comes back where it was, with its
// header, comments and blank lines; its keys come back one by one as written.
void TIniFile::ReviveSection(int section) {
  RebuildIndex();
  for (const std::size_t i : SectionLines(section))
    if (!lines_[i].HasKey()) lines_[i].erased = false;
}

TIniFile::Eol TIniFile::DefaultEol() const {
  for (const Line& l : lines_)
    if (l.eol != Eol::None) return l.eol;
  return Eol::CrLf;
}

bool TIniFile::FindValue(std::string_view section, std::string_view key, std::string_view& value) const {
  return FindValueIn(FindSection(section), key, value);
}

bool TIniFile::FindValueIn(int section, std::string_view key, std::string_view& value) const {
  const long at = FindLine(section, key);
  if (at < 0) return false;
  value = lines_[static_cast<std::size_t>(at)].Value();
  return true;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  std::string_view value;
  return std::string(FindValue(section, key, value) ? value : def);
}

std::string TIniFile::ReadRawString(std::string_view section, std::string_view key, std::string_view def) const {
  const long at = FindLine(FindSection(section), key);
  if (at < 0) return std::string(def);
  const std::string_view raw = lines_[static_cast<std::size_t>(at)].raw;
  return Trim(raw.substr(raw.find('=') + 1));
}

long long TIniFile::ReadInteger(std::string_view section, std::string_view key, long long def) const {
  const long at = FindLine(FindSection(section), key);
  if (at < 0) return def;
  const std::string_view v = lines_[static_cast<std::size_t>(at)].Value();
  // Delphi reads "$1F" as hexadecimal as well.
  if (v.size() > 1 && v[0] == '$') {
    long long acc = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
      const char c = UpCaseChar(v[i]);
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return def;
      if (acc > (1LL << 58)) return def;
      acc = acc * 16 + d;
    }
    return acc;
  }
  return StrToIntDef(v, def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  const long long v = ReadInteger(section, key, def ? 1 : 0);
  return v != 0;
}

bool TIniFile::SectionExists(std::string_view section) const { return SectionHasLiveLines(FindSection(section)); }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindLine(FindSection(section), key) >= 0;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  const int s = FindSection(section);
  if (s < 0) return keys;
  RebuildIndex();
  for (const std::size_t i : SectionLines(s))
    if (!lines_[i].erased && lines_[i].HasKey()) keys.emplace_back(lines_[i].Key());
  return keys;
}

std::string TIniFile::KeyValueText(const Line& line) {
  std::string text(line.Key());
  text += '=';
  text += line.Value();
  return text;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> result;
  const int s = FindSection(section);
  if (s < 0) return result;
  RebuildIndex();
  for (const std::size_t i : SectionLines(s))
    if (!lines_[i].erased && lines_[i].HasKey()) result.push_back(KeyValueText(lines_[i]));
  return result;
}

std::vector<std::string> TIniFile::ReadSectionLines(std::string_view section) const {
  std::vector<std::string> result;
  const int s = FindSection(section);
  if (s < 0) return result;
  RebuildIndex();
  for (const std::size_t i : SectionLines(s)) {
    const Line& l = lines_[i];
    if (l.erased || l.header) continue;
    if (l.HasKey()) {
      result.push_back(KeyValueText(l));
      continue;
    }
    const std::string_view raw = TrimmedView(l.raw);
    if (!raw.empty() && raw.front() != ';') result.emplace_back(raw);
  }
  return result;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < sections_.size(); ++i)
    if (SectionHasLiveLines(static_cast<int>(i))) names.push_back(sections_[i]);
  return names;
}

namespace {

// The value as written: quoted when reading it back would otherwise change it
// (blanks at either end, or one pair of enclosing quotes of its own).
std::string StoredValue(std::string_view value) {
  const std::string v(value);
  if (Unquote(Trim(v)) == v) return v;
  return "\"" + v + "\"";
}

}  // namespace

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return WriteValue(section, key, std::string(value), StoredValue(value), false);
}

bool TIniFile::WriteRawString(std::string_view section, std::string_view key, std::string_view raw) {
  const std::string stored = Trim(raw);
  return WriteValue(section, key, Unquote(stored), stored, true);
}

bool TIniFile::WriteValue(std::string_view section, std::string_view key, const std::string& value,
                          const std::string& stored, bool rawWrite) {
  int s = FindSection(section);
  if (s < 0) {
    s = AddSection(section);
    if (!lines_.empty() && lines_.back().eol == Eol::None) lines_.back().eol = DefaultEol();
    Line header;
    header.SetText("[" + std::string(section) + "]");
    header.eol = DefaultEol();
    header.section = s;
    header.header = true;
    lines_.push_back(std::move(header));
    index_.stale = true;
  } else if (!SectionHasLiveLines(s)) {
    ReviveSection(s);
  }
  const std::string k = Trim(key);
  long at = FindLine(s, k);
  if (at < 0) at = FindAnyLine(s, k);  // a key erased in this run comes back in its place
  if (at >= 0) {
    Line& line = lines_[static_cast<std::size_t>(at)];
    const bool wasErased = line.erased;
    line.erased = false;
    const std::size_t eq = line.raw.find('=');
    // A plain write leaves a line of the same value as it is (its own quotes
    // included); a raw write also wants the same stored form.
    if (line.Value() == value && (!rawWrite || Trim(line.raw.substr(eq + 1)) == stored))
      return wasErased ? Flush() : true;
    // The key keeps its place: only what follows the "=" changes.
    std::string text(line.raw.substr(0, eq + 1));
    text += stored;
    line.SetText(std::move(text));
    SetStoredValue(line, eq + 1, value);
    return Flush();
  }
  // New keys go after the last live key (or the header) of the section,
  // before its trailing blank lines and comments.
  RebuildIndex();
  std::size_t insertAt = lines_.size();
  for (const std::size_t i : SectionLines(s)) {
    const Line& l = lines_[i];
    if (!l.erased && (l.header || l.HasKey())) insertAt = i + 1;
  }
  if (insertAt == lines_.size() && !lines_.empty() && lines_.back().eol == Eol::None) lines_.back().eol = DefaultEol();
  Line line;
  line.SetText(k + "=" + stored);
  line.eol = DefaultEol();
  line.section = s;
  line.SetKey(std::string_view(line.raw).substr(0, k.size()));
  SetStoredValue(line, k.size() + 1, value);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
  index_.stale = true;
  return Flush();
}

// The value a write stored from position at of the line on: the stored form
// is the value itself or the value in one pair of quotes.
void TIniFile::SetStoredValue(Line& line, std::size_t at, std::string_view value) {
  line.SetValue(UnquotedView(line.raw.substr(at)));
  assert(line.Value() == value);
  (void)value;
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
  return WriteString(section, key, IntToStr(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::EraseSection(std::string_view section) {
  const int s = FindSection(section);
  if (!SectionHasLiveLines(s)) return true;
  for (const std::size_t i : SectionLines(s)) lines_[i].erased = true;
  return Flush();
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  const long at = FindLine(FindSection(section), key);
  if (at < 0) return true;
  lines_[static_cast<std::size_t>(at)].erased = true;
  return Flush();
}

std::string TIniFile::Serialize() const {
  std::string out;
  for (const Line& l : lines_) {
    if (l.erased) continue;
    out += l.raw;
    out += EolText(l.eol);
  }
  return out;
}

bool TIniFile::Flush() {
  if (!writeThrough_) return true;
  return UpdateFile();
}

bool TIniFile::UpdateFile() {
  // The declaration program's own 866 files are only read.
  if (codePage_ == IniCodePage::Dos866 || fileName_.empty()) return false;
  std::string text = Serialize();
  // Nothing changed: the file stays as it is.
  if (fileText_ != nullptr && text == *fileText_ && (loaded_ || FileExists(fileName_))) return true;
  if (!WriteFileAtomic(fileName_, text)) return false;
  fileText_ = std::make_shared<const std::string>(std::move(text));
  loaded_ = true;
  return true;
}

}  // namespace ferian
