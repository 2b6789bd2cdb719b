// Settings files in INI form, with the behaviour the system relies on:
// sections and keys found without regard to case, the file's order kept,
// values trimmed and stripped of one pair of enclosing quotes, comments (';')
// and unknown lines kept on rewrite. Every write goes through to the file at
// once (a new file renamed over the old one), as the profile-string API does.
//
// Texts are Windows-1251. A file in DOS code page 866 (the declaration
// program's own settings) is converted when read and is never written back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

enum class IniCodePage { Win1251, Dos866 };

class TIniFile {
 public:
  explicit TIniFile(std::string fileName, IniCodePage codePage = IniCodePage::Win1251);

  const std::string& FileName() const { return fileName_; }
  // False when the file did not exist or could not be read when loaded.
  bool Loaded() const { return loaded_; }
  // Re-reads the file from disk.
  void Reload();

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  long long ReadInteger(std::string_view section, std::string_view key, long long def) const;
  // Delphi's reading of a Boolean: "0" is false, any other number true, otherwise the default.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The keys of a section in file order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // "key=value" lines of a section in file order (values as read).
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  // Every line of a section but blank lines and comments, in file order:
  // "key=value" for a setting, the trimmed line for a line without "=".
  std::vector<std::string> ReadSectionLines(std::string_view section) const;
  // Every section name in file order.
  std::vector<std::string> ReadSections() const;

  // Writes return false when the file cannot be written; memory holds the
  // change either way, so reads in this run see it.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, long long value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);
  bool EraseSection(std::string_view section);
  bool DeleteKey(std::string_view section, std::string_view key);

  // With write-through off, changes stay in memory until UpdateFile.
  void SetWriteThrough(bool on) { writeThrough_ = on; }
  bool WriteThrough() const { return writeThrough_; }
  bool UpdateFile();

  // The file's text as it would be written.
  std::string Serialize() const;
  // Loads from a text instead of the file (tests, embedded defaults).
  void LoadFromText(std::string_view text);

 private:
  struct Line {
    std::string key;    // empty for comments and blank lines
    std::string value;  // unquoted, trimmed
    std::string raw;    // the original line for comments
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  const Line* FindLine(std::string_view section, std::string_view key) const;
  bool Flush();

  std::string fileName_;
  IniCodePage codePage_;
  bool loaded_ = false;
  bool writeThrough_ = true;
  std::vector<std::string> preamble_;  // lines before the first section
  std::vector<Section> sections_;
};

// The yes/no reading of a settings value: true exactly for "1", "Y", "YES"
// and "TRUE" (Latin letters compared upper-cased, no trimming).
bool IsYes(std::string_view text);

}  // namespace ferian
