#include "checks/other/ed2check.h"

#include <unordered_map>
#include <vector>

#include "checklib/numbers/chartests.h"
#include "checks/other/ed2lookup.h"
#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/documents/xmldoc.h"
#include "core/findings/adderror.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "core/run/checkdriver.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// The run's outcomes (rt.Ed2DocsSeen, lines name=value) found by name
// through a hash of the upper-cased names; the hash follows the list, which
// the driver empties when a run starts and ends.
struct TEd2SeenIndex {
  std::unordered_map<std::string, std::size_t> Lines;
  std::size_t Indexed = 0;
};

std::string NameOfLine(const std::string& line) { return line.substr(0, line.find('=')); }


// The fields of a stored value by position: an empty field stays empty.
std::vector<std::string> SplitStoredValue(std::string_view value) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = value.find('|', start);
    fields.emplace_back(value.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return fields;
}

std::string FieldOf(const std::vector<std::string>& fields, std::size_t n) {
  return n < fields.size() ? Trim(fields[n]) : std::string();
}

// The n-th "~"-part (from 0) of a number; empty when there is none.
std::string AlternativeOf(std::string_view number, std::size_t n) {
  std::size_t start = 0;
  for (std::size_t part = 0; part < n; ++part) {
    const std::size_t tilde = number.find('~', start);
    if (tilde == std::string_view::npos) return {};
    start = tilde + 1;
  }
  return std::string(number.substr(start, number.find('~', start) - start));
}

bool MatchesKindList(std::string_view kind, std::string_view list) {
  return !Trim(list).empty() && ListMatch(kind, list, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Allowed);
}

std::string AfterFirstBlank(std::string_view text) {
  const std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? std::string() : std::string(text.substr(blank + 1));
}

std::string Lookalike(std::string_view text) { return ReplaceLatinLookalikes(text, TLookalikeWords::All); }

// One check: the entry's side, what was read of the document, and the
// document while it is open (none for a repeated link).
struct TEd2Check {
  std::string Guid;
  std::string DocCode;
  std::string Number;     // the entry's number
  std::string NumberBox;  // empty for a literal number
  std::string Date;
  std::string DateBox;
  std::string& Ed2Number;
  std::string& Ed2Date;
  std::string& Ed2Name;
  TDocument* Doc = nullptr;
};

std::string DocValue(TEd2Check& check, std::string_view path) {
  return AnsiUpperCase(check.Doc->GetValueByPath(path, false));
}

// True when the number differs by the kind-specific forms of the document.
bool NumberDiffersByKind(TEd2Check& check, const std::string& first) {
  const std::string entryNumber = check.Number;
  if (ListMatch(check.DocCode, "01191,0140?", BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Allowed)) {
    std::string alternative = check.Ed2Number;
    if (entryNumber.rfind("РОСС"_w, 0) == 0) alternative = "РОСС "_w + alternative;
    else if (entryNumber.rfind("ТС"_w, 0) == 0) alternative = "ТС "_w + alternative;
    return KeepAlnumChars(AnsiUpperCase(alternative)) != KeepAlnumChars(AnsiUpperCase(entryNumber));
  }
  if (check.Ed2Name == "JURIDICALPERSONREGISTRATIONCERTIFICATE") {
    std::string form;
    if (check.Doc) {
      form = AnsiUpperCase(check.Doc->GetValueByPath("Form_FormSerial", false) + " " +
                           check.Doc->GetValueByPath("Form_FormNumber", false));
      check.Ed2Number += "~" + form;
    } else {
      form = AlternativeOf(check.Ed2Number, 1);
    }
    const std::string entry = KeepAlnumChars(entryNumber);
    if (KeepAlnumChars(form) == entry) return false;
    return form.find(' ') == std::string::npos || KeepAlnumChars(AfterFirstBlank(form)) != entry;
  }
  if (check.Ed2Name == "TAXORGANREGISTRATIONCERTIFICATE") {
    std::string inn;
    if (check.Doc) {
      inn = DocValue(check, "Company_INN");
      check.Ed2Number += "~" + inn;
    } else {
      inn = AlternativeOf(check.Ed2Number, 1);
    }
    if (KeepAlnumChars(Lookalike(inn)) == KeepAlnumChars(Lookalike(entryNumber))) return false;
    return first.find(' ') == std::string::npos || KeepAlnumChars(AfterFirstBlank(first)) != KeepAlnumChars(entryNumber);
  }
  if (check.Ed2Name == "AIRWAYBILL") {
    std::string departure, airline;
    if (check.Doc) {
      departure = DocValue(check, "DeparturePoint_IATACode");
      airline = DocValue(check, "Registration_AirlineIATACode");
      check.Ed2Number += "~" + departure + "~" + airline;
    } else {
      departure = AlternativeOf(check.Ed2Number, 1);
      airline = AlternativeOf(check.Ed2Number, 2);
    }
    const std::string entry = KeepAlnumChars(Lookalike(entryNumber));
    return KeepAlnumChars(Lookalike(departure + first)) != entry && KeepAlnumChars(Lookalike(airline + first)) != entry;
  }
  return true;
}

// The number comparison; the bit of a difference.
int CompareEd2Number(TRuntime& rt, TEd2Check& check) {
  if (check.Ed2Number.empty() || check.Number.empty()) return 0;
  const std::string first = AlternativeOf(check.Ed2Number, 0);
  if (KeepAlnumChars(first) == KeepAlnumChars(check.Number)) return 0;
  if (!NumberDiffersByKind(check, first)) return 0;
  if (!check.NumberBox.empty())
    AddError(rt, check.NumberBox, 801, first, nullptr, 0, GuidFromFileName(check.Guid), false);
  return kEd2NumberDiffers;
}

// The date comparison; two unreadable dates agree, one unreadable date differs.
int CompareEd2Date(TRuntime& rt, TEd2Check& check) {
  if (check.Ed2Date.empty() || check.Date.empty()) return 0;
  const std::string ed2Ymd = DateTextToYmd(check.Ed2Date);
  if (ed2Ymd == DateTextToYmd(check.Date)) return 0;
  if (!check.DateBox.empty())
    AddError(rt, check.DateBox, 802, YmdToDisplayDate(ed2Ymd), nullptr, 0, GuidFromFileName(check.Guid), false);
  return kEd2DateDiffers;
}

// The number of the document by its kind's key field: pieces joined by "+"
// (or, in a rest without "+", by "\"); a quoted piece is a literal, dropped
// while nothing stands before it in a "\" step; an empty piece adds nothing.
std::string NumberOfDocument(TDocument& doc, std::string_view keyField) {
  std::string number;
  std::string_view rest = keyField;
  while (!rest.empty()) {
    const char delimiter = rest.find('+') != std::string_view::npos ? '+' : '\\';
    const std::size_t at = rest.find(delimiter);
    const std::string piece = Trim(rest.substr(0, at));
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    if (piece.empty()) continue;
    if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"') {
      if (delimiter == '\\' && number.empty()) continue;
      number += AnsiUpperCase(Trim(piece.substr(1, piece.size() - 2)));
    } else {
      number += AnsiUpperCase(doc.GetValueByPath(piece, false));
    }
  }
  return number;
}

// The first check of a document in the run: open, compare, run the scripts.
int CheckOpenedDocument(TRuntime& rt, TEd2Check& check) {
  if (!OpenEd2Doc(rt, check.Guid)) return kEd2Missing;
  TDocument& doc = *rt.State<TEd2LookupState>().CachedEd2Doc;
  check.Doc = &doc;
  const std::string kind = doc.KindName();
  rt.WriteLog("Документ по Guid найден (Type:"_w + kind + ",Name:" + doc.UserName() + ")");
  const std::string canonical = rt.DocKinds.GetDocKindName(kind);
  if (MatchesKindList(canonical, rt.ErrorStrings.SkipEd2Doc)) {
    rt.WriteLog("Проверка документа "_w + kind + " выключена"_w);
    return kEd2Skipped;
  }

  int outcome = 0;
  if (!HasSwitch(rt, "/ED2")) {
    check.Ed2Name = rt.DocKinds.GetDocKindXmlName(kind);
    rt.WriteLog("Имя док-та- "_w + check.Ed2Name);
    std::string numberPath;
    if (MatchesKindList(canonical, "StatementOfAccount")) {
      rt.WriteLog("Номер документа не проверяется (в исключениях)"_w);
    } else {
      numberPath = rt.DocKinds.GetDocKindKeyField(kind);
      rt.WriteLog("Поле с номером - "_w + numberPath);
    }
    if (!numberPath.empty()) {
      check.Ed2Number = NumberOfDocument(doc, numberPath);
      rt.WriteLog("Значение из документа  - "_w + check.Ed2Number);
      outcome |= CompareEd2Number(rt, check);
    }
    const std::string datePath = rt.DocKinds.GetDocKindDateField(kind);
    rt.WriteLog("Поле с датой - "_w + datePath);
    if (!datePath.empty()) {
      check.Ed2Date = doc.GetValueByPath(datePath, false);
      rt.WriteLog("Значение из документа  - "_w + check.Ed2Date);
      outcome |= CompareEd2Date(rt, check);
    }
  }

  if (rt.Checkers.RunDocumentScripts) {
    std::string scriptKind = kind;
    if (rt.DocsList.IndexOfDocKind(kind) >= 0) scriptKind += ".ED2";
    rt.Checkers.RunDocumentScripts(rt, scriptKind, &doc);
  }
  return outcome;
}

// A document checked earlier in the run: the stored outcome and readings,
// with this entry's own comparisons.
int CheckRepeatedLink(TRuntime& rt, TEd2Check& check, const std::string& line) {
  const std::string value = line.substr(line.find('=') + 1);
  if (rt.log.IsOn()) rt.WriteLog("Документ был проверен ранее, результат: "_w + value);
  const std::vector<std::string> fields = SplitStoredValue(value);
  int outcome = static_cast<int>(StrToIntDef(FieldOf(fields, 0), kEd2Missing));
  if (outcome < 0) return outcome;
  check.Ed2Number = FieldOf(fields, 2);
  check.Ed2Date = FieldOf(fields, 3);
  check.Ed2Name = FieldOf(fields, 4);
  outcome |= CompareEd2Number(rt, check);
  outcome |= CompareEd2Date(rt, check);
  return outcome;
}

}  // namespace

std::string KeepAlnumChars(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte >= 128)
      kept += c;
  }
  return kept;
}

std::string* FindEd2SeenLine(TRuntime& rt, std::string_view name) {
  std::vector<std::string>& seen = rt.Ed2DocsSeen;
  TEd2SeenIndex& index = rt.State<TEd2SeenIndex>();
  const auto rebuild = [&] {
    index.Lines.clear();
    index.Indexed = 0;
  };
  if (index.Indexed > seen.size()) rebuild();
  for (; index.Indexed < seen.size(); ++index.Indexed)
    index.Lines.try_emplace(AnsiUpperCase(NameOfLine(seen[index.Indexed])), index.Indexed);
  const std::string key = AnsiUpperCase(name);
  auto it = index.Lines.find(key);
  // A list emptied and filled again since the last look holds other lines.
  if (it != index.Lines.end() && AnsiUpperCase(NameOfLine(seen[it->second])) != key) {
    rebuild();
    return FindEd2SeenLine(rt, name);
  }
  return it == index.Lines.end() ? nullptr : &seen[it->second];
}

int CheckLinkedEd2Doc(TRuntime& rt, std::string_view guid, std::string_view docCode, std::string_view numberFields,
                      std::string_view dateField, std::string& ed2Number, std::string& ed2Date,
                      std::string& ed2Name) {
  ShowRefQueryText(rt, 0, "Проверка ЭД-2 документа"_w);
  ed2Number.clear();
  ed2Date.clear();
  ed2Name.clear();
  // The log lines are made only for a log that is written: a document linked
  // by thousands of entries passes here once per entry.
  const bool logOn = rt.log.IsOn();
  if (logOn) rt.WriteLog(LogNowText(rt) + " Проверка привязанного ЭД-2 документа"_w);

  TEd2Check check{std::string(guid), std::string(docCode), {}, {}, {}, {}, ed2Number, ed2Date, ed2Name};
  const std::vector<std::string> parts = SplitText(numberFields, "+");
  // A box argument the document has not is the value itself; of a number
  // joined from boxes, a box the document has not reads blank, the number's
  // findings go to the last box it has, and the number is the argument
  // itself only when it has none of them. Whether the document has a box is
  // asked of its structure: a number or a date typed as "NOT_FOUND" is the
  // box's value.
  for (const std::string& part : parts) {
    if (std::optional<std::string> value = GetPresentFieldValue(rt, part)) {
      check.Number += *value;
      check.NumberBox = part;
    }
  }
  if (check.NumberBox.empty()) check.Number = std::string(numberFields);
  if (std::optional<std::string> date = GetPresentFieldValue(rt, dateField)) {
    check.Date = std::move(*date);
    check.DateBox = std::string(dateField);
  } else {
    check.Date = std::string(dateField);
  }
  if (logOn) {
    rt.WriteLog("Guid - "_w + check.Guid);
    rt.WriteLog("Тип - "_w + check.DocCode);
    rt.WriteLog("Номер - "_w + check.NumberBox + " " + check.Number);
    rt.WriteLog("Дата - "_w + check.DateBox + " " + check.Date);
  }

  int outcome = 0;
  if (const std::string* line = FindEd2SeenLine(rt, guid)) {
    outcome = CheckRepeatedLink(rt, check, *line);
  } else {
    outcome = CheckOpenedDocument(rt, check);
    const TDBFFile* table = rt.CheckState.CurrentTable;
    rt.Ed2DocsSeen.push_back(check.Guid + "=" + IntToStr(outcome) + "|" + IntToStr(table ? table->RecNo() : 0) +
                             "|" + (ed2Number.empty() ? std::string(" ") : ed2Number) + "|" +
                             (ed2Date.empty() ? std::string(" ") : ed2Date) + "|" + ed2Name);
    if (outcome == kEd2Missing) rt.WriteLog("Документ отсутствует в БД"_w);
  }
  rt.WriteLog(" ");
  ShowRefQueryText(rt, 0, "");
  return outcome;
}

bool Ed2DocExistsByNumber(TRuntime& rt, std::string_view regNumber, std::string_view docType) {
  if (Trim(regNumber).empty() || Trim(docType).empty()) return false;
  return !DeclDatabaseOf(rt).GetDocGuidByRegNumber(rt, regNumber, docType).empty();
}

}  // namespace ferian
