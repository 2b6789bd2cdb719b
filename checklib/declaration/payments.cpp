/*
 * Resolves payment codes, box-44 documents, transport kinds, rate dates and a few box texts for
 * the declaration checks. Payment codes come in an old form of two or three characters and a new
 * one of four; kinds, names and specifics are found by combining the reference 47_1.Dbf,
 * Taxinfo.dat and a built-in table. The group follows from the kind, and the kind of an unlisted
 * new code from its old code. Taxinfo.dat is kept in the run state after the first use, while the
 * other functions work on the tables and lists they are handed.
 */
#include "checklib/declaration/payments.h"

#include "checklib/declaration/state.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

const char* const kPaymentRef = "47_1.Dbf";
const char* const kTaxInfoFile = "Taxinfo.dat";

bool InList(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Allowed);
}

// Codes of duties and excise whose row carries the date of the rates.
const char* const kRateDateKinds =
    "2010,2020,2030,3010,3020,3030,3040,3050,3060,3070,3080,3090,3100,3110,3120,3130,3140,3150,37?0";

// Serves both directions: keyed by "Old" it yields the new code, keyed by "Code" the old code or
// the name.
std::string PaymentRefValue(TRuntime& rt, std::string_view keyField, std::string_view code,
                            std::string_view column) {
  return Trim(GetRefFieldValue(rt, kPaymentRef, {std::string(keyField)}, {LiteralKey(code)}, column));
}

// Taxinfo.dat of the declaration program's folder, read once per run.
const TIniFile& TaxInfo(TRuntime& rt) {
  auto& state = DeclarationRunState(rt);
  if (!state.TaxInfo) {
    std::string path;
    if (!rt.ZrvPath.empty()) {
      const std::string name = FindNameInFolder(rt.ZrvPath, kTaxInfoFile);
      if (!name.empty()) path = IncludeTrailingPathDelimiter(rt.ZrvPath) + name;
    }
    // The object is stored even when path stayed empty, so a missing file is not searched for
    // again on later calls. The returned reference is valid only while the run state keeps this
    // object.
    state.TaxInfo = std::make_unique<TIniFile>(path, IniCodePage::Dos866);
  }
  return *state.TaxInfo;
}

// The kind number of a Taxinfo.dat value "kind[,more];name".
int KindOfValue(std::string_view value) {
  // Cuts at the semicolon first, then at the comma: "3,12;name" gives "3,12", then 3. Text that is
  // no number gives 0, which the callers treat as no kind.
  std::string_view kind = value.substr(0, value.find(';'));
  kind = kind.substr(0, kind.find(','));
  return static_cast<int>(StrToIntDef(Trim(kind), 0));
}

std::string TransportKindOf(TDBFFile& table, std::string_view box) {
  if (!table.LocateValue("NGR", box, false)) return {};
  return Trim(table.GetFieldText("VIDTRANS", true));
}

}  // namespace

// ---- box 44 ---------------------------------------------------------------------------

bool LocateDoc44Row(TDBFFile& table, std::string_view codes, int goodsNo, TDoc44Codes form) {
  std::vector<std::string> fields{"G441"};
  std::vector<std::string> values{std::string(codes)};
  // Goods number 0 leaves G32 out of the search, so a row of any goods item can match.
  if (goodsNo != 0) {
    fields.emplace_back("G32");
    values.push_back(IntToStr(goodsNo));
  }
  return table.Locate(fields, values, false, form == TDoc44Codes::List ? 1 : -1);
}

std::string Doc44RepeatKey(const std::function<std::string(std::string_view)>& fieldOf) {
  std::string key;
  // The separator after each field keeps different splits apart: "AB" with "C" and "A" with "BC"
  // give different keys. Upper-casing makes documents that differ only in letter case repeats of
  // each other.
  for (const char* field : {"G441", "G440", "G442", "G443", "G444"})
    key.append(fieldOf(field)).push_back('\x01');
  return AnsiUpperCase(key);
}

namespace {

std::string Doc44WithDate(std::string text, std::string_view date) {
  if (!date.empty()) text += " от "_w + std::string(date);
  return text;
}

}  // namespace

std::string Doc44EntryLabel(std::string_view code, std::string_view name, std::string_view number,
                            std::string_view date) {
  // The inner trim removes the gap of an empty name, so code 03011 and number 5 give "03011 5".
  // Doc44EntryText trims only the whole and keeps two blanks there.
  return Doc44WithDate(Trim(Trim(std::string(code) + " " + std::string(name)) + " " + std::string(number)),
                       date);
}

std::string Doc44EntryText(std::string_view code, std::string_view name, std::string_view number,
                           std::string_view date) {
  return Doc44WithDate(Trim(std::string(code) + " " + std::string(name) + " " + std::string(number)), date);
}

// The selector reads "codes|excluded", and anything after a further bar is ignored. With
// "03011,04021|04021" only a document 03011 is found. The first entry that passes every test is
// returned as a pointer into docs, so it becomes invalid once the vector reallocates.
TDoc44* FindDoc44(std::vector<TDoc44>& docs, std::string_view selector, std::uint8_t stateFilter,
                  std::int32_t key) {
  // A leading bar is dropped first; otherwise the code part would be empty and every code would
  // pass.
  if (!selector.empty() && selector[0] == '|') selector.remove_prefix(1);
  const std::size_t bar = selector.find('|');
  const std::string codes = Trim(selector.substr(0, bar));
  std::string excluded;
  if (bar != std::string_view::npos) {
    const std::string_view rest = selector.substr(bar + 1);
    excluded = Trim(rest.substr(0, rest.find('|')));
  }
  const bool everyCode = codes.empty() || codes == "*" || codes == "?????";
  for (TDoc44& doc : docs) {
    if (!everyCode && !InList(doc.Code, codes)) continue;
    if (!excluded.empty() && (excluded == "*" || excluded == "?????" || InList(doc.Code, excluded))) continue;
    if (key != 0 && doc.Key != key) continue;
    // The weaker filter accepts states 1 and 2, the stronger one only 2; any other filter value
    // leaves the state untested.
    if (stateFilter == kDoc44PossiblyNeeded && doc.State != 1 && doc.State != 2) continue;
    if (stateFilter == kDoc44Needed && doc.State != 2) continue;
    return &doc;
  }
  return nullptr;
}

int IndexOfDoc44(const std::vector<TDoc44>& docs, const TDoc44* doc) {
  // Compares addresses, not contents: a copy of an entry gives -1.
  for (std::size_t i = 0; i < docs.size(); ++i)
    if (&docs[i] == doc) return static_cast<int>(i);
  return -1;
}

// ---- payments --------------------------------------------------------------------------

TGoodsPayment* FindPaymentByCode(std::vector<TGoodsPayment>& payments, std::string_view codes) {
  // A blank list names no payment; otherwise the first payment in the vector's order that fits the
  // list is returned.
  if (Trim(codes).empty()) return nullptr;
  for (TGoodsPayment& payment : payments)
    if (InList(payment.Code, codes)) return &payment;
  return nullptr;
}

std::string NewToOldPaymentCode(std::string_view code) {
  // Rows are tried from the top and the first match wins. 3710 fits "37?0" and gives "25", 4190
  // fits "41?0" and gives "01", and a code in no row gives an empty text.
  static const std::pair<const char*, const char*> kTable[] = {
      {"1010", "10"},
      {"2010,2020,2030", "20"},
      {"2040,2140,2070", "24"},
      {"2050,2150,2080", "28"},
      {"2060,2160,2090", "29"},
      {"5010", "30"},
      {"3010,3020,3030,3040,3050,3060,3070,3080,3090,3100,3110,3120,3130,3140,3150,37?0", "25"},
      {"40?0,41?0,42?0,43?0,44?0", "01"},
  };
  if (Trim(code).empty()) return {};
  for (const auto& [codes, old] : kTable)
    if (InList(code, codes)) return old;
  return {};
}

std::string OldToNewPaymentCode(TRuntime& rt, std::string_view code) {
  std::string result(code);
  // A two-character code is widened to the three characters the reference is searched by: "20"
  // becomes "200". A code of four characters passes through unchanged, while a three-character
  // code that the reference lacks ends as an empty text.
  if (result.size() == 2) result += "0";
  if (result.size() == 3) result = PaymentRefValue(rt, "Old", result, "Code");
  return result;
}

std::string MapExcisePaymentCode(TRuntime& rt, std::string_view code) {
  // While the Exc2017 setting is 1, a code such as 4310 is answered as 4190.
  if (rt.GTDSetup.Exc2017 == 1 && MatchesMask(code, "43?0")) return "4190";
  return std::string(code);
}

int GetPaymentKind(TRuntime& rt, std::string_view code) {
  const std::string trimmed = Trim(code);
  if (trimmed.empty()) return 0;
  const TIniFile& taxInfo = TaxInfo(rt);
  int kind;
  if (trimmed.find('?') != std::string::npos)
    kind = KindOfValue(taxInfo.ReadString("NewCodes", NewToOldPaymentCode(trimmed), ""));
  else if (trimmed.size() <= 3)
    kind = KindOfValue(taxInfo.ReadString("Codes", trimmed, ""));
  else
    kind = KindOfValue(taxInfo.ReadString("NewCodes", trimmed, ""));
  if (kind == 0 && trimmed.size() > 3) {
    // A new code missing from Taxinfo.dat takes the kind of its old code.
    const std::string old = PaymentRefValue(rt, "Code", trimmed, "Old");
    // The recursion ends after one step, because a code of at most three characters cannot enter
    // this branch again.
    if (!old.empty() && old.size() <= 3) kind = GetPaymentKind(rt, old);
  }
  return kind;
}

int GetPaymentGroup(TRuntime& rt, std::string_view code) {
  // Kinds without a case, such as 9 to 11, fall into group 0 together with the 0 of an unknown
  // code.
  switch (GetPaymentKind(rt, code)) {
    case 1: case 2: return 1;
    case 3: case 4: case 8: case 12: case 13: case 14: return 2;
    case 5: case 6: return 3;
    case 7: return 4;
    default: return 0;
  }
}

std::string GetPaymentName(TRuntime& rt, std::string_view code) {
  const std::string trimmed = Trim(code);
  if (trimmed.empty()) return {};
  // The reference takes precedence; Taxinfo.dat is asked only when it gives no name, first by new
  // codes, then by old ones. A value without a semicolon has no name part and gives an empty text.
  std::string name = PaymentRefValue(rt, "Code", trimmed, "Name");
  if (!name.empty()) return name;
  const TIniFile& taxInfo = TaxInfo(rt);
  std::string value = taxInfo.ReadString("NewCodes", trimmed, "");
  if (value.empty()) value = taxInfo.ReadString("Codes", trimmed, "");
  const std::size_t semicolon = value.find(';');
  return semicolon == std::string::npos ? std::string() : Trim(std::string_view(value).substr(semicolon + 1));
}

// Reduces the code to its old form, then looks for the word of the blank-separated list that
// starts with that form and a slash; the text after the slash is the result. Old code "201"
// accepts "201/ТР" as well as the shorter "20/ТР", and both give "ТР".
std::string GetPaymentSpecifics(TRuntime& rt, std::string_view code, std::string_view specificsList) {
  std::string old = AnsiUpperCase(Trim(code));
  if (old.size() >= 4) {
    // These codes become "01" without a look into the reference; for other new codes the built-in
    // table steps in only when the reference has no old code.
    if (InList(old, "40?0,41?0,42?0,43?0,44?0")) {
      old = "01";
    } else {
      std::string fromRef = PaymentRefValue(rt, "Code", old, "Old");
      old = fromRef.empty() ? NewToOldPaymentCode(old) : AnsiUpperCase(fromRef);
    }
  }
  // Three-character forms such as "010" or "819" are also looked up as "01".
  if (old.size() >= 3 && (MatchesMask(old, "8?9") || MatchesMask(old, "0?0"))) old = "01";

  // Stands for a payment that no word names; the replacement at the end then turns it into "ИУ".
  std::string specifics = "БН"_w;
  for (const std::string& word : SplitText(specificsList, " ")) {
    const std::string item = AnsiUpperCase(Trim(word));
    if (item.empty()) continue;
    // The words are tried in list order and the first fit ends the search, so a general "20/" word
    // placed before "201/" wins for code 201.
    const bool named = (!old.empty() && StartsStr(old + "/", item)) ||
                       (old.size() == 3 && StartsStr(old.substr(0, 2) + "/", item)) ||
                       (old == "220" && StartsStr("20", item));
    if (!named) continue;
    const std::size_t slash = item.find('/');
    // Only the "220" case can accept a word without a slash, as the other two tests include it;
    // the specifics are then empty.
    specifics = slash == std::string::npos ? std::string() : Trim(std::string_view(item).substr(slash + 1));
    break;
  }
  if (InList(specifics, "БН,КТ,ТК"_w)) specifics = "ИУ"_w;
  return specifics;
}

bool CheckPaymentCodeRef(TRuntime& rt, const TRefCheckOptions& options, const TRefKey& code,
                         std::string_view date) {
  return CheckRefValues(rt, kPaymentRef, {"Code"}, {code}, date, options);
}

// The date is both input and output: the value passed in takes part in the range test and stays
// when no row replaces it.
void GetRateDate(std::string& date, std::string_view declDate, TDBFFile* payments, int goodsNo) {
  if (payments != nullptr) {
    for (int r = 1; r <= payments->RecordCount(); ++r) {
      if (!payments->GoToRecord(r)) continue;
      if (StrToIntDef(Trim(payments->GetFieldText("G32", true)), -1) != goodsNo) continue;
      if (!InList(payments->GetFieldText("G471", true), kRateDateKinds)) continue;
      // The item's first row of these kinds decides: when its date does not
      // fit, the date stays as it is.
      const std::string rowDate = payments->GetFieldText("G4730", true);
      if (IsValidDateText(rowDate) && DateInRange(declDate, date, rowDate)) {
        date = rowDate;
        return;
      }
      break;
    }
  }
  // The declaration date fills only an empty date, and only when it is valid itself.
  if (date.empty() && IsValidDateText(declDate)) date = std::string(declDate);
}

// ---- other boxes -------------------------------------------------------------------------

std::string TransportKindsOf(std::string_view box, const std::function<std::string(std::string_view)>& kindOf) {
  // "ALL" joins the kinds of boxes 25 and 26 without repeating: "30" and "30" give "30", "30" and
  // "10" give "30,10". An empty box name instead takes box 25 and turns to box 26 only when 25 has
  // no kind. The callback supplies the kind of one box, so the rule does not depend on where the
  // boxes are stored.
  if (AnsiUpperCase(box) == "ALL") {
    const std::string first = kindOf("25");
    const std::string second = kindOf("26");
    if (first.empty()) return second;
    if (second.empty() || ListMatch(second, first, BlankCommaSemicolon(), TMatchItems::All)) return first;
    return first + "," + second;
  }
  if (!box.empty()) return kindOf(box);
  std::string kind = kindOf("25");
  if (kind.empty()) kind = kindOf("26");
  return kind;
}

std::string GetTransportKinds(TDBFFile* transport, std::string_view box) {
  if (transport == nullptr) return {};
  return TransportKindsOf(box, [transport](std::string_view one) { return TransportKindOf(*transport, one); });
}

bool IsRefMessageEnabled(const TRuntime& rt, std::string_view refFileName) {
  std::string name = Trim(refFileName);
  // Cuts at the last dot, so only the extension goes.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = Trim(std::string_view(name).substr(0, dot));
  name = AnsiUpperCase(name);
  // RefCodes and RefMsgFlags are parallel lists. A reference that is not listed, or whose flag is
  // absent, counts as enabled; only a flag other than "1" turns its messages off.
  const TErrorsStringList& cat = rt.ErrorStrings;
  for (std::size_t i = 0; i < cat.RefCodes.size(); ++i)
    if (AnsiSameText(cat.RefCodes[i], name))
      return i >= cat.RefMsgFlags.size() || cat.RefMsgFlags[i] == "1";
  return true;
}

std::string GetRegNumberDate(TRuntime& rt, std::string_view box) {
  const std::string value = GetFieldValue(rt, box);
  const std::size_t slash = value.find('/');
  // At least seven characters must follow the first slash: six for the date and one more.
  // "10101010/150324/0001234" gives "150324"; with a five-digit date the cut takes "50324/" and
  // the closing slash is removed below.
  if (slash == std::string::npos || value.size() - slash - 1 < 7) return {};
  std::string datePart = value.substr(slash + 1, 6);
  if (datePart.back() == '/') datePart.pop_back();
  return NormalizeShortDate(datePart);
}

// Splits a seven-character code into parts of 2, 2, 1 and 2 characters: "AABBCDD" gives "AA",
// "BB", "C" and "DD". A part the code is too short for reads as "ОО", the third as a single "О".
// The fourth part needs a length of exactly seven.
std::string GetPreferencePart(std::string_view prefCode, int part) {
  const std::string none = "ОО"_w;
  switch (part) {
    case 1: return prefCode.size() < 2 ? none : std::string(prefCode.substr(0, 2));
    case 2: return prefCode.size() < 4 ? none : std::string(prefCode.substr(2, 2));
    case 3: return prefCode.size() < 5 ? std::string("О"_w) : std::string(prefCode.substr(4, 1));
    case 4: return prefCode.size() == 7 ? std::string(prefCode.substr(5, 2)) : none;
    default: return none;
  }
}

int GetQuantityDigits(const TRuntime& rt, double value) {
  // Six digits apply only below RoundBase6 and with RoundBase2 off; a value equal to the limit
  // already gets two.
  return !rt.GTDSetup.RoundBase2 && value < rt.GTDSetup.RoundBase6 ? 6 : 2;
}

}  // namespace ferian
