#include "core/zorvel/hdrformats.h"

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/zorvel/keptfiles.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

namespace {

// Formats.exp read once: its raw bytes (empty with Read false when it cannot
// be read), its settings and its text as the tables are looked for in it.
struct TFormatsFile {
  bool Read = false;
  TIniFile Ini{std::string(), IniCodePage::Dos866};
  std::string Text;

  explicit TFormatsFile(const std::string& path) {
    std::string bytes;
    Read = ReadWholeFile(path, bytes);
    if (!Read) return;
    Ini.LoadFromText(bytes);
    Text = OemToAnsiText(bytes);
  }
};

std::vector<std::string> FormatTables(const TFormatsFile& file, std::string_view name, std::string_view prefix) {
  std::vector<std::string> tables;
  const TIniFile& ini = file.Ini;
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
  if (!file.Read) return tables;
  const std::string& bytes = file.Text;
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

}  // namespace

std::vector<std::string> ReadFormatTables(const std::string& formatsExp, std::string_view name,
                                          std::string_view prefix) {
  return FormatTables(TFormatsFile(formatsExp), name, prefix);
}

bool LoadFormats(TRuntime& rt, TFormatsMessage message) {
  TARMFormats& f = rt.ArmFormats;
  f = TARMFormats{};
  f.Loaded = true;
  f.Folder = rt.ZrvPath;
  const bool say = message == TFormatsMessage::Say && !rt.GtProtocolMode;
  std::string exp = rt.ZrvPath + "Formats.exp";
  if (!FileExists(exp)) {
    const std::string found = FindNameInFolder(rt.ZrvPath, "Formats.exp");
    if (!found.empty()) exp = rt.ZrvPath + found;
  }
  if (rt.ZrvPath.empty() || !FileExists(exp)) {
    if (say)
      ShowMessageBox(rt, "Ошибка! Файл описания форматов "_w + rt.ZrvPath +
                             "Formats.exp не найден.\n\rСтруктуры документов проверяться не будут."_w,
                     TMsgKind::Error);
    return false;
  }
  // The program's kind list, found as the document list finds it (any letter case).
  const std::shared_ptr<const TIniFile> kept = KeptSettingsFile(rt, ResolvePathCase(rt.ParvekDir + "ChkDoc.ini"));
  const TIniFile& chkDoc = *kept;
  const TFormatsFile formats(exp);
  for (const std::string& name : chkDoc.ReadSection("Formats")) {
    TARMFormat format;
    format.Name = name;
    SplitCommaList(chkDoc.ReadString("Formats", name, ""), format.Kinds);
    for (auto& k : format.Kinds) k = AnsiUpperCase(Trim(k));
    format.Tables = FormatTables(formats, name, chkDoc.ReadString("CurrentFormats", name, ""));
    if (!format.Kinds.empty() && !format.Tables.empty()) f.Formats.push_back(std::move(format));
  }
  if (f.Formats.empty()) {
    if (say)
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
