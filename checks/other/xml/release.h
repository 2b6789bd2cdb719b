// The check of the application for release of goods before the declaration
// for goods ("APPRELEASEGOODSBEFOREDT"), one of the maker's XML electronic
// documents. The entry gathers the application's main data into a
// declaration data holder (TGtdInfo) that the shared goods checks read,
// checks the main data and the six sections of the parties (applicant with
// its entry in the register of authorised economic operators, consignor,
// consignee, goods location, customs representative, the person who filled
// in the application), walks the payment guarantees and the transport means
// for the progress gauge and hands the goods items on.
//
// Every value is read by its element path relative to the current block
// (nested element names joined by "_"), and the same path is the box of a
// finding; at every section boundary the root block "MAIN" is current.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "checks/other/xml/vorndoc.h"

namespace ferian {

class TRuntime;
class TDocument;
class TDataBlock;
class TGtdInfo;
struct TGtdTovar;

// The state of one check of an application: the document, its root block,
// the holder of its main data (owned by the check context) and the
// presented-document block the helpers walk.
struct TReleaseCheck {
  TRuntime& rt;
  TDocument& doc;
  TDataBlock* root;
  TGtdInfo& info;
  TVornDocUnit unit;

  // The value at an element path of the current block, cleaned.
  std::string Value(std::string_view path) const;
  // The application's date (the holder's document date).
  const std::string& DocDate() const;
  // Whether the element is filled (nothing recorded).
  bool Filled(std::string_view path) const;
  // The element is filled, else the code is recorded on it.
  bool Required(std::string_view path, int code = 1) const;
  // The element holds the expected text: an empty one gives code 1, another
  // text code 101, both with the expected text.
  void ExpectValue(std::string_view path, std::string_view expected) const;
  // A taxpayer number: required, digits only (8), then its check digits;
  // true when it is filled and numeric.
  bool CheckInnBox(std::string_view path) const;
  // A registration number: required, then its check digit.
  void CheckOgrnBox(std::string_view path) const;
  // One gauge step and a poll of the stop flag; true when the check goes on.
  bool StepAndGoOn() const;
};

void CheckAppReleaseGoodsBeforeDT(TRuntime& rt, TDocument& doc);

// The steps of the entry, each on the root block.
void FillReleaseHolder(TReleaseCheck& check);
void FillReleaseRates(TReleaseCheck& check);
void CheckReleaseMainData(TReleaseCheck& check);
// The expected end date: the 15th (category empty or "01") or else the 10th
// of the month after the document date.
std::string ReleaseExpectedEndDate(std::string_view docDate, std::string_view category);

// The sections of the parties, in the entry's order.
void CheckReleaseApplicant(TReleaseCheck& check);
void CheckReleaseConsignor(TReleaseCheck& check);
void CheckReleaseConsignee(TReleaseCheck& check);
void CheckReleaseGoodsLocation(TReleaseCheck& check);
void CheckReleaseRepresentative(TReleaseCheck& check);
void CheckReleaseSignatory(TReleaseCheck& check);

// The goods items of the application.
void CheckReleaseGoodsItems(TReleaseCheck& check);

// The answers of the tariff lists that the marking and traceability codes of
// a goods item follow: 0 not listed, 1 possibly, 2 listed.
struct TReleaseItemAnswers {
  std::uint8_t Marking = 0;        // MARK_ID.dbf
  std::uint8_t MarkingExpr = 0;    // MRK_EXPR.dbf
  std::uint8_t Traceable = 0;      // PROSLEZH.DBF
  std::uint8_t TraceableExpr = 0;  // PROSL_EXPR.DBF
};
// The tariff measures of the current goods item's code and their answers.
TReleaseItemAnswers ReleaseItemAnswers(TReleaseCheck& check, TGtdTovar& item);

// The further measures of the current goods item's code, each in its turn;
// those with a result give false when the stop flag was raised.
// Spirits, goods from Ukraine, the controls of release for home use and
// inspection at the border (imports only).
bool CheckReleaseImportControls(TReleaseCheck& check, TGtdTovar& item);
// The box-44 documents the goods code asks, appended to the item's list.
bool CheckReleaseRequirements(TReleaseCheck& check, TGtdTovar& item);
// The price limits of the goods code.
void CheckReleaseTn2Price(TReleaseCheck& check, TGtdTovar& item);
// The additional code against the one the goods code asks (pipes, wines).
void CheckReleaseAddCode(TReleaseCheck& check, TGtdTovar& item);
// The list of goods whose description procedure 40 asks in detail.
void CheckReleaseDescriptionList(TReleaseCheck& check, TGtdTovar& item);

// The documents of the current goods item; false when the stop flag ended the walk.
bool CheckReleasePrecedingDocs(TReleaseCheck& check);
bool CheckReleasePresentedDocs(TReleaseCheck& check);

}  // namespace ferian
