/*
 * Gives scripts their databases, data sets, data sources and parameters on top of an in-memory
 * record set whose cells are texts. Opening a set reads its rows through ReadRows, hands them to
 * the in-memory set, sorts them and then narrows them by filter, range and master. Posts and
 * deletes go on to WriteThrough, or wait in a list until ApplyUpdates when updates are cached.
 * Moves and changes travel from the data set to its sources, and from there to linked controls,
 * detail tables and script handlers. Statements are built from text pieces and typed values, and
 * need an open database first, since opening settles its kind.
 */
#include "script/bindings/dbobjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/dbf/dbf.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "db/connect/checkdbs.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbvalues.h"
#include "db/connect/sqlstatement.h"
#include "db/connect/vorndm.h"
#include "script/bindings/strings.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"

namespace ferian::script::bindings {

// ---- the record source -------------------------------------------------------------------------

class TScriptRecordSet : public db::TRecordSet {
 public:
  std::vector<db::TFieldDef> Defs;
  std::vector<std::vector<std::string>> Fresh;
  // Set by OpenRows when it has just read the rows, so that OpenRecords does not read them a
  // second time. Once they are consumed the flag drops, and the next OpenRecords fetches through
  // Reread.
  bool HasFresh = false;
  std::function<void()> Reread;

  void InitFieldDefs(std::vector<db::TFieldDef>& defs) override { defs = Defs; }
  // Turns the fresh texts into records. The rows are moved out of Fresh, which is why it is
  // cleared and the flag dropped at the end: a later call must read again rather than find emptied
  // rows.
  void OpenRecords() override {
    if (!HasFresh && Reread) Reread();
    CloseRecords();
    records_.reserve(Fresh.size() + 1);
    for (std::vector<std::string>& row : Fresh) {
      auto record = std::make_unique<db::TRecordData>();
      record->values = std::move(row);
      // The counter runs on through rereads and is not set back, so an id given to an old record
      // does not come up again for another one in this set.
      record->id = ++nextId_;
      records_.push_back(std::move(record));
    }
    Fresh.clear();
    HasFresh = false;
  }
  void AfterUpdate(int) override {}
  void AfterInsert(int index) override { records_.at(static_cast<std::size_t>(index))->id = ++nextId_; }
  const db::TRecordData& Row(int recNo) const { return *records_.at(static_cast<std::size_t>(recNo)); }
  // Slot 0 is the work record of an edit, not a row, so sorting starts behind it. The sort is
  // stable: rows with equal keys keep the order in which the source gave them.
  void Sort(const std::function<bool(const db::TRecordData&, const db::TRecordData&)>& less) {
    std::stable_sort(records_.begin() + 1, records_.end(),
                     [&less](const std::unique_ptr<db::TRecordData>& a, const std::unique_ptr<db::TRecordData>& b) {
                       return less(*a, *b);
                     });
  }

 private:
  int nextId_ = 0;
};

namespace {

const TClassInfo& ClassOf(TScriptEngine& engine, const char* name) {
  const TClassInfo* cls = engine.Classes.Find(name);
  if (!cls) throw EScriptRunError(std::string("Class not found: ") + name);
  return *cls;
}

// Splits a list of field names at semicolons, trims them and drops blank ones: "Code; Name;;"
// gives "Code" and "Name". The loop admits start equal to the length, so a trailing semicolon ends
// it with one last empty piece.
std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start <= names.size()) {
    const std::size_t semi = names.find(';', start);
    std::string name = Trim(names.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (!name.empty()) result.push_back(std::move(name));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return result;
}

bool IsIntegerType(std::uint8_t t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}
bool IsRealType(std::uint8_t t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }
bool IsDateType(std::uint8_t t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// Maps a field type of the scripts to one of the in-memory set. Several types share a target, such
// as ftCurrency and ftBCD, so the way back is not unique; the script's own type stays with
// TScriptField.
db::TFieldType GridType(std::uint8_t t) {
  switch (t) {
    case ftSmallint: return db::TFieldType::SmallInt;
    case ftInteger:
    case ftAutoInc: return db::TFieldType::Integer;
    case ftWord: return db::TFieldType::Word;
    case ftLargeint: return db::TFieldType::LargeInt;
    case ftBoolean: return db::TFieldType::Boolean;
    case ftFloat: return db::TFieldType::Float;
    case ftCurrency:
    case ftBCD: return db::TFieldType::Currency;
    case ftDate: return db::TFieldType::Date;
    case ftTime: return db::TFieldType::Time;
    case ftDateTime: return db::TFieldType::DateTime;
    case ftMemo:
    case ftFmtMemo: return db::TFieldType::Memo;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary: return db::TFieldType::Blob;
    default: return db::TFieldType::String;
  }
}

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Takes the fraction of a day and drops the milliseconds: 0.5 becomes "12:00:00".
std::string TimeText(double days) {
  int h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(days, h, m, s, ms);
  return TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
}

// "DD.MM.YYYY[ HH:MM[:SS]]" or "HH:MM[:SS]"; false when unreadable.
bool ParseDateTime(const std::string& text, double& days) {
  const std::string s = Trim(text);
  int h = 0, m = 0, sec = 0;
  auto readTime = [&](const std::string& t) {
    h = m = sec = 0;
    // Two numbers are enough: "14:30" reads as n = 2 and leaves the seconds at the 0 set just
    // before. A lone "14" gives n = 1 and is refused.
    const int n = std::sscanf(t.c_str(), "%d:%d:%d", &h, &m, &sec);
    return n >= 2 && h >= 0 && h < 24 && m >= 0 && m < 60 && sec >= 0 && sec < 60;
  };
  // A colon without a dot means a time alone, and the result is then just the fraction of a day,
  // with no date part.
  if (s.find('.') == std::string::npos && s.find(':') != std::string::npos) {
    if (!readTime(s)) return false;
    days = EncodeTime(h, m, sec, 0);
    return true;
  }
  // The first blank parts date and time. "05.03.2024 12:00" gives the day number plus 0.5; without
  // a blank, substr takes the whole text and no time is added.
  const std::size_t blank = s.find(' ');
  TDateTime date = 0;
  if (!TryDateTextToDate(s.substr(0, blank), date)) return false;
  days = date;
  if (blank != std::string::npos) {
    if (!readTime(Trim(std::string_view(s).substr(blank + 1)))) return false;
    days += EncodeTime(h, m, sec, 0);
  }
  return true;
}

bool ParseReal(const std::string& text, double& value) { return TryTextToFloatEitherSeparator(Trim(text), value); }

// Accepts the spellings of true that sources and scripts may hold, in either case. Whatever is not
// listed counts as false, the empty text included.
bool TextIsTrue(const std::string& text) {
  const std::string t = AnsiUpperCase(Trim(text));
  return t == "TRUE" || t == "T" || t == "1" || t == "-1" || t == "Y" || t == "YES";
}

// Picks the typed SQL value for a parameter or field. A known field type decides how the variant
// is read; with ftUnknown the first switch is left and the variant's own type decides. Null and
// empty variants become SQL NULL before either switch is reached.
db::TSqlValue SqlValueOfVariant(std::uint8_t type, const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return db::TSqlValue::Null();
  switch (type == ftUnknown ? 0 : type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return db::TSqlValue::OfInteger(v.AsInt64());
    case ftFloat:
    case ftCurrency:
    case ftBCD: return db::TSqlValue::OfFloat(v.AsDouble());
    case ftBoolean: return db::TSqlValue::OfBoolean(v.AsBoolean());
    // A date keeps the whole days and a time keeps the fraction: 45000.75 gives 45000 as ftDate
    // and 0.75 as ftTime.
    case ftDate: return db::TSqlValue::OfDate(std::floor(v.AsDate()));
    case ftTime: return db::TSqlValue::OfTime(v.AsDate() - std::floor(v.AsDate()));
    case ftDateTime: return db::TSqlValue::OfDateTime(v.AsDate());
    case ftUnknown: break;
    default: return db::TSqlValue::OfText(v.AsString());
  }
  switch (v.Type()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return db::TSqlValue::OfInteger(v.AsInt64());
    case varSingle:
    case varDouble:
    case varCurrency: return db::TSqlValue::OfFloat(v.AsDouble());
    case varBoolean: return db::TSqlValue::OfBoolean(v.AsBoolean());
    case varDate: {
      const double d = v.AsDate();
      // With no field type to go by, a value without a fraction is sent as a plain date. A moment
      // at exactly midnight therefore goes out as a date, not as a date with time.
      return d == std::floor(d) ? db::TSqlValue::OfDate(d) : db::TSqlValue::OfDateTime(d);
    }
    default: return db::TSqlValue::OfText(v.AsString());
  }
}

// Used when an untyped parameter gets its first value. Null has no type here and gives ftUnknown,
// so the parameter stays open and a later value can still settle its type.
std::uint8_t DataTypeOfVariant(const Variant& v) {
  switch (v.Type()) {
    case varSmallint:
    case varShortInt:
    case varByte: return ftSmallint;
    case varWord: return ftWord;
    case varInteger:
    case varLongWord: return ftInteger;
    case varInt64: return ftLargeint;
    case varSingle:
    case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    case varString:
    case varOleStr: return ftString;
    default: return ftUnknown;
  }
}

// Cells are texts, and the empty text stands for no value, so it goes out as NULL whatever the
// field's type. An empty string and NULL cannot be told apart once a row has been read.
db::TSqlValue SqlValueOfField(std::uint8_t type, const std::string& text) {
  if (text.empty()) return db::TSqlValue::Null();
  return SqlValueOfVariant(type, FieldValueOfText(type, text));
}

// Reads a record set of the SQL layer into definitions and rows.
void ReadRecordSet(db::TDbRecordSet& rs, std::vector<TScriptFieldDef>& defs,
                   std::vector<std::vector<std::string>>& rows) {
  defs.clear();
  for (int i = 0; i < rs.FieldCount(); ++i)
    defs.push_back({rs.Field(i).Name, DataTypeOfAdo(rs.Field(i).AdoType), 0});
  auto taken = rs.TakeRows();
  rows.clear();
  rows.reserve(taken.size());
  for (auto& row : taken) {
    std::vector<std::string> values;
    values.reserve(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      // NULL arrives as an unset optional and is stored as the empty text. The texts are moved,
      // since the taken rows are not used again.
      values.push_back(row[i] ? std::move(*row[i]) : std::string());
      // A string column's size is found from its data, as the longest text in bytes: values of 2
      // and 5 bytes give 5. The definitions start with size 0, so the loop below lifts a column
      // with no text at all to 1.
      if (i < defs.size() && defs[i].DataType == ftString)
        defs[i].Size = std::max(defs[i].Size, static_cast<int>(values.back().size()));
    }
    rows.push_back(std::move(values));
  }
  for (TScriptFieldDef& d : defs)
    if (d.DataType == ftString && d.Size == 0) d.Size = 1;
}

// Bytes from 0x80 up count as name characters, so that parameters named with letters outside ASCII
// are taken whole.
bool IsParamNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// ---- filter formulas ----------------------------------------------------------------------------

bool Truth(const db::TFormulaValue& v) { return !v.text.empty() && v.text != "0" && v.text != "False"; }

// Filter truth is kept as a number text, "-1" for true and "0" for false. Truth reads it back, so
// results of comparisons can feed AND, OR and NOT.
db::TFormulaValue BoolValue(bool b) { return {b ? "-1" : "0", db::kTokInteger}; }

bool IsNumber(const db::TFormulaValue& v) { return v.type == db::kTokInteger || v.type == db::kTokFloat; }

// Compares as numbers, then as dates, then as text, taking the first reading that fits both sides.
// The integers 10 and 9 give 1, where a text comparison would put "10" first. The result is
// brought to -1, 0 or 1.
int CompareFormulaValues(const db::TFormulaValue& a, const db::TFormulaValue& b) {
  double x = 0, y = 0;
  if (IsNumber(a) && IsNumber(b) && ParseReal(a.text, x) && ParseReal(b.text, y)) return x < y ? -1 : (x > y ? 1 : 0);
  TDateTime da = 0, db = 0;
  if (TryDateTextToDate(a.text, da) && TryDateTextToDate(b.text, db)) return da < db ? -1 : (da > db ? 1 : 0);
  const int c = CompareText1251(a.text, b.text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

db::TFormulaValue NumberValue(double v) {
  // Whole results are written as integers, so 6 / 2 gives "3". The bound lies below 2^53, where a
  // double still holds whole numbers exactly, and well inside the range of long long.
  if (v == std::floor(v) && std::fabs(v) < 9e15) return {std::to_string(static_cast<long long>(v)), db::kTokInteger};
  return {db::DbFloatText(v), db::kTokFloat};
}

// Evaluates the compiled list of the formula for the current record.
bool EvaluateFormula(db::TCalcFormula& formula) {
  // A stack machine over operands that come before their operator. For 7, 5 and ">" the two values
  // are pushed, then popped as b = 5 and a = 7, and "-1" is pushed as the answer. What lies on top
  // at the end decides whether the record passes.
  db::TFormulaStack stack;
  // Stack heights noted at list starts. They tell functions and IN where their arguments begin,
  // and the innermost list is closed first because the marks are popped from the back.
  std::vector<std::size_t> marks;
  auto pop = [&stack]() {
    if (stack.empty()) throw EScriptRunError("Filter expression incorrectly terminated");
    db::TFormulaValue v = std::move(stack.back());
    stack.pop_back();
    return v;
  };
  const db::TStackAndListOperator& out = formula.Output();
  for (int i = 0; i < out.Count(); ++i) {
    const db::TOperator& op = *out.Item(i);
    switch (op.kind) {
      case db::kTokField: stack.push_back(formula.GetVariableValue(op.text)); break;
      case db::kTokInteger:
      case db::kTokFloat:
      case db::kTokString: stack.push_back({op.text, op.kind}); break;
      case db::kTokListStart: marks.push_back(stack.size()); break;
      case db::kTokFunction: {
        const db::TFormulaRoutine* routine = formula.FindFunction(op.text);
        if (!routine) throw EScriptRunError("Unknown function in filter: " + op.text);
        // Without an open list, or with a colon in its name, a function works on the whole stack.
        // Otherwise it gets a stack of its own arguments, so it cannot reach values that belong to
        // the expression around it.
        if (marks.empty() || op.text.find(':') != std::string::npos) {
          (*routine)(formula, stack);
          break;
        }
        // An operator may have popped below the mark since it was set; the minimum keeps the
        // iterator range for the arguments valid.
        const std::size_t mark = std::min(marks.back(), stack.size());
        marks.pop_back();
        db::TFormulaStack args(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        stack.resize(mark);
        (*routine)(formula, args);
        // The function leaves its result in place of its arguments, so whatever args holds now
        // goes back on the main stack.
        for (db::TFormulaValue& v : args) stack.push_back(std::move(v));
        break;
      }
      case db::kTokOperator: {
        const std::string& t = op.text;
        // Brackets have no work left to do here, as the order of the list already carries the
        // grouping.
        if (t == "(" || t == ")" || t == "{" || t == "}") break;
        if (t == "NOT") {
          stack.push_back(BoolValue(!Truth(pop())));
          break;
        }
        if (t == "-x") {
          double x = 0;
          const db::TFormulaValue a = pop();
          ParseReal(a.text, x);
          stack.push_back(NumberValue(-x));
          break;
        }
        if (t == "IN") {
          if (marks.empty()) throw EScriptRunError("Filter expression incorrectly terminated");
          // The tested value lies just below the mark and the list from the mark up. For 3 IN (1,
          // 3) the stack is 3, 1, 3 with mark 1: entry 0 is compared with entries 1 and 2, then
          // all three are replaced by "-1".
          const std::size_t mark = std::min(marks.back(), stack.size());
          marks.pop_back();
          if (mark == 0) throw EScriptRunError("Filter expression incorrectly terminated");
          bool any = false;
          for (std::size_t k = mark; k < stack.size(); ++k) any = any || CompareFormulaValues(stack[mark - 1], stack[k]) == 0;
          stack.resize(mark - 1);
          stack.push_back(BoolValue(any));
          break;
        }
        // The right operand was pushed last and so comes off first. Swapping these two lines would
        // turn round subtraction, division and the order comparisons.
        const db::TFormulaValue b = pop();
        const db::TFormulaValue a = pop();
        if (t == "AND") stack.push_back(BoolValue(Truth(a) && Truth(b)));
        else if (t == "OR") stack.push_back(BoolValue(Truth(a) || Truth(b)));
        else if (t == "=") stack.push_back(BoolValue(CompareFormulaValues(a, b) == 0));
        else if (t == "<>") stack.push_back(BoolValue(CompareFormulaValues(a, b) != 0));
        else if (t == "<") stack.push_back(BoolValue(CompareFormulaValues(a, b) < 0));
        else if (t == "<=") stack.push_back(BoolValue(CompareFormulaValues(a, b) <= 0));
        else if (t == ">") stack.push_back(BoolValue(CompareFormulaValues(a, b) > 0));
        else if (t == ">=") stack.push_back(BoolValue(CompareFormulaValues(a, b) >= 0));
        else if (t == "+" && !(IsNumber(a) && IsNumber(b))) stack.push_back({a.text + b.text, db::kTokString});
        else {
          // Arithmetic on numbers remains here, as "+" with a non-number on either side has
          // already been joined as text. Division by zero gives 0, so one such record does not
          // break off the whole filter.
          double x = 0, y = 0;
          ParseReal(a.text, x);
          ParseReal(b.text, y);
          if (t == "+") stack.push_back(NumberValue(x + y));
          else if (t == "-") stack.push_back(NumberValue(x - y));
          else if (t == "*") stack.push_back(NumberValue(x * y));
          else if (t == "/") stack.push_back(NumberValue(y == 0 ? 0 : x / y));
          else throw EScriptRunError("Operator not applicable in a filter: " + t);
        }
        break;
      }
      default: break;
    }
  }
  // An expression that leaves nothing on the stack rejects the record.
  return !stack.empty() && Truth(stack.back());
}

}  // namespace

// ---- types -------------------------------------------------------------------------------------

const char* FieldClassName(std::uint8_t dataType) {
  // The names must be registered with the engine: OpenRows looks them up through ClassOf, which
  // throws for an unknown class. Types without a case get the string field's class.
  switch (dataType) {
    case ftSmallint: return "TSmallintField";
    case ftInteger:
    case ftAutoInc: return "TIntegerField";
    case ftWord: return "TWordField";
    case ftLargeint: return "TLargeintField";
    case ftBoolean: return "TBooleanField";
    case ftFloat: return "TFloatField";
    case ftCurrency: return "TCurrencyField";
    case ftBCD: return "TBCDField";
    case ftDate: return "TDateField";
    case ftTime: return "TTimeField";
    case ftDateTime: return "TDateTimeField";
    case ftBytes: return "TBytesField";
    case ftVarBytes: return "TVarBytesField";
    case ftBlob:
    case ftTypedBinary: return "TBlobField";
    case ftMemo:
    case ftFmtMemo: return "TMemoField";
    case ftGraphic: return "TGraphicField";
    default: return "TStringField";
  }
}

// Settles how a column's texts are later read, compared and sent back. Types not listed are
// treated as strings, which keeps their text as it came.
std::uint8_t DataTypeOfAdo(int adoType) {
  switch (adoType) {
    case db::adSmallInt:
    case db::adTinyInt:
    case db::adUnsignedTinyInt: return ftSmallint;
    case db::adInteger: return ftInteger;
    case db::adBigInt: return ftLargeint;
    case db::adBoolean: return ftBoolean;
    case db::adSingle:
    case db::adDouble: return ftFloat;
    case db::adCurrency: return ftCurrency;
    case db::adNumeric: return ftBCD;
    case db::adDBDate: return ftDate;
    case db::adDBTime: return ftTime;
    case db::adDate:
    case db::adDBTimeStamp: return ftDateTime;
    case db::adBinary: return ftBytes;
    case db::adVarBinary: return ftVarBytes;
    case db::adLongVarBinary: return ftBlob;
    case db::adLongVarChar:
    case db::adLongVarWChar: return ftMemo;
    default: return ftString;
  }
}

// Gives a value the one text form in which cells are kept. Locate and Lookup compare these texts
// byte for byte, so a key must pass through here with the field's type before it is compared.
// Null, empty and blank input to a number or date field gives the empty text, and unreadable real
// or date text throws.
std::string FieldTextOfValue(std::uint8_t dataType, const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return {};
  if (IsIntegerType(dataType)) {
    if (value.IsString()) {
      const std::string text = Trim(value.AsString());
      if (text.empty()) return {};
    }
    const std::int64_t v = value.AsInt64();
    // The check is on 32 bits for integer types other than ftLargeint. 3000000000 is refused for
    // an ftInteger field and accepted for an ftLargeint one.
    if (dataType != ftLargeint && (v < INT32_MIN || v > INT32_MAX))
      throw EScriptRunError(std::to_string(v) + " is not a valid integer value");
    return std::to_string(v);
  }
  if (dataType == ftBoolean) {
    if (value.IsString()) return TextIsTrue(value.AsString()) ? "True" : "False";
    return value.AsBoolean() ? "True" : "False";
  }
  if (IsRealType(dataType)) {
    if (value.IsString()) {
      double v = 0;
      if (Trim(value.AsString()).empty()) return {};
      if (!ParseReal(value.AsString(), v)) throw EScriptRunError("'" + value.AsString() + "' is not a valid floating point value");
      return db::DbFloatText(v);
    }
    return db::DbFloatText(value.AsDouble());
  }
  if (IsDateType(dataType)) {
    double days = 0;
    if (value.IsString()) {
      if (Trim(value.AsString()).empty()) return {};
      if (!ParseDateTime(value.AsString(), days)) throw EScriptRunError("'" + value.AsString() + "' is not a valid date");
    } else {
      days = value.AsDate();
    }
    const double day = std::floor(days);
    if (dataType == ftTime) return TimeText(days - day);
    std::string text = DateToDisplayText(day);
    // The time is added when there is one, so midnight shows as the bare date. ParseDateTime reads
    // both forms back to the same day number.
    if (dataType == ftDateTime && days != day) text += " " + TimeText(days - day);
    return text;
  }
  return value.AsString();
}

// The way back from a cell's text to a script value. An empty text is Null for each type, and
// integer text that cannot be read counts as 0 instead of raising an error, unlike
// FieldTextOfValue on the way in.
Variant FieldValueOfText(std::uint8_t dataType, const std::string& text) {
  if (text.empty()) return Variant::Null();
  if (IsIntegerType(dataType)) {
    const long long v = StrToIntDef(Trim(text), 0);
    if (dataType == ftLargeint) return Variant::Int64(v);
    return Variant::Int(static_cast<std::int32_t>(v));
  }
  if (dataType == ftBoolean) return Variant::Bool(TextIsTrue(text));
  if (IsRealType(dataType)) {
    double v = 0;
    ParseReal(text, v);
    // Currency and BCD fields give a currency variant, so scripts calculate with them in that type
    // and not in double.
    return dataType == ftFloat ? Variant::Double(v) : Variant::Currency(v);
  }
  if (IsDateType(dataType)) {
    double days = 0;
    ParseDateTime(text, days);
    return Variant::Date(days);
  }
  return Variant::Str(text);
}

// ---- fields ----------------------------------------------------------------------------------

TScriptField::TScriptField(TScriptEngine& engine, const TClassInfo& cls, TScriptDataSet& dataSet, int index,
                           const TScriptFieldDef& def)
    : TComponent(engine, cls), DataType(def.DataType), Size(def.Size), FieldName(def.Name), dataSet_(&dataSet),
      index_(index) {
  // A string field is as wide as its size, but at least one character; other types start at 10.
  DisplayWidth = DataType == ftString ? std::max(1, Size) : 10;
}

// While its table is in key mode the field shows the key being entered, not the record. This lets
// scripts fill a key with the same field properties that they use for editing.
std::string TScriptField::Text() const {
  if (auto* table = dynamic_cast<TScriptTable*>(dataSet_); table && table->InKeyMode())
    return table->KeyBufferText(index_);
  return dataSet_->data_.FieldTextAt(index_);
}

Variant TScriptField::Value() const { return FieldValueOfText(DataType, Text()); }

Variant TScriptField::OldValue() const {
  const std::vector<std::string> old = dataSet_->OldTexts();
  // OldTexts may hold fewer entries than there are fields; a field beyond them reads as Null.
  return FieldValueOfText(DataType, index_ < static_cast<int>(old.size()) ? old[static_cast<std::size_t>(index_)] : std::string());
}

void TScriptField::SetValue(const Variant& value) { SetText(FieldTextOfValue(DataType, value)); }

void TScriptField::SetText(std::string_view text) {
  // Key mode is tested before the read-only and state checks, since a key buffer may be filled on
  // a table that is read-only and not being edited. Nothing is sent to the sources in this case.
  if (auto* table = dynamic_cast<TScriptTable*>(dataSet_); table && table->InKeyMode()) {
    table->KeyBufferText(index_) = std::string(text);
    return;
  }
  if (ReadOnly || dataSet_->ReadOnlyData()) throw EScriptRunError("Field '" + FieldName + "' cannot be modified");
  const std::uint8_t state = dataSet_->State();
  if (state != dsEdit && state != dsInsert) throw EScriptRunError("Dataset not in edit or insert mode");
  dataSet_->data_.SetFieldTextAt(index_, text);
  // Sources hear of the change at once, so other controls on the same field follow before the
  // record is posted.
  dataSet_->DataChanged();
}

int TScriptField::DataSize() const {
  switch (DataType) {
    case ftString: return Size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftBCD: return 34;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime: return 8;
    default: return 0;
  }
}

// Asks the field and its data set together: one that is read-only or calculated cannot be changed
// even in a set that can.
bool TScriptField::CanModify() const { return !ReadOnly && !Calculated && dataSet_->CanModify(); }

// ---- data sources ----------------------------------------------------------------------------

TScriptDataSource::~TScriptDataSource() { LetGo(); }

// Detaches from a data set that is going away. Links still run, so that controls can empty
// themselves, but OnStateChange and OnDataChange do not fire, as no script handler should meet a
// set in its destructor.
void TScriptDataSource::LetGo() {
  if (dataSet_) {
    auto& list = dataSet_->Sources;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    dataSet_ = nullptr;
  }
  state_ = dsInactive;
  if (!enabled_) return;
  // The copy keeps the loop valid when a callback adds or removes links.
  const auto links = links_;
  for (const auto& link : links) link.second();
}

void TScriptDataSource::SetDataSet(TScriptDataSet* dataSet) {
  if (dataSet_ == dataSet) return;
  if (dataSet_) {
    auto& list = dataSet_->Sources;
    // Both sides know each other, so the old set must forget this source before the new one is
    // entered; otherwise it would go on sending its changes here.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  dataSet_ = dataSet;
  if (dataSet_) {
    dataSet_->Sources.push_back(this);
    FreeNotification(*dataSet_);
  }
  // The data comes before the state: linked controls already show the new set when an
  // OnStateChange handler runs.
  DataChanged();
  UpdateState();
}

void TScriptDataSource::SetEnabled(bool enabled) {
  enabled_ = enabled;
  DataChanged();
  UpdateState();
}

// A disabled source, or one without a set, reports dsInactive. The event fires on a real change
// alone, and state_ is stored first so that the handler reads the new state.
void TScriptDataSource::UpdateState() {
  const std::uint8_t state = enabled_ && dataSet_ ? dataSet_->State() : std::uint8_t{dsInactive};
  if (state == state_) return;
  state_ = state;
  if (HandlerRunning(*this, "OnStateChange")) return;
  TEventArgs none;
  FireEvent("OnStateChange", none);
}

// Called through UpdateRecord just before a post, as the last moment for a handler to put values
// into the fields. A handler that is already running is not entered again.
void TScriptDataSource::UpdateData() {
  if (!enabled_ || HandlerRunning(*this, "OnUpdateData")) return;
  TEventArgs none;
  FireEvent("OnUpdateData", none);
}

void TScriptDataSource::Edit() {
  // Starts from browse state alone, so a record already being edited or inserted, and a table in
  // key mode, are left as they are.
  if (AutoEdit && dataSet_ && dataSet_->State() == dsBrowse) dataSet_->Edit();
}

bool TScriptDataSource::IsLinkedTo(const TScriptDataSet* dataSet) const {
  if (!dataSet) return false;
  // Linked: the data set follows this source as its master.
  if (auto* table = dynamic_cast<const TScriptTable*>(dataSet); table && table->MasterSource() == this) return true;
  if (auto* query = dynamic_cast<const TScriptQuery*>(dataSet); query && query->DataSource == this) return true;
  return false;
}

// One link for each key: adding again with the same key replaces the callback instead of calling
// the listener twice.
void TScriptDataSource::AddLink(const void* key, std::function<void()> changed) {
  RemoveLink(key);
  links_.emplace_back(key, std::move(changed));
}

void TScriptDataSource::RemoveLink(const void* key) {
  links_.erase(std::remove_if(links_.begin(), links_.end(), [key](const auto& l) { return l.first == key; }),
               links_.end());
}

void TScriptDataSource::DataChanged() {
  if (!enabled_) return;
  // Links run from a copy, since a callback may change the list. They come before the script's
  // handler, which then finds controls and detail tables already up to date.
  const auto links = links_;
  for (const auto& link : links) link.second();
  // The changed field: none, the whole record moved or changed.
  if (HandlerRunning(*this, "OnDataChange")) return;
  TEventArgs field;
  field.Values.push_back(Variant::Object(0));
  FireEvent("OnDataChange", field);
}

void TScriptDataSource::Notification(TComponent& removed) {
  TComponent::Notification(removed);
  if (&removed == dataSet_) {
    auto& list = dataSet_->Sources;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    dataSet_ = nullptr;
    state_ = dsInactive;  // the form is being taken down: no handler runs
  }
}

namespace {
// The lines of a form file's list value ("SQL.Strings").
std::string LinesOf(const Variant& value) {
  if (!value.IsArray()) return value.AsString();
  std::string text;
  // Every line gets its own line end, the last one too. A value that is no array is taken as the
  // whole text.
  for (const Variant& line : value.ArrayValue().Items) text += line.AsString() + "\r\n";
  return text;
}

// Looks among the components of the same owner. An empty name is no reference and gives null,
// while a name that nobody bears is an error, so callers can tell the two apart.
TComponent* FindFormComponent(const TComponent& self, const std::string& name) {
  if (name.empty()) return nullptr;
  TComponent* owner = self.Owner();
  TComponent* found = owner ? owner->FindComponent(name) : nullptr;
  if (!found) throw EScriptRunError(self.Name() + ": component " + name + " not found");
  return found;
}
}  // namespace

bool TScriptDataSource::SetPublishedValue(std::string_view name, const Variant& value) {
  if (!SameText(name, "DataSet")) return false;
  // The name is just noted here, because the data set may stand further down in the form file.
  // Loaded resolves it.
  dataSetName_ = value.AsString();
  return true;
}

void TScriptDataSource::Loaded() {
  if (dataSetName_.empty()) return;
  auto* ds = dynamic_cast<TScriptDataSet*>(FindFormComponent(*this, dataSetName_));
  if (!ds) throw EScriptRunError(Name() + ": " + dataSetName_ + " is no data set");
  dataSetName_.clear();
  SetDataSet(ds);
}

// ---- databases -------------------------------------------------------------------------------

TScriptDatabase::TScriptDatabase(TScriptEngine& engine, const TClassInfo& cls)
    : TComponent(engine, cls), params_(NewList(engine)) {}

TScriptDatabase::~TScriptDatabase() {
  // A destructor must not throw, so an error while closing is dropped.
  try {
    Close();
  } catch (...) {
  }
}

// Finds the connection a script means by a name. A blank name gives the declaration's connection.
// Otherwise the candidates are tried in order by database name, file name with or without its
// extension, and section, and the first match wins: for a file "shop.db" both "shop.db" and "shop"
// fit.
db::TConnectInfo* TScriptDatabase::ConnectInfoOfName(TRuntime& rt, std::string_view name) {
  db::TSqlConnections* c = db::SqlConnectionsOf(rt);
  if (!c) return nullptr;
  const std::string wanted = Trim(name);
  if (wanted.empty()) return c->DeclConnection.get();
  db::TConnectInfo* const candidates[] = {c->DeclConnection.get(), c->RoisConnection.get(), c->NotifConnection.get(),
                                          c->PriceConnection ? c->PriceConnection : c->LocalPriceConnection.get()};
  for (db::TConnectInfo* info : candidates) {
    if (!info) continue;
    const std::string file = ExtractFileName(info->DBFile);
    if ((!info->DBName.empty() && SameText(wanted, info->DBName)) || (!file.empty() && SameText(wanted, file)) ||
        (!file.empty() && SameText(wanted, ChangeFileExt(file, ""))) || SameText(wanted, info->Section))
      return info;
  }
  return nullptr;
}

bool TScriptDatabase::Connected() const { return connection_ && connection_->IsOpen(); }

// Opens once and does nothing when already connected. The kind of engine comes from the
// connection's description, not from the script, and failures of the database layer reach the
// script as run errors.
void TScriptDatabase::Open() {
  if (Connected()) return;
  TRuntime* rt = Engine().Components.Runtime;
  db::TConnectInfo* info = rt ? ConnectInfoOfName(*rt, DatabaseName) : nullptr;
  if (!info) throw EScriptRunError("Unknown database: " + DatabaseName);
  db::TDbEngine kind = db::TDbEngine::SQLite;
  switch (info->DBType) {
    case db::dbSqlite: kind = db::TDbEngine::SQLite; break;
    case db::dbPgSql: kind = db::TDbEngine::PostgreSQL; break;
    case db::dbMsSql: kind = db::TDbEngine::Odbc; break;
    case db::dbAccess: kind = db::TDbEngine::Access; break;
    default: throw EScriptRunError("Unknown database: " + DatabaseName);
  }
  // Held in a local until Connect has succeeded, so a failed login leaves the component closed and
  // not half open.
  auto connection = db::CreateDbConnection(kind);
  std::string text;
  try {
    // A login that asks opens the login window only with a person to answer
    // it; the run's login UI of a batch run answers Cancel.
    info->Connect(*connection, LoginPrompt ? 1 : 0, text, 0);
  } catch (const db::EDbAbort& e) {
    throw EScriptRunError(e.what());
  } catch (const std::exception& e) {
    throw EScriptRunError(e.what());
  }
  connection_ = std::move(connection);
  kind_ = info->DBType;
  inTransaction_ = false;
}

// The order matters. The data sets close while the connection still exists, then an open
// transaction is rolled back, and the connection goes last. Work that was not committed is
// therefore lost on closing.
void TScriptDatabase::Close() {
  if (!connection_) return;
  CloseDataSets();
  if (inTransaction_) {
    // A rollback that fails must not keep the connection from being closed.
    try {
      connection_->RollbackTrans();
    } catch (...) {
    }
  }
  inTransaction_ = false;
  connection_->Close();
  connection_.reset();
}

// Opens the database on first use, so callers need no check of their own. Kind holds the right
// value after this call, which is why statements are built after it.
db::TDbConnection& TScriptDatabase::Session() {
  Open();
  return *connection_;
}

void TScriptDatabase::CloseDataSets() {
  // Closing a data set takes it out of DataSets, so the loop runs over a copy.
  const auto sets = DataSets;
  for (TScriptDataSet* ds : sets) ds->Close();
}

void TScriptDatabase::StartTransaction() {
  if (inTransaction_) throw EScriptRunError("A transaction is already active");
  Session().BeginTrans();
  // Set after BeginTrans has returned: if it throws, no transaction counts as active.
  inTransaction_ = true;
}

void TScriptDatabase::Commit() {
  if (!inTransaction_) throw EScriptRunError("No transaction is active");
  Session().CommitTrans();
  // When the commit throws, the flag stays set, so the script can still roll back and Close will
  // do so too.
  inTransaction_ = false;
}

void TScriptDatabase::Rollback() {
  if (!inTransaction_) throw EScriptRunError("No transaction is active");
  Session().RollbackTrans();
  inTransaction_ = false;
}

// ---- parameters ------------------------------------------------------------------------------

TScriptParam::TScriptParam(TScriptEngine& engine, TScriptParams* owner)
    : engine_(engine), owner_(owner), value_(Variant::Null()) {}

// The engine's object table knows parameters by address, so one must be struck from it before its
// memory goes.
TScriptParam::~TScriptParam() { engine_.Objects.Forget(this); }

const TClassInfo& TScriptParam::Class() const { return ClassOf(engine_, "TParam"); }

Variant TScriptParam::AsVariant() { return engine_.ObjectToVariant(this, &Class()); }

// The first value settles the type of an untyped parameter; later ones keep it. Bound marks that
// the script has set it, and a query then does not fill it from its data source.
void TScriptParam::SetValue(const Variant& value) {
  if (DataType == ftUnknown) DataType = DataTypeOfVariant(value);
  value_ = value;
  Bound = true;
}

void TScriptParam::SetTyped(std::uint8_t dataType, const Variant& value) {
  DataType = dataType;
  value_ = value;
  Bound = true;
}

void TScriptParam::Assign(const TScriptParam& other) {
  Name = other.Name;
  DataType = other.DataType;
  ParamType = other.ParamType;
  Bound = other.Bound;
  value_ = other.value_;
}

int TScriptParam::DataSize() const {
  switch (DataType) {
    case ftString: return static_cast<int>(value_.AsString().size()) + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftDate:
    case ftTime: return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint: return 8;
    default: return 0;
  }
}

TScriptParams::~TScriptParams() {
  items_.clear();
  engine_.Objects.Forget(this);
}

const TClassInfo& TScriptParams::Class() const { return ClassOf(engine_, "TParams"); }

Variant TScriptParams::AsVariant() { return engine_.ObjectToVariant(this, &Class()); }

TScriptParam& TScriptParams::Item(int index) const {
  if (index < 0 || index >= Count()) throw EScriptRunError("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

TScriptParam* TScriptParams::Find(std::string_view name) const {
  for (const auto& p : items_)
    if (SameText(p->Name, name)) return p.get();
  return nullptr;
}

TScriptParam& TScriptParams::ParamByName(std::string_view name) const {
  TScriptParam* p = Find(name);
  if (!p) throw EScriptRunError("Parameter '" + std::string(name) + "' not found");
  return *p;
}

TScriptParam& TScriptParams::CreateParam(std::uint8_t dataType, std::string name, std::uint8_t paramType) {
  auto p = std::make_unique<TScriptParam>(engine_, this);
  p->DataType = dataType;
  p->Name = std::move(name);
  p->ParamType = paramType;
  items_.push_back(std::move(p));
  return *items_.back();
}

void TScriptParams::AddParam(std::unique_ptr<TScriptParam> param) {
  param->SetOwner(this);
  items_.push_back(std::move(param));
}

// Hands the parameter over to the caller, with its owner cleared. For a parameter that is not in
// this list the result is null and nothing changes.
std::unique_ptr<TScriptParam> TScriptParams::RemoveParam(TScriptParam& param) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->get() != &param) continue;
    std::unique_ptr<TScriptParam> p = std::move(*it);
    items_.erase(it);
    p->SetOwner(nullptr);
    return p;
  }
  return nullptr;
}

void TScriptParams::Assign(const TScriptParams& other) {
  // Without this check the clear below would empty the very list that is to be copied.
  if (&other == this) return;
  items_.clear();
  for (const auto& p : other.items_) CreateParam(p->DataType, p->Name, p->ParamType).Assign(*p);
}

// Carries values over by name. Parameters that this list does not have are passed over, and its
// own unmatched ones keep what they hold.
void TScriptParams::AssignValues(const TScriptParams& other) {
  for (const auto& p : other.items_)
    if (TScriptParam* mine = Find(p->Name)) mine->SetTyped(p->DataType, p->Value());
}

// Position counts: the same parameters in another order are not equal. Names are compared without
// regard to case.
bool TScriptParams::IsEqual(const TScriptParams& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TScriptParam& a = Item(i);
    const TScriptParam& b = other.Item(i);
    if (!SameText(a.Name, b.Name) || a.DataType != b.DataType || a.ParamType != b.ParamType ||
        !VarIdentical(a.Value(), b.Value()))
      return false;
  }
  return true;
}

// Brings the list in line with the names in the statement while keeping what the script has set. A
// known parameter is moved over with its value, a new name gets a fresh one, and those no longer
// named go with the old list. ":A, :B, :a" gives two parameters, A and B.
void TScriptParams::ParseSql(std::string_view sql) {
  const TParamSqlPieces pieces = SplitParamSql(sql);
  std::vector<std::unique_ptr<TScriptParam>> made;
  for (const std::string& name : pieces.Names) {
    if (std::any_of(made.begin(), made.end(), [&name](const auto& p) { return SameText(p->Name, name); })) continue;
    std::unique_ptr<TScriptParam> kept;
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (SameText((*it)->Name, name)) {
        kept = std::move(*it);
        items_.erase(it);
        break;
      }
    }
    if (!kept) {
      kept = std::make_unique<TScriptParam>(engine_, this);
      kept->Name = name;
    }
    made.push_back(std::move(kept));
  }
  items_ = std::move(made);
}

// Cuts a statement at its parameters. "x=:P and y=:Q" gives the texts "x=", " and y=" and "", with
// the names P and Q between them. Colons inside quotes, bracketed names and comments are copied as
// plain text.
TParamSqlPieces SplitParamSql(std::string_view sql) {
  TParamSqlPieces pieces;
  std::string text;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  auto copyTo = [&](std::size_t end) {
    // Quotes and comments may run to the end without being closed; the clamp keeps the copy inside
    // the statement.
    end = std::min(end, n);
    text.append(sql.substr(i, end - i));
    i = end;
  };
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == close) {
          // A doubled quote stands for the character itself and does not end the string, so 'it''s
          // :x' is copied as one piece. Square brackets do not get this treatment.
          if (close != ']' && j + 1 < n && sql[j + 1] == close) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      copyTo(j + 1);
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      const std::size_t eol = sql.find('\n', i);
      copyTo(eol == std::string_view::npos ? n : eol);
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      copyTo(end == std::string_view::npos ? n : end + 2);
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      // A double colon is a type cast in PostgreSQL. It is copied as a pair, so that the type name
      // after it is not taken for a parameter.
      copyTo(i + 2);
    } else if (c == ':' && i + 1 < n && IsParamNameChar(static_cast<unsigned char>(sql[i + 1])) &&
               (i == 0 || sql[i - 1] != ':')) {
      std::size_t j = i + 1;
      while (j < n && IsParamNameChar(static_cast<unsigned char>(sql[j]))) ++j;
      pieces.Texts.push_back(std::move(text));
      text.clear();
      pieces.Names.emplace_back(sql.substr(i + 1, j - i - 1));
      i = j;
    } else {
      text += c;
      ++i;
    }
  }
  // The rest is added even when it is empty. There is thus one text more than there are names,
  // which BindParamSql relies on when it puts a value after each text but the last.
  pieces.Texts.push_back(std::move(text));
  return pieces;
}

// Rebuilds the statement with a typed value at the place of each parameter, so a script's value is
// not pasted in as SQL text by this function. A name used twice gets its value twice, and a name
// the list does not hold throws.
db::TSqlStatement BindParamSql(std::uint8_t kind, std::string_view sql, const TScriptParams& params) {
  const TParamSqlPieces pieces = SplitParamSql(sql);
  db::TSqlStatement st(kind);
  for (std::size_t i = 0; i < pieces.Texts.size(); ++i) {
    st.Sql(pieces.Texts[i]);
    if (i < pieces.Names.size()) {
      const TScriptParam& p = params.ParamByName(pieces.Names[i]);
      st.Value(SqlValueOfVariant(p.DataType, p.Value()));
    }
  }
  return st;
}

// ---- data sets -------------------------------------------------------------------------------

TScriptDataSet::TScriptDataSet(TScriptEngine& engine, const TClassInfo& cls) : TComponent(engine, cls) {
  auto rows = std::make_unique<TScriptRecordSet>();
  // Serves a refresh, which fetches the rows anew. The definitions read along with them are
  // dropped: the fields stay as the last OpenRows made them.
  rows->Reread = [this]() {
    std::vector<TScriptFieldDef> defs;
    std::vector<std::vector<std::string>> fresh;
    ReadRows(defs, fresh);
    Rows().Fresh = std::move(fresh);
  };
  data_.SetRecordSet(std::move(rows));
  // The in-memory set asks this for its rows. The answer joins range, master and filter, so one
  // callback covers every way of narrowing the set.
  data_.SetOnFilterRecord([this](db::TVornDataset& ds, bool& accept) { accept = Accepts(ds.RecNo()); });
  // The data set's own events come at the moments of the in-memory data
  // set; the sources hear of a new state before the event that follows it.
  data_.BeforeEdit = [this](db::TVornDataset&) {
    FireDataSetEvent("BeforeEdit");
    // The texts are saved while the record is still unchanged. They later find the record in the
    // database or file and serve as the fields' old values.
    editOld_ = OldTexts();
  };
  data_.BeforeInsert = [this](db::TVornDataset&) {
    FireDataSetEvent("BeforeInsert");
    editOld_.clear();
    // Remembered because AfterPost can no longer tell from the state whether the record was an
    // insert or a change.
    inserting_ = true;
  };
  data_.OnNewRecord = [this](db::TVornDataset&) {
    // Sources learn of the insert state before the script's handler runs, so that controls are
    // ready when it fills in the first values.
    NoteState();
    FireDataSetEvent("OnNewRecord");
  };
  data_.BeforePost = [this](db::TVornDataset& ds) {
    // First the sources hand in what is still pending, then the script's handler may correct or
    // refuse it, and then the record is written. Any other order would write values that the
    // handler has not seen.
    UpdateRecord();
    FireDataSetEvent("BeforePost");
    const std::uint8_t kind = ds.State() == db::TVornDataset::TState::Insert ? ukInsert : ukModify;
    if (!CachedUpdates) WriteThrough(kind, editOld_);
  };
  data_.AfterPost = [this](db::TVornDataset& ds) {
    NoteState();
    // A cached change keeps the old texts and a bookmark, not the new values; ApplyUpdates goes
    // back to the record and reads them from there.
    if (CachedUpdates) pending_.push_back({inserting_ ? ukInsert : ukModify, editOld_, ds.GetBookmark()});
    inserting_ = false;
    DataChanged();
    FireDataSetEvent("AfterPost");
  };
  data_.BeforeCancel = [this](db::TVornDataset&) { FireDataSetEvent("BeforeCancel"); };
  data_.AfterCancel = [this](db::TVornDataset&) {
    NoteState();
    inserting_ = false;
    DataChanged();
    FireDataSetEvent("AfterCancel");
  };
  data_.BeforeDelete = [this](db::TVornDataset&) {
    FireDataSetEvent("BeforeDelete");
    // Taken now because the record is gone afterwards. For a cached delete these texts are all
    // that remains of it, and so there is no bookmark.
    editOld_ = OldTexts();
    if (CachedUpdates) pending_.push_back({ukDelete, editOld_, std::nullopt});
    else WriteThrough(ukDelete, editOld_);
  };
  data_.AfterDelete = [this](db::TVornDataset&) {
    DataChanged();
    FireDataSetEvent("AfterDelete");
  };
  data_.BeforeScroll = [this](db::TVornDataset&) { FireDataSetEvent("BeforeScroll"); };
  data_.AfterScroll = [this](db::TVornDataset&) {
    DataChanged();
    FireDataSetEvent("AfterScroll");
  };
  data_.AfterEdit = [this](db::TVornDataset&) {
    NoteState();
    DataChanged();
    FireDataSetEvent("AfterEdit");
  };
  data_.AfterInsert = [this](db::TVornDataset&) {
    DataChanged();
    FireDataSetEvent("AfterInsert");
  };
  data_.BeforeRefresh = [this](db::TVornDataset&) { FireDataSetEvent("BeforeRefresh"); };
  data_.AfterRefresh = [this](db::TVornDataset&) { FireDataSetEvent("AfterRefresh"); };
}

TScriptDataSet::~TScriptDataSet() {
  // The sources let go quietly: no handler runs for a data set that is going.
  CloseQuietly();
  // The handlers capture this object, while data_ is a member and outlives the destructor's body.
  // Clearing them keeps its own destruction from calling back into a half-destroyed set.
  for (db::TVornDataset::TEvent* event :
       {&data_.BeforeOpen, &data_.AfterOpen, &data_.BeforeClose, &data_.AfterClose, &data_.BeforeInsert,
        &data_.AfterInsert, &data_.BeforeEdit, &data_.AfterEdit, &data_.BeforePost, &data_.AfterPost,
        &data_.BeforeCancel, &data_.AfterCancel, &data_.BeforeDelete, &data_.AfterDelete, &data_.BeforeScroll,
        &data_.AfterScroll, &data_.BeforeRefresh, &data_.AfterRefresh, &data_.OnCalcFields, &data_.OnNewRecord})
    *event = nullptr;
  data_.SetOnFilterRecord(nullptr);
}

// Derived classes call this in their own destructors. By the time the base destructor runs,
// virtual calls such as Database no longer reach their overrides, so closing there would not find
// the database to sign off from.
void TScriptDataSet::CloseQuietly() {
  const auto sources = Sources;
  for (TScriptDataSource* s : sources) s->LetGo();
  Sources.clear();
  // A counter and not a flag, so that quiet stretches may nest. Errors are dropped because this
  // runs in destructors.
  ++quiet_;
  try {
    Close();
  } catch (...) {
  }
  --quiet_;
}

void TScriptDataSet::FireDataSetEvent(const char* event) {
  // An event does not start again inside its own handler: a handler that causes the same event
  // would otherwise call itself without end.
  if (quiet_ > 0 || HandlerRunning(*this, event)) return;
  TEventArgs none;
  FireEvent(event, none);
}

// Passes a state on once. The state is stored before the sources are told, so a call that comes
// back from one of them finds nothing new and returns.
void TScriptDataSet::NoteState() {
  const std::uint8_t state = State();
  if (state == heardState_) return;
  heardState_ = state;
  const auto sources = Sources;
  for (TScriptDataSource* s : sources) s->UpdateState();
}

void TScriptDataSet::UpdateRecord() {
  const auto sources = Sources;
  for (TScriptDataSource* s : sources) s->UpdateData();
}

// Records count from 1. A number or field outside the set gives the empty text, the same as an
// empty cell.
std::string TScriptDataSet::RecordText(int recNo, int field) const {
  if (!Active() || recNo < 1 || recNo > data_.RecordCount()) return {};
  const db::TRecordData* record = data_.RecordSet()->GetRecordData(recNo);
  if (!record || field < 0 || field >= static_cast<int>(record->values.size())) return {};
  return record->values[static_cast<std::size_t>(field)];
}

// The cast holds because the constructor gives data_ its record set, and that is a
// TScriptRecordSet.
TScriptRecordSet& TScriptDataSet::Rows() { return *static_cast<TScriptRecordSet*>(data_.RecordSet()); }

// Events come in a fixed order: BeforeOpen, then the new state and data for the sources, then
// AfterOpen, and AfterScroll if there is a record to stand on. An error in OpenRows passes through
// after the quiet count has been restored.
void TScriptDataSet::Open() {
  if (Active()) return;
  FireDataSetEvent("BeforeOpen");
  // The moves of opening are no scrolls of their own.
  ++quiet_;
  try {
    OpenRows();
  } catch (...) {
    --quiet_;
    throw;
  }
  --quiet_;
  NoteState();
  DataChanged();
  FireDataSetEvent("AfterOpen");
  if (!data_.IsEmpty()) FireDataSetEvent("AfterScroll");
}

void TScriptDataSet::OpenRows() {
  std::vector<TScriptFieldDef> defs;
  std::vector<std::vector<std::string>> rows;
  // Read before anything else is touched, so a failing query leaves the fields and definitions as
  // they were.
  ReadRows(defs, rows);
  TScriptRecordSet& source = Rows();
  source.Defs.clear();
  for (const TScriptFieldDef& d : defs) source.Defs.push_back({d.Name, GridType(d.DataType), 0, 0});
  source.Fresh = std::move(rows);
  source.HasFresh = true;
  // The fields stay the same objects while the columns do.
  bool same = defs.size() == fields_.size();
  // Compares name and type position by position. While they agree, the field objects are kept and
  // references that a script holds to them stay good over closing and opening; one difference
  // replaces all of them.
  for (std::size_t i = 0; same && i < defs.size(); ++i)
    same = SameText(defs[i].Name, fields_[i]->FieldName) && defs[i].DataType == fields_[i]->DataType;
  if (!same) {
    fields_.clear();
    for (std::size_t i = 0; i < defs.size(); ++i)
      fields_.push_back(std::make_unique<TScriptField>(Engine(), ClassOf(Engine(), FieldClassName(defs[i].DataType)),
                                                       *this, static_cast<int>(i), defs[i]));
  } else {
    for (std::size_t i = 0; i < defs.size(); ++i) fields_[i]->Size = defs[i].Size;
  }
  defs_ = std::move(defs);
  // Cached changes of an earlier opening refer to records that no longer exist.
  pending_.clear();
  // The filter is checked before the rows are shown.
  if (filtered_) CompileFilter();
  // Opens unfiltered, because the sort must see all rows and scope needs the new fields. RowsRead
  // then sorts, and UpdateScope narrows the set and moves to the first record, so the cursor is
  // not left on a row the sort has moved.
  data_.SetFiltered(false);
  data_.Open();
  RowsRead();
  UpdateScope();
  if (TScriptDatabase* database = Database()) {
    auto& list = database->DataSets;
    // The database keeps its open sets in order to close them before its connection goes. The
    // search keeps a set from being entered twice.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  }
}

void TScriptDataSet::Close() {
  if (!Active()) return;
  FireDataSetEvent("BeforeClose");
  data_.Close();
  if (TScriptDatabase* database = Database()) {
    auto& list = database->DataSets;
    // The counterpart to the entry made in OpenRows; a closed set must not stay in the database's
    // list.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  NoteState();
  DataChanged();
  FireDataSetEvent("AfterClose");
}

void TScriptDataSet::UpdateScope() {
  // Must come first: ScopeActive asks whether a master is bound, and PrepareScope is what finds
  // that out.
  PrepareScope();
  const bool wanted = filtered_ || ScopeActive();
  if (!Active()) return;
  if (data_.Filtered() != wanted) data_.SetFiltered(wanted);  // goes to the first record
  else data_.First();
}

bool TScriptDataSet::Accepts(int recNo) {
  // Range and master are checked before the formula, which costs more, and they apply even when
  // the filter is off.
  if (!RowInScope(recNo)) return false;
  if (!filtered_) return true;
  // The formula reads the fields of the record in question, not the current one.
  const int saved = filterRecord_;
  filterRecord_ = recNo;
  try {
    const bool accepted = FormulaAccepts();
    filterRecord_ = saved;
    return accepted;
  } catch (...) {
    filterRecord_ = saved;
    throw;
  }
}

// Compiles into a local and takes it over on success. After an error there is no formula left, so
// an old one cannot go on working under a new filter text. An empty filter has no formula, and
// FormulaAccepts then lets the record pass.
void TScriptDataSet::CompileFilter() {
  if (filter_.empty()) {
    formula_.reset();
    return;
  }
  auto formula = std::make_unique<db::TCalcFormula>();
  formula->RegisterFunction("Like", db::FormulaLike);
  formula->OnFieldExists = [this](db::TCalcFormula&, std::string_view name) { return FindField(name) != nullptr; };
  formula->OnGetTypedVariable = [this](db::TCalcFormula&, std::string_view name, std::uint8_t& type) {
    const TScriptField* f = FindField(name);
    if (!f) {
      type = 2;
      return std::string();
    }
    // The types as the formula takes them: 0 for integers, 1 for reals, 2 for the rest, which is
    // handled as text.
    type = IsIntegerType(f->DataType) ? 0 : (IsRealType(f->DataType) ? 1 : 2);
    // While rows are being tested, filterRecord_ names the row in question. Outside a test it is
    // not above 0, and the current record is read.
    const std::string text = filterRecord_ > 0 ? RecordText(filterRecord_, f->Index()) : f->Text();
    // An empty number field is passed as text, since there are no digits to read as a number.
    if (type != 2 && text.empty()) type = 2;
    return text;
  };
  formula->CompileFormula(filter_);
  if (formula->ErrorCode() != 0) {
    formula_.reset();
    throw EScriptRunError(formula->ErrorText().empty() ? "Filter expression incorrectly terminated" : formula->ErrorText());
  }
  formula_ = std::move(formula);
}

bool TScriptDataSet::FormulaAccepts() {
  if (!formula_) return true;
  return EvaluateFormula(*formula_);
}

// With the filter off, the text is merely kept and compiled when it is switched on. With it on,
// the new text is compiled and the rows are tested again at once.
void TScriptDataSet::SetFilter(std::string filter) {
  filter_ = std::move(filter);
  if (!filtered_) {
    formula_.reset();
    return;
  }
  if (Active()) CompileFilter();
  UpdateScope();
}

void TScriptDataSet::SetFiltered(bool filtered) {
  // Compiled before the flag is changed, so a faulty expression throws and leaves the set
  // unfiltered as it was.
  if (filtered && Active()) CompileFilter();
  filtered_ = filtered;
  UpdateScope();
}

void TScriptDataSet::First() { data_.First(); }
void TScriptDataSet::Last() { data_.Last(); }
void TScriptDataSet::Next() { data_.Next(); }
void TScriptDataSet::Prior() { data_.Prior(); }

// Moves step by step and returns the steps that reached another record, negative when going back.
// With two records left, MoveBy(5) returns 2. Sources are held off during the moves and hear once,
// from EnableControls at the end.
int TScriptDataSet::MoveBy(int distance) {
  int moved = 0;
  ++disabled_;
  try {
    while (distance > 0 && !Eof()) {
      const int before = data_.RecNo();
      Next();
      if (data_.RecNo() != before) ++moved;
      --distance;
    }
    while (distance < 0 && !Bof()) {
      const int before = data_.RecNo();
      Prior();
      if (data_.RecNo() != before) --moved;
      ++distance;
    }
  } catch (...) {
    // After an error the count is lowered directly, without the notice that EnableControls would
    // send.
    --disabled_;
    throw;
  }
  EnableControls();
  return moved;
}

std::uint8_t TScriptDataSet::State() const {
  // Key mode belongs to the table and not to the in-memory set, which goes on browsing underneath.
  // It is asked first, so that fields and sources see dsSetKey.
  if (auto* table = dynamic_cast<const TScriptTable*>(this); table && table->InKeyMode()) return dsSetKey;
  switch (data_.State()) {
    case db::TVornDataset::TState::Inactive: return dsInactive;
    case db::TVornDataset::TState::Edit: return dsEdit;
    case db::TVornDataset::TState::Insert: return dsInsert;
    default: return dsBrowse;
  }
}

void TScriptDataSet::Edit() {
  if (ReadOnlyData()) throw EScriptRunError("Cannot modify a read-only dataset");
  data_.Edit();
}

void TScriptDataSet::Insert() {
  if (ReadOnlyData()) throw EScriptRunError("Cannot modify a read-only dataset");
  data_.Insert();
}

void TScriptDataSet::Append() {
  if (ReadOnlyData()) throw EScriptRunError("Cannot modify a read-only dataset");
  data_.Append();
}

void TScriptDataSet::Post() { data_.Post(); }
void TScriptDataSet::Cancel() { data_.Cancel(); }

void TScriptDataSet::Delete() {
  if (ReadOnlyData()) throw EScriptRunError("Cannot modify a read-only dataset");
  data_.Delete();
}

void TScriptDataSet::Refresh() {
  data_.Refresh();
  // New rows come in the source's order and unchecked, so sorting and narrowing are done again, in
  // the same order as on opening.
  RowsRead();
  UpdateScope();
}

// Ends an open edit before the set is moved, sorted or searched. Callers rely on it to throw when
// the set is closed.
void TScriptDataSet::CheckBrowseMode() {
  if (!Active()) throw EScriptRunError("Cannot perform this operation on a closed dataset");
  data_.LeaveEditMode();
}

void TScriptDataSet::ClearFields() {
  const std::uint8_t state = State();
  if (state != dsEdit && state != dsInsert) throw EScriptRunError("Dataset not in edit or insert mode");
  for (const auto& f : fields_) data_.SetFieldTextAt(f->Index(), {});
  DataChanged();
}

void TScriptDataSet::PutRecord(const std::vector<Variant>& values) {
  try {
    // Values go to the fields by position. Null and empty ones are passed over, so the new record
    // keeps what OnNewRecord put there, and values beyond the last field are ignored.
    for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i)
      if (!values[i].IsNull() && !values[i].IsEmpty()) fields_[i]->SetValue(values[i]);
    Post();
  } catch (...) {
    // A value that does not fit must not leave the set in insert mode with half a record. The
    // script still gets the error.
    Cancel();
    throw;
  }
}

void TScriptDataSet::AppendRecord(const std::vector<Variant>& values) {
  Append();
  PutRecord(values);
}

void TScriptDataSet::InsertRecord(const std::vector<Variant>& values) {
  Insert();
  PutRecord(values);
}

TScriptField* TScriptDataSet::FindField(std::string_view name) const {
  for (const auto& f : fields_)
    if (SameText(f->FieldName, name)) return f.get();
  return nullptr;
}

TScriptField& TScriptDataSet::FieldByName(std::string_view name) const {
  TScriptField* f = FindField(name);
  if (!f) throw EScriptRunError(Name() + ": Field '" + std::string(name) + "' not found");
  return *f;
}

std::vector<std::string> TScriptDataSet::FieldNames() const {
  std::vector<std::string> names;
  for (const auto& f : fields_) names.push_back(f->FieldName);
  return names;
}

// Checks that there is one value for each key field and returns that many empty texts. The caller
// fills them in, since the conversion needs each field's type.
std::vector<std::string> TScriptDataSet::ValuesOfKey(const Variant& keyValues, int count) const {
  std::vector<Variant> values;
  if (keyValues.IsArray()) {
    const TVarArray& a = keyValues.ArrayValue();
    values.assign(a.Items.begin(), a.Items.end());
  } else {
    values.push_back(keyValues);
  }
  if (static_cast<int>(values.size()) != count) throw EScriptRunError("Wrong number of key values");
  return std::vector<std::string>(values.size());
}

bool TScriptDataSet::Locate(std::string_view keyFields, const Variant& keyValues) {
  const std::vector<std::string> keys = SplitNames(keyFields);
  std::vector<std::string> texts = ValuesOfKey(keyValues, static_cast<int>(keys.size()));
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const TScriptField& f = FieldByName(keys[k]);
    const Variant v = keyValues.IsArray() ? keyValues.ArrayValue().Items[k] : keyValues;
    // The value is brought to the field's text form, so that a number or date given in another
    // spelling still equals the cell.
    texts[k] = FieldTextOfValue(f.DataType, v);
  }
  // Comes after the names and values are resolved: a wrong field name throws without ending an
  // edit that is open.
  CheckBrowseMode();
  if (filtered_ || ScopeActive()) {
    // Only the records the filter, the range and the master let through.
    std::vector<int> index;
    for (const std::string& key : keys) index.push_back(FieldByName(key).Index());
    const int count = Rows().GetRecordCount();
    for (int n = 1; n <= count; ++n) {
      const auto& values = Rows().Row(n).values;
      bool all = true;
      for (std::size_t k = 0; k < index.size() && all; ++k) {
        const std::size_t at = static_cast<std::size_t>(index[k]);
        all = at < values.size() && values[at] == texts[k];
      }
      // The cheap text comparison goes first and the filter is evaluated for matching rows alone.
      // A match outside the filter or range is passed over and the search goes on.
      if (all && Accepts(n)) {
        data_.SetRecNo(n);
        return Found = true;
      }
    }
    return Found = false;
  }
  Found = data_.Locate(keyFields, texts, db::TLocateOptions{});
  return Found;
}

// Reads values of another record without moving to it. The rows are searched as they were read,
// without filter, range or master. One result field gives its value, several give an array from 0
// in the order named, and no match gives Null.
Variant TScriptDataSet::Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) {
  const std::vector<std::string> keys = SplitNames(keyFields);
  std::vector<std::string> texts = ValuesOfKey(keyValues, static_cast<int>(keys.size()));
  std::vector<int> keyIndex;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const TScriptField& f = FieldByName(keys[k]);
    texts[k] = FieldTextOfValue(f.DataType, keyValues.IsArray() ? keyValues.ArrayValue().Items[k] : keyValues);
    keyIndex.push_back(f.Index());
  }
  std::vector<const TScriptField*> results;
  for (const std::string& name : SplitNames(resultFields)) results.push_back(&FieldByName(name));
  if (!Active()) throw EScriptRunError("Cannot perform this operation on a closed dataset");
  const TScriptRecordSet& rows = Rows();
  for (int n = 1; n <= rows.GetRecordCount(); ++n) {
    const auto& values = rows.Row(n).values;
    bool all = true;
    for (std::size_t k = 0; k < keyIndex.size() && all; ++k) {
      const std::size_t at = static_cast<std::size_t>(keyIndex[k]);
      // Cells are compared as texts. A record with fewer values than the key field's index does
      // not match.
      all = at < values.size() && values[at] == texts[k];
    }
    if (!all) continue;
    auto valueOf = [&values](const TScriptField* f) {
      const std::size_t at = static_cast<std::size_t>(f->Index());
      return FieldValueOfText(f->DataType, at < values.size() ? values[at] : std::string());
    };
    if (results.size() == 1) return valueOf(results[0]);
    Variant array = Variant::Array(0, static_cast<int>(results.size()) - 1);
    for (std::size_t r = 0; r < results.size(); ++r) array.StoreElement(static_cast<int>(r), valueOf(results[r]));
    return array;
  }
  return Variant::Null();
}

// Found says whether there is a record, while the result says whether the call moved to another
// one. Called on the first record already, it sets Found to true and returns false.
bool TScriptDataSet::FindFirst() {
  const std::optional<int> before = data_.GetBookmark();
  First();
  Found = !data_.IsEmpty();
  return Found && before != data_.GetBookmark();
}

bool TScriptDataSet::FindLast() {
  const std::optional<int> before = data_.GetBookmark();
  Last();
  Found = !data_.IsEmpty();
  return Found && before != data_.GetBookmark();
}

// Here both answers are the same: a record was found when the record number has changed.
bool TScriptDataSet::FindNext() {
  const int before = data_.RecNo();
  Next();
  Found = data_.RecNo() != before;
  return Found;
}

bool TScriptDataSet::FindPrior() {
  const int before = data_.RecNo();
  Prior();
  Found = data_.RecNo() != before;
  return Found;
}

std::string TScriptDataSet::Bookmark() const {
  const std::optional<int> b = data_.GetBookmark();
  return b ? std::to_string(*b) : std::string();
}

void TScriptDataSet::SetBookmark(std::string_view bookmark) {
  // Text that is no number becomes -1 and is refused along with unknown bookmarks, before the
  // cursor moves.
  const long long id = StrToIntDef(Trim(bookmark), -1);
  if (id < 0 || !data_.BookmarkValid(static_cast<int>(id))) throw EScriptRunError("Record not found");
  data_.GotoBookmark(static_cast<int>(id));
}

bool TScriptDataSet::Modified() const {
  if (State() != dsEdit && State() != dsInsert) return false;
  // Record 0 is the work copy of an edit or insert. It notes which fields were set, so a record
  // opened for editing but not touched is not modified.
  const db::TRecordData* work = data_.RecordSet()->GetRecordData(0);
  return work && !work->changed.empty();
}

void TScriptDataSet::EnableControls() {
  // Calls are counted, and the last one brings the notice that was held back. One without a
  // matching disable does nothing.
  if (disabled_ > 0 && --disabled_ == 0) DataChanged();
}

void TScriptDataSet::DataChanged() {
  if (disabled_ > 0) return;
  // A callback may detach its source, so the loop runs over a copy of the list.
  const auto sources = Sources;
  for (TScriptDataSource* s : sources) s->DataChanged();
}

// The values before the current change: the saved texts during an edit, empty texts during an
// insert, and otherwise the record as it stands. An insert and a set without a current record get
// one empty text for each field.
std::vector<std::string> TScriptDataSet::OldTexts() const {
  if (State() == dsEdit && !editOld_.empty()) return editOld_;
  std::vector<std::string> texts;
  const int recNo = data_.RecNo();
  const db::TRecordData* record = recNo > 0 ? data_.RecordSet()->GetRecordData(recNo) : nullptr;
  if (State() == dsInsert || !record) return std::vector<std::string>(fields_.size());
  texts = record->values;
  texts.resize(fields_.size());
  return texts;
}

void TScriptDataSet::ApplyUpdates() {
  if (pending_.empty()) return;
  auto* update = dynamic_cast<TScriptUpdateSql*>(UpdateObject);
  CheckBrowseMode();
  const std::optional<int> here = data_.GetBookmark();
  // The loop runs over a copy while finished entries are taken off the front of the real list. If
  // one throws, it and those after it stay cached, and the next call goes on from there.
  const auto pending = pending_;
  for (const TPending& p : pending) {
    // The statements read new values through the fields, which show the current record; so the
    // changed record must be the current one. A deleted record cannot be visited and is described
    // by its old texts.
    if (p.Kind != ukDelete && p.Bookmark && data_.BookmarkValid(p.Bookmark)) data_.GotoBookmark(p.Bookmark);
    // An update object brings its own statements; without one the data set writes the change
    // itself.
    if (update) update->ApplyWith(p.Kind, p.Old);
    else WriteThrough(p.Kind, p.Old);
    pending_.erase(pending_.begin());
  }
  if (here && data_.BookmarkValid(here)) data_.GotoBookmark(here);
}

void TScriptDataSet::CancelUpdates() {
  // An edit still open goes with the cached ones: the refresh would post it.
  RevertRecord();
  pending_.clear();
  if (Active()) Refresh();
}

void TScriptDataSet::RevertRecord() {
  if (State() == dsEdit || State() == dsInsert) Cancel();
}

TComponent* TScriptDataSet::FormComponent(const std::string& name) const { return FindFormComponent(*this, name); }

bool TScriptDataSet::SetPublishedValue(std::string_view name, const Variant& value) {
  // Active is remembered and not acted on, since the set's query, database or master may not be
  // known yet.
  if (SameText(name, "Active")) loadActive_ = value.AsBoolean();
  else if (SameText(name, "Filter")) filter_ = value.AsString();
  else if (SameText(name, "Filtered")) filtered_ = value.AsBoolean();
  else if (SameText(name, "UpdateObject")) updateObjectName_ = value.AsString();
  else return false;
  return true;
}

// Opening comes last, after the references are resolved. Derived classes resolve theirs first and
// then call this, so that the first read already has its source or master.
void TScriptDataSet::Loaded() {
  if (!updateObjectName_.empty()) {
    UpdateObject = FormComponent(updateObjectName_);
    FreeNotification(*UpdateObject);
    updateObjectName_.clear();
  }
  if (loadActive_) {
    loadActive_ = false;
    Open();
  }
}

void TScriptDataSet::Notification(TComponent& removed) {
  TComponent::Notification(removed);
  if (&removed == UpdateObject) UpdateObject = nullptr;
}

// Orders two cell texts by the field's type. As numbers "9" comes before "10", while as strings it
// comes after. Empty texts come first and equal each other, booleans put false before true, and
// strings go by bytes.
int TScriptDataSet::CompareTexts(std::uint8_t dataType, const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  if (IsIntegerType(dataType) || IsRealType(dataType)) {
    double x = 0, y = 0;
    ParseReal(a, x);
    ParseReal(b, y);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (IsDateType(dataType)) {
    double x = 0, y = 0;
    ParseDateTime(a, x);
    ParseDateTime(b, y);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (dataType == ftBoolean) return static_cast<int>(TextIsTrue(a)) - static_cast<int>(TextIsTrue(b));
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- queries ---------------------------------------------------------------------------------

TScriptQuery::TScriptQuery(TScriptEngine& engine, const TClassInfo& cls)
    : TScriptDataSet(engine, cls), sql_(NewList(engine)), params_(std::make_unique<TScriptParams>(engine)) {}

TScriptQuery::~TScriptQuery() { CloseQuietly(); }

std::string TScriptQuery::SqlText() const { return sql_->Text(); }

// With ParamCheck the list is matched to the statement on each call, so a script that changes the
// SQL finds the new parameters here. Values already set survive by name.
TScriptParams& TScriptQuery::Params() {
  if (ParamCheck) params_->ParseSql(SqlText());
  return *params_;
}

namespace {
// A database component of the name among the components of the owners.
TScriptDatabase* FindDatabase(TComponent* from, const std::string& name) {
  // Searches the nearest owner first and then outward, so a database on the same form comes before
  // one of the same name further out.
  for (TComponent* owner = from; owner; owner = owner->Owner())
    for (int i = 0; i < owner->ComponentCount(); ++i)
      if (auto* database = dynamic_cast<TScriptDatabase*>(&owner->Components(i));
          database && SameText(database->DatabaseName, name))
        return database;
  return nullptr;
}

TScriptDatabase& ImplicitDatabase(TScriptEngine& engine, std::unique_ptr<TScriptDatabase>& implicit,
                                  const std::string& name) {
  // A query or table without a database component gets one of its own, made on first use and then
  // kept. A changed name closes the old connection first, so rows are not read from the former
  // database.
  if (!implicit) implicit = std::make_unique<TScriptDatabase>(engine, ClassOf(engine, "TDatabase"));
  if (!SameText(implicit->DatabaseName, name)) {
    implicit->Close();
    implicit->DatabaseName = name;
  }
  return *implicit;
}
}  // namespace

TScriptDatabase* TScriptQuery::Database() {
  if (TScriptDatabase* found = FindDatabase(Owner(), DatabaseName)) return found;
  return &ImplicitDatabase(Engine(), implicit_, DatabaseName);
}

void TScriptQuery::ReadRows(std::vector<TScriptFieldDef>& defs, std::vector<std::vector<std::string>>& rows) {
  TScriptDatabase& database = *Database();
  // Opening the session comes before Kind is read below, because the statement must be built for
  // the engine that was really opened.
  db::TDbConnection& session = database.Session();
  TScriptParams& params = Params();
  // Parameters the query does not set itself come from the data set of its source.
  if (DataSource && DataSource->DataSet() && DataSource->DataSet()->Active())
    for (int i = 0; i < params.Count(); ++i)
      if (TScriptParam& p = params.Item(i); !p.Bound)
        if (TScriptField* f = DataSource->DataSet()->FindField(p.Name)) p.SetTyped(f->DataType, f->Value());
  const db::TSqlStatement st = BindParamSql(database.Kind(), SqlText(), params);
  try {
    db::TDbRecordSet rs = st.Query(session);
    ReadRecordSet(rs, defs, rows);
  } catch (const db::EDbError& e) {
    throw EScriptRunError(e.what());
  }
  Prepared = true;
}

bool TScriptQuery::SetPublishedValue(std::string_view name, const Variant& value) {
  if (SameText(name, "DatabaseName")) DatabaseName = value.AsString();
  else if (SameText(name, "SQL.Strings")) sql_->SetText(LinesOf(value));
  else if (SameText(name, "DataSource")) dataSourceName_ = value.AsString();
  else return TScriptDataSet::SetPublishedValue(name, value);
  return true;
}

// The source is resolved before the base class may open the query, since opening reads parameter
// values from it.
void TScriptQuery::Loaded() {
  if (!dataSourceName_.empty()) {
    DataSource = dynamic_cast<TScriptDataSource*>(FormComponent(dataSourceName_));
    if (DataSource) FreeNotification(*DataSource);
    dataSourceName_.clear();
  }
  TScriptDataSet::Loaded();
}

void TScriptQuery::Notification(TComponent& removed) {
  TScriptDataSet::Notification(removed);
  if (&removed == DataSource) DataSource = nullptr;
}

void TScriptQuery::ExecSql() {
  TScriptDatabase& database = *Database();
  database.Session();  // the kind of the database is known once it is open
  const db::TSqlStatement st = BindParamSql(database.Kind(), SqlText(), Params());
  try {
    // For statements that return no rows. The count that the database reports is kept for the
    // script.
    RowsAffected = st.Execute(database.Session());
  } catch (const db::EDbError& e) {
    throw EScriptRunError(e.what());
  }
}

// ---- tables ----------------------------------------------------------------------------------

TScriptTable::TScriptTable(TScriptEngine& engine, const TClassInfo& cls) : TScriptDataSet(engine, cls) {}

TScriptTable::~TScriptTable() {
  // Closed first: an edit left open is cancelled, not posted as the master goes.
  CloseQuietly();
  SetMasterSource(nullptr);
}

TScriptDatabase* TScriptTable::Database() {
  // Null means there is no database and the table is a DBF file; ReadRows, WriteThrough and
  // IndexNames branch on it.
  if (Trim(DatabaseName).empty()) return nullptr;
  if (TScriptDatabase* found = FindDatabase(Owner(), DatabaseName)) return found;
  return &ImplicitDatabase(Engine(), implicit_, DatabaseName);
}

void TScriptTable::CheckSqlName() const {
  // A table name cannot be passed as a value and becomes part of the statement's text, so it is
  // checked before any statement is built from it.
  if (!db::IsSafeSqlName(TableName)) throw EScriptRunError("Invalid table name: " + TableName);
}

void TScriptTable::ReadRows(std::vector<TScriptFieldDef>& defs, std::vector<std::vector<std::string>>& rows) {
  if (TScriptDatabase* database = Database()) {
    CheckSqlName();
    database->Session();
    db::TSqlStatement st(database->Kind());
    st << "SELECT * FROM [" << TableName << "]";
    try {
      db::TDbRecordSet rs = st.Query(database->Session());
      ReadRecordSet(rs, defs, rows);
    } catch (const db::EDbError& e) {
      throw EScriptRunError(e.what());
    }
    return;
  }
  TDBFFile& table = DbfTable();
  defs.clear();
  for (const TFieldRec& f : table.Fields()) {
    TScriptFieldDef d{f.Name, ftString, f.Length};
    switch (f.Type) {
      case 'N':
      case 'F':
        // Chooses by width so that the largest number still fits: 4 digits reach 9999, within 16
        // bits, and 9 digits reach 999999999, within 32 bits. Ten digits could go past that, so
        // wider fields and those with decimals become floats.
        d.DataType = f.Decimals == 0 && f.Length <= 4 ? ftSmallint
                     : f.Decimals == 0 && f.Length <= 9 ? ftInteger
                                                        : ftFloat;
        d.Size = 0;
        break;
      case 'D': d.DataType = ftDate, d.Size = 0; break;
      case 'L': d.DataType = ftBoolean, d.Size = 0; break;
      case 'M': d.DataType = ftMemo, d.Size = 0; break;
      default: break;
    }
    defs.push_back(d);
  }
  // The reference may be a table the check is walking: its record is kept.
  const int kept = table.RecNo();
  rows.clear();
  rows.reserve(static_cast<std::size_t>(table.RecordCount()));
  for (int r = 1; r <= table.RecordCount(); ++r)
    if (table.GoToRecord(r)) rows.push_back(DbfRowTexts(table, defs));
  if (kept > 0) table.GoToRecord(kept);
}

TDBFFile& TScriptTable::DbfTable() const {
  // Opens the file through the program's reference layer, which may hand out a table that other
  // code is using. That is why ReadRows and WriteDbf note the record number and go back to it.
  TRuntime* rt = Engine().Components.Runtime;
  std::string name = Trim(TableName);
  TDBFFile* table = nullptr;
  if (!rt || name.empty()) throw EScriptRunError("Table does not exist: " + TableName);
  // A bare name is looked up where the references lie; a path is taken as it is.
  if (name.find_first_of("/\\") == std::string::npos) FindReferenceFile(*rt, name);
  if (!OpenReference(*rt, name, table) || !table) throw EScriptRunError("Table does not exist: " + TableName);
  return *table;
}

// Gives a record in the form in which cells are kept. WriteDbf compares its output with old texts
// that were made in the same way, so a change to one conversion here affects both reading and
// finding records.
std::vector<std::string> TScriptTable::DbfRowTexts(TDBFFile& table, const std::vector<TScriptFieldDef>& defs) {
  std::vector<std::string> values;
  values.reserve(table.Fields().size());
  for (std::size_t i = 0; i < table.Fields().size(); ++i) {
    std::string text = table.GetFieldText(table.Fields()[i]);
    // Numbers as every other source gives them ("91.4870" is 91.487).
    if (double v = 0; i < defs.size() && (IsIntegerType(defs[i].DataType) || IsRealType(defs[i].DataType)) &&
                      ParseReal(text, v))
      text = db::DbFloatText(v);
    values.push_back(std::move(text));
  }
  return values;
}

// Writes one change straight to the file. The record is found by comparing all its texts with the
// old ones, as there is no key to go by. A delete or change whose old record is not found throws
// before anything is altered.
void TScriptTable::WriteDbf(std::uint8_t kind, const std::vector<std::string>& oldTexts) {
  TDBFFile& table = DbfTable();
  const int kept = table.RecNo();
  // A failed write leaves the file as it was; the table is read from it again.
  const std::string path = table.FileName();
  const auto fail = [&](const std::string& message) {
    // Reopening drops the changes made in memory, so an error halfway through the fields leaves no
    // partial record behind to be saved later.
    table.OpenTable(path, false);
    return EScriptRunError(message);
  };
  // The file's record of the old values (records alike are alike to change).
  int at = 0;
  if (kind != ukInsert) {
    for (int r = 1; r <= table.RecordCount() && at == 0; ++r)
      if (table.GoToRecord(r) && DbfRowTexts(table, defs_) == oldTexts) at = r;
    if (at == 0) throw EScriptRunError("Couldn't perform the edit because another user changed the record");
  }
  if (kind == ukDelete) {
    // DeleteRecord takes an index from 0, while the search above counts records from 1.
    table.DeleteRecord(at - 1);
  } else {
    if (kind == ukInsert ? !table.AppendRecord() : !table.GoToRecord(at)) throw fail("Cannot write " + path);
    for (int i = 0; i < FieldCount() && static_cast<std::size_t>(i) < table.Fields().size(); ++i) {
      const TScriptField& f = Field(i);
      std::string text = f.Text();
      const std::size_t index = static_cast<std::size_t>(i);
      // Unchanged fields are left alone, so a memo field that cannot be written does not stop a
      // change to its neighbours. An insert passes over empty fields in the same way.
      if (kind == ukModify && index < oldTexts.size() && text == oldTexts[index]) continue;
      if (kind == ukInsert && text.empty()) continue;
      const TFieldRec& rec = table.Fields()[index];
      if (rec.Type == 'M') throw fail("Memo fields of DBF tables cannot be written: " + f.FieldName);
      // Cells hold "True" and "False", while a logical field of the file takes one letter.
      if (f.DataType == ftBoolean && !text.empty()) text = TextIsTrue(text) ? "T" : "F";
      if (!table.SetFieldValue(rec, text)) throw fail("The value " + text + " does not fit the field " + f.FieldName);
    }
  }
  if (!table.SaveTable()) throw fail("Cannot write " + path);
  // The position is restored for others who walk the table, unless a delete has made the file
  // shorter than that.
  if (kept > 0 && kept <= table.RecordCount()) table.GoToRecord(kept);
}

std::vector<int> TScriptTable::IndexFields() const {
  std::vector<int> result;
  for (const std::string& name : SplitNames(indexFields_)) result.push_back(FieldByName(name).Index());
  return result;
}

// Sorts the rows by the index fields, the first one that differs deciding. LowerBound searches by
// halves and depends on this order, so it has to run again whenever rows are read or the index
// changes.
void TScriptTable::RowsRead() {
  if (indexFields_.empty() || !Active()) return;
  const std::vector<int> index = IndexFields();
  std::vector<std::uint8_t> types;
  for (int f : index) types.push_back(Field(f).DataType);
  Rows().Sort([&index, &types](const db::TRecordData& a, const db::TRecordData& b) {
    for (std::size_t k = 0; k < index.size(); ++k) {
      const std::size_t at = static_cast<std::size_t>(index[k]);
      const std::string& x = at < a.values.size() ? a.values[at] : std::string();
      const std::string& y = at < b.values.size() ? b.values[at] : std::string();
      const int c = CompareTexts(types[k], x, y);
      if (c != 0) return c < 0;
    }
    return false;
  });
}

void TScriptTable::SetIndexFieldNames(std::string names) {
  indexFields_ = std::move(names);
  if (!Active()) return;
  // The sort moves records about, so an open edit is ended first.
  CheckBrowseMode();
  RowsRead();
  UpdateScope();
}

// Fewer values than index fields are allowed and make a partial key; more are an error. The texts
// take the form of the cells so that CompareKey can read both sides alike.
std::vector<std::string> TScriptTable::KeyTexts(const std::vector<Variant>& values) const {
  const std::vector<int> index = IndexFields();
  if (values.size() > index.size()) throw EScriptRunError("Too many key values");
  std::vector<std::string> texts;
  for (std::size_t k = 0; k < values.size(); ++k)
    texts.push_back(FieldTextOfValue(Field(index[k]).DataType, values[k]));
  return texts;
}

// Compares a row with a key, looking at no more fields than the key has. With the key "A" on an
// index of two fields, every row whose first field is "A" gives 0. An empty key equals each row.
int TScriptTable::CompareKey(int recNo, const std::vector<std::string>& key, std::size_t count) const {
  const std::vector<int> index = IndexFields();
  const auto& values = const_cast<TScriptTable*>(this)->Rows().Row(recNo).values;
  for (std::size_t k = 0; k < count && k < key.size() && k < index.size(); ++k) {
    const std::size_t at = static_cast<std::size_t>(index[k]);
    const int c = CompareTexts(Field(index[k]).DataType, at < values.size() ? values[at] : std::string(), key[k]);
    if (c != 0) return c;
  }
  return 0;
}

// Returns the first row not below the key, or one past the last row. For rows 1, 3, 3, 5 and key 3
// the tries at rows 3, 2 and 1 lead to 2. The rows must be sorted by the index fields.
int TScriptTable::LowerBound(const std::vector<std::string>& key) const {
  int lo = 1, hi = const_cast<TScriptTable*>(this)->Rows().GetRecordCount() + 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (CompareKey(mid, key, key.size()) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

bool TScriptTable::FindKey(const std::vector<Variant>& values) {
  if (indexFields_.empty()) throw EScriptRunError("No index currently active");
  CheckBrowseMode();
  const std::vector<std::string> key = KeyTexts(values);
  const int count = Rows().GetRecordCount();
  // Equal keys lie side by side, so the walk goes from the first of them to the end of the run and
  // takes the first one that filter, range and master let through.
  for (int at = LowerBound(key); at <= count && CompareKey(at, key, key.size()) == 0; ++at) {
    if (!Accepts(at)) continue;
    Data().SetRecNo(at);
    Found = true;
    return true;
  }
  Found = false;
  return false;
}

void TScriptTable::FindNearest(const std::vector<Variant>& values) {
  if (indexFields_.empty()) throw EScriptRunError("No index currently active");
  CheckBrowseMode();
  const std::vector<std::string> key = KeyTexts(values);
  const int count = Rows().GetRecordCount();
  int at = LowerBound(key);
  // With KeyExclusive the rows equal to the key are passed over, and the search lands on the first
  // greater one. If no row is left, the cursor goes to the last record.
  if (KeyExclusive)
    while (at <= count && CompareKey(at, key, key.size()) == 0) ++at;
  while (at <= count && !Accepts(at)) ++at;
  if (at > count) Last();
  else Data().SetRecNo(at);
}

std::string& TScriptTable::KeyBufferText(int field) {
  std::vector<std::string>& buffer =
      keyMode_ == TKeyMode::RangeStart ? rangeStart_ : (keyMode_ == TKeyMode::RangeEnd ? rangeEnd_ : key_);
  if (buffer.size() < static_cast<std::size_t>(FieldCount())) buffer.resize(static_cast<std::size_t>(FieldCount()));
  return buffer.at(static_cast<std::size_t>(field));
}

// Starts an empty key, whereas EditKey goes on with the one entered last. The state is passed on
// so that sources report dsSetKey.
void TScriptTable::SetKey() {
  CheckBrowseMode();
  key_.assign(static_cast<std::size_t>(FieldCount()), std::string());
  keyMode_ = TKeyMode::Key;
  NoteState();
}

void TScriptTable::EditKey() {
  CheckBrowseMode();
  keyMode_ = TKeyMode::Key;
  NoteState();
}

// Clears the entry buffer and not the range in force, which stays until ApplyRange takes the
// buffers over.
void TScriptTable::SetRangeStart() {
  CheckBrowseMode();
  rangeStart_.assign(static_cast<std::size_t>(FieldCount()), std::string());
  keyMode_ = TKeyMode::RangeStart;
  NoteState();
}

void TScriptTable::SetRangeEnd() {
  CheckBrowseMode();
  rangeEnd_.assign(static_cast<std::size_t>(FieldCount()), std::string());
  keyMode_ = TKeyMode::RangeEnd;
  NoteState();
}

void TScriptTable::EditRangeStart() {
  CheckBrowseMode();
  keyMode_ = TKeyMode::RangeStart;
  NoteState();
}

void TScriptTable::EditRangeEnd() {
  CheckBrowseMode();
  keyMode_ = TKeyMode::RangeEnd;
  NoteState();
}

namespace {
// The key of a buffer in index order, without its unset tail.
std::vector<Variant> KeyOfBuffer(const std::vector<std::string>& buffer, const std::vector<int>& index, int keyCount) {
  std::vector<Variant> values;
  // A key count of 0 means all index fields. The loop below then drops empty values from the end:
  // "A", "", "" becomes the partial key "A", while "A", "", "C" keeps its gap.
  const std::size_t count = keyCount > 0 ? std::min<std::size_t>(static_cast<std::size_t>(keyCount), index.size()) : index.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = static_cast<std::size_t>(index[k]);
    values.push_back(Variant::Str(at < buffer.size() ? buffer[at] : std::string()));
  }
  while (!values.empty() && values.back().AsString().empty()) values.pop_back();
  return values;
}
}  // namespace

bool TScriptTable::GotoKey() {
  // Key mode ends before the search, so that fields read records again and the state is back to
  // browsing even when the search fails.
  keyMode_ = TKeyMode::None;
  NoteState();
  return FindKey(KeyOfBuffer(key_, IndexFields(), KeyFieldCount));
}

void TScriptTable::GotoNearest() {
  keyMode_ = TKeyMode::None;
  NoteState();
  FindNearest(KeyOfBuffer(key_, IndexFields(), KeyFieldCount));
}

void TScriptTable::SetRange(const std::vector<Variant>& start, const std::vector<Variant>& end) {
  if (indexFields_.empty()) throw EScriptRunError("No index currently active");
  CheckBrowseMode();
  keyMode_ = TKeyMode::None;
  NoteState();
  // The bounds are converted first and the range switched on afterwards. Either side may be a
  // partial key, which then covers all rows that begin with it.
  appliedStart_ = KeyTexts(start);
  appliedEnd_ = KeyTexts(end);
  rangeActive_ = true;
  UpdateScope();
}

void TScriptTable::ApplyRange() {
  if (indexFields_.empty()) throw EScriptRunError("No index currently active");
  keyMode_ = TKeyMode::None;
  NoteState();
  const std::vector<int> index = IndexFields();
  std::vector<std::string> start, end;
  // The buffers already hold texts in the order of the fields; KeyOfBuffer puts them in index
  // order, as the comparison expects.
  for (const Variant& v : KeyOfBuffer(rangeStart_, index, KeyFieldCount)) start.push_back(v.AsString());
  for (const Variant& v : KeyOfBuffer(rangeEnd_, index, KeyFieldCount)) end.push_back(v.AsString());
  appliedStart_ = std::move(start);
  appliedEnd_ = std::move(end);
  rangeActive_ = true;
  UpdateScope();
}

void TScriptTable::CancelRange() {
  keyMode_ = TKeyMode::None;
  NoteState();
  rangeActive_ = false;
  UpdateScope();
}

bool TScriptTable::ScopeActive() const { return rangeActive_ || masterBound_; }

// Works out which rows belong to the master's current record, from scratch at each call. Nothing
// is bound while the master, its fields or the open table are lacking.
void TScriptTable::PrepareScope() {
  masterBound_ = false;
  masterDetail_.clear();
  masterKey_.clear();
  TScriptDataSet* master = master_ ? master_->DataSet() : nullptr;
  if (!master || masterFields_.empty() || !Active()) return;
  const std::vector<std::string> names = SplitNames(masterFields_);
  // Master fields pair with the index fields by position. Without an index the detail fields bear
  // the same names as the master's.
  const std::vector<std::string> detailNames = indexFields_.empty() ? names : SplitNames(indexFields_);
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k >= detailNames.size()) throw EScriptRunError("Too many master fields: " + masterFields_);
    masterDetail_.push_back(FieldByName(detailNames[k]).Index());
    masterKey_.push_back(master->Active() && !master->Eof() && !master->Bof() ? master->FieldByName(names[k]).Text()
                         : master->Active() && master->RecordCount() > 0 ? master->FieldByName(names[k]).Text()
                                                                          : std::string("\x01"));
  }
  // Set last: if a name is not found above, the exception leaves the table unbound instead of
  // bound by half a key.
  masterBound_ = true;
}

bool TScriptTable::RowInScope(int recNo) {
  if (recNo < 1 || recNo > Rows().GetRecordCount()) return false;
  if (rangeActive_) {
    const int low = CompareKey(recNo, appliedStart_, appliedStart_.size());
    const int high = CompareKey(recNo, appliedEnd_, appliedEnd_.size());
    // Both ends belong to the range unless KeyExclusive is set. For 10 to 20, the row 10 gives low
    // = 0 and stays; with KeyExclusive it drops out.
    if (KeyExclusive ? (low <= 0 || high >= 0) : (low < 0 || high > 0)) return false;
  }
  if (masterBound_) {
    const auto& values = Rows().Row(recNo).values;
    for (std::size_t k = 0; k < masterDetail_.size(); ++k) {
      const std::size_t at = static_cast<std::size_t>(masterDetail_[k]);
      const std::uint8_t type = Field(masterDetail_[k]).DataType;
      // Compared by the detail field's type and not byte for byte, so a number written in another
      // way in the master still matches.
      if (CompareTexts(type, at < values.size() ? values[at] : std::string(), masterKey_[k]) != 0) return false;
    }
  }
  return true;
}

void TScriptTable::SetMasterSource(TScriptDataSource* source) {
  if (master_) master_->RemoveLink(this);
  master_ = source;
  if (master_) {
    FreeNotification(*master_);
    // The link makes the table follow its master: each change the source reports calls
    // MasterChanged. It is keyed by this table, so it is removed under the same key when the
    // master changes.
    master_->AddLink(this, [this]() { MasterChanged(); });
  }
  MasterChanged();
}

bool TScriptTable::SetPublishedValue(std::string_view name, const Variant& value) {
  if (SameText(name, "DatabaseName")) DatabaseName = value.AsString();
  else if (SameText(name, "TableName")) TableName = value.AsString();
  else if (SameText(name, "IndexFieldNames")) indexFields_ = value.AsString();
  else if (SameText(name, "IndexName")) IndexName = value.AsString();
  else if (SameText(name, "MasterFields")) masterFields_ = value.AsString();
  else if (SameText(name, "MasterSource")) masterSourceName_ = value.AsString();
  else if (SameText(name, "ReadOnly")) ReadOnly = value.AsBoolean();
  else return TScriptDataSet::SetPublishedValue(name, value);
  return true;
}

void TScriptTable::Loaded() {
  if (!masterSourceName_.empty()) {
    auto* source = dynamic_cast<TScriptDataSource*>(FormComponent(masterSourceName_));
    masterSourceName_.clear();
    // The master is in place before the base class opens the table, so the first rows shown are
    // already the right ones.
    SetMasterSource(source);
  }
  TScriptDataSet::Loaded();
}

void TScriptTable::Notification(TComponent& removed) {
  TScriptDataSet::Notification(removed);
  if (&removed == master_) {
    // The link went with the source, so the pointer is dropped and RowInScope stops testing for
    // the master.
    master_ = nullptr;
    masterBound_ = false;
  }
}

void TScriptTable::SetMasterFields(std::string fields) {
  masterFields_ = std::move(fields);
  MasterChanged();
}

void TScriptTable::MasterChanged() {
  if (!Active()) return;
  // An edit in the detail belongs to the former master record and must be ended before the rows
  // change under it.
  Data().LeaveEditMode();
  UpdateScope();
}

void TScriptTable::GotoCurrent(TScriptTable& other) {
  other.CheckBrowseMode();
  CheckBrowseMode();
  SetBookmark(other.Bookmark());
}

std::vector<std::string> TScriptTable::IndexNames() {
  // A DBF reference has none that our reference layer knows: it reads no
  // index files of its own.
  TScriptDatabase* database = Database();
  if (!database) return {};
  CheckSqlName();
  try {
    return db::IndexNamesOfTable(database->Session(), database->Kind(), TableName);
  } catch (const db::EDbError& e) {
    throw EScriptRunError(e.what());
  }
}

// Sends one change to the database or, without one, to the DBF file. New values are read from the
// fields, so the record must be the current one, and the old texts find its row. An error thrown
// here passes up through the post or delete that asked for it.
void TScriptTable::WriteThrough(std::uint8_t kind, const std::vector<std::string>& oldTexts) {
  TScriptDatabase* database = Database();
  if (!database) {
    WriteDbf(kind, oldTexts);
    return;
  }
  CheckSqlName();
  database->Session();
  // Field names become part of the statement's text as well, so each of them is checked before any
  // is used.
  for (int i = 0; i < FieldCount(); ++i)
    if (!db::IsSafeSqlName(Field(i).FieldName)) throw EScriptRunError("Invalid field name: " + Field(i).FieldName);
  db::TSqlStatement st(database->Kind());
  auto where = [&]() {
    // The key: the index fields, or every field (their old values).
    std::vector<int> keys = indexFields_.empty() ? std::vector<int>{} : IndexFields();
    // Without index fields the whole old record serves as key. Blob and memo columns are left out
    // of it.
    if (keys.empty())
      for (int i = 0; i < FieldCount(); ++i)
        if (Field(i).DataType != ftBlob && Field(i).DataType != ftMemo) keys.push_back(i);
    st << " WHERE ";
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const TScriptField& f = Field(keys[k]);
      const std::string& old = static_cast<std::size_t>(keys[k]) < oldTexts.size() ? oldTexts[static_cast<std::size_t>(keys[k])] : std::string();
      if (k > 0) st << " AND ";
      // In SQL a comparison with NULL by "=" does not come out true, so an empty old value needs
      // its own test.
      if (old.empty()) st << "[" << f.FieldName << "] IS NULL";
      else st << "[" << f.FieldName << "]=" << SqlValueOfField(f.DataType, old);
    }
  };
  if (kind == ukInsert) {
    st << "INSERT INTO [" << TableName << "] (";
    bool first = true;
    for (int i = 0; i < FieldCount(); ++i) {
      // Empty fields are not named, which leaves them to the column's default or NULL in the
      // database. The second loop skips the same fields, so names and values stay in step.
      if (Field(i).Text().empty()) continue;
      st << (first ? "[" : ", [") << Field(i).FieldName << "]";
      first = false;
    }
    if (first) return;
    st << ") VALUES (";
    first = true;
    for (int i = 0; i < FieldCount(); ++i) {
      if (Field(i).Text().empty()) continue;
      if (!first) st << ", ";
      st << SqlValueOfField(Field(i).DataType, Field(i).Text());
      first = false;
    }
    st << ")";
  } else if (kind == ukModify) {
    st << "UPDATE [" << TableName << "] SET ";
    bool any = false;
    for (int i = 0; i < FieldCount(); ++i) {
      const std::string now = Field(i).Text();
      const std::string& old = static_cast<std::size_t>(i) < oldTexts.size() ? oldTexts[static_cast<std::size_t>(i)] : std::string();
      // Just the changed columns are set, so another user's change to other columns is not
      // overwritten. With no change at all, no statement is sent.
      if (now == old) continue;
      st << (any ? ", [" : "[") << Field(i).FieldName << "]=" << SqlValueOfField(Field(i).DataType, now);
      any = true;
    }
    if (!any) return;
    where();
  } else {
    st << "DELETE FROM [" << TableName << "]";
    where();
  }
  int changed = 0;
  try {
    changed = st.Execute(database->Session());
  } catch (const db::EDbError& e) {
    throw EScriptRunError(e.what());
  }
  // No row fits the old values any more, so the record was changed or deleted since it was read.
  // Inserts have no old row and are not checked.
  if (kind != ukInsert && changed == 0)
    throw EScriptRunError("Couldn't perform the edit because another user changed the record");
}

// Moves the source's records into this table, record by record, through the same posts and deletes
// that a script would use; events, cached updates and write-through therefore apply. The result
// counts the records written or deleted here.
int TScriptTable::BatchMove(TScriptDataSet& source, std::uint8_t mode, const std::vector<std::string>& mappings) {
  if (!Active()) Open();
  if (!source.Active()) source.Open();
  CheckBrowseMode();
  // Which source field each field of the table takes: by position, or as the
  // mappings say ("dest=source", or one name for both); a field that no
  // mapping names takes nothing.
  std::vector<int> from(static_cast<std::size_t>(FieldCount()), -1);
  bool mapped = false;
  for (const std::string& line : mappings) {
    const std::string text = Trim(line);
    if (text.empty()) continue;
    mapped = true;
    const std::size_t eq = text.find('=');
    const std::string dest = Trim(text.substr(0, eq));
    // "Code=Nr" fills Code from Nr, and "Code" alone takes the field of the same name. As soon as
    // one mapping is given, fields pair by position no more.
    const std::string src = eq == std::string::npos ? dest : Trim(text.substr(eq + 1));
    from[static_cast<std::size_t>(FieldByName(dest).Index())] = source.FieldByName(src).Index();
  }
  if (!mapped)
    for (int i = 0; i < FieldCount() && i < source.FieldCount(); ++i) from[static_cast<std::size_t>(i)] = i;
  int moved = 0;
  if (mode == 4) {  // batCopy: the table takes the source's records alone
    First();
    while (RecordCount() > 0 && !Data().IsEmpty()) Delete();
  }
  source.First();
  while (!source.Eof()) {
    std::vector<Variant> key;
    // The modes that look for a match need an index. Without one the key stays empty and found
    // stays false: mode 2 then appends each record, while modes 1 and 3 leave the table as it is.
    if (mode != 0 && mode != 4 && !indexFields_.empty())
      for (int f : IndexFields()) {
        // The index field is looked up by the value that the mapping would put into it, so the
        // search uses the source's field and not one of the same name.
        const int at = from[static_cast<std::size_t>(f)];
        key.push_back(at < 0 ? Variant::Null() : source.Field(at).Value());
      }
    const bool found = !key.empty() && FindKey(key);
    bool write = false;
    switch (mode) {
      case 0:
      case 4: Append(), write = true; break;  // batAppend, batCopy
      case 1:                                 // batUpdate
        if (found) Edit(), write = true;
        break;
      case 2:  // batAppendUpdate
        if (found) Edit();
        else Append();
        write = true;
        break;
      case 3:  // batDelete
        if (found) {
          Delete();
          ++moved;
        }
        break;
      default: break;
    }
    if (write) {
      for (int i = 0; i < FieldCount(); ++i)
        if (const int at = from[static_cast<std::size_t>(i)]; at >= 0) Field(i).SetText(source.Field(at).Text());
      Post();
      ++moved;
    }
    source.Next();
  }
  return moved;
}

// ---- stored procedures -------------------------------------------------------------------------

TScriptStoredProc::~TScriptStoredProc() { CloseQuietly(); }

TScriptDatabase* TScriptStoredProc::Database() {
  if (TScriptDatabase* found = FindDatabase(Owner(), DatabaseName)) return found;
  return &ImplicitDatabase(Engine(), implicit_, DatabaseName);
}

bool TScriptStoredProc::SetPublishedValue(std::string_view name, const Variant& value) {
  if (SameText(name, "DatabaseName")) DatabaseName = value.AsString();
  else if (SameText(name, "StoredProcName")) StoredProcName = value.AsString();
  else return TScriptDataSet::SetPublishedValue(name, value);
  return true;
}

void TScriptStoredProc::ReadRows(std::vector<TScriptFieldDef>& defs, std::vector<std::vector<std::string>>& rows) {
  if (!db::IsSafeSqlName(StoredProcName)) throw EScriptRunError("Invalid stored procedure name: " + StoredProcName);
  TScriptDatabase& database = *Database();
  db::TDbConnection& session = database.Session();
  db::TSqlStatement st(database.Kind());
  // Each engine calls a procedure in its own way. PostgreSQL selects from it as from a table, and
  // the form used here passes no arguments.
  switch (database.Kind()) {
    case db::dbPgSql: st << "SELECT * FROM [" << StoredProcName << "]()"; break;
    case db::dbMsSql: st << "EXEC [" << StoredProcName << "]"; break;
    case db::dbSqlite: throw EScriptRunError("SQLite databases have no stored procedures: " + StoredProcName);
    default: throw EScriptRunError("The database " + database.DatabaseName + " has no stored procedures: " + StoredProcName);
  }
  try {
    db::TDbRecordSet rs = st.Query(session);
    ReadRecordSet(rs, defs, rows);
  } catch (const db::EDbError& e) {
    throw EScriptRunError(e.what());
  }
}

// ---- update statements and batch moves -------------------------------------------------------

TScriptUpdateSql::TScriptUpdateSql(TScriptEngine& engine, const TClassInfo& cls) : TComponent(engine, cls) {
  // One statement and one parameter list for each kind of update, with the kind as index. The
  // methods below use list 0 for a kind above 2.
  for (int k = 0; k < 3; ++k) {
    sql_[k] = NewList(engine);
    params_[k] = std::make_unique<TScriptParams>(engine);
  }
}

TScriptUpdateSql::~TScriptUpdateSql() = default;

// Fills the parameters from the data set's current record by their names. "Price" takes the
// field's present value and "OLD_Price" the one before the change, so a statement can set the new
// value and find the row by the old one.
void TScriptUpdateSql::SetParams(std::uint8_t kind) {
  if (!DataSet) throw EScriptRunError("TUpdateSQL: no data set");
  const std::vector<std::string> old = DataSet->OldTexts();
  TScriptParams& params = *params_[kind > 2 ? 0 : kind];
  params.ParseSql(Sql(kind).Text());
  for (int i = 0; i < params.Count(); ++i) {
    TScriptParam& p = params.Item(i);
    // The name must go on after the prefix; "OLD_" alone is looked up as a field of that name.
    const bool isOld = p.Name.size() > 4 && SameText(p.Name.substr(0, 4), "OLD_");
    const TScriptField* f = DataSet->FindField(isOld ? p.Name.substr(4) : p.Name);
    // A parameter that names no field keeps its value, so a script can set extra ones of its own.
    if (!f) continue;
    const std::size_t at = static_cast<std::size_t>(f->Index());
    p.SetTyped(f->DataType, isOld ? FieldValueOfText(f->DataType, at < old.size() ? old[at] : std::string()) : f->Value());
  }
}

// Runs the statement with the parameters as they stand. They are filled beforehand, by SetParams
// for the current record or by ApplyWith for a cached change.
void TScriptUpdateSql::ExecSql(std::uint8_t kind) {
  if (!DataSet) throw EScriptRunError("TUpdateSQL: no data set");
  TScriptDatabase* database = DataSet->Database();
  if (!database) throw EScriptRunError("TUpdateSQL: the data set has no database");
  TScriptParams& params = *params_[kind > 2 ? 0 : kind];
  database->Session();
  const db::TSqlStatement st = BindParamSql(database->Kind(), Sql(kind).Text(), params);
  try {
    st.Execute(database->Session());
  } catch (const db::EDbError& e) {
    throw EScriptRunError(e.what());
  }
}

// Like SetParams, but with the old texts that were cached along with the change, since the data
// set no longer knows them once the record is posted. ApplyUpdates has moved to the changed record
// before this call.
void TScriptUpdateSql::ApplyWith(std::uint8_t kind, const std::vector<std::string>& oldTexts) {
  if (!DataSet) throw EScriptRunError("TUpdateSQL: no data set");
  TScriptParams& params = *params_[kind > 2 ? 0 : kind];
  params.ParseSql(Sql(kind).Text());
  for (int i = 0; i < params.Count(); ++i) {
    TScriptParam& p = params.Item(i);
    const bool isOld = p.Name.size() > 4 && SameText(p.Name.substr(0, 4), "OLD_");
    const TScriptField* f = DataSet->FindField(isOld ? p.Name.substr(4) : p.Name);
    if (!f) continue;
    const std::size_t at = static_cast<std::size_t>(f->Index());
    // After a delete the fields show some other record, so plain names take the old values as
    // well.
    const bool fromOld = isOld || kind == ukDelete;
    p.SetTyped(f->DataType, fromOld ? FieldValueOfText(f->DataType, at < oldTexts.size() ? oldTexts[at] : std::string())
                                    : f->Value());
  }
  ExecSql(kind);
}

void TScriptUpdateSql::Notification(TComponent& removed) {
  TComponent::Notification(removed);
  if (&removed == DataSet) DataSet = nullptr;
}

TScriptBatchMove::TScriptBatchMove(TScriptEngine& engine, const TClassInfo& cls)
    : TComponent(engine, cls), mappings_(NewList(engine)) {}

TScriptBatchMove::~TScriptBatchMove() = default;

void TScriptBatchMove::Execute() {
  if (!Source || !Destination) throw EScriptRunError("TBatchMove: no source or destination");
  std::vector<std::string> mappings;
  for (int i = 0; i < mappings_->Count(); ++i) mappings.push_back(mappings_->Get(i));
  // The table does the work, so both sets are opened there when needed. MovedCount is assigned
  // when the move has run to its end; after an error it keeps its former value.
  MovedCount = Destination->BatchMove(*Source, Mode, mappings);
}

void TScriptBatchMove::Notification(TComponent& removed) {
  TComponent::Notification(removed);
  if (&removed == Source) Source = nullptr;
  if (&removed == Destination) Destination = nullptr;
}

}  // namespace ferian::script::bindings
