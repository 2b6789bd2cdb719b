// Document.ini of the declaration program: for every document kind, which
// boxes a customs procedure fills and which payments it charges. The file
// lies in the declaration program's folder and is written in DOS code page
// 866; the user may correct it in that program's Zrv.ini. The goods
// declaration reads boxes, payments and the two conditional-duty flags; the
// other kinds read only their boxes, with the same rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/files/inifile.h"

namespace ferian {

class TRuntime;

class TDocumentIni {
 public:
  // ZrvPath + "Document.ini" (the name found without regard to case); a
  // missing or unreadable file reads as empty.
  explicit TDocumentIni(const TRuntime& rt);
  // A named file (tests, other places).
  explicit TDocumentIni(std::string path);

  bool Loaded() const { return ini_.Loaded(); }
  // The value of a key, in Windows-1251, with a Latin look-alike letter typed
  // inside a Cyrillic word read as the Cyrillic letter; def when the
  // section or key is missing.
  std::string Read(std::string_view section, std::string_view key, std::string_view def) const;
  // Reads the key; while the value is def and the key is neither empty nor
  // floor, drops the key's last character and reads again. So QV_ИМ40 tries
  // QV_ИМ40, QV_ИМ4, QV_ИМ, QV_И, QV_ and QV. The first other value wins.
  std::string ReadShortened(std::string_view section, std::string_view key, std::string_view floor,
                            std::string_view def) const;

 private:
  TIniFile ini_;
};

// A value that begins with "!" names the boxes NOT to fill.
bool IsNotToFillList(std::string_view value);
// The boxes of allBoxes without those of a "!" list (blank-separated after
// the "!"): all boxes with their blanks removed, framed by commas, lose each
// named box; a word that is no box changes nothing. "!" alone gives all boxes.
std::string ComplementOfNotToFill(std::string_view allBoxes, std::string_view notToFill);

// The declaration program's Zrv.ini (rt.ZrvIniPath, code page 866) exists;
// its corrections are read only then.
bool ZrvIniExists(const TRuntime& rt);

// The boxes to fill that a procedure's list names: all boxes for an empty
// list, the complement of a "!" list against all boxes (logged), else the
// list as written.
std::string ResolveBoxList(TRuntime& rt, const std::string& value, const std::string& allBoxes);

// The boxes to fill as the procedure's list in Zrv.ini (the key of the
// kind's section, not shortened) corrects them, read and logged alike for
// every kind: the list is read as Document.ini's lists are (a Latin
// look-alike letter inside a Cyrillic word reads as the Cyrillic letter);
// the title, then "В Zrv.ini граф по режиму нет" for no list, else the list
// (a "!" list taken against all boxes of the kind) with the
// "Итого заполнямые графы : " line. Empty when there is no list: the boxes
// to fill stay.
std::optional<std::string> ZrvIniFillBoxes(TRuntime& rt, const TDocumentIni& zrvIni, std::string_view section,
                                           std::string_view key, const std::string& allBoxes);

}  // namespace ferian
