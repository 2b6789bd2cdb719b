/*
 * Reads values from ini files in code page 866 and turns a list of boxes not to fill into the
 * boxes that remain. Read is the base of the other lookups. A value from Zrv.ini goes on through
 * ResolveBoxList, which calls ComplementOfNotToFill when the list starts with "!".
 */
#include "checklib/declaration/docini.h"

#include <vector>

#include "checklib/numbers/chartests.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

TDocumentIni::TDocumentIni(const TRuntime& rt)
    : ini_(rt.ZrvPath.empty() ? std::string() : ResolvePathCase(rt.ZrvPath + "Document.ini"),
           IniCodePage::Dos866) {}

TDocumentIni::TDocumentIni(std::string path) : ini_(std::move(path), IniCodePage::Dos866) {}

std::string TDocumentIni::Read(std::string_view section, std::string_view key, std::string_view def) const {
  // The reader converts the whole file from 866 when it loads it, so the
  // lookup of a Windows-1251 key sees the file's keys in the same code page.
  const std::string missing = "\x01";
  // The marker value separates a missing key, which gives def unchanged, from a key present with
  // an empty value, which gives an empty text.
  const std::string value = ini_.ReadString(section, key, missing);
  if (value == missing) return std::string(def);
  if (value.empty()) return value;
  return ReplaceLatinLookalikes(value, TLookalikeWords::OnlyMixed);
}

std::string TDocumentIni::ReadShortened(std::string_view section, std::string_view key,
                                        std::string_view floor, std::string_view def) const {
  std::string shortKey(key);
  std::string value = Read(section, shortKey, def);
  // Key "4000" with floor "40" is tried as "4000", "400" and "40", the floor included. A floor
  // that is no prefix of the key lets it shrink to an empty key. A value equal to def counts as
  // not found.
  while (value == def && !shortKey.empty() && shortKey != floor) {
    shortKey.pop_back();
    value = Read(section, shortKey, def);
  }
  return value;
}

bool IsNotToFillList(std::string_view value) { return !value.empty() && value.front() == '!'; }

std::string ComplementOfNotToFill(std::string_view allBoxes, std::string_view notToFill) {
  // The outer commas let each box be matched whole, so excluding "1" leaves "10" in place:
  // "1,2,10" with "!1" becomes "2,10".
  std::string framed = "," + StringReplace(allBoxes, " ", "") + ",";
  std::string_view rest = notToFill;
  if (!rest.empty() && rest.front() == '!') rest.remove_prefix(1);
  for (const std::string& part : SplitText(Trim(rest), " ")) {
    const std::string word = Trim(part);
    if (word.empty()) continue;
    const std::string item = "," + word + ",";
    // Every occurrence goes, each leaving the single comma between its neighbours.
    for (std::size_t at = framed.find(item); at != std::string::npos; at = framed.find(item, at))
      framed.replace(at, item.size(), ",");
  }
  return framed.size() < 2 ? std::string() : framed.substr(1, framed.size() - 2);
}

bool ZrvIniExists(const TRuntime& rt) { return !rt.ZrvIniPath.empty() && FileExists(rt.ZrvIniPath); }

std::string ResolveBoxList(TRuntime& rt, const std::string& value, const std::string& allBoxes) {
  if (value.empty()) return allBoxes;
  if (!IsNotToFillList(value)) return value;
  rt.WriteLog("   Указано не заполнять графы, изменяем"_w);
  return ComplementOfNotToFill(allBoxes, value);
}

std::optional<std::string> ZrvIniFillBoxes(TRuntime& rt, const TDocumentIni& zrvIni, std::string_view section,
                                           std::string_view key, const std::string& allBoxes) {
  rt.WriteLog("Корректируем заполняемые графы по Zrv.ini"_w);
  const std::string value = zrvIni.Read(section, key, "");
  // A missing key and an empty value both give nullopt. When every box is excluded, the result is
  // an empty text instead.
  if (value.empty()) {
    rt.WriteLog("В Zrv.ini граф по режиму нет"_w);
    return std::nullopt;
  }
  std::string boxes = ResolveBoxList(rt, value, allBoxes);
  rt.WriteLog("Итого заполнямые графы : "_w + boxes);
  return boxes;
}

}  // namespace ferian
