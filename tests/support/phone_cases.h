// One table of phone lists for every place that reads a filler's phones
// (the goods declaration's box 54, the release application's signatory):
// each place runs every case and must give its own answer, so that a change
// to one reading that misses the other fails. The two read an extension
// differently: box 54 takes any word with "ДО" after a full number for one,
// the signatory only a word that also holds digits.
#pragma once

namespace ferian::testing {

struct TPhoneCase {
  const char8_t* phones;  // UTF-8
  bool goodsValid;        // box 54 of a goods declaration
  bool releaseValid;      // the release application's signatory
};

inline constexpr TPhoneCase kPhoneCases[] = {
    {u8"(495) 123-45-67", true, true},
    {u8"495 123-45-67", true, true},
    {u8"8 (812) 555-12-34", true, true},
    {u8"+7 812 555 12 34", true, true},
    {u8"495 123 45 67; 8 800 100 10 10", true, true},
    // An extension after a full number belongs to it, in any letter case.
    {u8"(495) 123-45-67, доб. 123", true, true},
    {u8"+7 495 123 45 67, ДОБ. 123, 8 812 000 00 00", true, true},
    // Each number is read without the blanks around it; a word of blanks
    // (after a closing comma, between two commas) is no number.
    {u8"8 912 123-45-67, (495) 123-45-67", true, true},
    {u8"8 912 123-45-67,  495 123-45-67", true, true},
    {u8"8 912 123-45-67, ", true, true},
    {u8"8 912 123-45-67,,8 812 555 12 34", true, true},
    // A word with "ДО" but no digits: box 54 skips it as an extension, the
    // signatory reads it as a number of its own, and a bad one.
    {u8"(495) 123-45-67, доб.", true, false},
    {u8"8 912 123-45-67; ДОБ., 8 812 555 12 34", true, false},
    // Only after a full number: a short number stays bad in both.
    {u8"123-45-67, доб.", false, false},
    {u8"123-45-67", false, false},
    {u8"123-45-67, 8 812 555 12 34", false, false},
    {u8"4951234567", false, false},
    {u8"+7 495 123 45 67, 9123456789", false, false},
};

}  // namespace ferian::testing
