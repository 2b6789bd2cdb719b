/*
 * Compares the field layout of a document's tables with reference tables opened from rt.HdrDir and
 * gathers the differences in doc.Errors. CheckDocStructure handles the document's own tables
 * first, then calls itself for each linked document; CheckTablesOf pairs every table with its
 * reference through OpenHdrTable and passes the pair to CheckTableStructure. A difference or an
 * absent reference turns the result false but does not end the run, so one pass reports them all.
 * The loops over linked documents, tables and fields poll for the user's stop, which leaves the
 * result as it stood: true after a stop means only that nothing was found so far.
 */
#include "core/run/structcheck.h"

#include <unordered_map>

#include "core/findings/checkdoc.h"
#include "core/dbf/dbf.h"
#include "core/zorvel/docslist.h"
#include "core/dbf/doctables.h"
#include "core/files/fileio.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

namespace {

std::string KindCode(const TCheckDoc& doc) { return doc.Kind ? doc.Kind->Code : doc.KindCode; }
std::string KindFullName(const TCheckDoc& doc) {
  // Without a Kind the short name stands in for the full one, as the document itself is asked only
  // for a code and a short name.
  return doc.Kind ? doc.Kind->FullName : doc.KindShortName;
}
std::string KindShortName(const TCheckDoc& doc) {
  return doc.Kind ? doc.Kind->ShortName : doc.KindShortName;
}

// The name of a table file for matching: upper case, cut before the first ".".
std::string BareName(std::string_view fileName) {
  // The cut is at the first dot, not the last: "dbr.old.dbf" gives "DBR", so it matches a list
  // entry "DBR.DBF".
  std::string name = AnsiUpperCase(fileName);
  if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

// The fields of a table by upper-cased name.
std::unordered_map<std::string, const TFieldRec*> FieldMap(const TDBFFile& table) {
  // The map points into the table's own field list, so it must not outlive the table. Of two
  // fields whose names differ only in case, emplace keeps the first.
  std::unordered_map<std::string, const TFieldRec*> map;
  for (const TFieldRec& f : table.Fields()) map.emplace(AnsiUpperCase(f.Name), &f);
  return map;
}

bool HasAsciiNamesOnly(const TDBFFile& table) {
  for (const TFieldRec& f : table.Fields())
    for (const char c : f.Name)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Finds the fields of one table by the names of another, without regard to
// case: through the table's own name index where every name is ASCII (its
// case rule is then the same), else through maps of upper-cased names.
class TFieldFinder {
 public:
  explicit TFieldFinder(const TDBFFile& table) : table_(table) {}
  // Must run before Find where a name may be non-ASCII; until then Find goes through the table's
  // own index.
  void Prepare(bool asciiOnly) {
    if (!asciiOnly) map_ = FieldMap(table_);
    mapped_ = !asciiOnly;
  }
  const TFieldRec* Find(std::string_view name) const {
    if (!mapped_) return table_.FindFieldRec(name);
    const auto it = map_.find(AnsiUpperCase(name));
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  const TDBFFile& table_;
  std::unordered_map<std::string, const TFieldRec*> map_;
  bool mapped_ = false;
};

}  // namespace

bool CheckDocStructure(TRuntime& rt, TCheckDoc& doc) {
  rt.WriteLog("");
  rt.WriteLog("---Проверка структуры "_w + KindCode(doc) + "---");
  SetCheckLabel1(rt, "Проверка структуры документа"_w);
  SetCheckLabel3(rt, "");
  SetCheckCancelable(rt, true);
  bool result = CheckDocTables(rt, doc);
  for (auto& linked : doc.Linked) {
    if (PollAbort(rt)) break;
    if (!CheckDocStructure(rt, *linked)) result = false;
  }
  return result;
}

bool CheckDocTables(TRuntime& rt, TCheckDoc& doc) { return CheckTablesOf(rt, doc, DocTables(doc)); }

bool CheckTablesOf(TRuntime& rt, TCheckDoc& doc, const std::vector<TDBFFile*>& tables) {
  bool result = true;
  SetCheckLabel2(rt, "Документ: "_w + KindFullName(doc));
  SetCheckTrayText(rt, "Проверка структуры "_w + KindShortName(doc));
  LogStartLine(rt);
  SetCheckGauge(rt, 0, static_cast<long long>(tables.size()), 0);
  int position = 0;
  for (TDBFFile* table : tables) {
    if (PollAbort(rt)) break;
    SetCheckPosition(rt, ++position);
    // An empty slot is passed over without an error, but its position is already counted, so the
    // gauge still ends at tables.size().
    if (!table) continue;
    std::unique_ptr<TDBFFile> reference = OpenHdrTable(rt, doc, table->FileName());
    if (reference) {
      if (!CheckTableStructure(rt, doc, *reference, *table)) result = false;
      reference->ClearTable();
    } else {
      // The empty field name marks an error of the whole table rather than of one field.
      doc.Errors.AddHdrError(table->FileName(), "",
                             "Отсутствует HDR файл для проверки "_w + table->FileName());
      result = false;
    }
  }
  LogStopLine(rt);
  return result;
}

std::unique_ptr<TDBFFile> OpenHdrTable(TRuntime& rt, const TCheckDoc& doc, std::string_view tablePath,
                                       bool showErrors) {
  const std::string wanted = BareName(ExtractFileName(tablePath));
  for (const std::string& entry : doc.FileNames) {
    const std::string upper = AnsiUpperCase(entry);
    if (BareName(upper) != wanted) continue;
    // Names of the declaration program's files are found without regard to case.
    std::string path = rt.HdrDir + upper;
    // The upper-case name is tried first and the folder searched only when it is absent. If the
    // search finds nothing either, path keeps the upper-case name and OpenTable is left to fail on
    // it.
    if (!FileExists(path)) {
      const std::string found = FindNameInFolder(rt.HdrDir, upper);
      if (!found.empty()) path = rt.HdrDir + found;
    }
    auto table = std::make_unique<TDBFFile>(rt);
    if (table->OpenTable(path, showErrors)) return table;
    return nullptr;  // no further entries are tried
  }
  return nullptr;
}

bool CheckTableStructure(TRuntime& rt, TCheckDoc& doc, const TDBFFile& reference,
                         const TDBFFile& table) {
  bool result = true;
  bool stopped = false;
  const auto record = [&](std::string_view field, const std::string& message) {
    doc.Errors.AddHdrError(table.FileName(), field, message);
    result = false;
  };
  TFieldFinder refFields(reference), docFields(table);
  // Names of each table are looked up in the other, so a single non-ASCII name in either one puts
  // both finders on maps and keeps one case rule in both directions.
  const bool asciiOnly = HasAsciiNamesOnly(reference) && HasAsciiNamesOnly(table);
  refFields.Prepare(asciiOnly);
  docFields.Prepare(asciiOnly);
  for (const TFieldRec& f : table.Fields()) {
    if (PollAbort(rt)) {
      stopped = true;
      break;
    }
    const TFieldRec* found = refFields.Find(f.Name);
    if (found == nullptr) {
      record(f.Name, "Лишнее поле. Не найдено в эталоне"_w);
      continue;
    }
    // With a reference of type N, length 10, decimals 2 and a field of type N, length 12, decimals
    // 0, only the length message is recorded, asking for 10.
    const TFieldRec& r = *found;
    // Only the first difference of a field counts: type, then length, then decimals.
    if (r.Type != f.Type)
      record(f.Name, std::string("Неверный тип поля (необходимо "_w) + "\"" + r.Type + "\")");
    else if (r.Length != f.Length)
      record(f.Name, "Неверная длина поля (необходимо "_w + IntToStr(r.Length) + ")");
    else if (r.Decimals != f.Decimals)
      record(f.Name,
             "В поле указано неверное кол-во дес. знаков (необходимо "_w + IntToStr(r.Decimals) + ")");
  }
  if (!stopped) {
    // The first pass can't see reference fields the table lacks, so this one searches the other
    // way. It is skipped after a stop.
    for (const TFieldRec& r : reference.Fields()) {
      if (PollAbort(rt)) break;
      if (docFields.Find(r.Name) == nullptr) record(r.Name, "Отсутствует необходимое поле"_w);
    }
  }
  rt.WriteLog("Сравнили "_w + reference.FileName() + " c " + table.FileName() + ": OK");
  return result;
}

}  // namespace ferian
