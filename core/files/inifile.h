// Settings files in INI form, with the behaviour the system relies on:
// sections and keys found without regard to case, the file's order kept,
// values trimmed and stripped of one pair of enclosing quotes. A rewrite keeps
// every line it did not change byte for byte (quotes, comments, lines before
// the first section, order and line ends: CR LF, LF or CR alone), and the file
// is rewritten only when its text really changed. Every write goes through to
// the file at once (a new file renamed over the old one), as the
// profile-string API does.
//
// Texts are Windows-1251. A file in DOS code page 866 (the declaration
// program's own settings) is converted when read and is never written back.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text/flattable.h"
#include "core/text/textview.h"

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
  // The value ReadString gives, as a view into the file's lines: no text is
  // formed for the question. False when the section or the key is missing.
  // The view holds until the file is written, reloaded or loaded from a text.
  bool FindValue(std::string_view section, std::string_view key, std::string_view& value) const;
  // The same in a section found before by its number: a run of questions to
  // one section finds the section once.
  bool FindValueIn(int section, std::string_view key, std::string_view& value) const;
  // The number of a section (found without regard to case), -1 when the file
  // has none. Numbers hold until the file is reloaded or loaded from a text.
  int SectionNumber(std::string_view section) const { return FindSection(section); }
  // The value as the file writes it: trimmed, its enclosing quotes kept
  // (a structure file's quoted text lines and its quoted defaults need them).
  std::string ReadRawString(std::string_view section, std::string_view key, std::string_view def) const;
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
  // Writes the value as given, quotes and all (what ReadRawString gave);
  // ReadString then gives it without its enclosing quotes.
  bool WriteRawString(std::string_view section, std::string_view key, std::string_view raw);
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
  // Every live key of every section with its value, sections in file order
  // and keys in file order within theirs; a repeated key once more for each
  // later line, with the value of its first line (as ReadSections,
  // ReadSection and ReadString give them, without a search per key).
  template <class TVisit>
  void ForEachValue(TVisit&& visit) const {
    for (std::size_t s = 0; s < sections_.size(); ++s)
      for (const std::uint32_t i : SectionLines(static_cast<int>(s))) {
        const Line& l = lines_[i];
        if (l.erased || !l.HasKey()) continue;
        visit(std::string_view(sections_[s]), l.Key(), lines_[FirstLiveLineOfKey(i)].Value());
      }
  }
  // Every live key of one section with its value, in file order: the keys
  // ReadSection gives, each with the value ReadString gives for it (a
  // repeated key once more for each later line, with the value of its first
  // line), in one walk over the section's lines.
  template <class TVisit>
  void ForEachValueIn(std::string_view section, TVisit&& visit) const {
    const int s = FindSection(section);
    if (s < 0) return;
    for (const std::uint32_t i : SectionLines(s)) {
      const Line& l = lines_[i];
      if (l.erased || !l.HasKey()) continue;
      visit(l.Key(), lines_[FirstLiveLineOfKey(i)].Value());
    }
  }

 private:
  // One line of the file as it was read (or written), with its own line end.
  // A line is written back byte for byte unless a write changed its value.
  // A line as read is a view into the file's text, kept once for the whole
  // file; a line a write made or changed holds its own text. Its key and
  // value are parts of its text (a value is trimmed and stripped of one pair
  // of quotes, so it always is), kept as positions.
  enum class Eol : std::uint8_t { None, CrLf, Lf, Cr };
  struct Line {
    std::string_view raw;  // the line's text without its line end
    std::shared_ptr<const std::string> own;  // the text of a written line (raw views it)
    std::uint32_t keyAt = 0, keyLength = 0;      // empty for headers, comments, blank and other lines
    std::uint32_t valueAt = 0, valueLength = 0;  // trimmed and unquoted, as read
    int section = -1;   // index into sections_, -1 before the first section
    Eol eol = Eol::None;  // CR LF, LF, CR or none (last line without one)
    bool header = false;
    bool erased = false;  // removed by EraseSection or DeleteKey

    std::string_view Key() const { return raw.substr(keyAt, keyLength); }
    std::string_view Value() const { return raw.substr(valueAt, valueLength); }
    bool HasKey() const { return keyLength != 0; }
    // The line's new text, held by the line itself.
    void SetText(std::string text);
    // Key and value as parts of the text.
    void SetKey(std::string_view key);
    void SetValue(std::string_view value);
  };
  static std::string_view EolText(Eol eol);
  // "key=value" of a key line.
  static std::string KeyValueText(const Line& line);
  // The value a write stored from position at of the line on.
  static void SetStoredValue(Line& line, std::size_t at, std::string_view value);

  // Writes a value: value is what ReadString gives, stored what the line holds.
  bool WriteValue(std::string_view section, std::string_view key, const std::string& value,
                  const std::string& stored, bool rawWrite);
  int FindSection(std::string_view name) const;
  int AddSection(std::string_view name);
  // The live key line, or -1.
  long FindLine(int section, std::string_view key) const;
  // The first line of the key, live or erased, or -1.
  long FindAnyLine(int section, std::string_view key) const;
  // The first live line of the key of a live key line (the line itself
  // unless the key was written before in its section).
  std::size_t FirstLiveLineOfKey(std::size_t line) const {
    const std::size_t head = index_.keyHead[line];
    return head == line ? line : FirstLiveLineFrom(head, line);
  }
  // The walk along the key's lines from its first one.
  std::size_t FirstLiveLineFrom(std::size_t head, std::size_t line) const;
  // The lines of a section in file order (the index rebuilt when stale).
  std::span<const std::uint32_t> SectionLines(int section) const;
  bool SectionHasLiveLines(int section) const;
  void ReviveSection(int section);
  void RebuildIndex() const {
    if (index_.stale) BuildIndex();
  }
  void BuildIndex() const;
  Eol DefaultEol() const;
  bool Flush();

  std::string fileName_;
  IniCodePage codePage_;
  bool loaded_ = false;
  bool writeThrough_ = true;
  std::vector<Line> lines_;
  std::vector<std::string> sections_;  // names; a repeated section continues the first
  TFlatTable<> sectionNames_;          // sections_ by name, found without regard to case
  // What the file holds now (as last read or written); none after a text
  // was loaded in place of the file, so that UpdateFile writes it. For a
  // Windows-1251 file as read, the same text the lines view.
  std::shared_ptr<const std::string> fileText_;
  std::shared_ptr<const std::string> text_;  // the text the lines as read view
  // Cuts text_ into lines.
  void Parse();
  // Lines of each section in file order, and the first line of each key of a
  // section found without regard to case: a settings file of a thousand keys
  // is read key by key without a walk per key. The keys are looked up in one
  // flat table of line numbers for the whole file (a key's text is its
  // line's own); a key's later lines follow from its first in file order.
  // Rebuilt after lines are inserted or the file is loaded.
  struct TIndex {
    // The lines of section s are sectionLineList[sectionStart[s]] up to
    // sectionLineList[sectionStart[s + 1]]: one list for the whole file.
    std::vector<std::uint32_t> sectionStart;
    std::vector<std::uint32_t> sectionLineList;
    TFlatTable<std::uint32_t> keyLines;   // the first line of each key of a section
    std::vector<long> sameKeyNext;        // per line: the next line of its key, or -1
    std::vector<std::uint32_t> keyHead;   // per key line: the first line of its key
    bool stale = true;
  };
  mutable TIndex index_;
  // The first line (live or erased) of the key in the section, or -1.
  long FirstKeyLine(int section, std::string_view key) const;
};

// The yes/no reading of a settings value: true exactly for "1", "Y", "YES"
// and "TRUE" (Latin letters compared upper-cased, no trimming).
bool IsYes(std::string_view text);

}  // namespace ferian
