/*
 * Gives the check scripts their customs routines by registering C++ functions with the script
 * engine, and records the findings that scripts raise. The value and reference routines convert
 * script arguments to text or numbers and hand them to the text, date and reference helpers. The
 * registered functions keep a bare pointer to the runtime, so the runtime must outlive the engine.
 * ScriptSetError works on the state shared with the running check: it moves to the table record a
 * finding belongs to, sets the labels and goods number for AddError, then puts them and the table
 * back.
 */
#include "script/checks/checkbuiltins.h"

#include <cmath>
#include <functional>
#include <memory>

#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/regexpr.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/numbers/chartests.h"
#include "checklib/tariff/tarifflookup.h"
#include "core/refs/reflookup.h"
#include "core/zorvel/dcfkinds.h"
#include "checklib/criteria/usercriteria.h"
#include "script/checks/docobjects.h"
#include "script/checks/scriptstate.h"
#include "script/engine/engine.h"
#include "script/engine/registry.h"

namespace ferian::script {

namespace {

// The platform's test of a number: the ordinal and the floating types.
bool IsNumericVariant(const Variant& value) {
  // The type decides, not the content: the text "123" is a string and gives false, while a Boolean
  // gives true. ScriptSetError relies on this to tell a catalogue code from a message.
  switch (value.Type()) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return true;
    default:
      return false;
  }
}

// Puts back a text of the current-check state when the routine ends.
class TTextKeeper {
 public:
  // Copies the text at construction and writes the copy back in the destructor, so every way out
  // of the scope restores it, a thrown error included. The text must outlive the keeper, which
  // holds a reference to it.
  explicit TTextKeeper(std::string& text) : text_(text), saved_(text) {}
  ~TTextKeeper() { text_ = saved_; }
  TTextKeeper(const TTextKeeper&) = delete;
  TTextKeeper& operator=(const TTextKeeper&) = delete;
  const std::string& Saved() const { return saved_; }

 private:
  std::string& text_;
  std::string saved_;
};

}  // namespace

// Works in a fixed order: choose code and message, work out box and table path, select the record,
// set the labels, call AddError, restore. The labels and the goods number depend on the selected
// record, so nothing before the selection may read them from the table.
void ScriptSetError(TRuntime& rt, std::string_view path, const Variant& codeOrText, const Variant& value,
                    const Variant& level) {
  TCheckState& check = rt.CheckState;
  TScriptCheckState& state = ScriptCheckState(rt);
  // Both the box split below and the document label overwrite GoodsLabel. The keeper undoes that,
  // also on the early return.
  const TTextKeeper goodsLabel(check.GoodsLabel);
  const bool catalogue = IsNumericVariant(codeOrText);
  // A message of the script has no code of its own and is recorded under the state's ScriptCode.
  // The comparison with ScriptCode further down separates the two cases again.
  const int code = catalogue ? codeOrText.AsInteger() : state.ScriptCode;
  const std::string message = catalogue ? std::string() : codeOrText.AsString();
  const std::string savedText = check.ObjectText;
  check.ObjectText = value.AsString();
  int errorLevel = level.AsInteger();
  // Levels 0 to 5 are kept; -1 or 6 becomes 4. This also keeps the later cast to an unsigned byte
  // from changing the number.
  if (errorLevel < 0 || errorLevel > 5) errorLevel = 4;

  std::string box;
  std::string tablePath;
  // Both parts are needed: an electronic document and the table the run began with. In this branch
  // the path argument is not used at all.
  if (state.EdDocument && state.StartTable) {
    // A finding of an electronic document stays at the record the run began
    // with; the goods label may carry its box ("G...|label").
    if (StartsStr("G", check.GoodsLabel)) {
      // "G44|Invoice" gives the box "G44" and the label "Invoice". Without a bar the whole text is
      // the box and the label becomes empty.
      const std::size_t bar = check.GoodsLabel.find('|');
      const std::string label = check.GoodsLabel;
      box = label.substr(0, bar);
      check.GoodsLabel = bar == std::string::npos ? std::string() : label.substr(bar + 1);
    } else if (check.CurrentDoc && GetCheckedDocKindOf(*check.CurrentDoc) == "OPN") {
      box = "G442";
    }
    // The table "DCL.DBF" at record 3 gives "DCL\3". No kind stands before it, so the table is
    // looked for in the current context.
    tablePath = ExtractFileNameNoExt(state.StartTable->FileName()) + "\\" + std::to_string(state.StartRecord);
  } else {
    // The last backslash splits the path: "GTD:DCL\2\G31" gives the box "G31" and the table path
    // "GTD:DCL\2". Without a backslash the whole path is the box and the table path is empty,
    // which keeps the current record.
    const std::size_t last = path.rfind('\\');
    box = std::string(last == std::string_view::npos ? path : path.substr(last + 1));
    std::string folder(last == std::string_view::npos ? std::string_view() : path.substr(0, last));
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    tablePath = Trim(folder);
  }

  if (!SelectTableFromPath(rt, tablePath)) {
    // No such table or record: no finding, and %TXT as it was.
    check.ObjectText = savedText;
    return;
  }
  // The state holds the other document weakly, as the script may have closed it. The local shared
  // pointer keeps it alive while the plain pointer below is in use.
  const std::shared_ptr<TDocument> other = state.OtherDocument.lock();
  TDocument* document = state.EdDocument ? state.EdDocument : other.get();
  const std::string edGuid = document ? document->SourceId() : std::string();
  // With neither a box nor a goods label, the finding is labelled by the document itself: the
  // short name of its kind and its number.
  if (box.empty() && check.GoodsLabel.empty() && document)
    check.GoodsLabel =
        Trim(rt.DocKinds.GetDocKindShortName(document->KindName()) + " " + document->GetDocNumber());

  const TTextKeeper boxLabel(check.BoxLabel);
  // The keeper class handles texts alone, so this number is saved and put back by hand.
  const std::int32_t goodsNo = check.GoodsNo;
  std::string label;
  // The box label is looked up by the selected table's file name and the box. If that finds
  // nothing the box itself serves, and if the box is empty too, the earlier BoxLabel stays.
  if (check.CurrentTable) label = FindBoxByField(rt, ExtractFileName(check.CurrentTable->FileName()), box);
  if (label.empty()) label = box;
  if (!label.empty()) check.BoxLabel = label;
  // G32 is read from the selected record, so this must come after the selection. A value that is
  // no whole number counts as 0.
  check.GoodsNo = static_cast<std::int32_t>(StrToIntDef(GetFieldValue(rt, "G32"), 0));

  std::string third;
  // A catalogue finding passes the value as the third text and gets the earlier ObjectText back
  // before the call. A finding with the script's own text passes the message instead, and
  // ObjectText still holds the value.
  if (code != state.ScriptCode) {
    third = check.ObjectText;
    check.ObjectText = savedText;
  } else {
    third = message;
  }
  // AddError has to run while the record, the labels and the goods number are those of the
  // finding; moving a restore above it would attach the finding to the wrong place.
  AddError(rt, box, code, third, nullptr, static_cast<std::uint8_t>(errorLevel), edGuid, false);
  check.GoodsNo = goodsNo;
  RestorePreviousTable(rt);
}

namespace {

using TFunc = std::function<Variant(TArgs& args)>;

// Adapts a plain function of the arguments to the registry's wrapper, dropping the object and the
// string that these routines do not need. Two parameters give two pkValue entries and a highest
// index of 1.
void Func(TScriptEngine& engine, std::string_view name, int parameters, TFunc body) {
  RegisterFunc(
      engine.Functions, name,
      [body = std::move(body)](TObjectRef, std::string&, TArgs& args, Variant& result) { result = body(args); },
      parameters == 0 ? std::vector<std::uint8_t>{pkNone} : std::vector<std::uint8_t>(parameters, pkValue),
      parameters - 1);
}

// Blanks do not separate here, so "A B;C" holds two items; with the blank, comma and semicolon set
// it holds three. The routines whose names end in C use this set.
const TCharSet& CommaSemicolon() {
  static const TCharSet set(",;");
  return set;
}

// The integer value of an argument's text; 0 when it is no whole number.
int IntegerOfText(const Variant& value) {
  // A number outside the 32-bit range, such as 3000000000, also gives 0 instead of being cut to a
  // wrong value.
  const long long n = StrToIntDef(Trim(value.AsString()), 0);
  return n < INT32_MIN || n > INT32_MAX ? 0 : static_cast<int>(n);
}

// The range test is written as a negation because a comparison with a NaN is false, so a NaN ends
// in the error too. Both limits are excluded.
std::int64_t ToInt64(double value) {
  // Beyond the 64-bit range (or no number at all) the conversion is invalid.
  if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
    throw EScriptRunError("Invalid floating point operation");
  return static_cast<std::int64_t>(value);
}

bool InList(const Variant& values, const Variant& list, const TCharSet& delims) {
  return ListMatch(values.AsString(), list.AsString(), delims, TMatchItems::All, TMatchMasks::Allowed);
}

// 1: the lists match as they are; 2: after Latin look-alike letters became
// Cyrillic ones; 0: not at all.
int InListRusLat(const Variant& values, const Variant& list, const TCharSet& delims) {
  // The unchanged lists are tried first, so 1 wins over 2. For the second try both sides are
  // converted, which lets a Latin letter in either of them match.
  if (InList(values, list, delims)) return 1;
  const std::string a = ReplaceLatinLookalikes(values.AsString(), TLookalikeWords::All);
  const std::string b = ReplaceLatinLookalikes(list.AsString(), TLookalikeWords::All);
  return ListMatch(a, b, delims, TMatchItems::All, TMatchMasks::Allowed) ? 2 : 0;
}

// Numbers, texts and dates.
void RegisterValueBuiltins(TScriptEngine& engine, TRuntime& rt) {
  Func(engine, "Trunc", 1, [](TArgs& a) { return Variant::Int64(ToInt64(std::trunc(a[0].AsDouble()))); });
  // A half goes to the even neighbour, 2.5 to 2 and 3.5 to 4, while RoundExt rounds halves up.
  Func(engine, "Round", 1, [](TArgs& a) { return Variant::Int64(ToInt64(RoundHalfEven(a[0].AsDouble()))); });
  Func(engine, "abs", 1, [](TArgs& a) { return Variant::Double(std::fabs(a[0].AsDouble())); });
  Func(engine, "StrToReal", 1,
       [](TArgs& a) { return Variant::Double(RoundToShownDecimals(TextToFloat(a[0].AsString()))); });
  // The number of decimals arrives as a value too, so it is first rounded to a whole number and
  // then held within 0 to 255: 2.6 gives 3 decimals, -1 gives 0.
  Func(engine, "RoundExt", 2, [](TArgs& a) {
    const double decimals = RoundValue(TRoundMode::HalfUp, 0, TextToFloat(a[1].AsString()));
    const int d = decimals < 0 ? 0 : decimals > 255 ? 255 : static_cast<int>(decimals);
    return Variant::Double(RoundValue(TRoundMode::HalfUp, d, TextToFloat(a[0].AsString())));
  });
  Func(engine, "UpperCase", 1, [](TArgs& a) { return Variant::Str(AnsiUpperCase(a[0].AsString())); });
  Func(engine, "KillSpace", 1, [](TArgs& a) { return Variant::Str(RemoveBlanks(a[0].AsString())); });
  // The low eight bits alone count, so 321 gives the same character as 65. The result is one byte.
  Func(engine, "Chr", 1, [](TArgs& a) {
    return Variant::Str(std::string(1, static_cast<char>(static_cast<std::uint8_t>(a[0].AsInteger() & 0xFF))));
  });
  Func(engine, "CheckMask", 2,
       [](TArgs& a) { return Variant::Bool(MatchesMaskWithSets(a[0].AsString(), a[1].AsString())); });
  Func(engine, "InList", 2, [](TArgs& a) { return Variant::Bool(InList(a[0], a[1], BlankCommaSemicolon())); });
  Func(engine, "InListC", 2, [](TArgs& a) { return Variant::Bool(InList(a[0], a[1], CommaSemicolon())); });
  // Gives the same answers as InList, because the shared helper accepts masks under either name.
  Func(engine, "InMaskList", 2, [](TArgs& a) { return Variant::Bool(InList(a[0], a[1], BlankCommaSemicolon())); });
  Func(engine, "InMaskListC", 2, [](TArgs& a) { return Variant::Bool(InList(a[0], a[1], CommaSemicolon())); });
  Func(engine, "InListRusLat", 2,
       [](TArgs& a) { return Variant::Int(InListRusLat(a[0], a[1], BlankCommaSemicolon())); });
  Func(engine, "InListRusLatC", 2, [](TArgs& a) { return Variant::Int(InListRusLat(a[0], a[1], CommaSemicolon())); });
  // Compares two whole texts, not lists, with the result codes of InListRusLat: 1 for equal as
  // they are, 2 for equal after the letter change, 0 otherwise.
  Func(engine, "CheckWithRusLat", 2, [](TArgs& a) {
    const std::string x = a[0].AsString();
    const std::string y = a[1].AsString();
    if (x == y) return Variant::Int(1);
    return Variant::Int(ReplaceLatinLookalikes(x, TLookalikeWords::All) == ReplaceLatinLookalikes(y, TLookalikeWords::All)
                            ? 2
                            : 0);
  });
  Func(engine, "WordCount", 1, [](TArgs& a) { return Variant::Int(CountWords(a[0].AsString(), BlankCommaSemicolon())); });
  // The word number comes first and the text second. Counting and extracting must use the same
  // delimiters, or a loop up to WordCount would pick other words.
  Func(engine, "ExtractWord", 2, [](TArgs& a) {
    return Variant::Str(GetWordAt(a[0].AsInteger(), a[1].AsString(), BlankCommaSemicolon(), TWordDelims::Strip));
  });
  Func(engine, "WordCountC", 1, [](TArgs& a) { return Variant::Int(CountWords(a[0].AsString(), CommaSemicolon())); });
  Func(engine, "ExtractWordC", 2, [](TArgs& a) {
    return Variant::Str(GetWordAt(a[0].AsInteger(), a[1].AsString(), CommaSemicolon(), TWordDelims::Strip));
  });

  TRuntime* runtime = &rt;
  // The script gives the first argument as the date to test, and it goes last to DateInRange.
  Func(engine, "DateIn", 3, [](TArgs& a) {
    return Variant::Bool(DateInRange(a[1].AsString(), a[2].AsString(), a[0].AsString()));
  });
  Func(engine, "IsDate", 1, [](TArgs& a) { return Variant::Bool(IsValidDateText(a[0].AsString())); });
  Func(engine, "IncDate", 2, [](TArgs& a) { return Variant::Str(AddDays(a[0].AsString(), IntegerOfText(a[1]))); });
  Func(engine, "DaysBetween", 2,
       [](TArgs& a) { return Variant::Int(DaysBetweenTexts(a[0].AsString(), a[1].AsString())); });
  // Equality is tested on the parsed dates first, since the later "less or equal" test would turn
  // equal dates into -1. Two spellings of one date thus give 0.
  Func(engine, "CmpDate", 2, [](TArgs& a) {
    const std::string x = a[0].AsString();
    const std::string y = a[1].AsString();
    if (DateTextToYmd(x) == DateTextToYmd(y)) return Variant::Int(0);
    return Variant::Int(CompareDateTexts(x, y, TDateOrder::LessOrEqual) ? -1 : 1);
  });
  // A text that is no valid date comes back unchanged, with no error.
  Func(engine, "GetWorkDate", 1, [runtime](TArgs& a) {
    const std::string date = a[0].AsString();
    return Variant::Str(IsValidDateText(date) ? SkipBackRestDays(*runtime, date) : date);
  });
  Func(engine, "Today", 0, [runtime](TArgs&) { return Variant::Str(DateToDisplayText(runtime->clock.Today())); });
}

// A comma list of a script as the reference lookups take it: its items, or
// the text as one item when it holds no ",".
std::vector<std::string> RefListItems(const Variant& value) {
  // An empty text therefore gives one empty item, not an empty list.
  const std::string text = value.AsString();
  if (text.find(',') == std::string::npos) return {text};
  std::vector<std::string> items;
  SplitCommaList(text, items);
  return items;
}

// References and registers.
void RegisterReferenceBuiltins(TScriptEngine& engine, TRuntime& rt) {
  TRuntime* runtime = &rt;
  Func(engine, "GetFromRef", 4, [runtime](TArgs& a) {
    return Variant::Str(GetRefFieldValue(*runtime, AnsiUpperCase(a[0].AsString()), RefListItems(a[1]),
                                         UserRefKeys(*runtime, RefListItems(a[2])), AnsiUpperCase(a[3].AsString())));
  });
  // Reporting is switched off: the script gets the answer and decides for itself whether to call
  // SetError.
  Func(engine, "FindInRef", 3, [runtime](TArgs& a) {
    TRefCheckOptions options;
    options.Report = false;
    return Variant::Bool(CheckRefValues(*runtime, AnsiUpperCase(a[0].AsString()), RefListItems(a[1]),
                                        UserRefKeys(*runtime, RefListItems(a[2])), {}, options));
  });
  // The order lives for this one call; the script receives just yes or no.
  Func(engine, "FindInTRef", 3, [runtime](TArgs& a) {
    TOrderPtr order;
    return Variant::Bool(IsCodeInRef(*runtime, AnsiUpperCase(a[0].AsString()), AnsiUpperCase(a[1].AsString()),
                                     AnsiUpperCase(a[2].AsString()), order, TOrderResult::Free, kTariffModeNormal));
  });
  Func(engine, "IsContNum", 1,
       [runtime](TArgs& a) { return Variant::Bool(CheckContainerNumber(*runtime, false, a[0].AsString())); });
  Func(engine, "EdVer", 0,
       [runtime](TArgs&) { return Variant::Str(std::to_string(GetEdVersionNumber(runtime->EdVersion))); });
}

}  // namespace

// The classes must come first, because RegisterDocumentBuiltins looks up TVornDoc and TTbl and
// keeps the class pointers for the objects it creates later.
void RegisterCheckBuiltins(TScriptEngine& engine, TRuntime& rt) {
  RegisterScriptObjectClasses(engine);
  RegisterDocumentBuiltins(engine, rt);
  RegisterValueBuiltins(engine, rt);
  RegisterReferenceBuiltins(engine, rt);
  RegisterDocsBuiltins(engine, rt);
  TRuntime* runtime = &rt;
  // SetError returns nothing, so it is registered directly as a procedure and not through Func.
  // Its four value parameters make the highest index 3.
  RegisterProc(
      engine.Functions, "SETERROR",
      [runtime](TObjectRef, std::string&, TArgs& args, Variant&) {
        ScriptSetError(*runtime, args[0].AsString(), args[1], args[2], args[3]);
      },
      {pkValue, pkValue, pkValue, pkValue}, 3);
}

}  // namespace ferian::script
