/*
 * Turns an XML document into DBF tables in a folder made for one run. ConvertXmlToDbf drives the
 * work: it copies structure tables into that folder, loads the XML, picks the mapping whose root
 * name equals the document's root, and has FillTablesFromXml append one record per matching block.
 * Mappings are line-based texts from "*.map" files; their table, field and element names are
 * upper-cased while parsed, so later lookups compare plain strings. The order of tables in a
 * mapping matters, because key values taken from a main table are copied into those after it. On
 * success the caller gets the folder and has to end its life with RemoveConvertedTables; on
 * failure the folder is removed here.
 */
#include "core/run/xmlconvert.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkstate.h"
#include "core/run/checkrun.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/startup/stopsignal.h"
#include "core/text/text.h"
#include "core/zorvel/hdrformats.h"

namespace ferian {

namespace {

// Both slashes separate and blank parts are dropped, so "\a\\b/" gives {"A", "B"}. A path of
// separators alone gives an empty list, which a TABLE line takes as the root and a FIELD line
// refuses.
std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  for (const std::string& part : SplitText(path, "\\/"))
    if (!Trim(part).empty()) parts.push_back(AnsiUpperCase(Trim(part)));
  return parts;
}

// Empty pieces are dropped, so a run of spaces and tabs counts as one separator and the number of
// words can be tested directly. It also means that no word, and so no path in a mapping, can
// contain a space.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  for (const std::string& word : SplitText(line, " \t"))
    if (!word.empty()) words.push_back(word);
  return words;
}

// The value of a field of a block, or of an element below it along the path
// (first occurrences); empty when the path leads nowhere.
std::string BlockValue(TDocument& doc, const TDataBlock* block, const std::vector<std::string>& path) {
  // The loop stops one name short, because the last name is the field and not a block. For {"A",
  // "B", "C"} it enters the first A, then its first B, and C is looked up as a field of B. A step
  // that finds nothing leaves block null, which ends the loop.
  for (std::size_t i = 0; block && i + 1 < path.size(); ++i) block = doc.FindBlock(block, path[i], 1);
  if (!block || !block->FieldBlock || path.empty()) return {};
  const int index = block->FieldBlock->IndexOf(path.back());
  // A name the block does not have and a field of type 'B' both give empty text, so the caller
  // cannot tell them from an empty element.
  if (index < 0 || block->FieldBlock->FieldType(index) == 'B') return {};
  return block->Value(index);
}

// The value in the form its field stores: an ISO date as DD.MM.YYYY, a
// number with a decimal comma turned into a point.
std::string FieldForm(const TFieldRec& field, std::string value) {
  value = Trim(value);
  if (field.Type == 'D') {
    // The length is tested before positions 4 and 7 are read. Whatever follows the tenth character
    // is dropped: "2024-03-05T10:00" becomes "05.03.2024". A date in another shape passes through
    // unchanged.
    if (value.size() >= 10 && value[4] == '-' && value[7] == '-')
      return value.substr(8, 2) + "." + value.substr(5, 2) + "." + value.substr(0, 4);
    return value;
  }
  if (field.Type == 'N' || field.Type == 'F') std::replace(value.begin(), value.end(), ',', '.');
  if (field.Type == 'L') {
    if (value == "TRUE" || value == "1") return "T";
    if (value == "FALSE" || value == "0") return "F";
  }
  return value;
}

// The occurrences of the path's last block, in document order, each with the
// occurrence number of the path's first block (the goods item).
void CollectBlocks(TDocument& doc, const TDataBlock* parent, const std::vector<std::string>& path, std::size_t depth,
                   int goodsNo, std::vector<std::pair<const TDataBlock*, int>>& found) {
  // The whole path has been walked, so parent is itself one of the blocks looked for.
  if (depth == path.size()) {
    found.emplace_back(parent, goodsNo);
    return;
  }
  // Only the first level's count is handed down; deeper levels pass goodsNo on unchanged. For the
  // path {"A", "B"}, a second A holding three B blocks gives three entries, all numbered 2.
  int occurrence = 0;
  for (const TDataBlock* block = doc.FindBlock(parent, path[depth], 1); block; block = block->Next) {
    ++occurrence;
    CollectBlocks(doc, block, path, depth + 1, depth == 0 ? occurrence : goodsNo, found);
  }
}

// An element's path below the root, as the mapping names it.
std::string ElementPath(const std::vector<std::string>& blockPath, const std::vector<std::string>& fieldPath) {
  // A separator is added only once something stands before it, so an empty blockPath leaves no
  // leading backslash: {} and {"A", "B"} give "A\B".
  std::string path;
  for (const std::vector<std::string>* part : {&blockPath, &fieldPath})
    for (const std::string& name : *part) path += (path.empty() ? "" : "\\") + name;
  return path;
}

void ShowConversionError(TRuntime& rt, const std::string& text) { ShowNoCheck(rt, text, TMsgKind::Error); }

// Deletes every table ("*.dbf", any case) of a folder and its sub-folders.
void DeleteTables(const std::string& folder) {
  std::error_code ec;
  // The error_code forms keep the walk from throwing: a folder that cannot be opened or read on
  // just ends it, with the remaining tables left in place.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_regular_file follows links, so a link to a file would pass it; the second test is what
    // leaves links alone.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string path = it->path().string();
    if (AnsiUpperCase(ExtractFileExt(path)) == ".DBF") DeleteOneFile(path);
  }
}

}  // namespace

// Only the argument is upper-cased, as the stored names already are. The result points into
// Tables, so it must not be kept across a change of that vector.
const TXmlTableMap* TXmlMapping::FindTable(std::string_view table) const {
  const std::string name = AnsiUpperCase(table);
  for (const TXmlTableMap& map : Tables)
    if (map.Table == name) return &map;
  return nullptr;
}

// A field with no FIELD line is read from an element of its own name, directly in the block. Where
// a field is mapped twice, the first line counts.
std::vector<std::string> TXmlMapping::PathOf(const TXmlTableMap& table, std::string_view field) const {
  const std::string name = AnsiUpperCase(field);
  for (const auto& [mapped, path] : table.Fields)
    if (mapped == name) return path;
  return {name};
}

// Keyword and word count together choose the branch, so a known keyword with a wrong number of
// words ends as an unknown line. The first bad line stops the parse; mapping then holds only what
// was read before it and must be dropped by the caller.
bool ParseXmlMapping(std::string_view text, TXmlMapping& mapping, std::string& error) {
  mapping = {};
  int lineNo = 0;
  for (const std::string& raw : SplitText(text, "\n")) {
    ++lineNo;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::vector<std::string> words = Words(line);
    const std::string keyword = AnsiUpperCase(words[0]);
    // Always returns false, so a branch can set the error and leave in one statement. Blank and
    // comment lines are counted too, so the number matches the line in the file.
    const auto fail = [&](const std::string& why) {
      error = "строка "_w + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (keyword == "ROOT" && words.size() == 2) {
      mapping.Root = AnsiUpperCase(words[1]);
    } else if (keyword == "SCHEMA" && words.size() == 2) {
      if (!IsNameInsideFolder(words[1])) return fail("schema outside the folder");
      mapping.Schema = words[1];
    } else if (keyword == "TABLE" && words.size() >= 2 && words.size() <= 5) {
      TXmlTableMap table;
      table.Table = AnsiUpperCase(words[1]);
      std::size_t at = 2;
      // The forms accepted are "TABLE t", "TABLE t path" and "TABLE t path GOODS field". The word
      // GOODS is taken as the keyword even in the path's place, so a block of that name has to be
      // written with a separator, as "\GOODS".
      if (at < words.size() && AnsiUpperCase(words[at]) != "GOODS") table.BlockPath = PathParts(words[at++]);
      if (at < words.size()) {
        // GOODS must be followed by exactly one word: in a five-word line at is 3 here, and 3 + 2
        // equals 5. "TABLE t GOODS field" also passes this test, but is refused below because it
        // has no block to number.
        if (AnsiUpperCase(words[at]) != "GOODS" || at + 2 != words.size()) return fail("table line");
        table.GoodsField = AnsiUpperCase(words[at + 1]);
        if (table.BlockPath.empty()) return fail("goods number without a block");
      }
      if (mapping.FindTable(table.Table)) return fail("table " + words[1] + " twice");
      mapping.Tables.push_back(std::move(table));
    } else if (keyword == "FIELD" && words.size() == 4) {
      TXmlTableMap* table = nullptr;
      // The TABLE line must come before its FIELD lines. The pointer into Tables is used up within
      // this line's turn, before another table can be added and move the elements.
      for (TXmlTableMap& t : mapping.Tables)
        if (t.Table == AnsiUpperCase(words[1])) table = &t;
      if (!table) return fail("field of a table not described before");
      std::vector<std::string> path = PathParts(words[3]);
      if (path.empty()) return fail("empty field path");
      table->Fields.emplace_back(AnsiUpperCase(words[2]), std::move(path));
    } else {
      return fail("unknown line");
    }
  }
  // Tested only after the last line, because ROOT may stand anywhere in the text. These two errors
  // therefore carry no line number.
  if (mapping.Root.empty()) {
    error = "no root";
    return false;
  }
  if (mapping.Tables.empty()) {
    error = "no table";
    return false;
  }
  return true;
}

// A file that cannot be read or parsed adds a line to errors and is skipped, so one bad mapping
// does not disable the others. The order of the result matters where two mappings name the same
// root: the conversion takes the first.
std::vector<TXmlMapping> ReadXmlMappings(const std::string& folder, std::vector<std::string>& errors) {
  std::vector<TXmlMapping> mappings;
  for (const std::string& name : ListFiles(folder)) {
    if (AnsiUpperCase(ExtractFileExt(name)) != ".MAP") continue;
    std::string text, error;
    TXmlMapping mapping;
    if (!ReadWholeFile(folder + name, text)) {
      errors.push_back(name + ": не прочитан"_w);
      continue;
    }
    if (!ParseXmlMapping(text, mapping, error)) {
      errors.push_back(name + ": " + error);
      continue;
    }
    mappings.push_back(std::move(mapping));
  }
  return mappings;
}

std::string XmlMappingFolder(const TRuntime& rt) { return rt.ParvekDir + "xmlconv/"; }

// When this returns false, tables saved earlier in the loop stay filled on disk; the caller
// discards the whole folder.
bool FillTablesFromXml(TRuntime& rt, TDocument& doc, const TXmlMapping& mapping, const std::string& folder,
                       const std::string& keyFields, std::string& error) {
  const TDataBlock* root = doc.Root();
  if (!root) {
    error = "пустой документ"_w;
    return false;
  }
  std::vector<std::string> keys;
  for (const std::string& key : SplitText(keyFields, "+"))
    if (!Trim(key).empty()) keys.push_back(AnsiUpperCase(Trim(key)));
  std::map<std::string, std::string> keyValues;
  for (const TXmlTableMap& table : mapping.Tables) {
    // Nothing is added to the name, so a mapping must give the table with its extension. The
    // mapping's name is upper-cased while the copied file keeps its own case, hence the lookup
    // through ResolvePathCase.
    const std::string path = ResolvePathCase(folder + table.Table);
    TDBFFile dbf(rt);
    if (!FileExists(path) || !dbf.OpenTable(path, false)) {
      error = "нет таблицы "_w + table.Table;
      return false;
    }
    std::vector<std::pair<const TDataBlock*, int>> blocks;
    if (table.BlockPath.empty())
      blocks.emplace_back(root, 0);
    else
      CollectBlocks(doc, root, table.BlockPath, 0, 0, blocks);
    // Settled once per table, before any key is stored, so it holds for the table's whole fill. A
    // later root table gets the key copied in instead. If the first root table has none of the key
    // fields, keyValues stays empty and the next root table counts as main.
    const bool main = table.BlockPath.empty() && keyValues.empty();
    for (const auto& [block, goodsNo] : blocks) {
      if (!dbf.AppendRecord()) {
        error = "запись в "_w + table.Table;
        return false;
      }
      for (const TFieldRec& field : dbf.Fields()) {
        std::string value;
        std::string written;  // the element's text, for a value that does not fit
        // The order of the cases is a precedence: the goods number wins over a copied key, and a
        // copied key over the element of the same name in the block.
        const bool goodsNumber = !table.GoodsField.empty() && field.Name == table.GoodsField;
        if (goodsNumber) {
          value = std::to_string(goodsNo);
        } else if (!main && keyValues.count(field.Name)) {
          value = keyValues[field.Name];
          written = value;
        } else {
          written = Trim(BlockValue(doc, block, mapping.PathOf(table, field.Name)));
          value = FieldForm(field, written);
        }
        // A number the document leaves out stays blank (the record is
        // appended blank): written, it would read as 0, a value the document
        // never gave.
        if ((field.Type == 'N' || field.Type == 'F') && value.empty()) continue;
        // A number cut to its field's width would be checked as another
        // number: the document is refused instead. The tables keep the
        // structures of the declaration program's own.
        if ((field.Type == 'N' || field.Type == 'F') &&
            TDBFFile::FieldTextForm(field, value).size() > field.Length) {
          error = goodsNumber ? "номер "_w + value + " элемента "_w + ElementPath(table.BlockPath, {})
                              : "значение "_w + written + " элемента "_w +
                                    ElementPath(table.BlockPath, mapping.PathOf(table, field.Name));
          error += " не помещается в поле "_w + table.Table + "." + field.Name + " (" + field.Type + " " +
                   std::to_string(field.Length) +
                   (field.Decimals > 0 ? "." + std::to_string(field.Decimals) : std::string()) + ")";
          return false;
        }
        // Unlike a number, text that is too long is shortened and the loss logged: with Length 10,
        // a value of 14 bytes keeps its first 10.
        if (field.Type == 'C' && value.size() > field.Length) {
          rt.WriteLog("  Значение поля "_w + table.Table + "." + field.Name + " обрезано до "_w +
                      std::to_string(field.Length) + " символов"_w);
          value.resize(field.Length);
        }
        dbf.SetFieldText(field.Name, value);
      }
      // The key is read back from the record and not from the XML, so the other tables receive it
      // after the same conversion and cutting and can match the main record.
      if (main)
        for (const std::string& key : keys)
          if (dbf.HasField(key)) keyValues[key] = dbf.GetFieldText(key);
    }
    // Runs also for a table whose path matched no block; it is then saved with no record added.
    if (!dbf.SaveTable()) {
      error = "не записана таблица "_w + table.Table;
      return false;
    }
  }
  return true;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::string& XmlSchemaNotCheckedText() {
  static const std::string text = "При проверке по XSD схеме возникли ошиби, проверка не выполнена"_w;
  return text;
}

void RemoveConvertedTables(const std::string& tablesDir) {
  // An empty path means that no conversion left a folder. The stop registration is released only
  // after the removal, so a signal in between still finds the folder registered.
  if (tablesDir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(tablesDir, ec);
  ReleaseStopFolder(tablesDir);
}

bool ConvertXmlToDbf(TRuntime& rt, const std::string& xmlFile, std::string& tablesDir) {
  // Cleared before anything can fail, so a false return leaves it empty.
  tablesDir.clear();
  rt.WriteLog("");
  rt.WriteLog("Конвертация XML->DBF"_w);
  rt.WriteLog("");
  if (!FileExists(xmlFile)) {
    ShowConversionError(rt, "Файл "_w + xmlFile + " не найден"_w);
    rt.WriteLog("Отсутствует файл "_w + xmlFile);
    return false;
  }
  // The tables go to a folder of this run only: concurrent runs share the
  // work folder, and one run must not delete the tables another checks.
  const std::string work = IncludeTrailingPathDelimiter(rt.TempDir);
  std::string folder;
  if (ForceDirectories(work)) {
    // mkdtemp overwrites the six X's in place and creates the folder, which makes the name unique
    // among concurrent runs. The slash added afterwards is needed, since file names are later
    // appended to folder directly.
    std::string pattern = work + "xml.XXXXXX";
    if (mkdtemp(pattern.data())) folder = pattern + "/";
  }
  // A stop signal that ends the program before the folder's own removal
  // removes it all the same.
  if (!folder.empty()) RegisterStopFolder(folder);
  if (folder.empty()) {
    ShowConversionError(rt, "Невозможно создать временный каталог "_w + rt.TempDir);
    rt.WriteLog("Невозможно создать временный каталог "_w + rt.TempDir);
    return false;
  }
  // From here on the folder exists, so each failing return has to go through this to remove and
  // unregister it.
  const auto failed = [&] {
    RemoveConvertedTables(folder);
    return false;
  };
  rt.WriteLog("Очистка временной папки "_w + folder);
  DeleteTables(folder);

  // The structure tables of the declaration's and the inventory's formats,
  // each name once (one format may serve both kinds).
  std::vector<std::string> names;
  for (const std::string kind : {"GTD", "OPN"}) {
    const std::vector<std::string> tables = FindFormatForKind(rt, kind);
    if (tables.empty()) {
      ShowConversionError(rt, "Невозможно получить HDR-файлы для документа "_w + kind);
      rt.WriteLog("Получение Hdr файлов документа "_w + kind + ": Error");
      return failed();
    }
    rt.WriteLog("Получение Hdr файлов "_w + kind + ": Ok");
    for (const std::string& table : tables)
      if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return AnsiSameText(n, table); }))
        names.push_back(table);
  }
  rt.WriteLog("Создаем структуру:"_w);
  for (const std::string& name : names) {
    const std::string source = ResolvePathCase(rt.HdrDir + name);
    const std::string target = folder + ChangeFileExt(name, ".dbf");
    // The name is tested first, so one that leads out of the folder is neither looked up nor
    // copied.
    if (!IsNameInsideFolder(name) || !FileExists(source) || !CopyFileTo(source, target, false)) {
      ShowConversionError(rt, "Ошибка создания файла "_w + ChangeFileExt(name, ".dbf"));
      rt.WriteLog("  Ошибка создания файла "_w + ChangeFileExt(name, ".dbf"));
      return failed();
    }
    rt.WriteLog("  " + rt.HdrDir + name + " --> " + target + ": OK");
  }

  rt.WriteLog("Конвертация:"_w);
  rt.WriteLog("  Загрузили библиоткеку "_w + rt.WorkDir + "xmlconv.dll: Ok");
  // Set only while the file is being converted. The catch block and the code after the try both
  // clear it; a new return inside the try would have to do the same.
  rt.CheckState.CrashPhase = TCrashPhase::ConvertingFile;
  rt.CheckState.CrashObject = xmlFile;
  bool converted = false;
  std::string error;
  try {
    std::string text;
    TDocument doc(rt, "");
    std::vector<std::string> mappingErrors;
    // A faulty mapping is only logged here. It stops the conversion only if it was the one needed,
    // when the search by root finds nothing.
    const std::vector<TXmlMapping> mappings = ReadXmlMappings(XmlMappingFolder(rt), mappingErrors);
    for (const std::string& line : mappingErrors) rt.WriteLog("  " + line);
    if (!ReadWholeFile(xmlFile, text)) {
      error = "файл не прочитан"_w;
    } else if (!doc.LoadFromXml(std::move(text), xmlFile, false, false) || !doc.Root()) {
      error = "ошибка чтения XML"_w;
      // The place where the text breaks the rules of XML, when one is found.
      std::string place;
      // The text was moved into the document for loading, so the file is read again to find the
      // place. XmlFaultPlace may be unset, and the error then goes without one.
      if (rt.XmlFaultPlace && ReadWholeFile(xmlFile, text)) place = rt.XmlFaultPlace(text);
      if (!place.empty()) error += ", " + place;
    } else {
      const std::string root = AnsiUpperCase(doc.Root()->Alias);
      const auto mapping = std::find_if(mappings.begin(), mappings.end(),
                                        [&](const TXmlMapping& m) { return m.Root == root; });
      // An unknown document kind is no error: the key list is then empty, no key is copied between
      // tables, and each field comes from its mapped element or goods number.
      const TDocInfo* kind = rt.DocsList.FindDocKind(rt.DocKindName);
      if (mapping == mappings.end())
        error = "нет описания документа "_w + root;
      else
        converted = FillTablesFromXml(rt, doc, *mapping, folder, kind ? kind->KeyF : std::string(), error);
    }
  } catch (const std::exception&) {
    rt.CheckState.CrashPhase = TCrashPhase::None;
    rt.CheckState.CrashObject.clear();
    ShowConversionError(rt, "Ошибка при обращении к функции Xml2ArmTi"_w);
    rt.WriteLog("  Ошибка при обращении к функции Xml2ArmTi"_w);
    return failed();
  }
  rt.CheckState.CrashPhase = TCrashPhase::None;
  rt.CheckState.CrashObject.clear();
  if (!converted) {
    if (!error.empty()) rt.WriteLog("  " + error);
    rt.WriteLog("  Конвертация прошла с ошибками"_w);
    const std::string detail = error.empty() ? std::string() : ": " + error;
    // A batch run tells its caller why it checked nothing (its standard
    // error), with no box to wait on; the user at the window is told which
    // file, and where it breaks, in a box.
    if (rt.NotCheckedReason.empty()) rt.NotCheckedReason = "Конвертация прошла с ошибками"_w + detail;
    if (!rt.CommandLineMode)
      ShowMessageBox(rt, "Конвертация файла "_w + xmlFile + " прошла с ошибками"_w + detail, TMsgKind::Error);
    return failed();
  }
  rt.WriteLog("  Конвертация прошла успешно"_w);
  // Assigned only on success. The folder stays registered for removal on a stop signal until
  // RemoveConvertedTables releases it.
  tablesDir = folder;
  return true;
}

}  // namespace ferian
