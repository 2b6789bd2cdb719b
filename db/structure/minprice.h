// The users' minimum prices per goods code (table MinPrices of the price
// database, with country groups in MinPricesCountry and trade-mark groups in
// MinPricesTM): the lookup statements and the check of a goods item.
//
// A goods item's codes, countries and trade mark come from the declaration,
// so they reach the database as bound values; only the system's own
// statement text and the normalised customs office list are SQL text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/refs/refdb.h"

namespace ferian {
class TRuntime;
class TIniFile;
}  // namespace ferian

namespace ferian::db {

class TConnectInfo;
class TSqlStatement;

// Which parts of the statements a price database needs; each is true when
// the database has no row that would need that part.
struct TMinPriceFeatures {
  bool NoNullRegim = false;
  bool NoCustoms = false;
  bool NoTnved14 = false;
  bool NoTm = false;
  bool NoTmGroups = false;
  bool NoCountries = false;
  bool NoCountryGroups = false;
};

// What one lookup asks for.
struct TMinPriceQuery {
  std::string Direction;    // "ИМ" or "ЭК"
  std::string GoodsCode;
  std::string ExtCode;      // extended goods code
  std::string CustomsCode;  // customs office, 8 characters; "NotUsed" switches the office off
  std::string TradeMark;
  std::string Country1;
  std::string Country2;
};

// The office code padded with "0" to 8 characters ("00000000" becomes
// "10000000"), then its parent codes from the most specific to "00000000".
std::vector<std::string> CustomsCodeChain(std::string_view code);
bool IsCustomsNotUsed(std::string_view code);

// The statement builders (text and bound values into the statement).
void MinPricesFrom(TSqlStatement& st, std::string_view alias, bool noCountryGroups, bool noTmGroups);
void MinPricesWhere(TSqlStatement& st, std::string_view alias, const TMinPriceFeatures& features,
                    std::string_view priceField, const TMinPriceQuery& query);
void MinPricesConditions(TSqlStatement& st, const TMinPriceFeatures& features, std::string_view priceField,
                         const TMinPriceQuery& query);
// The ordering expression that puts the most specific office first, with a
// trailing ","; empty when the office is not used.
std::string CustomsOrder(std::uint8_t kind, std::string_view customsCode, std::string_view alias);
// The statement that reads one price ("MinPriceKG" or "MinPriceDop").
TSqlStatement MinPriceStatement(std::uint8_t kind, const TMinPriceFeatures& features, bool quickFilter,
                                std::string_view priceField, const TMinPriceQuery& query);

// False for no description, or one whose connection exists and is closed;
// a description without connection gets one of its own and connects.
bool EnsurePriceConnection(TRuntime& rt, TConnectInfo* info);
// Throws when the price database cannot be used; brings its MinPrices*
// tables up to the program's structure file when the index of MinPrices is
// missing (not for the declaration database itself; a database opened
// read-only is logged and used as it is).
void PreparePriceDatabase(TRuntime& rt, const TIniFile& settings, TConnectInfo& info);
// The features of the price database, cached per database for the run.
void ProbeMinPriceFeatures(TRuntime& rt, const TIniFile& settings, TConnectInfo& info, TMinPriceFeatures& features);
// The two prices; true when either is above 0. Errors propagate.
bool GetMinPrices(TRuntime& rt, TConnectInfo* info, const TMinPriceQuery& query, double& unitPrice,
                  double& kgPrice, const TIniFile& settings);

// The inputs of one goods item (the declaration database's request).
using TMinPriceItem = ferian::TMinPriceItem;

// Checks the item against the minimum prices (finding 735 per kilogram or
// 736 per extra unit); true when a price was found. Never throws.
bool CheckMinPrice(TRuntime& rt, const TMinPriceItem& item);
// Makes CheckMinPrice the test the declaration database answers with.
void InstallMinPriceCheck(TRuntime& rt);

}  // namespace ferian::db
