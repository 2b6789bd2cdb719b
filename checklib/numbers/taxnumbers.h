// The numbers that identify the participants of a declaration: the taxpayer
// number (INN) and the primary state registration number (OGRN) with their
// check digits, whether a participant is a natural person, the identity
// document of a person, the licence or certificate of a warehouse keeper and
// the certificate of a customs representative.
//
// The checks that take a box follow the habits of checklib/numbers/numbercheck.h: a
// box the document lacks is checked as a value and records nothing.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TDBFFile;
class TRuntime;

// True for a 10- or 12-digit INN whose check digits are right; false for any
// other length and for any character that is no digit.
bool InnChecksumValid(std::string_view text);
// The INN of the box: code 1 when it is empty, else code 9 ("ИНН").
bool CheckInn(TRuntime& rt, bool report, std::string_view box);

// True for a 13-digit OGRN whose last digit is right; false for any other
// length (the 15-digit number of an individual entrepreneur included) and for
// a non-digit among the first twelve characters.
bool OgrnChecksumValid(std::string_view text);
// The OGRN of the box: code 1 when it is empty, else code 9 ("ОГРН").
bool CheckOgrn(TRuntime& rt, bool report, std::string_view box);

// Whether a participant's name refers to box 14 ("СМ. ГРАФУ 14", "см. гр. 14 -
// декларант"): the whole name, in any case, against the mask "*СМ*ГР*14*".
// Every kind and box asks this one question.
bool NameRefersToBox14(std::string_view name);

// Whether the participant of the box (number "2", "8", "9", "14", "50"...)
// named on the current record of the header table is a natural person. A
// participant that refers to box 14 is answered by box 14's participant.
// False without a table or without records.
bool IsPersonParticipant(std::string_view boxNumber, TDBFFile* headerTable);

// The boxes of an identity document. The expiry date box may be empty.
struct TIdentityDocBoxes {
  std::string Kind;          // kind code of ns_dul.dbf
  std::string KindAbbrev;    // short name or abbreviation of the kind
  std::string Series;
  std::string Number;
  std::string SecondRequired;
  std::string IssueDate;
  std::string ExpiryDate;
};
// The identity document of a participant on the date of the document
// (codes 1, 2, 5, 156, 157, 202, 203 and those of the reference check).
void CheckIdentityDocument(TRuntime& rt, const TIdentityDocBoxes& boxes, std::string_view documentDate);

// The kind of warehouse document: a licence ("11"), a certificate ("21"), or
// not given (the layout decides).
// The kind of place a warehouse document is checked for: "11", "21", no
// kind (the layouts chosen by the number's form), or any other kind, for
// which no layout applies.
enum class TWarehouseDocKind { Empty, Licence11, Certificate21, Other };
// The kind of a code text (trimmed): "11", "21", empty, anything else Other.
TWarehouseDocKind WarehouseDocKindOf(std::string_view code);
// The number of the layout (1 to 4) of a warehouse licence or certificate
// that matched; when none matched, the number of the first layout tried
// (code 32), 0 when no layout applies to the kind and value (always for
// the kind Other).
int VerifyWarehouseLicence(TRuntime& rt, bool report, TWarehouseDocKind kind, std::string_view box);

// A customs representative's certificate: "0000", or the old form "0000/00"
// (code 283 with its first four digits, still valid); code 32 otherwise.
bool CheckRepresentativeCertificate(TRuntime& rt, bool report, std::string_view box);

}  // namespace ferian
