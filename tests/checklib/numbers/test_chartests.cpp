#include "checklib/numbers/chartests.h"

#include <gtest/gtest.h>

#include "core/text/text.h"
#include "tests/support/phone_cases.h"

using namespace ferian;

TEST(CharTests, LetterClasses) {
  EXPECT_TRUE(IsLatinLetter('A'));
  EXPECT_TRUE(IsLatinLetter('z'));
  EXPECT_FALSE(IsLatinLetter('1'));
  EXPECT_FALSE(IsLatinLetter("А"_w[0]));
  EXPECT_TRUE(IsCyrillicLetter("Ё"_w[0]));
  EXPECT_TRUE(IsCyrillicLetter("ё"_w[0]));
  EXPECT_TRUE(IsCyrillicLetter("я"_w[0]));
  EXPECT_FALSE(IsCyrillicLetter("№"_w[0]));
  EXPECT_FALSE(IsCyrillicLetter('A'));

  struct Case {
    const char* text;
    bool noLatin, noCyrillic, noNonZero;
  } cases[] = {
      {"", true, true, true},
      {"000/00", true, true, true},
      {"0001", true, true, false},
      {"ABC", false, true, true},
      {"АВС"_w, true, false, true},
      {"AВ"_w, false, false, true},        // Latin A, Cyrillic В
      {"№ 5-ё"_w, true, false, false},
      {"\x01\xFF", true, false, true},     // я
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasNoLatinLetters(c.text), c.noLatin) << Win1251ToUtf8(c.text);
    EXPECT_EQ(HasNoCyrillicLetters(c.text), c.noCyrillic) << Win1251ToUtf8(c.text);
    EXPECT_EQ(HasNoNonZeroDigit(c.text), c.noNonZero) << Win1251ToUtf8(c.text);
  }
  // every character is examined, however long the text
  const std::string longText = std::string(300, '0') + "A";
  EXPECT_FALSE(HasNoLatinLetters(longText));
  EXPECT_TRUE(HasNoNonZeroDigit(longText));
}

TEST(CharTests, IsEmptyValue) {
  struct Case {
    const char* value;
    bool withZero, withoutZero;
  } cases[] = {
      {"", true, true},         {"  \t", true, true},     {"0,00", true, false}, {"НЕТ"_w, true, false},
      {"0", true, false},       {"-0.0", true, false},    {"12", false, false},  {" 0.01 ", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsEmptyValue(c.value, TZeroIsEmpty::Yes), c.withZero) << Win1251ToUtf8(c.value);
    EXPECT_EQ(IsEmptyValue(c.value, TZeroIsEmpty::No), c.withoutZero) << Win1251ToUtf8(c.value);
  }
}

TEST(CharTests, IsFloatText) {
  struct Case {
    const char* text;
    bool fraction, whole;
  } cases[] = {
      {"12,5", true, false}, {"12.5", true, false}, {"1E3", true, true},   {"-7", true, true},
      {" 15 ", true, true},  {".", false, false},   {",", false, false},   {"", false, false},
      {"1.2.3", false, false}, {"1,2.3", false, false}, {"12a", false, false}, {"+.5", true, false},
      {"1e", false, false},  {"0001", true, true},  {"1 2", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsFloatText(c.text, TFraction::Allowed), c.fraction) << c.text;
    EXPECT_EQ(IsFloatText(c.text, TFraction::NotAllowed), c.whole) << c.text;
  }
}

TEST(CharTests, ReplaceLatinLookalikes) {
  const auto all = TLookalikeWords::All;
  const auto mixed = TLookalikeWords::OnlyMixed;
  struct Case {
    const char* value;
    TLookalikeWords words;
    const char* want;
  } cases[] = {
      {"ABC", mixed, "ABC"},                        // no Cyrillic letter in the word
      {"ABC", all, "АВС"_w},
      {"ABEKMHOPCTYX", all, "АВЕКМНОРСТУХ"_w},      // all twelve, X included
      {"abc", all, "abc"},                          // small letters are never replaced
      {"DFG", all, "DFG"},                          // no look-alikes
      {"TOO ЛЕС, MEXA"_w, mixed, "TOO ЛЕС, MEXA"_w},
      {"OOO ЛEC"_w, mixed, "OOO ЛЕС"_w},           // only the mixed word changes
      {"A-ЯK"_w, mixed, "A-ЯК"_w},                   // "-" separates words
      {"-AЯ-K"_w, mixed, "-АЯ-К"_w},                 // a leading minus keeps "-" inside the word
      {", ABC"_w, all, "АВС"_w},                     // leading delimiters dropped
      {", ", all, ", "},                             // nothing left: the value unchanged
      {"", all, ""},
      {"A1.B2;C3 ", all, "А1.В2;С3 "_w},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceLatinLookalikes(c.value, c.words), c.want) << Win1251ToUtf8(c.value);
}

TEST(CharTests, ReplaceCyrillicLookalikes) {
  const auto all = TLookalikeWords::All;
  const auto mixed = TLookalikeWords::OnlyMixed;
  struct Case {
    const char* value;
    TLookalikeWords words;
    const char* want;
  } cases[] = {
      {"АВС"_w, mixed, "АВС"_w},                    // no Latin letter in the word
      {"АВС"_w, all, "ABC"},
      {"АВЕКМНОРСТУХ"_w, all, "ABEKMHOPCTYX"},
      {"авс"_w, all, "авс"_w},                      // small letters stay
      {"ООО LTD, ТOО"_w, mixed, "ООО LTD, TOO"_w},   // only the mixed word changes
      {"Ё"_w, all, "Ё"_w},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceCyrillicLookalikes(c.value, c.words), c.want) << Win1251ToUtf8(c.value);
}

TEST(CharTests, IsDealPassportLayout) {
  struct Case {
    const char* text;
    bool letters, digitsOnly;
  } cases[] = {
      {"12345678/1234/1234/1/1", true, true},
      {"1234A5B6/1234/1234/1/1", true, false},   // letters at 5 and 7
      {"1234А5B6/1234/1234/1/1"_w, false, false}, // a Cyrillic letter at 5
      {"12345678/1234/1234/1/", false, false},   // 21 characters
      {"12345678-1234/1234/1/1", false, false},
      {"12345678/12X4/1234/1/1", false, false},
      {"12345678/1234/1234/X/1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDealPassportLayout(c.text, TPassportDigits::LettersAllowed), c.letters) << Win1251ToUtf8(c.text);
    EXPECT_EQ(IsDealPassportLayout(c.text, TPassportDigits::DigitsOnly), c.digitsOnly) << Win1251ToUtf8(c.text);
  }
}

TEST(CharTests, CheckDeclNumberLayout) {
  struct Case {
    const char* number;
    std::uint8_t set;
    int want;
  } cases[] = {
      {"10702070/010120/0012345", 1, 0},   // eight-digit office, DDMMYY, seven-digit serial
      {"10702070/310220/0012345", 1, 2},   // there is no 31 February
      {"1070207/010120/0012345", 1, 1},    // seven-digit office: 22 characters
      {"10702070/010120/0012345", 2, 1},   // short layouts only
      {"10702070/01012/0012345", 1, 1},
      {"10702/01019/1234567", 1, 0},       // 19: DDMMY date 01.01.1999
      {"10702/01019/123456", 1, 0},        // 18
      {"10702/010120/123456", 1, 0},       // 19 with a six-digit date
      {"10702/010120/1234567", 1, 0},      // 20
      {"10702/310220/1234567", 1, 2},
      {"10702/0101X/123456", 1, 1},        // a date part that is no number
      {"10702070/20200101/1234567", 1, 1}, // 25 characters only with the set 5
      {"10702070/20200101/1234567", 5, 0},
      {"10702070/20200101/1234567", 7, 1},  // the set 5 alone has it, not 5 with the short layouts
      {"10702070/01012020/1234567", 5, 0},
      {"10702070/20251399/1234567", 5, 2},  // no reading of the eight digits is a date
      {"12345678", 2, 0},
      {"AB12345678", 2, 0},
      {"АВ12345678"_w, 2, 1},              // Cyrillic letters
      {"A112345678", 2, 1},                // a digit 1..9 in the first two
      {"0012345678", 2, 0},
      {"12345678", 1, 1},
      {"12345678", 3, 0},
      {"12345678901", 3, 1},               // bit 2 is not tried beyond 10 characters with bit 1
      {"", 3, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckDeclNumberLayout(c.number, c.set), c.want) << Win1251ToUtf8(c.number) << " set " << int(c.set);
}

TEST(CharTests, PhoneListValid) {
  for (const auto& c : ferian::testing::kPhoneCases) {
    const std::string phones = Utf8ToWin1251(reinterpret_cast<const char*>(c.phones));
    EXPECT_EQ(PhoneListValid(phones, TPhoneExtension::AnyWord), c.goodsValid) << reinterpret_cast<const char*>(c.phones);
    EXPECT_EQ(PhoneListValid(phones, TPhoneExtension::WithDigits), c.releaseValid)
        << reinterpret_cast<const char*>(c.phones);
  }
  for (TPhoneExtension extension : {TPhoneExtension::AnyWord, TPhoneExtension::WithDigits}) {
    EXPECT_TRUE(PhoneListValid("", extension));
    EXPECT_TRUE(PhoneListValid(" , ;", extension));
    // A long list is walked once.
    std::string many;
    while (many.size() < (1u << 20)) many += "(495) 123-45-67, ";
    EXPECT_TRUE(PhoneListValid(many, extension));
    EXPECT_FALSE(PhoneListValid(many + "12", extension));
  }
}
