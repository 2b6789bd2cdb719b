/*
 * Supplies fixed customs tables and manages the state that AppLib(rt) holds for customs: the
 * constant lists, the reference list and the settings for SQL references. The tables are built on
 * first use and handed out by reference. The constant lists also appear on first request, whereas
 * the reference list has to be handed over through SetRefList. IsSqlReference combines the switch,
 * the comma list and the reference list into one answer.
 */
#include "applib/customs.h"

#include "applib/appstate.h"
#include "applib/system.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/w1251.h"

namespace ferian::applib {

const std::vector<TBaseCurrency>& BaseCurrencies() {
  static const std::vector<TBaseCurrency> currencies = {
      {"RURCode", "643", "RUB"}, {"USDCode", "840", "USD"}, {"EURCode", "978", "EUR"}};
  return currencies;
}

const std::vector<std::string>& CountryGroups() {
  static const std::vector<std::string> groups = {"Неразв"_w, "Развив"_w, "РНБ"_w,    "СНГ"_w,   "ТС"_w,
                                                  "EU",        "ЕЭК"_w,    "Оффшор"_w, "Недруж"_w};
  return groups;
}

const std::vector<TMemberState>& MemberStates() {
  static const std::vector<TMemberState> states = {
      {"00", "000", "000", "", "", ""},
      {"RU", "RUB", "643", "руб"_w, "рубль|рубля|рублей"_w, "коп"_w},
      {"BY", "BYN", "933", "б.руб"_w, "рубль|рубля|рублей"_w, "коп"_w},
      {"KZ", "KZT", "398", "тенге"_w, "тенге|тенге|тенге"_w, "тиын"_w},
      {"AM", "AMD", "051", "драм"_w, "драм|драма|драмов"_w, "лум"_w},
      {"KG", "KGS", "417", "сом"_w, "сом|сома|сомов"_w, "тыйын"_w},
      {"TJ", "TJS", "972", "сом"_w, "сомони|сомони|сомони"_w, "дирам"_w},
      {"LNR", "RUB", "643", "руб"_w, "рубль|рубля|рублей"_w, "коп"_w},
      {"DNR", "RUB", "643", "руб"_w, "рубль|рубля|рублей"_w, "коп"_w},
  };
  return states;
}

TCustomsLists& CustomsLists(TRuntime& rt) {
  TAppLibState& state = AppLib(rt);
  // Only the date is set here; the five lists start empty. Later calls return the same object, so
  // what callers put into it is kept.
  if (!state.Customs) {
    state.Customs = std::make_unique<TCustomsLists>();
    state.Customs->date = EncodeDate(2026, 1, 1);
  }
  return *state.Customs;
}

// ---- the reference list ---------------------------------------------------------------

void TRefList::Add(TRefItem item) {
  // The name index is a sorted list that refuses a second entry of a name.
  if (!index_.emplace(AnsiUpperCase(item.name), Count()).second)
    throw EAppLibError("String list does not allow duplicates");
  // The index entry was made first, with Count() taken before this append, so the stored position
  // is the item's place: with two items held, the third gets 2. A refused name throws before
  // items_ changes.
  items_.push_back(std::move(item));
}

int TRefList::Find(std::string_view bareName) const {
  const auto it = index_.find(AnsiUpperCase(bareName));
  return it == index_.end() ? -1 : it->second;
}

TRefList* GetRefList(TRuntime& rt, bool raiseIfMissing) {
  TRefList* list = AppLib(rt).RefList.get();
  if (!list && raiseIfMissing) throw EAppLibError("VornRef: Не инициализирован список справочников"_w);
  return list;
}

// The former list is destroyed here, so pointers from GetRefList and references from GetRefItem
// must not be kept across this call.
void SetRefList(TRuntime& rt, std::unique_ptr<TRefList> list) { AppLib(rt).RefList = std::move(list); }

bool FindRefIndex(const TRefList& list, std::string_view fileName, int& index) {
  index = list.Find(ExtractFileNameNoExt(fileName));
  return index >= 0;
}

// An index of -1, as FindRefIndex leaves it on failure, makes Item throw std::out_of_range.
const TRefItem& GetRefItem(const TRefList& list, int index) { return list.Item(index); }

void SetSqlReferences(TRuntime& rt, bool on, std::string_view names) {
  AppLib(rt).SqlReferencesOn = on;
  AppLib(rt).SqlReferenceNames = std::string(names);
}

bool IsSqlReference(TRuntime& rt, std::string_view fileName) {
  const TAppLibState& state = AppLib(rt);
  if (!state.SqlReferencesOn || fileName.empty()) return false;
  const std::string bare = ExtractFileNameNoExt(fileName);
  // The added commas force a match of whole names: with "BANKS,KURS" the file "kurs.dbf" is found
  // as ",KURS,", but "kur.dbf" is not. A blank after a comma in the list would prevent the match.
  if (AnsiUpperCase("," + state.SqlReferenceNames + ",").find(AnsiUpperCase("," + bare + ",")) != std::string::npos)
    return true;
  int index = -1;
  return state.RefList && FindRefIndex(*state.RefList, fileName, index) && state.RefList->Item(index).fromSql;
}

}  // namespace ferian::applib
