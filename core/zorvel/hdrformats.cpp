#include "core/zorvel/hdrformats.h"

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

std::vector<std::string> ReadFormatTables(const std::string& formatsExp, std::string_view name,
                                          std::string_view prefix) {
  std::vector<std::string> tables;
  TIniFile ini(formatsExp, IniCodePage::Dos866);
  const std::vector<std::string> keys = ini.ReadSection(name);
  if (keys.empty()) return tables;
  std::string key = keys.front();
  if (!prefix.empty()) {
    const std::string p = AnsiUpperCase(prefix);
    for (const auto& k : keys)
      if (AnsiUpperCase(Copy(k, 1, static_cast<int>(p.size()))) == p) {
        key = k;
        break;
      }
  }
  std::string label;
  for (char c : key) {
    if (static_cast<unsigned char>(c) <= 0x2F) break;
    label += c;
  }
  std::string bytes;
  if (!ReadWholeFile(formatsExp, bytes)) return tables;
  bytes = OemToAnsiText(bytes);
  const std::string marker = "/" + AnsiUpperCase(label);
  bool inside = false;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = Trim(bytes.substr(start, end - start));
    start = end + 1;
    if (!inside) {
      inside = AnsiUpperCase(line) == marker;
      continue;
    }
    if (auto semi = line.find(';'); semi != std::string::npos) line = Trim(line.substr(0, semi));
    if (!line.empty() && line[0] == '/') break;
    for (const std::string& part : SplitText(line, " \t"))
      if (!part.empty() && part != "-") tables.push_back(part);
  }
  return tables;
}

bool LoadFormats(TRuntime& rt) {
  TARMFormats& f = rt.ArmFormats;
  f = TARMFormats{};
  f.Loaded = true;
  std::string exp = rt.ZrvPath + "Formats.exp";
  if (!FileExists(exp)) {
    const std::string found = FindNameInFolder(rt.ZrvPath, "Formats.exp");
    if (!found.empty()) exp = rt.ZrvPath + found;
  }
  if (rt.ZrvPath.empty() || !FileExists(exp)) {
    if (!rt.GtProtocolMode)
      ShowMessageBox(rt, "Ошибка! Файл описания форматов "_w + rt.ZrvPath +
                             "Formats.exp не найден.\n\rСтруктуры документов проверяться не будут."_w,
                     TMsgKind::Error);
    return false;
  }
  TIniFile chkDoc(rt.ParvekDir + "ChkDoc.ini");
  for (const std::string& name : chkDoc.ReadSection("Formats")) {
    TARMFormat format;
    format.Name = name;
    SplitCommaList(chkDoc.ReadString("Formats", name, ""), format.Kinds);
    for (auto& k : format.Kinds) k = AnsiUpperCase(Trim(k));
    format.Tables = ReadFormatTables(exp, name, chkDoc.ReadString("CurrentFormats", name, ""));
    if (!format.Kinds.empty() && !format.Tables.empty()) f.Formats.push_back(std::move(format));
  }
  if (f.Formats.empty()) {
    if (!rt.GtProtocolMode)
      ShowMessageBox(rt, "Ошибка в секции описания форматов.\n\rСтруктуры документов проверяться не будут."_w,
                     TMsgKind::Error);
    return false;
  }
  f.Usable = true;
  return true;
}

std::vector<std::string> FindFormatForKind(TRuntime& rt, std::string_view kind) {
  if (!rt.ArmFormats.Loaded) LoadFormats(rt);
  const std::string wanted = AnsiUpperCase(kind);
  for (const TARMFormat& format : rt.ArmFormats.Formats)
    for (const std::string& k : format.Kinds)
      if (k == wanted) {
        rt.WriteLog("Получение HDR-файлов: OK"_w);
        return format.Tables;
      }
  rt.WriteLog("Получение HDR-файлов: Ошибка нет HDR для "_w + std::string(kind));
  return {};
}

}  // namespace ferian
