// The check of vehicle registration cards (kind "KUT"): one card per record,
// each describing one vehicle, self-propelled machine or chassis of a goods
// item. The cards are checked on their own or as a document linked to a
// declaration for goods, whose goods items, vehicle rows, box-44 documents
// and participants they are held against. The entry and the card loop live
// in cardloop.cpp, the boxes in box files named for them; every box test
// goes through the shared box tests (core/findings/boxchecks.h) on the card
// table, the table under check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checks/transit_value/frame/frameunit.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkdoc.h"

namespace ferian {

class TRuntime;
class TDBFFile;
class TGtdTdInfo;
struct TGtdTovar;

// The kind of vehicle a card describes, by its commodity code.
enum class TCardVehicleKind : std::uint8_t { None = 0, Vehicle = 1, Machine = 2, Chassis = 3 };

// The kind's data holder: the check context owns it while the cards are checked.
class TKUTSInfo : public TDocHolder {
 public:
  std::string DeclDate;  // DD.MM.YYYY: the main declaration's date, else today
  TCardVehicleKind VehicleKind = TCardVehicleKind::None;
  std::string VehicleType;  // the card's TIPTS
  std::string Category;     // the card's KATEGTS, else the category of the commodity code
};

// The state of one check of a card document: the frame's unit, the tables,
// the working values of the check and of the card under check.
struct TKutsCheck {
  TKutsCheck(TRuntime& runtime, TCheckDoc& document) : rt(runtime), doc(document), unit(TFrameKind::KUTS) {}

  TRuntime& rt;
  TCheckDoc& doc;
  TFrameUnit unit;
  TKUTSInfo* info = nullptr;
  TDBFFile* cardTable = nullptr;
  bool linked = false;
  TGtdTdInfo* mainInfo = nullptr;  // the main declaration's holder (linked cards only)
  // The participant box of the declaration that owns the vehicles ("08",
  // "02", "14", "09"; empty for cards checked on their own).
  std::string ownerBox;

  // The goods numbers that need a card and those that have one, in order.
  std::vector<std::string> cardGoodsNeeded;
  std::vector<std::string> cardGoodsPresent;
  // The repeat tests' values of the cards checked so far (card number, VIN,
  // passport numbers), by field and value upper-cased, each with the G32 of
  // the last card that held it. Searching the earlier cards anew for each
  // card (LocatePrior) makes the check quadratic: 0.1 s more for 999 cards.
  std::unordered_map<std::string, std::string> earlierCards;

  // The card under check.
  int cardNo = 0;       // the card's record number
  std::string goodsNo;  // the card's G32 as a whole number, "0" when none
  TGtdTovar* cardGoodsItem = nullptr;
  TDBFFile* declRowTable = nullptr;  // the declaration's DBRAVTMB.DBF (linked cards)
  int declVehicleRow = 0;            // its record of the card's vehicle; 0 none
  std::string cardCode;

  // The card's box value (in capitals), trimmed; empty when the card table
  // lacks it.
  std::string Field(std::string_view name);
  // A box value of the declaration's vehicle row; empty without a row.
  std::string DeclField(std::string_view name);
  bool HasDeclRow() const { return declVehicleRow > 0; }
  // The main declaration's header (linked cards only) and a field of the
  // owner's box in it: "G" + the owner box number + the suffix, as its box
  // value (in capitals, trimmed; blank where the header lacks it), as the
  // findings quote it and the card's own fields are read.
  TDBFFile* MainHeader() const;
  std::string Participant(std::string_view suffix);
  // The last earlier card whose field holds the card's value (upper-cased,
  // as LocatePrior compares a plain value): that card's G32; none: false.
  bool EarlierCardWithSame(std::string_view field, std::string& priorG32);
};

// The box tests on the card under check: required, empty, numeric and in
// reference, with their own findings (report) or without (silent). A field
// the card table lacks is no box of the document: the shared tests take its
// name as its value (required holds) and record nothing on it.
enum class TReport : bool { Silent = false, Report = true };
bool Required(TKutsCheck& check, TReport report, std::string_view box, int code = 1);
bool Empty(TKutsCheck& check, TReport report, std::string_view box, int code = 2);
bool Numeric(TKutsCheck& check, TReport report, std::string_view box, TNumericMode mode);
// Required and numeric, both with report, the second also on an empty box;
// true when both hold.
bool FilledAndNumeric(TKutsCheck& check, std::string_view box, TNumericMode mode);
// The boxes' values stand together in one row of the reference, each in the
// key field at its place (CheckRefValues).
bool InReference(TKutsCheck& check, TReport report, const std::vector<std::string>& boxes, std::string_view ref,
                 const std::vector<std::string>& keyFields);
inline bool InReference(TKutsCheck& check, TReport report, std::string_view box, std::string_view ref,
                        std::string_view keyField) {
  return InReference(check, report, std::vector<std::string>{std::string(box)}, ref,
                     std::vector<std::string>{std::string(keyField)});
}

// The entry that the check driver calls for a card document.
void CheckKUTSDocument(TRuntime& rt, TCheckDoc& doc);
// The loop over the cards, after the procedure and the fill list are known.
void CheckVehicleCardsKUTS(TKutsCheck& check);

// The category of a commodity code: "D" buses, "A" motorcycles, "B" cars,
// "C" lorries, "E" trailers, else empty.
std::string_view CategoryOfCode(std::string_view code);

// The box bodies, in the order the loop runs them.
void CheckBoxNGTD(TKutsCheck& check);
void CheckBoxHOMEP(TKutsCheck& check);
void CheckBoxNTOV(TKutsCheck& check);
void CheckBox1(TKutsCheck& check);
void CheckBox2(TKutsCheck& check);
void CheckBox3(TKutsCheck& check);
void CheckBox4(TKutsCheck& check);
void CheckBox5(TKutsCheck& check);
void CheckBox6(TKutsCheck& check);
void CheckBox7(TKutsCheck& check);
void CheckBox8(TKutsCheck& check);
void CheckBox9(TKutsCheck& check);
void CheckBox10(TKutsCheck& check);
void CheckBox11(TKutsCheck& check);
void CheckBox12(TKutsCheck& check);
void CheckBox13(TKutsCheck& check);
void CheckBox14(TKutsCheck& check);
void CheckBox15(TKutsCheck& check);
void CheckBox16(TKutsCheck& check);
void CheckBox17(TKutsCheck& check);
void CheckBox18(TKutsCheck& check);
void CheckBox19(TKutsCheck& check);
void CheckBox20(TKutsCheck& check);
void CheckBox23(TKutsCheck& check);
void CheckBoxD(TKutsCheck& check);

// The owner's box of the declaration by the setting Owner and the
// declaration's direction, or box 14 when the participant refers to it.
std::string OwnerBoxNumber(TKutsCheck& check);

// The mileage of the card's vehicle: the declaration row's Probeg, else the
// card's WORK; 0 for a value that is no whole number.
int GetMileageKUTS(TKutsCheck& check);
// The vehicle's age in whole years at the declaration date (0 for a vehicle
// of the next year), -1 when the year of manufacture is unknown or too late.
int GetVehicleAgeKUTS(TKutsCheck& check, TCardVehicleKind kind);

}  // namespace ferian
