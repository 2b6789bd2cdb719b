/*
 * Exercises the checks on numbers of transport and customs papers, and the counting of declaration
 * sheets. In the box tests a value is loaded into a one-row document, a lambda hands the box name
 * to the check together with the shared runtime `rt`, and the verdict is compared with the
 * findings left behind. A finding reads as box, code and, where the check gives one, the expected
 * value or layout, so "NUM:32:CC00000000" is code 32 on box NUM. Findings pile up in the fixture
 * until they are cleared, so the order of calls matters wherever Finding(0) or a count is read.
 */
#include "checklib/transportdocs.h"

#include <gtest/gtest.h>

#include "tests/checklib/numbers_fixture.h"

using namespace ferian;
using ferian::testing::NumbersFixture;
using ferian::testing::W;

namespace {

// Each case puts the value into the box NUM and runs the check on it.
struct TransportDocs : NumbersFixture {
  // Clears before it checks, so the returned list belongs to this value alone. The verdict is
  // compared here, while the findings are left for the caller to compare.
  template <class TCheck>
  std::vector<std::string> Run(std::string_view value, TCheck check, bool expected) {
    ClearFindings();
    // Both boxes get the same value, so a check can afterwards be run on G442R without loading a
    // new document. The value goes into the description unescaped and must not contain the column
    // separator or a line break.
    Document(std::string("field NUM C 30\nfield G442R C 30\nrow ") + std::string(value) + " | " +
             std::string(value) + "\n");
    EXPECT_EQ(check("NUM"), expected) << value;
    return Findings();
  }
  // A value with Russian letters, written in UTF-8 as the table description is.
  template <class TCheck>
  std::vector<std::string> Run(const char8_t* value, TCheck check, bool expected) {
    // A u8 literal is char8_t in C++20 and does not convert to const char*. The cast leaves the
    // bytes as they are, and the string_view argument selects the other overload.
    return Run(std::string_view(reinterpret_cast<const char*>(value)), check, expected);
  }
};

using TFound = std::vector<std::string>;

}  // namespace

TEST(ContainerNumbers, CheckDigitAndClassification) {
  struct Case {
    const char* number;
    int code;
  };
  // For CSQU3054383 the letters count 13, 30, 28 and 32. Weighted by 1, 2, 4 and so on up to 512,
  // the ten characters sum to 6185, which leaves 3 modulo 11, the last digit. Ending in 4 it gives
  // code 9. A wrong length gives 42, also for an empty number.
  const Case cases[] = {
      {"CSQU3054383", 0},  // the example of ISO 6346
      {"CSQU3054384", 9},  {"CSU3054383", 42},  {"MSKU1234565", 0}, {"MSKU1234567", 9},
      {"123456780", 0},    {"123456781", 9},    {"12345678A", 8},   {"1SQU3054383", 49},
      {"CSQU30543A3", 80}, {"", 42},            {"CSQU305438", 42},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a classifier that left the code unset would fail here.
    int code = -1;
    EXPECT_EQ(ClassifyContainerNumber(c.number, code), c.code == 0) << c.number;
    EXPECT_EQ(code, c.code) << c.number;
    EXPECT_EQ(ContainerCheckDigitValid(c.number), c.code == 0) << c.number;
  }
  int code = -1;
  // In the one-byte encoding the Cyrillic letter keeps the length at 11, so the result is 49 for a
  // wrong letter and not 42 for a wrong length.
  const std::string cyrillic = "CSQ"_w + std::string("У"_w) + "3054383";
  EXPECT_FALSE(ClassifyContainerNumber(cyrillic, code));
  EXPECT_EQ(code, 49);
  EXPECT_FALSE(ContainerCheckDigitValid(cyrillic));
}

TEST_F(TransportDocs, ContainerBox) {
  auto check = [this](std::string_view box) { return CheckContainerNumber(rt, true, box); };
  EXPECT_EQ(Run("csqu3054383", check, true), TFound{});  // upper-cased first
  EXPECT_EQ(Run("CSQU3054384", check, false), TFound{"NUM:9"});
  EXPECT_EQ(Run("CSU3054383", check, false), TFound{"NUM:42"});
  // The first letter is the Cyrillic one that looks like a Latin C.
  EXPECT_EQ(Run(u8"СSQU3054383", check, false), TFound{"NUM:49"});
  // The box check reports an empty box as 1, although the classifier gives 42 for an empty number.
  EXPECT_EQ(Run("", check, false), TFound{"NUM:1"});
  Run("CSQU3054384", check, false);
  EXPECT_NE(Finding(0).Message.find("номер контейнера"_w), std::string::npos) << Finding(0).Message;
  EXPECT_FALSE(CheckContainerNumber(rt, true, "CSQU3054384"));  // a literal: silent
  // The one finding comes from the Run above; the literal failed without adding a second.
  EXPECT_EQ(FindingCount(), 1);
}

TEST_F(TransportDocs, Wagons) {
  // Doubling every other digit from the first and adding the digits of the products gives
  // 1+1+4+3+8+5+3 = 25 for 5123456. The check digit 5 brings that to 30, so a final 6 fails.
  EXPECT_TRUE(WagonCheckDigitValid("51234565"));
  EXPECT_TRUE(WagonCheckDigitValid("61300117"));
  EXPECT_FALSE(WagonCheckDigitValid("51234566"));
  auto check = [this](std::string_view box) { return VerifyWagonNumber(rt, true, box); };
  EXPECT_EQ(Run("29012341", check, true), TFound{});
  EXPECT_EQ(Run("29012342", check, false), TFound{"NUM:9"});
  EXPECT_EQ(Run("2901234A", check, false), TFound{"NUM:69"});
  EXPECT_EQ(Run("2901234", check, false), TFound{"NUM:68"});
  EXPECT_EQ(Run("", check, false), TFound{"NUM:1"});
  Run("2901234", check, false);
  EXPECT_NE(Finding(0).Message.find("номер вагона"_w), std::string::npos) << Finding(0).Message;
  // Even after a failed check no object text may stay behind in the shared state.
  EXPECT_TRUE(rt.CheckState.ObjectText.empty());
}

TEST_F(TransportDocs, TransitDeclarations) {
  auto shortForm = [this](std::string_view box) {
    return CheckTransitDeclNumber(rt, true, box, TTransitNumberForm::ShortOnly);
  };
  auto longForm = [this](std::string_view box) {
    return CheckTransitDeclNumber(rt, true, box, TTransitNumberForm::LongAllowed);
  };
  EXPECT_EQ(Run("10702020/150624/0001234", shortForm, true), TFound{});
  EXPECT_EQ(Run("10702020/310224/0001234", shortForm, false), TFound{"NUM:32:00000000/\?\?\?\?\?\?/0000000"});
  // A wrong separator breaks the layout itself, so the plain layout is expected, without marks.
  EXPECT_EQ(Run("10702020/150624-0001234", shortForm, false), TFound{"NUM:32:00000000/000000/0000000"});
  EXPECT_EQ(Run("10702020/20240615/0001234", shortForm, false), TFound{"NUM:32:00000000/000000/0000000"});
  EXPECT_EQ(Run("10702020/20240615/0001234", longForm, true), TFound{});
  EXPECT_EQ(Run("10702020/20240231/0001234", longForm, false), TFound{"NUM:32:00000000/\?\?\?\?\?\?\?\?/0000000"});
  EXPECT_EQ(Run("1070202", longForm, false), TFound{"NUM:32:00000000/00000000/0000000"});
  EXPECT_EQ(Run("", longForm, false), TFound{"NUM:1"});
  // Run again because the empty value before it left a finding with code 1 in first place.
  Run("1070202", longForm, false);
  EXPECT_NE(Finding(0).Message.find("Транзитной Декларации"_w), std::string::npos) << Finding(0).Message;
  EXPECT_NE(Log().find(" Проверка номера Транзитной Декларации"_w), std::string::npos);
}

TEST_F(TransportDocs, TirCarnets) {
  auto check = [this](std::string_view box) { return CheckTirCarnetNumber(rt, true, box); };
  // The two Latin letters may be missing, but the eight digits may not be fewer.
  EXPECT_EQ(Run("XZ12345678", check, true), TFound{});
  EXPECT_EQ(Run("12345678", check, true), TFound{});
  EXPECT_EQ(Run(u8"ХZ12345678", check, false), TFound{"NUM:32:CC00000000"});  // a Cyrillic letter
  EXPECT_EQ(Run("XZ1234567", check, false), TFound{"NUM:32:CC00000000"});
  EXPECT_EQ(Run("", check, false), TFound{"NUM:1"});
  EXPECT_NE(Log().find(" Проверка номера TIR"_w), std::string::npos);
}

TEST_F(TransportDocs, GoodsDeclarations) {
  auto check = [this](std::string_view box) { return CheckDtNumber(rt, true, box); };
  const std::string plain = "NUM:32:00000000/000000/0000000";
  const std::string marked = "NUM:32:00000000/\?\?\?\?\?\?/0000000";
  // 15069 is read as 15 June 1999, the single last digit being the year.
  EXPECT_EQ(Run("10702/15069/1234567", check, true), TFound{});         // 19: DDMMY of 199x
  EXPECT_EQ(Run("10702/150624/1234567", check, true), TFound{});        // 20
  EXPECT_EQ(Run("10702020/150624/1234567", check, true), TFound{});     // 23
  EXPECT_EQ(Run("10702020/310224/1234567", check, false), TFound{marked});  // 31 February
  // Letters inside the date are marked like an impossible date, while a fault in the serial number
  // or a separator gives the plain layout.
  EXPECT_EQ(Run("10702020/15AB24/1234567", check, false), TFound{marked});
  EXPECT_EQ(Run("10702020/150624/123456X", check, false), TFound{plain});
  EXPECT_EQ(Run("10702020-150624/1234567", check, false), TFound{plain});
  EXPECT_EQ(Run("10702020/150624/123456", check, false), TFound{plain});
  EXPECT_EQ(Run("", check, false), TFound{"NUM:1"});
  Run("10702020/310224/1234567", check, false);
  EXPECT_NE(Finding(0).Message.find("ДТ"_w), std::string::npos);
  ClearFindings();
  // G442R still holds the 31 February number of the last Run. The same fault is reported there
  // with a different name for the document.
  EXPECT_FALSE(CheckDtNumber(rt, true, "G442R"));
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_NE(Finding(0).Message.find("ДТ с которой ранее подавался документ"_w), std::string::npos)
      << Finding(0).Message;
}

TEST_F(TransportDocs, DateOfADeclarationNumber) {
  Document(std::string_view("field NUM C 30\nrow 10702020/150624/1234567\n"));
  EXPECT_EQ(GetDeclNumberDate(rt, "NUM"), "15.06.2024");
  // An argument that is itself a number is read directly. Anything but three parts, or an
  // impossible date, gives an empty string.
  EXPECT_EQ(GetDeclNumberDate(rt, "10702020/20240615/1234567"), "15.06.2024");
  EXPECT_EQ(GetDeclNumberDate(rt, "10702020/150624"), "");
  EXPECT_EQ(GetDeclNumberDate(rt, "10702020/150624/1/2"), "");
  EXPECT_EQ(GetDeclNumberDate(rt, "10702020/310224/1234567"), "");
}

TEST_F(TransportDocs, CustomsReceipts) {
  auto check = [this](std::string_view box) { return CheckCustomsReceiptNumber(rt, true, box); };
  const std::string layout = W(u8"00000000/000000/ТР-0000000");
  EXPECT_EQ(Run(u8"10702020/150624/ТР-0001234", check, true), TFound{});
  // Latin TP looks the same as the Cyrillic letters but has its own code, 39. Other wrong letters,
  // such as those three lines below, give 32.
  EXPECT_EQ(Run("10702020/150624/TP-0001234", check, false), TFound{"NUM:39:" + layout});
  EXPECT_EQ(Run(u8"10702020/310224/ТР-0001234", check, false),
            TFound{W(u8"NUM:32:00000000/\?\?\?\?\?\?/ТР-0000000")});
  EXPECT_EQ(Run(u8"10702020/150624/ТР-00012X4", check, false), TFound{"NUM:32:" + layout});
  EXPECT_EQ(Run(u8"10702020/150624/ТТ-0001234", check, false), TFound{"NUM:32:" + layout});
  EXPECT_EQ(Run(u8"10702020/150624/ТР-", check, false), TFound{"NUM:32:" + layout});
  EXPECT_EQ(Run("", check, false), TFound{"NUM:1"});
  EXPECT_NE(Log().find(" Проверка номера Таможенной расписки"_w), std::string::npos);
}

TEST_F(TransportDocs, AirWaybillsAndKiz) {
  auto awb = [this](std::string_view box) { return CheckAirWaybillNumber(rt, true, box); };
  for (const char* valid : {"12345678", "12345678901", "ABCDEFGHIJKLMN", "555-12345678", "555 12345678",
                            "555-XX-12345678"})
    EXPECT_EQ(Run(valid, awb, true), TFound{}) << valid;
  // Length alone does not decide: 55-12345678 has 11 characters like the accepted 12345678901, but
  // its first part is too short.
  for (const char* wrong : {"555-1234567A", "1234567", "55-12345678", "555-X-1234567", "1-2-3-4"})
    EXPECT_EQ(Run(wrong, awb, false), TFound{"NUM:32"}) << wrong;
  Run("555-1234567A", awb, false);
  // Level 2 is a warning, and the finding carries no expected layout.
  EXPECT_EQ(Finding(0).Level, 2);
  EXPECT_NE(Finding(0).Message.find("Авианакладной"_w), std::string::npos);
  EXPECT_EQ(Run("", awb, false), TFound{"NUM:1"});

  auto kiz = [this](std::string_view box) { return CheckKizNumber(rt, true, box); };
  EXPECT_EQ(Run("RU-123456-AAA1234567", kiz, true), TFound{});
  EXPECT_EQ(Run("RU 123456 AAA1234567", kiz, true), TFound{});
  EXPECT_EQ(Run("RU-12345-AAA1234567", kiz, false), TFound{"NUM:32"});
  EXPECT_EQ(Finding(0).Level, 2);
  EXPECT_NE(Finding(0).Message.find("КИЗ"_w), std::string::npos);
  EXPECT_EQ(Run("", kiz, false), TFound{"NUM:1"});
}

TEST_F(TransportDocs, Sheets) {
  // Seven goods items lie on sheets 1, 2, 2, 2, 3, 3, 3.
  const int sheets[] = {1, 2, 2, 2, 3, 3, 3};
  // Item 1 has a sheet to itself and the others follow three to a sheet. Item 5 has four items
  // after the first up to itself, which fill one sheet and begin another, so it lies on sheet 3.
  for (int goodsNo = 1; goodsNo <= 7; ++goodsNo)
    EXPECT_EQ(ExpectedSheetNumber({7, goodsNo, 3}), sheets[goodsNo - 1]) << goodsNo;
  // With a single goods item the sheet is 1 whatever item number is passed.
  EXPECT_EQ(ExpectedSheetNumber({1, 5, 3}), 1);
  struct Total {
    int goods, sheets;
  };
  // No goods still make one sheet. Eight goods leave seven after the first, which need three more
  // sheets, four in all.
  for (const Total& t : {Total{0, 1}, Total{1, 1}, Total{2, 2}, Total{4, 2}, Total{5, 3}, Total{7, 3}, Total{8, 4}})
    EXPECT_EQ(ExpectedSheetTotal({t.goods, 0, 3}), t.sheets) << t.goods;

  Document(std::string_view("field TOTAL N 3\nfield SHEET N 3\nfield EMPTY C 3\nfield EMPTY2 C 3\nrow 3 | 2\n"));
  // Seven goods need the 3 sheets stated in TOTAL, so this call adds nothing, whereas eight need 4
  // and give code 12. The row fills just the first two fields, so EMPTY and EMPTY2 give code 1
  // with the expected number.
  CheckSheetTotal(rt, {7, 0, 3}, "TOTAL");
  CheckSheetTotal(rt, {8, 0, 3}, "TOTAL");
  CheckSheetTotal(rt, {8, 0, 3}, "EMPTY");
  CheckSheetNumber(rt, {7, 4, 3}, "SHEET");
  CheckSheetNumber(rt, {7, 5, 3}, "SHEET");
  CheckSheetNumber(rt, {7, 5, 3}, "EMPTY2");
  CheckSheetNumber(rt, {7, 5, 3}, "7");  // a literal: nothing recorded
  EXPECT_EQ(Findings(), (TFound{"TOTAL:12:4", "EMPTY:1:4", "SHEET:13:3", "EMPTY2:1:3"}));
}
