// The special and anti-dumping duties, the excise and the VAT of box 33,
// through the goods loop over kit-built rate tables.
#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "core/findings/adderror.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/checks/goods/tariff/duty_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

const char8_t* const kTariff5 =
    u8"row * | E1 | Единый тариф | E1\n"
    u8"row 8471300000 | 8471300000 | Машины | E1 | | 01.01.2020 | | | | | 2010 | 5%\n";

class ExciseVatTest : public DutyFixture {
 protected:
  ExciseVatTest() {
    for (int code : {190, 246, 418}) AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    unit.FillPayments = "10/ИУ 20/ИУ 24/ИУ 28/ИУ 01/ИУ 30/ИУ"_w;
    Rates("St_imp.dbf", kTariff5);
    Box44("");
  }
  void Fresh() {
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    rt.ResetStates();
  }
  // The rates of item 1 but the import duty.
  TLines OtherRates() {
    TLines all = RatesOf1();
    TLines other;
    for (const std::string& line : all)
      if (line.rfind("2010 ", 0) != 0) other.push_back(line);
    return other;
  }
};

TEST_F(ExciseVatTest, SpecialDutyWithAndWithoutCertificateOfOrigin) {
  unit.FillPayments = "10/ИУ 20/ИУ 24/ИУ"_w;
  struct TCase {
    const char* box44;
    TLines findings;
    TLines rates;
  };
  const TCase cases[] = {
      // The certificate proves the origin: the rate is listed as it is.
      {"row 1 | 06011\n", {}, {U8(u8"2040 10% 10% ОО ИУ SP1")}},
      // Without it the higher rate of ST_IM_A.DBF is a warning and its row's link is the rate's.
      {"",
       {U8(u8"182 [более высокая ставка Спец.пошлины|Проверьте правильность выбора ставки] 16bn0124")},
       {U8(u8"2040 10% 10% ОО ИУ SP2")}},
  };
  for (const TCase& c : cases) {
    Rates("St_imp_a.dbf", u8"row * | SP1 | Спецпошлина | SP1\n"
                          u8"row 8471300000 | 8471300000 | Машины | SP1 | | 01.01.2020 | | | | | 2040 | 10%\n");
    Rates("ST_IM_A.DBF", u8"row * | SP2 | Спецпошлина без происхождения | SP2\n"
                         u8"row 8471300000 | 8471300000 | Машины | SP2 | | 01.01.2020 | | | | | 2040 | 30%\n");
    Item1("8471300000", "CN");
    Box44(c.box44);
    Fresh();
    Run();
    EXPECT_EQ(Duty(), c.findings) << c.box44;
    EXPECT_EQ(OtherRates(), c.rates) << c.box44;
  }
}

TEST_F(ExciseVatTest, AntiDumpingDutyUnderACountryCondition) {
  unit.FillPayments = "10/ИУ 20/ИУ 28/ИУ"_w;
  const char8_t* const table =
      u8"row * | AD1 | Антидемпинговая пошлина | AD1\n"
      u8"row 8471300000 | 8471300000 | Машины | AD1 | | 01.01.2020 | | 34_1=KP | | | 2050 | 20%\n";
  struct TCase {
    const char* box44;
    std::string box47;
    TLines findings;
    TLines rates;
  };
  const TCase cases[] = {
      // Not declared, no certificate: the origin will have to be proven.
      {"", "",
       {U8(u8"182 [Антидемпинговая пошлина|Потребуется подтверждение страны происхождения] 16bn0124")},
       {}},
      // With the certificate: nothing.
      {"row 1 | 06011\n", "", {}, {}},
      // Declared in box 47 without a certificate: the table's rate for an unproven origin.
      {"", U8(u8"row 1 | 2050 | 1000 | 20 | % | | 200 | ИУ\n"), {}, {U8(u8"2050 20% 20% ОО ИУ AD1")}},
  };
  for (const TCase& c : cases) {
    Rates("ST_IM_AD.DBF", table);
    Item1("8471300000", "CN");
    Box44(c.box44);
    Box47(c.box47);
    Fresh();
    Run();
    EXPECT_EQ(Duty(), c.findings) << c.box44 << c.box47;
    EXPECT_EQ(OtherRates(), c.rates) << c.box44 << c.box47;
  }
}

TEST_F(ExciseVatTest, SpecialDutyListedWithoutConditionButNotDeclared) {
  unit.FillPayments = "10/ИУ 20/ИУ 24/ИУ"_w;
  Rates("St_imp_a.dbf", u8"row * | SP1 | Спецпошлина | SP1\n"
                        u8"row 8471300000 | 8471300000 | Машины | SP1 | | 01.01.2020 | | | | | 2040 |\n");
  Item1("8471300000", "CN");
  Run();
  EXPECT_EQ(Duty(), TLines{U8(u8"182 [Специальная имп.пошлина|Проверьте правильность отсутствия платежа] SP1")});
  EXPECT_EQ(OtherRates(), TLines{});
}

const char8_t* const kExcise =
    u8"row * | AC1 | Акцизы | AC1\n"
    u8"row 8471300000 | 8471300000 | Машины | AC1 | | 01.01.2020 | | | | | 4270 | %s\n";

std::string ExciseTable(const std::string& rate) {
  std::string rows = U8(kExcise);
  rows.replace(rows.find("%s"), 2, rate);
  return rows;
}

TEST_F(ExciseVatTest, ExciseRateSplitAndTheOfficeOfExcisableGoods) {
  struct TCase {
    const char* rate;
    const char* office;
    std::size_t records;
    TLines findings;
  };
  const TCase cases[] = {
      // A specific part "+" an ad valorem part: two records of the code.
      {"100 + 5%", "10009100", 2, {}},
      // A plain rate at an office without competence for excisable goods.
      {"5%", "10012010", 1,
       {U8(u8"190 [оформлять на там.посту с кодом 10012010, товар подакцизный] 20a00185")}},
      // The nine-character exception never equals an eight-character office;
      // a short or zero office is no office.
      {"5%", "1001201", 1, {}},
      {"5%", "00000000", 1, {}},
      // An office of letters is still no office with competence.
      {"5%", "ABCDEFGH", 1,
       {U8(u8"190 [оформлять на там.посту с кодом ABCDEFGH, товар подакцизный] 20a00185")}},
      // A zero rate is no excise.
      {"0", "10012010", 0, {}},
      // "+" alone reads as no rate: no excise, no crash.
      {"+", "10012010", 0, {}},
  };
  for (const TCase& c : cases) {
    RefTable("St_acc.dbf", std::string(kRateLayout) + ExciseTable(c.rate));
    header = "field G071 C 8\nfield G072 D\nrow " + std::string(c.office) + " | 20.01.2026\n";
    Item1("8471300000", "DE");
    Fresh();
    Run();
    std::size_t records = 0;
    for (const TStavka& r : Item(1).Rates)
      if (r.Kind.size() == 4 && r.Kind[0] == '4') ++records;
    EXPECT_EQ(records, c.records) << c.rate << " " << c.office;
    EXPECT_EQ(Duty(), c.findings) << c.rate << " " << c.office;
  }
}

TEST_F(ExciseVatTest, TheExciseOfficeFindingTakesThePlaceOfTheWeakerOnes) {
  RefTable("St_acc.dbf", std::string(kRateLayout) + ExciseTable("5%"));
  header = "field G071 C 8\nfield G072 D\nrow 10012010 | 20.01.2026\n";
  Item1("8471300000", "DE");
  Fresh();
  Open();
  unit.Info = &info;
  unit.Doc = &doc;
  rt.CheckState.CurrentDoc = &doc;
  rt.CheckState.GoodsNo = 1;
  AddError(rt, "G33", 246);
  Run();
  EXPECT_EQ(Duty(), TLines{U8(u8"190 [оформлять на там.посту с кодом 10012010, товар подакцизный] 20a00185")});
}

TEST_F(ExciseVatTest, VatTakesTheStandardRateAndAppliesTheReducedOne) {
  rt.GTDSetup.ExtraOsv_nds = "NDS_LGOT";
  RefTable("NDS_LGOT.dbf", std::string(kRateLayout) +
                               U8(u8"row * | NL | Льготы НДС | NL\n"
                                  u8"row 8471300000 | 8471300000 | Машины | NL | | 01.01.2020 | | | | | 5010 | 10%\n"));
  Item1("8471300000", "DE");
  Fresh();
  Run();
  EXPECT_EQ(OtherRates(), TLines{U8(u8"5010 20% 10% ОО ИУ NL")});
}

TEST_F(ExciseVatTest, ResalePreferenceOfTheVatIsCarriedToTheDuty) {
  rt.GTDSetup.ExtraOsv_nds = "NDS_LGOT";
  // The resale preferences "РС" and "МЯ" pass to the import duty; another
  // preference of the VAT stays with the VAT.
  const struct {
    const char8_t* pref;
    const char8_t* duty;
  } cases[] = {{u8"РС", u8"РС"}, {u8"МЯ", u8"МЯ"}, {u8"ЖД", u8"ОО"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.pref));
    RefTable("NDS_LGOT.dbf",
             std::string(kRateLayout) + U8(u8"row * | NL | Льготы НДС | NL\n"
                                           u8"row 8471300000 | 8471300000 | Машины | NL | | 01.01.2020 | | | | | 5010 | "
                                           u8"20% | | | ") +
                 U8(c.pref) + "\n");
    Item1("8471300000", "DE");
    Fresh();
    Run();
    EXPECT_EQ(RatesOf1(), (TLines{"2010 5% 5% " + U8(c.duty) + U8(u8" ИУ E1"), "5010 20% 20% " + U8(c.pref) +
                                                                               U8(u8" ИУ NL")}));
  }
}

// Every payment that a procedure charges conditionally (import duty, excise,
// VAT, export duty): the no-preference code becomes the conditional one, and
// the specifics become "УР" whatever the preference.
TEST_F(ExciseVatTest, ConditionalChargeGivesUrWhateverThePreference) {
  rt.GTDSetup.ExtraOsv_nds = "NDS_LGOT";
  struct TMember {
    const char* kind;          // the payment code of the rate
    const char* table;         // the rate table
    const char8_t* fillPayments;  // the kinds the declaration charges
    bool exportDir;
    const char8_t* noPref;     // the no-preference code and the conditional one
    const char8_t* conditionalPref;
    const char8_t* otherPref;  // another preference
    const char8_t* otherSpecifics;
  };
  const TMember members[] = {
      // The import duty is paid with another preference ("УН") before the
      // conditional rule, whose words ask for specifics "ИУ" or "УР".
      {"2010", "St_imp.dbf", u8"10/ИУ 20/ИУ", false, u8"ОО", u8"ПП", u8"ТТ", u8"УН"},
      {"4270", "St_acc.dbf", u8"10/ИУ 01/ИУ", false, u8"О", u8"П", u8"Т", u8"УР"},
      {"5010", "NDS_LGOT.dbf", u8"10/ИУ 30/ИУ", false, u8"ОО", u8"ПП", u8"ТТ", u8"УР"},
      {"3010", "St_exp.dbf", u8"10/ИУ 25/ИУ", true, u8"ОО", u8"ПП", u8"ТТ", u8"УР"},
  };
  for (const TMember& m : members) {
    for (const bool other : {false, true}) {
      SCOPED_TRACE(std::string(m.kind) + (other ? " other preference" : " no preference"));
      Rates("St_imp.dbf", kTariff5);
      RefTable(m.table, std::string(kRateLayout) +
                            U8(u8"row * | R1 | Ставки | R1\nrow 8471300000 | 8471300000 | Машины | R1 | | 01.01.2020 | | | | | ") +
                            m.kind + " | 10% | | | " + U8(other ? m.otherPref : m.noPref) + "\n");
      unit.FillPayments = Utf8ToWin1251(U8(m.fillPayments));
      info.Direction = m.exportDir ? "ЭК"_w : "ИМ"_w;
      // Re-export and re-import alike: a procedure that charges the payments conditionally.
      info.Procedure = "31";
      Item1("8471300000", "DE");
      Fresh();
      Run();
      std::string found;
      for (const TStavka& r : Item(1).Rates)
        if (r.Kind == m.kind) found = r.Kind + " " + Win1251ToUtf8(r.Pref) + " " + Win1251ToUtf8(r.PaySpecifics);
      EXPECT_EQ(found, std::string(m.kind) + " " + U8(other ? m.otherPref : m.conditionalPref) + " " +
                           U8(other ? m.otherSpecifics : u8"УР"));
    }
  }
}

}  // namespace
