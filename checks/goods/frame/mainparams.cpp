/*
 * Derives the values that describe a declaration as a whole and stores them in TGtdInfo.
 * SetMainParametersGTD runs its steps in a fixed order because later ones read earlier results:
 * date and procedure feed the countries and carriage, and the currency rates feed the contract.
 * SetFeePreferenceGTD works from the finished totals and rates, so it has to run afterwards. The
 * field helpers move a table to a record and leave it there, so each step places its tables
 * itself.
 */
#include "checks/goods/frame/mainparams.h"

#include <algorithm>
#include <string>
#include <vector>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/gtdmarks.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/numbers/chartests.h"
#include "checklib/goods/pricelimits.h"
#include "checks/goods/frame/contract.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/refs/currency.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// A box of a table's current record as the boxes read it, its box value in
// capitals; empty for a field the table lacks, no current record or no table.
std::string FieldOf(TDBFFile* table, std::string_view field) {
  return table ? GetRowFieldValue(*table, field) : std::string();
}

// A code of a table's current record, trimmed.
std::string CodeOf(TDBFFile* table, std::string_view field) { return Trim(FieldOf(table, field)); }

// A field of a table's record n; the record stays current.
std::string FieldOfRecord(TDBFFile* table, int recNo, std::string_view field) {
  // A failed move gives the same empty text as a blank field, so callers cannot tell the two
  // apart.
  if (!table || !table->GoToRecord(recNo)) return {};
  return FieldOf(table, field);
}

// A code of a table's record n, as the boxes read it; the record stays current.
std::string CodeOfRecord(TDBFFile* table, int recNo, std::string_view field) {
  return Trim(FieldOfRecord(table, recNo, field));
}

std::string YesNo(bool value) { return value ? "Да"_w : "Нет"_w; }

// A number as the log writes it (at most 15 significant digits).

// A row of the transport table for a box exists.
bool HasTransportRow(TRuntime& rt, TGtdUnit& unit, std::string_view box) { return !IsBoxEmptyGTD(rt, unit, box, 0); }

// The transport kind of box 25 or 26 as every box reads it; none given: that
// of box 25, else of box 26, whatever the order of the rows.
std::string TransportKind(TGtdUnit& unit, std::string_view box) {
  return GetTransportKinds(unit.Table(TGtdTable::Trans), box);
}

// A box-44 row (any goods item) whose document code is in the list.
bool HasDoc44(TGtdUnit& unit, std::string_view codes) {
  TDBFFile* docs = unit.Table(TGtdTable::TechD);
  // The last argument is true here, where the value is a list of codes; the lookups of a single
  // value in this code pass false.
  return docs && docs->RecordCount() > 0 && docs->LocateValue("G441", codes, true);
}

std::string TodayText(const TRuntime& rt) { return DateToDisplayText(rt.clock.Today()); }

// Steps 2 to 4: direction, procedure, date and list declaring.
void SetDeclarationKind(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  TDBFFile* header = unit.Table(TGtdTable::Header);
  info.Direction = DeclDirectionOf(FieldOf(header, "G011"));
  info.Procedure = Trim(FieldOf(header, "G0121"));
  // An empty procedure gets a default by direction, 10 for "ЭК" and 40 otherwise, so the rules
  // below always have a code to compare.
  if (info.Procedure.empty()) info.Procedure = info.Direction == "ЭК"_w ? "10" : "40";
  info.DeclType = CodeOf(header, "G07");
  info.FormKind = CodeOf(header, "G0131");
  rt.WriteLog("   Тип ДТ "_w + info.Direction + " " + info.Procedure + " " + info.DeclType + " " + info.FormKind);

  // The first usable date wins: today when SiblingPresent is set, then G072, then G542, then today
  // again. DeclDate therefore gets a value in every case, and later steps use it without a test.
  const std::string declDate = FieldOf(header, "G072");
  const std::string fillDate = FieldOf(header, "G542");
  if (rt.SiblingPresent)
    info.DeclDate = TodayText(rt);
  else if (IsValidDateText(declDate))
    info.DeclDate = declDate;
  else if (IsValidDateText(fillDate))
    info.DeclDate = fillDate;
  else
    info.DeclDate = TodayText(rt);
  rt.WriteLog("   Дата ДТ "_w + info.DeclDate);

  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  // Two records are the least that make sense for a list, because SetTotals treats record 1 as the
  // summary of the others.
  info.ListDeclaring = goods && goods->RecordCount() >= 2 && Trim(FieldOfRecord(goods, 1, "G330")) == "1";
  rt.CheckState.GoodsAsList = info.ListDeclaring;
  rt.WriteLog("   Декларирование списком: "_w + YesNo(info.ListDeclaring));
}

// Steps 5 to 7: features and previous procedure of box 37, previous documents.
void SetProcedureDetails(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  TDBFFile* header = unit.Table(TGtdTable::Header);
  std::string features = "000";
  std::string prevProcedure = "00";
  if (goods && goods->RecordCount() > 0) {
    // Only the first goods item is read, by character position: "4078112" gives previous procedure
    // "78" and features "112". Features need exactly 7 characters, the previous procedure only 4;
    // otherwise the zero defaults stand.
    const std::string box37 = FieldOfRecord(goods, 1, "G37");
    features = box37.size() == 7 ? box37.substr(4, 3) : std::string("000");
    prevProcedure = box37.size() >= 4 ? box37.substr(2, 2) : std::string("00");
  }
  info.Features = features;
  // Neutral codes are folded into "00", so the steps below have one value for "no previous
  // procedure". Under procedure 40, a previous 10 becomes "00".
  info.PrevProcedure = IsNeutralPrevProcedure(info.Procedure, prevProcedure) ? std::string("00") : prevProcedure;
  // The order of these three lines matters. Features "010" and procedure "00" each bring about the
  // other, and both drop the previous procedure: "4078010" ends as procedure "00", features "010",
  // previous "00".
  if (info.Features == "010") info.Procedure = "00";
  if (info.Procedure == "00") info.Features = "010";
  if (info.Features == "010") info.PrevProcedure = "00";

  TDBFFile* prevDocs = unit.Table(TGtdTable::PredD);
  info.DeclPrevDocDate.clear();
  info.PrevDocDatesDiffer = false;
  if (prevDocs && prevDocs->RecordCount() > 0 && prevDocs->LocateValue("G32", "1", false)) {
    // The date comes from the found box 40 row of goods item 1; an invalid text leaves it empty.
    const std::string date = FieldOf(prevDocs, "G40_2");
    if (IsValidDateText(date)) info.DeclPrevDocDate = date;
  }
  // For this type all box 40 rows must carry one date. The first row that differs empties the date
  // and sets the flag, and SetCurrencyAndRates then falls back to another date. If the date was
  // already empty, a row holding one counts as a difference too.
  if (prevDocs && info.DeclType == "ВДТ"_w) {
    for (int recNo = 1; recNo <= prevDocs->RecordCount(); ++recNo) {
      if (FieldOfRecord(prevDocs, recNo, "G40_2") == info.DeclPrevDocDate) continue;
      info.DeclPrevDocDate.clear();
      info.PrevDocDatesDiffer = true;
      break;
    }
  }

  // Compared with the raw header field, so the line is also written when an empty procedure was
  // given its default.
  if (info.Procedure != Trim(FieldOf(header, "G0121")))
    rt.WriteLog("   ВНИМАНИЕ!!!! Тип ДТ изменен на "_w + info.Direction + " " + info.Procedure + " " + info.DeclType +
                " " + info.FormKind);
  rt.WriteLog("   Предш. режим: "_w + info.PrevProcedure);
  rt.WriteLog("   Особенности декларирования: "_w + info.Features);
}

// Step 8: delivery in separate components.
void SetComponentsDelivery(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  // Either sign is enough: a declaration type from the list, or at least one row in one of the two
  // component tables.
  info.ComponentsDelivery = InExactListGTD(info.DeclType, "ЗПК,ППК,ОКТ,ПКТ,ЗКТ,ЗПЗ"_w) ||
                            unit.RecordCount(TGtdTable::Kmp) > 0 || unit.RecordCount(TGtdTable::KmpK) > 0;
  if (info.ComponentsDelivery) rt.WriteLog("   Поставка в виде отдельных компонентов!"_w);
  // A narrower list than the one above: the other component types mean a delivery that still goes
  // on.
  info.LastComponent = info.ComponentsDelivery && InExactListGTD(info.DeclType, "ЗПК,ППК,ЗПЗ"_w);
  if (info.LastComponent) rt.WriteLog("   Поставка последнего компонента товара/итоговая ДТ"_w);
}

// Step 9: the common origin of the goods.
void SetOriginCountry(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  // In these cases every item counts as Russian and G34 is not read. The test needs Features and
  // PrevProcedure, so SetProcedureDetails must have run.
  const bool ownGoods = (info.Direction == "ИМ"_w && info.Features == "009") ||
                        (info.PrevProcedure == "78" && InExactListGTD(info.Features, "112,113,114,115"));
  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  auto originOf = [&](int recNo) { return ownGoods ? std::string("RU") : CodeOfRecord(goods, recNo, "G34"); };
  const int count = goods ? goods->RecordCount() : 0;
  std::string origin = count > 0 ? originOf(1) : std::string();
  bool various = false;
  // A blank code agrees with any other, and the first filled code becomes the one to compare with.
  // Codes "", "DE", "" give a common DE, while "DE", "", "FR" are various.
  for (int recNo = 2; recNo <= count && !various; ++recNo) {
    std::string other = originOf(recNo);
    if (origin.empty()) origin = other;
    if (other.empty()) other = origin;
    various = other != origin;
  }
  if (various) {
    // An empty OriginCountry stands for mixed origin. Goods without any code get "00" or "RU"
    // below, which keeps the two cases apart.
    info.OriginCountry.clear();
    rt.WriteLog("   Код страны происхождения: Разные"_w);
    return;
  }
  if (origin.empty()) origin = info.Direction == "ИМ"_w ? "00" : "RU";
  info.OriginCountry = origin;
  rt.WriteLog("   Код страны происхождения: "_w + origin);
}

// Steps 10 to 12: countries, international carriage, transit from or to the border.
void SetCountries(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  TDBFFile* header = unit.Table(TGtdTable::Header);
  GetCountryInfo(rt, header, "G11", info.DeclDate, info.TradingCountry);
  rt.WriteLog("   Код торгующей страны: "_w + info.TradingCountry.Code);
  // The field depends on the direction: G17A for "ЭК", G15A otherwise.
  GetCountryInfo(rt, header, info.Direction == "ЭК"_w ? "G17A" : "G15A", info.DeclDate, info.DispatchCountry);
  // Copies the whole country record, so the trading country has to be read first.
  if (info.PrevProcedure == "70" && info.DispatchCountry.Code.empty()) info.DispatchCountry = info.TradingCountry;
  rt.WriteLog("   Код страны отправления/назначения: "_w + info.DispatchCountry.Code);
}

// SetProcedureDetails has already folded neutral codes into "00", so a declaration without a
// significant previous procedure gets true from the first rule.
bool InternationalCarriageOf(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info) {
  const std::string& proc = info.Procedure;
  const std::string& prev = info.PrevProcedure;
  // The rules apply in the order written; the first that applies decides.
  if (IsNeutralPrevProcedure(proc, prev)) return true;
  // For this direction a previous procedure outside the four listed means carriage. Of those four,
  // only 10 under 10 does.
  if (info.Direction == "ЭК"_w) {
    if (!InExactListGTD(prev, "10,21,23,31")) return true;
    return proc == "10" && prev == "10";
  }
  // From here on the direction is not "ЭК". The branches overlap in places, so moving one changes
  // which rule decides.
  bool carriage = false;
  if (InExactListGTD(prev, "40,53,60,70,80,91,93,94")) {
    carriage = false;
  } else if (InExactListGTD(proc, "40,60") && InExactListGTD(prev, "77,78")) {
    carriage = false;
  } else if (InExactListGTD(prev, "10,23,31")) {
    carriage = true;
  } else if ((proc == "21" && prev == "21") || (proc == "52" && prev == "52")) {
    carriage = true;
  } else {
    // Empty as the box gate counts it: a blank number reads as 0 and holds
    // nothing, so a blank G210 is no carriage.
    TDBFFile* header = unit.Table(TGtdTable::Header);
    const auto empty = [header](std::string_view field) { return !header || !FieldHoldsDataGTD(*header, field); };
    // This last rule goes by the filled boxes: data in one of the four fields, or a transport row
    // for box 21, is enough for carriage. A missing header counts as four empty fields.
    const bool noBoxes = empty("G15") && empty("G15A") && empty("G210") && empty("G212");
    carriage = !(noBoxes && !HasTransportRow(rt, unit, "21"));
  }
  // The first list above answers false for a previous procedure 40; this exception turns 40 under
  // 40 back to true.
  return carriage || (proc == "40" && prev == "40");
}

// An office code of 8 characters other than "00000000"; else empty.
std::string OfficeCode(std::string code) {
  code = Trim(code);
  return code.size() == 8 && code != "00000000" ? code : std::string();
}

// Judges transit from the documents and transport kinds, for the cases where BorderTransitOf
// cannot settle it by office codes.
bool TransitRule(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info) {
  // For this direction the box 18 row alone decides; documents and kinds are not looked at.
  if (info.Direction == "ЭК"_w) return HasTransportRow(rt, unit, "18");
  if (HasDoc44(unit, "02024,09013")) return true;
  std::string border = TransportKind(unit, "25");
  const std::string inland = TransportKind(unit, "26");
  // A border kind of 30 against an inland 31 or 32 is treated as the same kind: 30 and 31 become
  // 31 and 31, and the comparison below finds no transit. A missing border kind also takes the
  // inland one.
  if ((border == "30" && InExactListGTD(inland, "31,32")) || border.empty()) border = inland;
  if (inland.empty() && !HasTransportRow(rt, unit, "18")) return false;
  if (!border.empty() && !inland.empty()) return border != inland;
  // The inland kind is empty here, since an empty border kind was replaced by it above. The border
  // kind decides alone: 30 means transit, 40 does not.
  return !InExactListGTD(border, "10,40,50,71,72");
}

bool BorderTransitOf(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info) {
  // Reads a result of the same step, so InternationalCarriage must be stored before this function
  // is called.
  if (!info.InternationalCarriage) return false;
  TDBFFile* header = unit.Table(TGtdTable::Header);
  TDBFFile* trans = unit.Table(TGtdTable::Trans);
  std::string border;
  if (trans && trans->RecordCount() > 0 && trans->LocateValue("NGR", "29", false))
    border = OfficeCode(FieldOf(trans, "G29"));
  std::string location = OfficeCode(FieldOf(header, "G3012"));
  if (location.empty()) {
    const std::string place = Trim(FieldOf(header, "G301"));
    long long number = 0;
    // A place such as "12345/6" gives the office "12345000". It has no finer detail, so the border
    // code is cut to its first five characters as well; otherwise two codes of the same office
    // could not be equal.
    if (place.size() >= 7 && place[5] == '/' && TryStrToInt(place.substr(0, 5), number)) {
      location = place.substr(0, 5) + "000";
      if (!border.empty()) border = border.substr(0, 5) + "000";
    }
  }
  // Without both codes there is nothing to compare, and the transport data decide.
  if (border.empty() || location.empty()) return TransitRule(rt, unit, info);
  if (border == location) return false;
  // Differing codes prove transit only when their first five characters differ, the location does
  // not begin with 10009 and the transport kind is not in the list. Other pairs go on to
  // TransitRule.
  const std::string kinds = TransportKind(unit, "");
  if (border.substr(0, 5) != location.substr(0, 5) && location.compare(0, 5, "10009") != 0 &&
      !InExactListGTD(kinds, "10,40,50,71,72"))
    return true;
  return TransitRule(rt, unit, info);
}

void SetCarriage(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  info.InternationalCarriage = InternationalCarriageOf(rt, unit, info);
  rt.WriteLog("   Производилась (будет призводиться) международная перевозка: "_w +
              YesNo(info.InternationalCarriage));
  // Must follow the line that stores InternationalCarriage, because BorderTransitOf returns false
  // at once without it.
  info.BorderTransit = BorderTransitOf(rt, unit, info);
  rt.WriteLog("   Наличие транзита от/до границы: "_w + YesNo(info.BorderTransit));
}

// A code kept when the reference holds it or cannot be read; else the default.
std::string CodeInReference(TRuntime& rt, std::string_view reference, const std::string& code, const char* fallback) {
  const std::string found = GetRefFieldValue(rt, reference, {"Code"}, {LiteralKey(code)}, "Code");
  // An unreadable reference says nothing about the code, so the code stays. RefMissing is read
  // directly after the lookup, before another one can change it.
  if (!found.empty() || rt.CheckState.RefInfo.RefMissing) return code;
  return fallback;
}

// Step 13: the deal, the paid contract and the authorised economic operator.
void SetDeal(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  TDBFFile* header = unit.Table(TGtdTable::Header);
  info.DealFeature = CodeInReference(rt, "OS_Deal.dbf", Trim(FieldOf(header, "G28212")), "00");
  info.DealNature = CodeInReference(rt, "F_Deal.dbf", Trim(FieldOf(header, "G28221")), "010");
  rt.CheckState.CurrentTable = header;
  rt.WriteLog("   Характер сделки: "_w + info.DealNature + ", " + info.DealFeature);
  // Either side is enough. Deal nature 010, the default above, counts as a paid contract even
  // without a document, whereas 060 needs a box 44 row of one of the two codes.
  info.PaidContract = HasDoc44(unit, "03011,03012") ||
                      !ListMatch(info.DealNature, "05?,060", BlankCommaSemicolon());
  rt.WriteLog("   Наличие возмездного договора в 44-й гр.: "_w + YesNo(info.PaidContract));
  // A filled AEONUM or a box 44 document 09011 each makes the declarant an operator.
  info.AeoDeclarant = !Trim(FieldOf(header, "AEONUM")).empty() || HasDoc44(unit, "09011");
}

// Step 14: the delivery terms of the header and of the terms rows.
void SetDeliveryTerms(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  info.DeliveryTerms = CodeOf(unit.Table(TGtdTable::Header), "G202");
  // The header's terms are the starting value, used when the terms table is missing or has no
  // rows.
  info.DeliveryTermsCode = info.DeliveryTerms;
  rt.WriteLog("   Условия поставки из DbrHead: "_w + info.DeliveryTerms);
  if (TDBFFile* terms = unit.Table(TGtdTable::Terms)) {
    rt.WriteLog("   Записей в DBRTERMS: "_w + IntToStr(terms->RecordCount()));
    std::string first[3];
    std::string commonCode;
    bool codesDiffer = false;
    bool differ = false;
    static constexpr const char* kFields[3] = {"TERMS", "TERMSPOINT", "TERMSPASS"};
    for (int recNo = 1; recNo <= terms->RecordCount(); ++recNo) {
      if (!terms->GoToRecord(recNo)) continue;
      std::string values[3];
      // The terms code, the place and the pass as the boxes read them, in capitals.
      for (int f = 0; f < 3; ++f) values[f] = f == 0 ? CodeOf(terms, kFields[f]) : FieldOf(terms, kFields[f]);
      rt.WriteLog("   Запись "_w + IntToStr(recNo) + ": " + values[0] + " " + values[1] + " " + values[2]);
      if (recNo == 1) {
        for (int f = 0; f < 3; ++f) first[f] = values[f];
        commonCode = values[0];
        continue;
      }
      // A strict comparison in which a blank code differs from a filled one, unlike the loop
      // below. Its result is used only when differ is set.
      if (commonCode != values[0]) codesDiffer = true;
      // Blanks agree with everything, column by column. Places "", "MINSK" and "" count as one
      // place, and only another filled value makes the rows differ.
      for (int f = 0; f < 3; ++f) {
        if (values[f].empty()) values[f] = first[f];
        if (first[f].empty()) first[f] = values[f];
        if (values[f] != first[f]) differ = true;
      }
      if (differ) break;
    }
    if (differ) {
      // The common code needs every row, also those after the first difference.
      for (int recNo = 2; recNo <= terms->RecordCount() && !codesDiffer; ++recNo)
        codesDiffer = CodeOfRecord(terms, recNo, "TERMS") != commonCode;
      // DeliveryTerms only says that the rows are mixed. DeliveryTermsCode still gives the shared
      // code when they differ just in place or pass, and "---" when the codes themselves differ.
      info.DeliveryTerms = "РАЗНЫЕ"_w;
      info.DeliveryTermsCode = codesDiffer ? std::string("---") : commonCode;
    } else if (!first[0].empty()) {
      info.DeliveryTerms = first[0];
    }
  }
  rt.WriteLog("   Условия поставки: "_w + info.DeliveryTerms);
  rt.WriteLog("   Код условий поставки: "_w + info.DeliveryTermsCode);
}

TDBFFile* LinkedTable(TCheckDoc* dts, std::string_view name) {
  // Null when there is no value declaration, no table set or no such table, so callers need a
  // single test.
  return dts && dts->Tables ? dts->Tables->FindTable(name) : nullptr;
}

// A rate read from ball.chk; 0 when missing or no number.
double BallRate(const TIniFile& ball, std::string_view key) {
  // Zero means "no rate given" to the caller, which then leaves its own rate alone.
  return TextToFloat(ball.ReadString("GTD", key, "0"));
}

std::string RateText(double rate) { return FormatRounded(4, TRoundMode::HalfUp, TTrailingZeros::Strip, rate); }

// The rate of a currency on the date, else on the date of the current rates.
void ReferenceRate(TRuntime& rt, const std::string& currency, const std::string& date, double& rate, int& units,
                   std::string& rateDate) {
  rateDate = date;
  GetCurrencyRate(rt, currency, date, rate, 0, units);
  // A zero rate is taken as none found. The second try uses the date that Currency.dbf holds for
  // the currency, and rateDate tells the caller which date was used in the end.
  if (rate == 0) {
    rateDate = GetRefFieldValue(rt, "Currency.dbf", {"Vnm"}, {LiteralKey(currency)}, "Date");
    GetCurrencyRate(rt, currency, rateDate, rate, 0, units);
  }
  // When both tries fail, 1 for 1 unit is stored, so later products and divisions stay defined.
  if (rate == 0) rate = 1;
  if (units == 0) units = 1;
}

// Step 15: the invoice currency and the rates of the declaration.
void SetCurrencyAndRates(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  if (rt.log.IsOn())
    rt.WriteLog(LogNowText(rt) + " Получение данных из контракта о валюте и суммах и установка курсах валют"_w);
  TDBFFile* header = unit.Table(TGtdTable::Header);
  std::string currency = CodeOf(header, "G221");
  // Sources in order: the header, the first goods row of the linked value declaration, then RUB.
  if (currency.empty()) {
    TDBFFile* values = LinkedTable(FindLinkedDts(unit.Doc, 0, kDtsOrderFirst), "sbrsstc.dbf");
    if (values && values->RecordCount() > 0) currency = CodeOfRecord(values, 1, "D11_KODV");
  }
  if (currency.empty()) currency = "RUB";
  const std::string numeric = GetRefFieldValue(rt, "Currency.dbf", {"Vnm"}, {LiteralKey(currency)}, "Code");
  // A letter code the reference does not give a number for is replaced by RUB and 643 together, so
  // that the code and the number never name different currencies.
  if (numeric.empty()) {
    currency = "RUB";
    info.CurrencyNumCode = "643";
  } else {
    info.CurrencyNumCode = numeric;
  }
  info.CurrencyCode = currency;

  // The rate date is normally the declaration date. Type "НВТ" takes a valid G230 instead, and
  // type "ВДТ" the previous document's date, which is empty when the box 40 rows disagree.
  const std::string taxDate = FieldOf(header, "G230");
  info.RateDate = info.DeclType == "НВТ"_w && IsValidDateText(taxDate) ? taxDate : info.DeclDate;
  if (info.DeclType == "ВДТ"_w && IsValidDateText(info.DeclPrevDocDate)) info.RateDate = info.DeclPrevDocDate;

  if (currency == "RUB") {
    info.CurrencyRate = info.RefCurrencyRate = 1;
    info.CurrencyUnits = info.RefCurrencyUnits = 1;
    info.RefRateDate = info.RateDate;
  } else {
    // The header rate and the reference rate fill in for each other. Header 0 with reference 92.5
    // gives 92.5 for both; reference 0 with header 90 gives 90 for both; with neither, both become
    // 1. When both exist they stay separate.
    info.CurrencyRate = TextToFloat(FieldOf(header, "G23"));
    int units = 1;
    GetCurrencyRate(rt, currency, info.RateDate, info.RefCurrencyRate, 0, units);
    // At least 1, because the units serve as a divisor.
    info.CurrencyUnits = info.RefCurrencyUnits = std::max(units, 1);
    if (info.RefCurrencyRate > 0) {
      info.RefRateDate = info.RateDate;
      if (info.CurrencyRate == 0) info.CurrencyRate = info.RefCurrencyRate;
    } else if (info.CurrencyRate > 0) {
      info.RefCurrencyRate = info.CurrencyRate;
      info.RefRateDate = info.RateDate;
    } else {
      info.CurrencyRate = info.RefCurrencyRate = 1;
      info.CurrencyUnits = info.RefCurrencyUnits = 1;
      info.RefRateDate = info.RateDate;
    }
  }

  // A declaration in dollars uses its own rate, which may come from the header, so the dollar rate
  // and the invoice rate agree. Euro is handled alike below.
  if (currency == "USD") {
    info.UsdRate = info.CurrencyRate, info.UsdUnits = info.CurrencyUnits, info.UsdRateDate = info.RefRateDate;
  } else {
    ReferenceRate(rt, "USD", info.RateDate, info.UsdRate, info.UsdUnits, info.UsdRateDate);
  }
  if (currency == "EUR") {
    info.EurRate = info.CurrencyRate, info.EurUnits = info.CurrencyUnits, info.EurRateDate = info.RefRateDate;
  } else {
    ReferenceRate(rt, "EUR", info.RateDate, info.EurRate, info.EurUnits, info.EurRateDate);
  }

  const std::string ballPath = rt.ParvekDir.empty() ? std::string() : ResolvePathCase(rt.ParvekDir + "ball.chk");
  // These rates come last so that they replace whatever the header and the reference gave. A
  // missing or zero key changes nothing, and units and rate dates stay as they were.
  if (rt.SiblingPresent && !ballPath.empty() && FileExists(ballPath)) {
    const TIniFile ball(ballPath);
    // Does not reach UsdRate or EurRate, which were copied earlier; a declaration in dollars or
    // euro needs its own key for that.
    if (const double rate = BallRate(ball, "ValKurs"); rate != 0) info.CurrencyRate = info.RefCurrencyRate = rate;
    if (const double rate = BallRate(ball, "UsdKurs"); rate != 0) info.UsdRate = rate;
    if (const double rate = BallRate(ball, "EurKurs"); rate != 0) info.EurRate = rate;
  }
  // Made after the replacements above, so the texts show the final rates.
  rt.CheckState.UsdText = RateText(info.UsdRate);
  rt.CheckState.EurText = RateText(info.EurRate);
  SetVatRateText(rt, info.DeclType == "НВТ"_w ? info.RateDate : info.DeclDate);
}

// Step 16: the totals of the goods.
void SetTotals(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  TDBFFile* header = unit.Table(TGtdTable::Header);
  const TRoundMode mode = static_cast<TRoundMode>(rt.GTDSetup.RoundMethod);
  auto total = [&](const char* field, int decimals) {
    // A missing goods table or a field that is not numeric totals 0, which the fallbacks below
    // rely on.
    if (!goods || goods->GetFieldType(field) != 'N') return 0.0;
    double sum = RoundValue(mode, decimals, goods->SumFieldWhere({}, {}, true, field));
    // The first item of a list is the list's summary: it leaves a total it is not equal to.
    if (info.ListDeclaring) {
      // With a summary of 100 and items of 60 and 40, the sum of 200 less 100 gives 100. When only
      // the summary is filled, the sum equals it and is kept; subtracting would give 0.
      const double first = RoundValue(mode, decimals, TextToFloat(FieldOfRecord(goods, 1, field)));
      if (first != sum) sum = RoundValue(mode, decimals, sum - first);
    }
    return sum;
  };
  info.InvoiceTotal = total("G42", 4);
  // The header amount steps in only for list declaring; other declarations keep a zero invoice
  // total.
  if (info.InvoiceTotal == 0 && info.ListDeclaring) info.InvoiceTotal = TextToFloat(FieldOf(header, "G222"));
  info.CustomsValueTotal = total("G45", 4);
  // Unlike the invoice total, this falls back to the header for every declaration, list or not.
  if (info.CustomsValueTotal == 0) info.CustomsValueTotal = TextToFloat(FieldOf(header, "G12"));
  info.StatValueTotal = total("G46", 4);
  info.GrossMassTotal = total("G35", 6);
  info.NetMassTotal = total("G38", 6);
  // One item whose customs value rounds to 0 at four decimals sets the flag, and the summary
  // record of a list is tested too. Without goods the flag stays false.
  info.ZeroValueGoods = false;
  for (int recNo = 1; goods && recNo <= goods->RecordCount() && !info.ZeroValueGoods; ++recNo)
    info.ZeroValueGoods = RoundValue(mode, 4, TextToFloat(FieldOfRecord(goods, recNo, "G45"))) == 0;
}


// Step 17: the contract of box 44 and the rates on its amount date.
void SetContractData(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  // Everything is reset first, because the sources below may supply only some of these fields. The
  // rate units start at 1, not 0, since they divide.
  info.ContractDate.clear();
  info.ContractTerm.clear();
  info.ContractNumber.clear();
  info.ContractAmount = info.ContractAmountRub = info.UsedContractAmount = 0;
  info.ContractCurrency.clear();
  info.ContractCurrencyNum.clear();
  info.ContractRate = info.ContractUsdRate = 0;
  info.ContractRateUnits = 1;
  info.AmountChangeDate.clear();

  TDBFFile* docs = unit.Table(TGtdTable::TechD);
  // Only code 03011 is looked for, while PaidContract also accepts 03012, so a paid contract may
  // have no date here.
  if (docs && docs->RecordCount() > 0 && docs->LocateValue("G441", "03011", false)) {
    const std::string date = FieldOf(docs, "G443");
    // The amount date begins as the contract date.
    if (IsValidDateText(date)) info.ContractDate = info.AmountChangeDate = date;
    // The electronic contract and its specifications (when the declaration
    // program's database serves them) refine the contract's data.
    ReadElectronicContractGTD(rt, unit, info);
  }

  // Tested after the electronic contract has been read, so the declaration's currency is only a
  // fallback. Code and number are copied as a pair.
  if (info.ContractCurrency.empty()) {
    info.ContractCurrency = info.CurrencyCode;
    info.ContractCurrencyNum = info.CurrencyNumCode;
  }
  if (info.AmountChangeDate.empty()) info.AmountChangeDate = info.DeclDate;
  // Only the lookup date is shifted; AmountChangeDate keeps its own value.
  const std::string rateDate = SkipBackRestDays(rt, info.AmountChangeDate);
  // Rubles need no lookup, and either form of the code is enough to recognise them.
  if (info.ContractCurrencyNum == "643" || info.ContractCurrency == "RUB") {
    info.ContractRate = 1;
    info.ContractRateUnits = 1;
  } else {
    int units = 1;
    GetCurrencyRate(rt, info.ContractCurrency, rateDate, info.ContractRate, 0, units);
    info.ContractRateUnits = std::max(units, 1);
    if (info.ContractRate < 0.0001) {
      info.ContractRate = info.CurrencyRate;
      info.ContractRateUnits = std::max(info.CurrencyUnits, 1);
    }
  }
  int usdUnits = 1;
  GetCurrencyRate(rt, "USD", rateDate, info.ContractUsdRate, 0, usdUnits);
  // A rate below 0.0001 counts as not found, and the declaration's dollar rate takes its place.
  if (info.ContractUsdRate < 0.0001) info.ContractUsdRate = info.UsdRate;
  // The rate applies to a number of units: an amount of 1000 at 60 per 10 units gives 6000 rubles.
  info.ContractAmountRub = info.ContractAmount * info.ContractRate / std::max(info.ContractRateUnits, 1);

  rt.WriteLog("   Дата контракта: "_w + info.ContractDate);
  rt.WriteLog("   Дата изменения суммы контракта: "_w + info.AmountChangeDate);
  rt.WriteLog("   Сумма контракта: "_w + FloatToText(info.ContractAmount));
  rt.WriteLog("   Валюта контракта : "_w + info.ContractCurrency);
  rt.WriteLog("   Курс валюты на дату контракта : "_w + FloatToText(info.ContractRate));
  rt.WriteLog("   Курс доллара на дату контракта : "_w + FloatToText(info.ContractUsdRate));
  // Used for the log only; the test avoids dividing by zero.
  const double inUsd = info.ContractUsdRate > 0 ? info.ContractAmountRub / info.ContractUsdRate : 0;
  rt.WriteLog("   Сумма контракта руб/usd: "_w + FloatToText(info.ContractAmountRub) + "/" + FloatToText(inUsd));
  rt.WriteLog("   Уже использованная сумма (по всем дт): "_w + FloatToText(info.UsedContractAmount) + " " +
              info.ContractCurrency);
}

}  // namespace

void SetMainParametersGTD(TRuntime& rt, TGtdUnit& unit) {
  TCheckState& state = rt.CheckState;
  TGtdInfo* holder = unit.Info;

  rt.WriteLog("");
  rt.WriteLog("Читаем список ответов на вопросы по тарифным справочникам из Зорвел"_w);
  LoadCheckGtdMarks(rt, unit.Doc ? unit.Doc->KeyText : std::string());

  state.CurrentTable = unit.Table(TGtdTable::Header);
  SetCheckLabel3(rt, "Основные сведения"_w);
  rt.WriteLog("");
  if (rt.log.IsOn()) rt.WriteLog(LogNowText(rt) + " Устанавливаем осн. пар-ры ДТ"_w);
  state.GoodsNo = 0;
  // Both are set by later box checks, so they have to be empty before the goods are gone through.
  unit.ExportFeeCode.clear();
  unit.PrefOOSeen = false;
  // Without a data holder the derivation is skipped, but the marks are still loaded and the header
  // still becomes the current table.
  if (holder) {
    TGtdInfo& info = *holder;
    // FillPayments must have been read before this call, or the holder receives an empty list.
    info.PaymentKinds = unit.FillPayments;
    SetDeclarationKind(rt, unit, info);
    SetProcedureDetails(rt, unit, info);
    SetComponentsDelivery(rt, unit, info);
    SetOriginCountry(rt, unit, info);
    SetCountries(rt, unit, info);
    SetCarriage(rt, unit, info);
    SetDeal(rt, unit, info);
    SetDeliveryTerms(rt, unit, info);
    SetCurrencyAndRates(rt, unit, info);
    SetTotals(rt, unit, info);
    SetContractData(rt, unit, info);
    TDBFFile* goods = unit.Table(TGtdTable::Tovar);
    const std::string firstCode = goods && goods->RecordCount() > 0 ? Trim(FieldOfRecord(goods, 1, "G33")) : "";
    // The first goods item speaks for the whole declaration. DealNature comes from SetDeal, so
    // this cannot move above the steps.
    info.MoneyDeclaring = info.DealNature == "060" || firstCode == "4907003000" || firstCode == "7118900000";
    rt.WriteLog("   Признак декларирования денег: "_w + YesNo(info.MoneyDeclaring));
  }
  // Makes the header current again whatever the steps left behind, because the header box tests
  // read CurrentTable.
  state.CurrentTable = unit.Table(TGtdTable::Header);
  if (rt.log.IsOn()) rt.WriteLog(LogNowText(rt) + " Установка основных параметров ДТ завершена"_w);
  rt.WriteLog(" ");
  if (holder) {
    holder->ExportDutyBits = 0;
    holder->ShipFeeGoods = 0;
    holder->Fee2023Rate.clear();
    holder->PalletWeight = 0;
    holder->PalletCount = 0;
  }
  state.GoodsLabel.clear();
}

// Picks the value of the consignment in rubles and compares it with the PrefMinEURO limit. The
// customs value is the starting point, an invoice value may replace it, and the preference changes
// only when the result is small enough. It reads the totals, rates and TransportDocCount, so all
// of these must be set beforehand.
void SetFeePreferenceGTD(TRuntime& rt, TGtdUnit& unit) {
  if (!unit.Info) return;
  TGtdInfo& info = *unit.Info;
  // The amounts are rounded as the declaration program rounds its money.
  const TRoundMode mode = RoundModeFromSetting(rt.GTDSetup.RoundMethod);
  TDBFFile* header = unit.Table(TGtdTable::Header);
  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  // The default, kept unless every condition at the end holds.
  info.FeePreference = "ОО"_w;
  const double prefMinEuro = rt.GTDSetup.PrefMinEURO;

  double value = 0;
  // With goods of zero customs value, this direction uses the statistical value instead, converted
  // at the dollar rate per its units.
  if (info.Direction == "ЭК"_w && info.ZeroValueGoods && info.StatValueTotal != 0)
    value = RoundValue(mode, 2, info.StatValueTotal * info.UsdRate / std::max(info.UsdUnits, 1));
  else
    value = std::max(info.CustomsValueTotal, TextToFloat(FieldOf(header, "G12")));

  TCheckDoc* dts = FindLinkedDts(unit.Doc, 0, kDtsOrderSecond);
  int method = 0;
  if (TDBFFile* dtsHead = LinkedTable(dts, "sbrhead.dbf"); dtsHead && dtsHead->RecordCount() > 0) {
    method = static_cast<int>(TextToFloat(FieldOfRecord(dtsHead, 1, "NMet")));
    // A value of 1 in NMet is final; any other, a blank included, gives way to NMET6. Without a
    // value declaration the method stays 0.
    if (method != 1) method = static_cast<int>(TextToFloat(FieldOfRecord(dtsHead, 1, "NMET6")));
  }
  double second = 0;
  // The invoice value is worked out when there is no value declaration, when its method is below
  // 2, or when DTS2NS asks for it. Otherwise second equals value, and the replacement below
  // changes nothing.
  if (!dts || method < 2 || rt.GTDSetup.DTS2NS) {
    second = RoundValue(mode, 2, info.InvoiceTotal * info.CurrencyRate / std::max(info.CurrencyUnits, 1));
    // Less than 0.01 means the goods gave no usable invoice total, so other sources are tried.
    if (second < 0.01) {
      TDBFFile* values = LinkedTable(dts, "sbrsstc.dbf");
      const bool noBox47 = unit.RecordCount(TGtdTable::PlatR) == 0;
      const std::string firstPref = goods && goods->RecordCount() > 0 ? Trim(FieldOfRecord(goods, 1, "G36")) : "";
      // A value declaration of the first method gives its invoice values,
      // none when it has no goods table.
      if ((info.Direction == "ИМ"_w || !info.ZeroValueGoods) && dts && method == 1) {
        second = values ? values->SumFieldWhere({}, {}, true, "D11_R") : 0;
      } else if (InExactListGTD(info.DeliveryTermsCode, "EXW,FCA,FAS,FOB") && noBox47 &&
                 firstPref == "-------" && 4 * prefMinEuro * info.EurRate > 0 &&
                 4 * prefMinEuro * info.EurRate >= value) {
        // An estimate just below the limit. With a limit of 200, a euro rate of 100 and a customs
        // value of 70000, the test passes (70000 is not above 80000), and second becomes 19999
        // against a limit of 20000.
        second = prefMinEuro * info.EurRate - 1;
      }
    }
  } else {
    second = value;
  }
  // The invoice value takes over only when it is positive, so a failed calculation leaves the
  // customs value in place.
  if (second > 0 && rt.GTDSetup.PrefNs22 != 0) value = second;
  // A zero value is not taken for a small one, and two or more transport documents rule the
  // preference out. EurUnits is tested before it divides. With 200 euro at 100 rubles, 20000 still
  // qualifies and 20000.01 does not.
  if (prefMinEuro > 0 && value > 0 && info.EurUnits > 0 && unit.TransportDocCount < 2 &&
      value <= RoundValue(mode, 2, prefMinEuro * info.EurRate / info.EurUnits)) {
    // With NSClearPay on, the code is "--" whatever the date. Otherwise the date chooses, and
    // 15.06.2019 itself still belongs to the earlier code.
    if (rt.GTDSetup.NSClearPay)
      info.FeePreference = "--";
    else
      info.FeePreference = CompareDateTexts(info.DeclDate, "15.06.2019", TDateOrder::LessOrEqual) ? "НС"_w : "ЭС"_w;
  }
}

void LogHeaderTableGTD(TRuntime& rt, TGtdUnit& unit) {
  (void)unit;
  const TDBFFile* table = rt.CheckState.CurrentTable;
  // Logs whatever table is current at the moment of the call, so the caller must have selected it;
  // with none, no line is written.
  if (!table) return;
  const TCheckForm* form = CurrentCheckForm(rt);
  rt.WriteLog("Анализ таблицы "_w + ExtractFileName(table->FileName()) + "(" + (form ? form->Label3() : std::string()) +
              "), записей "_w + IntToStr(table->RecordCount()));
}

}  // namespace ferian
