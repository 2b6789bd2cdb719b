// Box 31's last rules through the declaration driver and its goods loop:
// control marks and identification codes against the counts of their rows
// and the declaration's register of codes, timber lots and labels, supply
// dates, actual quantity and traceability.
#include <gtest/gtest.h>

#include "checks/goods/frame/driver.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/run/progress.h"
#include "core/startup/userio.h"
#include "tests/checks/goods/goodsloop_fixture.h"
#include "tests/support/served_operator_register.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TFound = std::vector<std::string>;

// Expected texts are written as UTF-8 literals and converted here, because findings are compared
// in Windows-1251. The marks test goes the other way and converts its findings to UTF-8.
std::string W(const char8_t* text) { return Utf8ToWin1251(U8(text)); }

// G32 | G31_1 | G33 | G37 | G35 | G38 | G31_7 | G41A | G31_10 | G31_DTI | G31_101 | G334 | G31_D1 | G31_D2 |
// G31_P2 | G31_FACT | G31_FC_1 | G31_TRC | G31_TRC1 | G31_TRC2 | G335
const char* const kGoods =
    "field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G37 C 7\nfield G35 N 16 6\nfield G38 N 16 6\n"
    "field G31_7 N 14 3\nfield G41A C 3\nfield G31_10 C 12\nfield G31_DTI C 12\nfield G31_101 C 2\n"
    "field G334 C 20\nfield G31_D1 C 10\nfield G31_D2 C 10\nfield G31_P2 C 1\nfield G31_FACT C 12\n"
    "field G31_FC_1 C 3\nfield G31_TRC C 12\nfield G31_TRC1 C 13\nfield G31_TRC2 C 3\nfield G335 C 1\n";
// Columns are positional: goods number, G32G, mark. The cases expect rows with G32G 0 to be
// counted and a row with 5 to be passed over, so "row 1 | 5 | bad" brings neither a finding nor a
// count.
const char* const kMarks = "field G32 N 3\nfield G32G C 3\nfield G31_15_SN C 60\n";
// Rows in the tests carry NGR 31 and TYP_NGR 13, the latter equal to the fixture's default group.
// What varies after them is NumRec, the code, its level (TYP_IZM) and its kind (IND_TEXT).
const char* const kCodes =
    "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield NumRec N 6\nfield TEXT1 C 120\nfield TYP_IZM C 1\n"
    "field IND_TEXT C 3\n";
// A row with NZP filled opens a lot. A row with nothing but LABEL1 adds one more label under the
// lot above it, which is how the cases build a lot of two labels.
const char* const kWood =
    "field G32 N 3\nfield NZP C 10\nfield QTY C 12\nfield OKPD2 C 12\nfield MAXVOL C 10\nfield HUMID C 10\n"
    "field LABEL1 C 30\n";

// Answers every question of the progress window with the given answer.
class TAnswering : public IMessageUi {
 public:
  explicit TAnswering(TMsgResult answer) : answer_(answer) {}
  // The kind, the text and the proposed answer are ignored; the call is counted, so a test can
  // prove that the question came up exactly once.
  TMsgResult Show(TMsgKind, std::string_view, TMsgResult) override {
    ++Asked;
    return answer_;
  }
  int Asked = 0;

 private:
  TMsgResult answer_;
};

// Presses Cancel of the progress window at the first poll in
// identification-code mode.
class TCancelOnce : public IMessagePump {
 public:
  explicit TCancelOnce(TRuntime& rt) : rt_(rt) {}
  void ProcessMessages() override {
    TCheckForm* form = CurrentCheckForm(rt_);
    // Polls before the form exists, or while other checks are running, are let through, so the
    // cancel lands inside the identification codes and nowhere earlier.
    if (pressed_ || !form || !form->IdentCodeMode) return;
    // Set before CloseQuery, so that a poll made while the question is open cannot press Cancel a
    // second time.
    pressed_ = true;
    form->CloseQuery();
  }

 private:
  TRuntime& rt_;
  bool pressed_ = false;
};

class Box31MarkingTest : public GoodsLoopFixture {
 protected:
  // Gives every finding code used here the bare template "%TXT" and sets up the reference tables
  // and item checks. With that template the bracketed part of an expected line is just the
  // inserted text, as in "789 7 [ШТ]", where 7 is the required value.
  Box31MarkingTest() {
    for (int code : {4, 15, 31, 32, 171, 324, 325, 264, 265, 266, 293, 294, 295, 357, 491, 546, 614, 619, 651, 676, 677, 698, 777, 778,
                     784, 788, 789, 791, 797, 799, 815, 816, 817, 818, 819, 820})
      AddCatalogue(code, "%TXT");
    // The entries were added one by one above, so the index by code is rebuilt before a check
    // looks one up.
    rt.ErrorStrings.ReindexCodes();
    // Levels and kinds outside these two tables are unknown to the check: level 9 and kind 999 in
    // the cases below are absent here and give finding 4 on TYP_IZM and IND_TEXT.
    RefTable("DTI_LEVEL.DBF", "field CODE C 1\nrow A\nrow 0\nrow 1\nrow 2\nrow 3\nrow 4\nrow Y\n");
    RefTable("DTI_CODE.DBF", "field CODE C 3\nrow 301\nrow 302\n");
    RefTable("Units.dbf", U8(u8"field Code C 3\nfield Name10 C 13\nrow 796 | ШТ\nrow 166 | КГ\nrow 112 | Л\n"));
    // The tariff check is left out because it would need tariff data; the entry added next fills
    // in the results that box 31 reads afterwards.
    checks = ItemChecksWithoutTariff();
    // Box 33 stands in for the tariff: the marking requirement the test gives.
    checks.AddItemBox("33", [this](TRuntime&, TGtdUnit&, TGtdTovar& goods, TGoodsLoopState& loop) {
      // The lambda captures the fixture, not values, so these members are read anew for each goods
      // item. A test may change them between two runs and needs no new list of checks.
      TGoodsWork& work = loop.Work;
      work.MarkingState = markingState;
      work.ExportMarkingState = exportState;
      work.MarkingGroup = group;
      work.MarkingMasks = masks;
      work.MarkingPatterns = patterns;
      // Made anew for each item because the work owns the order through a unique pointer. The test
      // without rows relies on an order being present on its 546.
      work.MarkingLink = std::make_unique<TOrder>(TOrder{"21pp0000", "", "link"});
      work.TimberGroup = timberGroup;
      work.TraceState = traceState;
      for (const std::string& code : docs44) goods.Docs44.push_back(TDoc44{2, code, "", 0, nullptr});
      for (const TStavka& rate : rates) {
        // Just these six fields are carried over; the rest of the rate keeps its defaults. A test
        // that sets another field of a rate must extend this copy, or the setting has no effect.
        goods.Rates.emplace_back();
        TStavka& copy = goods.Rates.back();
        copy.Kind = rate.Kind;
        copy.Rate1 = rate.Rate1;
        copy.BaseLetter = rate.BaseLetter;
        copy.BaseSpecifics = rate.BaseSpecifics;
        copy.OtherBases = rate.OtherBases;
        copy.Possibly = rate.Possibly;
      }
      for (int i = 0; i < 4; ++i) goods.TnvedUnits[i] = units[i];
    });
  }

  // Replaces the transport table with a single row for box 25. The tests use kind 30 for road and
  // 71 for pipeline.
  void Transport(const std::string& kind) {
    SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 25 | " + kind + "\n");
  }
  // The date and the feature are put both in the header table and in the declaration info, so that
  // the two sources agree. The feature comes in as UTF-8: the table text takes it unchanged, while
  // the info needs it in Windows-1251.
  void Header(const std::string& feature, const std::string& date) {
    header = U8(u8"field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G011 C 2\nfield G012 C 2\nfield G07 C 3\n"
                u8"row 10000000 | ") +
             date + U8(u8" | 0000001 | ИМ | 40 | ") + feature + "\n";
    info.DeclDate = date;
    info.DeclType = Utf8ToWin1251(feature);
  }

  // The goods rows (after the goods fields) through the driver and its goods
  // loop; the findings on the fields.
  TFound Run(const std::string& goodsRows, std::initializer_list<std::string_view> fields) {
    // The goods table, the goods of the info and the findings are dropped first, so one test can
    // call Run many times. Other tables, such as the marks, codes and timber rows, stay until the
    // test replaces or erases them.
    subTables.erase("DBRTOVAR.DBF");
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    Goods(goodsLayout + goodsRows);
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
    // The regime takes the complete box list of its kind, so the outcome does not hang on which
    // boxes the fixture's regime would name.
    kind.Regimes.front().Boxes = kind.AllBoxes();
    unit.SetChosenRegime(&kind.Regimes.front());
    unit.SetFillBoxes(fillBoxes);
    TGtdCheckList driver;
    // The driver starts with an empty list of checks; its goods loop is the one hook given, and it
    // runs the fixture's item checks instead of a default list.
    driver.GoodsLoop = [this](TRuntime& r, TGtdUnit& u, const TRoisMarks* list) { CheckGoodsGTD(r, u, list, checks); };
    RunChecksGTD(rt, unit, driver);
    // Of the findings on no field, those of box 31 itself.
    TFound found;
    // The list is bound in the loop's own initialiser, which keeps it alive while its lines are
    // walked.
    for (const TFound& lines = On(fields); const std::string& line : lines) {
      bool other = false;
      // A line reads "item field code ...", so a finding on no field shows two spaces in a row.
      // Such a line is kept when it holds one of the four codes below: "1  546 10-" stays, another
      // code on no field is dropped. The search covers the whole line, so a double space inside a
      // message would also count as "no field".
      if (line.find("  ") != std::string::npos) {
        other = true;
        for (const char* code : {"  546", "  651", "  777", "  820"})
          if (line.find(code) != std::string::npos) other = false;
      }
      if (!other) found.push_back(line);
    }
    return found;
  }
  // Gives the first finding with this field and code, or null. Use the pointer before the next
  // Run, which clears the findings. An empty field name finds those that stand on no field.
  const TDocError* Find(std::string_view field, int code) const {
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).FieldPath == field && Finding(i).Code == code) return &Finding(i);
    return nullptr;
  }
  int Count(int code) const {
    int n = 0;
    for (int i = 0; i < Findings(); ++i) n += Finding(i).Code == code ? 1 : 0;
    return n;
  }

  // A goods row: number, commodity code, G31_7, G41A, then the marking boxes.
  static std::string Item(int no, const std::string& code, const std::string& qty, const std::string& unit,
                          const std::string& marks, const std::string& dti, const std::string& indicator) {
    // The order must follow kGoods. "A" is G31_1, 4000000 the procedure in G37, 10 and 9 are G35
    // and G38. The ten empty columns at the end run from G334 to G335, so a test that needs dates,
    // actual quantity or traceability writes its row out itself.
    return "row " + std::to_string(no) + " | A | " + code + " | 4000000 | 10 | 9 | " + qty + " | " + unit + " | " +
           marks + " | " + dti + " | " + indicator + " | | | | | | | | | |\n";
  }

  TGtdCheckList checks;
  // Swapped by the additional-units test for a layout with other columns. Rows are positional, so
  // layout and rows have to change together.
  std::string goodsLayout = kGoods;
  // Empty by default, in which case the goods item has no rates when the quantities in additional
  // units are checked.
  std::vector<TStavka> rates;
  std::string units[4];
  // 2 makes the marking required in these tests; 0 means no requirement, and filled marking boxes
  // are then findings themselves (777).
  std::uint8_t markingState = 2;
  std::uint8_t exportState = 0;
  // "13" leads to identification codes in G31_DTI, "10" to control marks in G31_10. The
  // control-mark tests therefore set it first.
  std::string group = "13";
  std::string masks;
  // Expressions for a code, separated by "|". The mask is the text quoted as the required value
  // when none of them matches.
  std::string patterns;
  // "01" asks for labels on the timber; left empty, a declared label is itself a finding (816).
  std::string timberGroup;
  std::uint8_t traceState = 0;
  std::vector<std::string> docs44;
};

// ---- control marks ---------------------------------------------------------------

TEST_F(Box31MarkingTest, ControlMarksAgainstTheirCount) {
  // Switches from the default identification codes to control marks, so the rows of DBRTOVS.DBF
  // are what is counted.
  group = "10";
  struct TCase {
    const char* name;
    std::string rows;   // G32G | G31_15_SN
    const char* stated; // G31_10
    TFound found;
    const char* quantity = "7";  // G31_7
  };
  // The ends share their first 13 characters, "RU-000000-ABC", and the seven digits after them are
  // the number. The range holds both ends: 1234599 - 1234567 + 1 = 33 marks.
  const std::string range = "RU-000000-ABC1234567-RU-000000-ABC1234599";
  std::string thousand;
  // Each row spans 0000001 to 9999999, that is 9,999,999 marks, and a thousand rows make
  // 9,999,999,000. That is more than a 32-bit integer can hold, so the sum must be kept in a wider
  // type.
  for (int i = 0; i < 1000; ++i) thousand += "row 1 | 0 | RU-000000-ABC0000001-RU-000000-ABC9999999\n";
  // The stated count is held against the rows first: 30 against 33 gives 797 alone, although the
  // quantity 7 differs too. Only when they agree, or the rows give no usable count, does the
  // quantity matter (789). It is compared unrounded: 33 marks against 33.4 is a finding, although
  // the message shows 33. With a broken range and no stated count there is nothing to propose,
  // hence 778 instead of finding 1 with a number.
  const TCase cases[] = {
      {"a range of 33 marks", "row 1 | 0 | " + range + "\n", "33", {}, "33"},
      {"33 marks counted right against another quantity", "row 1 | 0 | " + range + "\n", "33", {"1 G31_10 789 7"}},
      {"the range against another count", "row 1 | 0 | " + range + "\n", "30", {"1 G31_10 797 33"}},
      {"a range and a single mark", "row 1 | 0 | " + range + "\nrow 1 | 0 | RU-000000-ABC1234600\n", "", {"1 G31_10 1 34"}},
      {"rows of another group are not examined", "row 1 | 5 | bad\nrow 1 | 0 | RU-000000-ABC1234600\n", "1", {}, "1"},
      {"ends differing in the first 13 characters", "row 1 | 0 | RU-000000-ABC1234567-RU-000000-ABD1234599\n", "",
       {"1 G31_15_SN 784", "1 G31_10 778"}},
      {"a reversed range", "row 1 | 0 | RU-000000-ABC1234599-RU-000000-ABC1234567\n", "",
       {"1 G31_15_SN 784", "1 G31_10 778"}},
      // The ends are compared as the box value reads them, in capitals.
      {"ends differing in letter case", "row 1 | 0 | ru-000000-abc1234567-RU-000000-ABC1234599\n", "",
       {"1 G31_10 1 33"}},
      {"a fractional quantity against the count", "row 1 | 0 | " + range + "\n", "33", {"1 G31_10 789 32"}, "32.5"},
      {"a quantity just above the count", "row 1 | 0 | " + range + "\n", "33", {"1 G31_10 789 33"}, "33.4"},
      {"letters in characters 14 to 20", "row 1 | 0 | RU-000000-ABC12X4567-RU-000000-ABC1234599\n", "5",
       {"1 G31_15_SN 784", "1 G31_10 789 7"}},
      {"an invalid single mark still counts", "row 1 | 0 | RU-00000-ABC1234567\n", "1",
       {U8(u8"1 G31_15_SN 32 RU-000000-ABC1234567 [КИЗ (RU-00000-ABC1234567)]")}, "1"},
      {"an invalid mark is quoted as its box value", "row 1 | 0 | ru-00000-abc1234567\n", "1",
       {U8(u8"1 G31_15_SN 32 RU-000000-ABC1234567 [КИЗ (RU-00000-ABC1234567)]")}, "1"},
      {"an invalid end of a range is quoted as its box value",
       "row 1 | 0 | RU-000000-ABC1234567-ru-000000-abc12\n", "", {U8(u8"1 G31_15_SN 32 RU-000000-ABC1234567 [КИЗ (RU-000000-ABC12)]"), "1 G31_10 778"}},
      {"an invalid first end of a range is quoted as its box value",
       "row 1 | 0 | ru-000000-abc12-RU-000000-ABC1234567\n", "",
       {U8(u8"1 G31_15_SN 32 RU-000000-ABC1234567 [КИЗ (RU-000000-ABC12)]"), "1 G31_10 778"}},
      {"an invalid end of a range", "row 1 | 0 | RU-000000-ABC1234567-RU-000000-ABC12\n", "",
       {U8(u8"1 G31_15_SN 32 RU-000000-ABC1234567 [КИЗ (RU-000000-ABC12)]"), "1 G31_10 778"}},
      {"after an invalid range later rows are not examined",
       "row 1 | 0 | RU-000000-ABC1234599-RU-000000-ABC1234567\nrow 1 | 0 | bad\nrow 1 | 0 |\n", "",
       {"1 G31_15_SN 784", "1 G31_15_SN 1", "1 G31_10 778"}},
      {"a thousand ranges of 9,999,999 marks", thousand, "9999999000", {}, "9999999000"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the rows of the case before; Run itself leaves this table alone.
    SubTable("DBRTOVS.DBF", kMarks + c.rows);
    TFound found;
    // The findings are turned into UTF-8 because this table of cases is written in UTF-8. The
    // empty field name is asked for too, so an unexpected 546 or 777 on no field would fail the
    // case.
    for (const std::string& line : Run(Item(1, "2203000100", c.quantity, "796", c.stated, "", ""),
                                       {"G31_10", "G31_15_SN", "G31_101", ""}))
      found.push_back(Win1251ToUtf8(line));
    EXPECT_EQ(found, c.found);
  }
}

TEST_F(Box31MarkingTest, ControlMarksWithoutRowsAndWithoutARequirement) {
  group = "10";
  // With no marks table the check has no rows to count, and the requirement can be met by the
  // boxes of the goods row alone.
  subTables.erase("DBRTOVS.DBF");
  // Required, no rows, nothing declared: 546 on the box under procedure 40.
  EXPECT_EQ(Run(Item(1, "2203000100", "7", "796", "", "", ""), {""}).size(), 1u);
  ASSERT_NE(Find("", 546), nullptr);
  // The required value is the group with a hyphen, here "10-".
  EXPECT_EQ(Find("", 546)->RequiredValue, "10-");
  ASSERT_NE(Find("", 546)->Order, nullptr);
  // The indicator without marks asks for "ПВ"; "ПВ" itself is fine here.
  EXPECT_EQ(Run(Item(1, "2203000100", "7", "796", "", "", "XX"), {"G31_101"}), (TFound{"1 G31_101 101 " + W(u8"ПВ")}));
  EXPECT_EQ(Run(Item(1, "2203000100", "7", "796", "", "", U8(u8"ПВ")), {"G31_101", ""}), TFound{});
  // The indicator is read as its box value: "пв" is "ПВ".
  EXPECT_EQ(Run(Item(1, "2203000100", "7", "796", "", "", U8(u8"пв")), {"G31_101", ""}), TFound{});
  // A count with the indicator "ПВ" and no rows: 546, then 788 on the indicator.
  EXPECT_EQ(Run(Item(1, "2203000100", "7", "796", "7", "", U8(u8"ПВ")), {"G31_101", ""}),
            (TFound{"1  546 10- [" + W(u8"\"10-\", идентификационне номера") + "]", "1 G31_101 788"}));
  // No requirement: the boxes filled record 777 each; rows alone 777 on the box.
  markingState = 0;
  EXPECT_EQ(Run(Item(1, "2203000100", "7", "796", "7", "2", ""), {"G31_10", "G31_DTI", ""}),
            (TFound{"1 G31_10 777", "1 G31_DTI 777"}));
  // The rows are examined even though nothing requires marks: besides the 777 on no field, the
  // range whose ends differ in the first 13 characters (ABC against ABD) still gets its 784.
  SubTable("DBRTOVS.DBF", std::string(kMarks) + "row 1 | 0 | RU-000000-ABC1234567-RU-000000-ABD1234599\n");
  EXPECT_EQ(Run(Item(1, "2203000100", "7", "796", "", "", ""), {"G31_10", "G31_15_SN", ""}),
            (TFound{"1  777", "1 G31_15_SN 784"}));
}

// ---- identification codes ------------------------------------------------------

TEST_F(Box31MarkingTest, IdentificationCodesAgainstTheirCount) {
  struct TCase {
    const char* name;
    // Goes into DTIAnyLevel: 1 compares the stated count with the records, 0 with the quantity in
    // G31_7, and the cases with 2 expect no comparison.
    int anyLevel;
    std::string rows;  // NumRec | TEXT1 | TYP_IZM | IND_TEXT (goods item 1)
    const char* stated;
    TFound found;
    const char* quantity = "7";  // G31_7
  };
  // Setting 1 counts records: codes C1, C2, C3 against a stated 2 give 797 with 3. Two rows with
  // the same NumRec are one record, and a repeated code is reported (799) without adding to the
  // count, so a stated 1 is right for C1 given twice. Setting 0 takes the quantity: one code, 2
  // stated and 7 pieces give 789 with 7. An empty count is answered with the number expected, 1 or
  // 7, and with 778 where no number can be given.
  const TCase cases[] = {
      {"three individual codes, any level, 2 stated", 1,
       "row 1 | 31 | 13 | 1 | C1 | 0 | 301\nrow 1 | 31 | 13 | 2 | C2 | 0 | 301\nrow 1 | 31 | 13 | 3 | C3 | 0 | 301\n",
       "2", {"1 G31_DTI 797 3"}},
      {"three codes, any level, 3 stated", 1,
       "row 1 | 31 | 13 | 1 | C1 | 0 | 301\nrow 1 | 31 | 13 | 2 | C2 | 0 | 301\nrow 1 | 31 | 13 | 3 | C3 | 0 | 301\n",
       "3", {}},
      {"a group package covering the pieces, any level", 1, "row 1 | 31 | 13 | 1 | G1 | 1 | 301\n", "1",
       {}},
      {"level 0: the pieces of box 41 against the stated count", 0, "row 1 | 31 | 13 | 1 | C1 | 0 | 301\n", "2",
       {"1 G31_DTI 789 7 [" + W(u8"ШТ") + "]"}},
      {"one record per NumRec", 1,
       "row 1 | 31 | 13 | 1 | C1 | 0 | 301\nrow 1 | 31 | 13 | 1 | C1-part | 0 | 301\n", "1", {}},
      {"the same code twice", 1, "row 1 | 31 | 13 | 1 | C1 | 0 | 301\nrow 1 | 31 | 13 | 2 | C1 | 0 | 301\n", "1",
       {"1 TEXT1 799 [" + W(u8"код иденификации: ") + "C1]"}},
      {"an unknown level and kind", 1, "row 1 | 31 | 13 | 1 | C1 | 9 | 999\n", "", {"1 TYP_IZM 4 0 [" + W(u8"код иденификации: ") + "C1]",
       "1 IND_TEXT 4 [" + W(u8"код иденификации: ") + "C1]", "1 G31_DTI 778"}},
      {"a Cyrillic level letter", 1, "row 1 | 31 | 13 | 1 | " + std::string("AG1") + " | " + U8(u8"А") + " | 301\n",
       "1", {}},
      {"two aggregated codes", 1, "row 1 | 31 | 13 | 1 | AG1 | A |\nrow 1 | 31 | 13 | 2 | AG2 | A |\n", "2",
       {"1 G31_DTI 698"}},
      {"empty count, any level", 1, "row 1 | 31 | 13 | 1 | C1 | 0 | 301\n", "", {"1 G31_DTI 1 1"}},
      {"empty count, level 0", 0, "row 1 | 31 | 13 | 1 | C1 | 0 | 301\n", "", {"1 G31_DTI 1 7"}},
      {"level 0: a fractional quantity against the count", 0, "row 1 | 31 | 13 | 1 | C1 | 0 | 301\n", "7",
       {"1 G31_DTI 789 7 [" + W(u8"ШТ") + "]"}, "7.4"},
      {"a setting of neither 0 nor 1: the count is not compared", 2, "row 1 | 31 | 13 | 1 | C1 | 0 | 301\n", "1",
       {}},
      {"a setting of neither 0 nor 1: an empty count", 2, "row 1 | 31 | 13 | 1 | C1 | 0 | 301\n", "",
       {"1 G31_DTI 778"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for every case, since the value of the previous case would otherwise decide what the
    // count is compared with.
    rt.GTDSetup.DTIAnyLevel = c.anyLevel;
    SubTable("DBRDINFO.DBF", kCodes + c.rows);
    EXPECT_EQ(Run(Item(1, "6403000000", c.quantity, "796", "", c.stated, ""),
                  {"G31_DTI", "G31_101", "TEXT1", "TYP_IZM", "IND_TEXT", ""}),
              c.found);
  }
}

// The units served by the declaration program's database (a table of the
// one unit) give the unit's name padded to the column's width: the finding
// tells it as the file does.
TEST_F(Box31MarkingTest, UnitNameOfAReferenceServedByTheDatabase) {
  // Codes and Templates run in parallel, so the index found in one addresses the other. The new
  // wording puts text right after the name: padding left on "ШТ" would show up as spaces before
  // the bracket.
  for (std::size_t i = 0; i < rt.ErrorStrings.Codes.size(); ++i)
    if (rt.ErrorStrings.Codes[i] == "789") rt.ErrorStrings.Templates[i] = W(u8"Количество (%TXT) не совпадает");
  rt.GTDSetup.DTIAnyLevel = 0;
  SubTable("DBRDINFO.DBF", std::string(kCodes) + "row 1 | 31 | 13 | 1 | C1 | 0 | 301\n");
  // The first pass and the second differ in the reference setting alone; the expected line is the
  // same for both.
  for (const char* sqlRef : {"", "Units"}) {
    SCOPED_TRACE(sqlRef);
    rt.GTDSetup.SqlRef = sqlRef;
    rt.RefDatabase = std::make_unique<TServedRegister>(
        "Units", TServedRegister::TRow{{"CODE", "796"}, {"NAME10", W(u8"ШТ           ")}});
    // Without this the second pass could answer from the unit remembered in the first, and the
    // other source would go untested.
    rt.LookupCache.Clear();
    EXPECT_EQ(Run(Item(1, "6403000000", "7", "796", "", "2", ""), {"G31_DTI"}),
              (TFound{"1 G31_DTI 789 7 [" + W(u8"Количество (ШТ) не совпадает") + "]"}));
  }
}

TEST_F(Box31MarkingTest, TheRegisterOfCodesSpansTheGoodsItems) {
  rt.GTDSetup.DTIAnyLevel = 1;
  // Item 2 has P4 twice. The first is accepted although item 1 has it as well, and the second is
  // the repeat within the item, so P4 is reported once, not twice.
  SubTable("DBRDINFO.DBF", std::string(kCodes) +
                               "row 1 | 31 | 13 | 1 | C1 | 0 | 301\nrow 1 | 31 | 13 | 2 | P4 | 4 | 301\n"
                               "row 2 | 31 | 13 | 1 | C1 | 0 | 301\nrow 2 | 31 | 13 | 2 | P4 | 4 | 301\n"
                               "row 2 | 31 | 13 | 3 | P4 | 4 | 301\nrow 2 | 31 | 13 | 4 | 1 | 0 | 301\n");
  // Item 2 repeats C1 (799) and P4 (at level 4 only within the item); the
  // code "1" equal to a goods number is no repeat.
  EXPECT_EQ(Run(Item(1, "6403000000", "2", "796", "", "2", "") + Item(2, "6403000000", "2", "796", "", "2", ""),
                {"TEXT1"}),
            (TFound{"2 TEXT1 799 [" + W(u8"код иденификации: ") + "C1]",
                    "2 TEXT1 799 [" + W(u8"код иденификации: ") + "P4]"}));
  // A new check starts with an empty register.
  EXPECT_EQ(Run(Item(1, "6403000000", "2", "796", "", "2", ""), {"TEXT1"}), TFound{});
}

// Many rows of identification codes of one goods item, the last one
// repeating the first: the count agrees, one 799. (No rule of the codes
// depends on their number beyond the 50 of CheckDTI50; the time of one goods
// item of 100,000 codes is bench_identcodes' BM_IdentCodesOneGoodsItem.)
TEST_F(Box31MarkingTest, ManyCodeRowsOfOneGoodsItem) {
  // Rows 1 to 1999 carry the codes C1 to C1999 and row 2000 carries C1 again, which leaves 1999
  // distinct codes.
  constexpr int kRows = 2000;
  rt.GTDSetup.DTIAnyLevel = 1;
  std::string rows = kCodes;
  // The longest rows take 41 characters and the shortest 35, about 79,800 in total, so 40 per row
  // covers them and the string need not grow in the loop.
  rows.reserve(rows.size() + kRows * 40);
  for (int i = 1; i < kRows; ++i)
    rows += "row 1 | 31 | 13 | " + std::to_string(i) + " | C" + std::to_string(i) + " | 0 | 301\n";
  rows += "row 1 | 31 | 13 | " + std::to_string(kRows) + " | C1 | 0 | 301\n";
  SubTable("DBRDINFO.DBF", rows);
  // The repeat is not counted, so both the quantity and the stated count are 1999; G31_DTI then
  // stays without a finding.
  const std::string count = std::to_string(kRows - 1);
  EXPECT_EQ(Run(Item(1, "6403000000", count, "796", "", count, ""), {"G31_DTI", "TEXT1"}),
            (TFound{"1 TEXT1 799 [" + W(u8"код иденификации: ") + "C1]"}));
}

TEST_F(Box31MarkingTest, FiftyOneIndividualCodesWithCheckDTI50) {
  rt.GTDSetup.DTIAnyLevel = 1;
  std::string rows = kCodes;
  // One more than the 50 that the setting lets pass, all at level 0, which is the level named in
  // the text of finding 820.
  for (int i = 1; i <= 51; ++i) rows += "row 1 | 31 | 13 | " + std::to_string(i) + " | C" + std::to_string(i) + " | 0 | 301\n";
  SubTable("DBRDINFO.DBF", rows);
  rt.settings.CheckDTI50 = true;
  EXPECT_EQ(Run(Item(1, "6403000000", "51", "796", "", "51", ""), {""}),
            (TFound{"1  820 [" + W(u8"индивидуальных средств идентификации (код 0)") + "]"}));
  // The same 51 rows again: with the setting off their number alone is no finding.
  rt.settings.CheckDTI50 = false;
  EXPECT_EQ(Run(Item(1, "6403000000", "51", "796", "", "51", ""), {""}), TFound{});
  // CheckDTI off: no row examined, the count not comparable.
  rt.settings.CheckDTI = false;
  // Marks the place in the log, so the check below looks at this run alone. The runs before it had
  // the codes switched on and may have written their heading.
  MarkLog();
  EXPECT_EQ(Run(Item(1, "6403000000", "51", "796", "", "51", ""), {"G31_DTI", "TEXT1"}),
            (TFound{"1 G31_DTI 491"}));
  EXPECT_EQ(NewLog().find(W(u8"Коды идентификации")), std::string::npos);
}

TEST_F(Box31MarkingTest, ExpressionsOfTheRequirement) {
  rt.GTDSetup.DTIAnyLevel = 1;
  // The declared code is "01", fourteen digits, "21" and fourteen more characters ("5" and the
  // letters A to M), which is just what the matching expression in the cases asks for.
  masks = "0104600000000000215?????????????";
  SubTable("DBRDINFO.DBF", std::string(kCodes) + "row 1 | 31 | 13 | 1 | 0104600000000000215ABCDEFGHIJKLM | 0 | 301\n");
  const std::string item = Item(1, "6403000000", "1", "796", "", "1", "");
  struct TCase {
    const char* name;
    std::string patterns;
    bool matches;
    bool logged;
  };
  // One matching alternative is enough, in either place. An expression that cannot be compiled, or
  // that runs away on this code because it ends in letters where a digit is wanted, counts as no
  // match and is logged; an ordinary mismatch is not logged. The check has to come back from both
  // without failing.
  const TCase cases[] = {
      {"the first expression", "01\\d{14}21.{14}|X", true, false},
      {"the second expression", "X|01\\d{14}21.{14}", true, false},
      {"none", "X|Y", false, false},
      {"one that does not compile", "01(\\d{14}", false, true},
      {"one that backtracks without end", "(\\w+)+\\d", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    patterns = c.patterns;
    // Set for each case, so that a log line from a bad expression is not credited to the case
    // after it.
    MarkLog();
    const TFound found = Run(item, {"TEXT1"});
    EXPECT_EQ(found.empty(), c.matches);
    if (!c.matches) {
      // Stops here when there is not exactly one finding, as the next line reads the first
      // element.
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0], "1 TEXT1 15 " + masks + " [" + W(u8"кода иденификации: ") +
                              "0104600000000000215ABCDEFGHIJKLM]");
    }
    EXPECT_EQ(NewLog().find(W(u8"Шаблон кода идентификации")) != std::string::npos, c.logged) << NewLog();
  }
}

TEST_F(Box31MarkingTest, YesToTheQuestionStopsOnlyTheCodes) {
  rt.GTDSetup.DTIAnyLevel = 1;
  SubTable("DBRDINFO.DBF", std::string(kCodes) + "row 1 | 31 | 13 | 1 | C1 | 0 | 301\nrow 1 | 31 | 13 | 2 | C2 | 0 | 301\n"
                                                 "row 2 | 31 | 13 | 1 | C3 | 0 | 301\n");
  struct TCase {
    TMsgResult answer;
    bool stopped;
    TFound found;
  };
  // Both answers leave item 1 with 491, because its codes were interrupted. They differ in item 2:
  // after Yes the goods loop goes on and reports 491 there as well, after Cancel item 2 is not
  // reached.
  const TCase cases[] = {
      // "Да": item 1's count is not comparable (491), item 2's codes are not checked.
      {TMsgResult::Yes, false, {"1 G31_DTI 491", "2 G31_DTI 491"}},
      // "Отмена": the whole check stops.
      {TMsgResult::Cancel, true, {"1 G31_DTI 491"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // The case before leaves its flags behind, either codes skipped or the check aborted. Without
    // these resets the second case would start in that state and the question might not be asked.
    rt.ResetStates();
    rt.CheckAborted = false;
    rt.SkipIdentCodes = false;
    // The runtime owns the object from the next line on. The plain pointer is kept to read the
    // counter and stays valid as long as no other message window is put in its place.
    auto* answering = new TAnswering(c.answer);
    rt.messages.reset(answering);
    // A new pump for each case, since one that has pressed Cancel does not press again.
    rt.pump = std::make_unique<TCancelOnce>(rt);
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
    rt.CheckProgressForm->SetCheckCancelable(true);
    EXPECT_EQ(Run(Item(1, "6403000000", "2", "796", "", "2", "") + Item(2, "6403000000", "1", "796", "", "1", ""),
                  {"G31_DTI"}),
              c.found);
    EXPECT_EQ(answering->Asked, 1);
    EXPECT_EQ(rt.CheckAborted, c.stopped);
    // Whatever the answer, the form must have left identification-code mode, or a later cancel
    // would be taken as one for the codes.
    EXPECT_FALSE(rt.CheckProgressForm->IdentCodeMode);
    // After Yes the rest of the check can still be cancelled, so the button stays enabled; after
    // an abort it is disabled.
    EXPECT_EQ(rt.CheckProgressForm->CancelEnabled(), !c.stopped);
  }
  // The pump goes first, because it looks for the form on every poll, and the abort flag is
  // cleared so that nothing later in the runtime sees a stopped check.
  rt.pump.reset();
  rt.CheckProgressForm.reset();
  rt.CheckAborted = false;
}

// ---- timber -----------------------------------------------------------------------

TEST_F(Box31MarkingTest, TimberLotsAndLabels) {
  // No marking requirement, so that findings about codes or marks do not mix with those on timber.
  // The requirement for labels comes from timberGroup.
  markingState = 0;
  struct TCase {
    const char* name;
    std::string group;
    std::string rows;  // NZP | QTY | OKPD2 | MAXVOL | HUMID | LABEL1 (goods item 1)
    TFound found;
  };
  // QTY is compared with the number of labels: 3 stated and one label give 817 with 1. With two
  // lots the last quantity is used, so 5 and then 2 agree with two labels. Unlike a repeated
  // identification code, a repeated label still counts: B1 twice with a quantity of 2 gives 815
  // but no 817. A quantity of 0 with a label is 818, and a quantity without labels where no group
  // asks for them is 819.
  const TCase cases[] = {
      {"a lot of two labels", "01", "row 1 | L1 | 2 | 16.10 | 5 | 10 | B1\nrow 1 | | | | | | B2\n", {}},
      {"two lots: the last quantity counts", "01",
       "row 1 | L1 | 5 | 16.10 | 5 | 10 | B1\nrow 1 | L2 | 2 | 16.10 | 5 | 10 | B2\n", {}},
      {"the quantity differs", "01", "row 1 | L1 | 3 | 16.10 | 5 | 10 | B1\n", {"1 QTY 817 1"}},
      {"no lot row", "01", "row 1 | | | | | | B1\n", {}},
      {"the same label twice", "01", "row 1 | L1 | 2 | 16.10 | 5 | 10 | B1\nrow 1 | | | | | | B1\n",
       {"1 LABEL1 815 [" + W(u8"код бирки: ") + "B1]"}},
      // Compared and quoted as box values, in capitals.
      {"the same label in other letters", "01", "row 1 | L1 | 2 | 16.10 | 5 | 10 | B1\nrow 1 | | | | | | b1\n",
       {"1 LABEL1 815 [" + W(u8"код бирки: ") + "B1]"}},
      {"the same label in small letters", "01",
       "row 1 | L1 | 2 | 16.10 | 5 | 10 | ab1\nrow 1 | | | | | | ab1\n", {"1 LABEL1 815 [" + W(u8"код бирки: ") + "AB1]"}},
      {"no label group and one label", "", "row 1 | L1 | 2 | 16.10 | 5 | 10 | B1\n",
       {"1 LABEL1 816", "1 QTY 817 1"}},
      {"no label group and no label", "", "row 1 | L1 | 2 | 16.10 | 5 | 10 |\n", {"1 QTY 819"}},
      {"a label group and no label", "01", "row 1 | L1 | 0 | | 5 | 10 |\n", {"1 OKPD2 1", "1 LABEL1 1"}},
      {"labels of a lot of 0", "01", "row 1 | L1 | 0 | 16.10 | 5 | 10 | B1\n", {"1 QTY 818 1"}},
      {"a quantity of 1e9", "01", "row 1 | L1 | 1e9 | 16.10 | 5 | 10 | B1\n", {"1 QTY 817 1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    timberGroup = c.group;
    SubTable("DBRWOOD.DBF", kWood + c.rows);
    EXPECT_EQ(Run(Item(1, "4407110000", "", "", "", "", ""), {"QTY", "LABEL1", "OKPD2", "MAXVOL", "HUMID", ""}),
              c.found);
  }
  // A label of item 1 again in item 2: 815 there.
  timberGroup = "01";
  // Each item's own quantity agrees with its one label, so the repeat across the items is what is
  // left to find.
  SubTable("DBRWOOD.DBF", std::string(kWood) + "row 1 | L1 | 1 | 16.10 | 5 | 10 | B1\nrow 2 | L2 | 1 | 16.10 | 5 | 10 | B1\n");
  EXPECT_EQ(Run(Item(1, "4407110000", "", "", "", "", "") + Item(2, "4407110000", "", "", "", "", ""), {"LABEL1"}),
            (TFound{"2 LABEL1 815 [" + W(u8"код бирки: ") + "B1]"}));
  // Timber rows of other goods: 651; a timber document without rows: 546.
  EXPECT_EQ(Run(Item(1, "9403000000", "", "", "", "", "") + Item(2, "9403000000", "", "", "", "", ""), {""}),
            (TFound{"1  651 [" + W(u8"\"16-\", сведения о лесоматериалах") + "]",
                    "2  651 [" + W(u8"\"16-\", сведения о лесоматериалах") + "]"}));
  // With the rows gone, the document in box 44 is the one sign that timber details are due, and
  // their absence gives 546.
  subTables.erase("DBRWOOD.DBF");
  docs44 = {"09032"};
  EXPECT_EQ(Run(Item(1, "4407110000", "", "", "", "", ""), {""}),
            (TFound{"1  546 [" + W(u8"\"16-\", сведения о лесоматериалах") + "]"}));
  ASSERT_NE(Find("", 546), nullptr);
  // The finding points to the legal order for this rule, not to the marking order that the box 33
  // entry puts into the work.
  EXPECT_EQ(Find("", 546)->Order->Code, "21kr0198");
}

// ---- supply dates, actual quantity, traceability -------------------------------------

TEST_F(Box31MarkingTest, SupplyPeriodRules) {
  markingState = 0;
  struct TCase {
    const char* name;
    const char8_t* feature;
    const char* transport;
    const char* declDate;
    const char* from;
    const char* to;
    TFound found;
  };
  // For a declaration of 20.01.2026 the earliest date proposed is the day after, 21.01.2026. A
  // temporary declaration by pipeline for a start of 15.03.2024 passes when declared on 19.02.2024
  // and fails on 25.02.2024. The three-month limit counts from the start: 01.10.2025 leads to
  // 01.01.2026, so an end of 15.01.2026 gives 295 with that date. Both dates empty give 614 or
  // 677, depending on feature and transport.
  const TCase cases[] = {
      {"periodic, both empty, road", u8"ПДТ", "30", "20.01.2026", "", "", {"1 G31_D1 614"}},
      {"periodic, both empty, pipeline", u8"ПДТ", "71", "20.01.2026", "", "", {"1 G31_D1 677"}},
      {"components by periods, both empty", u8"ЗПК", "30", "20.01.2026", "", "", {"1 G31_D1 677"}},
      {"only the end", u8"ПДТ", "30", "20.01.2026", "", "25.01.2026", {"1 G31_D1 1"}},
      {"only the start", u8"ПДТ", "30", "20.01.2026", "25.01.2026", "", {"1 G31_D2 1"}},
      {"temporary, start before the declaration", u8"ВТД", "30", "20.01.2026", "10.01.2026", "30.01.2026",
       {"1 G31_D1 264 21.01.2026"}},
      {"temporary by pipeline, late in the month before", u8"ВТД", "71", "25.02.2024", "15.03.2024", "31.03.2024",
       {"1 G31_D1 293"}},
      {"temporary by pipeline, early enough", u8"ВТД", "71", "19.02.2024", "15.03.2024", "31.03.2024", {}},
      {"other feature, start after the declaration", u8"ПВД", "30", "20.01.2026", "21.01.2026", "30.01.2026",
       {"1 G31_D1 265 20.01.2026"}},
      {"start after the end", u8"ПДТ", "30", "20.01.2026", "30.01.2026", "25.01.2026", {"1 G31_P2 357 30.01.2026"}},
      {"end before the next day", u8"ПДТ", "30", "20.01.2026", "20.01.2026", "20.01.2026",
       {"1 G31_D2 266 21.01.2026"}},
      {"complete declaration by pipeline, too late", u8"ПВД", "71", "21.03.2024", "01.01.2024", "31.01.2024",
       {"1 G31_D1 294"}},
      {"period over three months by pipeline", u8"ПВД", "71", "20.01.2026", "01.10.2025", "15.01.2026",
       {"1 G31_D2 295 01.01.2026"}},
      // A start that is no date compares as text: no crash, the period rules go on.
      {"an impossible start date", u8"ПДТ", "30", "20.01.2026", "31.02.2024", "25.01.2026",
       {"1 G31_D1 264 21.01.2026"}},
      {"not periodic: the dates are not filled", u8"ИМ", "30", "20.01.2026", "20.01.2026", "21.01.2026",
       {"1 G31_D1 619", "1 G31_D2 619"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Feature, date and transport are set anew for each case, because together they choose the
    // rule that applies to the period.
    Header(U8(c.feature), c.declDate);
    Transport(c.transport);
    // Written out because Item leaves the date columns empty. After the unit 796 come four empty
    // columns, G31_10 to G334, then the two dates, an empty G31_P2 and 5 in G31_FACT.
    const std::string row = "row 1 | A | 2709000000 | 4000000 | 10 | 9 | 1 | 796 | | | | | " + std::string(c.from) +
                            " | " + c.to + " | | 5 | | | | |\n";
    EXPECT_EQ(Run(row, {"G31_D1", "G31_D2", "G31_P2"}), c.found);
  }
  // Looks at the findings of the last Run, so it depends on the non-periodic case standing last in
  // the table.
  ASSERT_NE(Find("G31_D1", 619), nullptr);
}

TEST_F(Box31MarkingTest, ActualQuantityAndTraceability) {
  markingState = 0;
  // 71 is pipeline; together with commodity code 2709000000 it makes G31_FACT mandatory.
  Transport("71");
  // Oil by pipeline: the actual quantity is required and numeric.
  EXPECT_EQ(Run("row 1 | A | 2709000000 | 4000000 | 10 | 9 | 1 | 796 | | | | | | | | | | | | |\n", {"G31_FACT"}),
            (TFound{"1 G31_FACT 1 [\"8-\"]"}));
  // The "x" stands in the column of G31_FACT: a value is present, so finding 8 for a non-number
  // replaces finding 1 for an empty box.
  EXPECT_EQ(Run("row 1 | A | 2709000000 | 4000000 | 10 | 9 | 1 | 796 | | | | | | | | x | | | | |\n", {"G31_FACT"}),
            (TFound{"1 G31_FACT 8 [\"8-\"]"}));
  // The same goods by road: the actual quantity and its unit are now not to be filled, and each
  // filled box gets its own 676.
  Transport("30");
  EXPECT_EQ(Run("row 1 | A | 2709000000 | 4000000 | 10 | 9 | 1 | 796 | | | | | | | | 5 | 166 | | | |\n",
                {"G31_FACT", "G31_FC_1"}),
            (TFound{"1 G31_FACT 676", "1 G31_FC_1 676"}));
  // Traceability under import 40: the unit of PROSLEZH.DBF, the quantity against G31_7.
  RefTable("PROSLEZH.DBF", std::string(kTariffLayout) + "field UNCODE C 3\n"
                                                         "row 6403000000 | 6403999999 | | | | | | | | | | | 796\n");
  // Turns the traceability requirement on. The goods code 6403000000 lies in the range of the
  // table row just added, which names unit 796.
  traceState = 2;
  // 6 is declared for traceability against 7 in G31_7. The required value comes back with three
  // decimals, "7.000", as G31_7 is a field with three decimals.
  EXPECT_EQ(Run("row 1 | A | 6403000000 | 4000000 | 10 | 9 | 7 | 796 | | | | | | | | | | 6 | " + U8(u8"ШТ") + " | 796 |\n",
                {"G31_TRC", "G31_TRC1", "G31_TRC2"}),
            (TFound{"1 G31_TRC 101 7.000"}));
  // The quantity is right now and the unit code is missing, so the code from the table, 796, is
  // proposed.
  EXPECT_EQ(Run("row 1 | A | 6403000000 | 4000000 | 10 | 9 | 7 | 796 | | | | | | | | | | 7 | " + U8(u8"ШТ") + " | |\n",
                {"G31_TRC", "G31_TRC1", "G31_TRC2"}),
            (TFound{"1 G31_TRC2 1 796"}));
  // No traceability: the boxes are to be cleared.
  traceState = 0;
  EXPECT_EQ(Run("row 1 | A | 6403000000 | 4000000 | 10 | 9 | 7 | 796 | | | | | | | | | | 7 | | |\n", {"G31_TRC"}),
            (TFound{"1 G31_TRC 2 " + W(u8"<очистить>")}));
}

// ---- additional units ---------------------------------------------------------------

TEST_F(Box31MarkingTest, QuantitiesInTheAdditionalUnits) {
  markingState = 0;
  // Adds two slots of quantity, unit name and unit code (G31_8, G31_81, G31_82 and G31_9, G31_91,
  // G31_92) and drops the marking columns, so the rows of this test do not fit kGoods.
  goodsLayout =
      "field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G37 C 7\nfield G35 N 16 6\nfield G38 N 16 6\n"
      "field G31_7 N 14 3\nfield G41A C 3\nfield G31_8 C 12\nfield G31_81 C 13\nfield G31_82 C 3\n"
      "field G31_9 C 12\nfield G31_91 C 13\nfield G31_92 C 3\n";
  RefTable("Units.dbf", U8(u8"field Code C 3\nfield Name10 C 13\nrow 796 | ШТ\nrow 166 | КГ\nrow 214 | КВТ\n"
                           u8"row 251 | Л.С.\n"));
  // Mind the names: the first argument goes into BaseLetter, while Kind is fixed at "2010". "K" is
  // a rate per kilogram; "V" takes its unit from the letter, Ш for pieces and Д for horsepower;
  // with both empty the rate text alone decides.
  const auto rate = [](const char* kind, const char8_t* letter, const char* text, const char8_t* others) {
    TStavka r;
    r.Kind = "2010";
    r.BaseLetter = kind;
    r.BaseSpecifics = Utf8ToWin1251(U8(letter));
    r.Rate1 = text;
    r.OtherBases = Utf8ToWin1251(U8(others));
    return r;
  };
  // Takes the rate by value and returns the changed one, so it can wrap a call of rate inside the
  // table of cases.
  const auto possibly = [](TStavka r) {
    r.Possibly = 1;
    return r;
  };
  struct TCase {
    const char* name;
    TStavka rate;
    const char* firstUnit;
    const char8_t* boxes;  // G31_8 | G31_81 | G31_82 | G31_9 | G31_91 | G31_92
    TFound found;
    bool older = false;  // a goods table with G31_8 alone: no unit, name or second quantity
  };
  // Pieces must be whole and the nearest number is proposed, a half going to the even side: 2.6
  // gives 3, 2.5 gives 2. A rate per horsepower accepts 251 and 214, and the name is judged by the
  // declared code: 214 with "Л.С." asks for "КВТ". Slots that no rate claims must be empty: 324
  // when the rate is ad valorem, 31 next to a rate per piece. For a certain rate an empty quantity
  // is a finding, for a possible one it is not.
  const TCase cases[] = {
      {"per kilogram, goods in kilograms", rate("K", u8"", "0.5", u8""), "166", u8"10 | КГ | 166 | | |", {}},
      {"per kilogram without the unit", rate("K", u8"", "0.5", u8""), "166", u8"10 | | | | |",
       {"1 G31_82 1 166", "1 G31_81 1 " + W(u8"КГ")}},
      {"per piece, 2.6 pieces", rate("V", u8"Ш", "1", u8""), "", u8"2.6 | ШТ | 796 | | |", {"1 G31_8 171 3"}},
      {"per piece, 2.5 pieces", rate("V", u8"Ш", "1", u8""), "", u8"2.5 | ШТ | 796 | | |", {"1 G31_8 171 2"}},
      {"per piece, no quantity", rate("V", u8"Ш", "1", u8""), "", u8" | ШТ | 796 | | |", {"1 G31_8 1"}},
      {"per horsepower with kilowatts", rate("V", u8"Д", "1", u8""), "", u8"100 | КВТ | 214 | | |", {}},
      {"per horsepower, a wrong name", rate("V", u8"Д", "1", u8""), "", u8"100 | Л.С. | 214 | | |",
       {"1 G31_81 101 " + W(u8"КВТ")}},
      // The name is read as its box value: "квт" is the reference's "КВТ".
      {"per horsepower, the name in small letters", rate("V", u8"Д", "1", u8""), "", u8"100 | квт | 214 | | |", {}},
      {"per horsepower, a wrong name in small letters", rate("V", u8"Д", "1", u8""), "", u8"100 | л.с. | 214 | | |",
       {"1 G31_81 101 " + W(u8"КВТ")}},
      {"an ad valorem rate and a second unit", rate("", u8"", "10%", u8""), "", u8" | | | 5 | ШТ | 796",
       {"1 G31_9 324", "1 G31_91 324", "1 G31_92 324"}},
      {"an ad valorem rate, the kinds allow pieces", rate("", u8"", "10%", u8"Ш"), "", u8"5 | ШТ | 796 | | |", {}},
      {"an ad valorem rate, the kinds allow kilowatts only", rate("", u8"", "10%", u8"Д"), "",
       u8"5 | ШТ | 796 | | |", {"1 G31_82 101 " + W(u8"Возможные коды ед.измерения: 251,214")}},
      {"a specific rate without unit", rate("", u8"", "5", u8""), "", u8"5 | ШТ | 796 | | |", {"1 G31_8 325"}},
      {"a specific rate with its currency and unit", rate("", u8"", W(u8"5 ЕВРО/ШТ").c_str(), u8""), "",
       u8"5 | ШТ | 796 | | |", {"1 G31_8 325"}},
      {"per piece, a second unit no rate asks for", rate("V", u8"Ш", "1", u8""), "",
       u8"5 | ШТ | 796 | 3 | КГ | 166", {"1 G31_9 31", "1 G31_91 31", "1 G31_92 31"}},
      // A rate given only possibly claims its slot when the slot is filled.
      {"possibly per horsepower, slot filled", possibly(rate("V", u8"Д", "1", u8"")), "", u8"100 | КВТ | 214 | | |",
       {}},
      {"possibly per piece, slot filled", possibly(rate("V", u8"Ш", "1", u8"")), "", u8"2.6 | ШТ | 796 | | |",
       {"1 G31_8 171 3"}},
      {"possibly per piece, nothing declared", possibly(rate("V", u8"Ш", "1", u8"")), "", u8" | | | | |", {}},
      // A goods table without the unit fields: nothing is asked or looked
      // up on a box it lacks; the quantity it has is checked.
      {"per kilogram, no unit fields", rate("K", u8"", "0.5", u8""), "166", u8"10", {}, true},
      {"per piece, 2.5 pieces, no unit fields", rate("V", u8"Ш", "1", u8""), "", u8"2.5", {"1 G31_8 171 2"}, true},
      {"per piece, no quantity, no unit fields", rate("V", u8"Ш", "1", u8""), "", u8" ", {"1 G31_8 1"}, true},
      {"an ad valorem rate, the kinds allow kilowatts only, no unit fields", rate("", u8"", "10%", u8"Д"), "",
       u8"5", {}, true},
      {"a specific rate without unit, no unit fields", rate("", u8"", "5", u8""), "", u8"5", {"1 G31_8 325"}, true},
  };
  const std::string fullLayout = goodsLayout;
  // Cuts the layout right before G31_81, so G31_8 is the last column. Rows of the older cases
  // therefore hold one value where the others hold six.
  const std::string olderLayout = fullLayout.substr(0, fullLayout.find("field G31_81"));
  const std::vector<std::string_view> fields = {"G31_8", "G31_81", "G31_82", "G31_9", "G31_91", "G31_92"};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is built anew with a single rate; the fields are copied one by one from the
    // constant case.
    rates.clear();
    rates.push_back(TStavka{});
    TStavka& r = rates.back();
    r.Kind = c.rate.Kind;
    r.Rate1 = c.rate.Rate1;
    r.BaseLetter = c.rate.BaseLetter;
    r.BaseSpecifics = c.rate.BaseSpecifics;
    r.OtherBases = c.rate.OtherBases;
    r.Possibly = c.rate.Possibly;
    // The first additional unit of the goods code: 166 in the kilogram cases, where finding 1 on
    // G31_82 asks for it.
    units[0] = c.firstUnit;
    goodsLayout = c.older ? olderLayout : fullLayout;
    const std::string row = "row 1 | A | 8407000000 | 4000000 | 10 | 9 | | | " + U8(c.boxes) + "\n";
    // A finding on a box the table lacks would stand on no field ("").
    EXPECT_EQ(Run(row, {"G31_8", "G31_81", "G31_82", "G31_9", "G31_91", "G31_92", ""}), c.found);
  }
  // The last case ran with the shorter layout, while the rows below fill G31_9 to G31_92 again.
  goodsLayout = fullLayout;
  // A rate per horsepower given only possibly, then a certain rate per piece
  // declared in G31_9: the first passes its empty slot over to the next rate;
  // a certain first rate claims G31_8 and asks for it.
  const std::string row = "row 1 | A | 8407000000 | 4000000 | 10 | 9 | | | " + U8(u8" | | | 4 | ШТ | 796") + "\n";
  units[0] = "";
  // The row is the same in both passes and just the certainty of the first rate changes, so a
  // difference in the findings comes from that alone.
  for (const bool uncertain : {true, false}) {
    SCOPED_TRACE(uncertain ? "possibly" : "certain");
    rates.clear();
    rates.resize(2);
    rates[0].Kind = rates[1].Kind = "2010";
    rates[0].Rate1 = rates[1].Rate1 = "1";
    rates[0].BaseLetter = rates[1].BaseLetter = "V";
    rates[0].BaseSpecifics = W(u8"Д");
    rates[1].BaseSpecifics = W(u8"Ш");
    rates[0].Possibly = uncertain ? 1 : 0;
    // When certain, the horsepower rate wants a quantity, unit 251 and its name from the units
    // table in the first slot. The 4 pieces in the second slot satisfy the other rate in both
    // passes, so no finding stands on G31_9 to G31_92.
    const TFound expected =
        uncertain ? TFound{}
                  : TFound{"1 G31_8 1", "1 G31_82 1 251", "1 G31_81 1 " + W(u8"Л.С.")};
    EXPECT_EQ(Run(row, {"G31_8", "G31_81", "G31_82", "G31_9", "G31_91", "G31_92"}), expected);
  }
}

}  // namespace
