// Goods texts, packages, serial and register numbers over kit-built tables.
#include "checklib/goods/goodstexts.h"

#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "core/refs/refdb.h"
#include "tests/checklib/numbers_fixture.h"

using namespace ferian;
using ferian::testing::NumbersFixture;
using ferian::testing::W;

namespace {

struct GoodsTexts : NumbersFixture {
  std::unique_ptr<TDBFFile> Open(std::string_view relPath, std::u8string_view description,
                                 std::string_view groupField = {}) {
    auto table = std::make_unique<TDBFFile>(rt, groupField);
    EXPECT_TRUE(table->OpenTable(Table(relPath, description), false));
    return table;
  }
  // lacking: a field the table lacks (an older layout); the rows then leave
  // out its column.
  std::unique_ptr<TDBFFile> Group(std::u8string_view rows, std::u8string_view lacking = {}) {
    std::u8string layout;
    for (const std::u8string_view field : {u8"G32 N 3 0", u8"G32G N 3 0", u8"NUMREC N 3 0", u8"TYP_NGR C 2",
                                           u8"TEXT1 C 50", u8"TEXT2 C 50", u8"G31_15_SN C 60"})
      if (lacking.empty() || field.substr(0, field.find(' ')) != lacking)
        layout += u8"field " + std::u8string(field) + u8"\n";
    return Open("docs/DBRTOVG.DBF", layout + std::u8string(rows), "G32");
  }
};

}  // namespace

TEST_F(GoodsTexts, GroupTextInEachMode) {
  Document(std::string_view("field G32 N 3 0\nrow 1\n"));
  auto goods = Open("docs/DBRTOV.DBF", u8"field G31_1 C 60\nrow НОУТБУКИ\nrow ТЕЛЕФОНЫ\n");
  auto group = Group(u8"row 1 | 1 | 1 | 01 | МАРКА | LENOVO\n"
                     u8"row 1 | 1 | 1 | G1 | МОДЕЛЬ | T14\n"
                     u8"row 1 | 2 | 1 | G1 | МОДЕЛЬ | X1\n"
                     u8"row 2 | 1 | 1 | 01 | МАРКА | APPLE\n");
  EXPECT_EQ(GetGoodsGroupText(1, *goods, *group, 0, 0), W(u8"НОУТБУКИ"));
  EXPECT_EQ(GetGoodsGroupText(1, *goods, *group, 1, 0), W(u8"НОУТБУКИ МАРКА LENOVO"));
  EXPECT_EQ(GetGoodsGroupText(1, *goods, *group, 2, 0), W(u8"НОУТБУКИ МАРКА LENOVO  МОДЕЛЬ T14 МОДЕЛЬ X1"));
  EXPECT_EQ(GetGoodsGroupText(1, *goods, *group, 3, 2), W(u8" МОДЕЛЬ X1"));
  EXPECT_EQ(GetGoodsGroupText(2, *goods, *group, 1, 0), W(u8"ТЕЛЕФОНЫ МАРКА APPLE"));
  // The rows' kinds and texts read as box values: a kind "g1" is a group row,
  // and the texts come in capitals for the searches.
  auto typed = Open("docs/DBRTOV2.DBF", u8"field G31_1 C 60\nrow Ноутбуки\n");
  auto small = Group(u8"row 1 | 1 | 1 | 01 | brand | Lenovo\nrow 1 | 2 | 1 | g1 | model | x1\n");
  EXPECT_EQ(GetGoodsGroupText(1, *typed, *small, 2, 0), W(u8"НОУТБУКИ BRAND LENOVO  MODEL X1"));
  EXPECT_EQ(GetGoodsGroupText(1, *typed, *small, 3, 2), " MODEL X1");
  // A table without the second text (the kit's own layout): nothing of it.
  auto older = Group(u8"row 1 | 1 | 1 | 01 | МАРКА |\nrow 1 | 2 | 1 | G1 | МОДЕЛЬ |\n", u8"TEXT2");
  EXPECT_EQ(GetGoodsGroupText(1, *goods, *older, 2, 0), W(u8"НОУТБУКИ МАРКА  МОДЕЛЬ"));
}

TEST(GoodsTextsPlain, KilogramsAndDetails) {
  struct Case {
    const char8_t* text;
    double kg;
  };
  // The marks are found as written, in capitals.
  const Case cases[] = {{u8"БРУТТО 25.5КГ", 25.5}, {u8"3 КОРОБКИ", 0}, {u8"1,5 КГ", 5}, {u8"12 КИЛОГРАММ", 12},
                        {u8"10 KГ", 10},           {u8"10 Kг", 0},     {u8"10 кг", 0},  {u8"10 Кг", 0},
                        {u8"12 килограмм", 0},     {u8"КГ 7 KГ", 7},   {u8"КГ", 0},     {u8"", 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(KilogramsFromText(W(c.text)), c.kg) << reinterpret_cast<const char*>(c.text);
    // Each part keeps its leading blank after the "; " of the one before.
  EXPECT_EQ(BuildGoodsDetailsText("A1", "", "LENOVO", ""), W(u8"Артикул: A1;  Марка: LENOVO"));
  EXPECT_EQ(BuildGoodsDetailsText("", "", "", ""), "");
}

TEST_F(GoodsTexts, PackagesSentenceAndTotals) {
  TGtdInfo info;
  auto packages = Open("docs/DBRUP.DBF", u8"field PKSIGN C 1\nfield PKKOLVO N 5 0\nfield PKINF C 50\n"
                                         u8"row 3 | 2 | КОРОБКА 5.5 КГ\nrow 3 | 1 | ЯЩИК 7КГ\nrow 1 | 9 | ПАЛЛЕТА 20 КГ\n");
  EXPECT_EQ(BuildPackagesText(*packages, info), W(u8"общее количество (3 шт) и общий вес (12.5 кг)"));
  EXPECT_DOUBLE_EQ(info.PalletWeight, 12.5);
  EXPECT_EQ(info.PalletCount, 3);
  auto none = Open("docs/DBRUP2.DBF", u8"field PKSIGN C 1\nfield PKKOLVO N 5 0\nfield PKINF C 50\nrow 1 | 9 | X\n");
  EXPECT_EQ(BuildPackagesText(*none, info), "");
  EXPECT_DOUBLE_EQ(info.PalletWeight, 0);
  EXPECT_EQ(info.PalletCount, 0);
}

// The packages sentence reads the packaging text as its box value, in
// capitals: "5.5 кг" in small letters names its kilograms, as the packaging
// check of the goods item reads them.
TEST_F(GoodsTexts, PackagingTextInSmallLetters) {
  TGtdInfo info;
  auto small = Open("docs/DBRUP3.DBF", u8"field PKSIGN C 1\nfield PKKOLVO N 5 0\nfield PKINF C 50\n"
                                       u8"row 3 | 2 | коробка 5.5 кг\nrow 3 | 1 | коробки 1000 Кг\n");
  EXPECT_EQ(BuildPackagesText(*small, info), W(u8"общее количество (3 шт) и общий вес (1005.5 кг)"));
  EXPECT_DOUBLE_EQ(info.PalletWeight, 1005.5);
}

// Each finding 711 names the goods and its own repeated number, no earlier one.
TEST_F(GoodsTexts, EachRepeatedSerialNumberIsNamedInItsOwnFinding) {
  struct TCase {
    const char* article;
    std::vector<const char8_t*> texts;  // of the two findings 711
  };
  const TCase cases[] = {
      {"A1", {u8"Артикул: A1, Сер.номер: SN-1", u8"Артикул: A1, Сер.номер: SN-2"}},
      {"", {u8"Сер.номер: SN-1", u8"Сер.номер: SN-2"}},
  };
  for (const TCase& c : cases) {
    ClearFindings();
    Document(std::string_view("field G32 N 3 0\nrow 1\n"));
    auto group = Group(u8"row 1 | 1 | 1 | G1 | | | SN-1\nrow 1 | 1 | 1 | G1 | | | SN-2\n"
                       u8"row 1 | 1 | 1 | G1 | | | SN-1\nrow 1 | 1 | 1 | G1 | | | SN-2\n");
    EXPECT_EQ(CheckSerialNumbers(rt, *group, docTable.get(), 1, 1, 1, c.article, "", "", ""), 4);
    ASSERT_EQ(Findings(), (std::vector<std::string>{"G31_15_SN:711", "G31_15_SN:711"})) << c.article;
    for (int i = 0; i < 2; ++i)
      EXPECT_NE(Finding(i).Message.find(W(c.texts[static_cast<std::size_t>(i)])), std::string::npos)
          << Win1251ToUtf8(Finding(i).Message);
    EXPECT_EQ(Finding(1).Message.find("SN-1"), std::string::npos) << Win1251ToUtf8(Finding(1).Message);
  }
}

TEST_F(GoodsTexts, SerialNumbersWithinOneDeclaration) {
  Document(std::string_view("field G32 N 3 0\nrow 1\n"));
  auto group = Group(u8"row 1 | 1 | 1 | G1 | | | SN-001\n"
                     u8"row 1 | 1 | 1 | G1 | | | SN-002\n"
                     u8"row 2 | 1 | 1 | G1 | | | SN-001\n"
                     u8"row 3 | 1 | 1 | G1 | | | НЕТ\n"
                     u8"row 3 | 1 | 1 | G1 | | |\n");
  TDBFFile* header = docTable.get();
  EXPECT_EQ(CheckSerialNumbers(rt, *group, header, 1, 1, 1, "A1", "", "", ""), 2);
  EXPECT_EQ(FindingCount(), 0);
  EXPECT_EQ(rt.CheckState.CurrentTable, header);
  EXPECT_EQ(CheckSerialNumbers(rt, *group, header, 2, 1, 1, "A1", "", "", ""), 1);
  ASSERT_EQ(Findings(), std::vector<std::string>{"G31_15_SN:711"});
  EXPECT_NE(Finding(0).Message.find(W(u8"Артикул: A1, Сер.номер: SN-001")), std::string::npos) << Finding(0).Message;
  ClearFindings();
  // Only "no number" words and an empty row: -1, and the empty row is required.
  EXPECT_EQ(CheckSerialNumbers(rt, *group, header, 3, 1, 1, "", "", "", ""), -1);
  EXPECT_EQ(Findings(), std::vector<std::string>{"G31_15_SN:710"});
  ClearFindings();
  // The walk reached the end of the table: the next declaration starts afresh.
  EXPECT_EQ(CheckSerialNumbers(rt, *group, header, 2, 1, 1, "", "", "", ""), 1);
  EXPECT_EQ(FindingCount(), 0);
  // A table without the serial number: no number, none repeated, no finding.
  auto older = Group(u8"row 1 | 1 | 1 | G1 | |\nrow 1 | 1 | 1 | G1 | |\n", u8"G31_15_SN");
  EXPECT_EQ(CheckSerialNumbers(rt, *older, header, 1, 1, 1, "A1", "", "", ""), 0);
  EXPECT_EQ(Findings(), std::vector<std::string>{});
}

TEST_F(GoodsTexts, SerialNumbersAreNotCarriedIntoTheNextDeclaration) {
  Document(std::string_view("field G32 N 3 0\nrow 1\n"));
  auto group = Group(u8"row 1 | 1 | 1 | G1 | | | SN-001\nrow 2 | 1 | 1 | G1 | | | SN-009\n");
  EXPECT_EQ(CheckSerialNumbers(rt, *group, docTable.get(), 1, 1, 1, "", "", "", ""), 1);
  // Another declaration (its check stopped before its last goods item).
  TCheckDoc next;
  next.KindCode = "GTD";
  rt.CheckState.StartDocument(&next);
  rt.CheckState.CurrentTable = docTable.get();
  EXPECT_EQ(CheckSerialNumbers(rt, *group, docTable.get(), 1, 1, 1, "", "", "", ""), 1);
  EXPECT_TRUE(next.Errors.DocErrors().empty());
  rt.CheckState.StartDocument(&doc);
}

namespace {

// A register of intellectual property with a few entries.
class FakeRegister : public TDisconnectedDeclDatabase {
 public:
  bool readable = true;
  bool GetRoisByRegNumber(TRuntime&, std::string_view number, TRoisEntry& entry) override {
    if (!readable) return false;
    entry = {};
    if (number == "12345/12345-001/" + W(u8"ТЗ") + "-240101") {
      entry = {"LENOVO", "THINKPAD,IDEAPAD", "", "", true};
    } else if (number == "1234") {
      entry = {"APPLE", "", "", W(u8"ТОЛЬКО ДЛЯ ВВОЗА ПРАВООБЛАДАТЕЛЕМ"), true};
    } else if (number == "12345/12345-003/" + W(u8"ТЗ") + "-240101") {
      entry.Found = true;
    } else if (number == "123") {
      entry = {"", "SONY;PLAYSTATION", "", "", true};
    }
    return true;
  }
};

}  // namespace

TEST_F(GoodsTexts, RegisterNumbers) {
  auto fake = std::make_unique<FakeRegister>();
  FakeRegister* reg = fake.get();
  rt.DeclDatabase = std::move(fake);
  Document(std::string_view("field G32 N 3 0\nrow 1\n"));
  TRoisMarks marks;
  marks.Entries.resize(1);
  marks.Entries[0].Texts[4] = "00777/00001-001/" + W(u8"ТЗ") + "-230101";
  marks.MarkIndex.push_back({"DELL|84", 0});
  auto group = Group(u8"row 1 | -1 | 1 | | | | 12345/12345-001/ТЗ-240101\\\\RU\n"
                     u8"row 1 | -1 | 1 | | | | 12345/1234-001/ТЗ-240101\\\\RU\n"
                     u8"row 1 | -1 | 1 | | | | 99\\\\RU\n"
                     u8"row 1 | -1 | 1 | | | | 12345/12345-003/ТЗ-240101\\\\CN\n"
                     u8"row 1 | -1 | 1 | | | | 1234\\\\RU\n"
                     u8"row 1 | -1 | 1 | | | | 123\\\\RU\n"
                     u8"row 1 | 1 | 1 | | | | 777\\\\RU\n");
  EXPECT_EQ(CheckRoisNumbers(rt, *group, 1, "LENOVO THINKPAD, DELL", true, marks, "8471300000"), 6);
  // (A box that is no field of the table has no field path.)
  const std::vector<std::string> expected = {
      ":32:" + W(u8"00000/00000-000/ТЗ-000000"), ":747", ":119:RU", ":649", ":650",
      ":641:" + marks.Entries[0].RegNumber()};
  EXPECT_EQ(Findings(), expected);
  // Without reporting: no form and no register findings; without the
  // register only form and country are tested.
  ClearFindings();
  reg->readable = false;
  EXPECT_EQ(CheckRoisNumbers(rt, *group, 1, "DELL", false, marks, "8471300000"), 6);
  EXPECT_EQ(Findings(), (std::vector<std::string>{":119:RU", ":641:" + marks.Entries[0].RegNumber()}));
  // A table without the number: no register row, so no form or country.
  ClearFindings();
  auto older = Group(u8"row 1 | -1 | 1 | | |\n", u8"G31_15_SN");
  EXPECT_EQ(CheckRoisNumbers(rt, *older, 1, "LENOVO", true, marks, "8471300000"), 0);
  EXPECT_EQ(Findings(), std::vector<std::string>{});
}

// Two register rows of the same declared mark (say its word and its
// figurative registration): the second names a declared mark as well.
TEST_F(GoodsTexts, SecondRegisterRowOfADeclaredMark) {
  rt.DeclDatabase = std::make_unique<FakeRegister>();
  Document(std::string_view("field G32 N 3 0\nrow 1\n"));
  TRoisMarks marks;
  auto group = Group(u8"row 1 | -1 | 1 | | | | 12345/12345-001/ТЗ-240101\\\\RU\n"
                     u8"row 1 | -1 | 1 | | | | 12345/12345-001/ТЗ-240101\\\\RU\n");
  EXPECT_EQ(CheckRoisNumbers(rt, *group, 1, "LENOVO THINKPAD", true, marks, "8471300000"), 2);
  EXPECT_EQ(Findings(), std::vector<std::string>{});
}

TEST_F(GoodsTexts, TransportNumbersOfABox) {
  auto transport = Open("docs/DBRTRANS.DBF", u8"field NGR C 2\nfield NTRANS1 C 20\nfield NTRANS2 C 20\n"
                                             u8"row 18 | A123BC77 | AB1234\nrow 18 | | \nrow 21 | X | Y\n");
  EXPECT_EQ(CountTransportNumbers(*transport, "18"), 4);
  EXPECT_EQ(CountTransportNumbers(*transport, "21"), 1);
  EXPECT_EQ(CountTransportNumbers(*transport, "25"), 0);
  // A table without the second trailer: one tractor with a trailer, one without.
  auto older = Open("docs/DBRTRANS2.DBF", u8"field NGR C 2\nfield NTRANS1 C 20\nrow 18 | AB1234\nrow 18 |\n");
  EXPECT_EQ(CountTransportNumbers(*older, "18"), 3);
}
