// Box-44, payment and single-box routines over kit-built tables, 47_1.Dbf
// and a Taxinfo.dat in code page 866.
#include "checklib/declaration/payments.h"

#include <gtest/gtest.h>

#include "core/dbf/dbf.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/core/refs/refs_fixture.h"

using namespace ferian;
using ferian::testing::RefsFixture;
using ferian::testing::U8;

namespace {

// Covers payment codes, box-44 documents and values taken from single boxes. Payment lookups go
// through two sources: the rows below, which link new codes with old ones and give names, and
// Taxinfo.dat, which gives the kinds and the names missing here. The gaps are deliberate parts of
// the cases: 7010 has no name, and 5010 has no old code. The document routines select by code
// lists, masks and exclusions over a vector or an open table, and the order of the documents
// decides which match is returned.
const char8_t* const kPayments47 =
    u8"field CODE C 4\n"
    u8"field OLD C 3\n"
    u8"field NAME C 60\n"
    u8"row 1010 | 10 | Таможенные сборы за таможенные операции\n"
    u8"row 2010 | 20 | Ввозная таможенная пошлина\n"
    u8"row 5010 | | Налог на добавленную стоимость\n"
    u8"row 1030 | 130 | Таможенные сборы за сопровождение\n"
    u8"row 9010 | 27 | Специальная пошлина\n"
    u8"row 7010 | | \n";

// A value is the kind, or a list of kinds, then ";" and a name. Old codes stand in the first
// section and new codes in the second. 9010 is left out of the second, so its kind has to be found
// through its old code 27.
const char8_t* const kTaxInfo =
    u8"[Codes]\r\n10=7;Сборы\r\n20=1,2;Пошлина\r\n27=2;Спецпошлина\r\n01=3;Акциз\r\n30=5;НДС\r\n"
    u8"[NewCodes]\r\n1010=7;Таможенный сбор\r\n2010=1;Ввозная пошлина\r\n5010=5;НДС\r\n"
    u8"8010=8;Сбор восемь\r\n9090=9;Сбор девять\r\n7010=4;Акциз на табак\r\n20=1;Пошлина\r\n";

class Payments : public RefsFixture {
 protected:
  void SetUp() override {
    Table("ref/47_1.Dbf", U8(kPayments47));
    rt.ZrvPath = dir.File("zorvel/");
    // The text goes from UTF-8 through Windows-1251 to code page 866, the encoding in which the
    // file is read. Without the last step the names expected below would come out garbled.
    dir.Write("zorvel/TAXINFO.DAT", AnsiToOemText(Utf8ToWin1251(U8(kTaxInfo))));
  }
};

TEST_F(Payments, KindsGroupsAndNames) {
  struct Case {
    const char* code;
    int kind;
    int group;
  };
  // The group follows from the kind: 1 and 2 give group 1, 5 gives 3, 7 gives 4 and 8 gives 2.
  // Kind 9 belongs to no group, so 9090 has a kind but group 0. An unknown code gives 0 for both.
  const Case cases[] = {
      {"", 0, 0},       {"10", 7, 4},     {"1010", 7, 4},   {"2010", 1, 1},   {"20", 1, 1},
      {"5010", 5, 3},   {"8010", 8, 2},   {"9090", 9, 0},   {"9010", 2, 1},   // by its old code 27
      {"20?0", 1, 1},   // a mask: its old code read from NewCodes
      {"4444", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPaymentKind(rt, c.code), c.kind) << c.code;
    EXPECT_EQ(GetPaymentGroup(rt, c.code), c.group) << c.code;
  }
  // A name from 47_1.Dbf is returned in capitals, while a name from Taxinfo.dat keeps its letters
  // as written.
  EXPECT_EQ(GetPaymentName(rt, "2010"), "ВВОЗНАЯ ТАМОЖЕННАЯ ПОШЛИНА"_w);
  EXPECT_EQ(GetPaymentName(rt, "7010"), "Акциз на табак"_w);  // from Taxinfo.dat, from 866
  EXPECT_EQ(GetPaymentName(rt, "01"), "Акциз"_w);
  EXPECT_EQ(GetPaymentName(rt, ""), "");
  EXPECT_EQ(GetPaymentName(rt, "4444"), "");
}

TEST_F(Payments, OldAndNewCodes) {
  // This direction needs no runtime and so reads no table. Several new codes can share an old one,
  // as 3150 and 3770 do with 25, and a code without an old one gives an empty text. A mask is
  // accepted as well.
  const std::pair<const char*, const char*> toOld[] = {
      {"1010", "10"}, {"2030", "20"}, {"2140", "24"}, {"2080", "28"}, {"2160", "29"}, {"5010", "30"},
      {"3150", "25"}, {"3160", ""},   {"3770", "25"}, {"4290", "01"}, {"20?0", "20"}, {"6010", ""},
  };
  for (const auto& [code, want] : toOld) EXPECT_EQ(NewToOldPaymentCode(code), want) << code;

  EXPECT_EQ(OldToNewPaymentCode(rt, "13"), "1030");   // "130" by Old of 47_1.Dbf
  EXPECT_EQ(OldToNewPaymentCode(rt, "130"), "1030");
  // A code that is already new comes back unchanged.
  EXPECT_EQ(OldToNewPaymentCode(rt, "2010"), "2010");

  EXPECT_EQ(MapExcisePaymentCode(rt, "4310"), "4310");
  // The setting moves 4310 to 4190 and leaves 4210 alone. Without it 4310 is kept too.
  rt.GTDSetup.Exc2017 = 1;
  EXPECT_EQ(MapExcisePaymentCode(rt, "4310"), "4190");
  EXPECT_EQ(MapExcisePaymentCode(rt, "4210"), "4210");
}

TEST_F(Payments, Specifics) {
  struct Case {
    const char* code;
    const char* list;
    const char* want;
  };
  // A list entry is an old payment code, "/" and two letters, so a new code is first turned into
  // its old one: 4020 is looked up as 01. ИУ is also the answer when the code is not listed, as
  // for 20 in a list that has only 10.
  const Case cases[] = {
      {"1010", "10/БН 20/ИУ"_w, "ИУ"_w},   // БН reads as ИУ
      {"2010", "10/БН 20/ИУ"_w, "ИУ"_w},
      {"5010", "30/ОП"_w, "ОП"_w},         // no old code in 47_1.Dbf: the fixed table
      {"010", "01/УН 20/ИУ"_w, "УН"_w},    // 0?0 is looked up as 01
      {"4020", "01/ОП"_w, "ОП"_w},
      {"20", "10/ОП"_w, "ИУ"_w},           // not listed
      {"220", "20/УР"_w, "УР"_w},
      {"130", "13/СП"_w, "СП"_w},          // three characters: their first two
      {"1010", "10/кт"_w, "ИУ"_w},
  };
  for (const Case& c : cases) EXPECT_EQ(GetPaymentSpecifics(rt, c.code, c.list), c.want) << c.code;
}

TEST_F(Payments, FindPaymentByCode) {
  std::vector<TGoodsPayment> payments(3);
  payments[0].Code = "1010";
  payments[1].Code = "2010";
  payments[2].Code = "5010";
  EXPECT_EQ(FindPaymentByCode(payments, "20?0"), &payments[1]);
  // The order of the payments decides, not that of the list: 1010 stands first in the vector and
  // is returned although 5010 is named first.
  EXPECT_EQ(FindPaymentByCode(payments, "5010;1010"), &payments[0]);
  // An empty selector finds nothing here, whereas for box-44 documents it matches the first one.
  EXPECT_EQ(FindPaymentByCode(payments, ""), nullptr);
  EXPECT_EQ(FindPaymentByCode(payments, "3010"), nullptr);
}

TEST_F(Payments, PaymentCodeInTheReference) {
  Document("field G471 C 4\nfield G4711 C 4\nfield G4712 C 4\nrow 1010 | 9999 | 8888\n");
  TRefCheckOptions silent;
  // Without reporting, the check gives its answer by the return value alone: the unknown 9999
  // fails, and the document still has no errors.
  silent.Report = false;
  EXPECT_TRUE(CheckPaymentCodeRef(rt, silent, BoxKey("G471"), "01.03.2024"));
  EXPECT_FALSE(CheckPaymentCodeRef(rt, silent, BoxKey("G4711"), "01.03.2024"));
  EXPECT_EQ(doc.Errors.DocErrors().size(), 0u);
  // The default options do record the failure, here as code 4 for the unknown 8888.
  EXPECT_FALSE(CheckPaymentCodeRef(rt, TRefCheckOptions{}, BoxKey("G4712"), "01.03.2024"));
  ASSERT_EQ(doc.Errors.DocErrors().size(), 1u);
  EXPECT_EQ(doc.Errors.DocError(0).Code, 4);
}

TEST_F(Payments, RateDate) {
  TDBFFile table(rt);
  ASSERT_TRUE(table.OpenTable(Table("docs/DBRPLATR.DBF",
                                    "field G32 N 3\nfield G471 C 4\nfield G4730 D\n"
                                    "row 1 | 1010 | 05.03.2024\nrow 1 | 2010 | 25.03.2024\n"
                                    "row 1 | 3020 | 10.03.2024\nrow 2 | 2010 | 12.03.2024\n"
                                    "row 4 | 3710 | 28.02.2024\nrow 4 | 3020 | 15.03.2024\n"),
                              false));
  struct Case {
    const char* name;
    const char* date;  // the date before the call
    int goodsNo;
    const char* expected;
  };
  // The date passed in is the upper bound and the declaration date the lower one. For goods 1 the
  // 1010 row is passed over, and the 2010 row of 25.03 replaces 30.03 but not 20.03.
  const Case cases[] = {
      // The first row of goods 1 and those kinds (2010) lies after the date:
      // the date stays; the later 3020 row does not stand in for it.
      {"first row's date after the date", "20.03.2024", 1, "20.03.2024"},
      {"first row's date within the range", "30.03.2024", 1, "25.03.2024"},
      {"no row: unchanged", "20.03.2024", 3, "20.03.2024"},
      {"an empty upper bound is open", "", 2, "12.03.2024"},
      {"no row: an empty date becomes the declaration date", "", 3, "01.03.2024"},
      // 37?0 is a mask; its row lies before the declaration date.
      {"first row before the declaration date", "", 4, "01.03.2024"},
  };
  for (const Case& c : cases) {
    std::string date = c.date;
    // The date is both input and result, so a fresh copy is made for each case.
    GetRateDate(date, "01.03.2024", &table, c.goodsNo);
    EXPECT_EQ(date, c.expected) << c.name;
  }
  std::string date;
  // With no table and a declaration date that cannot be read, there is nothing to put in place of
  // the empty date.
  GetRateDate(date, "no date", nullptr, 3);
  EXPECT_EQ(date, "");
}

TEST(Doc44, FindDoc44SelectorsAndStates) {
  std::vector<TDoc44> docs(4);
  docs[0].Code = "01161", docs[0].State = 2;
  docs[1].Code = "03011", docs[1].State = 1;
  docs[2].Code = "01191", docs[2].State = 2, docs[2].Key = 7;
  docs[3].Code = "09013", docs[3].State = 0;
  struct Case {
    const char* selector;
    std::uint8_t state;
    std::int32_t key;
    int want;  // index, -1 none
  };
  // State 0 and key 0 in a case mean that any will do. The order of the documents decides, so
  // "09013 03011" finds 03011 at index 1. Exclusion after "*|" takes a whole list, with "," or ";"
  // between the codes: without 01161, 03011 and 01191 only index 3 is left.
  const Case cases[] = {
      {"|01161", 0, 0, 0},      // the leading "|" is skipped
      {"*|01161", 0, 0, 1},     // excluded
      {"*|01161", 2, 0, 2},     // state 2 passes over the document of state 1
      {"*|01161", 1, 0, 1},
      {"", 0, 0, 0},
      {"?????", 0, 0, 0},
      {"0119*", 0, 7, 2},
      {"0119*", 0, 8, -1},
      {"09013 03011", 0, 0, 1},
      {"09013", 1, 0, -1},      // state 0 is not possibly needed
      {"*|01161,03011;01191", 0, 0, 3},
  };
  for (const Case& c : cases) {
    const TDoc44* found = FindDoc44(docs, c.selector, c.state, c.key);
    // Comparing indexes instead of pointers gives a readable failure message, and a null result
    // becomes -1.
    EXPECT_EQ(IndexOfDoc44(docs, found), c.want) << c.selector << " " << int(c.state);
  }
  // A document that is not an element of the vector has no index.
  TDoc44 stranger;
  EXPECT_EQ(IndexOfDoc44(docs, &stranger), -1);
}

class Doc44Table : public RefsFixture {};

TEST_F(Doc44Table, LocateDoc44Row) {
  TDBFFile table(rt);
  ASSERT_TRUE(table.OpenTable(Table("docs/DBR44.DBF",
                                    "field G32 N 3\nfield G441 C 5\nfield G442 C 10\n"
                                    "row 1 | 01191 | A\nrow 2 | 03011 | B\nrow 2 | 01191 | C\n"),
                              false));
  // On success the table stands on the row found, which is why the next line can read G442 from
  // it. Among the rows of goods 2 the one with 03011 comes first, so it is taken although the list
  // names 01191 first.
  ASSERT_TRUE(LocateDoc44Row(table, "01191 03011", 2, TDoc44Codes::List));
  EXPECT_EQ(table.GetFieldText("G442"), "B");
  ASSERT_TRUE(LocateDoc44Row(table, "0119?", 2, TDoc44Codes::Single));
  EXPECT_EQ(table.GetFieldText("G442"), "C");
  // Goods number 0 means any item. Rows A and C have the excluded code, which leaves B.
  ASSERT_TRUE(LocateDoc44Row(table, "*|01191", 0, TDoc44Codes::Single));
  EXPECT_EQ(table.GetFieldText("G442"), "B");
  // The same text found a row as a list above. As a single code it is compared whole and matches
  // nothing.
  EXPECT_FALSE(LocateDoc44Row(table, "01191 03011", 2, TDoc44Codes::Single));
  EXPECT_FALSE(LocateDoc44Row(table, "09013", 0, TDoc44Codes::List));
}

TEST_F(Doc44Table, TransportKinds) {
  TDBFFile same(rt), differ(rt), only26(rt);
  ASSERT_TRUE(same.OpenTable(Table("docs/T1.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 25 | 30\nrow 26 | 30\n"), false));
  // The row of box 26 is written first on purpose: the result "30,40" still names box 25 first, so
  // it does not follow the order of the rows.
  ASSERT_TRUE(differ.OpenTable(Table("docs/T2.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 26 | 40\nrow 25 | 30\n"), false));
  ASSERT_TRUE(only26.OpenTable(Table("docs/T3.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 26 | 40\n"), false));
  // Equal kinds are named once.
  EXPECT_EQ(GetTransportKinds(&same, "ALL"), "30");
  EXPECT_EQ(GetTransportKinds(&differ, "ALL"), "30,40");
  EXPECT_EQ(GetTransportKinds(&differ, "26"), "40");
  EXPECT_EQ(GetTransportKinds(&differ, ""), "30");
  EXPECT_EQ(GetTransportKinds(&only26, "ALL"), "40");
  // Without a box name, box 25 is preferred and 26 stands in when it is missing. Asking for 25 by
  // name, as in the next line, has no such fallback.
  EXPECT_EQ(GetTransportKinds(&only26, ""), "40");
  EXPECT_EQ(GetTransportKinds(&only26, "25"), "");
  EXPECT_EQ(GetTransportKinds(nullptr, "ALL"), "");
}

// The kinds formed from the kinds of boxes 25 and 26 as a caller knows them:
// the answers of the searches, the boxes asked in the searches' order.
TEST(TransportKindsOf, AsksTheBoxesInTheSearchesOrder) {
  struct Case {
    const char* box;
    const char* kind25;
    const char* kind26;
    const char* kinds;
    // The boxes in the order they were asked, each followed by a blank. An empty box name asks for
    // 26 only after 25 gave nothing, while "ALL" asks for both even when 25 has an answer.
    const char* asked;
  } cases[] = {
      {"ALL", "30", "30", "30", "25 26 "}, {"all", "30", "40", "30,40", "25 26 "}, {"ALL", "", "40", "40", "25 26 "},
      {"ALL", "30", "", "30", "25 26 "},   {"ALL", "", "", "", "25 26 "},         {"", "30", "40", "30", "25 "},
      {"", "", "40", "40", "25 26 "},       {"26", "30", "40", "40", "26 "},      {"25", "30", "40", "30", "25 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + c.kind25 + "/" + c.kind26);
    std::string asked;
    const std::string kinds = TransportKindsOf(c.box, [&](std::string_view box) {
      asked += std::string(box) + " ";
      // The "?" would show up in the result if a box other than 25 or 26 were asked for.
      return std::string(box == "25" ? c.kind25 : box == "26" ? c.kind26 : "?");
    });
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(Doc44Table, SingleBoxes) {
  Document("field G442 C 30\nfield G443 C 30\nfield G444 C 30\n"
           "row 10130010/150324/0001234 | 10130010/1503 | 10130010/15032/00012\n");
  // The middle part of the registration number is the date: 150324 is 15.03.2024. The 1503 of G443
  // is too short, and a field missing from the header also gives an empty text.
  EXPECT_EQ(GetRegNumberDate(rt, "G442"), "15.03.2024");
  EXPECT_EQ(GetRegNumberDate(rt, "G443"), "");
  EXPECT_EQ(GetRegNumberDate(rt, "G444"), NormalizeShortDate("15032"));  // the trailing "/" dropped
  EXPECT_EQ(GetRegNumberDate(rt, "G999"), "");

  // The text is cut into parts of 2, 2, 1 and 2 letters. A part that is missing or incomplete is
  // filled with О for the third and ОО for the others, and a part number beyond the fourth gives
  // ОО too.
  const std::pair<int, const char*> parts[] = {{1, "ЛК"_w}, {2, "ОО"_w}, {3, "О"_w}, {4, "ОО"_w}, {5, "ОО"_w}};
  for (const auto& [part, want] : parts) EXPECT_EQ(GetPreferencePart("ЛКОО"_w, part), want) << part;
  EXPECT_EQ(GetPreferencePart("ЛКООА"_w, 3), "А"_w);
  EXPECT_EQ(GetPreferencePart("ЛКООАНС"_w, 4), "НС"_w);
  // Only one letter is left for the fourth part, so it counts as missing.
  EXPECT_EQ(GetPreferencePart("ЛКООАН"_w, 4), "ОО"_w);
  EXPECT_EQ(GetPreferencePart("Л"_w, 1), "ОО"_w);

  rt.GTDSetup.RoundBase2 = false;
  rt.GTDSetup.RoundBase6 = 0.01;
  // 0.005 is below RoundBase6 of 0.01 and needs six digits, while 0.5 is not and gets two.
  // RoundBase2 forces two digits for small quantities as well.
  EXPECT_EQ(GetQuantityDigits(rt, 0.005), 6);
  EXPECT_EQ(GetQuantityDigits(rt, 0.5), 2);
  rt.GTDSetup.RoundBase2 = true;
  EXPECT_EQ(GetQuantityDigits(rt, 0.005), 2);

  // The two lists run in parallel, so the flag "0" belongs to ST_IMP. Names are compared without
  // blanks around them, extension or letter case, and a reference that is not listed has its
  // messages on.
  rt.ErrorStrings.RefCodes = {"ST_IMP", "LIC"};
  rt.ErrorStrings.RefMsgFlags = {"0", "1"};
  EXPECT_FALSE(IsRefMessageEnabled(rt, "st_imp.dbf"));
  EXPECT_FALSE(IsRefMessageEnabled(rt, " ST_IMP "));
  EXPECT_TRUE(IsRefMessageEnabled(rt, "LIC.DBF"));
  EXPECT_TRUE(IsRefMessageEnabled(rt, "OTHER.DBF"));
}

// The box-44 texts the goods and the transit declaration share: the key of
// the repeated-entry rule takes no letter case into account; an entry names
// itself with the gap of an empty name closed, another entry of the same
// electronic document keeps both blanks.
TEST(Doc44Texts, RepeatKeyLabelAndOtherEntry) {
  // Builds the key from a function that answers for each field. Code and date are fixed, so two
  // keys can differ only by number or name.
  const auto key = [](const char* number, const char* name) {
    return Doc44RepeatKey([&](std::string_view field) -> std::string {
      if (field == "G441") return "04021";
      if (field == "G442") return number;
      if (field == "G443") return "01.01.2026";
      if (field == "G444") return name;
      return {};
    });
  };
  EXPECT_EQ(key("inv-5", "Invoice"), key("INV-5", "INVOICE"));
  EXPECT_NE(key("inv-5", "Invoice"), key("inv-6", "Invoice"));
  // The fields keep their places: a number moved into the name is another entry.
  EXPECT_NE(key("5", ""), key("", "5"));
  struct TCase {
    const char* name;
    const char* date;
    std::string label;
    std::string text;
  };
  // The label and the text differ when the name is empty: the label has one blank after the code,
  // the text has two. An empty date takes the word "от" away with it in both.
  const TCase cases[] = {
      {"CMR", "01.01.2026", "04021 CMR 1 от 01.01.2026"_w, "04021 CMR 1 от 01.01.2026"_w},
      {"", "01.01.2026", "04021 1 от 01.01.2026"_w, "04021  1 от 01.01.2026"_w},
      {"CMR", "", "04021 CMR 1", "04021 CMR 1"},
      {"", "", "04021 1", "04021  1"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Doc44EntryLabel("04021", c.name, "1", c.date), c.label) << c.name << " " << c.date;
    EXPECT_EQ(Doc44EntryText("04021", c.name, "1", c.date), c.text) << c.name << " " << c.date;
  }
}

}  // namespace
