// Searches, sums, counts and the sort over a TDBFFile. All of them work on the
// texts that GetFieldText forms (upper case, dates DD.MM.YYYY, numbers rounded
// to the field's decimals), so a checker's pattern means the same as the value
// it sees.

#include <algorithm>
#include <exception>
#include <numeric>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/files/fileio.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// A search pattern include|exclude, split once per search.
struct TPattern {
  std::string include;
  std::string exclude;
  bool maskable = true;  // "[", "]" or "-" make the include part no mask
};

TPattern ParsePattern(std::string_view pattern) {
  TPattern p;
  const std::size_t bar = pattern.find('|');
  p.include = AnsiUpperCase(Trim(pattern.substr(0, bar)));
  if (bar != std::string_view::npos) p.exclude = AnsiUpperCase(Trim(pattern.substr(bar + 1)));
  p.maskable = p.include.find_first_of("[]-") == std::string::npos;
  return p;
}

bool ListItemsMatch(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed);
}

bool MatchPattern(std::string_view value, const TPattern& p, bool listsAllowed) {
  const bool included = value == p.include || (p.maskable && MatchesMask(value, p.include)) ||
                        (listsAllowed && ListItemsMatch(value, p.include));
  if (!included) return false;
  return p.exclude.empty() || !ListItemsMatch(value, p.exclude);
}

bool ListsAllowedFor(int listMask, std::size_t pair) {
  if (listMask < 0) return false;
  if (listMask == 0) return true;
  return pair < 31 && ((listMask >> pair) & 1) != 0;
}

const std::string& ValueAt(const std::vector<std::string>& values, std::size_t i) {
  static const std::string kEmpty;
  return i < values.size() ? values[i] : kEmpty;
}

bool IsRateTable(std::string_view fileName) {
  const std::string name = UpperCase(ExtractFileName(fileName));
  return name == "VALUTA.DBF" || name == "VALUTA_ARCH.DBF";
}

}  // namespace

// ---- search --------------------------------------------------------------------------

namespace {

// The patterns of a search, parsed once.
struct TSearch {
  std::vector<std::string> fields;
  std::vector<TPattern> patterns;
  std::vector<bool> lists;
};

TSearch MakeSearch(const std::vector<std::string>& fields, const std::vector<std::string>& values,
                   int listMask) {
  TSearch s;
  const std::size_t pairs = std::min(fields.size(), values.size());
  for (std::size_t j = 0; j < pairs; ++j) {
    s.fields.push_back(fields[j]);
    s.patterns.push_back(ParsePattern(values[j]));
    s.lists.push_back(ListsAllowedFor(listMask, j));
  }
  return s;
}

bool Matches(TDBFFile& t, const TSearch& s) {
  for (std::size_t j = 0; j < s.fields.size(); ++j)
    if (!MatchPattern(t.GetFieldText(s.fields[j], true), s.patterns[j], s.lists[j])) return false;
  return true;
}

// First and last record of the goods item that the search names, when the
// group index holds it; otherwise the whole table.
void SearchRange(const TDBFFile& t, const TSearch& s, const std::vector<std::string>& values,
                 int& first, int& last) {
  first = 1;
  last = t.RecordCount();
  if (t.GroupField().empty()) return;
  for (std::size_t j = 0; j < s.fields.size(); ++j) {
    if (!SameText(Trim(s.fields[j]), t.GroupField())) continue;
    const long long group = StrToIntDef(Trim(values[j]), 0);
    const int g = (group > 0 && group <= INT32_MAX) ? static_cast<int>(group) : 0;
    first = t.FirstRecordOfGroup(g);
    last = t.LastRecordOfGroup(g);
    return;
  }
}

}  // namespace

bool TDBFFile::NarrowByRateDate(const std::vector<std::string>& fields,
                                const std::vector<std::string>& values, std::size_t pairs,
                                int& first, int& last) {
  std::size_t dataPair = pairs;
  for (std::size_t j = 0; j < pairs; ++j)
    if (SameText(Trim(fields[j]), "DATA")) {
      dataPair = j;
      break;
    }
  if (dataPair == pairs) return true;  // no date searched: nothing to narrow
  const std::string wanted = AnsiUpperCase(Trim(values[dataPair]));
  if (!IsValidDateText(wanted)) return false;
  if (last < first || !GoToRecord(last)) return false;
  const std::string lastDate = GetFieldText("DATA", true);
  // The last record's own date is searched over the whole range, without
  // halving: the first record of that date counts, wherever it stands.
  if (wanted == lastDate) return true;
  if (!CompareDateTexts(wanted, lastDate, TDateOrder::LessOrEqual)) return false;

  // A record whose DATA text equals the value, by halving the range.
  int lower = first, upper = last, found = 0;
  while (lower <= upper) {
    const int middle = lower + (upper - lower) / 2;
    if (!GoToRecord(middle)) return false;
    const std::string date = GetFieldText("DATA", true);
    if (date == wanted) {
      found = middle;
      break;
    }
    if (CompareDateTexts(wanted, date, TDateOrder::LessOrEqual)) upper = middle - 1;
    else lower = middle + 1;
  }
  if (found == 0) return false;
  // Widen to every record of that day: down to the first earlier date (or
  // position 0), up to the first later date (or one past the last record).
  int below = found - 1;
  while (below >= 1 && GoToRecord(below) &&
         CompareDateTexts(GetFieldText("DATA", true), wanted, TDateOrder::GreaterOrEqual))
    --below;
  int above = found + 1;
  while (above <= RecordCount() && GoToRecord(above) &&
         CompareDateTexts(GetFieldText("DATA", true), wanted, TDateOrder::LessOrEqual))
    ++above;
  first = std::max(below, 1);
  last = std::min(above, RecordCount());
  return true;
}

bool TDBFFile::Locate(const std::vector<std::string>& fields,
                      const std::vector<std::string>& values, bool backwards, int listMask) {
  try {
    const TSearch search = MakeSearch(fields, values, listMask);
    const std::size_t pairs = search.fields.size();
    int first = 1, last = RecordCount();
    SearchRange(*this, search, values, first, last);
    // Currency rates: one record per currency and day in date order, so the
    // day is found by halving before the records of that day are scanned.
    if (IsRateTable(fileName_) && !NarrowByRateDate(fields, values, pairs, first, last))
      return false;
    const int step = backwards ? -1 : 1;
    for (int r = backwards ? last : first; backwards ? r >= first : r <= last; r += step) {
      PumpEvery(r);
      if (!GoToRecord(r)) continue;
      if (Matches(*this, search)) return true;
    }
  } catch (const std::exception&) {
    // The scan ends with what it has reached.
  }
  return false;
}

bool TDBFFile::LocateValue(std::string_view field, std::string_view pattern, bool listsAllowed) {
  return Locate({std::string(field)}, {std::string(pattern)}, false, listsAllowed ? 0 : -1);
}

bool TDBFFile::CurrentRecordMatches(const std::vector<std::string>& fields,
                                    const std::vector<std::string>& values, int listMask) {
  if (current_ == kNoRecord) return false;
  try {
    return Matches(*this, MakeSearch(fields, values, listMask));
  } catch (const std::exception&) {
    return false;
  }
}

bool TDBFFile::LocateFrom(const std::vector<std::string>& fields,
                          const std::vector<std::string>& values, int listMask, bool restore,
                          int step) {
  const int start = recNo_;
  const bool hadCurrent = current_ != kNoRecord;
  bool found = false;
  try {
    const TSearch search = MakeSearch(fields, values, listMask);
    int first = 1, last = RecordCount();
    SearchRange(*this, search, values, first, last);
    for (int r = start + step; step < 0 ? r >= first : r <= last; r += step) {
      PumpEvery(r);
      if (!GoToRecord(r)) continue;
      if (Matches(*this, search)) {
        found = true;
        break;
      }
    }
  } catch (const std::exception&) {
    found = false;
  }
  if (restore || !found) {
    if (!GoToRecord(start) && !hadCurrent) current_ = kNoRecord;
    recNo_ = start;
  }
  return found;
}

bool TDBFFile::LocatePrior(const std::vector<std::string>& fields,
                           const std::vector<std::string>& values, int listMask, bool restore) {
  return LocateFrom(fields, values, listMask, restore, -1);
}

bool TDBFFile::LocateNext(const std::vector<std::string>& fields,
                          const std::vector<std::string>& values, int listMask, bool restore) {
  return LocateFrom(fields, values, listMask, restore, 1);
}

// ---- sums and the maximum ------------------------------------------------------------------

// Every listed field's text is in the value list of its position (lists and
// masks allowed, no exclude part).
bool TDBFFile::AllFieldsListMatch(const std::vector<std::string>& fields,
                                  const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!ListItemsMatch(GetFieldText(fields[i], true), ValueAt(values, i))) return false;
  return true;
}

double TDBFFile::SumFieldWhere(const std::vector<std::string>& fields,
                               const std::vector<std::string>& values, bool numericOnly,
                               std::string_view sumField) {
  if (numericOnly && GetFieldType(sumField) != 'N') return 0;
  const bool filtered = !fields.empty() && !values.empty();
  double sum = 0;
  for (int r = 1; r <= RecordCount(); ++r) {
    if (!GoToRecord(r)) continue;
    if (filtered && !AllFieldsListMatch(fields, values)) continue;
    sum += TextToFloat(GetFieldText(sumField));
  }
  return sum;
}

TDbfMaxValue TDBFFile::GetMaxValue(const std::vector<std::string>& fields,
                                   const std::vector<std::string>& values,
                                   std::string_view field) {
  TDbfMaxValue result;
  result.IsNumber = GetFieldType(field) == 'N';
  const bool filtered = !fields.empty() && !values.empty();
  bool any = false;
  for (int r = 1; r <= RecordCount(); ++r) {
    if (!GoToRecord(r)) continue;
    if (filtered) {
      bool match = true;
      for (std::size_t i = 0; i < fields.size() && match; ++i) {
        const std::string text = GetFieldText(fields[i], true);
        const std::string& value = ValueAt(values, i);
        match = text == AnsiUpperCase(value) || ListItemsMatch(text, value);
      }
      if (!match) continue;
    }
    const std::string text = GetFieldText(field, true);
    if (result.IsNumber) {
      const double number = TextToFloat(text);
      if (!any || number > result.Number) result.Number = number;
    } else if (!any || text > result.Text) {
      result.Text = text;
    }
    any = true;
  }
  return result;
}

// ---- sort ------------------------------------------------------------------------------------

void TDBFFile::SortRecords(std::string_view keyFields, bool ascending, bool byLength, bool save) {
  const std::string fields = AnsiUpperCase(keyFields);
  const bool numeric = !byLength && GetFieldType(Trim(fields)) == 'N';
  const int count = RecordCount();
  // The key of every record once (dates as YYYYMMDD, so they sort by time),
  // then the record order rearranged; equal keys keep their order.
  std::vector<std::string> texts(static_cast<std::size_t>(count));
  std::vector<double> numbers(static_cast<std::size_t>(count));
  for (int r = 1; r <= count; ++r) {
    if (!GoToRecord(r)) return;
    const auto i = static_cast<std::size_t>(r - 1);
    texts[i] = GetJoinedFields(false, fields, ' ');
    if (byLength) numbers[i] = static_cast<double>(texts[i].size());
    else if (numeric) numbers[i] = TextToFloat(texts[i]);
    PumpEvery(r);
  }
  std::vector<std::size_t> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), std::size_t{0});
  const bool byNumber = byLength || numeric;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (byNumber) return ascending ? numbers[a] < numbers[b] : numbers[a] > numbers[b];
    return ascending ? texts[a] < texts[b] : texts[a] > texts[b];
  });
  std::vector<std::size_t> sorted(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = records_[order[i]];
  records_ = std::move(sorted);
  NoteChange();
  GoToRecord(1);
  if (save) SaveTable();
}

// ---- counts ------------------------------------------------------------------------------------

int TDBFFile::CountRecordsWithValue(std::string_view field, std::string_view value) {
  const std::string wanted = AnsiUpperCase(value);
  // The field found once and read as a view (the text GetFieldText gives,
  // noted for the crash report as it notes it).
  const TFieldRec* f = FindFieldRec(field);
  std::string room;
  int count = 0;
  for (int r = 1; r <= RecordCount(); ++r) {
    if (!GoToRecord(r)) continue;
    if (f ? GetFieldView(rt_, *this, *f, true, room) == wanted : GetFieldText(field, true) == wanted) ++count;
  }
  return count;
}

namespace {

bool AllFieldsEqual(TDBFFile& t, const std::vector<std::string>& fields,
                    const std::vector<std::string>& upperValues) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (t.GetFieldText(fields[i], true) != upperValues[i]) return false;
  return true;
}

std::vector<std::string> UpperValues(const std::vector<std::string>& fields,
                                     const std::vector<std::string>& values) {
  std::vector<std::string> upper;
  for (std::size_t i = 0; i < fields.size(); ++i) upper.push_back(AnsiUpperCase(ValueAt(values, i)));
  return upper;
}

}  // namespace

// Counts the records from..to (stepping by step) in which every listed field's
// text equals the upper-cased value of its position; the current record is kept.
int TDBFFile::CountEqualRecords(const std::vector<std::string>& fields,
                                const std::vector<std::string>& values, int from, int to,
                                int step) {
  const int savedNo = recNo_;
  const std::size_t savedCurrent = current_;
  const std::vector<std::string> upper = UpperValues(fields, values);
  int count = 0;
  for (int r = from; step > 0 ? r <= to : r >= to; r += step) {
    PumpEvery(r);
    if (GoToRecord(r) && AllFieldsEqual(*this, fields, upper)) ++count;
  }
  recNo_ = savedNo;
  current_ = savedCurrent;
  return count;
}

int TDBFFile::CountMatchingRecords(const std::vector<std::string>& fields,
                                   const std::vector<std::string>& values) {
  return CountEqualRecords(fields, values, 1, RecordCount(), 1);
}

int TDBFFile::CountPriorMatches(const std::vector<std::string>& fields,
                                const std::vector<std::string>& values) {
  return CountEqualRecords(fields, values, recNo_ - 1, 1, -1);
}

}  // namespace ferian
