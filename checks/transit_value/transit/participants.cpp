// The participants list pblist.dbf: the carrier of box 9 (or the principal
// of box 14) and the vehicles of box 18 against its entries.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/numbers/chartests.h"
#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textview.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

std::string_view Upper(TDBFFile& table, const TFieldRec* field, std::string& room) {
  return FieldViewTD(table, field, true, room);
}

// Whether a text holds a letter of the upper half of the code page, where
// the look-alike letters are.
bool HasHighLetters(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0xC0) return true;
  return false;
}

std::vector<std::string> Words(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (delimiters.find(c) != std::string_view::npos) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The box-18 vehicle numbers in Latin capitals to their first record, built
// once per check (noted by box 18's walk when it ran through, else by a pass
// of its own): the list's vehicle search answers as a walk from the table's
// first record would.
void BuildVehicleIndex(TTdUnit& unit) {
  TTdUnit::TBox18Vehicles& vehicles = unit.Box18Vehicles;
  if (vehicles.Built) return;
  TDBFFile* table = unit.Trans;
  if (!table) {
    vehicles.Built = true;
    return;
  }
  const int current = table->RecNo();
  const TFieldRec* boxField = table->FindFieldToRead("NGR");
  const TFieldRec* numberField = table->FindFieldToRead("NTRANS");
  vehicles.Numbers.Reserve(static_cast<std::size_t>(table->RecordCount()));
  std::string boxRoom, numberRoom;
  for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
    if (!boxField || !table->GoToRecord(recNo) || FieldViewTD(*table, boxField, true, boxRoom) != "18") continue;
    NoteBox18Vehicle(vehicles, FieldViewTD(*table, numberField, false, numberRoom), recNo);
  }
  if (current > 0) table->GoToRecord(current);
  FinishBox18Vehicles(vehicles);
}

// The box-18 vehicle whose number (upper case, as the list's fields are
// read) has the given hash; kNone when there is none.
std::uint32_t FindVehicle(const TTdUnit::TBox18Vehicles& vehicles, std::string_view number) {
  const std::size_t bits = vehicles.Bits.size() * 64;
  if (bits == 0 || number.empty()) return TFirstRecordIndex::kNone;
  const std::uint64_t hash = TFirstRecordIndex::Hash(number);
  const std::size_t bit = hash & (bits - 1);
  if (((vehicles.Bits[bit / 64] >> (bit % 64)) & 1) == 0) return TFirstRecordIndex::kNone;
  return vehicles.Numbers.Find(number, hash);
}

// The first box-18 vehicle whose number is one of the two, as its record
// gives it; empty when none is.
std::string_view FindFirstVehicle(const TTdUnit::TBox18Vehicles& vehicles, std::string_view first,
                                  std::string_view second) {
  std::uint32_t found = TFirstRecordIndex::kNone;
  for (const std::string_view number : {first, second}) {
    const std::uint32_t entry = FindVehicle(vehicles, number);
    if (entry != TFirstRecordIndex::kNone &&
        (found == TFirstRecordIndex::kNone || vehicles.Numbers.FirstRecord(entry) < vehicles.Numbers.FirstRecord(found)))
      found = entry;
  }
  if (found == TFirstRecordIndex::kNone) return {};
  const auto [offset, length] = vehicles.Given[found];
  return std::string_view(vehicles.Texts).substr(offset, length);
}

// The name against the entry's keyword: one word, or a phrase of as many
// words as the keyword has, from each word of the name on.
bool KeywordMatches(const std::vector<std::string>& nameWords, std::string_view keyword) {
  if (keyword.find(' ') == std::string::npos) {
    for (const std::string& word : nameWords)
      if (word == keyword) return true;
    return false;
  }
  const std::size_t keyWords = Words(keyword, " ").size();
  for (std::size_t i = 0; i < nameWords.size(); ++i) {
    std::string text = nameWords[i];
    for (std::size_t k = 1; k < keyWords && i + k < nameWords.size(); ++k) text += " " + nameWords[i + k];
    if (text == keyword) return true;
  }
  return false;
}

}  // namespace

void NoteBox18Vehicle(TTdUnit::TBox18Vehicles& vehicles, std::string_view number, int recNo) {
  std::string latin, upper;
  if (HasHighLetters(number)) {
    latin = ReplaceCyrillicLookalikes(number, TLookalikeWords::All);
    number = latin;
  }
  if (number.empty()) return;
  std::string_view key = number;
  const auto notCapital = [](char c) { return static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z'); };
  if (std::any_of(number.begin(), number.end(), notCapital)) {
    upper = AnsiUpperCase(number);
    key = upper;
  }
  bool added = false;
  vehicles.Numbers.Note(key, TFirstRecordIndex::Hash(key), recNo, added);
  if (!added) return;
  vehicles.Given.emplace_back(vehicles.Texts.size(), static_cast<std::uint32_t>(number.size()));
  vehicles.Texts.append(number);
}

void FinishBox18Vehicles(TTdUnit::TBox18Vehicles& vehicles) {
  vehicles.Built = true;
  // A bit per hash of the numbers, sixteen bits or more per number: most of
  // the list's numbers are turned away there without a probe of the index.
  std::size_t bits = 64;
  while (bits < vehicles.Numbers.Size() * 16) bits *= 2;
  vehicles.Bits.assign(bits / 64, 0);
  for (std::uint32_t entry = 0; entry < vehicles.Numbers.Size(); ++entry) {
    const std::size_t bit = vehicles.Numbers.HashOf(entry) & (bits - 1);
    vehicles.Bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

void CheckParticipantsTD(TRuntime& rt, TTdUnit& unit) {
  if (!unit.Header) return;
  TCheckState& state = rt.CheckState;
  TDBFFile* saved = state.CurrentTable;
  auto nameOf = [&](std::string_view field) { return Trim(StringReplace(HeaderTD(unit, field), "\"", "")); };
  std::string taxBox = "G091", nameBox = "G092";
  std::string tax = HeaderTD(unit, taxBox);
  std::string name = nameOf(nameBox);
  if (Trim(tax + name).empty()) {
    taxBox = "G141", nameBox = "G142";
    tax = HeaderTD(unit, taxBox);
    name = nameOf(nameBox);
  }

  std::string path = "pblist.dbf";
  TDBFFile* list = nullptr;
  if (!FindReferenceFile(rt, path) || !OpenReference(rt, path, list) || !list || list->RecordCount() == 0) {
    state.CurrentTable = saved;
    return;
  }
  const std::vector<std::string> nameWords = Words(name, " ,;");
  const TFieldRec* nameField = list->FindFieldRec("NAME");
  const TFieldRec* keywordField = list->FindFieldRec("KEYWORD");
  const TFieldRec* innField = list->FindFieldRec("INN");
  const TFieldRec* carField = list->FindFieldRec("CARNUM");
  // The entry's fields are read as views into the list's records: the walk
  // of a long list makes no text per entry.
  std::string innRoom, vehicleRoom, keywordRoom, nameRoom;
  for (int recNo = 1; recNo <= list->RecordCount(); ++recNo) {
    if (!list->GoToRecord(recNo)) continue;
    // The taxpayer number is read only when there is one to compare with.
    const std::string_view inn = tax.empty() ? std::string_view() : Upper(*list, innField, innRoom);
    std::string_view vehicle = Upper(*list, carField, vehicleRoom);
    if (HasHighLetters(vehicle)) {
      vehicleRoom = ReplaceCyrillicLookalikes(vehicle, TLookalikeWords::All);
      vehicle = vehicleRoom;
    }
    std::string_view second;
    if (const std::size_t bar = vehicle.find('/'); bar != std::string_view::npos) {
      const std::size_t next = vehicle.find('/', bar + 1);
      second = TrimmedView(vehicle.substr(bar + 1, next == std::string_view::npos ? std::string_view::npos
                                                                                    : next - bar - 1));
      if (second.size() < 3)
        second = {};
      else
        vehicle = TrimmedView(vehicle.substr(0, bar));
    }

    state.CurrentTable = unit.Header;
    bool matched = false;
    bool namesCompared = true;
    if (!inn.empty() && !tax.empty()) {
      if (inn == tax) {
        AddErrorTD(rt, taxBox, 910, "c ИНН "_w + tax);
        matched = true;
      }
      namesCompared = false;
    }
    if (!matched && namesCompared && !name.empty()) {
      // The keyword is read only when the names are compared.
      const std::string_view keyword = Upper(*list, keywordField, keywordRoom);
      if (!keyword.empty()) {
        const std::string_view entryName = Upper(*list, nameField, nameRoom);
        matched = (!entryName.empty() && entryName == name) || KeywordMatches(nameWords, keyword);
        if (matched) AddErrorTD(rt, nameBox, 910, name);
      }
    }
    if (!matched && !vehicle.empty()) {
      BuildVehicleIndex(unit);
      if (const std::string_view found = FindFirstVehicle(unit.Box18Vehicles, vehicle, second); !found.empty()) {
        AddErrorTD(rt, "18", 911, found);
        matched = true;
      }
    }
    if (matched) break;
  }
  state.CurrentTable = saved;
}

}  // namespace ferian
