// Consulting the tariff tables of box 33, and the declaration-wide facts the
// measures read.
#include "checks/goods/tariff/measures.h"

#include <string>

#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/tariff.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/tariff/box33.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

bool TBox33Item::Import() const { return info.Direction == "ИМ"_w; }
const std::string& TBox33Item::Procedure() const { return info.Procedure; }

// The gate is tested before the lookup, so a switched-off table gives the default answer: State 0,
// no link, not listed, Consulted false. TRefGate::Always skips that test and reads the table
// whatever Ref.Chk says.
TMeasureAnswer ConsultTable(TBox33Item& item, std::string_view table, TRefGate gate) {
  TMeasureAnswer answer;
  if (gate == TRefGate::WhenEnabled && !IsRefMessageEnabled(item.rt, table)) return answer;
  answer.Consulted = true;
  answer.State = IsGoodsInRef(item.rt, table, item.goods, item.DeclDate, answer.Link, kTariffModeNormal);
  // CurrentRefInfo describes the latest lookup, so this must be read before another table is
  // consulted. Listed can be true while State is 0: a row covers the code but its condition does
  // not hold.
  answer.Listed = CurrentRefInfo(item.rt).RowFound;
  return answer;
}

TMeasureAnswer ConsultTableValue(TBox33Item& item, std::string_view table, std::string_view column,
                                 std::string& value, TRefGate gate) {
  TMeasureAnswer answer;
  if (gate == TRefGate::WhenEnabled && !IsRefMessageEnabled(item.rt, table)) return answer;
  answer.Consulted = true;
  answer.State =
      GetRefValue(item.rt, table, item.goods, item.DeclDate, column, value, answer.Link, kTariffModeNormal);
  answer.Listed = CurrentRefInfo(item.rt).RowFound;
  return answer;
}

bool RecordMeasure(TRuntime& rt, TMeasureAnswer& answer, int code, std::uint8_t level) {
  if (answer.State == 0) {
    FreeOrder(answer.Link);
    return false;
  }
  // The link moves into the finding and answer.Link is empty afterwards. A caller that also needs
  // the link for a requirement has to copy it first.
  AddError(rt, "G33", code, {}, std::move(answer.Link), level);
  return true;
}

bool CheckMeasureTable(TBox33Item& item, std::string_view table, int code) {
  TMeasureAnswer answer = ConsultTable(item, table);
  return RecordMeasure(item.rt, answer, code);
}

std::string LookupRowText(TRuntime& rt) {
  const TRefInfo& info = CurrentRefInfo(rt);
  TDBFFile* table = CurrentTariffTable(rt);
  // Record numbers start at 1, so a smaller FirstRow means there is no row to read. The table is
  // the one the last lookup used, and this call moves its current record.
  if (!info.RowFound || info.FirstRow < 1 || !table || !table->GoToRecord(info.FirstRow)) return {};
  return Trim(TariffField(*table, "Name", false));
}

std::string HeaderFieldGTD(TGtdUnit& unit, std::string_view field) {
  TDBFFile* header = unit.Table(TGtdTable::Header);
  return header ? Trim(GetRowFieldValue(*header, field)) : std::string();
}

bool HasDoc44GTD(TBox33Item& item, std::string_view codes, bool exact) {
  TDBFFile* table = item.unit.Table(TGtdTable::TechD);
  if (!table) return false;
  return LocateDoc44Row(*table, codes, item.goods.GoodsNo, exact ? TDoc44Codes::List : TDoc44Codes::Single);
}

void MarkDoc44GTD(TBox33Item& item, std::uint8_t& state, std::string_view codes, std::uint8_t value) {
  if (TDBFFile* table = item.unit.Table(TGtdTable::TechD))
    MarkIfDoc44Present(state, *table, codes, item.goods.GoodsNo, value);
}

namespace {

// An office code of eight characters, other than "00000000"; empty otherwise.
std::string OfficeCode(std::string value) {
  // Blanks are trimmed before the length is tested, so " 10012020 " gives "10012020", while a code
  // of seven characters gives an empty text.
  value = Trim(value);
  return value.size() == 8 && value != "00000000" ? value : std::string();
}

bool IsZoneOffice(std::string_view code) { return StartsStr("10012", code) || StartsStr("10226", code); }

}  // namespace

// The header decides the zone flag first and the transport rows can only raise it. Without a
// transport table, TransportMdp and Box29Office keep the values the caller put in.
void TariffDeclFactsGTD(TGtdUnit& unit, TGoodsDeclFacts& facts) {
  std::string office = HeaderFieldGTD(unit, "G071");
  if (office.empty()) office = "00000000";
  const std::string office30 = HeaderFieldGTD(unit, "G3012");
  // Box 30 counts only from five characters on, the length of the prefixes compared.
  facts.KaliningradZone = IsZoneOffice(office.substr(0, 5)) || (office30.size() > 4 && IsZoneOffice(office30));
  TDBFFile* trans = unit.Table(TGtdTable::Trans);
  if (!trans) return;
  // The loop moves the table's current record, so the position is kept here and restored at the
  // end for other readers of the same table.
  const int saved = trans->RecNo();
  bool box29Seen = false;
  for (int recNo = 1; recNo <= trans->RecordCount(); ++recNo) {
    if (!trans->GoToRecord(recNo)) continue;
    const std::string box = Trim(GetRowFieldValue(*trans, "NGR"));
    const std::string g29 = Trim(GetRowFieldValue(*trans, "G29", ""));
    if (box == "25" || box == "26") {
      const std::string kind = Trim(GetRowFieldValue(*trans, "VIDTRANS"));
      facts.TransportMdp = facts.TransportMdp || kind == "30" || kind == "31" || kind == "32";
    }
    if (box == "29" && !box29Seen) {
      // The first box-29 row settles the office, even when OfficeCode rejects its value and leaves
      // it empty; later rows are not tried.
      box29Seen = true;
      facts.Box29Office = OfficeCode(g29);
    }
    // The office in G29 is tested on every row that can be read, whatever box the row belongs to.
    facts.KaliningradZone = facts.KaliningradZone || IsZoneOffice(g29);
  }
  if (saved >= 1) trans->GoToRecord(saved);
}

}  // namespace ferian
