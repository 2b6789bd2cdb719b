// Box 44 of a goods item: the documents the declaration's situation requires
// (procedure, direction, deal, delivery terms, preferences, amounts), and the
// checks of one present entry of the box-44 table DBRTECHD.DBF: its code, its
// number and name, its dates and validity, the payment code of a preference
// document and the sign of presentation.
//
// Every search among the goods item's box-44 records walks the item's own
// records (TGtdUnit::GoodsRowsOf), matches them as TDBFFile::Locate matches a
// record, and leaves the current record of the table as it found it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ferian {

class TDBFFile;
class TGtdInfo;
class TRuntime;
struct TGtdTovar;
struct TGtdUnit;

// List bits of a box-44 search: the code pattern must equal the value or
// match it as a mask (kDocs44Exact), may be a comma list (kDocs44CodeList),
// or the code and the third pattern may both be comma lists (kDocs44BothLists).
inline constexpr int kDocs44Exact = -1;
inline constexpr int kDocs44CodeList = 2;
inline constexpr int kDocs44BothLists = 6;

// The code lists of the payment kinds that box 44 names.
inline constexpr const char* kDutyPaymentCodes =
    "2010,2020,2030,3010,3020,3030,3040,3050,3060,3070,3080,3090,3100,3110,3120,3130,3140,3150,37?0";
inline constexpr const char* kImportDutyPaymentCodes = "2010,2020,2030";
inline constexpr const char* kExportDutyPaymentCodes =
    "3010,3020,3030,3040,3050,3060,3070,3080,3090,3100,3110,3120,3130,3140,3150,37?0";
inline constexpr const char* kExcisePaymentCodes = "40?0,41?0,42?0,43?0,44?0";

// Shared by the box-44 rules.
namespace docs44 {
// The value in a comma list, masks allowed.
bool In(std::string_view value, std::string_view list);
// a is a later day than b; false unless both are dates.
bool After(std::string_view a, std::string_view b);
}  // namespace docs44

// The box-44 records of one goods item and the searches among them.
class TDocs44Search {
 public:
  TDocs44Search(TGtdUnit& unit, int goodsNo);

  // The first record of the goods item whose G441 matches the code pattern
  // (with the list bits) and, when a third field is given, whose third field
  // matches its pattern; 0 when none. after: only records after that one.
  int Find(std::string_view codes, int bits = kDocs44Exact, std::string_view field = {},
           std::string_view pattern = {}, int after = 0) const;
  bool Has(std::string_view codes, int bits = kDocs44Exact, std::string_view field = {},
           std::string_view pattern = {}) const {
    return Find(codes, bits, field, pattern) != 0;
  }
  // The same search on another field than G441.
  int FindBy(std::string_view field, std::string_view pattern, int bits) const;
  // The trimmed box value of a field of a record, in capitals; empty for a
  // field the table lacks.
  std::string FieldOf(int recNo, std::string_view field) const;
  // The label of a record, of box values: code, name and number, " от " and
  // its date.
  std::string LabelOf(int recNo) const;

  TDBFFile* Table() const { return table_; }
  int GoodsNo() const { return goodsNo_; }

 private:
  TGtdUnit& unit_;
  TDBFFile* table_;
  int goodsNo_;
};

// Makes record recNo of the table current for the time of the keeper's life
// and restores the record that was current before on every way out.
class TRecordKeeper {
 public:
  explicit TRecordKeeper(TDBFFile* table);
  ~TRecordKeeper();
  TRecordKeeper(const TRecordKeeper&) = delete;
  TRecordKeeper& operator=(const TRecordKeeper&) = delete;

 private:
  TDBFFile* table_;
  int recNo_;
};

// The amounts of a contract against the threshold of the contract's
// registration: A the contract amount in roubles, B the invoice total in
// roubles (both in US dollars before 01.03.2018), T the threshold.
struct TContractAmounts {
  double A = 0;
  double B = 0;
  double T = 0;
  bool DealPassport = false;  // the amount changed before 01.03.2018
};
TContractAmounts ContractAmountsGTD(TRuntime& rt, const TGtdInfo& info);
// Whether the deal feature asks for the contract's unique number: features
// "01,02,05,06,07,08,09,10,12" only "06" with an amount at the threshold or
// a contract number; any other feature.
bool DealNeedsContractNumberGTD(const TGtdInfo& info, const TContractAmounts& amounts);

// The box value of a field of the current record of the box-44 table, in
// capitals, trimmed; empty for a field the table lacks.
std::string Docs44FieldGTD(TGtdUnit& unit, std::string_view field);
// The same as typed: the link to an electronic document, a text a finding
// shows.
std::string Docs44TypedFieldGTD(TGtdUnit& unit, std::string_view field);

// ---- the documents the situation requires (on goods item 1 only for a list declaration) ----

// The situation rules of the goods item, in their order; writes the goods
// item's contract text, linked value declaration and intellectual-property
// document code.
void CheckSituationDocsGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods);

// ---- one present entry: the current record of the box-44 table ----

// Whether the document kind belongs in this declaration; otherwise one
// finding on G441 and false.
bool IsDocCodeExpectedGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code);
// The code against the reference of document kinds, the number, the
// transport, the delivery terms, the origin and the procedure.
void CheckDocCodeGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods);
// The number G442 by document kind.
void CheckDocNumberGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code);
// The name G444 of schemes, drawings and technical documents.
void CheckDocNameGTD(TRuntime& rt, TGtdUnit& unit, const std::string& code);
// The date G443.
void CheckDocDateGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code);
// The dates of validity G446 and G447.
void CheckDocValidityGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code,
                         bool validityRequired);
// The payment code G440 of a preference document.
void CheckPreferencePaymentGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code);
// The sign of presentation G4403; n: the declaration number found for the
// entry's electronic document, possibly empty.
void CheckPresentationSignGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code,
                              const std::string& n);

// ---- the goods item's box 44 as the driver checks it ----

// The entries of a goods item met so far by the walk over its records: the
// same document entered twice is told by its key.
struct TDocs44Seen {
  std::unordered_set<std::string> Keys;
};

// The current record of the box-44 table, one entry of the goods item: its
// label on the findings, a deferred document, the code, number, date, name,
// validity, payment, term, origin, processing and sign checks, and its link
// to an electronic document. seen: the entries before it in the walk (none:
// the earlier records are read).
void CheckPresentedDocGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TDocs44Seen* seen = nullptr);

// Box 44 of a goods item: the documents its situation requires (goods item
// 1 only for a declaration by list), the documents its required-document
// list names, then each of its entries with the table's user criteria.
void CheckPresentedDocsGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods);
// The driver's box-44 pass body for goods item goodsNo.
void CheckPresentedDocsPassGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo);

}  // namespace ferian
