// The check of an electronic document that an entry of box 44 (or box 54, or
// a row of an inventory) links by its identifier: the document is found and
// opened, its kind may be switched off by the user, its registration number
// and date are compared with the entry's, its check scripts run, and the
// outcome is kept for the run, so that a document linked by many entries is
// opened and checked once.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TRuntime;

// Outcomes below 0: the document is missing or unreadable, its kind is
// switched off. Otherwise bits: the number differs, the date differs.
inline constexpr int kEd2Missing = -1;
inline constexpr int kEd2Skipped = -2;
inline constexpr int kEd2NumberDiffers = 1;
inline constexpr int kEd2DateDiffers = 2;

// The text with only the digits, the Latin letters and the characters from
// code 128 up (the Cyrillic letters among them); case unchanged.
std::string KeepAlnumChars(std::string_view text);

// Checks the document linked by guid from an entry of document code docCode.
// numberFields: a box of the current document or several joined by "+",
// whose values form the entry's number (a text that is no box is the number
// itself, and gets no finding); dateField likewise for the date. Findings:
// 801 on the number box, 802 on the date box. ed2Number, ed2Date and ed2Name
// receive the number (with the kind's other forms after "~"), the date and
// the XML name of the document's kind. The caller has made its table current.
int CheckLinkedEd2Doc(TRuntime& rt, std::string_view guid, std::string_view docCode, std::string_view numberFields,
                      std::string_view dateField, std::string& ed2Number, std::string& ed2Date,
                      std::string& ed2Name);

// The run's line "guid=outcome|record|number|date|name" of a document that
// CheckLinkedEd2Doc has seen (the name compared without case); none when
// the document has not been linked in this run.
std::string* FindEd2SeenLine(TRuntime& rt, std::string_view guid);

// True when the declaration database holds a document of this registration
// number and type; false without a connection or with an empty number or type.
bool Ed2DocExistsByNumber(TRuntime& rt, std::string_view regNumber, std::string_view docType);

}  // namespace ferian
