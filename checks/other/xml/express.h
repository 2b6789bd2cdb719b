// The check of the express cargo declaration ("EXPRESSCARGODECLARATION"),
// one of the maker's XML electronic documents: an express carrier's register
// of house waybills ("GoodsShipment_HouseShipment"), each with its goods
// items ("GoodsItemDetails"). The entry gathers the register's main data
// into a declaration data holder (TGtdInfo) that the tariff lookups read,
// checks the declaration level by its rule table, then walks the waybills
// and, within each, the goods items.
//
// Every value is read by its element path relative to the current block
// (nested element names joined by "_"; "BLOCK=1\FIELD" names the field of a
// child block's first occurrence), and the same path is the box of a finding;
// a finding on a field of a child block is recorded with that block current
// (TFieldInBlock), its box the field's own name.
// At every section boundary the root block "MAIN" is current.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checks/other/xml/vorndoc.h"

namespace ferian {

class TRuntime;
class TDocument;
class TDataBlock;
class TGtdInfo;

// The registry kinds that switch rules on; any other kind switches them off.
enum class TExpressRegistry { Other, Dteg, Ptdeg };

// The state of one check of a register: the document, its root block, the
// holder (owned by the check context), the presented-document block, the
// registry kind, the payments flag and the declaration country; for the
// waybill under check its block, currency and totals.
struct TExpressCheck {
  TRuntime& rt;
  TDocument& doc;
  TDataBlock* root;
  TGtdInfo& info;
  TVornDocUnit unit;
  TExpressRegistry registry = TExpressRegistry::Other;
  bool payments = false;
  std::string declCountry;  // C: the declaration's country of the foreign party
  std::string rateDay;      // the day of the exchange rates (rest days skipped back)
  // The waybill under check.
  TDataBlock* waybill = nullptr;
  int waybillNo = 0;
  std::string currency;  // the waybill currency
  double valueTotal = 0;   // T: goods values in the waybill currency
  double customsTotal = 0; // Q: customs values of the goods in roubles
  // The rates of the rate day asked so far, by currency: stated, and per unit.
  mutable std::map<std::string, double, std::less<>> statedRates;
  mutable std::map<std::string, double, std::less<>> unitRates;
  // The tariff lists that hold no row for a goods code, by list and code,
  // each with the list's title: such an answer is "no" whatever else the
  // goods item says, so the list is searched once per code and check.
  std::unordered_map<std::string, std::string> tariffListsWithoutCode;
  // The one box that Filled and Required ask about, its room kept between
  // questions.
  mutable std::vector<std::string> oneBox;
  // The key of a tariff list and goods code, its room kept between questions.
  std::string listKey;
  // Whether the messages of a reference table are on, by the table's name
  // (a text of the check's own, kept for the program's life): the switches
  // do not change during a check, and each goods item asks about a dozen.
  mutable std::vector<std::pair<const char*, bool>> refMessages;

  // The value at an element path of the current block, cleaned.
  std::string Value(std::string_view path) const;
  const std::string& DocDate() const;
  // Whether every element is filled (nothing recorded).
  bool Filled(std::string_view path) const;
  // The element is filled, else code 1 is recorded on it (with report).
  bool Required(std::string_view path, bool report = true) const;
  // IsRefMessageEnabled for a table name of the check's own text.
  bool RefMessageEnabled(const char* table) const;
  bool Import() const;
  bool Export() const;
  // One gauge step and a poll of the stop flag; true when the check goes on.
  bool StepAndGoOn() const;
  // The rate of a currency on the rate day for one unit: 1 for the rouble,
  // 0 when the reference has none.
  double Rate(std::string_view currency) const;
  // The rate of a currency on the rate day as the reference states it, not
  // divided by its unit count; 0 when there is none.
  double StatedRate(std::string_view currency) const;
};

void CheckExpressCargoDeclaration(TRuntime& rt, TDocument& doc);

// The steps of the entry, each on the root block.
void FillExpressHolder(TExpressCheck& check);
// The declaration level's rule table, section by section; false when the
// stop flag ended it.
bool CheckExpressDeclarationLevel(TExpressCheck& check);
// The house waybills; false when the stop flag ended the walk.
bool CheckExpressWaybills(TExpressCheck& check);
// The goods items of the current waybill; false when the stop flag ended them.
bool CheckExpressGoodsItems(TExpressCheck& check);

// The gauge of a register: five steps per waybill and nine sections, six
// per goods item and one per presented document.
long long ExpressGaugeMaximum(TDocument& doc, TDataBlock* root);

}  // namespace ferian
