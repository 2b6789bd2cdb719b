#include "checklib/tariff/tarifflookup.h"

#include <array>
#include <charconv>
#include <optional>
#include <typeinfo>

#include "checklib/declaration/condition.h"
#include "checklib/declaration/gtdmarks.h"
#include "checklib/declaration/holders.h"
#include "checklib/tariff/tariffstate.h"
#include "checklib/tariff/tariffranges.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/run/progress.h"
#include "core/startup/legalacts.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

using namespace std::string_view_literals;

namespace {

// The mark that a lookup's answer reads when the declaration program's user
// answered "no" to a question (the last answer, the no-answer).
constexpr int kNoAnswerMark = 65535;

TTariffState& Tariff(TRuntime& rt) { return TariffRunState(rt).Tariff; }

// The DateRangeKey of a date asked for anew (DayKeyOf).
void ReadDayKey(TTariffState& state, std::string_view date) {
  state.DayKey = DateRangeKey(date);
  state.KeyedDate = date;
  state.DayKeyPacked = PackDateKey(state.DayKey, state.PackedDayKey);
}

// The DateRangeKey of the date asked for, kept while the searches ask for
// the same date.
const std::string& DayKeyOf(TTariffState& state, std::string_view date) {
  if (state.KeyedDate != date) ReadDayKey(state, date);
  return state.DayKey;
}

// The query's date as the rows' validity reads it (TTariffQuery::Day).
void ReadQueryDay(TTariffState& state, TTariffQuery& query) {
  const std::string& dayKey = DayKeyOf(state, query.Date);
  query.DayPacked = state.PackedDayKey;
  query.Day = dayKey.empty()         ? TTariffQuery::TDay::AnyDay
              : state.DayKeyPacked ? TTariffQuery::TDay::Packed
                                   : TTariffQuery::TDay::NotRead;
}

// Whether the row is valid on the date asked for.
bool ValidOnDate(TTariffState& state, const TTariffRow& row, const TTariffQuery& query) {
  if (query.Day == TTariffQuery::TDay::AnyDay) return true;
  if (query.Day == TTariffQuery::TDay::Packed && row.DatesPacked)
    return row.ValidFromPacked <= query.DayPacked && query.DayPacked <= row.ValidToPacked;
  const std::string& dayKey = DayKeyOf(state, query.Date);
  return row.ValidOn(dayKey, state.PackedDayKey, state.DayKeyPacked);
}

// Whether an answer row without an upper code takes the one of the answer
// above it: the tables named by ExtraOsv_nds (items written without an
// extension name the table by its base name), never PREFER.DBF.
bool InheritsMaxCode(TRuntime& rt, const TTariffRanges& rows) {
  const std::string& extraOsv = rt.GTDSetup.ExtraOsv_nds;
  const std::string& fileName = rows.FileName();
  return fileName != "PREFER.DBF"sv && !Trim(extraOsv).empty() &&
         (ListMatch(fileName, extraOsv, BlankCommaSemicolon()) ||
          ListMatch(AnsiUpperCase(ExtractFileNameNoExt(fileName)), extraOsv, BlankCommaSemicolon()));
}

std::string TableFileName(const TDBFFile& table) {
  return AnsiUpperCase(ExtractFileName(table.FileName()));
}

std::string WithoutSigns(std::string_view mark) { return RemoveChar(RemoveChar(mark, '+'), '-'); }

// The row's condition of ConditionHolds, evaluated.
bool EvaluateRowCondition(TRuntime& rt, const TTariffQuery& query, const TTariffRow& row,
                                            std::uint32_t& kinds) {
  TConditionOptions options;
  options.DefaultResult = true;
  options.Mode = query.Mode;
  if (!row.ParsedCondition) row.ParsedCondition = ParseCondition(row.Condition);
  return EvaluateCondition(rt, *row.ParsedCondition, query.Header, query.Goods, kinds, options);
}

// The row's condition, parsed once while the table's rows stay as read.
bool ConditionHolds(TRuntime& rt, const TTariffQuery& query, const TTariffRow& row, std::uint32_t& kinds) {
  kinds = 0;
  // (No condition: the row holds, as the evaluator answers it.)
  if (row.Condition.empty()) return true;
  return EvaluateRowCondition(rt, query, row, kinds);
}

// The act of a mark: by its mark, else (withCode) by its code; none when the
// list has neither.
const TOrder* FindAct(TTariffState& state, std::string_view mark, bool withCode) {
  const TTarifOrdList* orders = state.CurrentOrders;
  if (!orders) return nullptr;
  int at = orders->IndexOfOrderByName(mark);
  if (at < 0 && withCode) at = orders->IndexOfOrder(mark);
  return at < 0 ? nullptr : orders->GetOrder(at);
}

// An act index not looked for yet.
constexpr int kActUnknown = -2;

// FindAct with the act's index kept by the caller in at (kActUnknown: not
// looked for yet) for the current list.
const TOrder* FindActAt(TTariffState& state, std::string_view mark, bool withCode, int& at) {
  const TTarifOrdList* orders = state.CurrentOrders;
  if (!orders) return nullptr;
  if (at == kActUnknown) {
    at = orders->IndexOfOrderByName(mark);
    if (at < 0 && withCode) at = orders->IndexOfOrder(mark);
  }
  return at < 0 ? nullptr : orders->GetOrder(at);
}

// The answers of a code row and what the decision among them needs.
struct TRowAnswers {
  std::vector<TAnswer> Answers;
  int Enabled = 0;
  // The rows of each answer: its first row and the rows continuing its text.
  std::vector<int> Rows;
};

TRowAnswers MemoAnswers() {
  TRowAnswers result;
  TAnswer yes;
  yes.Text = "Да, документ требуется"_w;
  yes.Enabled = 1;
  yes.Numbers = ",1";
  TAnswer no;
  no.Text = "Нет, документ не требуется"_w;
  no.MaxCode = "-";
  no.Enabled = 1;
  no.Numbers = ",2";
  result.Answers = {yes, no};
  result.Enabled = 2;
  result.Rows = {1, 1};
  return result;
}

// Whether marks of answers are set aside in the table (ST_IMP.DBF).
bool SetsMarksAside(std::string_view fileName) { return fileName == "ST_IMP.DBF"sv; }

// Whether an answer holds for the lookup: its first row's dates and
// condition, and where the table sets marks aside (SetsMarksAside) its mark
// not among those the user set aside.
bool AnswerHolds(TRuntime& rt, TTariffState& state, const TTariffQuery& query, const TTariffRow& first,
                 std::string_view mark, bool marksAside) {
  std::uint32_t kinds = 0;
  bool enabled = ValidOnDate(state, first, query) && ConditionHolds(rt, query, first, kinds);
  if (enabled && marksAside && !mark.empty() &&
      ListMatch(mark, rt.GTDSetup.IgnoreOrder, BlankCommaSemicolon()))
    enabled = false;
  return enabled;
}

// The answer rows below code row `row`, from the values of the rows read
// once (TariffRowsOf). With evaluate, each answer is decided (AnswerHolds)
// and numbered as its rows are read, and the column the caller asks for is
// read from the table; without, the answers are only formed, none enabled
// (the form a code row keeps, FormedAnswers).
TRowAnswers ReadAnswers(TRuntime& rt, TTariffState& state, TDBFFile& table, std::int32_t row,
                        std::string_view rowMark, const TTariffQuery& query, bool evaluate) {
  TRowAnswers result;
  const TTariffRanges& rows = TariffRowsOf(state, table);
  const std::string& fileName = rows.FileName();
  const bool inheritsMaxCode = InheritsMaxCode(rt, rows);
  const bool readExtra = evaluate && !query.ExtraField.empty() && !query.Preselect.empty();
  const TTarifOrdList* orders = state.CurrentOrders;
  std::string commentKey;
  int nextNumber = 0;
  for (std::int32_t at = row + 1;; ++at) {
    // A value read from the table itself may have switched its code page:
    // the rows are then read again.
    const TTariffRow* r = TariffRowsOf(state, table).Row(at);
    if (!r) break;
    const std::string& minCode = r->MinCode;
    if (minCode.empty() || minCode.front() != '-') break;
    std::string maxCode = r->MaxCode;
    if (maxCode.empty() && inheritsMaxCode)
      maxCode = result.Answers.empty() ? std::string("*") : result.Answers.back().MaxCode;
    const std::string& name = r->Name;
    std::string mark = r->Order;
    if (!mark.empty()) {
      if (orders && orders->IndexOfOrderComment(mark) >= 0) {
        commentKey = mark;
        mark = std::string(rowMark);
      } else if (orders && orders->IndexOfOrderComment(std::string_view(mark).substr(mark.size() - 1)) >= 0) {
        commentKey = mark;
      } else {
        commentKey.clear();
      }
    }
    if (mark.find_first_of("+-") != std::string::npos) mark = WithoutSigns(mark);

    if (result.Answers.empty() || IsNewAnswerRow(minCode, name, maxCode)) {
      TAnswer answer;
      answer.Text = !name.empty() && name.front() == '-' ? name.substr(1) : name;
      answer.MaxCode = maxCode;
      answer.Order = mark;
      answer.CommentKey = commentKey;
      if (readExtra) {
        table.GoToRecord(at);
        answer.ExtraValue = TariffField(table, query.ExtraField, true);
        r = TariffRowsOf(state, table).Row(at);
      }
      answer.Offset = at - row;
      if (evaluate) {
        const bool enabled = AnswerHolds(rt, state, query, *r, mark, SetsMarksAside(fileName));
        answer.Enabled = enabled ? 1 : 0;
        answer.Numbers = enabled ? "," + IntToStr(++nextNumber) : std::string("-1");
        if (enabled) ++result.Enabled;
      }
      result.Answers.push_back(std::move(answer));
      result.Rows.push_back(1);
    } else {
      TAnswer& last = result.Answers.back();
      last.Text += ' ';
      last.Text += name;
      if (last.Enabled) last.Numbers += "," + IntToStr(++nextNumber);
      ++result.Rows.back();
    }
  }
  return result;
}

}  // namespace

// The answers of a code row as ReadAnswers forms them without deciding them,
// kept with the row for the settings and legal-act list they were formed with.
struct TTariffAnswers {
  bool InheritsMaxCode = false;
  const TTarifOrdList* Orders = nullptr;
  TRowAnswers Formed;
  // The answers numbered for the last decisions on them (DecideAnswerNumbers),
  // given again while a lookup decides alike.
  mutable std::vector<std::uint8_t> DecidedFor;
  mutable TRowAnswers Decided;
  // The act of each answer in Orders (FindActAt): by its mark alone, and
  // by its mark or code.
  mutable std::vector<std::array<int, 2>> ActAt;
};

namespace {

// The answers of FormedAnswers formed anew.
std::shared_ptr<const TTariffAnswers> FormAnswers(TRuntime& rt, TTariffState& state,
                                                                    TDBFFile& table, std::int32_t row,
                                                                    const TTariffRow& values,
                                                                    const TTariffQuery& query, bool inherits) {
  const TTarifOrdList* orders = state.CurrentOrders;
  auto made = std::make_shared<TTariffAnswers>();
  made->InheritsMaxCode = inherits;
  made->Orders = orders;
  made->Formed = ReadAnswers(rt, state, table, row, values.Order, query, false);
  made->ActAt.assign(made->Formed.Answers.size(), {kActUnknown, kActUnknown});
  values.Answers = made;
  return made;
}

std::shared_ptr<const TTariffAnswers> FormedAnswers(TRuntime& rt, TTariffState& state, TDBFFile& table,
                                                    const TTariffRanges& rows, std::int32_t row,
                                                    const TTariffRow& values, const TTariffQuery& query) {
  const bool inherits = InheritsMaxCode(rt, rows);
  const TTariffAnswers* formed = values.Answers.get();
  if (formed && formed->InheritsMaxCode == inherits && formed->Orders == state.CurrentOrders) return values.Answers;
  return FormAnswers(rt, state, table, row, values, query, inherits);
}

// The answers of the formed ones that hold for the lookup (in the order of
// the rows, as ReadAnswers decides them), counted; every answer's decision
// in enabled.
int DecideAnswers(TRuntime& rt, TTariffState& state, TDBFFile& table, std::int32_t row,
                  const TTariffQuery& query, const TRowAnswers& formed, std::vector<std::uint8_t>& enabled) {
  const TTariffRanges* rows = &TariffRowsOf(state, table);
  const bool marksAside = SetsMarksAside(rows->FileName());
  const std::size_t count = formed.Answers.size();
  // (Every entry is written below: no filling first.)
  enabled.resize(count);
  int holding = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const TAnswer& answer = formed.Answers[i];
    const TTariffRow* first = rows->Row(row + answer.Offset);
    enabled[i] = 0;
    if (!first) continue;
    // A condition may read a value from the table itself (the rows are then
    // read again); a row without one reads nothing.
    const bool hasCondition = !first->Condition.empty();
    if (AnswerHolds(rt, state, query, *first, answer.Order, marksAside)) {
      enabled[i] = 1;
      ++holding;
    }
    if (hasCondition) rows = &TariffRowsOf(state, table);
  }
  return holding;
}

// Whether the only answer of code row `row` has a condition on its first row.
bool LoneAnswerHasCondition(const TTariffRanges& rows, std::int32_t row, const TRowAnswers& formed) {
  if (formed.Answers.size() != 1) return false;
  const TTariffRow* first = rows.Row(row + formed.Answers.front().Offset);
  return first && !first->Condition.empty();
}

// Whether two lists of decisions on answers are the same (compared in
// place: the lists are short).
bool SameDecisions(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The formed answers with their decisions and numbers, as ReadAnswers
// with evaluate gives them, into result (whose texts' room is reused).
void DecideAnswerNumbers(const TRowAnswers& formed, const std::vector<std::uint8_t>& enabled,
                         TRowAnswers& result) {
  result.Answers = formed.Answers;
  result.Rows = formed.Rows;
  result.Enabled = 0;
  int nextNumber = 0;
  for (std::size_t i = 0; i < result.Answers.size(); ++i) {
    TAnswer& answer = result.Answers[i];
    answer.Enabled = enabled[i];
    if (!enabled[i]) {
      answer.Numbers = "-1";
      continue;
    }
    ++result.Enabled;
    for (int k = 0; k < result.Rows[i]; ++k) {
      char digits[16];
      const auto written = std::to_chars(digits, digits + sizeof digits, ++nextNumber);
      answer.Numbers += ',';
      answer.Numbers.append(digits, written.ptr);
    }
  }
}

// Whether the answer says "no": its upper code is "-" (compared in place,
// as the decisions compare it for every answer).
bool SaysNo(const TAnswer& answer) { return answer.MaxCode.size() == 1 && answer.MaxCode.front() == '-'; }

const TAnswer* AnswerWithNumber(const std::vector<TAnswer>& answers, int number) {
  for (const TAnswer& answer : answers)
    if (answer.Enabled && AnswerListsNumber(answer, number)) return &answer;
  return nullptr;
}

// The ST_ACC.DBF rule for cars and motorcycles: the answer whose engine
// power bound fits the power declared in an additional unit.
int ChooseByPower(const TTariffQuery& query, const std::vector<TAnswer>& answers) {
  const std::string_view code = query.GoodsCode;
  const bool car = StartsStr("8703", code) &&
                   AnsiUpperCase(query.Description).find("ЛЕГКОВ"_w) != std::string::npos;
  if (!car && !StartsStr("8711", code)) return -1;
  double power = 0;
  std::string unitWord;
  for (int pair = 0; pair < 2 && unitWord.empty(); ++pair) {
    if (query.Quantity[pair] <= 0) continue;
    const std::string unit = Trim(query.Unit[pair]);
    if (unit == "214"sv) unitWord = "КВТ"_w;
    else if (unit == "251"sv) unitWord = "ЛС"_w;
    if (!unitWord.empty()) power = query.Quantity[pair];
  }
  if (unitWord.empty()) return -1;
  for (const TAnswer& answer : answers) {
    if (!answer.Enabled) continue;
    const std::string text = AnsiUpperCase(answer.Text);
    const std::size_t at = text.find(unitWord);
    if (at == std::string::npos) continue;
    const std::string before = Trim(std::string_view(text).substr(0, at));
    std::size_t start = before.size();
    while (start > 0 && (IsDigitChar(before[start - 1]) || before[start - 1] == ',' ||
                         before[start - 1] == '.'))
      --start;
    const double bound = TextToFloat(std::string_view(before).substr(start));
    if (bound <= 0) continue;
    const bool upTo = text.find(" ДО "_w) != std::string::npos ||
                      text.find(" МЕНЕЕ "_w) != std::string::npos;
    if ((upTo && bound > power) || bound < power) return FirstAnswerNumber(answer);
  }
  return -1;
}

// The answer the declaration program recorded for this row (its mark).
// (fileName: the table's, TTariffRanges::FileName.)
int RecordedAnswer(TRuntime& rt, const std::string& fileName, TDBFFile& table, std::int32_t row,
                   const TTariffQuery& query, const std::vector<TAnswer>& answers, int occurrence, bool memoForm) {
  const std::string mark = GetCheckGtdMark(rt, query.GoodsNo, occurrence, fileName);
  // No mark recorded (the usual case: none, or "-1" without marks) names no
  // answer. (Compared in place: it is asked for every row left open.)
  if (mark.empty() || (mark.size() == 2 && mark[0] == '-' && mark[1] == '1')) return -1;
  int number = -1;
  long long whole = 0;
  if (TryStrToInt(Trim(mark), whole)) {
    number = static_cast<int>(whole);
    if (number == kNoAnswerMark) number = FirstAnswerNumber(answers.back());
  } else if (!Trim(mark).empty()) {
    // A rate text: "rate,...КОД code,...ПРЕФ. preference", read as recorded
    // against the row's values in capitals.
    const std::vector<std::string> words = SplitText(mark, ",");
    const std::string rate = words.empty() ? std::string() : Trim(words[0]);
    std::string taxCode;
    std::string pref;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (std::size_t at = word.find("КОД"_w); at != std::string::npos)
        taxCode = Trim(std::string_view(word).substr(at + 3));
      if (std::size_t at = word.find("ПРЕФ."_w); at != std::string::npos)
        pref = Trim(std::string_view(word).substr(at + 5));
    }
    const char* rateColumn = table.HasField("Stavka1") ? "Stavka1" : "Stavka2";
    for (const TAnswer& answer : answers) {
      if (!answer.Enabled || !table.GoToRecord(row + answer.Offset)) continue;
      if (TariffField(table, "TaxCode", true) == taxCode &&
          TariffField(table, rateColumn, true) == rate && TariffField(table, "Pref", true) == pref) {
        number = FirstAnswerNumber(answer);
        break;
      }
    }
  }
  if (memoForm && number == 0) number = 2;
  return CheckAnswerNumber(answers, number) ? number : -1;
}

int RememberedAnswer(TRuntime& rt, const std::string& fileName, std::int32_t row,
                     const std::vector<TAnswer>& answers) {
  const int number = GetRememberedAnswer(rt, fileName, row);
  return CheckAnswerNumber(answers, number) ? number : -1;
}

// The row's keys of long texts; in the memo form a value ending in '+'
// continues on the next rows without an upper code.
std::string RowRef(TDBFFile& table, std::int32_t row, bool memoForm) {
  if (!table.GoToRecord(row)) return {};
  std::string ref = TariffField(table, "Ref", true);
  for (std::int32_t next = row + 1; memoForm && !ref.empty() && ref.back() == '+'; ++next) {
    if (!table.GoToRecord(next) || !TariffField(table, "MaxCode", false).empty()) break;
    ref.pop_back();
    ref += TariffField(table, "Ref", true);
  }
  table.GoToRecord(row);
  return ref;
}

// A lookup under way, put back as it was after a question to the user: the
// chooser may look up a table itself (a lookup nested in this one), which
// makes its table, act list and rows current and fills the lookup state.
class TOuterLookup {
 public:
  TOuterLookup(TRuntime& rt, TTariffState& state)
      : rt_(rt),
        state_(state),
        info_(CurrentRefInfo(rt)),
        table_(state.CurrentTable),
        extendsMaxCode_(state.ExtendsMaxCode),
        memoForm_(state.MemoForm),
        orders_(state.CurrentOrders),
        ordersTable_(state.OrdersTable),
        ordersPath_(state.OrdersPath),
        ordersVersion_(state.OrdersVersion),
        ranges_(state.CurrentRanges) {}
  ~TOuterLookup() {
    CurrentRefInfo(rt_) = info_;
    state_.CurrentTable = table_;
    state_.ExtendsMaxCode = extendsMaxCode_;
    state_.MemoForm = memoForm_;
    state_.CurrentOrders = orders_;
    state_.OrdersTable = ordersTable_;
    state_.OrdersPath = ordersPath_;
    state_.OrdersVersion = ordersVersion_;
    state_.CurrentRanges = ranges_;
  }
  TOuterLookup(const TOuterLookup&) = delete;
  TOuterLookup& operator=(const TOuterLookup&) = delete;

 private:
  TRuntime& rt_;
  TTariffState& state_;
  TRefInfo info_;
  TDBFFile* table_;
  bool extendsMaxCode_;
  bool memoForm_;
  TTarifOrdList* orders_;
  const TDBFFile* ordersTable_;
  std::string ordersPath_;
  std::uint64_t ordersVersion_;
  TTariffRanges* ranges_;
};

// The user's choice in the selection window; -1 when none.
int AskUser(TRuntime& rt, TDBFFile& table, std::int32_t row, const TTariffQuery& query,
            const std::vector<TAnswer>& answers, bool memoForm, const std::string& rowRef) {
  if (!rt.refChooser || answers.size() < 2) return -1;
  table.GoToRecord(row);
  const std::string refName = CurrentRefInfo(rt).RefName;
  const std::string refTitle = GetReferenceTitle(rt, ExtractFileName(refName));
  TRefRowQuestion question;
  question.Tnved14 = TableFileName(table) == "TNVED14.DBF"sv;
  question.MemoForm = memoForm;
  question.RefName = refName;
  question.Title = memoForm ? refTitle : TariffRowName(table);
  question.OrderMark = TariffField(table, "Order", true);
  question.Ref = rowRef;
  question.Answers = &answers;
  question.Orders = CurrentTarifOrders(rt);
  question.Caption = refTitle;
  question.GoodsLine = "Товар №"_w + IntToStr(query.GoodsNo) + " Код товара: "_w + std::string(query.GoodsCode);
  question.GoodsDescription = query.Description;
  int line = 0;
  {
    const TOuterLookup outer(rt, Tariff(rt));
    line = rt.refChooser->ChooseAnswerRow(question);
  }
  if (line < 1) return -1;
  int shown = 0;
  for (const TAnswer& answer : answers)
    if (answer.Enabled && ++shown == line) return FirstAnswerNumber(answer);
  return -1;
}

// The answer that stands for "possibly yes"; outcome becomes 2 when the
// preselect value names it.
const TAnswer& PossibleAnswer(const TTariffQuery& query, const std::vector<TAnswer>& answers,
                              bool tnved14, std::uint8_t& outcome) {
  const auto first = [&](auto&& test) -> const TAnswer* {
    for (const TAnswer& answer : answers)
      if (answer.Enabled && test(answer)) return &answer;
    return nullptr;
  };
  const TAnswer* found = nullptr;
  if (!query.ExtraField.empty() && (!query.Preselect.empty() || tnved14)) {
    if (!query.Preselect.empty())
      found = first([&](const TAnswer& a) { return AnsiSameText(a.ExtraValue, query.Preselect); });
    if (found) {
      outcome = 2;
      return *found;
    }
    found = first([](const TAnswer& a) { return SaysNo(a) && !a.ExtraValue.empty(); });
    if (!found) found = first([](const TAnswer& a) { return !a.ExtraValue.empty(); });
  } else {
    found = first([](const TAnswer& a) { return SaysNo(a); });
  }
  return found ? *found : answers.front();
}

}  // namespace

// ---- answers ------------------------------------------------------------------------------

namespace {

// Calls visit with each number of the answer's number list, in order, until
// it returns true; the words of the list are trimmed, words that are no
// whole number are passed over.
template <typename TVisit>
bool VisitAnswerNumbers(std::string_view numbers, TVisit&& visit) {
  std::size_t start = 0;
  while (start <= numbers.size()) {
    std::size_t end = numbers.find(',', start);
    if (end == std::string_view::npos) end = numbers.size();
    std::string_view word = numbers.substr(start, end - start);
    while (!word.empty() && static_cast<unsigned char>(word.front()) <= ' ') word.remove_prefix(1);
    while (!word.empty() && static_cast<unsigned char>(word.back()) <= ' ') word.remove_suffix(1);
    long long number = 0;
    if (!word.empty() && TryStrToInt(word, number) && visit(number)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

int FirstAnswerNumber(const TAnswer& answer) {
  int first = -1;
  VisitAnswerNumbers(answer.Numbers, [&](long long number) {
    first = static_cast<int>(number);
    return true;
  });
  return first;
}

bool AnswerListsNumber(const TAnswer& answer, int number) {
  return VisitAnswerNumbers(answer.Numbers, [&](long long listed) { return listed == number; });
}

bool CheckAnswerNumber(const std::vector<TAnswer>& answers, int number) {
  return number > 0 && AnswerWithNumber(answers, number) != nullptr;
}

bool IsNewAnswerRow(std::string_view minCode, std::string_view name, std::string_view maxCode) {
  return (StartsStr("-", minCode) && StartsStr("-", name)) || maxCode == "-"sv || maxCode == "*"sv;
}

// ---- the row evaluation --------------------------------------------------------------------

std::uint8_t EvaluateTariffRow(TRuntime& rt, std::int32_t row, const TTariffQuery& query,
                               TOrderPtr& order, std::int32_t& chosenRow, int& occurrence) {
  TRowAct act;
  const std::uint8_t outcome = EvaluateTariffRow(rt, row, query, act, chosenRow, occurrence);
  if (act.Set) order = CopyOrder(act.Act);
  return outcome;
}

std::uint8_t EvaluateTariffRow(TRuntime& rt, std::int32_t row, const TTariffQuery& query, TRowAct& act,
                               std::int32_t& chosenRow, int& occurrence) {
  return EvaluateTariffRow(rt, Tariff(rt), row, query, act, chosenRow, occurrence);
}

std::uint8_t EvaluateTariffRow(TRuntime& rt, TTariffState& state, std::int32_t row, const TTariffQuery& query,
                               TRowAct& act, std::int32_t& chosenRow, int& occurrence) {
  chosenRow = -1;
  TDBFFile* table = state.CurrentTable;
  if (!table) return 0;
  TDBFFile& t = *table;
  const bool memoForm = state.MemoForm;

  // 1-3: the row applies to the code on the date, unless its mark is ignored.
  // The row's values come from the rows read once for the run.
  const TTariffRanges& rows = TariffRowsOf(state, t);
  double minCode = 0;
  double maxCode = 0;
  if (!t.GoToRecord(row) || !rows.RowRange(row, minCode, maxCode)) return 0;
  const double code = QueryCodeNumber(state, query);
  if (code < minCode || code > maxCode) return 0;
  // (The row's values and mark are those read for the run; where a value
  // read from the table may have had the rows read again, they are taken
  // anew: valuesAt, ownMark.)
  const TTariffRow* valuesAt = rows.Row(row);
  std::string_view rowMark = valuesAt->Order;
  std::string ownMark;
  if (!ValidOnDate(state, *valuesAt, query)) return 0;
  if (!rt.GTDSetup.IgnoreOrders.empty() && IsOrderIgnored(rt, rowMark, query.Date)) return 0;

  // 4: the row exists for the code; its condition decides.
  TRefInfo& info = CurrentRefInfo(rt);
  info.RowFound = true;
  std::uint32_t kinds = 0;
  const bool hasCondition = !valuesAt->Condition.empty();
  const bool holds = ConditionHolds(rt, query, *valuesAt, kinds);
  info.OperandKinds = kinds;
  if (!holds) return 0;
  // (A condition may have read a value from the table itself, the rows then
  // read again: the row's values and mark are taken anew.)
  if (hasCondition) {
    valuesAt = TariffRowsOf(state, t).Row(row);
    if (!valuesAt) return 0;
    rowMark = valuesAt->Order;
  }

  // 5: the answers. The answers a code row offers are formed once and
  // kept with the row; only those to choose among are numbered for the
  // lookup. An extra column is read with each answer as it is formed.
  // (The act is the table's own; the search copies the last one.)
  act.Set = true;
  const TOrder*& order = act.Act;
  order = nullptr;
  // (Made only where the answers are decided for this lookup alone.)
  std::optional<TRowAnswers> decided;
  const TRowAnswers* rowAnswers = nullptr;
  std::shared_ptr<const TTariffAnswers> formed;
  int enabledCount = 0;
  if (memoForm) {
    rowAnswers = &decided.emplace(MemoAnswers());
    enabledCount = decided->Enabled;
  } else if (!query.ExtraField.empty() && !query.Preselect.empty()) {
    ownMark = rowMark;
    rowMark = ownMark;
    rowAnswers = &decided.emplace(ReadAnswers(rt, state, t, row, rowMark, query, true));
    enabledCount = decided->Enabled;
    valuesAt = TariffRowsOf(state, t).Row(row);
  } else {
    formed = FormedAnswers(rt, state, t, rows, row, *valuesAt, query);
    // One answer, or none, decides without the answers' decisions (step 6
    // takes the one answer whether or not it holds): they are not made,
    // unless the one answer has a condition, whose REF(...) looks up a
    // table (the lookup state then names that table) and may read this one.
    rowAnswers = &formed->Formed;
    if (formed->Formed.Answers.size() >= 2 || LoneAnswerHasCondition(rows, row, formed->Formed)) {
      // (The decisions' room is borrowed from the run state and given back.)
      std::vector<std::uint8_t> enabled = std::move(state.AnswerHolds);
      enabledCount = DecideAnswers(rt, state, t, row, query, formed->Formed, enabled);
      // None that holds decides without the answers' numbers; the numbered
      // answers are kept with the row for the decisions they follow.
      if (enabledCount > 0) {
        if (!SameDecisions(formed->DecidedFor, enabled)) {
          DecideAnswerNumbers(formed->Formed, enabled, formed->Decided);
          formed->DecidedFor = enabled;
        }
        rowAnswers = &formed->Decided;
      }
      state.AnswerHolds = std::move(enabled);
    }
  }
  const std::vector<TAnswer>& answers = rowAnswers->Answers;
  // (The same rows' object whether or not they were read again.)
  const std::string& fileName = rows.FileName();

  std::uint8_t outcome = 0;
  std::int32_t chosen = row;
  const TAnswer* chosenAnswer = nullptr;
  bool asked = false;
  // The act of a chosen answer, its index kept with the formed answers.
  const auto actOf = [&](const TAnswer& answer, bool withCode) {
    if (formed && formed->Orders == state.CurrentOrders && !answers.empty()) {
      const auto at = static_cast<std::size_t>(&answer - answers.data());
      if (at < formed->ActAt.size()) return FindActAt(state, answer.Order, withCode, formed->ActAt[at][withCode]);
    }
    return FindAct(state, answer.Order, withCode);
  };
  if (answers.size() == 1) {
    // 6: one answer decides by itself.
    chosenAnswer = &answers.front();
    chosen = row + chosenAnswer->Offset;
    outcome = SaysNo(*chosenAnswer) ? 0 : 2;
    order = actOf(*chosenAnswer, false);
  } else if (answers.empty() || enabledCount == 0) {
    outcome = 2;
    if (valuesAt->ActOrders != state.CurrentOrders) {
      valuesAt->ActOrders = state.CurrentOrders;
      valuesAt->ActAt = kActUnknown;
    }
    order = FindActAt(state, rowMark, false, valuesAt->ActAt);
  } else {
    // 7: an answer chosen by the data.
    int number = -1;
    if (fileName == "ST_ACC.DBF"sv) number = ChooseByPower(query, answers);
    if (number < 1 && !query.ExtraField.empty() && !query.Preselect.empty()) {
      for (const TAnswer& answer : answers) {
        if (answer.Enabled && AnsiSameText(answer.ExtraValue, query.Preselect)) {
          number = FirstAnswerNumber(answer);
          break;
        }
      }
    }
    if (number < 1 && enabledCount == 1)
      for (const TAnswer& answer : answers)
        if (answer.Enabled) number = FirstAnswerNumber(answer);

    // 8: the declaration program's answer, then the one remembered.
    const TSettings& settings = rt.settings;
    if (number < 1 && (rt.SiblingPresent || settings.RefAskId == 0)) {
      if (settings.UseZrvAsk) number = RecordedAnswer(rt, fileName, t, row, query, answers, occurrence, memoForm);
      if (number < 1 && settings.RefAskOnce) number = RememberedAnswer(rt, fileName, row, answers);
    }
    // 9: the user's choice.
    if (number < 1 && settings.RefAskId == 1 && !rt.SiblingPresent) {
      if (settings.RefAskOnce) number = RememberedAnswer(rt, fileName, row, answers);
      if (number < 1) {
        number = AskUser(rt, t, row, query, answers, memoForm, RowRef(t, row, memoForm));
        asked = number > 0;
      }
    }

    const TAnswer* answer = number > 0 ? AnswerWithNumber(answers, number) : nullptr;
    if (!rt.SiblingPresent && answer) {
      // 10: a definitive answer.
      chosenAnswer = answer;
      info.AnswerChosen = true;
      outcome = SaysNo(*answer) ? 0 : 2;
    } else {
      // 11: possibly yes, with the answer that stands for it.
      outcome = 1;
      chosenAnswer = &PossibleAnswer(query, answers, fileName == "TNVED14.DBF"sv, outcome);
    }
    chosen = memoForm ? row : row + chosenAnswer->Offset;
    order = actOf(*chosenAnswer, true);
  }

  // 12: the user's answer holds for the rest of the run.
  if (outcome != 1 && asked && chosenAnswer)
    RememberAnswer(rt, fileName, row, chosenAnswer->Numbers);
  // 13: an act the user set aside in ST_IMP.DBF.
  if (order && fileName == "ST_IMP.DBF"sv && !order->Text2.empty() &&
      ListMatch(order->Text2, rt.GTDSetup.IgnoreOrder, BlankCommaSemicolon()))
    outcome = 0;

  // 14.
  chosenRow = chosen;
  info.FirstRow = row;
  info.ChosenRow = chosen;
  // (Assigned in place: the text's room serves the next row.)
  if (t.GoToRecord(chosen))
    info.MsgText = TariffRowsOf(state, t).Row(chosen)->Msg;
  else
    info.MsgText.clear();
  info.Outcome = outcome;
  ++occurrence;
  return outcome;
}

// ---- the lookups ----------------------------------------------------------------------------

namespace {

// The document's declaration data, found once per holder (its address and
// its type: a holder made anew where an old one lay is found again).
const TGtdInfo* HeaderInfoOf(TTariffState& state, TCheckDoc& doc) {
  const TDocHolder* holder = doc.Holder.get();
  if (!holder) return nullptr;
  const std::type_info* type = &typeid(*holder);
  if (state.HeaderHolder != holder || state.HeaderHolderType != type) {
    state.HeaderInfo = GtdInfoOf(doc);
    state.HeaderHolder = holder;
    state.HeaderHolderType = type;
  }
  return state.HeaderInfo;
}

// GetDeclarationHeader for a document or kind not decided last.
const TGtdInfo* DecideDeclarationHeader(TRuntime& rt, TTariffState& state, TCheckDoc* doc) {
  std::string kind = GetCheckedDocKind(rt);
  if (state.HeaderDoc != doc || state.HeaderKind != kind) {
    state.HeaderKindFits = ListMatch(kind, "GTD,EXPRESSCARGODECLARATION,APPRELEASEGOODSBEFOREDT",
                                     BlankCommaSemicolon());
    state.HeaderDoc = doc;
    state.HeaderKind = std::move(kind);
  }
  if (!state.HeaderKindFits) return nullptr;
  return HeaderInfoOf(state, *doc);
}

}  // namespace

const TGtdInfo* GetDeclarationHeader(TRuntime& rt) {
  if (!rt.CheckState.CurrentDoc) return nullptr;
  return GetDeclarationHeader(rt, Tariff(rt));
}

const TGtdInfo* GetDeclarationHeader(TRuntime& rt, TTariffState& state) {
  TCheckDoc* doc = rt.CheckState.CurrentDoc;
  if (!doc) return nullptr;
  // The kind is matched once per document and kind.
  // (The kind is read without a copy where the document names it itself.)
  const std::string* named = doc->Kind ? &doc->Kind->Code : doc->Model ? nullptr : &doc->KindCode;
  if (named && state.HeaderDoc == doc && state.HeaderKind == *named)
    return state.HeaderKindFits ? HeaderInfoOf(state, *doc) : nullptr;
  return DecideDeclarationHeader(rt, state, doc);
}

namespace {

// The goods item's part of the query (all but the declaration header), its
// code's numbers and its date's key read.
void FillGoodsQuery(TTariffState& state, const TGtdTovar& goods, std::string_view date, std::uint8_t mode,
                    TStopAtPossible stop, TTariffQuery& query) {
  query.Goods = &goods;
  query.GoodsNo = goods.GoodsNo;
  query.GoodsCode = goods.TnvedCode;
  query.Description = goods.Description;
  query.Quantity[0] = goods.AddQty;
  query.Unit[0] = goods.AddUnit;
  query.Quantity[1] = goods.Qty2;
  query.Unit[1] = goods.Unit2;
  query.Date = date;
  query.Mode = mode;
  query.StopAtPossible = stop == TStopAtPossible::Yes;
  query.ExtraField = {};
  query.Preselect = {};
  ReadCodeNumbers(query.GoodsCode, query.CodeNumber, query.CodeLead);
  query.CodeRead = true;
  ReadQueryDay(state, query);
}

}  // namespace

TTariffQuery TariffQueryOf(TRuntime& rt, const TGtdTovar& goods, std::string_view date, std::uint8_t mode,
                           TStopAtPossible stop) {
  TTariffQuery query;
  FillTariffQuery(rt, goods, date, mode, stop, query);
  return query;
}

void FillTariffQuery(TRuntime& rt, const TGtdTovar& goods, std::string_view date, std::uint8_t mode,
                     TStopAtPossible stop, TTariffQuery& query) {
  query.Header = GetDeclarationHeader(rt);
  FillGoodsQuery(Tariff(rt), goods, date, mode, stop, query);
}

namespace {

// A lookup's query and rows in the room kept in the run state, whose texts'
// room is reused (a lookup nested in another makes its own).
class TLookupRoom {
 public:
  explicit TLookupRoom(TTariffState& state)
      : busy_(state.KeptRoomBusy ? nullptr : &state.KeptRoomBusy),
        own_(busy_ ? nullptr : &ownRoom_.emplace()),
        Query(busy_ ? state.KeptQuery : own_->Query),
        CodeRows(busy_ ? state.KeptCodeRows : own_->CodeRows),
        ChosenRows(busy_ ? state.KeptChosenRows : own_->ChosenRows) {
    if (busy_) *busy_ = true;
  }
  ~TLookupRoom() {
    if (busy_) *busy_ = false;
  }
  TLookupRoom(const TLookupRoom&) = delete;
  TLookupRoom& operator=(const TLookupRoom&) = delete;

 private:
  struct TOwn {
    TTariffQuery Query;
    std::vector<std::int32_t> CodeRows;
    std::vector<std::int32_t> ChosenRows;
  };
  bool* busy_;
  // (Made only for a nested lookup.)
  std::optional<TOwn> ownRoom_;
  TOwn* own_;

 public:
  TTariffQuery& Query;
  std::vector<std::int32_t>& CodeRows;
  std::vector<std::int32_t>& ChosenRows;
};

// The reference's title, found once while the same reference is looked up.
const std::string& RefTitleOf(TRuntime& rt, TTariffState& state, std::string_view refName) {
  if (state.TitledRef != refName || state.TitledRef.empty()) {
    state.RefTitle = GetReferenceTitle(rt, ExtractFileName(refName));
    state.TitledRef = std::string(refName);
  }
  return state.RefTitle;
}

bool IsNumberText(std::string_view text) {
  double value = 0;
  return TryTextToFloatEitherSeparator(text, value);
}

// Appends the row's value after a blank unless the value already lists it.
void AppendOnce(std::string& value, const std::string& rowValue) {
  if (rowValue.empty() || ListMatch(rowValue, value, BlankCommaSemicolon())) return;
  value += " " + rowValue;
}

std::string CollectFieldValue(TRuntime& rt, TDBFFile& table, std::string_view fieldName,
                              std::uint8_t outcome, const std::vector<std::int32_t>& codeRows,
                              const std::vector<std::int32_t>& chosenRows) {
  const std::string fileName = TableFileName(table);
  const std::int32_t first = codeRows.front();
  const std::int32_t rows = table.RecordCount();
  std::string value;
  if (fileName == "GR31_FTS.DBF"sv && AnsiUpperCase(fieldName) == "INFORM+RECOMM"sv) {
    std::string informs;
    std::string recomms;
    for (std::int32_t row = first; row <= rows && table.GoToRecord(row); ++row) {
      if (row > first && !TariffField(table, "MinCode", false).empty()) break;
      informs += " " + TariffField(table, "Inform", false);
      recomms += " " + TariffField(table, "Recomm", false);
    }
    return Trim(informs) + "|" + Trim(recomms);
  }
  if ((fileName == "PLACE_IM.DBF"sv || fileName == "PLACE_EX.DBF"sv) && outcome == 2) {
    for (std::int32_t row = first; row <= rows && table.GoToRecord(row); ++row) {
      if (row > first && IsNumberText(TariffField(table, "MinCode", false))) break;
      AppendOnce(value, TariffField(table, fieldName, false));
    }
    return Trim(value);
  }
  if (outcome == 2) {
    const std::int32_t firstChosen = chosenRows.empty() ? -1 : chosenRows.front();
    bool previousCollected = false;
    for (std::int32_t row = first; row <= rows && table.GoToRecord(row); ++row) {
      const std::string minCode = TariffField(table, "MinCode", false);
      if (row == first || row == firstChosen || (previousCollected && minCode.empty())) {
        AppendOnce(value, TariffField(table, fieldName, false));
        previousCollected = true;
      } else if (StartsStr("-", minCode)) {
        previousCollected = false;
      } else {
        break;
      }
    }
    return Trim(value);
  }
  if (fileName == "TNVED14.DBF"sv || fileName == "GR31_888.DBF"sv || fileName == "UTIL_UP.DBF"sv ||
      fileName == "PARIMP.DBF"sv) {
    for (std::int32_t codeRow : codeRows) {
      for (std::int32_t row = codeRow; row <= rows && table.GoToRecord(row); ++row) {
        const std::string minCode = TariffField(table, "MinCode", false);
        if (row > codeRow && !minCode.empty() && !StartsStr("-", minCode)) break;
        AddMissingWords(TariffField(table, fieldName, false), value, ',');
      }
    }
  }
  return value;
}

// Finds and opens the table as the current tariff table.
bool OpenTariffTable(TRuntime& rt, TTariffState& state, std::string_view refName) {
  std::string name(refName);
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, name) || !OpenReference(rt, name, table) || !table) {
    CurrentRefInfo(rt).RefMissing = true;
    return false;
  }
  state.CurrentTable = table;
  return true;
}

}  // namespace

bool OpenTariffTable(TRuntime& rt, std::string_view refName) { return OpenTariffTable(rt, Tariff(rt), refName); }

namespace {

// IsGoodsInRef with the link as the table's own act, not a copy
// (SearchTariffTable's view).
std::uint8_t GoodsInRef(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                        const TOrder*& act, std::uint8_t mode) {
  act = nullptr;
  // (The room's state asked for once.)
  TTariffState& state = Tariff(rt);
  ResetLookupState(rt, refName);
  if (!OpenTariffTable(rt, state, refName)) {
    AddError(rt, "33", 26);
    return 0;
  }
  // (The title is found only for a progress window to show it in.)
  if (goods.GoodsNo > 0)
    ShowRefQueryText(rt, goods.GoodsNo,
                     CurrentCheckForm(rt) ? std::string_view(RefTitleOf(rt, state, refName)) : std::string_view());
  LoadTarifOrders(state);
  TLookupRoom room(state);
  room.Query.Header = GetDeclarationHeader(rt, state);
  FillGoodsQuery(state, goods, date, mode, TStopAtPossible::No, room.Query);
  const std::uint8_t outcome = SearchTariffTable(rt, state, room.Query, act, room.CodeRows, room.ChosenRows);
  if (outcome != 0 && !room.CodeRows.empty())
    CurrentRefInfo(rt).GroupTitle = GetRowHeadings(state, room.CodeRows.front());
  // (The log is asked first: a lookup without one makes no line.)
  if (RefLogOn(rt)) RefLogPlain(rt, "");
  return outcome;
}

}  // namespace

std::uint8_t IsGoodsInRef(TRuntime& rt, std::string_view refName, const TGtdTovar& goods,
                          std::string_view date, TOrderPtr& order, std::uint8_t mode) {
  order.reset();
  const TOrder* act = nullptr;
  const std::uint8_t outcome = GoodsInRef(rt, refName, goods, date, act, mode);
  order = CopyOrder(act);
  return outcome;
}

bool IsCodeInRef(TRuntime& rt, std::string_view refName, std::string_view code,
                 std::string_view date, TOrderPtr& order, TOrderResult orderResult,
                 std::uint8_t mode) {
  // No question for a bare code; the setting comes back however the lookup ends.
  struct TRestoreAsk {
    TSettings& settings;
    int saved;
    ~TRestoreAsk() { settings.RefAskId = saved; }
  } restore{rt.settings, rt.settings.RefAskId};
  rt.settings.RefAskId = 0;
  TGtdTovar goods;
  goods.GoodsNo = -1;
  goods.TnvedCode = std::string(code);
  if (goods.TnvedCode.size() < 10) goods.TnvedCode.append(10 - goods.TnvedCode.size(), '0');
  // (A link that is freed is not copied.)
  if (orderResult == TOrderResult::Free) {
    FreeOrder(order);
    const TOrder* act = nullptr;
    return GoodsInRef(rt, refName, goods, date, act, mode) != 0;
  }
  return IsGoodsInRef(rt, refName, goods, date, order, mode) != 0;
}

std::uint8_t GetRefValue(TRuntime& rt, std::string_view refName, const TGtdTovar& goods,
                         std::string_view date, std::string_view fieldName, std::string& value,
                         TOrderPtr& order, std::uint8_t mode) {
  order.reset();
  ResetLookupState(rt, refName);
  if (!OpenTariffTable(rt, refName)) return 0;
  ShowRefQueryText(rt, goods.GoodsNo, RefTitleOf(rt, Tariff(rt), refName));
  LoadTarifOrders(rt);
  TLookupRoom room(Tariff(rt));
  TTariffQuery& query = room.Query;
  FillTariffQuery(rt, goods, date, mode, TStopAtPossible::No, query);
  query.Preselect = value;
  query.ExtraField = fieldName;
  std::vector<std::int32_t>& codeRows = room.CodeRows;
  std::vector<std::int32_t>& chosenRows = room.ChosenRows;
  const std::uint8_t outcome = SearchTariffTable(rt, query, order, codeRows, chosenRows);
  if (outcome != 0 && !codeRows.empty()) {
    CurrentRefInfo(rt).GroupTitle = GetRowHeadings(rt, codeRows.front());
    value = CollectFieldValue(rt, *CurrentTariffTable(rt), fieldName, outcome, codeRows, chosenRows);
  }
  RefLogPlain(rt, "Получено значение поля "_w, fieldName, " из справочника: "_w, value);
  RefLogPlain(rt, "");
  return outcome;
}

std::uint8_t GetAllRefValues(TRuntime& rt, std::string_view refName, const TGtdTovar& goods,
                             std::string_view date, std::string_view fieldName,
                             std::string& values, char separator, std::uint8_t mode) {
  ResetLookupState(rt, refName);
  if (!OpenTariffTable(rt, refName)) return 0;
  ShowRefQueryText(rt, goods.GoodsNo, RefTitleOf(rt, Tariff(rt), refName));
  LoadTarifOrders(rt);
  TLookupRoom room(Tariff(rt));
  TTariffQuery& query = room.Query;
  FillTariffQuery(rt, goods, date, mode, TStopAtPossible::No, query);
  query.Preselect = values;
  query.ExtraField = fieldName;
  std::vector<std::int32_t>& codeRows = room.CodeRows;
  std::vector<std::int32_t>& chosenRows = room.ChosenRows;
  const TOrder* act = nullptr;
  const std::uint8_t outcome = SearchTariffTable(rt, Tariff(rt), query, act, codeRows, chosenRows);
  if (outcome != 0) {
    CurrentRefInfo(rt).GroupTitle.clear();
    values.clear();
    TDBFFile& table = *CurrentTariffTable(rt);
    const std::int32_t rows = table.RecordCount();
    for (std::int32_t codeRow : codeRows) {
      for (std::int32_t row = codeRow; row <= rows && table.GoToRecord(row); ++row) {
        const std::string minCode = TariffField(table, "MinCode", false);
        if (row > codeRow && !minCode.empty() && !StartsStr("-", minCode)) break;
        AddMissingWords(TariffField(table, fieldName, false), values, separator);
      }
    }
  }
  RefLogPlain(rt, "Получены все значения поля "_w, fieldName, " из справочника: "_w, values);
  RefLogPlain(rt, "");
  return outcome;
}

}  // namespace ferian
