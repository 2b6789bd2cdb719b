// The description rows of box 31 (DBRTOVG.DBF) of a goods item: one row per
// group of goods with its trade marks, maker, mark, model, article,
// dimensions, quantity and invoice cost. The trade marks are looked up in the
// intellectual-property register and in the list of goods allowed for
// parallel import; the rows' totals go back to box 31.
#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/goodstexts.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/taxnumbers.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/box31state.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/tables.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

constexpr const char* kRowFields =
    "G32G+G31_10+G31_11+G31_12+G31_14+G31_15_MOD+G31_15+G31_16+G31_17+G31_18+G31_19+LENGTH+WIDTH+HEIGHT+KOLVO+"
    "CODE_EDI+NAME_EDI";

// The fields of the blank-row test, G31_10 through INVOICCOST (through
// NAME_EDI in the formats before 5.14.0), as the tables hold them.
constexpr std::string_view kBlankRowFields[] = {"G31_10", "G31_11",  "G31_12", "G31_14", "G31_15_MOD", "G31_15",
                                                "G31_16", "G31_17",  "G31_18", "G31_19", "LENGTH",     "WIDTH",
                                                "HEIGHT", "KOLVO", "CODE_EDI", "NAME_EDI", "INVOICCOST"};

// A trade mark, maker, mark, model or article as the register compares it:
// without double quotes, trimmed at both ends to digits, Latin letters and
// the characters from code 128 up.
std::string CleanMarkText(std::string_view text) {
  std::string value;
  for (char c : text)
    if (c != '"') value += c;
  const auto keep = [](char c) {
    return IsDigitChar(c) || IsLatinLetter(c) || static_cast<unsigned char>(c) > 127;
  };
  std::size_t begin = 0, end = value.size();
  while (begin < end && !keep(value[begin])) ++begin;
  while (end > begin && !keep(value[end - 1])) --end;
  return value.substr(begin, end - begin);
}

bool IsMaskOfAny(std::string_view text) {
  return MatchesMask(text, "*ЛЮБОЙ*"_w) || MatchesMask(text, "*ЛЮБАЯ*"_w);
}

std::string DropTrailing(std::string text, char c) {
  text = Trim(text);
  if (!text.empty() && text.back() == c) text.pop_back();
  return Trim(text);
}

// The lines of ParImp.mem, read once per run: the line after each "[W]".
void ReadParImpLines(TRuntime& rt, TBox31RunState& state) {
  if (state.ParImpRead) return;
  state.ParImpRead = true;
  std::string name = "ParImp.mem";
  std::string bytes;
  if (!FindReferenceFile(rt, name) || !ReadWholeFile(name, bytes)) return;
  std::string pending;
  bool havePending = false;
  std::size_t pos = 0;
  while (pos <= bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line(bytes, pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (havePending) state.ParImpLines.emplace(pending, line);
    const std::string trimmed = Trim(line);
    havePending = trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
    if (havePending) pending = Trim(trimmed.substr(1, trimmed.size() - 2));
    pos = end + 1;
  }
}

// The trade marks allowed for parallel import (A) and those excluded (E).
struct TParallelImport {
  bool Found = false;
  std::string Allowed;
  std::string Excluded;
};

TParallelImport ParallelImportOf(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods) {
  TParallelImport result;
  if (info.Direction != "ИМ"_w && info.PrevProcedure == "00") return result;
  std::string ref, name = "ParImp.dbf";
  TOrderPtr link;
  if (!FindReferenceFile(rt, name)) return result;
  if (GetRefValue(rt, "ParImp.dbf", goods, info.DeclDate, "REF", ref, link, kTariffModeNormal) == 0) return result;
  result.Found = true;
  TBox31RunState& state = Box31RunState(rt);
  ReadParImpLines(rt, state);
  for (const std::string& word : SplitText(ref, ",")) {
    const auto line = state.ParImpLines.find(Trim(word));
    if (line == state.ParImpLines.end()) continue;
    const std::string upper = AnsiUpperCase(line->second);
    const std::size_t paren = upper.find(')');
    if (upper.find("<TR CLASS=B>") == std::string::npos || paren == std::string::npos) continue;
    std::string text = upper.substr(paren + 1);
    text = Trim(text.substr(0, text.find("</")));
    const std::string phrase = "ЗА ИСКЛЮЧЕНИЕМ"_w;
    const std::size_t except = text.find(phrase);
    if (except != std::string::npos) {
      std::string before = DropTrailing(text.substr(0, except), '(');
      if (IsMaskOfAny(before)) before.clear();
      AddMissingWords(before, result.Allowed, ',');
      AddMissingWords(DropTrailing(text.substr(except + phrase.size()), ')'), result.Excluded, ',');
    } else {
      AddMissingWords(text, result.Allowed, ',');
    }
  }
  if (IsMaskOfAny(result.Allowed)) result.Allowed.clear();
  return result;
}

// TM.DBF by Name1: the code ranges of each name, read once per run.
struct TTmRange {
  std::string MinCode, MaxCode;
};
struct TTmIndex {
  bool Read = false;
  std::unordered_map<std::string, std::vector<TTmRange>> Names;
};

const TTmIndex& TmIndexOf(TRuntime& rt) {
  TTmIndex& index = rt.State<TTmIndex>();
  if (index.Read) return index;
  index.Read = true;
  std::string name = "TM.DBF";
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, name) || !OpenReference(rt, name, table) || !table || !table->HasField("NAME1"))
    return index;
  const int saved = table->RecNo();
  for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
    if (!table->GoToRecord(recNo)) continue;
    index.Names[Trim(table->GetFieldText("NAME1", true))].push_back(
        {Trim(table->GetFieldText("MINCODE")), Trim(table->GetFieldText("MAXCODE"))});
  }
  if (saved >= 1) table->GoToRecord(saved);
  return index;
}

bool IsInTmReference(TRuntime& rt, std::string_view mark, std::string_view code) {
  const TTmIndex& index = TmIndexOf(rt);
  const auto hit = index.Names.find(AnsiUpperCase(mark));
  if (hit == index.Names.end()) return false;
  const double value = TextToFloat(code);
  for (const TTmRange& range : hit->second)
    if (range.MinCode.empty() || (TextToFloat(range.MinCode) <= value && value <= TextToFloat(range.MaxCode)))
      return true;
  return false;
}

class TDescriptionCheck {
 public:
  TDescriptionCheck(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TRoisMarks* registerList)
      : rt_(rt), unit_(unit), info_(*unit.Info), goods_(goods), register_(registerList),
        letter_(goods.MarkLetter), code_(goods.TnvedCode) {}

  TDescriptionTotals Run() {
    TDBFFile* table = unit_.Table(TGtdTable::TovG);
    totals_.AllMarksInRegister = true;
    const bool first = !goods_.TnvedUnits[0].empty() || !goods_.TnvedUnits[1].empty();
    unitCode_ = goods_.TnvedUnits[first ? 0 : 2];
    unitName_ = goods_.TnvedUnits[first ? 1 : 3];
    if (table) Prepare(*table);
    parImp_ = ParallelImportOf(rt_, info_, goods_);
    WalkGoodsTableGTD(rt_, unit_, TGtdTable::TovG, goods_.GoodsNo, " Описание и характеристика товаров"_w,
                      [&](TDBFFile& t, int recNo) { return Row(t, recNo); });
    Finish();
    return totals_;
  }

 private:
  // A text of the row as typed (numbers read, the group's number looked up);
  // empty for a field the table lacks, which then gets no finding.
  std::string Field(TDBFFile& t, std::string_view name) const { return Trim(t.GetFieldText(name)); }
  // A code of the row as its box value, in capitals; empty for a field the
  // table lacks.
  std::string Code(TDBFFile& t, std::string_view name) const { return Trim(GetRowFieldValue(t, name, "")); }
  bool Letter(std::string_view letters) const {
    for (std::size_t i = 0; i < letters.size(); ++i)
      if (letter_ != 0 && letters[i] == letter_) return true;
    return false;
  }

  // The blank-row fields, the quantity seen and the group descriptions.
  void Prepare(TDBFFile& table) {
    rowKeyFields_ = PresentKeyFields(table, kRowFields);
    distinctKeyFields_ = PresentKeyFields(table, kRowFields, "KOLVO");
    BlankRowFields(table);
    const int saved = table.RecNo();
    for (int recNo : unit_.GoodsRowsOf(TGtdTable::TovG, goods_.GoodsNo))
      if (table.GoToRecord(recNo) && TextToFloat(Field(table, "KOLVO")) > 0) quantitySeen_ = true;
    if (saved >= 1) table.GoToRecord(saved);
    if (TDBFFile* infoTable = unit_.Table(TGtdTable::DInfo)) {
      const int savedInfo = infoTable->RecNo();
      for (int recNo : unit_.GoodsRowsOf(TGtdTable::DInfo, goods_.GoodsNo)) {
        if (!infoTable->GoToRecord(recNo)) continue;
        if (Code(*infoTable, "NGR") != "31" || Code(*infoTable, "TYP_NGR") != "G1") continue;
        long long group = 0;
        if (!TryStrToInt(Field(*infoTable, "G32G"), group)) continue;
        groups_.emplace(group, infoTable->GetFieldText("TEXT1"));
      }
      if (savedInfo >= 1) infoTable->GoToRecord(savedInfo);
    }
  }

  // The fields from G31_10 through the last of the blank-row test, in the
  // table's order. A table without G31_10 or without the last field (an
  // older layout) reads it as there and blank: the run starts or ends at the
  // first or the last of the test's fields the table has.
  void BlankRowFields(TDBFFile& table) {
    const std::size_t count = std::size(kBlankRowFields) - (GetEdVersionNumber(rt_.EdVersion) < 5140 ? 1 : 0);
    const std::span<const std::string_view> names(kBlankRowFields, count);
    const auto& fields = table.Fields();
    const std::size_t none = fields.size();
    std::size_t start = none, end = none, firstHeld = none, lastHeld = none;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::string_view name = fields[i].Name;
      if (std::find(names.begin(), names.end(), name) == names.end()) continue;
      if (name == names.front() && start == none) start = i;
      if (name == names.back() && end == none) end = i;
      if (firstHeld == none) firstHeld = i;
      lastHeld = i;
    }
    if (start == none) start = firstHeld;
    if (end == none) end = lastHeld;
    if (start == none) return;
    // A last field standing before G31_10: the run goes on to the table's end.
    if (end < start) end = fields.size() - 1;
    for (std::size_t i = start; i <= end; ++i) blankFields_.push_back(&fields[i]);
  }

  // Empty as a required box is: blank, or 0 in a number field (whose blank
  // value reads as 0, never as an empty text); a field the table lacks is
  // blank.
  bool Empty(TDBFFile& t, std::string_view name) const {
    return IsEmptyBoxValue(t.GetFieldText(name), t.GetFieldType(name) == 'N');
  }

  // The stored bytes, not the value text (an empty number field reads as
  // 0): a row is blank when every field holds blanks only; a number field
  // that holds 0 is filled.
  bool IsBlank(TDBFFile& t) const {
    const std::string_view bytes = t.CurrentRecordBytes();
    for (const TFieldRec* field : blankFields_) {
      if (field->Offset >= bytes.size()) continue;
      const std::string raw = Trim(bytes.substr(field->Offset, field->Length));
      if (raw.empty() || raw.find_first_not_of(std::string_view("\0", 1)) == std::string::npos) continue;
      return false;
    }
    return true;
  }

  TGoodsRowOutcome Row(TDBFFile& t, int recNo) {
    TCheckState& state = rt_.CheckState;
    state.GoodsLabel = "Таблица TovG, группа товаров №"_w + Code(t, "G32G");
    groupText_.clear();
    if (IsBlank(t)) return TGoodsRowOutcome::Passed;
    examined_ = true;
    // The particulars as box values, in capitals: the findings quote them so.
    article_ = Code(t, "G31_15");
    model_ = Code(t, "G31_15_MOD");
    mark_ = Code(t, "G31_14");
    maker_ = Code(t, "G31_11");
    // 2. A row given twice.
    const std::string key = t.GetJoinedFields(true, rowKeyFields_, '|');
    if (!seen_.insert(key).second) {
      state.ObjectText = Details();
      AddError(rt_, "G32G", 709);
    }
    GroupNumber(t);
    Components(t);
    TradeMarks(t);
    Maker(t);
    RussianMaker(t);
    if (!SkipsParticulars(t)) {
      Category(t);
      Particular(t, "G31_14", goods_.MarkState, goods_.MarkOrder, rt_.settings.FillMark, 576, "поле марка|"_w);
      Particular(t, "G31_15_MOD", goods_.ModelState, goods_.ModelOrder, rt_.settings.FillModel, 718,
                 "поле модель|"_w);
      Particular(t, "G31_15", goods_.ArticleState, goods_.ArticleOrder, rt_.settings.FillArt, 577,
                 "поле артикул|"_w);
      Timber(t);
      Quantity(t);
    }
    Totals(t);
    SerialNumbers(t, recNo);
    totals_.InvoiceCost += TextToFloat(Field(t, "INVOICCOST"));
    distinct_.insert(t.GetJoinedFields(true, distinctKeyFields_, '|'));
    state.CurrentTable = &t;
    t.GoToRecord(recNo);
    return TGoodsRowOutcome::Examined;
  }

  std::string Details() const { return BuildGoodsDetailsText(article_, model_, mark_, maker_); }

  // 3. The group number and its description row.
  void GroupNumber(TDBFFile& t) {
    if (!CheckRequiredBoxes(rt_, true, {"G32G"}, 1, 0, nullptr)) return;
    if (!CheckNumericBoxes(rt_, true, {"G32G"}, TNumericMode::IntegerOnly, 8)) return;
    const auto group = groups_.find(StrToIntDef(Field(t, "G32G"), 0));
    if (group != groups_.end()) {
      groupText_ = Trim(group->second).empty() ? "Описание группы товаров"_w : group->second;
      return;
    }
    rt_.CheckState.ObjectText = Field(t, "G32G");
    AddError(rt_, "G32G", 536);
  }

  // 4. The component order of a components delivery.
  void Components(TDBFFile&) {
    const std::string from = ComponentsSwitchDateGTD(rt_);
    if (info_.ComponentsDelivery && CompareDateTexts(from, info_.DeclDate, TDateOrder::LessOrEqual))
      CheckRequiredBoxes(rt_, true, {"COMPORD"}, 1, 0, nullptr);
    else
      CheckEmptyBoxes(rt_, true, {"COMPORD"}, 2, 0, nullptr, {});
  }

  // The register entry of a trade-mark word, through the run's cache.
  int RegisterEntry(const std::string& cleaned, const std::string& word, bool firstWord) {
    TBox31RunState& state = Box31RunState(rt_);
    IndexRoisMarks(state, *register_);
    const std::string group = Copy(code_, 1, 2);
    const std::string upperT = AnsiUpperCase(cleaned), upperP = AnsiUpperCase(word);
    auto& cache = state.RoisMarkCache;
    if (firstWord) {
      const auto hit = cache.find(upperT + "|" + group);
      if (hit != cache.end()) return hit->second;
    }
    if (const auto hit = cache.find(upperP + "|" + group); hit != cache.end()) return hit->second;
    const auto lookup = [](const std::unordered_map<std::string, int>& index, const std::string& key) {
      const auto found = index.find(key);
      return found == index.end() ? -1 : found->second;
    };
    int entry = -1;
    const auto take = [&entry](int candidate) {
      if (candidate >= 0 && (entry < 0 || candidate < entry)) entry = candidate;
    };
    take(lookup(state.Names, upperT));
    take(lookup(state.Names, upperP));
    take(lookup(state.Keywords, upperP));
    const std::vector<std::string> words = SplitText(upperP, " ");
    if (!words.empty()) take(lookup(state.KeywordWords, Trim(words.front())));
    // The first answer cached under a text stays (a later miss of a text
    // that the cache holds does not replace it).
    if (entry < 0) {
      cache.emplace(upperT + "|" + group, -1);
      cache.emplace(upperP + "|" + group, -1);
      return -1;
    }
    const std::string text = firstWord ? upperT : upperP;
    if (const int exact = lookup(state.Names, text); exact >= 0) entry = exact;
    cache.emplace(text + "|" + group, entry);
    return entry;
  }

  // 5. The trade marks of the row.
  void TradeMarks(TDBFFile& t) {
    // The box value, in capitals: the cleaned text and its words are quoted
    // and kept in the item's lists so.
    const std::string value = Code(t, "G31_12");
    lastMarkFound_ = false;
    if (value.empty()) {
      goods_.TradeMarkBits |= 1;
      if (!(IsNewRulesDate(rt_, info_.DeclDate) && !Letter("LW" + std::string("И"_w)))) AddError(rt_, "G31_12", 327);
      return;
    }
    const std::string cleaned = CleanMarkText(value);
    IDeclDatabase& database = DeclDatabaseOf(rt_);
    // An empty word counts as a word that is not registered.
    const std::vector<std::string> words = SplitText(cleaned, ",/;");
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::string word = Trim(words[i]);
      bool registered = false;
      TCountry country;
      int entry = -1;
      if (register_ && !database.IsNegationText(word)) {
        entry = RegisterEntry(cleaned, word, i == 0);
        if (entry >= 0 && static_cast<std::size_t>(entry) < register_->Entries.size()) {
          const TRoisMarkInfo& info = register_->Entries[static_cast<std::size_t>(entry)];
          registered = true;
          if (IsValidDateText(info.Texts[6]) &&
              !CompareDateTexts(info_.DeclDate, info.Texts[6], TDateOrder::LessOrEqual))
            registered = false;
          if (!Trim(info.Texts[5]).empty()) GetCountryInfo(rt_, nullptr, Trim(info.Texts[5]), info_.DeclDate, country);
        } else {
          entry = -1;
        }
      }
      const std::string name = entry >= 0 ? register_->Entries[static_cast<std::size_t>(entry)].Texts[0] : std::string();
      const auto listed = [&](const std::string& list) {
        return !list.empty() && ((!word.empty() && ListMatch(word, list, BlankCommaSemicolon())) ||
                                 (!name.empty() && ListMatch(name, list, BlankCommaSemicolon())));
      };
      bool allowed = false;
      if (listed(parImp_.Excluded)) {
        allowed = false;
      } else if (listed(parImp_.Allowed)) {
        allowed = true;
      } else {
        allowed = (registered || Letter("W" + std::string("И"_w))) && parImp_.Found && parImp_.Allowed.empty() &&
                  country.Unfriendly;
      }
      if (allowed) {
        goods_.TradeMarkBits |= 4;
        AddMissingWords(word, goods_.ListedMarks, ',');
      }
      if (registered) {
        if (AnsiUpperCase(Trim(name)) == AnsiUpperCase(cleaned)) word = cleaned;
        AddMissingWords(word, goods_.RoisMarks, ',');
        if (!allowed) goods_.TradeMarkBits |= 8;
      }
      if (!registered && !allowed) goods_.TradeMarkBits |= 2;
      totals_.AllMarksInRegister = totals_.AllMarksInRegister && registered;
      lastMarkFound_ = registered;
    }
    if (rt_.settings.UseTM && IsInTmReference(rt_, cleaned, code_)) {
      rt_.CheckState.ObjectText = cleaned;
      AddError(rt_, "G31_12", 746);
    }
    if (IsNewRulesDate(rt_, info_.DeclDate) && goods_.TradeMarkBits < 4 && (letter_ == 0 || letter_ == 'N'))
      AddError(rt_, "G31_12", 2);
  }

  // The particular search of a maker, mark, model or article: 786 on a hit.
  void SearchRegister(std::string_view box, std::string_view value, std::string_view text) {
    if (!register_ || !rt_.settings.CheckROISTovG || lastMarkFound_ || Letter("W" + std::string("И"_w))) return;
    const std::string cleaned = CleanMarkText(value);
    if (DeclDatabaseOf(rt_).IsNegationText(cleaned)) return;
    const int entry = FindRoisEntryGTD(rt_, *register_, cleaned);
    if (entry < 0) return;
    rt_.CheckState.ObjectText = std::string(text) + register_->Entries[static_cast<std::size_t>(entry)].Texts[0];
    AddError(rt_, box, 786);
  }

  // 6. The maker.
  void Maker(TDBFFile&) {
    if (!maker_.empty()) {
      SearchRegister("G31_11", maker_, "поле производитель|"_w);
    } else if (totals_.AllMarksInRegister || rt_.settings.FillFirm) {
      AddError(rt_, "G31_11", 1);
    } else {
      AddError(rt_, "G31_11", RussianExport() ? 1 : 0);
    }
  }

  bool RussianExport() const { return info_.Direction == "ЭК"_w && goods_.Origin.Code == "RU"; }

  // 7. The maker's numbers for Russian goods sent abroad.
  void RussianMaker(TDBFFile& t) {
    if (!RussianExport() || maker_.empty()) return;
    const std::string inn = Field(t, "G31_INN");
    if (inn.empty()) {
      AddError(rt_, "G31_INN", 1);
    } else if (inn.size() == 10 || inn.size() == 12) {
      if (CheckNumericBoxes(rt_, true, {"G31_INN"}, TNumericMode::IntegerOnly, 8)) CheckInn(rt_, true, "G31_INN");
    } else {
      AddError(rt_, "G31_INN", 111);
    }
    if (GetEdVersionNumber(rt_.EdVersion) > 5169 && inn.size() == 10) {
      const std::string kpp = Field(t, "G31_KPP");
      if (kpp.empty())
        AddError(rt_, "G31_KPP", 1);
      else if (CheckNumericBoxes(rt_, true, {"G31_KPP"}, TNumericMode::AnyNumber, 8) && kpp.size() != 9)
        AddError(rt_, "G31_KPP", 115);
    }
    CheckRequiredBoxes(rt_, true, {"G31_OKATO"}, 0, 0, nullptr);
  }

  // 8. Rows without particulars of goods that need none.
  bool SkipsParticulars(TDBFFile& t) const {
    const std::string head = Copy(code_, 1, 4);
    return mark_.empty() && model_.empty() && article_.empty() && Field(t, "G31_16").empty() &&
           (Trim(groupText_).empty() || Trim(groupText_) == ":") && !rt_.settings.FillArt &&
           !rt_.settings.FillModel && !rt_.settings.FillMark && goods_.ArticleState == 0 && goods_.MarkState == 0 &&
           goods_.ModelState == 0 && goods_.SerialState == 0 && head != "4403" && head != "4407" && head != "4409";
  }

  // 9. The goods category a document of box 44 names.
  void Category(TDBFFile& t) {
    TDoc44* doc = FindDoc44(goods_.Docs44, "01161", kDoc44Needed, 0);
    const std::string category = Code(t, "G31_10");
    if (!doc) {
      if (!category.empty()) AddError(rt_, "G31_10", 2);
      return;
    }
    if (category.empty()) {
      AddError(rt_, "G31_10", 259, doc->Text2, CopyOrder(doc->Order));
    } else {
      const std::string found = GetRefFieldValue(rt_, "KategWar.dbf", {"Kateg"}, {LiteralKey(category)}, "Kateg");
      if (found.empty() || (!Trim(doc->Text2).empty() && !AnsiSameText(Trim(found), Trim(doc->Text2))))
        AddError(rt_, "G31_10", 260, doc->Text2, CopyOrder(doc->Order));
    }
  }

  // 10 to 12. Mark, model and article.
  void Particular(TDBFFile& t, std::string_view box, std::uint8_t state, const TOrderPtr& order, bool fill, int code,
                  std::string_view text) {
    const std::string value = Field(t, box);
    if (!value.empty()) {
      SearchRegister(box, value, text);
      return;
    }
    if (state == 1) {
      AddError(rt_, box, code, {}, CopyOrder(order), static_cast<std::uint8_t>(fill ? 0 : 2));
    } else if (state == 2) {
      AddError(rt_, box, code, {}, CopyOrder(order));
    } else if (code == 577) {
      if (!StartsStr("44", code_) && fill) AddError(rt_, box, 577);
    } else if (fill) {
      AddError(rt_, box, 1);
    }
  }

  // 13. Timber and the particulars only timber has.
  void Timber(TDBFFile& t) {
    const std::string head = Copy(code_, 1, 4);
    if (head == "4403" || head == "4407" || head == "4409") {
      CheckRequiredBoxes(rt_, true, {"G31_16", "G31_17", "G31_19"}, 1, 0, nullptr);
      if (Empty(t, "LENGTH") && Empty(t, "WIDTH") && Empty(t, "HEIGHT"))
        AddError(rt_, "LENGTH", 208);
      if (head == "4403") CheckRequiredBoxes(rt_, true, {"G31_18"}, 1, 0, nullptr);
    } else if (!StartsStr("44", code_)) {
      CheckEmptyBoxes(rt_, true, {"G31_18", "G31_19"}, 517, 0, nullptr, {});
    }
  }

  void UnitReference(TDBFFile& t) {
    if (CheckRefValues(rt_, "Units.dbf", {"Code", "Name10"}, {BoxKey("CODE_EDI"), BoxKey("NAME_EDI")}, info_.DeclDate, {}) &&
        Code(t, "CODE_EDI") == "008")
      AddError(rt_, "CODE_EDI", 452);
  }

  // 14. The quantity and its unit.
  void Quantity(TDBFFile& t) {
    const std::string quantity = Field(t, "KOLVO");
    const bool noUnit = Field(t, "CODE_EDI").empty() && Field(t, "NAME_EDI").empty();
    if (!Empty(t, "KOLVO")) {
      if (CheckNumericBoxes(rt_, true, {"KOLVO"}, TNumericMode::AnyNumber, 8)) {
        const double value = TextToFloat(quantity);
        if (IsOneOfGTD(Code(t, "CODE_EDI"), {"796", "715"}) && value != static_cast<double>(static_cast<long long>(value))) {
          const double whole = RoundHalfEven(value);
          AddError(rt_, "KOLVO", 171, whole > 0 ? FloatToText(whole) : std::string("1"));
        }
      }
      if (noUnit) {
        AddError(rt_, "CODE_EDI", 1, unitCode_);
        AddError(rt_, "NAME_EDI", 1, unitName_);
      } else {
        UnitReference(t);
      }
    } else if (noUnit) {
      if (quantitySeen_ || !unitCode_.empty() || !unitName_.empty()) {
        const int code = quantitySeen_ ? 1 : 0;
        AddError(rt_, "KOLVO", code);
        AddError(rt_, "CODE_EDI", code, unitCode_);
        AddError(rt_, "NAME_EDI", code, unitName_);
      }
    } else {
      AddError(rt_, "KOLVO", 1);
      UnitReference(t);
    }
  }

  // 15. The quantity total in the common unit.
  void Totals(TDBFFile& t) {
    if (totals_.Quantity < 0) return;
    const std::string code = Code(t, "CODE_EDI"), name = Code(t, "NAME_EDI");
    if (commonCode_.empty()) commonCode_ = code;
    if (commonName_.empty()) commonName_ = name;
    if (code != commonCode_ && name != commonName_) {
      totals_.Unit = "---";
      totals_.Quantity = -1;
      commonName_ = "---";
      return;
    }
    totals_.Quantity += TextToFloat(Field(t, "KOLVO"));
  }

  // 16. Serial numbers.
  void SerialNumbers(TDBFFile& t, int recNo) {
    TDBFFile* serials = unit_.Table(TGtdTable::TovS);
    int s = 0;
    if (serials && serials->RecordCount() > 0) {
      s = CheckSerialNumbers(rt_, *serials, &t, goods_.GoodsNo, static_cast<int>(StrToIntDef(Field(t, "G32G"), 0)),
                             static_cast<int>(StrToIntDef(Field(t, "NUMREC"), 0)), article_, model_, mark_, maker_);
      rt_.CheckState.CurrentTable = &t;
      t.GoToRecord(recNo);
    }
    if (s > 0 && RoundValue(TRoundMode::HalfUp, 0, TextToFloat(Field(t, "KOLVO"))) != s) {
      rt_.CheckState.ObjectText = Details();
      AddError(rt_, "KOLVO", 738, IntToStr(s));
    } else if (s == 0 && goods_.SerialState != 0) {
      const std::string details = Details();
      if (!details.empty()) rt_.CheckState.ObjectText = "(" + details + ")";
      AddError(rt_, "G32G", 710, {}, CopyOrder(goods_.SerialOrder), static_cast<std::uint8_t>(goods_.SerialState == 1 ? 2 : 0));
    }
  }

  void Finish() {
    // Rows that name their unit without its code: the code comes from the
    // units reference by that name.
    if (commonCode_.empty() && !commonName_.empty() && commonName_ != "---")
      commonCode_ = Trim(GetRefFieldValue(rt_, "Units.Dbf", {"NAME10"}, {LiteralKey(commonName_)}, "Code"));
    if (!goods_.RoisMarks.empty() && goods_.RoisMarks.front() == ',') goods_.RoisMarks.erase(0, 1);
    if (!goods_.ListedMarks.empty() && goods_.ListedMarks.front() == ',') goods_.ListedMarks.erase(0, 1);
    totals_.AllMarksInRegister = totals_.AllMarksInRegister && !goods_.RoisMarks.empty();
    // "---" is set where two rows name different units; a negative total of
    // rows of one unit still has that unit.
    if (totals_.Unit.empty()) totals_.Unit = commonCode_;
    totals_.DistinctRows = static_cast<int>(distinct_.size());
    TCheckState& state = rt_.CheckState;
    state.CurrentTable = unit_.Table(TGtdTable::Tovar);
    state.GoodsLabel.clear();
    state.ObjectText.clear();
    if (examined_ || !state.CurrentTable) return;
    // No description row: the requirements fall on the description itself.
    if (goods_.MarkState != 0)
      AddError(rt_, "G31_1", 576, {}, CopyOrder(goods_.MarkOrder));
    else if (rt_.settings.FillMark)
      AddError(rt_, "G31_1", 1);
    if (goods_.ModelState != 0)
      AddError(rt_, "G31_1", 718, {}, CopyOrder(goods_.ModelOrder));
    else if (rt_.settings.FillModel)
      AddError(rt_, "G31_1", 1);
    if (goods_.ArticleState != 0)
      AddError(rt_, "G31_1", 577, {}, CopyOrder(goods_.ArticleOrder));
    else if (!StartsStr("44", code_) && GoodsFieldGTD(rt_, "G31_1").empty() && rt_.settings.FillArt)
      AddError(rt_, "G31_1", 577);
    if (goods_.SerialState != 0) {
      state.ObjectText = "У товара"_w;
      AddError(rt_, "G31_1", 710, {}, CopyOrder(goods_.SerialOrder), static_cast<std::uint8_t>(goods_.SerialState == 1 ? 2 : 0));
    }
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  TGtdInfo& info_;
  TGtdTovar& goods_;
  const TRoisMarks* register_;
  char letter_;
  std::string code_;
  TDescriptionTotals totals_;
  TParallelImport parImp_;
  std::string unitCode_, unitName_;
  std::string commonCode_, commonName_;
  std::vector<const TFieldRec*> blankFields_;
  std::string rowKeyFields_, distinctKeyFields_;  // the row's key with and without the quantity
  std::unordered_map<long long, std::string> groups_;
  std::unordered_set<std::string> seen_, distinct_;
  std::string groupText_;
  std::string article_, model_, mark_, maker_;
  bool quantitySeen_ = false;
  bool examined_ = false;
  bool lastMarkFound_ = false;
};

}  // namespace

TDescriptionTotals CheckGoodsDescriptionGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods,
                                            const TRoisMarks* registerList) {
  if (!unit.Info) return {};
  return TDescriptionCheck(rt, unit, goods, registerList).Run();
}

}  // namespace ferian
