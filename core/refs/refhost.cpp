#include "core/refs/refhost.h"

#include <map>
#include <memory>

#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/findings/rowfindings.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/refs/refinfo.h"
#include "core/refs/refs.h"
#include "core/run/structcheck.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"

namespace ferian {

TRefInfo& CurrentRefInfo(TRuntime& rt) { return rt.CheckState.RefInfo; }

void ResetLookupState(TRuntime& rt, std::string_view name) { CurrentRefInfo(rt).Reset(name); }

namespace {

// The declaration program's layouts of the tables under check: the reference
// structures of the HDR folder that the structure check compares them with,
// each read once per run (none where the folder has none).
struct TKeyLayouts {
  std::map<std::string, std::unique_ptr<TDBFFile>, std::less<>> ByTable;  // HDR folder + table name
};

// Whether the declaration program's layout gives the table under check the
// field: a key box of that layout is a box even where an older table lacks it.
bool LayoutHasField(TRuntime& rt, const TCheckDoc& doc, const TDBFFile& table, std::string_view field) {
  if (rt.HdrDir.empty()) return false;
  std::string key = rt.HdrDir + "|" + AnsiUpperCase(ExtractFileName(table.FileName()));
  auto& layouts = rt.State<TKeyLayouts>().ByTable;
  auto it = layouts.find(key);
  if (it == layouts.end()) it = layouts.emplace(std::move(key), OpenHdrTable(rt, doc, table.FileName(), false)).first;
  return it->second && it->second->HasField(field);
}

}  // namespace

// A key id is a box where the table under check has the field or its layout
// gives it one: a field the table lacks then reads blank, as every rule reads
// it. Any other id (a literal a check, a script or a condition passes) is
// none, searched as its own text. Asked of the tables' structures: the same
// whatever was read before.
std::optional<std::string> RefBoxValue(TRuntime& rt, std::string_view boxId) {
  TCheckDoc* doc = rt.CheckState.CurrentDoc;
  if (!doc) return std::nullopt;
  if (TDBFFile* table = rt.CheckState.CurrentTable) {
    const TFieldRec* field = table->FindFieldToRead(boxId);
    if (!table->HasCurrentRecord()) return std::nullopt;
    if (!field) {
      if (!IsFieldNameForm(boxId) || !LayoutHasField(rt, *doc, *table, boxId)) return std::nullopt;
      return std::string();
    }
    std::string room;
    return std::string(GetRowFieldValueView(*table, field, room));
  }
  // A document model reads every path, one it lacks as blank.
  if (doc->Model) return GetFieldValue(rt, boxId);
  return std::nullopt;
}

namespace {

TDBFFile* FindTableOfDoc(TCheckDoc& doc, std::string_view fileName) {
  if (doc.Tables)
    if (TDBFFile* table = doc.Tables->FindTable(fileName)) return table;
  return nullptr;
}

}  // namespace

TDBFFile* FindTableInCheck(TRuntime& rt, std::string_view fileName) {
  TCheckDoc* doc = rt.CheckState.CurrentDoc;
  if (!doc) return nullptr;
  if (TDBFFile* table = FindTableOfDoc(*doc, fileName)) return table;
  for (const auto& linked : doc->Linked)
    if (linked)
      if (TDBFFile* table = FindTableOfDoc(*linked, fileName)) return table;
  return nullptr;
}

void RefAddFinding(TRuntime& rt, std::string_view boxId, int code, std::string_view text,
                   int level) {
  AddError(rt, boxId, code, text, nullptr, static_cast<std::uint8_t>(level), {}, false);
}

void SetFindingDateText(TRuntime& rt, std::string_view text) {
  rt.CheckState.DateText = std::string(text);
}

std::string WarningReferences(const TRuntime& rt) { return rt.ErrorStrings.WarningRefs; }

const std::string& SqlReferences(const TRuntime& rt) { return rt.GTDSetup.SqlRef; }

TRefLocations RefLocationsOf(const TRuntime& rt) {
  TRefLocations where;
  where.RefDir = rt.RefDir;
  where.AddRefDir = rt.AddRefDir;
  where.ZrvPath = rt.ZrvPath;
  where.DocBaseDir = rt.DocBaseDir;
  where.FindRegTiInBase = rt.settings.FindRegTiInBase;
  where.GtProtocolMode = rt.GtProtocolMode;
  where.ProfileRef = rt.GTDSetup.ProfileRef;
  where.RefReLinks = rt.GTDSetup.RefReLinks;
  return where;
}

bool RefLogOn(const TRuntime& rt) { return rt.log.IsOn(); }

void RefLogLine(TRuntime& rt, std::string_view text, bool withDateTime) {
  if (!withDateTime) {
    rt.WriteLog(text);
    return;
  }
  const TDateTime now = rt.clock.Now();
  rt.WriteLog(LogDateText(now) + " " + LogTimeText(now) + std::string(text));
}

}  // namespace ferian
