#include "core/files/inifile.h"

#include "core/files/fileio.h"
#include "core/text/text.h"

namespace ferian {

namespace {

std::string Unquote(std::string value) {
  if (value.size() >= 2) {
    const char first = value.front();
    if ((first == '"' || first == '\'') && value.back() == first) return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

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
  LoadFromText(loaded_ ? bytes : std::string());
}

void TIniFile::LoadFromText(std::string_view input) {
  preamble_.clear();
  sections_.clear();
  std::string text = codePage_ == IniCodePage::Dos866 ? OemToAnsiText(input) : std::string(input);
  std::size_t pos = 0;
  Section* current = nullptr;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      const std::size_t close = trimmed.find(']');
      const std::string name =
          Trim(close == std::string::npos ? trimmed.substr(1) : trimmed.substr(1, close - 1));
      // A repeated section continues the first one of that name.
      current = FindSection(name);
      if (!current) {
        sections_.push_back(Section{name, {}});
        current = &sections_.back();
      }
      continue;
    }
    Line entry;
    const std::size_t eq = line.find('=');
    if (!trimmed.empty() && trimmed.front() != ';' && eq != std::string::npos) {
      entry.key = Trim(line.substr(0, eq));
      entry.value = Unquote(Trim(line.substr(eq + 1)));
    }
    entry.raw = line;
    if (entry.key.empty()) {
      if (current) current->lines.push_back(std::move(entry));
      else preamble_.push_back(line);
    } else if (current) {
      current->lines.push_back(std::move(entry));
    }
  }
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
  for (const auto& s : sections_)
    if (AnsiSameText(s.name, name)) return &s;
  return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
  for (auto& s : sections_)
    if (AnsiSameText(s.name, name)) return &s;
  return nullptr;
}

const TIniFile::Line* TIniFile::FindLine(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  const std::string k = Trim(key);
  for (const auto& l : s->lines)
    if (!l.key.empty() && AnsiSameText(l.key, k)) return &l;
  return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const Line* l = FindLine(section, key);
  return l ? l->value : std::string(def);
}

long long TIniFile::ReadInteger(std::string_view section, std::string_view key, long long def) const {
  const Line* l = FindLine(section, key);
  if (!l) return def;
  const std::string v = l->value;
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

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindLine(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty()) keys.push_back(l.key);
  return keys;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> lines;
  if (const Section* s = FindSection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty()) lines.push_back(l.key + "=" + l.value);
  return lines;
}

std::vector<std::string> TIniFile::ReadSectionLines(std::string_view section) const {
  std::vector<std::string> lines;
  if (const Section* s = FindSection(section))
    for (const auto& l : s->lines) {
      const std::string raw = Trim(l.raw);
      if (!l.key.empty())
        lines.push_back(l.key + "=" + l.value);
      else if (!raw.empty() && raw.front() != ';')
        lines.push_back(raw);
    }
  return lines;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{std::string(section), {}});
    s = &sections_.back();
  }
  const std::string k = Trim(key);
  Line* found = nullptr;
  for (auto& l : s->lines)
    if (!l.key.empty() && AnsiSameText(l.key, k)) {
      found = &l;
      break;
    }
  if (found) {
    found->value = std::string(value);
  } else {
    // New keys go after the last key of the section, before trailing blank lines.
    std::size_t at = s->lines.size();
    while (at > 0 && s->lines[at - 1].key.empty() && Trim(s->lines[at - 1].raw).empty()) --at;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), Line{k, std::string(value), {}});
  }
  return Flush();
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
  return WriteString(section, key, IntToStr(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::EraseSection(std::string_view section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it)
    if (AnsiSameText(it->name, section)) {
      sections_.erase(it);
      return Flush();
    }
  return true;
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = FindSection(section);
  if (!s) return true;
  const std::string k = Trim(key);
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
    if (!it->key.empty() && AnsiSameText(it->key, k)) {
      s->lines.erase(it);
      return Flush();
    }
  return true;
}

std::string TIniFile::Serialize() const {
  std::string out;
  for (const auto& l : preamble_) out += l + "\r\n";
  for (const auto& s : sections_) {
    out += "[" + s.name + "]\r\n";
    for (const auto& l : s.lines) {
      if (l.key.empty()) out += l.raw + "\r\n";
      else out += l.key + "=" + l.value + "\r\n";
    }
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
  return WriteFileAtomic(fileName_, Serialize());
}

}  // namespace ferian
