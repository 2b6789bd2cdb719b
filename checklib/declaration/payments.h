// Box-44, payment and single-box routines shared by the declaration checkers
// and the tariff lookups: finding a document of box 44 among a goods item's
// documents or in the box-44 table, classifying the payments of box 47 by
// their codes, the transport kinds of boxes 25 and 26, and a few routines of
// single boxes.
//
// Payment codes come in two generations: two-digit old codes ("10", "20",
// "01") and four-digit new codes ("1010", "2010"). They are translated
// through the reference 47_1.Dbf (fields Code, Old, Name) and fixed tables,
// and classified through Taxinfo.dat of the declaration program's folder (an
// INI file in code page 866: section Codes by old codes, NewCodes by new
// ones, each value "kind[,more];name").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/holders.h"
#include "core/refs/reflookup.h"

namespace ferian {

class TRuntime;
class TDBFFile;

// ---- box 44 ---------------------------------------------------------------------

// Whether the codes of LocateDoc44Row are a list or one code (or mask).
enum class TDoc44Codes { Single, List };

// LocateDoc44Row: makes current the first record of the box-44 table whose
// G441 matches the codes (a "|" adds excluded codes) and, for a goods
// number other than 0, whose G32 is that number.
bool LocateDoc44Row(TDBFFile& table, std::string_view codes, int goodsNo, TDoc44Codes form);
// Doc44RepeatKey: the key of a box-44 entry for the repeated-entry rule of
// the goods and the transit declaration: code, payment code, number, date and
// name (fieldOf gives each trimmed), in capitals, since the search of the
// earlier records finds a repeat without regard to letter case.
std::string Doc44RepeatKey(const std::function<std::string(std::string_view)>& fieldOf);
// Doc44EntryLabel: a box-44 entry as the label of its own findings: code,
// name and number joined by blanks, an empty name closing its gap, then
// " от " and the date when one is given.
std::string Doc44EntryLabel(std::string_view code, std::string_view name, std::string_view number,
                            std::string_view date);
// Doc44EntryText: another entry of the same electronic document as a finding
// names it (601): Trim(code + " " + name + " " + number), so that an empty
// name leaves both blanks, then " от " and the date when one is given.
std::string Doc44EntryText(std::string_view code, std::string_view name, std::string_view number,
                           std::string_view date);

// The states FindDoc44 accepts.
inline constexpr std::uint8_t kDoc44AnyState = 0;       // any state
inline constexpr std::uint8_t kDoc44PossiblyNeeded = 1;  // states 1 and 2
inline constexpr std::uint8_t kDoc44Needed = 2;          // state 2 only

// FindDoc44: the first document of the list that matches the selector
// ("codes|excluded codes"; a leading "|" is skipped; empty codes, "*" and
// "?????" match every code), has the key (unless 0) and passes the state
// filter; none when no document does.
TDoc44* FindDoc44(std::vector<TDoc44>& docs, std::string_view selector, std::uint8_t stateFilter,
                  std::int32_t key);
// IndexOfDoc44: the index of the document in the list, -1 when not there.
int IndexOfDoc44(const std::vector<TDoc44>& docs, const TDoc44* doc);

// ---- payments -------------------------------------------------------------------

// FindPaymentByCode: the first payment whose code matches the codes (list,
// masks); none for empty codes.
TGoodsPayment* FindPaymentByCode(std::vector<TGoodsPayment>& payments, std::string_view codes);

// NewToOldPaymentCode: the old code of a new one by the fixed table ("1010"
// "10", "2010" "20", ...); empty when the table has none.
std::string NewToOldPaymentCode(std::string_view code);
// OldToNewPaymentCode: a two-character code with "0" appended, a
// three-character one by the Code of the 47_1.Dbf row whose Old it is;
// another code as it is.
std::string OldToNewPaymentCode(TRuntime& rt, std::string_view code);
// MapExcisePaymentCode: with Exc2017 = 1 an excise code "43?0" becomes "4190".
std::string MapExcisePaymentCode(TRuntime& rt, std::string_view code);
// GetPaymentKind: the kind number of Taxinfo.dat; 0 when missing.
int GetPaymentKind(TRuntime& rt, std::string_view code);
// GetPaymentGroup: 1 duties, 2 excise and the like, 3 VAT, 4 fees, 0 other.
int GetPaymentGroup(TRuntime& rt, std::string_view code);
// GetPaymentName: the Name of 47_1.Dbf, else the name of Taxinfo.dat.
std::string GetPaymentName(TRuntime& rt, std::string_view code);
// GetPaymentSpecifics: the specifics a list of "code/specifics" items gives
// the payment (the default payments of a procedure); "БН", "КТ" and "ТК"
// read as "ИУ", as does a payment the list does not name.
std::string GetPaymentSpecifics(TRuntime& rt, std::string_view code, std::string_view specificsList);
// CheckPaymentCodeRef: the payment code (a box's, or a code itself) stands
// in 47_1.Dbf on the date (reported as the value check reports).
bool CheckPaymentCodeRef(TRuntime& rt, const TRefCheckOptions& options, const TRefKey& code,
                         std::string_view date);
// GetRateDate: the date of the duty and excise rates of a goods item: the
// G4730 of its first payment row of those kinds when it lies between the
// declaration date and the given date (a later row of the item does not
// stand in for it); otherwise an empty date becomes the declaration date.
void GetRateDate(std::string& date, std::string_view declDate, TDBFFile* payments, int goodsNo);

// ---- other boxes -----------------------------------------------------------------

// GetTransportKinds: VIDTRANS of the transport row of box "25" or "26"; for
// "ALL" both joined ("30,40"; one when they agree); for an empty box that
// of box 25, else of box 26. Empty without a table.
std::string GetTransportKinds(TDBFFile* transport, std::string_view box);
// TransportKindsOf: the same answer from the kind of one box that kindOf
// gives (the VIDTRANS of the box's first transport row, empty without one),
// asked for "25" and "26" in the order GetTransportKinds searches them: for
// a caller that has read the rows without a search.
std::string TransportKindsOf(std::string_view box, const std::function<std::string(std::string_view)>& kindOf);
// IsRefMessageEnabled: false only when the reference's name is switched off
// in the message gate of the information references (MsgRefList).
bool IsRefMessageEnabled(const TRuntime& rt, std::string_view refFileName);
// GetRegNumberDate: the date inside a registration number ("/DDMMYY/"),
// empty when there is none.
std::string GetRegNumberDate(TRuntime& rt, std::string_view box);
// GetPreferencePart: part 1 to 4 of a box-36 preference code ("ОО", or "О"
// for part 3, when the code is too short).
std::string GetPreferencePart(std::string_view prefCode, int part);
// GetQuantityDigits: 6 when RoundBase2 is off and the value is below
// RoundBase6, else 2.
int GetQuantityDigits(const TRuntime& rt, double value);

}  // namespace ferian
