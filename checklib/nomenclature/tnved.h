// Dates and commodity codes: the test whether a date lies within a period
// written in a text (validity periods of nomenclature positions, tariff rows
// and permits), the choice between two dated alternatives of a text, and the
// check of a commodity code (box 33 and its counterparts) against the
// nomenclature file TN2.TNF of the reference folder, which also hands the
// goods item the position's name, description and additional units.
//
// The nomenclature image is outside input: every offset, link and length is
// checked before it is read, and a walk visits at most as many nodes as the
// image holds. A broken image counts as a missing file (code 18).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/refs/refkey.h"

namespace ferian {

class TRuntime;
struct TGtdTovar;

// ---- dated texts --------------------------------------------------------------

// Whether the date lies within the period that the text begins with
// ("<ПО date>", "<С date ПО date>") or that it holds as a season
// ("С 1 октября ПО 31 марта"): 0 valid (or no period, or no valid date),
// 24 no longer valid, 25 not yet valid, 43 outside the season. The period
// found is written to period.
int CheckValidityPeriod(std::string_view date, std::string_view text, std::string& period);

// Of a text "[С date] A [ПО date] B" (or with the headers the other way
// round), the alternative that holds on the date; otherwise the whole text.
// A trailing "/" is dropped.
void SelectDatedAlternative(std::string_view date, std::string_view text, std::string& chosen);

// ---- the nomenclature image -----------------------------------------------------

// The byte every byte of the distributed form of TN2.TNF is combined with by
// exclusive or; the distributed form is then a ZIP archive whose first entry
// is the image. Shared by the reader and the kit's writer.
inline constexpr unsigned char kNomenclatureKey = 0xA5;
inline constexpr const char* kNomenclatureSignature = "TNF04";
inline constexpr const char* kNomenclatureFile = "TN2.TNF";

// The image of a file's bytes: the plain form as it is, the distributed form
// unscrambled and unpacked. False (image empty) for anything that is no
// well-formed image.
bool NomenclatureImageFromFile(std::string_view fileBytes, std::string& image);

// Reads TN2.TNF of the reference folders once per run: 0, or 18 when the file
// is missing or unreadable (the image then stays empty and the next check
// tries again).
int LoadNomenclatureImage(TRuntime& rt);

// Whether the description path is given in full or reduced (parts of more
// than two words that repeat a word already there replace the description).
enum class TPathMode { Full, Reduced };

// The description of a "|"-separated path of nomenclature texts (chapter
// first), with the dated alternatives of each part chosen for the date.
std::string BuildDescriptionPath(std::string_view path, std::string_view date, TPathMode mode);

// ---- the commodity-code check ----------------------------------------------------

// The goods item's fields that the check writes: the code (padded), the
// nomenclature name, the description, and the code and name of the first
// and of the second additional unit.
struct TCommodityFields {
  std::string* Code = nullptr;
  std::string* Name = nullptr;
  std::string* Description = nullptr;
  std::string* Units = nullptr;  // four texts: code 1, name 1, code 2, name 2
};

// Whether a finding of the check is merged with earlier ones at its place.
enum class TMergeFinding { Allowed, Never };

// The check of a commodity code: box (a box, or a literal code itself), the
// date the nomenclature applies on, the goods item's fields (none for a bare
// lookup), the number of digits the code must have (0: as given, 10 for a
// declaration's box 33). With report, a result other than 0 is recorded on
// the box: 18 no nomenclature, 19 empty, 20 wrong length, 21 not digits,
// 22 not in the nomenclature, 23 a group to be classified further, 24/25 not
// valid on the date, 43 outside its season, 58 too few digits, 84 odd length.
// True when the code is valid. LookupCommodityCode returns the code itself.
int LookupCommodityCode(TRuntime& rt, const TRefKey& box, std::string_view date, const TCommodityFields* goods,
                        int requiredDigits, bool report, TMergeFinding merge);
// The check for a goods item of a declaration (its code, name, description
// and units are written), or for none.
bool CheckTnvedCode(TRuntime& rt, const TRefKey& box, std::string_view date, TGtdTovar* goods, int requiredDigits,
                    bool report, TMergeFinding merge);

}  // namespace ferian
