#include "checklib/declaration/condition.h"

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/state.h"
#include "checklib/numbers/taxnumbers.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/checkdoc.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

namespace {

// The country-type words a right-hand side may name, in the order they are
// tested, with the group byte or flag of TCountry that has them.
struct TCountryType {
  const char* Word;
  bool (*Has)(const TCountry&);
};

const TCountryType kCountryTypes[] = {
    {"РАЗВИВ"_w, [](const TCountry& c) { return c.Group == 3; }},
    {"НЕРАЗВ"_w, [](const TCountry& c) { return c.Group == 2; }},
    {"СНГ"_w, [](const TCountry& c) { return c.Group == 1; }},
    {"ТС"_w, [](const TCountry& c) { return c.Ts; }},
    {"ЕЭК"_w, [](const TCountry& c) { return c.Eek; }},
    {"РНБ"_w, [](const TCountry& c) { return c.Rnb; }},
    {"ОФФШОР"_w, [](const TCountry& c) { return c.Offshore; }},
    {"EU", [](const TCountry& c) { return c.Eu; }},
    {"НЕДРУЖ"_w, [](const TCountry& c) { return c.Unfriendly; }},
};

const char* const kCountryTypeList =
    "РАЗВИВ,НЕРАЗВ,СНГ,ТС,ЕЭК,РНБ,ОФФШОР,EU,НЕДРУЖ,{РАЗВИВ},{НЕРАЗВ},{СНГ},{ТС},{ЕЭК},{РНБ},{ОФФШОР},{EU},{НЕДРУЖ}"_w;

const TCharSet& CommaOnly() {
  static const TCharSet set(",");
  return set;
}

enum class TOp { Eq, NotEq, Less, LessEq, Greater, GreaterEq };

// What an operand's text names, recognised once. The order in which
// TConditionEval::Operand tests them is the order the texts are told apart.
enum class TOperandId : std::uint8_t {
  UserDef, Tnved, Origin, Box37, MonthDay, Today, Ref, Copy,
  // Those below need the declaration header; without it they are unknown.
  Direction, Procedure, Form, DeclType, Box8, Box2, Box9, Box14, Destination, Dispatch, Trading,
  MyCountry, Unknown
};

// One operand as written (trimmed, upper case) and what it names.
struct TOperand {
  TOperandId Id = TOperandId::Unknown;
  std::string Text;
  std::string Name;  // UserDef: the definition's name
  // Copy: the operand copied from, the start and the count (none written
  // as a number: the rest); Ref: the key's operand. Short: the text is too
  // short to be read.
  std::unique_ptr<TOperand> Inner;
  long long Start = 1;
  std::optional<long long> Count;
  bool Short = false;
  std::vector<std::string> Parts;  // Ref: file, key field, key, result field
};

TOperand ParseOperand(std::string_view text);

void ParseCopy(TOperand& operand) {
  std::string compact = RemoveBlanks(operand.Text);
  // Box 37's feature part is written as two characters in the data files but
  // means all three.
  if (compact == "COPY(37_1,5,2)") compact = "COPY(37_1,5,3)";
  if (compact.size() < 6) {
    operand.Short = true;
    return;
  }
  const std::vector<std::string> parts = SplitText(std::string_view(compact).substr(5, compact.size() - 6), ",");
  long long count = 0;
  if (parts.size() > 2 && TryStrToInt(parts[2], count)) operand.Count = count;
  if (parts.size() > 1 && !TryStrToInt(parts[1], operand.Start)) operand.Start = 1;
  operand.Inner =
      std::make_unique<TOperand>(ParseOperand(parts.empty() ? std::string_view() : std::string_view(parts[0])));
}

void ParseRef(TOperand& operand) {
  const std::string compact = RemoveBlanks(operand.Text);
  if (compact.size() < 5) {
    operand.Short = true;
    return;
  }
  operand.Parts = SplitText(std::string_view(compact).substr(4, compact.size() - 5), ",");
  if (operand.Parts.size() > 2) operand.Inner = std::make_unique<TOperand>(ParseOperand(operand.Parts[2]));
}

TOperand ParseOperand(std::string_view text) {
  TOperand operand;
  operand.Text = std::string(text);
  TOperandId& id = operand.Id;
  if (!text.empty() && text[0] == '%') {
    std::string_view name = text.substr(1);
    if (name.substr(0, 9) == "USERDEFS_") name = name.substr(9);
    id = TOperandId::UserDef;
    operand.Name = AnsiUpperCase(name);
  } else if (text == "33_1") {
    id = TOperandId::Tnved;
  } else if (text == "34_1" || text == "COUNTRY") {
    id = TOperandId::Origin;
  } else if (text == "37_1") {
    id = TOperandId::Box37;
  } else if (text == "@MMDD") {
    id = TOperandId::MonthDay;
  } else if (text == "TODAY") {
    id = TOperandId::Today;
  } else if (text.substr(0, 3) == "REF") {
    id = TOperandId::Ref;
    ParseRef(operand);
  } else if (text.substr(0, 4) == "COPY") {
    const std::string compact = RemoveBlanks(text);
    if (compact == "COPY(9_4,1,2)") {
      id = TOperandId::Box9;
    } else if (compact == "COPY(14_4,1,2)") {
      id = TOperandId::Box14;
    } else {
      id = TOperandId::Copy;
      ParseCopy(operand);
    }
  } else if (text == "1_1") {
    id = TOperandId::Direction;
  } else if (text == "1_2") {
    id = TOperandId::Procedure;
  } else if (text == "1_31") {
    id = TOperandId::Form;
  } else if (text == "1_3") {
    id = TOperandId::DeclType;
  } else if (text == "8_6") {
    id = TOperandId::Box8;
  } else if (text == "2_6") {
    id = TOperandId::Box2;
  } else if (text == "17A_1") {
    id = TOperandId::Destination;
  } else if (text == "15A_1") {
    id = TOperandId::Dispatch;
  } else if (text == "11_1") {
    id = TOperandId::Trading;
  } else if (text == "MYCOUNTRY") {
    id = TOperandId::MyCountry;
  }
  return operand;
}

// One term: a comparison of the left operand with the right one.
struct TTerm {
  bool HasOperator = false;  // '=', '>' or '<' written
  TOp Op = TOp::Eq;
  TOperand Left;
  TOperand Right;  // Right.Text: the right side as written
  // The right side names a country type (the origin then carries the marker),
  // and which types of kCountryTypes it names (bit k for type k).
  bool NamesCountryType = false;
  std::uint32_t CountryTypes = 0;
  // A right side that names nothing, split once into its words (Equals).
  std::shared_ptr<const TWordList> RightWords;
  // The commodity code (33_1) compared with a written list of digit words
  // and digit prefixes ("8471", "84713*"): a code of digits is decided by
  // those words alone (CodeListHolds), as the list test decides it.
  struct TCodeWords {
    std::vector<std::string> Equal;
    std::vector<std::string> Prefixes;  // without the '*'
  };
  std::shared_ptr<const TCodeWords> CodeWords;
};

// An alternative: its terms joined by '&'; an empty one has none.
struct TAlternative {
  bool Empty = false;
  std::vector<TTerm> Terms;
};

}  // namespace

struct TParsedCondition {
  // Empty or "NOT_FOUND": the caller's default answers.
  bool None = false;
  std::vector<TAlternative> Alternatives;
};

namespace {

bool IsDigitText(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The code words of a written list whose every word is digits, or digits
// followed by one '*'; none otherwise.
std::shared_ptr<const TTerm::TCodeWords> CodeWordsOf(const TWordList& words) {
  if (words.Empty()) return nullptr;
  auto code = std::make_shared<TTerm::TCodeWords>();
  for (const std::string& word : words.Items()) {
    const bool prefix = !word.empty() && word.back() == '*';
    const std::string_view digits = std::string_view(word).substr(0, word.size() - (prefix ? 1 : 0));
    if (!digits.empty() && !IsDigitText(digits)) return nullptr;
    (prefix ? code->Prefixes : code->Equal).emplace_back(digits);
  }
  return code;
}

// Whether a code of digits matches the list of code words: equal to a word,
// or beginning with a prefix ("*" alone takes every code).
bool CodeListHolds(const TTerm::TCodeWords& words, std::string_view code) {
  for (const std::string& word : words.Equal)
    if (code == word) return true;
  for (const std::string& prefix : words.Prefixes)
    if (code.substr(0, prefix.size()) == prefix) return true;
  return false;
}

TTerm ParseTerm(std::string_view term) {
  TTerm parsed;
  const std::size_t eq = term.find('=');
  const std::size_t gt = term.find('>');
  const std::size_t lt = term.find('<');
  if (eq == std::string_view::npos && gt == std::string_view::npos && lt == std::string_view::npos) return parsed;
  parsed.HasOperator = true;
  std::string left;
  std::string right;
  TOp op = TOp::Eq;
  if (eq != std::string_view::npos && !Trim(term.substr(0, eq)).empty()) {
    left = Trim(term.substr(0, eq));
    right = Trim(term.substr(eq + 1));
    switch (left.back()) {
      case '!': op = TOp::NotEq; break;
      case '<': op = TOp::LessEq; break;
      case '>': op = TOp::GreaterEq; break;
      default: break;
    }
    if (op != TOp::Eq) left = Trim(std::string_view(left).substr(0, left.size() - 1));
  } else if (gt != std::string_view::npos && !Trim(term.substr(0, gt)).empty()) {
    left = Trim(term.substr(0, gt));
    right = Trim(term.substr(gt + 1));
    op = TOp::Greater;
    if (left.back() == '<') {
      op = TOp::NotEq;
      left = Trim(std::string_view(left).substr(0, left.size() - 1));
    }
  } else {
    left = Trim(term.substr(0, lt == std::string_view::npos ? 0 : lt));
    right = lt == std::string_view::npos ? std::string() : Trim(term.substr(lt + 1));
    op = TOp::Less;
  }
  parsed.Op = op;
  parsed.Left = ParseOperand(left);
  parsed.Right = ParseOperand(right);
  if (parsed.Right.Id == TOperandId::Unknown) {
    parsed.RightWords = std::make_shared<const TWordList>(parsed.Right.Text, BlankCommaSemicolon());
    if (parsed.Left.Id == TOperandId::Tnved && (op == TOp::Eq || op == TOp::NotEq))
      parsed.CodeWords = CodeWordsOf(*parsed.RightWords);
  }
  parsed.NamesCountryType =
      ListMatch(right, kCountryTypeList, CommaOnly(), TMatchItems::Any, TMatchMasks::Allowed);
  // The types matter only for the origin's country-type value, which only a
  // right side naming a type asks for.
  for (std::size_t k = 0; parsed.NamesCountryType && k < std::size(kCountryTypes); ++k) {
    const std::string words = std::string(kCountryTypes[k].Word) + ",{" + kCountryTypes[k].Word + "}";
    if (ListMatch(right, words, CommaOnly(), TMatchItems::Any, TMatchMasks::Allowed))
      parsed.CountryTypes |= std::uint32_t{1} << k;
  }
  return parsed;
}

// The state of one evaluation: where operands come from, the mode and the
// kind of the term under evaluation.
class TConditionEval {
 public:
  TConditionEval(TRuntime& rt, const TGtdInfo* info, const TGtdTovar* goods, TDBFFile* headTable,
                 TDBFFile* goodsTable, std::uint8_t mode)
      : rt_(rt), info_(info), goods_(goods), headTable_(headTable), goodsTable_(goodsTable), mode_(mode) {}

  bool Run(const TParsedCondition& condition, std::uint32_t& usedKinds);

 private:
  bool Term(const TTerm& term);
  bool Compare(const TTerm& term, const std::string& value);
  bool Equals(const TTerm& term, std::string_view value);
  bool CountryTypeHolds(TOp op, std::uint32_t types) const;
  // term: the term whose left side the operand is (or is copied into); none
  // for a right side.
  std::string Operand(const TOperand& operand, const TTerm* term);
  std::string RefOperand(const TOperand& operand);
  std::string CopyOperand(const TOperand& operand, const TTerm* term);
  // name: upper case
  std::string UserDefValue(std::string_view name);
  std::string DateOperand(bool monthDay) const;
  TDBFFile* ParticipantTable() const;
  std::string Participant(char box, const std::string& fallback) const;
  std::string CountryOfDirection(std::string_view field, std::string_view direction, const std::string& fallback) const;
  std::string MyCountry() const;
  bool HasHeader() const { return info_ != nullptr || headTable_ != nullptr; }

  // The conditions read a field the table lacks as "NOT_FOUND", which no
  // condition's value equals.
  static std::string Field(TDBFFile* table, std::string_view name) {
    return table ? table->GetFieldTextOrNotFound(name, true) : std::string("NOT_FOUND");
  }

  TRuntime& rt_;
  const TGtdInfo* info_;
  const TGtdTovar* goods_;
  TDBFFile* headTable_;
  TDBFFile* goodsTable_;
  std::uint8_t mode_;
  std::uint8_t kind_ = kCondKindNone;
};

TParsedCondition Parse(std::string_view condition) {
  TParsedCondition parsed;
  parsed.None = condition.empty() || condition == "NOT_FOUND";
  std::string_view rest = condition;
  while (true) {
    const std::string trimmedRest = Trim(rest);
    if (trimmedRest.empty()) break;
    std::string_view restView = rest;
    const std::size_t orOr = restView.find("&&");
    const std::size_t bar = restView.find('|');
    std::size_t sep = std::string_view::npos;
    std::size_t sepLength = 0;
    if (orOr != std::string_view::npos && (bar == std::string_view::npos || orOr < bar)) {
      sep = orOr;
      sepLength = 2;
    } else if (bar != std::string_view::npos) {
      sep = bar;
      sepLength = 1;
    }
    std::string alternative;
    if (sep == std::string_view::npos) {
      alternative = AnsiUpperCase(trimmedRest);
      rest = {};
    } else {
      alternative = AnsiUpperCase(Trim(restView.substr(0, sep)));
      rest = restView.substr(sep + sepLength);
    }
    TAlternative& parsedAlternative = parsed.Alternatives.emplace_back();
    if (alternative.empty()) {
      parsedAlternative.Empty = true;
      continue;
    }
    std::string_view terms = alternative;
    while (true) {
      const std::size_t amp = terms.find('&');
      parsedAlternative.Terms.push_back(
          ParseTerm(Trim(amp == std::string_view::npos ? terms : terms.substr(0, amp))));
      if (amp == std::string_view::npos) break;
      terms = terms.substr(amp + 1);
    }
  }
  return parsed;
}

bool TConditionEval::Run(const TParsedCondition& condition, std::uint32_t& usedKinds) {
  bool result = true;
  for (const TAlternative& alternative : condition.Alternatives) {
    if (alternative.Empty) {
      if (result) break;
      continue;
    }
    bool holds = true;
    for (const TTerm& term : alternative.Terms) {
      kind_ = kCondKindNone;
      const bool termHolds = Term(term);
      if (kind_ != kCondKindNone) usedKinds |= CondKindBit(kind_);
      if (!termHolds) {
        holds = false;
        break;
      }
    }
    result = holds;
    if (result) break;
  }
  return result;
}

bool TConditionEval::Term(const TTerm& term) {
  if (mode_ == 0) return true;
  bool result = false;
  // The goods item's code of digits against a list of code words: no copy
  // of the code, no list test (the other comparisons below give the same).
  const std::string_view goodsCode = term.CodeWords && info_ != nullptr && goods_ != nullptr
                                         ? std::string_view(goods_->TnvedCode)
                                         : std::string_view();
  if (IsDigitText(goodsCode)) {
    kind_ = kCondKindTnved;
    result = CodeListHolds(*term.CodeWords, goodsCode) == (term.Op == TOp::Eq);
  } else if (!term.HasOperator) {
    kind_ = kCondKindNoValue;
  } else {
    const std::string value = Operand(term.Left, &term);
    if (value == kValueNotSet) {
      kind_ = kCondKindNoValue;
    } else {
      result = Compare(term, value);
    }
  }
  // A term of the kind the caller takes as holding holds.
  if (!result && kind_ == mode_) result = true;
  return result;
}

bool TConditionEval::CountryTypeHolds(TOp op, std::uint32_t types) const {
  const bool wantHas = op == TOp::Eq;
  for (std::size_t k = 0; k < std::size(kCountryTypes); ++k) {
    if ((types & (std::uint32_t{1} << k)) == 0) continue;
    if (kCountryTypes[k].Has(goods_->Origin) == wantHas) return true;
  }
  return false;
}

bool TConditionEval::Compare(const TTerm& term, const std::string& value) {
  // A country-type value ("CN|ТИП СТРАНЫ") first tests the types the right
  // side names; the comparison below then sees only the code.
  const TOp op = term.Op;
  std::string_view code = value;
  const std::size_t bar = value.find('|');
  if (bar != std::string::npos) {
    code = code.substr(0, bar);
    if (std::string_view(value).substr(bar) == kCountryTypeMarker) {
      if (goods_ == nullptr || info_ == nullptr) return true;
      if (CountryTypeHolds(op, term.CountryTypes)) return true;
    }
  }
  if (op == TOp::Eq) return Equals(term, code);
  if (op == TOp::NotEq) return !Equals(term, code);
  const std::string other = Operand(term.Right, nullptr);
  const int order = IsValidDateText(value) && IsValidDateText(other)
                        ? DateTextToYmd(value).compare(DateTextToYmd(other))
                        : CompareStr(value, other);
  switch (op) {
    case TOp::Less: return order < 0;
    case TOp::LessEq: return order <= 0;
    case TOp::Greater: return order > 0;
    case TOp::GreaterEq: return order >= 0;
    default: return false;
  }
}

bool TConditionEval::Equals(const TTerm& term, std::string_view value) {
  // A right side that names nothing is its own text: read it where it lies.
  const bool literal = term.Right.Id == TOperandId::Unknown;
  std::string other;
  if (!literal) other = Operand(term.Right, nullptr);
  const std::string_view otherView = literal ? std::string_view(term.Right.Text) : std::string_view(other);
  // A value of one word (or none) matches the list as the word does: the
  // written list's words are then not split again.
  if (literal && term.RightWords && value.find_first_of(" ,;") == std::string_view::npos) {
    if (term.RightWords->HasMatch(value, TMatchMasks::Allowed)) return true;
  } else if (ListMatch(value, otherView, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed)) {
    return true;
  }
  // The EU rule: a country box compared with "EU" holds when the country
  // carries the EU flag (the trading country for box 11, else the foreign
  // country of the declaration).
  if (info_ == nullptr) return false;
  if (kind_ != kCondKindDestination && kind_ != kCondKindDispatch && kind_ != kCondKindTrading) return false;
  std::string again;
  if (!literal) again = Operand(term.Right, nullptr);
  const std::string_view againView = literal ? std::string_view(term.Right.Text) : std::string_view(again);
  if (!ListMatch(againView, "EU", BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Allowed)) return false;
  return (kind_ == kCondKindTrading && info_->TradingCountry.Eu) || info_->DispatchCountry.Eu;
}

std::string TConditionEval::UserDefValue(std::string_view name) {
  auto& state = DeclarationRunState(rt_);
  if (!state.UserDefsLoaded) {
    state.UserDefsLoaded = true;
    for (const std::string& line : rt_.GTDSetup.UserDefValues) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      state.UserDefs.emplace(AnsiUpperCase(Trim(std::string_view(line).substr(0, eq))),
                             Trim(std::string_view(line).substr(eq + 1)));
    }
  }
  const auto it = state.UserDefs.find(std::string(name));
  if (it == state.UserDefs.end() || it->second.empty()) return "0";
  return it->second;
}

std::string TConditionEval::DateOperand(bool monthDay) const {
  const std::string date = info_ != nullptr ? info_->DeclDate : DateToDisplayText(rt_.clock.Today());
  if (!monthDay) return date;
  const std::string ymd = DateTextToYmd(date);
  return ymd.size() >= 8 ? ymd.substr(4, 4) : std::string();
}

TDBFFile* TConditionEval::ParticipantTable() const {
  if (headTable_ != nullptr) return headTable_;
  const TCheckDoc* doc = rt_.CheckState.CurrentDoc;
  if (doc == nullptr || !doc->Tables) return nullptr;
  return doc->Tables->MainTable();
}

// The participant of box 2, 8 or 9: box 14's G141 when the box refers to
// box 14, otherwise its own first sub-field.
std::string TConditionEval::Participant(char box, const std::string& fallback) const {
  TDBFFile* table = ParticipantTable();
  if (table == nullptr) return fallback;
  const std::string prefix = std::string("G0") + box;
  const bool refersTo14 = table->GetFieldTextOrNotFound(prefix + "SM14", true) == "1" ||
                          NameRefersToBox14(table->GetFieldTextOrNotFound(prefix + "2", true));
  return table->GetFieldTextOrNotFound(refersTo14 ? std::string("G141") : prefix + "1", true);
}

// 17A_1 and 15A_1: the country box; when empty, "RU" for the direction that
// makes the country ours. Without a table the holder gives "RU" for that
// direction and the foreign country otherwise.
std::string TConditionEval::CountryOfDirection(std::string_view field, std::string_view direction,
                                               const std::string& fallback) const {
  if (TDBFFile* table = ParticipantTable()) {
    std::string value = table->GetFieldTextOrNotFound(field, true);
    if (value.empty() && table->GetFieldTextOrNotFound("G011", true) == direction) value = "RU";
    return value;
  }
  if (info_ != nullptr) return info_->Direction == direction ? std::string("RU") : info_->DispatchCountry.Code;
  return fallback;
}

std::string TConditionEval::MyCountry() const {
  TDBFFile* table = ParticipantTable();
  if (table == nullptr) return "RU";
  const bool import = table->GetFieldTextOrNotFound("G011", true) == "ИМ"_w;
  std::string value = table->GetFieldTextOrNotFound(import ? "G17A" : "G15A", true);
  return value.empty() ? std::string("RU") : value;
}

std::string TConditionEval::RefOperand(const TOperand& operand) {
  if (operand.Short) return {};
  const std::vector<std::string>& parts = operand.Parts;
  const std::string key = operand.Inner ? Operand(*operand.Inner, nullptr) : std::string();
  if (parts.size() < 4) return {};
  return AnsiUpperCase(GetRefFieldValue(rt_, parts[0] + ".dbf", {parts[1]}, {UserRefKey(rt_, key)}, parts[3]));
}

std::string TConditionEval::CopyOperand(const TOperand& operand, const TTerm* term) {
  if (operand.Short) return {};
  const std::string value = Operand(*operand.Inner, term);
  long long start = operand.Start;
  if (start < 1) start = 1;
  if (static_cast<std::size_t>(start) > value.size()) return {};
  const std::size_t from = static_cast<std::size_t>(start - 1);
  // Without a count the rest; a count below 1 takes no character.
  if (!operand.Count) return value.substr(from);
  if (*operand.Count < 1) return {};
  return value.substr(from, static_cast<std::size_t>(*operand.Count));
}

std::string TConditionEval::Operand(const TOperand& operand, const TTerm* term) {
  // The value an operand keeps when it finds nothing, and the value of an
  // unrecognised operand: empty / "значение не задано" on the left side, the
  // text itself as a right-hand literal.
  const std::string& text = operand.Text;
  const auto self = [&] { return term != nullptr ? std::string() : text; };
  const auto unknown = [&] { return term != nullptr ? std::string(kValueNotSet) : text; };
  switch (operand.Id) {
    case TOperandId::UserDef:
      kind_ = kCondKindUserDef;
      return UserDefValue(operand.Name);
    case TOperandId::Tnved:
      kind_ = kCondKindTnved;
      if (info_ != nullptr) return goods_ ? goods_->TnvedCode : std::string();
      return goodsTable_ ? goodsTable_->GetFieldTextOrNotFound("G33", true) : std::string();
    case TOperandId::Origin: {
      kind_ = kCondKindOrigin;
      std::string code;
      if (info_ != nullptr)
        code = goods_ ? goods_->Origin.Code : std::string();
      else
        code = goodsTable_ ? goodsTable_->GetFieldTextOrNotFound("G34", true) : std::string();
      if (term != nullptr && term->NamesCountryType)
        return (code.empty() ? std::string("--") : code) + kCountryTypeMarker;
      return code;
    }
    case TOperandId::Box37:
      kind_ = kCondKindBox37;
      if (info_ != nullptr) return goods_ ? AnsiUpperCase(goods_->ProcedureCode) : std::string();
      return goodsTable_ ? goodsTable_->GetFieldTextOrNotFound("G37", true) : std::string();
    case TOperandId::MonthDay:
      kind_ = kCondKindDate;
      return DateOperand(true);
    case TOperandId::Today:
      kind_ = kCondKindDate;
      return DateOperand(false);
    case TOperandId::Ref: return RefOperand(operand);
    case TOperandId::Copy: return CopyOperand(operand, term);
    default: break;
  }
  if (!HasHeader()) return unknown();
  switch (operand.Id) {
    case TOperandId::Direction:
      kind_ = kCondKindDirection;
      return info_ ? info_->Direction : Field(headTable_, "G011");
    case TOperandId::Procedure:
      kind_ = kCondKindProcedure;
      return info_ ? info_->Procedure : Field(headTable_, "G0121");
    case TOperandId::Form:
      kind_ = kCondKindForm;
      return info_ ? AnsiUpperCase(info_->FormKind) : Field(headTable_, "G0131");
    case TOperandId::DeclType:
      kind_ = kCondKindDeclType;
      return info_ ? AnsiUpperCase(info_->DeclType) : Field(headTable_, "G07");
    case TOperandId::Box8:
      kind_ = kCondKindBox8;
      return Participant('8', self());
    case TOperandId::Box2:
      kind_ = kCondKindBox2;
      return Participant('2', self());
    case TOperandId::Box9:
      kind_ = kCondKindBox9;
      return Participant('9', self());
    case TOperandId::Box14: {
      kind_ = kCondKindBox14;
      TDBFFile* table = ParticipantTable();
      return table ? table->GetFieldTextOrNotFound("G141", true) : self();
    }
    case TOperandId::Destination:
      kind_ = kCondKindDestination;
      return CountryOfDirection("G17A", "ИМ"_w, self());
    case TOperandId::Dispatch:
      kind_ = kCondKindDispatch;
      return CountryOfDirection("G15A", "ЭК"_w, self());
    case TOperandId::Trading:
      kind_ = kCondKindTrading;
      return info_ ? info_->TradingCountry.Code : Field(headTable_, "G11");
    case TOperandId::MyCountry:
      kind_ = kCondKindMyCountry;
      return MyCountry();
    default: return unknown();
  }
}

// The parsed condition of a text, parsed on its first evaluation in the run.
const TParsedCondition& ParsedOf(TRuntime& rt, std::string_view condition) {
  auto& parsed = DeclarationRunState(rt).ParsedConditions;
  auto found = parsed.find(std::string(condition));
  if (found == parsed.end()) found = parsed.emplace(std::string(condition), ParseCondition(condition)).first;
  return *found->second;
}

bool Evaluate(TRuntime& rt, const TParsedCondition& condition, const TGtdInfo* info, const TGtdTovar* goods,
              TDBFFile* headTable, TDBFFile* goodsTable, std::uint32_t& usedKinds,
              const TConditionOptions& options) {
  usedKinds = 0;
  if (condition.None) return options.DefaultResult;
  TConditionEval eval(rt, info, goods, headTable, goodsTable, options.Mode);
  return eval.Run(condition, usedKinds);
}

bool Evaluate(TRuntime& rt, std::string_view condition, const TGtdInfo* info, const TGtdTovar* goods,
              TDBFFile* headTable, TDBFFile* goodsTable, std::uint32_t& usedKinds,
              const TConditionOptions& options) {
  if (condition.empty() || condition == "NOT_FOUND") {
    usedKinds = 0;
    return options.DefaultResult;
  }
  return Evaluate(rt, ParsedOf(rt, condition), info, goods, headTable, goodsTable, usedKinds, options);
}

}  // namespace

bool EvaluateCondition(TRuntime& rt, std::string_view condition, const TGtdInfo* info,
                       const TGtdTovar* goods, std::uint32_t& usedKinds,
                       const TConditionOptions& options) {
  return Evaluate(rt, condition, info, goods, nullptr, nullptr, usedKinds, options);
}

bool EvaluateCondition(TRuntime& rt, const TParsedCondition& condition, const TGtdInfo* info,
                       const TGtdTovar* goods, std::uint32_t& usedKinds,
                       const TConditionOptions& options) {
  return Evaluate(rt, condition, info, goods, nullptr, nullptr, usedKinds, options);
}

std::shared_ptr<const TParsedCondition> ParseCondition(std::string_view condition) {
  return std::make_shared<const TParsedCondition>(Parse(condition));
}

bool EvaluateCondition(TRuntime& rt, std::string_view condition, TDBFFile* header, TDBFFile* goods,
                       std::uint32_t& usedKinds, const TConditionOptions& options) {
  return Evaluate(rt, condition, nullptr, nullptr, header, goods, usedKinds, options);
}

}  // namespace ferian
