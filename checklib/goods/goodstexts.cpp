/*
 * Builds the descriptive texts of a goods item, reads totals and counts from the declaration's
 * tables, and checks serial numbers and intellectual property register numbers. Rows are found by
 * walking a range of records and comparing goods, group and row numbers, since even an indexed
 * range is filtered again. The two checks record findings through the runtime and keep state
 * between calls: the serial numbers seen so far and an index of registered marks. Serial numbers
 * collect over successive calls for one declaration, so the buffer must survive from one goods
 * item to the next. Both checks leave the group table on the record where their walk ended, while
 * the text and counting functions that take a table put it back.
 */
#include "checklib/goods/goodstexts.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "checklib/numbers/chartests.h"
#include "checklib/declaration/holders.h"
#include "checklib/goods/state.h"
#include "checklib/numbers/numbercheck.h"
#include "checklib/criteria/usercriteria.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refdb.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/regexpr.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

namespace {

// The records of a goods item in a goods-group table: the group index's range
// when the table has one, else the whole table.
struct TGoodsRows {
  // The defaults form an empty range, so a loop from first to last does nothing.
  int first = 1;
  int last = 0;
  bool ordered = false;
};
// A goods number of zero or less cannot be looked up in the index and gets the whole table. The
// flag ordered still follows the index alone; callers use it to stop at the first row of a later
// goods item. The lower bound of 1 keeps a group start below the first record out of the loops.
TGoodsRows GoodsRowsOf(const TDBFFile& table, int goodsNo) {
  const bool grouped = table.GroupIndexOn() && goodsNo > 0;
  return {std::max(grouped ? table.FirstRecordOfGroup(goodsNo) : 1, 1),
          grouped ? table.LastRecordOfGroup(goodsNo) : table.RecordCount(), table.GroupIndexOn()};
}

double NumberOf(TDBFFile& table, std::string_view field) { return TextToFloat(table.GetFieldText(field)); }

// Puts a table back on the record it stood on.
class TRecordKeeper {
 public:
  explicit TRecordKeeper(TDBFFile& table) : table_(table), recNo_(table.RecNo()) {}
  ~TRecordKeeper() {
    // A table that stood on no valid record when the keeper was made stays where the walk left it.
    if (recNo_ >= 1) table_.GoToRecord(recNo_);
  }
  // A copy would move the table a second time when it is destroyed, so copying is forbidden.
  TRecordKeeper(const TRecordKeeper&) = delete;
  TRecordKeeper& operator=(const TRecordKeeper&) = delete;

 private:
  TDBFFile& table_;
  int recNo_;
};

// The texts of a row as the searches read them: box values, in capitals.
std::string RowText(TDBFFile& table) {
  return Trim(GetRowFieldValue(table, "TEXT1") + " " + GetRowFieldValue(table, "TEXT2"));
}

}  // namespace

// The goods number doubles as the record number in the goods table. Mode 0 gives box G31_1 alone,
// mode 1 adds the "01" rows, mode 2 adds the "G1" rows after them, and mode 3 gives the "G1" rows
// alone. Parts are joined with a leading blank, so the result can start with a blank or hold two
// in a row.
std::string GetGoodsGroupText(int goodsNo, TDBFFile& goodsTable, TDBFFile& groupTable, int mode, int groupNo) {
  TRecordKeeper keepGoods(goodsTable);
  TRecordKeeper keepGroup(groupTable);
  std::string textA, textB, room;
  if (goodsTable.GoToRecord(goodsNo)) textA = GetRowFieldValue(goodsTable, "G31_1");
  if (mode > 0) {
    const TGoodsRows rows = GoodsRowsOf(groupTable, goodsNo);
    for (int recNo = rows.first; recNo <= rows.last; ++recNo) {
      if (!groupTable.GoToRecord(recNo)) continue;
      const double rowGoodsNo = NumberOf(groupTable, "G32");
      if (rowGoodsNo != goodsNo) {
        // Only an ordered table may end the walk here; in an unordered one, rows of this goods
        // item can still follow a higher number.
        if (rows.ordered && rowGoodsNo > goodsNo) break;
        continue;
      }
      const std::string_view kind = GetRowFieldValueView(groupTable, "TYP_NGR", room);
      if (kind == "01") {
        textA += " " + RowText(groupTable);
      } else if (kind == "G1") {
        // The group filter works in mode 3 only, and group 0 there means the rows of all groups.
        if (mode == 3 && groupNo != 0 && NumberOf(groupTable, "G32G") != groupNo) continue;
        textB += " " + RowText(groupTable);
      }
    }
  }
  switch (mode) {
    case 2:
      return textA + " " + textB;
    case 3:
      return textB;
    default:
      return textA;
  }
}

// Takes the digits and points that stand directly before the weight mark: "ВЕС 12.5 КГ" is cut to
// "ВЕС 12.5", and the backward scan stops at the blank, giving 12.5. The search is case-sensitive,
// so the text must come in capitals. Without a mark, or without a number before it, the result is
// 0.
double KilogramsFromText(std::string_view text) {
  const std::string before = [&] {
    // The second spelling has a Latin K before the Cyrillic letter, which looks the same but does
    // not compare equal. A mark with nothing before it is passed over for the next spelling.
    for (const std::string& unit : {std::string("КГ"_w), "K" + std::string("Г"_w), std::string("КИЛОГ"_w)}) {
      const std::size_t at = text.find(unit);
      if (at == std::string::npos) continue;
      std::string head = Trim(text.substr(0, at));
      if (!head.empty()) return head;
    }
    return std::string();
  }();
  std::size_t start = before.size();
  while (start > 0 && (IsDigitChar(before[start - 1]) || before[start - 1] == '.')) --start;
  const std::string run = before.substr(start);
  return run.empty() ? 0 : TextToFloat(run);
}

// Sums the rows whose PKSIGN is "3" and stores both totals in info, zeros included, so values of
// an earlier call do not linger. An unreadable count adds 0. With 10 pieces and 250 kg the text is
// "общее количество (10 шт) и общий вес (250 кг)"; with neither it is empty.
std::string BuildPackagesText(TDBFFile& packages, TGtdInfo& info) {
  TRecordKeeper keep(packages);
  long long count = 0;
  double weight = 0;
  for (int recNo = 1; recNo <= packages.RecordCount(); ++recNo) {
    if (!packages.GoToRecord(recNo) || Trim(GetRowFieldValue(packages, "PKSIGN")) != "3") continue;
    count += StrToIntDef(Trim(GetRowFieldValue(packages, "PKKOLVO")), 0);
    // The weight's mark in any letter case: "кг" is "КГ".
    weight += KilogramsFromText(GetRowFieldValue(packages, "PKINF"));
  }
  std::string text;
  if (count > 0) text += " общее количество ("_w + IntToStr(count) + " шт) и"_w;
  if (weight > 0) text += " общий вес ("_w + FloatToText(weight) + " кг) и"_w;
  // Each part ends in a blank and "и"; the last one has nothing to join, so these two characters
  // are cut off.
  if (text.size() >= 2) text.resize(text.size() - 2);
  info.PalletWeight = weight;
  info.PalletCount = static_cast<std::int32_t>(count);
  return Trim(text);
}

// Keeps the order of the key: "G32+G32G+NUMREC" without "G32G" becomes "G32+NUMREC", provided the
// table has both fields. The result is empty when no field remains.
std::string PresentKeyFields(const TDBFFile& table, std::string_view fields, std::string_view without) {
  std::string present;
  for (const std::string& name : SplitText(fields, "+")) {
    if (name == without || !table.HasField(name)) continue;
    if (!present.empty()) present += "+";
    present += name;
  }
  return present;
}

std::string BuildGoodsDetailsText(std::string_view article, std::string_view model, std::string_view brand,
                                  std::string_view maker) {
  std::string text;
  const std::pair<const char*, std::string_view> parts[] = {
      {" Артикул: "_w, article}, {" Модель: "_w, model}, {" Марка: "_w, brand}, {" Произв.: "_w, maker}};
  for (const auto& [label, part] : parts)
    if (!part.empty()) text += std::string(label) + std::string(part) + "; ";
  if (text.size() < 3) return {};
  // Drops the leading blank of the first label and the closing "; ": " Артикул: A1; " becomes
  // "Артикул: A1".
  return Trim(text.substr(1, text.size() - 3));
}

// ---- serial numbers ---------------------------------------------------------------------

namespace {

// The words that say that a goods item has no serial number.
constexpr const char* kNoNumberWords = "-,НЕ,НЕТ,НЕТУ,БЕЗ,ОТСУТСТВ*,УСТАНОВЛЕН*,УКАЗАН*,S/N,SN,СЕРИЙН*,НОМЕР*"_w;
bool MeansNoNumber(std::string_view text) {
  // The word "НЕ" has to stand apart, so that words merely containing these letters do not count;
  // the other stems match anywhere in the text.
  for (const char* mask : {"* НЕ *"_w, "НЕ *"_w, "*НЕТ*"_w, "*ОТСУТСТВ*"_w, "*БЕЗ*"_w})
    if (MatchesMask(text, mask)) return true;
  return false;
}

// The serial numbers of the declaration under check, each between ";".
std::string& SerialBuffer(TRuntime& rt, const TDBFFile& groupTable) {
  auto& state = GoodsRunState(rt);
  // Another declaration or another table starts an empty buffer. Otherwise the numbers of earlier
  // goods items stay, which is how a repeat across goods items is found.
  if (state.SerialNumbersDoc != rt.CheckState.CurrentDoc || state.SerialNumbersTable != &groupTable) {
    state.SerialNumbers.clear();
    state.SerialNumbersDoc = rt.CheckState.CurrentDoc;
    state.SerialNumbersTable = &groupTable;
  }
  return state.SerialNumbers;
}

void AppendSerial(std::string& buffer, std::string_view value) {
  // Neighbours share one separator: ";A1;" and "B2" give ";A1;B2;". Since each number has a ";" on
  // both sides, a search for ";12;" does not hit ";123;".
  if (buffer.empty() || buffer.back() != ';') buffer += ';';
  buffer += value;
  buffer += ';';
}

}  // namespace

void ResetSerialNumbers(TRuntime& rt) {
  auto& state = GoodsRunState(rt);
  state.SerialNumbers.clear();
  // Clearing alone would keep the memory, so the capacity is given back as well.
  state.SerialNumbers.shrink_to_fit();
  state.SerialNumbersDoc = nullptr;
  state.SerialNumbersTable = nullptr;
}

// Returns the number of real serial numbers, repeats included. When there are none, it returns -1
// if the entries say that a number is missing, else the number of filled entries, which is 0 when
// all were empty.
int CheckSerialNumbers(TRuntime& rt, TDBFFile& groupTable, TDBFFile* restoreTable, int goodsNo, int groupNo,
                       int rowNo, std::string_view article, std::string_view model, std::string_view brand,
                       std::string_view maker) {
  TCheckState& state = rt.CheckState;
  state.CurrentTable = &groupTable;
  const std::string goodsText = "Товар №"_w + IntToStr(goodsNo);
  const std::string groupLabel = "Таблица TovG, группа товаров №"_w + IntToStr(groupNo);
  SetCheckLabel3(rt, goodsText + " Серийные номера"_w);
  state.GoodsLabel = groupLabel + ", сер.номера"_w;
  const std::string details = BuildGoodsDetailsText(article, model, brand, maker);
  std::string& buffer = SerialBuffer(rt, groupTable);
  // Marks where this call's entries begin, so that the final judgement leaves out those of earlier
  // calls.
  const std::size_t callStart = buffer.size();
  static const TWordList noNumber(kNoNumberWords, BlankCommaSemicolon());

  int realCount = 0;
  int filledCount = 0;
  bool passedEnd = true;
  const TGoodsRows rows = GoodsRowsOf(groupTable, goodsNo);
  // Records beyond this range belong to goods items still to come, so the buffer has to be kept
  // for them.
  if (rows.last < groupTable.RecordCount()) passedEnd = false;
  for (int recNo = rows.first; recNo <= rows.last; ++recNo) {
    if (!groupTable.GoToRecord(recNo)) continue;
    const double rowGoodsNo = NumberOf(groupTable, "G32");
    const double rowGroupNo = NumberOf(groupTable, "G32G");
    if (rows.ordered && (rowGoodsNo > goodsNo || (rowGoodsNo == goodsNo && rowGroupNo > groupNo))) {
      passedEnd = false;
      break;
    }
    if (rowGoodsNo != goodsNo || rowGroupNo != groupNo || NumberOf(groupTable, "NUMREC") != rowNo) continue;
    state.ObjectText = details;
    CheckRequiredBoxes(rt, true, {"G31_15_SN"}, 710, 0, nullptr);
    const std::string value = Trim(groupTable.GetFieldText("G31_15_SN", true));
    if (!value.empty()) {
      // Words for a missing number may repeat freely: they skip the test for repeats and the real
      // count, but still enter the buffer for the judgement after the loop.
      if (!noNumber.HasMatch(value)) {
        // The search comes before the value is appended; the other way round, every number would
        // find itself.
        if (buffer.find(";" + value + ";") != std::string::npos) {
          // Each finding names the goods and its own repeated number only.
          state.ObjectText = details.empty() ? "Сер.номер: "_w + value : details + ", Сер.номер: "_w + value;
          AddError(rt, "G31_15_SN", 711);
        }
        ++realCount;
      }
      AppendSerial(buffer, value);
      ++filledCount;
    }
    state.ObjectText.clear();
    CheckUserErrors(rt);
    StepCheckProgress(rt, 1);
    if (PollAbort(rt)) {
      passedEnd = false;
      break;
    }
  }

  int result = realCount;
  if (realCount == 0) {
    // This copy must be taken before the reset below, which empties the buffer. With ";A1;" from
    // an earlier call and "НЕТ" from this one, the part from position 4 is "НЕТ;", which gives -1.
    // An entry "-" matches none of the masks and gives 1.
    std::string added = buffer.substr(std::min(callStart, buffer.size()));
    std::replace(added.begin(), added.end(), ';', ' ');
    added = ReplaceLatinLookalikes(Trim(added), TLookalikeWords::OnlyMixed);
    if (!added.empty()) result = MeansNoNumber(added) ? -1 : filledCount;
  }
  // The walk of an ordered table reached its last record: the declaration's
  // serial numbers are complete. (An unordered table is walked whole for
  // every goods item; its numbers stay until the declaration's check ends.)
  if (passedEnd && rows.ordered) ResetSerialNumbers(rt);
  // The caller names the table to return to; the one current before the call is not remembered.
  state.CurrentTable = restoreTable;
  SetCheckLabel3(rt, goodsText + " Описание и характеристика товаров"_w);
  state.GoodsLabel = groupLabel;
  return result;
}

// ---- the register of intellectual property ----------------------------------------------

namespace {

std::string FirstWord(std::string_view text) {
  const std::string trimmed = Trim(text);
  return trimmed.substr(0, trimmed.find(' '));
}

// The marks of the goods item that no register row covers yet.
struct TUncoveredMarks {
  // The two lists run in parallel: an index means the same mark in both, so entries are added and
  // erased together. "Red Fox/Blue" gives the marks "RED FOX" and "BLUE" with the first words
  // "RED" and "BLUE".
  std::vector<std::string> Marks;
  std::vector<std::string> FirstWords;

  explicit TUncoveredMarks(std::string_view text) {
    for (const std::string& part : SplitText(text, ",/;")) {
      const std::string mark = AnsiUpperCase(Trim(part));
      if (mark.empty()) continue;
      Marks.push_back(mark);
      FirstWords.push_back(FirstWord(mark));
    }
  }
  std::string MarksText() const { return JoinText(Marks, ","); }
  std::string FirstWordsText() const { return JoinText(FirstWords, ","); }
  // Every name found among the marks covers that mark and its first word.
  void Cover(std::string_view names) {
    for (const std::string& item : SplitText(names, ",")) {
      const std::string name = AnsiUpperCase(Trim(item));
      if (name.empty()) continue;
      // Running from the end lets an entry be erased without shifting those not yet visited.
      for (std::size_t i = Marks.size(); i-- > 0;) {
        if (ListMatch(name, Marks[i], TCharSet(",")) || ListMatch(name, FirstWords[i], TCharSet(","))) {
          Marks.erase(Marks.begin() + static_cast<std::ptrdiff_t>(i));
          FirstWords.erase(FirstWords.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    }
  }
};

// The mark index of the register by "mark|group", built once per register.
const std::unordered_map<std::string, std::size_t>& MarkIndexOf(TRuntime& rt, const TRoisMarks& marks) {
  auto& state = GoodsRunState(rt);
  // The size compared is that of the source, not of the built index, which can be smaller when
  // keys differ only in letter case. Of such keys the first one met is kept.
  if (state.RoisIndexSource != &marks || state.RoisIndexSize != marks.MarkIndex.size()) {
    state.RoisIndex.clear();
    for (const auto& [key, entry] : marks.MarkIndex) state.RoisIndex.emplace(AnsiUpperCase(key), entry);
    state.RoisIndexSource = &marks;
    state.RoisIndexSize = marks.MarkIndex.size();
  }
  return state.RoisIndex;
}

std::string RoisObject(std::string_view number) {
  return "объекта инт.собственности по РОИС ("_w + std::string(number) + ")";
}

}  // namespace

// Reads the rows with group -1 and row number 1, where the serial number field holds
// "number\country". The flag report governs only the findings for a malformed number and for one
// the register lacks; the others are recorded either way. Returns the number of filled rows,
// malformed ones included.
int CheckRoisNumbers(TRuntime& rt, TDBFFile& groupTable, int goodsNo, std::string_view marks, bool report,
                     const TRoisMarks& register_, std::string_view tnvedCode) {
  static const std::string kForms =
      "(\\d{1,4})|(\\d{5}/[А-Я]{2}-\\d{6})|(\\d{5}/\\d{6}/\\d{2}-[А-Я]{2}-\\d{6})|(\\d{5}/\\d{5}-\\d{3}/[А-Я]{2}-\\d{6})"_w;
  TCheckState& state = rt.CheckState;
  // A register row is tested against every mark of the goods (a second row
  // of a mark already covered names a declared mark too); what the rows
  // cover is kept apart for the marks that no row names.
  const TUncoveredMarks declared(marks);
  TUncoveredMarks uncovered(marks);
  const std::string goodsText = "Товар №"_w + IntToStr(goodsNo);
  SetCheckLabel3(rt, goodsText + " Номера по РОИС"_w);
  state.GoodsLabel.clear();
  TDBFFile* savedTable = state.CurrentTable;
  state.CurrentTable = &groupTable;
  IDeclDatabase& database = DeclDatabaseOf(rt);

  int count = 0;
  const TGoodsRows rows = GoodsRowsOf(groupTable, goodsNo);
  for (int recNo = rows.first; recNo <= rows.last; ++recNo) {
    if (!groupTable.GoToRecord(recNo)) continue;
    const double rowGoodsNo = NumberOf(groupTable, "G32");
    if (rows.ordered && rowGoodsNo > goodsNo) break;
    if (rowGoodsNo != goodsNo || NumberOf(groupTable, "G32G") != -1 || NumberOf(groupTable, "NUMREC") != 1) continue;
    const std::string value = Trim(groupTable.GetFieldText("G31_15_SN", true));
    if (value.empty()) continue;
    const std::size_t slash = value.find('\\');
    const std::string number = Trim(value.substr(0, slash));
    // Without a backslash the country is empty, which is recorded below just like a country other
    // than "RU".
    const std::string country = slash == std::string::npos ? std::string() : Trim(value.substr(slash + 1));
    if (!MatchRegExpr(rt.RegexCache, kForms, number)) {
      if (report) {
        state.ObjectText = RoisObject(number);
        AddError(rt, "31", 32, "00000/00000-000/ТЗ-000000"_w);
      }
    } else {
      TRoisEntry entry;
      // A failed lookup says nothing about the number, so it is kept apart from a successful one
      // that found no entry.
      if (database.GetRoisByRegNumber(rt, number, entry)) {
        if (!entry.Found) {
          if (report) {
            state.ObjectText = RoisObject(number);
            AddError(rt, "31", 747);
          }
        } else if (!entry.Comments.empty()) {
          state.ObjectText = RoisObject(number) + "|" + entry.Comments;
          AddError(rt, "31", 649);
        } else if (!entry.Name.empty() || !entry.Keywords.empty()) {
          const std::string names = entry.Name + "," + entry.Keywords;
          // The names may match a whole declared mark or only its first word, so "RED" is enough
          // for "RED FOX".
          const bool covered = ListMatch(names, declared.MarksText(), TCharSet(",/;")) ||
                               ListMatch(names, declared.FirstWordsText(), TCharSet(","));
          if (!covered) {
            std::string shown = entry.Name;
            // The name is empty only if there are keywords, so a first keyword is there to be
            // shown.
            if (shown.empty()) shown = Trim(SplitText(entry.Keywords, ",;").front());
            state.ObjectText = RoisObject(number) + "|" + shown;
            AddError(rt, "31", 650);
          } else {
            uncovered.Cover(names);
          }
        }
      }
    }
    if (country != "RU") {
      state.ObjectText = RoisObject(number);
      AddError(rt, "31", 119, "RU");
    }
    state.ObjectText.clear();
    CheckUserErrors(rt);
    StepCheckProgress(rt, 1);
    ++count;
    if (PollAbort(rt)) break;
  }

  // Marks of the goods that the register knows but no register row names.
  std::string rest = uncovered.MarksText();
  std::string compact;
  for (char c : rest)
    if (c != ' ' && c != ',') compact += c;
  // A remainder of one character or none is not looked up, which also spares building the index.
  if (compact.size() > 1) {
    const auto& index = MarkIndexOf(rt, register_);
    const std::string group = Copy(tnvedCode, 1, 2);
    for (const std::string& mark : uncovered.Marks) {
      // The key joins the mark in capitals with the first two digits of the goods code: "LUNA"
      // under a code starting with 64 is sought as "LUNA|64". The same mark registered for another
      // group is no hit.
      const auto hit = index.find(mark + "|" + group);
      if (hit == index.end() || hit->second >= register_.Entries.size()) continue;
      state.ObjectText = "для ТМ "_w + mark;
      AddError(rt, "31", 641, register_.Entries[hit->second].RegNumber(),
               MakeActLink("23kr0107", "Решение N 107 от 18.07.23 (Изменения в инстукцию по заполнению ДТ)"_w));
    }
  }
  state.ObjectText.clear();
  state.CurrentTable = savedTable;
  SetCheckLabel3(rt, goodsText);
  return count;
}

// Each row of the box counts once. In box "18" each filled NTRANS1 and NTRANS2 counts as well, so
// one row gives up to 3.
int CountTransportNumbers(TDBFFile& transport, std::string_view box) {
  TRecordKeeper keep(transport);
  const std::string wanted = Trim(box);
  int count = 0;
  for (int recNo = 1; recNo <= transport.RecordCount(); ++recNo) {
    if (!transport.GoToRecord(recNo) || Trim(GetRowFieldValue(transport, "NGR")) != wanted) continue;
    ++count;
    if (wanted == "18") {
      if (!Trim(transport.GetFieldText("NTRANS1")).empty()) ++count;
      if (!Trim(transport.GetFieldText("NTRANS2")).empty()) ++count;
    }
  }
  return count;
}

}  // namespace ferian
