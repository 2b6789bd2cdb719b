/*
 * Connects the reference lookups with the runtime: key values come from the box readers, tables
 * from the document under check, and findings go out through AddError. The lookup state and the
 * "%D" text live in the runtime's CheckState, shared by all lookups of the run, so a later lookup
 * overwrites what an earlier one left.
 */
#include "core/refs/refhost.h"

#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/refs/refinfo.h"
#include "core/refs/refkey.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"

namespace ferian {

TRefInfo& CurrentRefInfo(TRuntime& rt) { return rt.CheckState.RefInfo; }

void ResetLookupState(TRuntime& rt, std::string_view name) { CurrentRefInfo(rt).Reset(name); }

std::string_view RefKeyValueView(TRuntime& rt, const TRefKey& key, std::string& room) {
  // A literal is returned as a view into the key itself and leaves room untouched, so the key must
  // outlive the view.
  if (!key.IsBox()) return key.Text;
  return GetFieldValueView(rt, key.Text, room);
}

std::string RefKeyValue(TRuntime& rt, const TRefKey& key) {
  if (!key.IsBox()) return key.Text;
  return GetFieldValue(rt, key.Text);
}

TRefKey UserRefKey(TRuntime& rt, std::string_view text) {
  // The prefix is tested before the boxes, so "%%G34" is the literal "G34" even when the document
  // has a box G34. "%%" alone gives an empty literal.
  if (StartsStr("%%", text)) return LiteralKey(text.substr(2));
  // A box the document under check gives a value for; any other id is the
  // text of its own.
  if (GetPresentFieldValue(rt, text)) return BoxKey(text);
  return LiteralKey(text);
}

TRefKeys UserRefKeys(TRuntime& rt, const std::vector<std::string>& texts) {
  TRefKeys keys;
  keys.reserve(texts.size());
  for (const std::string& text : texts) keys.push_back(UserRefKey(rt, text));
  return keys;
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
  // The document's own table wins over one of the same name in a linked document; among linked
  // documents the first match is taken and null entries are skipped.
  if (TDBFFile* table = FindTableOfDoc(*doc, fileName)) return table;
  for (const auto& linked : doc->Linked)
    if (linked)
      if (TDBFFile* table = FindTableOfDoc(*linked, fileName)) return table;
  return nullptr;
}

void RefAddFinding(TRuntime& rt, std::string_view boxId, int code, std::string_view text,
                   int level) {
  // The level is narrowed to eight bits, so it must lie in 0..255: 256 would arrive as 0 and leave
  // the level to the catalogue.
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
  // The clock is read once, so that date and time belong to the same moment even around midnight.
  const TDateTime now = rt.clock.Now();
  // No blank is put between the time and the text, so a text logged with the time brings its own
  // leading blank.
  rt.WriteLog(LogDateText(now) + " " + LogTimeText(now) + std::string(text));
}

}  // namespace ferian
