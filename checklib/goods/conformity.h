// Numbers of conformity documents in box 44: certificates and declarations of
// conformity, fire safety and railway certificates, vehicle type approvals
// and refusal letters of certification bodies. Their numbers follow several
// national and customs-union schemes; this part recognises the scheme of a
// number, its union prefix and the country written in it, compares that
// country with the goods' country of origin, and tells which numbers the
// online registry checks may look up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;
struct TDoc44;

// The union prefix of a number ("ТС", "ВП", "ЕАЭС", "РОСС RU ", Latin
// look-alikes counting as Cyrillic letters), followed by "N", "№" or a union
// country: true with the prefix as "ТС ", "ВП ", "ЕАЭС " or "РОСС ".
bool SplitConformityPrefix(std::string_view number, std::string& prefix);

// The numbering schemes of conformity documents.
enum TConformityScheme : int {
  kSchemeNone = 0,          // not a conformity document number
  kSchemeRefusalLetter = 1, // refusal letter of a certification body
  kSchemeFireSafety = 2,    // "ССПБ"
  kSchemeUnionNoPrefix = 3, // union form without a union prefix
  kSchemeNational = 4,      // "РОСС"
  kSchemeRailway = 5,       // "ССФЖТ"
  kSchemeTypeApproval = 6,  // "Е-", "К-", "А-" with three parts or more
  kSchemeUnion = 7,         // union form after "ТС" or "ЕАЭС"
  kSchemeOtherCountry = 8,  // a union country other than RU after the prefix
  kSchemeNationalUnion = 9, // union form after "РОСС"
  kSchemeVp = 10,           // union form after "ВП"
};

// Whether ClassifyConformityNumber leaves the number without its prefix and country.
enum class TConformityStrip { Restore, KeepStripped };
// The scheme of the number (0 to 10). With KeepStripped the number loses its
// union prefix, sign and country as the classification removed them.
int ClassifyConformityNumber(std::string& number, TConformityStrip strip);

// 0 none, 1 certificate, 2 declaration, 3 type approval or vehicle safety certificate.
int GetConformityDocType(std::string_view number);

// The country written after the union prefix ("KG", "AM", "KZ", "BY", "RU"),
// else "RU".
std::string GetConformityCountry(std::string_view number);

// The country of a number against Countrs.dbf and the goods' country of
// origin: code 29 for a country the reference lacks (text: the origin, or
// "XX"), code 30 for another origin than the number's country (text: the
// origin), except an origin "EU" for a country of the setting EuCountryCode.
// Nothing when the reference cannot be opened; code and text stay otherwise.
void CheckNumberCountry(TRuntime& rt, std::string_view numberCountry, std::string_view origin, int& code,
                        std::string& text);

// The conformity document of box 44 against its scheme: the union prefix and
// its form (codes 722, 723, 724, 726, 742, 743, 759), the layout of the
// scheme with its expected layout as the required value (codes 1, 32, 33,
// 44 to 48, 61, 63 to 65, 81, 82, 91 to 93), the country written in the
// number against the goods' country of origin (29, 30), the year written
// after "/" against the document's date (34) and the union forms that lost
// their force (40, 97), each with the legal act it rests on. The number and
// date are boxes of the document or literal values; the declaration date
// serves the lookup in safe_ots.dbf, the goods item's box-44 list the letter
// of a certification scheme. True when nothing was recorded.
bool CheckConformityDocNumber(TRuntime& rt, std::string_view numberBox, std::string_view dateBox,
                              std::string_view origin, std::string_view tnvedCode, std::string_view declDate,
                              std::vector<TDoc44>& docs);

// Whether the online registries may look the number up: the setting
// CheckReestr on, and the codes "01205,01206,01411", or the codes
// "01191,0140?" with a union or national scheme of the country "RU".
bool IsRegistryCheckable(TRuntime& rt, std::string_view docCode, std::string_view number);

}  // namespace ferian
