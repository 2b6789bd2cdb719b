/*
 * Turns rows of the tariff tables into rates for a goods item on a date. A lookup resets the
 * shared lookup state, opens the table as the current one and lets the search return code rows
 * with the rows chosen for them. A definite answer is read from its chosen row; for a possible one
 * the answer rows become candidates, scored against the declared rate in the run state, and the
 * best score wins. The table cursor is shared, so a field read refers to the row last reached with
 * GoToRecord. The customs fee scale is scanned row by row without that search.
 */
#include "checklib/tariff/rates.h"

#include <algorithm>

#include "checklib/numbers/chartests.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/tariff/tariffstate.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/tariff.h"
#include "checklib/tariff/tarifflookup.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/files/fileio.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Upper-cased, so the comparisons with "ST_ACC.DBF" and "SERBIA.DBF" hold however the file name is
// written on disk.
std::string FileNameOf(const TDBFFile& table) { return AnsiUpperCase(ExtractFileName(table.FileName())); }

// The rate of a row: Stavka1, or Stavka2 in a table without Stavka1.
std::string RowRate(TDBFFile& table) {
  // Reads the row the table stands on. ReadRateRow falls back in the same way, so the rate
  // compared here is the one later read as rate 1.
  return TariffField(table, table.HasField("Stavka1") ? "Stavka1" : "Stavka2", false);
}

// Switches the questions and the recorded answers off for a lookup and back
// however it ends.
class TNoQuestions {
 public:
  // The old values are taken in the initialisers, before the body overwrites the settings; the
  // destructor puts exactly these back, also on an early return.
  explicit TNoQuestions(TRuntime& rt)
      : rt_(rt), useZrvAsk_(rt.settings.UseZrvAsk), refAskId_(rt.settings.RefAskId) {
    rt.settings.UseZrvAsk = false;
    rt.settings.RefAskId = 0;
  }
  ~TNoQuestions() {
    rt_.settings.UseZrvAsk = useZrvAsk_;
    rt_.settings.RefAskId = refAskId_;
  }
  // A copy would write the saved settings back a second time, over changes made in between.
  TNoQuestions(const TNoQuestions&) = delete;
  TNoQuestions& operator=(const TNoQuestions&) = delete;

 private:
  TRuntime& rt_;
  bool useZrvAsk_;
  int refAskId_;
};

// The search mode of the highest-rate lookups; the other lookups here pass kTariffModeNormal.
constexpr std::uint8_t kOriginMode = 14;

// The code rows a search found and the rows chosen for them.
struct TRateSearch {
  std::uint8_t Outcome = 0;
  // Runs parallel to ChosenRows: the row at a position there belongs to the code row at the same
  // position here, and ChooseDutyCandidate indexes both with one counter.
  std::vector<std::int32_t> CodeRows;
  std::vector<std::int32_t> ChosenRows;
};

// Opens the table as the current tariff table and searches it for the goods
// item, the row's link going into order. False when the table is missing
// (RefMissing is set).
bool SearchRateTable(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                     std::uint8_t mode, TStopAtPossible stop, TOrderPtr& order, TRateSearch& search) {
  // The table must be opened before anything else, since callers fetch it through
  // CurrentTariffTable after a true result. On false the search result keeps its defaults and
  // there may be no current table to use.
  if (!OpenTariffTable(rt, refName)) return false;
  ShowRefQueryText(rt, goods.GoodsNo, GetReferenceTitle(rt, ExtractFileName(refName)));
  LoadTarifOrders(rt);
  const TTariffQuery query = TariffQueryOf(rt, goods, date, mode, stop);
  search.Outcome = SearchTariffTable(rt, query, order, search.CodeRows, search.ChosenRows);
  return true;
}

// Calls visit(row) for the rows of a code row's answers that count: from
// `first` on while MinCode begins with '-', each row that starts a new answer
// or follows the code row directly; the code row itself when `first` is it.
template <typename TVisit>
void ForEachAnswerRow(TDBFFile& table, std::int32_t codeRow, std::int32_t first, TVisit visit) {
  // The walk ends at the first row that is not an answer row, or when no further record can be
  // reached. With code row 10 and first 11, rows 11 to 13 with a leading '-' are examined and a
  // plain code in row 14 stops it. With first 10 the code row is visited and the walk still goes
  // on to row 11. A visitor may move the cursor, because each turn positions the table anew.
  for (std::int32_t row = first; table.GoToRecord(row); ++row) {
    const std::string minCode = TariffField(table, "MinCode", true);
    if (!StartsStr("-", minCode)) {
      if (row != codeRow) break;
      visit(row);
      continue;
    }
    // The row right after the code row counts even if it does not look like a new answer. Later
    // rows that merely continue an answer are passed over, so an answer spread over several rows
    // is visited once.
    if (row == codeRow + 1 ||
        IsNewAnswerRow(minCode, TariffRowName(table), TariffField(table, "MaxCode", true)))
      visit(row);
  }
}

// The row with the highest rate among the code rows found and their answer
// rows (the first of equal ones); 0 when no row has a rate.
std::int32_t HighestRateRow(TRuntime& rt, std::string_view refName, const TGtdTovar& goods,
                            std::string_view date, TStavka& rate, double& highest) {
  // Must stand before the search, so that neither a question nor a recorded answer narrows the
  // rows compared; the settings come back when this method returns.
  TNoQuestions noQuestions(rt);
  ResetLookupState(rt, refName);
  TRateSearch search;
  if (!SearchRateTable(rt, refName, goods, date, kOriginMode, TStopAtPossible::No, rate.Order, search))
    return 0;
  TDBFFile& table = *CurrentTariffTable(rt);
  // Record numbers start at 1, so 0 is free to mean that no rate was met yet.
  std::int32_t best = 0;
  const auto consider = [&](std::int32_t row) {
    if (!table.GoToRecord(row)) return;
    const std::string text = RowRate(table);
    if (text.empty()) return;
    const double number = ParseNumber(rt, text);
    // The first rate is taken whatever its number, so a table with nothing but zero rates still
    // yields a row. The strict comparison keeps the earlier of equal rates: 5, 10, 10 in rows 7,
    // 8, 9 gives row 8.
    if (best == 0 || number > highest) {
      best = row;
      highest = number;
    }
  };
  for (std::int32_t codeRow : search.CodeRows) {
    // A code row with a rate of its own stands alone; its answer rows are looked at only when its
    // rate is blank.
    if (table.GoToRecord(codeRow) && !RowRate(table).empty())
      consider(codeRow);
    else
      ForEachAnswerRow(table, codeRow, codeRow + 1, consider);
  }
  if (best == 0) RefLogPlain(rt, "Ставка в справочнике не найдена!"_w);
  return best;
}

// A rate written as a reference to the declared one ("ЕТТ", "ТП").
bool TakesDeclaredRate(std::string_view text) {
  // Latin lookalike letters are replaced first, so a mark typed partly in Latin is still
  // recognised. The match is exact: a longer text that merely contains a mark does not count.
  return ListMatch(ReplaceLatinLookalikes(Trim(text), TLookalikeWords::All), "ЕТТ,ТП"_w,
                   BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact);
}

// The first candidate of the highest score; among equal scores a candidate
// of a row answering "no" is preferred. -1 for an empty list.
template <typename TCandidates, typename TRefOf>
int BestCandidate(const TCandidates& candidates, TRefOf refOf) {
  // Scores 2, 3, 3 give index 1 at first; if the candidate at index 2 answers "no", the second
  // pass moves the choice there. Scores are compared for exact equality.
  int best = -1;
  for (int at = 0; at < static_cast<int>(candidates.size()); ++at)
    if (best < 0 || refOf(candidates[at]).Score > refOf(candidates[best]).Score) best = at;
  // The test for an empty list comes first, so that index -1 is never used on the candidates.
  if (best < 0 || refOf(candidates[best]).NoAnswer) return best;
  for (int at = 0; at < static_cast<int>(candidates.size()); ++at)
    if (refOf(candidates[at]).NoAnswer && refOf(candidates[at]).Score == refOf(candidates[best]).Score)
      return at;
  return best;
}

// A comma list of values, each once, in the order met.
class TValueList {
 public:
  void Add(const std::string& value) {
    // Blank values are dropped, so the joined list has no empty places. Values are compared as
    // text: "5" and "5.0" both stay.
    if (value.empty() || std::find(values_.begin(), values_.end(), value) != values_.end()) return;
    values_.push_back(value);
  }
  std::string Joined() const {
    std::string text;
    for (const std::string& value : values_) text += (text.empty() ? "" : ",") + value;
    return text;
  }

 private:
  std::vector<std::string> values_;
};

// " (Возможно " + the alternatives + ")" when they say something else.
std::string PossiblyText(const std::string& value, const std::string& others) {
  // The comparison is with the whole joined list, so the text appears as soon as a second value is
  // in it, even if the chosen value is among them.
  if (others.empty() || others == value) return {};
  return " (Возможно "_w + others + ")";
}

// The candidate of an answer row of a duty table: the row's rates in parts,
// a rate written as the declared one (or a zero rate of SERBIA.DBF) taking
// the declared rate; scored when it has a rate 1.
TRefStavka DutyCandidate(TRuntime& rt, TDBFFile& table, const TGtdTovar& goods, std::string_view givenKind,
                         std::int32_t codeRow, std::int32_t row) {
  // The table must already stand on the answer row: the row numbers passed in are only recorded,
  // for the caller to return to later.
  const std::string fileName = FileNameOf(table);
  const TSelectStavka& declared = DeclaredStavka(rt);
  TRefStavka candidate;
  candidate.CodeRow = codeRow;
  candidate.Row = row;
  candidate.NoAnswer = TariffField(table, "MaxCode", true) == "-" ? 1 : 0;
  TStavka read;
  ReadRateRow(rt, table, givenKind, read, TRateRowParts::Full);
  TSelectStavka& parts = candidate.Stavka;
  parts.Kind = read.Kind;
  parts.BaseSpecifics = read.BaseSpecifics;
  parts.BaseLetter = read.BaseLetter;
  const bool serbia = fileName == "SERBIA.DBF";
  const auto takesDeclared = [&](const std::string& text) {
    return TakesDeclaredRate(text) || (serbia && ParseNumber(rt, text) == 0);
  };
  // The text that decides the default preference. When the declared rate is taken over, its text
  // replaces the row's, so "ТП" with a declared 10 is judged as 10, a rate that is not zero.
  std::string rate1 = read.Rate1;
  if (takesDeclared(read.Rate1)) {
    parts.Rate1[0] = declared.Rate1[0];
    rate1 = declared.Rate1[0].Text;
  } else {
    SplitRate(rt, goods, read.Rate1, read.BaseSpecifics, read.BaseLetter, parts.Rate1);
  }
  if (takesDeclared(read.Rate2))
    parts.Rate2[0] = declared.Rate2[0];
  else
    SplitRate(rt, goods, read.Rate2, read.BaseSpecifics, read.BaseLetter, parts.Rate2);
  parts.Pref = TariffField(table, "Pref", false);
  if (parts.Pref.empty()) parts.Pref = DefaultPreference(rt, fileName, rate1, false);
  // A candidate without a rate 1 stays in the list with its initial score, so it can still be
  // chosen when nothing better exists.
  if (!parts.Rate1[0].Text.empty()) ScoreRefStavka(rt, goods, candidate);
  return candidate;
}

// The candidates of the code rows found; chooses the rate row and its code
// row among them and fills the rate's other kinds and possibly flag.
void ChooseDutyCandidate(TRuntime& rt, TDBFFile& table, const TGtdTovar& goods, std::string_view givenKind,
                         TNoAnswerCertain noAnswer, const TRateSearch& search, TStavka& rate,
                         std::int32_t& codeRow, std::int32_t& rateRow) {
  // The choice counts as uncertain until a "no" row proves otherwise in the loop below.
  rate.Possibly = 1;
  std::vector<TRefStavka> candidates;
  for (std::size_t at = 0; at < search.CodeRows.size(); ++at) {
    const std::int32_t code = search.CodeRows[at];
    // The code row takes part as a candidate only when the search chose the code row itself;
    // otherwise the walk starts at its first answer row.
    const std::int32_t first = search.ChosenRows[at] == code ? code : code + 1;
    ForEachAnswerRow(table, code, first, [&](std::int32_t row) {
      // When the caller lets "no" count as certain, one such row among those visited is enough to
      // clear the flag for the whole rate.
      if (noAnswer == TNoAnswerCertain::Yes && TariffField(table, "MaxCode", true) == "-") rate.Possibly = 0;
      candidates.push_back(DutyCandidate(rt, table, goods, givenKind, code, row));
    });
  }
  // Without a declared kind there is nothing to measure the candidates by, so the result is
  // uncertain again. This must follow the loop, which may have cleared the flag.
  if (DeclaredStavka(rt).Kind.empty()) rate.Possibly = 1;
  TValueList kinds;
  for (const TRefStavka& candidate : candidates) kinds.Add(candidate.Stavka.Kind);
  rate.OtherKinds = kinds.Joined();
  const int best = BestCandidate(candidates, [](const TRefStavka& c) -> const TRefStavka& { return c; });
  // With no candidates both row numbers keep what the caller put in, the first rows of the search.
  if (best < 0) return;
  rateRow = candidates[best].Row;
  codeRow = candidates[best].CodeRow;
}

// The alternatives that the answer rows of the code row offer: their base
// letters, preferences, messages and rates other than rate 1.
void CollectAlternatives(TDBFFile& table, std::int32_t codeRow, TStavka& rate) {
  // Runs after the rate row has been read, because rates are listed only where they differ from
  // the rate 1 already chosen. Blank fields add nothing to the lists.
  TValueList bases;
  TValueList prefs;
  TValueList messages;
  TValueList rates;
  ForEachAnswerRow(table, codeRow, codeRow + 1, [&](std::int32_t) {
    const std::string base = TariffField(table, "Base", false);
    const std::string prim = TariffField(table, "Prim", false);
    // For base V the Prim text tells the variants apart: "О" or "В" is joined to the letter,
    // another Prim is listed in its place, and a blank one adds nothing. K and M are listed by
    // letter alone, and only with a Prim.
    if (base == "V") {
      const bool volumeForm = prim == "О"_w || prim == "В"_w;
      bases.Add(volumeForm ? base + prim : prim);
    } else if ((base == "K" || base == "M") && !prim.empty()) {
      bases.Add(base);
    }
    prefs.Add(TariffField(table, "Pref", false));
    messages.Add(TariffField(table, "Msg", false));
    const std::string rowRate = RowRate(table);
    if (rowRate != rate.Rate1) rates.Add(rowRate);
  });
  rate.OtherBases = bases.Joined();
  rate.OtherPrefs = prefs.Joined();
  rate.Messages = messages.Joined();
  rate.OtherRates = rates.Joined();
}

// The candidates of the answer rows of a VAT table's code rows, with the
// rate 1 texts they were read with.
struct TVatCandidate {
  TRefStavka Ref;
  std::string Rate1;
};

std::vector<TVatCandidate> VatCandidates(TRuntime& rt, TDBFFile& table, const TGtdTovar& goods,
                                         std::string_view date, const TRateSearch& search,
                                         const TOrderPtr& order) {
  // With a declaration at hand its own date decides the standard rate, not the date passed in.
  const TGtdInfo* header = GetDeclarationHeader(rt);
  // Without a declaration the standard rate of the date asked for stands.
  const std::string standardOfDate = GetVatRateText(header ? std::string_view(header->DeclDate) : date);
  const std::string standard = header && !StandardVatRate(rt).empty() ? StandardVatRate(rt) : standardOfDate;
  const std::string fileName = FileNameOf(table);
  std::vector<TVatCandidate> candidates;
  for (const std::int32_t codeRow : search.CodeRows) {
    ForEachAnswerRow(table, codeRow, codeRow + 1, [&](std::int32_t row) {
      TVatCandidate candidate;
      candidate.Ref.CodeRow = codeRow;
      candidate.Ref.Row = row;
      candidate.Ref.NoAnswer = TariffField(table, "MaxCode", true) == "-" ? 1 : 0;
      TSelectStavka& parts = candidate.Ref.Stavka;
      parts.Kind = "5010";
      candidate.Rate1 = TariffField(table, "Stavka1", false);
      // A blank rate or the standard rate of the date gives way to the run's standard rate, if a
      // declaration is loaded and that rate is set. Say the date gives "20" and the run has "18":
      // rows with "20" or blank become "18", a row with "10" stays.
      if (candidate.Rate1.empty() || candidate.Rate1 == standardOfDate) candidate.Rate1 = standard;
      parts.BaseSpecifics = TariffField(table, "Prim", false);
      parts.BaseLetter = TariffField(table, "Base", false);
      SplitRate(rt, goods, candidate.Rate1, parts.BaseSpecifics, parts.BaseLetter, parts.Rate1);
      parts.Pref = TariffField(table, "Pref", false);
      if (parts.Pref.empty())
        parts.Pref = DefaultPreference(rt, fileName, candidate.Rate1, false);
      else
        ExpandPrefCode(parts.Pref);
      // The order passed in is the one GetVatRate hands to the search of the next table too, so
      // each candidate takes its link through CopyOrder at once.
      parts.Order = CopyOrder(order);
      if (!candidate.Rate1.empty()) ScoreRefStavka(rt, goods, candidate.Ref);
      candidates.push_back(std::move(candidate));
    });
  }
  return candidates;
}

// The six lines of a final VAT rate.
void LogFinalVatRate(TRuntime& rt, const TStavka& rate) {
  RefLogPlain(rt, "    Вид "_w, rate.Kind);
  RefLogPlain(rt, "    Ставка1 "_w, rate.Rate1);
  RefLogPlain(rt, "    Ставка2 "_w, rate.Rate2);
  RefLogPlain(rt, "    Prim ", rate.BaseSpecifics);
  RefLogPlain(rt, "    Base ", rate.BaseLetter, "(", rate.OtherBases, ")");
  RefLogPlain(rt, "    Преференция "_w, rate.Pref);
}

// ---- scoring ----------------------------------------------------------------------------

// The rules of ScoreRefStavka over numbers read once.
class TScorer {
 public:
  explicit TScorer(TRuntime& rt) : rt_(rt) {}

  double Number(const TRatePart& part) const { return ParseNumber(rt_, part.Text); }
  // Two parts without currency and unit have the same base, which is how plain percentages match
  // each other.
  static bool SameBase(const TRatePart& a, const TRatePart& b) {
    return a.Currency == b.Currency && a.Unit == b.Unit;
  }
  // Two absent second parts match as well: equal numbers and blank bases. A one-part rate thus
  // gets the full score against a one-part declared rate.
  bool Matches(const TRatePart& part, const TRatePart& declared) const {
    return Number(part) == Number(declared) && SameBase(part, declared);
  }
  // Two parts against a declared pair: the first anchored on the first of
  // the pair, or the two crossed when its number is the other's.
  double PairRule(const TRatePart& p1, const TRatePart& p2, const TRatePart& q1, const TRatePart& q2,
                  double weight) const {
    // A zero first part earns nothing, so a missing rate is not rewarded. With weight 0.5 and
    // equal bases, 10 and 2 against 2 and 10 earn 0.5 + 0.5 crossed, as much as in the same order.
    // If the first numbers agree but their bases differ, only the second part can score.
    if (Number(p1) == 0) return 0;
    if (Number(p1) != Number(q1))
      return (Matches(p1, q2) ? weight : 0) + (Matches(p2, q1) ? weight : 0);
    return (SameBase(p1, q1) ? weight : 0) + (Matches(p2, q2) ? weight : 0);
  }

 private:
  TRuntime& rt_;
};

// A part per litre scaled to cubic centimetres (its number written with a
// point or a comma).
void ScaleLitresToCubicCentimetres(TRatePart& part) {
  // The number and its unit must change together: 400 per unit 112 becomes 0.4 per unit 111.
  ScaleRateText(part.Text, 0.001);
  part.Unit = "111";
}

}  // namespace

// Hands out the shared state itself, so a write through this reference changes what later
// candidates are scored against.
TSelectStavka& DeclaredStavka(TRuntime& rt) { return TariffRunState(rt).DeclaredStavka; }

void SplitRate(TRuntime& rt, const TGtdTovar& goods, std::string_view rateText, std::string_view specifics,
               std::string_view baseLetter, TRatePart (&parts)[2]) {
  // "10+2" gives the parts "10" and "2"; without a plus the whole text is the first part, and a
  // further plus would stay in the second. The rate text must not point into the parts, since they
  // are cleared before it is read.
  const std::size_t plus = rateText.find('+');
  parts[0] = TRatePart{};
  parts[1] = TRatePart{};
  parts[0].Text = Trim(rateText.substr(0, plus));
  if (plus != std::string_view::npos) parts[1].Text = Trim(rateText.substr(plus + 1));
  for (TRatePart& part : parts) {
    // An absent part keeps a blank currency and unit; the matching of absent parts in the scorer
    // relies on this.
    if (part.Text.empty()) continue;
    const TRateBase base = GetRateBase(rt, goods, part.Text, specifics, baseLetter);
    part.Currency = base.Currency;
    part.Unit = base.Unit;
  }
}

void ScoreRefStavka(TRuntime& rt, const TGtdTovar& goods, TRefStavka& candidate) {
  const TSelectStavka& declared = DeclaredStavka(rt);
  // Not a copy: the change of unit below alters the candidate's own parts.
  TSelectStavka& own = candidate.Stavka;
  const TScorer scorer(rt);
  const TRatePart& a1 = declared.Rate1[0];
  const TRatePart& a2 = declared.Rate1[1];
  const TRatePart& b1 = declared.Rate2[0];
  const TRatePart& b2 = declared.Rate2[1];
  const auto nonZero = [&](const TRatePart& part) { return scorer.Number(part) != 0; };
  // The full comparison needs the same rate, 1 or 2, to be nonzero both in the candidate and in
  // the declaration. If neither this nor the all-zero case further down applies, only the
  // preference adds to the score.
  if ((nonZero(own.Rate1[0]) && (nonZero(a1) || nonZero(a2))) ||
      (nonZero(own.Rate2[0]) && (nonZero(b1) || nonZero(b2)))) {
    // The same kind weighs 1.3; the same first two characters weigh 1.1, as with "5010" against
    // "5020".
    if (own.Kind == declared.Kind)
      candidate.Score += 1.3;
    else if (own.Kind.substr(0, 2) == declared.Kind.substr(0, 2))
      candidate.Score += 1.1;
    // Numbers are compared directly below, so a part per 112 has to be brought to 111 before the
    // pairings when the declaration uses 111.
    if (a1.Unit == "111" || a2.Unit == "111" || b1.Unit == "111" || b2.Unit == "111") {
      for (TRatePart* part : {&own.Rate1[0], &own.Rate1[1], &own.Rate2[0], &own.Rate2[1]})
        if (part->Unit == "112") {
          ScaleLitresToCubicCentimetres(*part);
          break;
        }
    }
    const TRatePart& x1 = own.Rate1[0];
    const TRatePart& x2 = own.Rate1[1];
    const TRatePart& y1 = own.Rate2[0];
    const TRatePart& y2 = own.Rate2[1];
    struct TPairing {
      const TRatePart& Anchor;
      const TRatePart& Second;
      const TRatePart& Other1;
      const TRatePart& Other2;
    };
    double best = 0;
    // Anchored on rate 1: the declared rate, the second-row rate, the second
    // rate or the third rate.
    const TPairing onRate1[] = {{a1, a2, b1, b2}, {a2, a1, b1, b2}, {b1, b2, a1, a2}, {b2, b1, a1, a2}};
    // An own rate of 10+2 with a zero rate 2, against the same declared rate with equal bases,
    // totals 1 + 1 + 0 = 2 here. A declaration of 2+10 also gives 2, through the pairing with its
    // parts swapped. With an equal kind (1.3) and preference (1) the candidate gains 4.3 in all.
    for (const TPairing& pairing : onRate1) {
      if (scorer.Number(x1) != scorer.Number(pairing.Anchor)) continue;
      const double total = (TScorer::SameBase(x1, pairing.Anchor) ? 1 : 0) +
                           (scorer.Matches(x2, pairing.Second) ? 1 : 0) +
                           scorer.PairRule(y1, y2, pairing.Other1, pairing.Other2, 0.5);
      best = std::max(best, total);
    }
    // Tried only when rate 1 earned nothing, with the weights turned round: 0.5 for the parts of
    // rate 2 and 1 for those of rate 1. Own rates 15 and 3 against declared 10 and 3, one part
    // each and equal bases, earn 0.5 + 0.5 = 1 through rate 2.
    if (best == 0 && nonZero(y1)) {
      const TPairing onRate2[] = {{b1, b2, a1, a2}, {b2, b1, a1, a2}, {a1, a2, b1, b2}, {a2, a1, b1, b2}};
      for (const TPairing& pairing : onRate2) {
        if (scorer.Number(y1) != scorer.Number(pairing.Anchor)) continue;
        const double total = (TScorer::SameBase(y1, pairing.Anchor) ? 0.5 : 0) +
                             (scorer.Matches(y2, pairing.Second) ? 0.5 : 0) +
                             scorer.PairRule(x1, x2, pairing.Other1, pairing.Other2, 1);
        best = std::max(best, total);
      }
    }
    candidate.Score += best;
  } else if (!nonZero(own.Rate1[0]) && !nonZero(a1) && !nonZero(a2) && !nonZero(own.Rate2[0]) &&
             !nonZero(b1) && !nonZero(b2)) {
    // No rate on either side: a zero rate fits; an export declaration also
    // tells by its customs value whether a specific rate was due.
    candidate.Score = 2;
    const TGtdInfo* header = GetDeclarationHeader(rt);
    if (GetCheckedDocKind(rt) == "GTD" && header && header->Direction == "ЭК"_w) {
      // A currency marks a specific rate and fits a customs value below 0.01; a rate without
      // currency fits a value above 0. With no currency and a value of 500 the score becomes 2 +
      // 1.1 = 3.1.
      const bool hasCurrency = !own.Rate1[0].Currency.empty();
      if ((hasCurrency && goods.CustomsValue < 0.01) || (!hasCurrency && goods.CustomsValue > 0))
        candidate.Score += 1.1;
    }
  }
  // Counted in every case, whatever the rates gave. An own "ОО" against a declared "ГГ", "НН" or
  // "ЭР" still earns half a point.
  if (own.Pref == declared.Pref)
    candidate.Score += 1;
  else if (own.Pref == "ОО"_w &&
           ListMatch(declared.Pref, "ГГ,НН,ЭР"_w, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact))
    candidate.Score += 0.5;
}


std::string DefaultPreference(TRuntime& rt, std::string_view fileName, std::string_view rate1,
                              bool ettIsARate) {
  const bool excise = AnsiUpperCase(fileName) == "ST_ACC.DBF";
  const std::string normalised = ReplaceLatinLookalikes(Trim(rate1), TLookalikeWords::All);
  // "10" gives "ОО". "0" gives "--", but "ОО" with PrefZerOO set, since its text starts with 0.
  // "ЕТТ" is not put to the number test unless it counts as any other rate.
  const bool zero = (ettIsARate || normalised != "ЕТТ"_w) && ParseNumber(rt, rate1) == 0 &&
                    (!rt.GTDSetup.PrefZerOO || !StartsStr("0", Trim(rate1)));
  if (excise) return zero ? "-" : "О"_w;
  return zero ? "--" : "ОО"_w;
}

void ReadRateRow(TRuntime& rt, TDBFFile& table, std::string_view givenKind, TStavka& rate,
                 TRateRowParts parts) {
  // Reads the row the table stands on and overwrites only the row's own fields. Link, possibly
  // flag and lists of alternatives stay as they were, so callers clear the rate beforehand.
  const std::string fileName = FileNameOf(table);
  std::string kind = givenKind.empty() ? TariffField(table, "TaxCode", false) : std::string(givenKind);
  // A code that is not four characters long is taken for an old one. The conversion comes before
  // the excise mapping, which therefore works on the converted code.
  if (kind.size() != 4) kind = OldToNewPaymentCode(rt, kind);
  if (fileName == "ST_ACC.DBF") kind = MapExcisePaymentCode(rt, kind);
  rate.Kind = kind;
  if (table.HasField("Stavka1")) {
    rate.Rate1 = TariffField(table, "Stavka1", false);
    rate.Rate2 = TariffField(table, "Stavka2", false);
  } else {
    rate.Rate1 = TariffField(table, "Stavka2", false);
    rate.Rate2 = TariffField(table, "Stavka4", false);
  }
  rate.Rate3 = TariffField(table, "Stavka3", false);
  rate.BaseSpecifics = TariffField(table, "Prim", false);
  rate.BaseLetter = TariffField(table, "Base", false);
  // Without these parts both fields keep their earlier values; GetRefRate has cleared the rate by
  // then.
  if (parts == TRateRowParts::Full) {
    rate.BasePrice = TariffField(table, "BasePrice", false);
    rate.ValidFrom = TariffField(table, "_Date1", false);
  }
  rate.Pref = TariffField(table, "Pref", false);
  // The partial read also makes "ЕТТ" count as any other rate for the default preference, so the
  // two behaviours are tied to one argument.
  if (rate.Pref.empty())
    rate.Pref = DefaultPreference(rt, fileName, rate.Rate1, parts == TRateRowParts::WithoutBaseAndDate);
}

void GetDutyRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                 TStavka& rate, std::string_view givenKind, TStopAtPossible stop, TNoAnswerCertain noAnswer) {
  // Clearing comes first, so each early return below leaves an empty rate and nothing from a
  // former lookup.
  ClearStavka(rate);
  ResetLookupState(rt, refName);
  TRateSearch search;
  if (!SearchRateTable(rt, refName, goods, date, kTariffModeNormal, stop, rate.Order, search)) {
    RefLogPlain(rt, "");
    return;
  }
  TDBFFile& table = *CurrentTariffTable(rt);
  // The test for empty code rows also guards the front() calls below. RowFound separates a row
  // that was found but answered "no" from no row at all; only the logged text differs.
  if (search.Outcome == kRefAnswerNo || search.CodeRows.empty()) {
    RefLogPlain(rt, CurrentRefInfo(rt).RowFound ? "Ставка найдена, но ответ пользователя отрицательный!"_w
                                                : "Ставка в справочнике не найдена!"_w);
    RefLogPlain(rt, "");
    return;
  }
  std::int32_t codeRow = search.CodeRows.front();
  std::int32_t rateRow = search.ChosenRows.front();
  // A definite yes keeps the first chosen row. Any other outcome left at this point goes through
  // scoring, which may move both row numbers.
  if (search.Outcome == kRefAnswerYes)
    rate.Possibly = 0;
  else
    ChooseDutyCandidate(rt, table, goods, givenKind, noAnswer, search, rate, codeRow, rateRow);
  // The chosen row is read again from the table, since visiting candidates moved the cursor. The
  // rate thus holds the table's own text, such as "ЕТТ", and not the declared rate the candidate
  // was scored with.
  if (table.GoToRecord(rateRow)) ReadRateRow(rt, table, givenKind, rate, TRateRowParts::Full);
  CollectAlternatives(table, codeRow, rate);
  RefLogPlain(rt, "Получено значение ставки: "_w);
  RefLogPlain(rt, "Вид "_w, rate.Kind, PossiblyText(rate.Kind, rate.OtherKinds));
  RefLogPlain(rt, "Ставка1 "_w, rate.Rate1);
  RefLogPlain(rt, "Ставка2 "_w, rate.Rate2);
  RefLogPlain(rt, "Prim ", rate.BaseSpecifics);
  RefLogPlain(rt, "Base ", rate.BaseLetter, PossiblyText(rate.BaseLetter, rate.OtherBases));
  RefLogPlain(rt, "Преференция "_w, rate.Pref, PossiblyText(rate.Pref, rate.OtherPrefs));
  RefLogPlain(rt, "");
}

void GetVatRate(TRuntime& rt, const TGtdTovar& goods, std::string_view date, TStavka& rate,
                TStopAtPossible stop) {
  // Done once for all the tables: what one table's search leaves in the rate or the lookup state
  // is still there when the next one is searched.
  ClearStavka(rate);
  ResetLookupState(rt, "");
  std::vector<TVatCandidate> possible;
  std::vector<std::string> names;
  SplitCommaList(rt.GTDSetup.ExtraOsv_nds, names);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    const std::string refName = name + ".dbf";
    // The state was reset with an empty name before the loop, so the name of the table in turn is
    // set here.
    CurrentRefInfo(rt).RefName = refName;
    TRateSearch search;
    // A table that cannot be opened is skipped and the next name is tried.
    if (!SearchRateTable(rt, refName, goods, date, kTariffModeNormal, stop, rate.Order, search)) continue;
    TDBFFile& table = *CurrentTariffTable(rt);
    if (search.Outcome == kRefAnswerPossibly) {
      std::vector<TVatCandidate> candidates = VatCandidates(rt, table, goods, date, search, rate.Order);
      // Only the best candidate of a table goes on, so the list of possible rates holds at most
      // one entry per table.
      const int best =
          BestCandidate(candidates, [](const TVatCandidate& c) -> const TRefStavka& { return c.Ref; });
      if (best >= 0) {
        const TVatCandidate& chosen = candidates[best];
        RefLogPlain(rt, "Получено значение возможной ставки НДС: "_w);
        RefLogPlain(rt, "    Вид "_w, chosen.Ref.Stavka.Kind);
        RefLogPlain(rt, "    Ставка1 "_w, chosen.Rate1);
        RefLogPlain(rt, "    Ставка2 "_w);
        RefLogPlain(rt, "    Преференция "_w, chosen.Ref.Stavka.Pref);
        // Moved only after logging, because the reference used above points at this same element.
        possible.push_back(std::move(candidates[best]));
      }
    } else if (search.Outcome == kRefAnswerYes && !search.ChosenRows.empty() &&
               table.GoToRecord(search.ChosenRows.front())) {
      // A definite answer is taken straight from the row, without scoring and without the
      // replacement by the run's standard rate.
      rate.Possibly = 0;
      rate.Kind = "5010";
      rate.Rate1 = TariffField(table, "Stavka1", false);
      rate.Pref = TariffField(table, "Pref", false);
      ExpandPrefCode(rate.Pref);
      RefLogPlain(rt, "Получено значение Итоговой ставки НДС: "_w);
      LogFinalVatRate(rt, rate);
      // Drops the candidates of earlier tables; otherwise the selection after the loop would
      // overwrite the definite rate.
      possible.clear();
    } else {
      RefLogPlain(rt, "Ставка в справочнике не найдена!"_w);
    }
    RefLogPlain(rt, "");
    // A yes ends the search even if its row could not be read. With the stop option a found row is
    // enough to leave the remaining tables unsearched.
    if (PollAbort(rt) || search.Outcome == kRefAnswerYes ||
        (stop == TStopAtPossible::Yes && CurrentRefInfo(rt).RowFound))
      break;
  }
  // Either a definite rate is already in place or nothing was found, so the rate stays as it is.
  if (possible.empty()) return;
  rate.Order.reset();
  RefLogPlain(rt, "Выборка Итоговой ставки НДС из возможных: "_w);
  // One candidate left over from all the tables counts as certain; two or more leave the rate as
  // only possible.
  rate.Possibly = possible.size() > 1 ? 1 : 0;
  int best = 0;
  // The earlier table in the configured list wins a tie: scores 3.3, 4.3, 4.3 give the second
  // entry.
  for (int at = 1; at < static_cast<int>(possible.size()); ++at)
    if (possible[at].Ref.Score > possible[best].Ref.Score) best = at;
  const TVatCandidate& chosen = possible[best];
  rate.Order = CopyOrder(chosen.Ref.Stavka.Order);
  rate.Kind = chosen.Ref.Stavka.Kind;
  // The text kept beside the candidate, with the standard rate already put in; the scored parts
  // hold it only split up.
  rate.Rate1 = chosen.Rate1;
  rate.Pref = chosen.Ref.Stavka.Pref;
  RefLogPlain(rt, "Выбор итоговой ставки НДС из возможных: "_w);
  LogFinalVatRate(rt, rate);
  RefLogPlain(rt, "");
}

void GetRefRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                TStavka& rate, std::string_view givenKind) {
  ClearStavka(rate);
  rate.Order.reset();
  double highest = 0;
  const std::int32_t row = HighestRateRow(rt, refName, goods, date, rate, highest);
  // The current table is touched only after a row was found, which implies it was opened. It must
  // be positioned again, as the comparison may have ended on another row.
  if (row > 0 && CurrentTariffTable(rt)->GoToRecord(row))
    ReadRateRow(rt, *CurrentTariffTable(rt), givenKind, rate, TRateRowParts::WithoutBaseAndDate);
  RefLogPlain(rt, "");
}

bool FindRefRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                 TStavka& rate) {
  // The rate is not cleared here, because its rate 1 is the value to compare with. A table whose
  // highest rate is 10 answers true for a rate of "5" and false for "10".
  double highest = 0;
  const std::int32_t row = HighestRateRow(rt, refName, goods, date, rate, highest);
  RefLogPlain(rt, "");
  return row > 0 && highest > ParseNumber(rt, rate.Rate1);
}

void GetPrice2Rate(TRuntime& rt, const TGtdTovar& goods, std::string_view date, TStavka& rate,
                   TStopAtPossible stop) {
  ClearStavka(rate);
  rate.Order.reset();
  ResetLookupState(rt, "Price2.dbf");
  TRateSearch search;
  if (!SearchRateTable(rt, "Price2.dbf", goods, date, kTariffModeNormal, stop, rate.Order, search))
    return;
  TDBFFile& table = *CurrentTariffTable(rt);
  // A possible answer is accepted like a definite one, and the first chosen row is read without
  // scoring.
  if (search.Outcome != 0 && !search.ChosenRows.empty() && table.GoToRecord(search.ChosenRows.front())) {
    rate.Kind = "Price2";
    rate.Rate1 = TariffField(table, "Lim", false);
    rate.Rate2 = TariffField(table, "Lim2", false);
    rate.BaseSpecifics = TariffField(table, "Prim", false);
    rate.BaseLetter = TariffField(table, "Base", false);
    RefLogPlain(rt, "Получено значение ставки: "_w);
    RefLogPlain(rt, "Вид "_w, rate.Kind);
    RefLogPlain(rt, "Ставка1 "_w, rate.Rate1);
    RefLogPlain(rt, "Ставка2 "_w, rate.Rate2);
    RefLogPlain(rt, "Prim ", rate.BaseSpecifics);
    RefLogPlain(rt, "Base ", rate.BaseLetter, "(", rate.OtherBases, ")");
  }
  RefLogPlain(rt, "");
}

double GetCustomsFeeRate(TRuntime& rt, std::string_view date, TFeeReduced reduced,
                         std::string_view letter, double value) {
  double fee = 0;
  ResetLookupState(rt, "St_Sbor.Dbf");
  // Leaves before the table is opened, so in this case RefMissing is not set even if the scale
  // does not exist.
  if (value == 0 && letter.empty()) return 0;
  std::string path = "St_Sbor.Dbf";
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, path) || !OpenReference(rt, path, table) || !table) {
    CurrentRefInfo(rt).RefMissing = true;
    return 0;
  }
  // The first row that fits wins, so the order of the rows decides where ranges overlap.
  for (std::int32_t row = 1; table->GoToRecord(row); ++row) {
    if (!DateInRange(TariffField(*table, "_date1", false), TariffField(*table, "_date2", false), date))
      continue;
    // Compared exactly: an empty letter selects only rows whose Prim is blank.
    if (TariffField(*table, "Prim", false) != letter) continue;
    const std::string minCost = TariffField(*table, "MinCost", false);
    // A blank number field reads as 0: no upper bound either.
    const std::string maxCost = TariffField(*table, "MaxCost", false);
    bool counts = false;
    // Without an upper bound, a MinCost of 200000 takes each value from 200000 up; with MinCost
    // blank too, the row fits any value as long as its Rate is filled. With both bounds the limits
    // are inclusive, so a value on the edge shared by two rows takes the earlier row.
    if (IsEmptyValue(maxCost, TZeroIsEmpty::Yes))
      counts = minCost.empty() ? !TariffField(*table, "Rate", false).empty() : TextToFloat(minCost) <= value;
    else
      counts = TextToFloat(minCost) <= value && value <= TextToFloat(maxCost);
    if (!counts) continue;
    fee = ParseLeadingNumber(TariffField(*table, "Rate", false));
    TRefInfo& info = CurrentRefInfo(rt);
    // The returned fee is 0 both for no matching row and for a row with a zero rate; this flag is
    // set only when a row matched.
    info.RowFound = true;
    info.FirstRow = row;
    info.ChosenRow = row;
    info.MsgText = TariffField(*table, "MSG", false);
    break;
  }
  // Applied to the fee read from the row: 1000 becomes 750, and 0 stays 0 when no row matched.
  if (reduced == TFeeReduced::Yes) fee *= 0.75;
  return fee;
}

}  // namespace ferian
