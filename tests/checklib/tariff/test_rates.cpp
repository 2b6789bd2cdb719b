// Payment rates: the default preference of a rate row, the highest rate of a
// table (never asking), the price limits and the customs fee scale of the kit.
#include <gtest/gtest.h>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/rates.h"
#include "core/dbf/dbfkit.h"
#include "tests/checklib/tariff_fixture.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TariffFixture;

namespace {

// Fixture over tables of two origins: the fee scale and price limits are built from the sample
// kit's texts, while DUTY.DBF is written here, so the tests can rely on its exact rows.
class Rates : public TariffFixture {
 protected:
  // ASSERT_TRUE leaves SetUp at the first table that can't be built, and gtest then skips the test
  // body, so a broken kit text shows up as a build error and not as a wrong rate.
  void SetUp() override {
    Declaration();
    const std::string kit = std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/";
    // One name serves as the source text's name and as the file name under rt.RefDir. The spelling
    // matters: a test below compares Info().RefName with "St_Sbor.Dbf" letter for letter.
    for (const char* table : {"St_Sbor.Dbf", "Price2.dbf"}) {
      std::string error;
      ASSERT_TRUE(BuildDbfFile(kit + table + ".txt", rt.RefDir + table, error)) << error;
    }
    // The listed fields follow ten fixed columns, so the eleventh value of a row is TaxCode and
    // the twelfth Stavka1. The row of 8471300000 has a kind but no rate of its own; its rates
    // stand in the "-" rows after it: 10%, 12% under the term 34_1=RS, and 0%. The row of
    // 8517130000 carries its own 5%, the short kind "20" and the preference "--".
    Tariff("DUTY.DBF",
           "row * | 1001 | Act | D1\n"
           "row 8471300000 | 8471300000 | Duty | D1 | | | | | | | 2010\n"
           "row - | * | Ten | D1 | | | | | | | 2010 | 10%\n"
           "row - | * | Twelve | D1 | | | | 34_1=RS | | | 2010 | 12%\n"
           "row - | - | Zero | D1 | | | | | | | 2010 | 0%\n"
           "row 8517130000 | 8517130000 | Duty | D1 | | | | | | | 20 | 5% | | | | | --\n",
           "field TaxCode C 4\nfield Stavka1 C 20\nfield Stavka2 C 20\nfield Prim C 1\nfield Base C 1\n"
           "field BasePrice C 10\nfield Pref C 2\n");
  }
};

TEST_F(Rates, DefaultPreferenceOfARateRow) {
  struct TCase {
    const char* file;
    const char* rate;
    bool prefZerOO;
    bool ettIsARate;
    const char* pref;
  };
  // ST_IMP.DBF gives two-character preferences and ST_ACC.DBF one-character ones. A real rate gets
  // the letters and a zero or empty one the dashes. PrefZerOO lifts only a written zero: "0%"
  // turns from "--" to "ОО", while "" stays "--" even with the flag on. The word ЕТТ gets the
  // letters unless the last argument is true.
  const TCase cases[] = {
      {"ST_IMP.DBF", "10%", true, false, "ОО"_w},
      {"ST_IMP.DBF", "0%", true, false, "ОО"_w},   // written "0...": kept with PrefZerOO
      {"ST_IMP.DBF", "0%", false, false, "--"},
      {"ST_IMP.DBF", "", true, false, "--"},
      {"ST_IMP.DBF", "ЕТТ"_w, false, false, "ОО"_w},
      {"ST_IMP.DBF", "ETT", false, false, "ОО"_w},  // Latin look-alikes
      {"ST_IMP.DBF", "ЕТТ"_w, false, true, "--"},
      {"ST_ACC.DBF", "0%", false, false, "-"},
      {"ST_ACC.DBF", "5%", false, false, "О"_w},
  };
  for (const TCase& c : cases) {
    // DefaultPreference reads this flag from the runtime and not from an argument, so it has to be
    // set anew for each case.
    rt.GTDSetup.PrefZerOO = c.prefZerOO;
    EXPECT_EQ(DefaultPreference(rt, c.file, c.rate, c.ettIsARate), c.pref)
        << c.file << " " << c.rate << " " << c.prefZerOO;
  }
}

TEST_F(Rates, HighestRateWithoutQuestions) {
  // Both settings are given values that the checks after the call look for again: GetRefRate must
  // put no question (Asked stays 0) and must leave RefAskId and UseZrvAsk as it found them.
  rt.settings.RefAskId = 1;
  rt.settings.UseZrvAsk = true;
  TGtdTovar goods = Goods(1, "8471300000");
  goods.Origin.Code = "RS";
  TStavka rate;
  GetRefRate(rt, "DUTY.DBF", goods, "20.01.2026", rate, "");
  EXPECT_EQ(rate.Kind, "2010");
  EXPECT_EQ(rate.Rate1, "12%");  // the origin term holds whatever the country
  EXPECT_EQ(rate.Pref, "ОО"_w);
  EXPECT_EQ(fake->Asked, 0);
  EXPECT_EQ(rt.settings.RefAskId, 1);
  EXPECT_TRUE(rt.settings.UseZrvAsk);
  struct TCase {
    const char* given;
    bool above;
  };
  // The comparison is strict. The table's highest rate is 12%, so a given 10% is exceeded and
  // yields true, while 12% itself and 15% yield false.
  for (const TCase c : {TCase{"10%", true}, TCase{"12%", false}, TCase{"15%", false}}) {
    TStavka declared;
    declared.Rate1 = c.given;
    EXPECT_EQ(FindRefRate(rt, "DUTY.DBF", goods, "20.01.2026", declared), c.above) << c.given;
  }
  // A code row with its own rate; an old two-character kind made new.
  GetRefRate(rt, "DUTY.DBF", Goods(1, "8517130000"), "20.01.2026", rate, "");
  EXPECT_EQ(rate.Rate1, "5%");
  EXPECT_EQ(rate.Kind, OldToNewPaymentCode(rt, "20"));
  // A kind passed as the last argument takes the place of the row's own: the row says "20", the
  // result says "5010". With "" in the call before, the row's kind was used and converted.
  GetRefRate(rt, "DUTY.DBF", Goods(1, "8517130000"), "20.01.2026", rate, "5010");
  EXPECT_EQ(rate.Kind, "5010");
  // The same rate object still holds 5% from the call before, so the empty Rate1 also proves that
  // a search without a result clears what was there.
  GetRefRate(rt, "DUTY.DBF", Goods(1, "9999999999"), "20.01.2026", rate, "");
  EXPECT_EQ(rate.Rate1, "");
  EXPECT_TRUE(Has(Log(), "Ставка в справочнике не найдена!"_w));
  TStavka none;
  none.Rate1 = "1%";
  // False alone can't tell "not higher" from "no table"; RefMissing is what separates the two.
  EXPECT_FALSE(FindRefRate(rt, "NOSUCH.DBF", goods, "20.01.2026", none));
  EXPECT_TRUE(Info().RefMissing);
}

TEST_F(Rates, PriceLimitsOfTheKit) {
  TStavka rate;
  TGtdTovar goods = Goods(1, "8471300000");
  GetPrice2Rate(rt, goods, "20.01.2026", rate);
  EXPECT_EQ(rate.Kind, "Price2");
  EXPECT_EQ(rate.Rate1, "150 USD");
  EXPECT_EQ(rate.Rate2, "120 USD");
  EXPECT_EQ(rate.BaseLetter, "G");
  goods = Goods(2, "8517130000");
  goods.Origin.Code = "DE";
  // The rate still holds the first goods' limits here. An empty Kind is how a caller sees that no
  // limit was found, so the old "Price2" must not survive the call.
  GetPrice2Rate(rt, goods, "20.01.2026", rate);
  EXPECT_EQ(rate.Kind, "");
}

TEST_F(Rates, CustomsFeeScaleOfTheKit) {
  struct TCase {
    const char* date;
    const char* letter;
    double value;
    TFeeReduced reduced;
    double fee;
    std::int32_t row;
  };
  // The date picks the scale and the value picks the row in it: 300000 costs 2462 by row 5 in 2026
  // but 1550 by row 2 in 2023. The reduced fee is three quarters of the same row's fee, 1231 *
  // 0.75 = 923.25. With the letter "Э" the fee is 500 even for a value of 0, and where the date
  // has no such row both the fee and the row are 0.
  const TCase cases[] = {
      {"20.01.2026", "", 150000, TFeeReduced::No, 1231, 4},
      {"20.01.2026", "", 150000, TFeeReduced::Yes, 923.25, 4},
      {"20.01.2026", "", 300000, TFeeReduced::No, 2462, 5},
      {"20.01.2026", "", 5000000, TFeeReduced::No, 30000, 7},
      {"10.05.2023", "", 300000, TFeeReduced::No, 1550, 2},
      {"10.05.2023", "", 900000, TFeeReduced::No, 3100, 3},
      {"20.01.2026", "Э"_w, 0, TFeeReduced::No, 500, 8},
      {"10.05.2023", "Э"_w, 0, TFeeReduced::No, 0, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_DOUBLE_EQ(GetCustomsFeeRate(rt, c.date, c.reduced, c.letter, c.value), c.fee)
        << c.date << " " << c.value << " " << c.letter;
    // The row is checked beside the fee because a right amount could also come from a wrong row; 0
    // stands for no row chosen.
    EXPECT_EQ(Info().ChosenRow, c.row) << c.date << " " << c.value;
  }
  EXPECT_EQ(Info().RefName, "St_Sbor.Dbf");
}

// This runs on the plain TariffFixture, where the fee scale isn't built. Both calls return 0, so
// only RefMissing shows how far they got: the first gives up before the table, the second, with a
// value of 100, looks for it. The flag must be read between the calls.
TEST_F(TariffFixture, NoFeeWithoutValueAndLetterNorTable) {
  EXPECT_EQ(GetCustomsFeeRate(rt, "20.01.2026", TFeeReduced::No, "", 0), 0);
  EXPECT_FALSE(Info().RefMissing);  // the scale was not even looked for
  EXPECT_EQ(GetCustomsFeeRate(rt, "20.01.2026", TFeeReduced::No, "", 100), 0);
  EXPECT_TRUE(Info().RefMissing);
}

}  // namespace

namespace {

// The defaults make a percentage short to write: Part("5") has neither currency nor unit, while
// Part("0.2", "978", "166") matches a table rate of 0.2 ЕВРО/КГ.
TRatePart Part(const char* text, const char* currency = "", const char* unit = "") {
  return TRatePart{text, currency, unit};
}

// The declared payment as the goods check writes it.
struct TDeclared {
  const char* kind = "2010";
  // The pair a1, a2 fills the two parts of Rate1 and b1, b2 those of Rate2. Parts left out of an
  // initialiser stay empty, so {"2010"} declares a kind without a rate.
  TRatePart a1, a2, b1, b2;
  const char* pref = "";
};

// Sets the payment that the candidates are scored against, so it has to run before the lookup it
// is meant for. The stored payment is emptied first, otherwise a part or preference of an earlier
// case in the same test would go on counting.
void Declare(TRuntime& rt, const TDeclared& declared) {
  TSelectStavka& stavka = DeclaredStavka(rt);
  stavka = TSelectStavka{};
  stavka.Kind = declared.kind;
  stavka.Rate1[0] = declared.a1;
  stavka.Rate1[1] = declared.a2;
  stavka.Rate2[0] = declared.b1;
  stavka.Rate2[1] = declared.b2;
  stavka.Pref = declared.pref;
}

// The log lines from the first line that begins with `first` up to the next
// empty line (included), or to the end.
std::string TraceFrom(const std::string& log, std::string_view first) {
  const std::string text = StringReplace(log, "\r\n", "\n");
  // The line break put before the search words ties the match to the start of a line; the step
  // after it moves past that break.
  std::size_t at = text.find("\n" + std::string(first));
  if (at == std::string::npos) return {};
  ++at;
  const std::size_t end = text.find("\n\n", at);
  // The two added characters keep the closing empty line. In "\nA\nB\n\nC" the match for "A"
  // starts at 1 and the double break at 4, so 4 + 2 - 1 = 5 characters come back: "A\nB\n\n".
  return end == std::string::npos ? text.substr(at) : text.substr(at, end + 2 - at);
}

// The rate tables of the sample kit: duties with several candidates per
// code, excise per horsepower and per litre, the Serbian exemptions and the
// two VAT tables that the kit's ExtraOsv_nds names.
class KitRates : public TariffFixture {
 protected:
  void SetUp() override {
    const std::string kit = std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/";
    for (const char* table : {"ST_IMP.DBF", "ST_ACC.DBF", "SERBIA.DBF", "NDS_LGOT.dbf", "NDS_MED.dbf"}) {
      std::string error;
      ASSERT_TRUE(BuildDbfFile(kit + table + ".txt", rt.RefDir + table, error)) << error;
    }
    Declaration();
    // The names go without an extension and are searched from left to right; the VAT tests depend
    // on NDS_LGOT coming first.
    rt.GTDSetup.ExtraOsv_nds = "NDS_LGOT,NDS_MED";  // as the kit's Zrv.ini names them
  }

  // The goods carry a net mass but no customs value or additional quantity; tests that need those
  // set them on the returned copy.
  TGtdTovar KitGoods(const char* code, const char* origin = "CN") {
    TGtdTovar goods = Goods(1, code);
    goods.Origin.Code = origin;
    goods.NetMass = 100;
    return goods;
  }

  // Shared by the calls of a test and used both ways: GetDutyRate, GetVatRate and GetRefRate fill
  // it, while FindRefRate reads its Rate1 as the given rate. Set Rate1 again before a FindRefRate
  // that follows a lookup.
  TStavka rate;
};

TEST_F(KitRates, ScoresOfEachRule) {
  struct TCase {
    const char* what;
    const char* rate1;
    const char* rate2;
    const char* prim;
    const char* base;
    const char* kind;
    const char* pref;
    TDeclared declared;
    double score;
  };
  // Read the scores by their differences. The full match of a first rate gives 3.3; a wrong number
  // costs 2, a wrong currency 1, a kind of the same group 0.2 and a foreign kind 1.3. A second
  // rate that also fits adds 1, and so does the declared preference, while "ОО" for a declared
  // "ГГ" adds 0.5 and for "ИУ" nothing. Per litre against cubic centimetres the table rate is
  // divided by 1000: 0.3 fits 0.0003, and 48,5 fits 0.0485.
  const TCase cases[] = {
      {"percent against the same number", "5%", "", "", "", "2010", "ОО"_w, {"2010", Part("5")}, 3.3},
      {"kind of the same group", "5%", "", "", "", "2020", "ОО"_w, {"2010", Part("5")}, 3.1},
      {"another kind", "5%", "", "", "", "5010", "ОО"_w, {"2010", Part("5")}, 2},
      {"another number", "7%", "", "", "", "2010", "ОО"_w, {"2010", Part("5")}, 1.3},
      {"another currency", "0.2 ЕВРО/КГ"_w, "", "", "K", "2010", "ОО"_w, {"2010", Part("0.2", "840", "166")}, 2.3},
      {"specific per kilogram", "0.2 ЕВРО/КГ"_w, "", "", "K", "2010", "ОО"_w,
       {"2010", Part("0.2", "978", "166")}, 3.3},
      {"combined against the rate and the second row", "10%+0.1 ЕВРО/КГ"_w, "", "", "K", "2010", "ОО"_w,
       {"2010", Part("10"), Part("0.1", "978", "166")}, 3.3},
      {"combined crossed", "10%+0.1 ЕВРО/КГ"_w, "", "", "K", "2010", "ОО"_w,
       {"2010", Part("0.1", "978", "166"), Part("10")}, 3.3},
      {"rate 1 anchored on the second rate", "0.1 ЕВРО/КГ"_w, "", "", "K", "2010", "ОО"_w,
       {"2010", Part("3"), {}, Part("0.1", "978", "166")}, 3.3},
      {"rate 2 anchored on the second rate", "7%", "0.5 ЕВРО/КГ"_w, "", "K", "2010", "ОО"_w,
       {"2010", Part("5"), {}, Part("0.5", "978", "166")}, 2.3},
      {"rate 2 with rate 1 matching the declared pair", "5%", "0.5 ЕВРО/КГ"_w, "", "K", "2010", "ОО"_w,
       {"2010", Part("5"), {}, Part("0.5", "978", "166")}, 4.3},
      {"per litre against cubic centimetres", "0.3 ЕВРО/Л"_w, "", "Л"_w, "V", "2010", "ОО"_w,
       {"2010", Part("0.0003", "978", "111")}, 3.3},
      {"per litre with a decimal comma", "48,5 РУБ/Л"_w, "", "Л"_w, "V", "2010", "ОО"_w,
       {"2010", Part("0.0485", "643", "111")}, 3.3},
      {"per litre against litres", "0.3 ЕВРО/Л"_w, "", "Л"_w, "V", "2010", "ОО"_w,
       {"2010", Part("0.3", "978", "112")}, 3.3},
      {"per litre unscaled against cubic centimetres", "0.3 ЕВРО/Л"_w, "", "Л"_w, "V", "2010", "ОО"_w,
       {"2010", Part("0.3", "978", "111")}, 1.3},
      {"zero on both sides", "0%", "", "", "", "2010", "--", {"2010"}, 2},
      {"a rate against nothing declared", "5%", "", "", "", "2010", "ОО"_w, {"2010"}, 0},
      {"the declared preference", "5%", "", "", "", "2010", "ЛД"_w, {"2010", Part("5"), {}, {}, {}, "ЛД"_w}, 4.3},
      {"OO for a declared GG", "5%", "", "", "", "2010", "ОО"_w, {"2010", Part("5"), {}, {}, {}, "ГГ"_w}, 3.8},
      {"OO for a declared IU", "5%", "", "", "", "2010", "ОО"_w, {"2010", Part("5"), {}, {}, {}, "ИУ"_w}, 3.3},
  };
  const TGtdTovar goods = KitGoods("2204210000");
  for (const TCase& c : cases) {
    Declare(rt, c.declared);
    TRefStavka candidate;
    candidate.Stavka.Kind = c.kind;
    candidate.Stavka.Pref = c.pref;
    candidate.Stavka.BaseSpecifics = c.prim;
    candidate.Stavka.BaseLetter = c.base;
    // Scoring compares split parts and not rate texts, so both rates must be split before
    // ScoreRefStavka runs. The unit note and base letter go along because a rate such as 0.3
    // ЕВРО/Л is read together with them.
    SplitRate(rt, goods, c.rate1, c.prim, c.base, candidate.Stavka.Rate1);
    SplitRate(rt, goods, c.rate2, c.prim, c.base, candidate.Stavka.Rate2);
    ScoreRefStavka(rt, goods, candidate);
    // Scores are sums of decimal fractions, which binary floating point doesn't hold exactly,
    // hence the tolerance.
    EXPECT_NEAR(candidate.Score, c.score, 1e-9) << c.what;
  }
}

TEST_F(KitRates, ZeroRatesOfAnExportDeclaration) {
  // The direction is set before scoring because the expected 3.1 belongs to an export declaration.
  // Kind, preference and the empty declared rate stay the same in all four cases, leaving only the
  // currency and the customs value to decide.
  GtdInfoOf(doc)->Direction = "ЭК"_w;
  Declare(rt, {"2010"});
  struct TCase {
    const char* rate1;
    double customsValue;
    double score;
  };
  const TCase cases[] = {
      {"0%", 100, 3.1},               // no currency and a customs value
      {"0%", 0, 2},
      {"0 ЕВРО/КГ"_w, 0.001, 3.1},  // a currency and (nearly) no customs value
      {"0 ЕВРО/КГ"_w, 100, 2},
  };
  for (const TCase& c : cases) {
    TGtdTovar goods = KitGoods("2204210000");
    // The value is compared with a small tolerance: 0.001 counts as no customs value and gives the
    // rate with a currency its 3.1, whereas 100 leaves it at 2.
    goods.CustomsValue = c.customsValue;
    TRefStavka candidate;
    candidate.Stavka.Kind = "2010";
    candidate.Stavka.Pref = "--";
    SplitRate(rt, goods, c.rate1, "", "K", candidate.Stavka.Rate1);
    ScoreRefStavka(rt, goods, candidate);
    EXPECT_NEAR(candidate.Score, c.score, 1e-9) << c.rate1 << " " << c.customsValue;
  }
}

TEST_F(KitRates, DutyCandidatesOfTheAnswerRows) {
  struct TCase {
    const char* what;
    TDeclared declared;
    TNoAnswerCertain noAnswer;
    const char* rate1;
    std::uint8_t possibly;
  };
  // Goods, table and date are the same in all cases, so the declared payment alone decides which
  // answer's rate wins. Possibly drops to 0 only where the no-answer row is chosen and the caller
  // declares it certain; with an empty declared kind the result stays possible even then.
  const TCase cases[] = {
      {"percent", {"2010", Part("12.5")}, TNoAnswerCertain::No, "12.5%", 1},
      {"per kilogram", {"2010", Part("0.2", "978", "166")}, TNoAnswerCertain::No, "0.2 ЕВРО/КГ"_w, 1},
      {"per litre declared in cubic centimetres", {"2010", Part("0.0003", "978", "111")}, TNoAnswerCertain::No,
       "0.3 ЕВРО/Л"_w, 1},
      {"combined", {"2010", Part("10"), Part("0.1", "978", "166")}, TNoAnswerCertain::No,
       "10%+0.1 ЕВРО/КГ"_w, 1},
      {"nothing declared: the zero rate of the no-answer row", {"2010"}, TNoAnswerCertain::No, "0%", 1},
      {"the no-answer row made certain", {"2010"}, TNoAnswerCertain::Yes, "0%", 0},
      {"no declared kind stays possible", {"", Part("12.5")}, TNoAnswerCertain::Yes, "12.5%", 1},
  };
  for (const TCase& c : cases) {
    // The declared payment is an unseen input of GetDutyRate: it is read from the runtime, so it
    // has to be in place before the call.
    Declare(rt, c.declared);
    GetDutyRate(rt, "ST_IMP.DBF", KitGoods("2204210000"), "20.01.2026", rate, "", TStopAtPossible::No,
                c.noAnswer);
    EXPECT_EQ(rate.Rate1, c.rate1) << c.what;
    EXPECT_EQ(rate.Possibly, c.possibly) << c.what;
    EXPECT_EQ(rate.Kind, "2010") << c.what;
    EXPECT_EQ(rate.OtherKinds, "2010") << c.what;
    EXPECT_EQ(rate.OtherBases, "Л"_w) << c.what;
    EXPECT_EQ(rate.Messages, "0DUTY") << c.what;
    // The act that an "=" row among the code rows defines.
    EXPECT_EQ(rate.Order ? rate.Order->Code : std::string(), "ETT") << c.what;
  }
  // The combined rate's row gives its base price; the alternatives are the
  // other rates of the answers.
  Declare(rt, {"2010", Part("10"), Part("0.1", "978", "166")});
  GetDutyRate(rt, "ST_IMP.DBF", KitGoods("2204210000"), "20.01.2026", rate, "");
  EXPECT_EQ(rate.BasePrice, "1.5");
  EXPECT_EQ(rate.BaseLetter, "K");
  EXPECT_EQ(rate.ValidFrom, "");
  // The list holds the rates not chosen, joined with commas. The winning 10%+0.1 ЕВРО/КГ is absent
  // from it.
  EXPECT_EQ(rate.OtherRates, "12.5%,0.3 ЕВРО/Л,0.2 ЕВРО/КГ,0%"_w);
}

TEST_F(KitRates, SerbianZeroRateTakesTheDeclaredRate) {
  // The zero rate of the quota row reads as the declared 15, so both answers
  // score alike: the no-answer row wins the tie.
  Declare(rt, {"2010", Part("15")});
  const TGtdTovar goods = KitGoods("0402990000", "RS");
  GetDutyRate(rt, "SERBIA.DBF", goods, "20.01.2026", rate, "2010");
  EXPECT_EQ(rate.Rate1, "15%");
  EXPECT_EQ(Info().RefName, "SERBIA.DBF");
  EXPECT_EQ(rate.Order ? rate.Order->Code : std::string(), "TQ0402");
  EXPECT_EQ(rate.Possibly, 1);
  // Same goods and same declared 15, but the winning no-answer row now counts as certain, which
  // turns Possibly from 1 to 0.
  GetDutyRate(rt, "SERBIA.DBF", goods, "20.01.2026", rate, "2010", TStopAtPossible::No,
              TNoAnswerCertain::Yes);
  EXPECT_EQ(rate.Possibly, 0);
  // Declared 0: only the quota row's rate (taking the declared one) fits.
  Declare(rt, {"2010", Part("0")});
  GetDutyRate(rt, "SERBIA.DBF", goods, "20.01.2026", rate, "2010");
  // With 0 declared the 15% of the no-answer row no longer fits, so the tie is gone and the quota
  // row's rate wins.
  EXPECT_EQ(rate.Rate1, "0%");
}

TEST_F(KitRates, UnifiedTariffRateAndTraceLines) {
  Declare(rt, {"2010", Part("5")});
  GetDutyRate(rt, "ST_IMP.DBF", KitGoods("9503001000"), "20.01.2026", rate, "");
  EXPECT_EQ(rate.Rate1, "ЕТТ"_w);
  // The rate is kept as the word ЕТТ and not turned into a number. The bracket after the
  // preference lists what the other answers would have given.
  EXPECT_EQ(TraceFrom(Log(), "Получено значение ставки: "_w),
            "Получено значение ставки: \n"_w
            "Вид 2010\n"_w
            "Ставка1 ЕТТ\n"_w
            "Ставка2 \n"_w
            "Prim \n"
            "Base \n"
            "Преференция ОО (Возможно НН)\n"_w
            "\n"_w);
  // A definite row, the excise kind mapped and the base letters of the answers.
  const std::size_t before = Log().size();
  rt.GTDSetup.Exc2017 = 1;
  rt.GTDSetup.PrefZerOO = true;  // a zero rate written "0..." keeps the preference "О"_w
  TGtdTovar car = KitGoods("8703239000", "DE");
  car.Description = "Автомобиль легковой"_w;
  car.AddQty = 150;
  car.AddUnit = "251";
  GetDutyRate(rt, "ST_ACC.DBF", car, "20.01.2026", rate, "");
  EXPECT_EQ(rate.Possibly, 0);
  // TraceFrom returns the first block it finds, so the log is cut at its length before this call;
  // otherwise the block of the toy's duty above would be compared again.
  EXPECT_EQ(TraceFrom(Log().substr(before), "Получено значение ставки: "_w),
            "Получено значение ставки: \n"_w
            "Вид 4190\n"_w
            "Ставка1 0 РУБ/ЛС\n"_w
            "Ставка2 \n"_w
            "Prim Д\n"_w
            "Base V (Возможно Д)\n"_w
            "Преференция О\n"_w
            "\n"_w);
  GetDutyRate(rt, "ST_IMP.DBF", KitGoods("9999999999"), "20.01.2026", rate, "");
  // The message must end its line. Either line ending will do, because the log is searched raw
  // here and not through TraceFrom, which unifies the endings.
  EXPECT_TRUE(Has(Log(), "Ставка в справочнике не найдена!\r\n"_w) ||
              Has(Log(), "Ставка в справочнике не найдена!\n"_w));
  EXPECT_EQ(rate.Rate1, "");
  // The code row exists, its condition on the origin does not hold.
  GetDutyRate(rt, "ST_IMP.DBF", KitGoods("8517130000", "DE"), "20.01.2026", rate, "");
  EXPECT_TRUE(Has(Log(), "Ставка найдена, но ответ пользователя отрицательный!"_w));
  GetDutyRate(rt, "NOSUCH.DBF", KitGoods("8517130000"), "20.01.2026", rate, "");
  EXPECT_TRUE(Info().RefMissing);
  // A missing table also empties the rate, so a caller can't mistake the result of an earlier
  // lookup for this one.
  EXPECT_EQ(rate.Kind, "");
}

TEST_F(KitRates, ExcisePerLitreAgainstCubicCentimetres) {
  rt.GTDSetup.Exc2017 = 1;
  // Declared per cubic centimetre, listed per litre: 0.0485 * 1000 = 48,5 picks the first rate and
  // leaves 26 as the alternative. The second declaration, 0.026 * 1000 = 26, picks the other one
  // from the same rows.
  Declare(rt, {"4190", Part("0.0485", "643", "111")});
  GetDutyRate(rt, "ST_ACC.DBF", KitGoods("2203000000"), "20.01.2026", rate, "");
  EXPECT_EQ(rate.Rate1, "48,5 РУБ/Л"_w);
  EXPECT_EQ(rate.Kind, "4190");
  EXPECT_EQ(rate.Pref, "О"_w);
  EXPECT_EQ(rate.OtherRates, "26 РУБ/Л"_w);
  EXPECT_EQ(rate.Order ? rate.Order->Code : std::string(), "NK181");
  Declare(rt, {"4190", Part("0.026", "643", "111")});
  GetDutyRate(rt, "ST_ACC.DBF", KitGoods("2203000000"), "20.01.2026", rate, "");
  EXPECT_EQ(rate.Rate1, "26 РУБ/Л"_w);
}

TEST_F(KitRates, HighestRateOfTheKitAgainstAGivenRate) {
  rate.Rate1 = "10%";
  // No payment is declared here, as FindRefRate goes by the highest rate alone. That is 12.5%:
  // above a given 10%, but not above an equal 12.5%. The GetRefRate call after it confirms the
  // figure.
  EXPECT_TRUE(FindRefRate(rt, "ST_IMP.DBF", KitGoods("2204210000"), "20.01.2026", rate));
  rate.Rate1 = "12.5%";
  EXPECT_FALSE(FindRefRate(rt, "ST_IMP.DBF", KitGoods("2204210000"), "20.01.2026", rate));
  GetRefRate(rt, "ST_IMP.DBF", KitGoods("2204210000"), "20.01.2026", rate, "");
  EXPECT_EQ(rate.Rate1, "12.5%");
}

TEST_F(KitRates, VatOverTwoTablesWithPossibleRates) {
  GtdInfoOf(doc)->DeclDate = "20.01.2026";
  // Prepares the standard rate for the date. A table row without a rate falls back on it, which is
  // where the 20% in the second trace block comes from.
  SetVatRateText(rt, "20.01.2026");
  Declare(rt, {"5010", Part("10")});
  GetVatRate(rt, KitGoods("0402100000"), "20.01.2026", rate);
  EXPECT_EQ(rate.Kind, "5010");
  EXPECT_EQ(rate.Rate1, "10%");
  EXPECT_EQ(rate.Pref, "ОО"_w);
  // The result is only possible, so the search went on through both tables and then chose between
  // 10% and 20%; the declared 10 decides it.
  EXPECT_EQ(rate.Possibly, 1);
  EXPECT_EQ(rate.Order ? rate.Order->Code : std::string(), "164");
  // RefName tells which table was searched last, not where the rate came from: the 10% block
  // stands in the log ahead of the first mention of NDS_MED.
  EXPECT_EQ(Info().RefName, "NDS_MED.dbf");
  const std::string log = Log();
  EXPECT_EQ(TraceFrom(log, "Получено значение возможной ставки НДС: "_w),
            "Получено значение возможной ставки НДС: \n"_w
            "    Вид 5010\n"_w
            "    Ставка1 10%\n"_w
            "    Ставка2 \n"_w
            "    Преференция ОО\n"_w
            "\n"_w);
  // The second table: its no-answer row without a rate takes the standard rate.
  const std::size_t second = log.find("NDS_MED");
  // Must be an ASSERT: substr with npos as its start would throw.
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(TraceFrom(log.substr(second), "Получено значение возможной ставки НДС: "_w),
            "Получено значение возможной ставки НДС: \n"_w
            "    Вид 5010\n"_w
            "    Ставка1 20%\n"_w
            "    Ставка2 \n"_w
            "    Преференция ОО\n"_w
            "\n"_w);
  // The block of the final choice also has Prim and Base lines, which the blocks of the possible
  // rates above lack.
  EXPECT_EQ(TraceFrom(log, "Выборка Итоговой ставки НДС из возможных: "_w),
            "Выборка Итоговой ставки НДС из возможных: \n"_w
            "Выбор итоговой ставки НДС из возможных: \n"_w
            "    Вид 5010\n"_w
            "    Ставка1 10%\n"_w
            "    Ставка2 \n"_w
            "    Prim \n"
            "    Base ()\n"
            "    Преференция ОО\n"_w
            "\n"_w);
  // Declared exempt with the preference of the medical list.
  Declare(rt, {"5010", Part("0"), {}, {}, {}, "ЛД"_w});
  // Only the declaration has changed. Rate 0 together with "ЛД" now leads to the exempt row and
  // its act 150 instead of 164.
  GetVatRate(rt, KitGoods("0402100000"), "20.01.2026", rate);
  EXPECT_EQ(rate.Rate1, "0%");
  EXPECT_EQ(rate.Pref, "ЛД"_w);
  EXPECT_EQ(rate.Order ? rate.Order->Code : std::string(), "150");
}

TEST_F(KitRates, DefiniteVatRowEndsTheSearch) {
  GtdInfoOf(doc)->DeclDate = "20.01.2026";
  SetVatRateText(rt, "20.01.2026");
  Declare(rt, {"5010", Part("10")});
  // A definite row in the first table settles the rate, so the second table isn't opened. Three
  // things show it: Possibly is 0, RefName stays at NDS_LGOT.dbf and the log has no mention of
  // NDS_MED.
  GetVatRate(rt, KitGoods("9503001000"), "20.01.2026", rate);
  EXPECT_EQ(rate.Rate1, "10%");
  EXPECT_EQ(rate.Pref, "ГГ"_w);  // a one-letter preference expanded
  EXPECT_EQ(rate.Possibly, 0);
  EXPECT_EQ(Info().RefName, "NDS_LGOT.dbf");
  const std::string log = Log();
  EXPECT_EQ(log.find("NDS_MED"), std::string::npos);
  EXPECT_EQ(TraceFrom(log, "Получено значение Итоговой ставки НДС: "_w),
            "Получено значение Итоговой ставки НДС: \n"_w
            "    Вид 5010\n"_w
            "    Ставка1 10%\n"_w
            "    Ставка2 \n"_w
            "    Prim \n"
            "    Base ()\n"
            "    Преференция ГГ\n"_w
            "\n"_w);
}

TEST_F(KitRates, VatWithoutADeclarationAndAMissingTable) {
  // No goods declaration under check: the standard rate of the date asked for.
  rt.CheckState.StartDocument(nullptr);
  // The absent table comes first on purpose: the search must go on to NDS_MED and still find 20%.
  // RefMissing stays set although a later table was found, so it means that some table of the list
  // was absent.
  rt.GTDSetup.ExtraOsv_nds = "NOSUCH,NDS_MED";
  Declare(rt, {"5010", Part("20")});
  GetVatRate(rt, KitGoods("0402100000"), "20.01.2026", rate);
  EXPECT_EQ(rate.Rate1, "20%");
  EXPECT_EQ(rate.Possibly, 0);
  EXPECT_TRUE(Info().RefMissing);
  EXPECT_EQ(Info().RefName, "NDS_MED.dbf");
  rt.GTDSetup.ExtraOsv_nds = "";
  // With an empty list there is no table to take a rate from. Not even the standard rate is given,
  // and the 20% of the call before is cleared.
  GetVatRate(rt, KitGoods("0402100000"), "20.01.2026", rate);
  EXPECT_EQ(rate.Rate1, "");
}

}  // namespace
