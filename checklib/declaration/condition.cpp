#include "checklib/declaration/condition.h"

#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/state.h"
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

// The state of one evaluation: where operands come from, the mode and the
// kind of the term under evaluation.
class TConditionEval {
 public:
  TConditionEval(TRuntime& rt, const TGtdInfo* info, const TGtdTovar* goods, TDBFFile* headTable,
                 TDBFFile* goodsTable, std::uint8_t mode)
      : rt_(rt), info_(info), goods_(goods), headTable_(headTable), goodsTable_(goodsTable), mode_(mode) {}

  bool Run(std::string_view condition, std::uint32_t& usedKinds);

 private:
  bool Term(std::string_view term);
  bool Compare(TOp op, const std::string& value, std::string_view right);
  bool Equals(const std::string& value, std::string_view right);
  bool CountryTypeHolds(TOp op, std::string_view right) const;
  std::string Operand(std::string_view text, const std::string_view* other);
  std::string RefOperand(std::string_view text);
  std::string CopyOperand(std::string_view text, const std::string_view* other);
  std::string UserDefValue(std::string_view name);
  std::string DateOperand(bool monthDay) const;
  TDBFFile* ParticipantTable() const;
  std::string Participant(char box, const std::string& fallback) const;
  std::string CountryOfDirection(std::string_view field, std::string_view direction, const std::string& fallback) const;
  std::string MyCountry() const;
  bool HasHeader() const { return info_ != nullptr || headTable_ != nullptr; }

  static std::string Field(TDBFFile* table, std::string_view name) {
    return table ? table->GetFieldText(name, true) : std::string("NOT_FOUND");
  }

  TRuntime& rt_;
  const TGtdInfo* info_;
  const TGtdTovar* goods_;
  TDBFFile* headTable_;
  TDBFFile* goodsTable_;
  std::uint8_t mode_;
  std::uint8_t kind_ = kCondKindNone;
};

bool TConditionEval::Run(std::string_view condition, std::uint32_t& usedKinds) {
  bool result = true;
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
    if (alternative.empty()) {
      if (result) break;
      continue;
    }
    bool holds = true;
    std::string_view terms = alternative;
    while (true) {
      const std::size_t amp = terms.find('&');
      const std::string term = Trim(amp == std::string_view::npos ? terms : terms.substr(0, amp));
      kind_ = kCondKindNone;
      const bool termHolds = Term(term);
      if (kind_ != kCondKindNone) usedKinds |= CondKindBit(kind_);
      if (!termHolds) {
        holds = false;
        break;
      }
      if (amp == std::string_view::npos) break;
      terms = terms.substr(amp + 1);
    }
    result = holds;
    if (result) break;
  }
  return result;
}

bool TConditionEval::Term(std::string_view term) {
  if (mode_ == 0) return true;
  bool result = false;
  const std::size_t eq = term.find('=');
  const std::size_t gt = term.find('>');
  const std::size_t lt = term.find('<');
  if (eq == std::string_view::npos && gt == std::string_view::npos && lt == std::string_view::npos) {
    kind_ = kCondKindNoValue;
  } else {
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
    const std::string_view rightView = right;
    const std::string value = Operand(left, &rightView);
    if (value == kValueNotSet) {
      kind_ = kCondKindNoValue;
    } else {
      result = Compare(op, value, right);
    }
  }
  // A term of the kind the caller takes as holding holds.
  if (!result && kind_ == mode_) result = true;
  return result;
}

bool TConditionEval::CountryTypeHolds(TOp op, std::string_view right) const {
  const bool wantHas = op == TOp::Eq;
  for (const TCountryType& type : kCountryTypes) {
    const std::string words = std::string(type.Word) + ",{" + type.Word + "}";
    if (!ListMatch(right, words, CommaOnly(), TMatchItems::Any, TMatchMasks::Allowed)) continue;
    if (type.Has(goods_->Origin) == wantHas) return true;
  }
  return false;
}

bool TConditionEval::Compare(TOp op, const std::string& value, std::string_view right) {
  // A country-type value ("CN|ТИП СТРАНЫ") first tests the types the right
  // side names; the comparison below then sees only the code.
  std::string_view code = value;
  const std::size_t bar = value.find('|');
  if (bar != std::string::npos) {
    code = code.substr(0, bar);
    if (std::string_view(value).substr(bar) == kCountryTypeMarker) {
      if (goods_ == nullptr || info_ == nullptr) return true;
      if (CountryTypeHolds(op, right)) return true;
    }
  }
  if (op == TOp::Eq) return Equals(std::string(code), right);
  if (op == TOp::NotEq) return !Equals(std::string(code), right);
  const std::string other = Operand(right, nullptr);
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

bool TConditionEval::Equals(const std::string& value, std::string_view right) {
  const std::string other = Operand(right, nullptr);
  if (ListMatch(value, other, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed)) return true;
  // The EU rule: a country box compared with "EU" holds when the country
  // carries the EU flag (the trading country for box 11, else the foreign
  // country of the declaration).
  if (info_ == nullptr) return false;
  if (kind_ != kCondKindDestination && kind_ != kCondKindDispatch && kind_ != kCondKindTrading) return false;
  const std::string again = Operand(right, nullptr);
  if (!ListMatch(again, "EU", BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Allowed)) return false;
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
  const auto it = state.UserDefs.find(AnsiUpperCase(name));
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
  const bool refersTo14 = table->GetFieldText(prefix + "SM14", true) == "1" ||
                          MatchesMask(table->GetFieldText(prefix + "2", true), "*СМ*ГР*14*"_w);
  return table->GetFieldText(refersTo14 ? std::string("G141") : prefix + "1", true);
}

// 17A_1 and 15A_1: the country box; when empty, "RU" for the direction that
// makes the country ours. Without a table the holder gives "RU" for that
// direction and the foreign country otherwise.
std::string TConditionEval::CountryOfDirection(std::string_view field, std::string_view direction,
                                               const std::string& fallback) const {
  if (TDBFFile* table = ParticipantTable()) {
    std::string value = table->GetFieldText(field, true);
    if (value.empty() && table->GetFieldText("G011", true) == direction) value = "RU";
    return value;
  }
  if (info_ != nullptr) return info_->Direction == direction ? std::string("RU") : info_->DispatchCountry.Code;
  return fallback;
}

std::string TConditionEval::MyCountry() const {
  TDBFFile* table = ParticipantTable();
  if (table == nullptr) return "RU";
  std::string value = table->GetFieldText(table->GetFieldText("G011", true) == "ИМ"_w ? "G17A" : "G15A", true);
  return value.empty() ? std::string("RU") : value;
}

std::string TConditionEval::RefOperand(std::string_view text) {
  const std::string compact = RemoveBlanks(text);
  if (compact.size() < 5) return {};
  const std::vector<std::string> parts = SplitText(std::string_view(compact).substr(4, compact.size() - 5), ",");
  const std::string key = parts.size() > 2 ? Operand(parts[2], nullptr) : std::string();
  if (parts.size() < 4) return {};
  return AnsiUpperCase(GetRefFieldValue(rt_, parts[0] + ".dbf", {parts[1]}, {key}, parts[3]));
}

std::string TConditionEval::CopyOperand(std::string_view text, const std::string_view* other) {
  std::string compact = RemoveBlanks(text);
  // Box 37's feature part is written as two characters in the data files but
  // means all three.
  if (compact == "COPY(37_1,5,2)") compact = "COPY(37_1,5,3)";
  if (compact.size() < 6) return {};
  const std::vector<std::string> parts = SplitText(std::string_view(compact).substr(5, compact.size() - 6), ",");
  long long count = -1;
  long long start = 1;
  if (parts.size() > 2 && !TryStrToInt(parts[2], count)) count = -1;
  if (parts.size() > 1 && !TryStrToInt(parts[1], start)) start = 1;
  const std::string value = Operand(parts.empty() ? std::string_view() : std::string_view(parts[0]), other);
  if (start < 1) start = 1;
  if (static_cast<std::size_t>(start) > value.size()) return {};
  const std::size_t from = static_cast<std::size_t>(start - 1);
  return count < 0 ? value.substr(from) : value.substr(from, static_cast<std::size_t>(count));
}

std::string TConditionEval::Operand(std::string_view text, const std::string_view* other) {
  // The value an operand keeps when it finds nothing, and the value of an
  // unrecognised operand: empty / "значение не задано" on the left side, the
  // text itself as a right-hand literal.
  const auto self = [&] { return other != nullptr ? std::string() : std::string(text); };
  const auto unknown = [&] { return other != nullptr ? std::string(kValueNotSet) : std::string(text); };
  if (!text.empty() && text[0] == '%') {
    std::string_view name = text.substr(1);
    if (name.substr(0, 9) == "USERDEFS_") name = name.substr(9);
    kind_ = kCondKindUserDef;
    return UserDefValue(name);
  }
  if (text == "33_1") {
    kind_ = kCondKindTnved;
    if (info_ != nullptr) return goods_ ? goods_->TnvedCode : std::string();
    return goodsTable_ ? goodsTable_->GetFieldText("G33", true) : std::string();
  }
  if (text == "34_1" || text == "COUNTRY") {
    kind_ = kCondKindOrigin;
    std::string code;
    if (info_ != nullptr)
      code = goods_ ? goods_->Origin.Code : std::string();
    else
      code = goodsTable_ ? goodsTable_->GetFieldText("G34", true) : std::string();
    if (other != nullptr && ListMatch(*other, kCountryTypeList, CommaOnly(), TMatchItems::Any, TMatchMasks::Allowed))
      return (code.empty() ? std::string("--") : code) + kCountryTypeMarker;
    return code;
  }
  if (text == "37_1") {
    kind_ = kCondKindBox37;
    if (info_ != nullptr) return goods_ ? AnsiUpperCase(goods_->ProcedureCode) : std::string();
    return goodsTable_ ? goodsTable_->GetFieldText("G37", true) : std::string();
  }
  if (text == "@MMDD") {
    kind_ = kCondKindDate;
    return DateOperand(true);
  }
  if (text == "TODAY") {
    kind_ = kCondKindDate;
    return DateOperand(false);
  }
  if (text.substr(0, 3) == "REF") return RefOperand(text);
  if (text.substr(0, 4) == "COPY") {
    const std::string compact = RemoveBlanks(text);
    if (compact != "COPY(9_4,1,2)" && compact != "COPY(14_4,1,2)") return CopyOperand(text, other);
  }
  if (!HasHeader()) return unknown();

  if (text == "1_1") {
    kind_ = kCondKindDirection;
    return info_ ? info_->Direction : Field(headTable_, "G011");
  }
  if (text == "1_2") {
    kind_ = kCondKindProcedure;
    return info_ ? info_->Procedure : Field(headTable_, "G0121");
  }
  if (text == "1_31") {
    kind_ = kCondKindForm;
    return info_ ? AnsiUpperCase(info_->FormKind) : Field(headTable_, "G0131");
  }
  if (text == "1_3") {
    kind_ = kCondKindDeclType;
    return info_ ? AnsiUpperCase(info_->DeclType) : Field(headTable_, "G07");
  }
  if (text == "8_6") {
    kind_ = kCondKindBox8;
    return Participant('8', self());
  }
  if (text == "2_6") {
    kind_ = kCondKindBox2;
    return Participant('2', self());
  }
  if (text.substr(0, 4) == "COPY") {
    const std::string compact = RemoveBlanks(text);
    if (compact == "COPY(9_4,1,2)") {
      kind_ = kCondKindBox9;
      return Participant('9', self());
    }
    kind_ = kCondKindBox14;
    TDBFFile* table = ParticipantTable();
    return table ? table->GetFieldText("G141", true) : self();
  }
  if (text == "17A_1") {
    kind_ = kCondKindDestination;
    return CountryOfDirection("G17A", "ИМ"_w, self());
  }
  if (text == "15A_1") {
    kind_ = kCondKindDispatch;
    return CountryOfDirection("G15A", "ЭК"_w, self());
  }
  if (text == "11_1") {
    kind_ = kCondKindTrading;
    return info_ ? info_->TradingCountry.Code : Field(headTable_, "G11");
  }
  if (text == "MYCOUNTRY") {
    kind_ = kCondKindMyCountry;
    return MyCountry();
  }
  return unknown();
}

bool Evaluate(TRuntime& rt, std::string_view condition, const TGtdInfo* info, const TGtdTovar* goods,
              TDBFFile* headTable, TDBFFile* goodsTable, std::uint32_t& usedKinds,
              const TConditionOptions& options) {
  usedKinds = 0;
  if (condition.empty() || condition == "NOT_FOUND") return options.DefaultResult;
  TConditionEval eval(rt, info, goods, headTable, goodsTable, options.Mode);
  return eval.Run(condition, usedKinds);
}

}  // namespace

bool EvaluateCondition(TRuntime& rt, std::string_view condition, const TGtdInfo* info,
                       const TGtdTovar* goods, std::uint32_t& usedKinds,
                       const TConditionOptions& options) {
  return Evaluate(rt, condition, info, goods, nullptr, nullptr, usedKinds, options);
}

bool EvaluateCondition(TRuntime& rt, std::string_view condition, TDBFFile* header, TDBFFile* goods,
                       std::uint32_t& usedKinds, const TConditionOptions& options) {
  return Evaluate(rt, condition, nullptr, nullptr, header, goods, usedKinds, options);
}

}  // namespace ferian
