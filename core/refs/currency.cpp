#include "core/refs/currency.h"

#include <cmath>
#include <set>
#include <unordered_map>

#include "core/dbf/dbf.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/refs/refcache.h"
#include "core/refs/reflookup.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

double Round4(double value) { return RoundValue(TRoundMode::HalfUp, 4, value); }

// The unit count and rate of every row of a rate table that matches the key,
// last row first, each pair read from one row.
std::vector<TRateCandidate> RateRows(TRuntime& rt, std::string_view refName,
                                     const std::vector<std::string>& fields,
                                     const TRefKeys& values,
                                     std::string_view unitsColumn, std::string_view rateColumn) {
  std::vector<TRateCandidate> rows;
  std::string name(refName);
  if (AnsiUpperCase(name) == "VALUTA.DBF") ChooseValutaTable(rt, fields, values, name);
  const std::string base = RefBaseName(name);
  if (IsRefServedFromSql(rt, base)) {
    // The database answers one column at a time: pair the items by position.
    const auto units = SplitText(GetRefFieldValue(rt, name, fields, values, unitsColumn, {},
                                                  TRefDirection::Backward, TRefMatches::All),
                                 ";");
    const auto rates = SplitText(GetRefFieldValue(rt, name, fields, values, rateColumn, {},
                                                  TRefDirection::Backward, TRefMatches::All),
                                 ";");
    for (std::size_t i = 0; i < std::max(units.size(), rates.size()); ++i)
      rows.push_back({i < units.size() ? units[i] : std::string(),
                      i < rates.size() ? rates[i] : std::string()});
    return rows;
  }
  // The two lookups as every reader of a column makes them (their log lines
  // and the lookup state included); the candidates are then paired from the
  // rows themselves, so that a row with an empty count or rate cannot shift
  // the counts of one row onto the rates of another.
  GetRefFieldValue(rt, refName, fields, values, unitsColumn, {}, TRefDirection::Backward,
                   TRefMatches::All);
  GetRefFieldValue(rt, refName, fields, values, rateColumn, {}, TRefDirection::Backward,
                   TRefMatches::All);
  std::string path = name;
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, path) || !OpenReference(rt, path, table)) return rows;
  std::vector<std::string> resolved;
  for (std::size_t i = 0; i < std::min(fields.size(), values.size()); ++i)
    resolved.push_back(RefKeyValue(rt, values[i]));
  const int saved = table->RecNo();
  std::vector<std::int32_t> found = FindRefRows(rt, *table, fields, resolved);
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    TRateCandidate c{RefRowValue(*table, *it, unitsColumn), RefRowValue(*table, *it, rateColumn)};
    if (c.Units.empty() && c.Rate.empty()) continue;
    rows.push_back(std::move(c));
  }
  if (saved > 0) table->GoToRecord(saved);
  return rows;
}

bool HasUnits(const std::vector<TRateCandidate>& rows) {
  for (const TRateCandidate& c : rows)
    if (!c.Units.empty()) return true;
  return false;
}

}  // namespace

void ChooseCurrencyRate(const std::vector<TRateCandidate>& candidates, double expectedRate,
                        double& rate, int& units) {
  rate = 0;
  units = 0;
  if (!candidates.empty()) {
    const std::size_t last = candidates.size() - 1;
    const double x = expectedRate;
    double accepted = 0;
    for (std::size_t i = x < 0.0001 ? last : 0; i <= last && !(accepted > 0.0001); ++i) {
      double r = TextToFloat(candidates[i].Rate);
      const double unitCount = std::nearbyint(TextToFloat(candidates[i].Units));
      int u = std::fabs(unitCount) < 2e9 ? static_cast<int>(unitCount) : 0;
      // A document may state the rate per single unit of a currency quoted
      // per 10, 100 or more units: recognise it by the ratio.
      if (x != 0 && r != 0 && u >= 10 && u <= 10000) {
        const double ratio = r >= x ? r / u / x : x / (u * r);
        if (ratio >= 0.6 && ratio <= 1.4) {
          r = Round4(r / u);
          u = 1;
        }
      }
      if (i != last && Round4(r) != Round4(x)) continue;
      rate = r;
      units = u;
      accepted = r;
    }
  }
  if (units == 0) units = 1;
}

void GetCurrencyRate(TRuntime& rt, std::string_view currency, std::string_view date, double& rate,
                     double expectedRate, int& units) {
  rate = 0;
  units = 0;
  const std::string day = SkipBackRestDays(rt, date);
  const TRefKey literal = LiteralKey(currency);
  const std::string currentDate = GetRefFieldValue(rt, "Currency.Dbf", {"VNM"}, {LiteralKey("USD")}, "Date");
  const std::string dayYmd = DateTextToYmd(day);
  const std::string currentYmd = DateTextToYmd(currentDate);
  auto currentRates = [&] {
    return RateRows(rt, "Currency.Dbf", {"VNM"}, {literal}, "Num", "M_Rate");
  };
  std::vector<TRateCandidate> candidates;
  if (!currentYmd.empty() && dayYmd == currentYmd) {
    candidates = currentRates();
  } else if (dayYmd < currentYmd) {
    candidates = RateRows(rt, "Valuta.Dbf", {"BUK", "Data"}, {literal, LiteralKey(day)}, "Kol", "OKURS");
    if (!HasUnits(candidates)) candidates = currentRates();
  } else {
    units = 1;  // a later date than the current rates: no rate
    return;
  }
  ChooseCurrencyRate(candidates, expectedRate, rate, units);
}

double SumPackagingWeight(TDBFFile* table, int goodsNo) {
  if (!table) return 0;
  int first = 1;
  int last = table->RecordCount();
  if (goodsNo != 0) {
    first = table->FirstRecordOfGroup(goodsNo);
    last = table->LastRecordOfGroup(goodsNo);
  }
  const std::string kg = "КГ"_w;
  const bool grouped = table->GroupIndexOn();
  double sum = 0;
  for (int rec = first; rec <= last; ++rec) {
    if (!table->GoToRecord(rec)) continue;
    if (goodsNo != 0) {
      const double itemNo = TextToFloat(table->GetFieldText("G32"));
      if (itemNo != goodsNo) {
        if (grouped && goodsNo > 0 && itemNo > goodsNo) break;
        continue;
      }
    }
    if (table->GetFieldText("PKSIGN") != "3") continue;
    const std::string info = table->GetFieldText("PKINF");
    const std::size_t at = info.find(kg);
    if (at == std::string::npos) continue;
    const std::string before = Trim(std::string_view(info).substr(0, at));
    std::size_t start = before.size();
    while (start > 0 && (IsDigitChar(before[start - 1]) || before[start - 1] == '.')) --start;
    sum += TextToFloat(before.substr(start));
  }
  return sum;
}

std::vector<bool> KeepDistinctBox44Records(const std::vector<int>& docs,
                                           const std::function<std::string_view(std::size_t)>& goodsNo) {
  // The last two kept records per document: the kept rows only grow, so the
  // nearest earlier kept row that is not the last kept row is the newest of
  // them or the one before it.
  struct TKept {
    int Row = 0;  // place among the kept records + 1; 0: none
    std::size_t At = 0;
  };
  struct TKeptPair {
    TKept Newest, Before;
  };
  std::vector<TKeptPair> byDoc(docs.size());
  std::vector<bool> keep(docs.size(), false);
  int keptRows = 0;
  for (std::size_t at = 0; at < docs.size(); ++at) {
    TKeptPair& rows = byDoc[static_cast<std::size_t>(docs[at])];
    const TKept* earlier = nullptr;
    if (rows.Newest.Row != 0 && rows.Newest.Row < keptRows)
      earlier = &rows.Newest;
    else if (rows.Before.Row != 0)
      earlier = &rows.Before;
    if (earlier && goodsNo(earlier->At) != goodsNo(at)) continue;
    keep[at] = true;
    rows.Before = rows.Newest;
    rows.Newest = {++keptRows, at};
  }
  return keep;
}

std::unique_ptr<TDBFFile> DistinctBox44Docs(TDBFFile* table) {
  if (!table) return nullptr;
  std::unique_ptr<TDBFFile> result = table->CloneStructure();
  const int count = table->RecordCount();
  // The fields are found once; a missing one reads as a read by name does.
  const TFieldRec* fields[4] = {table->FindFieldRec("G441"), table->FindFieldRec("G442"),
                                table->FindFieldRec("G443"), table->FindFieldRec("G444")};
  const TFieldRec* goodsField = table->FindFieldRec("G32");
  auto read = [&](const TFieldRec* field) {
    return field ? table->GetFieldText(*field, true) : std::string("NOT_FOUND");
  };
  std::vector<int> recNos, docs;
  std::vector<std::string> goodsNos;
  std::unordered_map<std::string, int> docOf;
  docOf.reserve(static_cast<std::size_t>(count));
  std::string key;
  for (int rec = 1; rec <= count; ++rec) {
    if (!table->GoToRecord(rec)) continue;
    key.clear();
    for (const TFieldRec* field : fields) {
      const std::string value = read(field);
      key += IntToStr(static_cast<long long>(value.size()));
      key += ':';
      key += value;
    }
    recNos.push_back(rec);
    docs.push_back(docOf.try_emplace(key, static_cast<int>(docOf.size())).first->second);
    goodsNos.push_back(read(goodsField));
  }
  const std::vector<bool> keep =
      KeepDistinctBox44Records(docs, [&](std::size_t at) -> std::string_view { return goodsNos[at]; });
  for (std::size_t at = 0; at < keep.size(); ++at)
    if (keep[at] && table->GoToRecord(recNos[at])) result->CopyRecordFrom(*table);
  // The table is left on the record the reading ended on.
  if (count > 0) table->GoToRecord(count);
  return result;
}

std::string RefMsgDocCode(TRuntime& rt, std::string_view code) {
  const std::string msg = CurrentRefInfo(rt).MsgText;
  if (msg.empty()) return std::string(code);
  const auto parts = SplitText(msg, "\\");
  if (parts.size() < 2 || Trim(parts[1]).empty()) return std::string(code);
  const std::string docCode = parts[1];
  TRefCheckOptions options;
  options.Report = false;
  options.ValidityRequired = true;
  if (CheckRefValues(rt, "Doc_44.Dbf", {"COD5"}, {LiteralKey(docCode)}, {}, options)) return docCode;
  return std::string(code);
}

std::string CustomsOfficeMasks(TRuntime& rt, std::string_view officeCodes, std::string_view date) {
  TRefCheckOptions quiet;
  quiet.Report = false;
  quiet.ValidityRequired = true;
  std::string result;
  for (const std::string& item : SplitText(officeCodes, " ,;")) {
    std::string code = Trim(item);
    // Follow the old codes to the office valid on the date. An office whose
    // chain of old codes leads back to a code already visited has no
    // current successor: the walk ends there and the office is skipped.
    std::set<std::string> visited;
    while (!code.empty()) {
      if (CheckRefValues(rt, "Tam.Dbf", {"CODE"}, {LiteralKey(code)}, date, quiet)) break;
      const std::string successor =
          GetRefFieldValue(rt, "Tam.Dbf", {"OLDCODE"}, {LiteralKey(code)}, "CODE", date);
      if (!successor.empty()) {
        code = successor;
        break;
      }
      visited.insert(AnsiUpperCase(code));
      code = GetRefFieldValue(rt, "Tam.Dbf", {"OLDCODE"}, {LiteralKey(code)}, "CODE");
      if (visited.count(AnsiUpperCase(code))) code.clear();
    }
    if (code.empty()) continue;
    if (code.size() >= 8 && code.compare(5, 3, "000") == 0)
      code = code.substr(0, 5) + "*";
    else if (code.size() < 8)
      code += "*";
    if (!ListMatch(code, result, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Exact))
      result += "," + code;
  }
  if (StartsStr(",", result)) result.erase(0, 1);
  return result;
}

}  // namespace ferian
