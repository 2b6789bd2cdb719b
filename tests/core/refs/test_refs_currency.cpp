// Currency rates by date with units per rate, packaging masses, box-44
// documents without repeats, the document code of a reference message and
// the customs-office masks with old codes followed (and a cycle ended).
#include <gtest/gtest.h>

#include "core/refs/currency.h"
#include "core/refs/refinfo.h"
#include "tests/core/refs/refs_fixture.h"

using namespace ferian;
using ferian::testing::RefsFixture;
using ferian::testing::U8;

namespace {

TEST(ReferenceRoutines, IsValueOneOnlyForTheByteOne) {
  EXPECT_TRUE(IsValueOne(1));
  for (const int other : {0, 2, 49, 255}) EXPECT_FALSE(IsValueOne(static_cast<unsigned char>(other))) << other;
}

TEST(CurrencyRate, ChoiceAmongCandidates) {
  struct Case {
    std::vector<TRateCandidate> candidates;
    double expected;
    double rate;
    int units;
  } cases[] = {
      // The document states the rate per single unit of a rate for 100.
      {{{"100", "2500.5"}}, 25.005, 25.005, 1},
      // The document states the rate for 100 units.
      {{{"100", "2500.5"}}, 2500.5, 2500.5, 100},
      // Without an expected rate the last candidate.
      {{{"1", "10"}, {"1", "20"}}, 0, 20, 1},
      // With one, the first equal candidate, else the last.
      {{{"1", "10"}, {"1", "20"}}, 10, 10, 1},
      {{{"1", "10"}, {"1", "20"}}, 15, 20, 1},
      {{}, 10, 0, 1},
      {{{"0", "7.5"}}, 0, 7.5, 1},
  };
  for (const Case& c : cases) {
    double rate = -1;
    int units = -1;
    ChooseCurrencyRate(c.candidates, c.expected, rate, units);
    EXPECT_DOUBLE_EQ(rate, c.rate) << c.expected;
    EXPECT_EQ(units, c.units) << c.expected;
  }
}

class CurrencyRefs : public RefsFixture {
 protected:
  void SetUp() override {
    rt.ParvekDir = dir.File("parvek/");
    ForceDirectories(rt.ParvekDir);
    Table("ref/Currency.Dbf",
          "field VNM C 3\nfield DATE D\nfield NUM N 5\nfield M_RATE N 12 4\n"
          "row USD | 15.01.2020 | 1 | 61.4140\n"
          "row JPY | 15.01.2020 | 100 | 55.8000\n");
    Table("ref/Valuta.dbf",
          "field BUK C 3\nfield DATA D\nfield KOL C 5\nfield OKURS C 12\n"
          "row USD | 10.01.2020 | 1 | 61.2632\n"
          "row USD | 11.01.2020 | 1 | 61.2340\n"
          "row JPY | 11.01.2020 | 100 | 56.1000\n"
          "row EUR | 11.01.2020 | | 68.0000\n"
          "row EUR | 11.01.2020 | 100 |\n");
  }
  void Rate(const char* currency, const char* date, double expected, double wantRate,
            int wantUnits) {
    double rate = -1;
    int units = -1;
    GetCurrencyRate(rt, currency, date, rate, expected, units);
    EXPECT_NEAR(rate, wantRate, 1e-9) << currency << " " << date;
    EXPECT_EQ(units, wantUnits) << currency << " " << date;
  }
};

TEST_F(CurrencyRefs, RateOfTheCurrentDateComesFromTheCurrentRates) {
  Rate("USD", "15.01.2020", 0, 61.414, 1);
  Rate("JPY", "15.01.2020", 0, 55.8, 100);
}

TEST_F(CurrencyRefs, MondayAfterAWeekendTakesTheRateOfSaturday) {
  Rate("USD", "13.01.2020", 0, 61.234, 1);
  Rate("USD", "10.01.2020", 0, 61.2632, 1);
}

TEST_F(CurrencyRefs, UnitsPerRateFollowTheDocument) {
  Rate("JPY", "13.01.2020", 0.561, 0.561, 1);
  Rate("JPY", "13.01.2020", 56.1, 56.1, 100);
  Rate("JPY", "13.01.2020", 0, 56.1, 100);
}

TEST_F(CurrencyRefs, CountAndRateAreReadFromOneRow) {
  // One row has a rate without a count, the other a count without a rate:
  // the rate is never paired with the other row's count.
  Rate("EUR", "11.01.2020", 0, 68.0, 1);
}

TEST_F(CurrencyRefs, LaterDateThanTheCurrentRatesHasNoRate) {
  Rate("USD", "22.01.2020", 0, 0, 1);
}

TEST_F(CurrencyRefs, EarlierDateWithoutAnyRateFallsBackToTheCurrentRates) {
  Rate("USD", "08.01.2019", 0, 61.414, 1);
}

TEST_F(RefsFixture, PackagingMassOfAGoodsItem) {
  const std::string path =
      Table("docs/Pak.dbf", U8(u8"field G32 N 3\nfield PKSIGN C 1\nfield PKINF C 30\n"
                               u8"row 1 | 3 | 12.5КГ\n"
                               u8"row 1 | 3 | ВЕС 2КГ НЕТТО\n"
                               u8"row 1 | 1 | 5КГ\n"
                               u8"row 2 | 3 | 7,5КГ\n"
                               u8"row 2 | 3 | BOX 3 КГ\n"
                               u8"row 2 | 3 | 3 ШТ\n"));
  TDBFFile table(rt, "G32");
  ASSERT_TRUE(table.OpenTable(path, false));
  EXPECT_DOUBLE_EQ(SumPackagingWeight(&table, 1), 14.5);
  EXPECT_DOUBLE_EQ(SumPackagingWeight(&table, 2), 8);  // a comma: only the digits after it
  EXPECT_DOUBLE_EQ(SumPackagingWeight(&table, 0), 22.5);
  EXPECT_DOUBLE_EQ(SumPackagingWeight(&table, 3), 0);
  EXPECT_DOUBLE_EQ(SumPackagingWeight(nullptr, 1), 0);
}

TEST_F(RefsFixture, Box44DocumentsWithoutRepeats) {
  const char* const head =
      "field G32 N 3\nfield G441 C 5\nfield G442 C 10\nfield G443 D\nfield G444 C 5\n";
  struct Case {
    const char* rows;
    std::vector<std::string> kept;  // G32/G441 of the rows kept
  } cases[] = {
      {"row 1 | D | 1 | 01.01.2020 |\nrow 1 | E | 2 | |\nrow 2 | D | 1 | 01.01.2020 |\n",
       {"1/D", "1/E"}},
      {"row 1 | D | 1 | |\nrow 2 | D | 1 | |\n", {"1/D", "2/D"}},
      {"row 1 | D | 1 | |\nrow 1 | E | 1 | |\nrow 1 | D | 1 | |\n", {"1/D", "1/E", "1/D"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = Table("docs/B44_" + IntToStr(n++) + ".dbf", std::string(head) + c.rows);
    TDBFFile table(rt);
    ASSERT_TRUE(table.OpenTable(path, false));
    const auto distinct = DistinctBox44Docs(&table);
    ASSERT_TRUE(distinct);
    std::vector<std::string> kept;
    for (int rec = 1; rec <= distinct->RecordCount(); ++rec) {
      distinct->GoToRecord(rec);
      kept.push_back(distinct->GetFieldText("G32") + "/" + distinct->GetFieldText("G441"));
    }
    EXPECT_EQ(kept, c.kept) << c.rows;
  }
  EXPECT_EQ(DistinctBox44Docs(nullptr), nullptr);
}

TEST_F(RefsFixture, DocumentCodeOfTheReferenceMessage) {
  Table("ref/Doc_44.Dbf", "field COD5 C 5\nrow 01011\nrow 02015\n");
  rt.CheckState.RefInfo.MsgText = "TEXT\\02015\\MORE";
  EXPECT_EQ(RefMsgDocCode(rt, "09999"), "02015");
  rt.CheckState.RefInfo.MsgText = "TEXT\\07777";
  EXPECT_EQ(RefMsgDocCode(rt, "09999"), "09999");
  rt.CheckState.RefInfo.MsgText = "";
  EXPECT_EQ(RefMsgDocCode(rt, "09999"), "09999");
}

TEST_F(RefsFixture, CustomsOfficeMasksFollowOldCodesAndEndACycle) {
  Table("ref/Tam.Dbf",
        "field CODE C 8\nfield OLDCODE C 8\nfield DBEGIN D\nfield DEND D\n"
        "row 10130000 | 10128000 | 01.01.2000 |\n"
        "row 10131010 | | 01.01.2000 |\n"
        "row 10005 | | |\n"
        "row 10220000 | 10210000 | 01.01.2000 | 31.12.2010\n"
        "row 10230010 | 10220000 | 01.01.2011 |\n"
        "row 10999000 | 10999000 | 01.01.2000 | 31.12.2010\n");
  EXPECT_EQ(CustomsOfficeMasks(rt, "10130000", "15.06.2015"), "10130*");
  EXPECT_EQ(CustomsOfficeMasks(rt, "10131010", "15.06.2015"), "10131010");
  EXPECT_EQ(CustomsOfficeMasks(rt, "10005", "15.06.2015"), "10005*");
  // An old code leads to the current office.
  EXPECT_EQ(CustomsOfficeMasks(rt, "10128000", "15.06.2015"), "10130*");
  // Two steps: a closed office, then its successor.
  EXPECT_EQ(CustomsOfficeMasks(rt, "10210000", "15.06.2015"), "10230010");
  // An office whose old code is itself and whose validity ended: the walk ends.
  EXPECT_EQ(CustomsOfficeMasks(rt, "10999000", "15.06.2015"), "");
  // A list: repeats dropped, separators blank, comma, semicolon.
  EXPECT_EQ(CustomsOfficeMasks(rt, "10130000, 10128000;10131010 10999000", "15.06.2015"),
            "10130*,10131010");
}

}  // namespace

// The log holds the lines of the two column lookups, the unit count's and the
// rate's, each with its result list.
TEST_F(CurrencyRefs, LogShowsTheLookupOfEachColumn) {
  Rate("JPY", "13.01.2020", 0, 56.1, 100);
  rt.log.Close();
  const std::string log = Log();
  EXPECT_EQ(Count(log, " Получение значения поля Kol из справочника "_w), 1) << log;
  EXPECT_EQ(Count(log, " Получение значения поля OKURS из справочника "_w), 1) << log;
  EXPECT_EQ(Count(log, ", OKURS"), 0) << log;
  EXPECT_NE(log.find(" Результат   :100\r\n"_w), std::string::npos) << log;
  EXPECT_NE(log.find(" Результат   :56.1000\r\n"_w), std::string::npos) << log;
}
