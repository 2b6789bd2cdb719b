/*
 * Finds the lowest listed price per kilogram and per unit for an item of goods, and records a
 * finding when the declared value falls below it. CheckMinPrice reads the item's numbers and calls
 * GetMinPrices, which opens the connection, brings the price tables up to date, probes which
 * optional columns hold data, and then runs one statement per price. The probed flags shape the
 * SQL: a filter or join that no row could need is left out. Flags and the prepared database's key
 * live in the runtime's TMinPriceState under the connection's info line, so another database is
 * probed afresh. The connection must exist before the tables are prepared or probed, because both
 * steps dereference it.
 */
#include "db/structure/minprice.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/anyconnection.h"
#include "db/connect/connectinfo.h"
#include "db/connect/decldatabase.h"
#include "db/connect/sqlstatement.h"
#include "db/connect/vorndm.h"
#include "db/structure/adostruct.h"

namespace ferian::db {

namespace {

constexpr const char* kTabs = "\t\t\t\t\t";

// The features of one price database, kept for the run.
struct TMinPriceState {
  // Info line of the database that Features was probed from. Empty means nothing has been probed
  // yet.
  std::string Key;
  TMinPriceFeatures Features;
  // The database whose MinPrices tables need no update: its index was
  // found, or it is opened read-only (asked once per run).
  std::string IndexedKey;
};

std::string Tabs(std::string_view alias) { return alias.empty() ? std::string() : std::string(kTabs); }

// Kinds that limit the result with TOP after SELECT; SQLite gets LIMIT at the end of the statement
// instead.
bool TopKind(std::uint8_t kind) { return kind == dbMsSql || kind == dbAccess; }

// A value of the declaration as a bound text.
TSqlValue Text(std::string_view text) { return TSqlValue::OfText(text); }

}  // namespace

bool IsCustomsNotUsed(std::string_view code) { return AnsiSameText(Trim(code), "NotUsed"); }

// Lists the code itself first, then ever wider parents, made by zeroing the last non-zero place
// and everything after it. For example, 10005020 gives 10005020, 10005000, 10000000, 00000000.
// CustomsOrder relies on this order, from the closest office to the widest.
std::vector<std::string> CustomsCodeChain(std::string_view code) {
  std::string normal(Trim(code));
  // Short codes are padded with zeros on the right, so 10005 becomes 10005000. An empty code
  // becomes all zeros and is then replaced by 10000000, whose chain is 10000000, 00000000.
  if (normal.size() < 8) normal.append(8 - normal.size(), '0');
  if (normal == "00000000") normal = "10000000";
  std::vector<std::string> chain{normal};
  std::string parent = normal;
  // The parents are those of the office code's eight places: a longer text
  // keeps its ninth and later places only in the code itself.
  for (std::size_t pos = std::min<std::size_t>(parent.size(), 8); pos >= 1; --pos) {
    // A place that is already zero would only repeat the previous parent.
    if (parent[pos - 1] == '0') continue;
    for (std::size_t k = pos - 1; k < parent.size(); ++k) parent[k] = '0';
    chain.push_back(parent);
  }
  return chain;
}

// The alias is a suffix of the table names: an empty one gives MP, GC and GT, while "2" gives MP2,
// GC2 and GT2, which keeps a nested select apart from the outer one. Conditions added later may
// name GC or GT only if the matching join was written here.
void MinPricesFrom(TSqlStatement& st, std::string_view alias, bool noCountryGroups, bool noTmGroups) {
  const std::string tabs = Tabs(alias);
  const std::string a(alias);
  // Access requires parentheses around the first join when a second one follows, so they are
  // written only when both group tables are joined.
  const bool both = !noCountryGroups && !noTmGroups;
  st << "\r\n" << tabs << "FROM " << (both ? "(" : "") << "MinPrices AS MP" << a << " ";
  if (!noCountryGroups)
    st << "\r\n" << tabs << "LEFT JOIN MinPricesCountry AS GC" << a << " ON MP" << a << ".CountryKod = GC" << a
       << ".GroupCountryCode";
  if (both) st << ")";
  if (!noTmGroups) st << "\r\n" << tabs << "LEFT JOIN MinPricesTM AS GT" << a << " ON MP" << a << ".TM = GT" << a << ".GroupTM ";
}

void MinPricesWhere(TSqlStatement& st, std::string_view alias, const TMinPriceFeatures& features,
                    std::string_view priceField, const TMinPriceQuery& query) {
  const std::uint8_t kind = st.Kind();
  const std::string line = "\r\n" + Tabs(alias);
  const std::string mp = "MP" + std::string(alias);
  st << line << "WHERE (1=1) ";
  // The price test names plain MP, so a price field may be passed only together with an empty
  // alias. Rows with a zero or null price are dropped here, as they would otherwise sort first as
  // the lowest.
  if (!priceField.empty()) {
    st << "\r\nAND (MP." << priceField << " <> 0) ";
    st << "\r\nAND (MP." << priceField << " is not null) ";
  }
  // A row with an empty or null Regim applies to any direction. When the probe found no null in
  // that column, a plain comparison with the empty text is enough.
  st << line << "AND (" << mp << ".Regim=" << Text(query.Direction);
  if (features.NoNullRegim)
    st << " or " << mp << ".Regim = ''";
  else
    st << " or " << IsNullCompare(kind, mp + ".Regim", "=", "''");
  st << ") ";
  // A row matches when its office is the declared one or any of its parents. "NotUsed" as the
  // customs code switches the filter off.
  if (!features.NoCustoms && !IsCustomsNotUsed(query.CustomsCode)) {
    st << line << "AND ( " << mp << ".CustomKod in (";
    bool first = true;
    for (const std::string& code : CustomsCodeChain(query.CustomsCode)) {
      if (!first) st << ", ";
      st << Text(code);
      first = false;
    }
    st << ")) ";
  }
  // Every prefix of the goods code, from its first character to the whole.
  if (query.GoodsCode.empty()) {
    // Without a goods code only the rows that name no code can match.
    st << line << "AND (" << mp << ".Tnved = '') ";
  } else {
    st << line << "AND (";
    // A row for a whole heading covers the codes beneath it: for 0203 the row's Tnved may be 0,
    // 02, 020 or 0203. The prefixes are compared for equality, one by one.
    for (std::size_t i = 1; i <= query.GoodsCode.size(); ++i) {
      if (i > 1) st << " or ";
      st << mp << ".Tnved = " << Text(std::string_view(query.GoodsCode).substr(0, i));
    }
    st << ")";
  }
  if (!features.NoTnved14 && !query.ExtCode.empty())
    st << line << "AND (" << Text(query.ExtCode) << " = " << IsNullExpr(kind, mp + ".Tnved14", "''") << ") ";
}

void MinPricesConditions(TSqlStatement& st, const TMinPriceFeatures& features, std::string_view priceField,
                         const TMinPriceQuery& query) {
  const std::uint8_t kind = st.Kind();
  const TMinPriceFeatures none;
  MinPricesFrom(st, "", features.NoCountryGroups, features.NoTmGroups);
  MinPricesWhere(st, "", features, priceField, query);
  const auto countries = [&] { st << Text(query.Country2) << ", " << Text(query.Country1); };
  // Selects candidate rows that could take precedence over a general row. Both group tables are
  // joined here whatever the features say, because the conditions added after it name GC2 and GT2.
  // No price field is passed, so a more specific row displaces the general one even when its own
  // price is zero or null.
  const auto subSelect = [&] {
    st << "\r\n                     SELECT * ";
    MinPricesFrom(st, "2", false, false);
    MinPricesWhere(st, "2", none, "", query);
  };
  // The goods' countries are compared whenever a row names a country, not
  // only where country groups exist: a row of one country applies to goods of
  // that country, and a row for any country only when no row names theirs.
  if (!features.NoCountries) {
    // A row's country is the member country when CountryKod names a group, and otherwise
    // CountryKod itself. GC may be named only when its join was written, hence the choice.
    const std::string country =
        features.NoCountryGroups ? std::string("MP.CountryKod") : IsNullExpr(kind, "GC.CountryCode", "MP.CountryKod");
    const std::string mark = IsNull2Expr(kind, "GT2.TM", "MP2.TM", "''");
    st << "\r\nAND ( " << country << " IN (";
    countries();
    // Codes 999 and 99 mark a row for any country. It counts only if no row for the goods' own
    // countries exists whose mark fits or is empty, so a row for the same country but another mark
    // does not displace it.
    st << ") " << "\r\n     OR ( " << country << " IN ('999', '99') " << "\r\n             AND "
       << "\r\n             NOT EXISTS(";
    subSelect();
    st << "\r\n                     AND ( " << IsNullExpr(kind, "GC2.CountryCode", "MP2.CountryKod") << " IN (";
    countries();
    st << ")) " << "\r\n                     AND (" << Text(query.TradeMark) << " LIKE " << mark << " or " << mark
       << " = '')" << "\r\n             ) " << "\r\n     ) " << "\r\n) ";
  }
  // The trade mark likewise, whenever a row names a mark, with mark groups or
  // without: a mark's row applies to goods of that mark, a row without a mark
  // only when no row of the goods' mark exists.
  if (!features.NoTm) {
    const std::string mark =
        features.NoTmGroups ? IsNullExpr(kind, "MP.TM", "''") : IsNull2Expr(kind, "GT.TM", "MP.TM", "''");
    st << "\r\nAND ( (" << Text(query.TradeMark) << " LIKE " << mark << ") " << "\r\n     OR ( " << mark << "='' "
       << "\r\n             AND " << "\r\n             NOT EXISTS(";
    subSelect();
    // A row of the goods' mark displaces the unmarked ones only if it is for one of the goods'
    // countries or for any country; the same mark listed for some other country leaves them valid.
    st << "\r\n                     AND ( " << IsNullExpr(kind, "GC2.CountryCode", "MP2.CountryKod")
       << " IN ('999', '99', ";
    countries();
    st << ")) " << "\r\n                     AND ( " << Text(query.TradeMark) << " LIKE "
       << IsNullExpr(kind, "GT2.TM", "MP2.TM") << ") " << "\r\n             ) " << "\r\n     ) " << "\r\n) ";
  }
}

// Sorts by where the row's office stands in the comma-separated chain, which starts with the
// closest office. In 10005020,10005000,10000000,00000000 the first code stands at character 1 and
// its parent at 10, so the office's own row comes first. The trailing comma lets the caller append
// the price field; with no usable code the result is empty and price alone decides.
std::string CustomsOrder(std::uint8_t kind, std::string_view customsCode, std::string_view alias) {
  if (Trim(customsCode).empty() || IsCustomsNotUsed(customsCode)) return {};
  std::string list;
  for (const std::string& code : CustomsCodeChain(customsCode)) list += (list.empty() ? "" : ",") + code;
  return InStrExpr(kind, "[MP" + std::string(alias) + "].[CustomKod]", QuotedSqlText(list)) + ",";
}

// The first row is the answer: the closest office, then the lowest price within it, or simply the
// lowest price under the quick filter or when no row names an office. Kinds that get neither TOP
// nor LIMIT return all matches, and GetMinPrices reads just the first.
TSqlStatement MinPriceStatement(std::uint8_t kind, const TMinPriceFeatures& features, bool quickFilter,
                                std::string_view priceField, const TMinPriceQuery& query) {
  const std::string field(priceField);
  // GetMinPrices reads the result by this alias, so the names here and there must stay paired.
  const std::string as = field == "MinPriceKG" ? "PriceKG" : "PriceDop";
  TSqlStatement st(kind);
  st << "SELECT " << (TopKind(kind) ? "TOP 1" : "") << " " << field << " as " << as << " ";
  MinPricesConditions(st, features, field, query);
  st << " ORDER BY " << (features.NoCustoms || quickFilter ? std::string() : CustomsOrder(kind, query.CustomsCode, ""))
     << " " << field << " " << (kind == dbSqlite ? "LIMIT 1" : "");
  return st;
}

// Gives false for a null info. A connection that already exists is only asked whether it is open
// and is not reopened; otherwise a new one is created, handed to info to own, and connected.
bool EnsurePriceConnection(TRuntime& rt, TConnectInfo* info) {
  if (!info) return false;
  if (info->Connection) return info->Connection->IsOpen();
  info->AdoptConnection(std::make_unique<TAnyDbConnection>());
  std::string connectionText;
  info->Connect(*info->Connection, 3, connectionText, 0);
  (void)rt;
  return true;
}

void PreparePriceDatabase(TRuntime& rt, const TIniFile& settings, TConnectInfo& info) {
  (void)settings;
  if (!EnsurePriceConnection(rt, &info))
    throw EDbError("Отсутствует подключение к базе. Справочник цен недоступен"_w);
  TDbConnection& connection = *info.Connection;
  // Connect prepares SQLite connections with the system's collations and functions.
  const TDbState* state = rt.FindState<TDbState>();
  const TConnectInfo* defaultInfo = state ? state->DefaultInfo : nullptr;
  // The default database is left alone, whether it is reached through this same info or through
  // another one that points to the same database.
  if (defaultInfo == &info) return;
  if (defaultInfo && defaultInfo->Connection && defaultInfo->Connection->IsOpen() && defaultInfo->SameDatabase(info))
    return;
  // The declaration program's own database is never restructured here: when
  // it holds the price tables, the lookup uses them as that program keeps them.
  if (const TConnectInfo* decl = DeclConnectInfo(rt)) {
    if (decl == &info) return;
    if (decl->Connection && decl->Connection->IsOpen() && decl->SameDatabase(info)) return;
  }
  TMinPriceState& prices = rt.State<TMinPriceState>();
  const std::string key = info.GetInfoLine();
  if (prices.IndexedKey == key) return;
  // The presence of this index stands for an up-to-date structure. The key is remembered only when
  // it is found or the database is read-only, so after an update the next call looks for the index
  // again.
  if (IndexExists(connection, info.DBType, "MINPRICES", "IX_MINPRICES_TNVED")) {
    prices.IndexedKey = key;
    return;
  }
  // A file opened read-only cannot be brought up to date: the lookup runs on
  // its tables as they are (its statements need the columns, not the index).
  if (IsReadOnlyDbKind(info.DBType)) {
    rt.WriteLog("   " + ReadOnlyStructureText(info.DBType) + ". Справочник MinPrices используется как есть"_w);
    prices.IndexedKey = key;
    return;
  }
  UpdateDBStructure(rt, GetMainDbsFile(rt.WorkDir + "ferian"), info, connection, "MinPrices*");
}

void ProbeMinPriceFeatures(TRuntime& rt, const TIniFile& settings, TConnectInfo& info, TMinPriceFeatures& features) {
  TMinPriceState& state = rt.State<TMinPriceState>();
  const std::string key = info.GetInfoLine();
  // An empty key is not taken as a match, so such a database is probed on each call.
  if (!state.Key.empty() && state.Key == key) {
    features = state.Features;
    return;
  }
  const std::uint8_t kind = info.DBType;
  TDbConnection& connection = *info.Connection;
  const bool quick = settings.ReadBool("MinPrices", "QuickFilter", false);
  // One row answers each question.
  const TFirstRowOnly firstRow = FirstRowOnly(kind);
  // True means that no row matches, which is what lets the statement drop the corresponding filter
  // or join.
  const auto empty = [&](const std::string& rest) {
    return IsQueryEmpty(connection, "select " + std::string(firstRow.Top) + rest + std::string(firstRow.Limit));
  };
  TMinPriceFeatures f;
  // Code 10000000 does not count as naming an office: if rows carry only that or nothing, customs
  // filtering and ordering are both skipped.
  f.NoCustoms = empty(" * from MinPrices where " + IsNullCompare(kind, "CustomKod", "<>", "''") +
                      " and CustomKod <> '10000000'");
  f.NoNullRegim = empty(" * from MinPrices where regim is null ");
  f.NoTnved14 = empty(" * from MinPrices where " + IsNullCompare(kind, "tnved14", "<>", "''"));
  f.NoTm = empty(" * from MinPrices where " + IsNullCompare(kind, "TM", "<>", "''"));
  // Depends on NoTm being set just before: with no marks at all, or under the quick filter, the
  // join query is not run and the group table stays out of the statement. NoCountryGroups below
  // works the same way from NoCountries.
  f.NoTmGroups = f.NoTm || quick || empty(" mp.* from MinPrices mp inner join MinPricesTM tm on tm.GroupTM = mp.TM");
  f.NoCountries = empty(" * from MinPrices where " + IsNullCompare(kind, "CountryKod", "<>", "''"));
  f.NoCountryGroups = f.NoCountries || quick ||
                      empty(" mp.* from MinPrices mp inner join MinPricesCountry tm on tm.GroupCountryCode = mp.CountryKod");
  state.Key = key;
  state.Features = f;
  features = f;
}

bool GetMinPrices(TRuntime& rt, TConnectInfo* info, const TMinPriceQuery& query, double& unitPrice,
                  double& kgPrice, const TIniFile& settings) {
  // Cleared first, so the caller sees zeros on every path that returns false.
  unitPrice = kgPrice = 0;
  if (!EnsurePriceConnection(rt, info)) return false;
  PreparePriceDatabase(rt, settings, *info);
  TMinPriceFeatures features;
  ProbeMinPriceFeatures(rt, settings, *info, features);
  const bool quick = settings.ReadBool("MinPrices", "QuickFilter", false);
  // Each price has its own statement, so the two may come from different rows. No row, or text
  // that is not a number, gives 0, which counts as no price.
  const auto price = [&](const char* field, const char* as) {
    TDbRecordSet rows = MinPriceStatement(info->DBType, features, quick, field, query).Query(*info->Connection);
    if (rows.Eof()) return 0.0;
    rows.First();
    return StrToFloatDef(Trim(rows.AsText(as)), 0);
  };
  kgPrice = price("MinPriceKG", "PriceKG");
  unitPrice = price("MinPriceDop", "PriceDop");
  return kgPrice > 0 || unitPrice > 0;
}

namespace {

// A box's value, or the text itself when it names no box.
double NumberOf(TRuntime& rt, const std::string& boxOrValue, bool& fromBox) {
  // The flag tells the caller whether there is a box to attach a finding to; a literal value has
  // none.
  const std::optional<std::string> value = GetPresentFieldValue(rt, boxOrValue);
  fromBox = value.has_value();
  return TextToFloat(fromBox ? *value : boxOrValue);
}

// The lookup settings: the file "tmp.ini" of the current folder when it
// exists (never written), with the declaration program's settings stored in.
const TIniFile& PriceSettingsOf(TRuntime& rt) {
  static TIniFile fallback("");
  TSqlConnections* connections = SqlConnectionsOf(rt);
  if (!connections) return fallback;
  // Built once and then kept by the connections object, so later changes to the declaration
  // program's setup do not reach these settings while it exists.
  if (!connections->PriceSettings) {
    auto settings = std::make_unique<TIniFile>("tmp.ini");
    // Must come before the writes below, which would otherwise go through to the file.
    settings->SetWriteThrough(false);
    const TGTDSetup& setup = rt.GTDSetup;
    settings->WriteString("MinPrices", "EuCountries", setup.EuCountries);
    settings->WriteString("MinPrices", "EuCountriesDig", setup.EuCountriesDig);
    settings->WriteBool("MinPrices", "UseEuPrice", setup.UseEuPrice);
    connections->PriceSettings = std::move(settings);
  }
  return *connections->PriceSettings;
}

}  // namespace

// Returns whether a listed price was found, not whether the declared value passed; a value that is
// too low is reported through AddError and still gives true.
bool CheckMinPrice(TRuntime& rt, const TMinPriceItem& item) {
  bool ignored = false;
  const double mass = NumberOf(rt, item.NetMass, ignored);
  const double quantity = NumberOf(rt, item.Quantity, ignored);
  bool valueBox = false;
  bool statBox = false;
  const double customsValue = NumberOf(rt, item.CustomsValue, valueBox);
  const double statValue = NumberOf(rt, item.StatValue, statBox);
  const TIniFile& settings = PriceSettingsOf(rt);

  bool found = false;
  double unitPrice = 0;
  double kgPrice = 0;
  if (rt.GTDSetup.UseMinPrices) {
    rt.WriteLog(LogNowText(rt) + " Обработка справочника MinPrices"_w);
    try {
      TSqlConnections* connections = SqlConnectionsOf(rt);
      TMinPriceQuery query{item.Direction, item.GoodsCode,  item.ExtCode, item.CustomsCode,
                           "",             item.Country1,   item.Country2};
      found = GetMinPrices(rt, connections ? connections->PriceConnection : nullptr, query, unitPrice, kgPrice,
                           settings);
    } catch (const std::exception& e) {
      found = false;
      rt.WriteLog("   " + std::string(e.what()));
    }
    rt.WriteLog(LogNowText(rt) + " Обработка справочника MinPrices завершена"_w);
  }
  if (!found) return false;

  const TRoundMode mode = RoundModeFromSetting(rt.GTDSetup.RoundMethod);
  const double rate = item.UsdRate;
  double dollars = 0;
  // Listed prices are in dollars. Without a usable customs value or rate the statistical value is
  // taken as the dollar amount, and clearing valueBox makes the finding go to that box.
  if (customsValue <= 0.01 || rate <= 0.01) {
    dollars = statValue;
    valueBox = false;
  } else {
    dollars = RoundValue(mode, 2, customsValue / rate);
  }
  // Reports against the customs value box if it was the source, otherwise against the statistical
  // value box, and stays silent if neither came from a box. The required amount is converted by
  // the rate only for the customs value.
  const auto record = [&](int code, double amount, double price, const char* unit) {
    if (!valueBox && !statBox) return;
    rt.CheckState.ObjectText = FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Keep, price) + unit;
    const std::string box = valueBox ? item.CustomsValue : item.StatValue;
    const double required = valueBox ? amount * price * rate : amount * price;
    AddError(rt, box, code, FormatRounded(2, mode, TTrailingZeros::Keep, required));
  };
  // For example, a customs value of 9000 at rate 90 is 100 dollars; with a mass of 50 that is 2
  // per kilogram. Against a listed 3 this gives finding 735 with a required value of 50 * 3 * 90 =
  // 13500. The unit price is compared only if the kilogram check raised nothing, so an item gets
  // at most one finding.
  if (mass > 0.000001 && dollars > 0.01 && dollars / mass < kgPrice) {
    record(735, mass, kgPrice, "$/кг"_w);
  } else if (quantity > 0.000001 && dollars > 0.01 && dollars / quantity < unitPrice) {
    record(736, quantity, unitPrice, "$ за ед."_w);
  }
  return true;
}

void InstallMinPriceCheck(TRuntime& rt) { rt.Service<TMinPriceService>().Check = CheckMinPrice; }

}  // namespace ferian::db
