// Whether a table can hold a value typed into the electronic view's editor
// as the user typed it. SetFieldText stores whatever it is given: a text that
// is no number as 0, a date of another length as none, a value cut to the
// field's width, a character the table's code page lacks as another one. The
// editor asks here first and refuses such a value with its reason, so that
// nothing is stored other than what the user sees.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TDBFFile;
struct TFieldRec;

// Held by the field (in the editor's forms, what SetFieldText stores):
//  - any empty value (the field is blanked);
//  - C: a text, upper-cased, of at most the field's width (and 255) whose
//    characters the table's code page has, and that does not turn the
//    table's code page guess to 866;
//  - N, F: an optional minus, digits, and for a field with decimals a point
//    with more digits; it fits the field's width once rounded half up to the
//    field's decimals and reads back as that rounded number;
//  - D: a calendar date DD.MM.YYYY, or DD.MM.YY with years below 90 in this
//    century and from 90 in the last, as the view shows dates;
//  - L: one of T, F, Y, N, ?.
// Other field types (memo references, binary numbers) are not kept as text
// in the record and take no value from the editor.
// Empty when the value is held, else the message naming the field and the
// reason ("Поле G32: ...").
std::string FieldInputRefusal(const TDBFFile& table, const TFieldRec& field, std::string_view value);

// The message for a typed character that the program's texts (Windows-1251)
// cannot hold at all, found where the window's text is converted.
std::string UnholdableCharacterRefusal(std::string_view fieldName);

}  // namespace ferian
