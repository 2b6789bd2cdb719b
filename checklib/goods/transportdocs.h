// Numbers of transport and customs documents: containers (ISO 6346) and
// railway wagons with their check digits, transit declarations, TIR carnets,
// goods declarations and the date in their numbers, deal passports and
// contract registration numbers, customs receipts, air waybills, control
// identification marks, and the sheet numbering of a declaration.
//
// The checks follow the habits of checklib/numbers/numbercheck.h: a box the document
// lacks is checked as a value and records nothing; code 1 for an empty box,
// code 32 with the expected layout for a number that does not have it.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TDBFFile;
class TGtdInfo;
class TRuntime;

// ---- containers and wagons --------------------------------------------------------

// The ISO 6346 check digit (the last character) of an 11-character number
// (four letters, six digits) or of a 9-character one whose first 8
// characters are digits; a number of any other length is no container
// number. The number is given in upper case.
bool ContainerCheckDigitValid(std::string_view number);
// True for a valid container number; otherwise the code of what is wrong:
// 8 a 9-character number that is no number, 9 the check digit, 42 the length,
// 49 the owner code (a digit 1-9 or a Cyrillic letter among the first four),
// 80 characters 5-11 of an 11-character number. Code 0 for a valid number.
bool ClassifyContainerNumber(std::string_view number, int& code);
bool CheckContainerNumber(TRuntime& rt, bool report, std::string_view box);

// The check digit (the 8th) of an 8-digit wagon number.
bool WagonCheckDigitValid(std::string_view number);
// Codes 68 (not 8 characters), 69 (not digits), 9 (check digit), 1 (empty).
bool VerifyWagonNumber(TRuntime& rt, bool report, std::string_view box);

// ---- declarations, carnets and receipts -------------------------------------------

// Whether the 25-character registration number with an eight-digit date is
// accepted beside the short layouts.
enum class TTransitNumberForm { ShortOnly, LongAllowed };
bool CheckTransitDeclNumber(TRuntime& rt, bool report, std::string_view box, TTransitNumberForm form);
// Two Latin letters and eight digits, or eight digits ("CC00000000").
bool CheckTirCarnetNumber(TRuntime& rt, bool report, std::string_view box);
// Office code / date / serial number of a goods declaration.
bool CheckDtNumber(TRuntime& rt, bool report, std::string_view box);
// The date of a registration number of three "/"-separated parts (its second
// part as NormalizeShortDate reads it), else empty. The box, or the number
// itself when it is no box.
std::string GetDeclNumberDate(TRuntime& rt, std::string_view box);
// What the deal passport check reads of the declaration under check.
struct TDealPassportDecl {
  std::string ContractDate;      // date of the contract (box 44, document 03011)
  std::string Direction;         // "ИМ" import, "ЭК" export
  std::string Procedure;         // two-digit procedure code
  std::string Features;          // the declaration features, a comma list of codes
  std::string DeclDate;          // date of the declaration
  TDBFFile* HeaderTable = nullptr;  // the declaration's main table (the declarant of box 9)
};
// The deal passport (before 01.03.2018) or the contract registration number
// (from then on) of the box: layout (code 15), contract kind (164, 165),
// resident kind (166, 179, 180) and the month it names (168, 169, 170), each
// with the link to the instruction of its rules. A value that is no box is
// not checked.
void CheckDealPassportNumber(TRuntime& rt, std::string_view box, const TDealPassportDecl& decl);
// The same for the goods declaration under check: its data holder, and its
// main table for the declarant.
void CheckDealPassportNumber(TRuntime& rt, std::string_view box, const TGtdInfo& decl);

// "00000000/000000/ТР-0000000"; code 39 for "ТР" typed in Latin letters.
bool CheckCustomsReceiptNumber(TRuntime& rt, bool report, std::string_view box);
// Findings at level 2 (warnings): the layouts of these documents vary.
bool CheckAirWaybillNumber(TRuntime& rt, bool report, std::string_view box);
bool CheckKizNumber(TRuntime& rt, bool report, std::string_view box);

// ---- sheets ----------------------------------------------------------------------------

// The goods of a declaration over its sheets: the first sheet holds goods
// item 1, every additional sheet GoodsPerSheet items.
struct TSheetGoods {
  int GoodsCount = 0;     // goods items of the declaration
  int GoodsNo = 0;        // the goods item whose sheet is checked (from 1)
  int GoodsPerSheet = 3;  // goods items on each additional sheet
};
// The number of sheets in the box: code 12 with the expected number, or
// code 1 with it when the box is empty.
void CheckSheetTotal(TRuntime& rt, const TSheetGoods& goods, std::string_view box);
// The sheet of the goods item in the box: code 13 with the expected number,
// or code 1 with it when the box is empty.
void CheckSheetNumber(TRuntime& rt, const TSheetGoods& goods, std::string_view box);
// The expected values of the two checks.
int ExpectedSheetTotal(const TSheetGoods& goods);
int ExpectedSheetNumber(const TSheetGoods& goods);

}  // namespace ferian
