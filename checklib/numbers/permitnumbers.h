// Numbers of box-44 documents with fixed layouts: licences, sanitary
// conclusions and state registration certificates; the rule that a number
// does not carry its date; the number masks of the customs reference
// d44_Mask.dbf; and the comparison of a certificate with the user's own
// certificate reference (MySert.dbf and AllSert.dbf, or the declaration
// program's database).
//
// The checks follow the habits of checklib/numbers/numbercheck.h. They take no
// report flag: findings are recorded whenever the number is a box of the
// document.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TRuntime;

// "КККССГГПППНННННН" (codes 1, 29, 32, 78, 79, 95).
void CheckLicenceNumber(TRuntime& rt, std::string_view numberBox, std::string_view dateBox);
// "XX.XX.XX.XXX.A.XXXXXX.XX.XX" (codes 1, 32, 33, 34, 62).
void CheckSanitaryConclusionNumber(TRuntime& rt, std::string_view numberBox, std::string_view dateBox);
// The union form "RU.XX.XX.XX.XXX.E.XXXXXX.XX.XX" or the old form
// "XX.XX.XX.XXX.У.XXXXXX.XX.XX" (codes 1, 29, 32, 33, 34, 62, 66, 77).
void CheckStateRegistrationNumber(TRuntime& rt, std::string_view numberBox, std::string_view dateBox);
// Code 569 for a number that carries "ОТ" and its date.
void CheckDocNumberHasNoDate(TRuntime& rt, std::string_view box);

// Whether mask44dop.DBF permits the mask of the document code for the
// commodity code on the date (an empty date passes the validity bounds).
bool IsMaskAllowedForGoods(TRuntime& rt, std::string_view docCode, std::string_view tnvedCode,
                           std::string_view date, std::string_view maskNo);
// The number against the masks of the document code in d44_Mask.dbf for the
// direction ("ИМ" or "ЭК") on the date: true when it fits a valid mask or no
// mask applies; otherwise code 554 with the ways of writing it.
bool CheckDocNumberByMasks(TRuntime& rt, std::string_view direction, std::string_view tnvedCode,
                           std::string_view docCode, std::string_view numberBox, std::string_view date);

// The boxes of a certificate in box 44.
struct TCertificateBoxes {
  std::string Number;
  std::string Date;
  std::string StartDate;
  std::string EndDate;
};
// The certificate against the user's own certificate reference: the
// declaration program's database when it keeps its data there and its
// setting SertSQL is on, else the reference files.
void CheckOwnCertificates(TRuntime& rt, std::string_view tnvedCode, std::string_view contract,
                          std::string_view docCode, const TCertificateBoxes& boxes);
// The reference files MySert.dbf and AllSert.dbf: a newer certificate of the
// contract (code 277 with its number), the declared one with other dates
// (code 276, or 1 for an empty box, with the reference's date).
void CheckOwnCertificatesFile(TRuntime& rt, std::string_view tnvedCode, std::string_view contract,
                              std::string_view docCode, const TCertificateBoxes& boxes);

}  // namespace ferian
