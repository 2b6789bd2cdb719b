// One table of phone lists for every place that reads a filler's phones
// (the goods declaration's box 54, the release application's signatory):
// each place runs every case and must give the same answer, so that a change
// to one reading that misses the other fails.
#pragma once

namespace ferian::testing {

struct TPhoneCase {
  const char8_t* phones;  // UTF-8
  bool valid;
};

inline constexpr TPhoneCase kPhoneCases[] = {
    {u8"(495) 123-45-67", true},
    {u8"495 123-45-67", true},
    {u8"8 (812) 555-12-34", true},
    {u8"+7 812 555 12 34", true},
    {u8"495 123 45 67; 8 800 100 10 10", true},
    // An extension after a full number belongs to it, in any letter case.
    {u8"(495) 123-45-67, доб. 123", true},
    {u8"+7 495 123 45 67, ДОБ. 123, 8 812 000 00 00", true},
    // Each number is read without the blanks around it; a word of blanks
    // (after a closing comma, between two commas) is no number.
    {u8"8 912 123-45-67, (495) 123-45-67", true},
    {u8"8 912 123-45-67,  495 123-45-67", true},
    {u8"8 912 123-45-67, ", true},
    {u8"8 912 123-45-67,,8 812 555 12 34", true},
    // A word with "ДО" but no digits is no extension: a bad number.
    {u8"(495) 123-45-67, доб.", false},
    {u8"123-45-67", false},
    {u8"123-45-67, 8 812 555 12 34", false},
    {u8"4951234567", false},
    {u8"+7 495 123 45 67, 9123456789", false},
};

}  // namespace ferian::testing
