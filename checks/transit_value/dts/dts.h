// The checker of customs value declarations, forms DTS-1 to DTS-4 (kinds
// "DS1" to "DS4"): its entry, the main parameters of the declaration under
// check (TDTSInfo, the context's data holder), the general sections of the
// forms and the additional information rows of SBRDINFO.DBF.
//
// One TDtsUnit lives for the check of one value declaration: the frame's
// state (procedure, fill list), the bound tables and the currency sums of the
// method-1 goods loop. The main parameters live in the context's holder, made
// afresh for every check, so that nothing of one declaration reaches the
// findings of the next.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checks/transit_value/frame/frame.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkdoc.h"

namespace ferian {

class TRuntime;
class TDBFFile;
class TGtdInfo;
struct TCheckState;
struct TGtdTovar;

// The main parameters of the value declaration under check.
class TDTSInfo : public TDocHolder {
 public:
  std::uint8_t FormNo = 0;    // 1 DTS-1, 2 DTS-2, 3 DTS-3, 4 DTS-4
  std::uint8_t MethodNo = 0;  // valuation method of the declaration
  std::string DeclDate;       // the date date-dependent rules are judged on
  std::string RateDate;       // date of the currency rates
  std::string TermsText;      // terms of delivery
  std::string TermsCode;      // terms-of-delivery code
  // Licence payments: 0 none, 1 a goods item has a document on the transfer
  // of intellectual-property rights, 2 licence payments are declared.
  std::uint8_t LicenceState = 0;
  double TotalD11R = 0;
  double TotalD15 = 0;
  double TotalD16 = 0;
  double TotalD17 = 0;
  double TotalD18 = 0;
  double TotalD19 = 0;
  double TotalD21 = 0;
  double TotalD22 = 0;
  double TotalD23 = 0;
  double TotalBrutto = 0;
};

// The holder of a value declaration's context (none for another context).
inline TDTSInfo* DtsInfoOf(TCheckDoc& doc) { return dynamic_cast<TDTSInfo*>(doc.Holder.get()); }

struct TDtsUnit {
  TDtsUnit(TRuntime& run, TCheckDoc& doc, std::uint8_t formFlag, std::uint8_t variantFlag);

  TRuntime& rt;
  TCheckDoc& Doc;
  TFrameUnit Frame;
  TDTSInfo& Info;
  std::uint8_t FormFlag;     // 0 DTS-1 or DTS-2, 1 DTS-3 or DTS-4
  std::uint8_t VariantFlag;  // 1 DTS-1 or DTS-3, 0 DTS-2 or DTS-4

  // The tables of the declaration; a table missing from the set is none and
  // reads as empty.
  TDBFFile* Header = nullptr;
  TDBFFile* Goods = nullptr;     // SBRSSTC.DBF
  TDBFFile* Currency = nullptr;  // SBRSSCV.DBF
  TDBFFile* Info44 = nullptr;    // SBRDINFO.DBF
  TDBFFile* Data = nullptr;      // SBRDDTC.DBF

  // The goods declaration of a linked check and its main parameters; none
  // when the declaration is checked alone (or the main context has no holder).
  TCheckDoc* Main = nullptr;
  TGtdInfo* MainInfo = nullptr;

  // DtsCurrencySums: "position|currency" (such as "12A|USD") to the running
  // sum of the amounts of SBRSSCV.DBF; filled by the method-1 goods loop of
  // form 0. CurrencySumPositions: the positions among its names.
  std::map<std::string, double> CurrencySums;
  std::set<std::string> CurrencySumPositions;
  // The box-44 codes (G441) of the main declaration by goods number, read
  // once per check when first asked.
  bool MainDocsRead = false;
  std::unordered_map<long long, std::vector<std::string>> MainDocCodes;

  // The second caption line of the progress window as the sections set it.
  std::string Caption2;

  // True when the declaration is checked as a linked document.
  bool Linked() const { return Main != nullptr; }
  // The main declaration's header table (the first table of its set).
  TDBFFile* MainHeader() const;
  // A field of the main declaration's header as typed ("" without one): a
  // text a finding shows; compared without regard to letter case.
  std::string MainField(std::string_view field) const;
  // The header's box value of a field (in capitals, trimmed; "" when the
  // table lacks it).
  std::string Field(std::string_view field) const;
};

// What the general sections of all four forms share: a box's step (its gate,
// then the gauge and the stop poll) and the header's field tests, with the
// header's first record current.
class TDtsSection {
 protected:
  explicit TDtsSection(TDtsUnit& unit);

  // Whether a box ends with its own gauge step and stop poll, or shares
  // them with the box that follows it.
  enum class TBoxPace { OwnStep, SharedWithNext };
  // Runs a box through the gate, then steps the gauge; false when the user stopped the check.
  bool Box(const char* box, const std::function<void()>& rules, TBoxPace pace = TBoxPace::OwnStep);
  void UseHeader();
  std::string F(std::string_view field) const { return u_.Field(field); }
  bool Filled(const std::string& field);
  bool Required(const std::string& field);
  // Required and a number, both with report (an empty box is no number
  // either); true when both hold.
  bool RequiredNumber(const std::string& field, TNumericMode mode = TNumericMode::AnyNumber);
  bool MustBeEmpty(const std::string& field, int code = 2, std::string_view text = {});
  bool IsNumber(const std::string& field);
  bool HasRow(std::string_view position);
  // A box of the signature block against the main declaration's value, alike
  // in the four forms: filled, the main value not empty and another
  // (DtsSameAsMain false): 53 with the main value; empty: 1 with it. Nothing
  // for a field the header lacks.
  void CompareWithMain(const std::string& field, const std::string& mainValue);

  TDtsUnit& u_;
  TRuntime& rt_;
  TCheckState& st_;
  TDTSInfo& info_;
};

// The entry: checks one value declaration of the kind the flags name
// (form flag 0/1 with variant flag 1: DTS-1/DTS-3; variant flag 0: DTS-2/DTS-4).
void CheckDtsDocument(TRuntime& rt, std::uint8_t formFlag, std::uint8_t variantFlag, TCheckDoc& doc);

// The primary-declaration tests: true when the declaration under check is not
// linked, or is the one FindLinkedDts gives the main context (order 1 for
// IsPrimaryDts13, order 2 for IsPrimaryDts24).
bool IsPrimaryDts13(const TRuntime& rt);
bool IsPrimaryDts24(const TRuntime& rt);

// The main parameters of the declaration, the first step of both general sections.
void SetDtsMainParams(TDtsUnit& unit);
// The ten totals of the goods table, for every form whose goods the method-1
// loop checks.
void ComputeDtsTotals(TDtsUnit& unit);

// The general section of DTS-1 and DTS-3.
void CheckDtsGeneral13(TDtsUnit& unit);
// The general section of DTS-2 and DTS-4 (form flag 0 DTS-2, 1 DTS-4).
void CheckDtsGeneral24(TDtsUnit& unit);
// Rules both general sections share: the declaration number of a value
// declaration checked alone, the signature block of one checked alone, the
// currency of the dollar rate.
void CheckDtsNumberAlone(TDtsUnit& unit);
void CheckDtsSignatureAlone(TDtsUnit& unit);
void CheckDtsCurrencyCode(TDtsUnit& unit);
// Box "FORM": the form's code, filled and equal to the expected one.
void CheckDtsFormCode(TDtsUnit& unit, std::string_view expected);
// Box "3", the terms of delivery: the rows of position 3 when there are any;
// else a linked declaration is told the main declaration's terms (with
// quietWithoutTerms nothing when it has none), and one checked alone is told
// the box is missing when the row of contractRow is there.
void CheckDtsTermsBox(TDtsUnit& unit, std::string_view contractRow, bool quietWithoutTerms);
// The same day written in two ways (as eight-digit dates); texts that are no
// date compare as they are. DtsEarlierDate: both are dates and a comes first.
bool DtsSameDate(const std::string& a, const std::string& b);
bool DtsEarlierDate(const std::string& a, const std::string& b);
// Whether a value declaration's box says what the main declaration's says:
// two date texts naming the same day (DtsSameDate), else one SearchKey (the
// same text, trimmed, without regard to letter case: "овд" is "ОВД").
bool DtsSameAsMain(const std::string& value, const std::string& mainValue);
// The dollar rate rounded to four places as the run's rounding sets, as text;
// two rates equal at four places.
std::string DtsRateText(const TRuntime& rt, double rate);
bool DtsSameRate(const TRuntime& rt, double a, double b);
// The catalogue code of a signature-block field that differs from the main
// declaration.
int MainDeclMismatchCode();
// Copies a field name into a string variable.
void AssignText(std::string_view text, std::string& target);
// The participants (box "1" seller, "2A" buyer, "2B" declarant).
// ComparePartyWithPrimaryDts: true when the box was compared with the primary
// value declaration (83) and needs no check of its own.
bool ComparePartyWithPrimaryDts(TDtsUnit& unit, std::string_view box, std::uint8_t level);
// Against a participant box of the main declaration (53); level 0 compares
// always, level 2 only the same party, recording at level 1.
void ComparePartyWithMainDecl(TDtsUnit& unit, std::string_view box, std::string_view mainBox, std::uint8_t level);
void CheckForeignPartyDts(TDtsUnit& unit, std::string_view box);
void CheckRussianPartyDts(TDtsUnit& unit, std::string_view box);
bool IsIndividualPartyDts(TDtsUnit& unit, std::string_view box);
// A participant box of either general section: the comparisons, then the
// foreign or the Russian party's check.
void CheckPartyBoxesDts(TDtsUnit& unit, std::string_view box);
// Records that the main goods declaration needs no value declaration (51).
void ReportDtsNotRequired(TDtsUnit& unit, std::uint8_t level);

// The additional information rows of one position, or of every row with an
// empty position.
void CheckAdditionalInfoDts(TDtsUnit& unit, std::string_view position);

// ---- the goods items' sub-tables (run inside a goods loop, the goods table
// current and the goods number set; both stay so) ----

// The box label of a position code: "12A" reads "12А" and so on (Latin to
// Cyrillic letters); any other code is its own label.
std::string DtsPositionLabel(std::string_view code);
// The reference of positions of the declaration's form: DTS_FLD.Dbf for
// DTS-1, DTS_FLDn.Dbf for form n.
std::string DtsPositionReference(const TDTSInfo& info);
// DIST of a position in a reference of positions: 0 spread by the invoice
// price, 1 by the gross mass; -1 when it is no number or there is no row.
int DtsDistribution(TRuntime& rt, std::string_view reference, std::string_view code);
// The additional information rows (SBRDINFO.DBF) and the additional data
// rows (SBRDDTC.DBF; every row for goods number -1) of one goods item.
void CheckDtsGoodsInfo(TDtsUnit& unit, int goodsNo);
void CheckDtsGoodsExtraData(TDtsUnit& unit, int goodsNo);
// The amounts paid in a currency (SBRSSCV.DBF) of the goods item the record
// describes: repeats, position, amount and its share, currency and rate.
void CheckDtsCurrencyPayments(TDtsUnit& unit, const TGtdTovar& goods);
// The currency rows of one position of one goods item, summed in national
// currency, against the goods table's box "D" + position.
void CheckDtsBoxCurrencySum(TDtsUnit& unit, std::string_view position, int goodsNo, bool mustFill, int emptyCode);
// Resets the goods record that the goods loops fill (the goods date, the
// item's own rate, the country name and flags and the lists stay).
void ClearGoodsRecord(TGtdTovar& goods);

// The value sections of one goods item (boxes 11 to 25, the additional data,
// the amounts in currency, the boxes left empty under the method): form 0
// (DTS-1, DTS-2) and form 1 (DTS-3, DTS-4). mainGoods: the main goods
// declaration's item, or none.
void CheckDtsValueSections12(TDtsUnit& unit, int goodsNo, const TGtdTovar* mainGoods, const TGtdTovar& goods,
                             std::uint8_t variant);
void CheckDtsValueSections34(TDtsUnit& unit, int goodsNo, const TGtdTovar* mainGoods, const TGtdTovar& goods,
                             std::uint8_t variant);

// The goods loop of method 1: form 0 (DTS-1; DTS-2 under method 6 on the
// basis of method 1) and form 1 (DTS-3; DTS-4 likewise). Called with the
// header current; leave it current and the goods number 0.
void CheckDtsMethod1Goods12(TDtsUnit& unit, std::uint8_t variant);
void CheckDtsMethod1Goods34(TDtsUnit& unit, std::uint8_t variant);
// The goods loop of DTS-2 and DTS-4 for the other valuation methods.
void CheckDtsOtherMethodGoods2(TDtsUnit& unit);
void CheckDtsOtherMethodGoods4(TDtsUnit& unit);
// Whether the main declaration's box-44 table has a row of the goods item
// whose G441 is one of the codes (comma list).
bool DtsMainDocOfGoods(TDtsUnit& unit, int goodsNo, std::string_view codes);
// Whether SBRDDTC.DBF has a row whose Text1 says the customs value equals
// the price ("ТАМ*СТОИМ* РАВНА*").
bool DtsCostEqualsPriceRow(TDtsUnit& unit);

// A finding on a position of the additional information rows: on the header
// box in the declaration program's protocol mode, else on the row field
// (written as the caller spells it) with SBRDINFO.DBF current for it.
void AddPositionError(TDtsUnit& unit, std::string_view position, std::string_view rowField, int code,
                      std::string_view text = {});

// Whether SBRDINFO.DBF has a row of the position (NPOZ).
bool HasInfoRow(TDtsUnit& unit, std::string_view position);

}  // namespace ferian
