#include "checklib/numbers/vehicles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/refs/refdb.h"
#include "core/refs/refinfo.h"
#include "core/refs/refs.h"
#include "tests/checklib/numbers_fixture.h"

using namespace ferian;
using ferian::testing::NumbersFixture;
using ferian::testing::W;

TEST(Vehicles, NoNumberWords) {
  struct Case {
    const char8_t* value;
    int kind;
  };
  const Case cases[] = {
      {u8"ОТСУТСТВУЕТ", 0},     {u8"VIN ОТСУТСТВУЕТ", 0}, {u8"НЕ УСТАНОВЛЕН", 0}, {u8"ОТСУТ.", 1},
      {u8"отсутствует", 1},     {u8"НЕ УСТАН.", 2},        {u8"не установлен", 2}, {u8"WVWZZZ1JZ3W386752", 3},
      {u8"", 3},                {u8"NE USTANOVLEN", 3},   {u8"X отсу Y", 1},       {u8"НОМЕР 12", 3},
      {u8"ОТСУТСТВУЕТ1", 0},    {u8"ОТСУТСТВУЕ", 1},      {u8"ОТСУТСТВУЕт", 1},    {u8"ОТСУТСТВУЮТ", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyNoNumberWord(W(c.value)), c.kind) << reinterpret_cast<const char*>(c.value);
}

TEST(Vehicles, ModelYears) {
  EXPECT_EQ(GetVinModelYear("WVWZZZ1JZAW386752"), 1980);
  EXPECT_EQ(GetVinModelYear("WVWZZZ1JZYW386752"), 2000);
  EXPECT_EQ(GetVinModelYear("WVWZZZ1JZ1W386752"), 2001);
  EXPECT_EQ(GetVinModelYear("WVWZZZ1JZ9W386752"), 2009);
  EXPECT_EQ(GetVinModelYear("WVWZZZ1JZZW386752"), 1979);  // outside the sequence
  EXPECT_EQ(GetVinModelYear("WVWZZZ1JZ9W"), 2009);
  EXPECT_EQ(GetVinModelYear("WVWZZZ1JZ9"), 0);
  // Every byte in the year place: the sequence of years, 1979 for the rest.
  const std::string years = "ABCDEFGHJKLMNPRSTVWXY123456789";
  for (int c = 0; c < 256; ++c) {
    std::string vin = "WVWZZZ1JZ9W386752";
    vin[9] = static_cast<char>(c);
    const std::size_t at = years.find(static_cast<char>(c));
    EXPECT_EQ(GetVinModelYear(vin), at == std::string::npos ? 1979 : 1980 + static_cast<int>(at)) << c;
  }
}

namespace {

// A declaration database that remembers the VIN lookups it was asked.
struct TFakeDeclDatabase : TDisconnectedDeclDatabase {
  std::vector<std::string>* asked;
  explicit TFakeDeclDatabase(std::vector<std::string>* log) : asked(log) {}
  void CheckVinDeclared(TRuntime&, std::string_view docKey, std::string_view vinBox) override {
    asked->push_back(std::string(docKey) + "|" + std::string(vinBox));
  }
};

struct Vins : NumbersFixture {
  std::vector<std::string> asked;
  Vins() {
    Table("ref/Izgot.dbf", std::string_view("field MKI C 3\nfield NAME C 20\nrow WVW | VOLKSWAGEN\nrow XTA | LADA\n"));
    doc.Guid = "doc-guid";
    doc.KeyText = "10000010/20240501/0000047";
    doc.NumberText = "10000010/010524/0000047";
    rt.DeclDatabase = std::make_unique<TFakeDeclDatabase>(&asked);
  }
  bool Run(std::u8string_view value, TVehicleKind kind) {
    ClearFindings();
    Document(std::u8string(u8"field VIN C 40\nrow ") + std::u8string(value) + u8"\n");
    return CheckVin(rt, kind, "VIN");
  }
};

}  // namespace

TEST_F(Vins, ByVehicleKind) {
  using K = TVehicleKind;
  struct Case {
    const char8_t* vin;
    K kind;
    bool valid;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {u8"WVWZZZ1JZ3W386752", K::MakerPrefix, true, {}},
      {u8"wvwzzz1jz3w386752", K::MakerPrefix, true, {}},  // the box reads in upper case
      {u8"ABCZZZ1JZ3W386752", K::MakerPrefix, true, {"VIN:459"}},
      {u8"ABCZZZ1JZ3W386752", K::Other, true, {}},
      {u8"WVWZZZ1JZ3W38675", K::MakerPrefix, false, {"VIN:456"}},  // 16 characters
      {u8"WVWZZZ1JZ3W38675", K::Short14, false, {"VIN:456"}},
      {u8"WVWZZZ1JZ3W386", K::Short14, false, {}},  // 14 characters accepted, not tested further
      {u8"WVWZZZ1JZ3W386", K::Other, false, {"VIN:456"}},
      {u8"WVW", K::Strict, false, {}},  // any length with kind 2
      {u8"WVWZZZ1JZOW386752", K::Other, false, {"VIN:458"}},
      {u8"WVWZZZ1JZ3W38675-", K::Other, false, {"VIN:457"}},
      {u8"WVWZZZ1JZ3W38675Ж", K::Other, false, {"VIN:7"}},
      {u8"ЖVW", K::Strict, false, {"VIN:7"}},
      {u8"WVWZZZ1JZ3W38675ж", K::Other, false, {"VIN:7"}},  // read in upper case, still Cyrillic
      {u8"WVWZZZ1JZ3WЖ86", K::Short14, false, {"VIN:7"}},
      {u8"WVWZZZ1JZ3W3867Ж-", K::Other, false, {"VIN:7"}},  // Cyrillic before the other characters
      {u8"ОТСУТСТВУЕТ", K::Strict, false, {"VIN:468"}},
      {u8"ОТСУТСТВУЕТ", K::MakerPrefix, false, {"VIN:471"}},
      {u8"НЕ УСТАН.", K::Other, false, {"VIN:471"}},
      {u8"НЕ УСТ.", K::Other, false, {"VIN:456"}},
      // The letters I, O and Q anywhere, in either case; other characters
      // beside them.
      {u8"IVWZZZ1JZ3W386752", K::MakerPrefix, false, {"VIN:458"}},
      {u8"WVWZZZ1JZ3W38675q", K::MakerPrefix, false, {"VIN:458"}},
      {u8"WVWZZZ1JZ3W38675i", K::Other, false, {"VIN:458"}},
      {u8"WVWZZZ1JZQW38675-", K::Other, false, {"VIN:457"}},
      {u8"WVWZZZ1JZ3W38675№", K::Other, false, {"VIN:457"}},
      {u8"WVWZZZ1JZ3W38675 ", K::Other, false, {"VIN:456"}},
      {u8"WVWZZZ1JZ3W3 6752", K::Other, false, {"VIN:457"}},
      {u8"WVWZZZ1JZ3W386752ж", K::Strict, false, {"VIN:7"}},
      {u8"ZZZZZZZZZZZZZZZZZ", K::Other, true, {}},
      {u8"00000000000000000", K::Other, true, {}},
      {u8"AZ09@[/:AZAZAZAZA", K::Other, false, {"VIN:457"}},
      // Each character of four read in one step, in each of the four places.
      {u8"WVIZZZ1JZ3W386752", K::Other, false, {"VIN:458"}},
      {u8"WVWZZZЖJZ3W386752", K::Other, false, {"VIN:7"}},
      {u8"WVWZZZ1JZ3W-86752", K::Other, false, {"VIN:457"}},
      {u8"WVWZZZ1JZ3W38675Q", K::Other, false, {"VIN:458"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.vin, c.kind), c.valid) << reinterpret_cast<const char*>(c.vin);
    EXPECT_EQ(Findings(), c.findings) << reinterpret_cast<const char*>(c.vin);
  }
}

TEST_F(Vins, LinksLevelsAndTheLookupOfEarlierDeclarations) {
  Run(u8"WVWZZZ1JZOW386752", TVehicleKind::Other);
  ASSERT_EQ(FindingCount(), 1);
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "11sr0877");
  EXPECT_EQ(Finding(0).Order->Title,
            W(u8"Решение 877 от 09.12.11 (Техрегламент \"О безопасности колесных транспортных средств\")"));
  Run(u8"ОТСУТСТВУЕТ", TVehicleKind::MakerPrefix);
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_EQ(Finding(0).Level, 2);
  EXPECT_EQ(Finding(0).Order, nullptr);
  Run(u8"ОТСУТСТВУЕТ", TVehicleKind::Strict);
  ASSERT_NE(Finding(0).Order, nullptr);

  asked.clear();
  Run(u8"XTAZZZ1JZ3W386752", TVehicleKind::MakerPrefix);
  Run(u8"XTAZZZ1JZ3W386752", TVehicleKind::Other);
  Run(u8"XTAZZZ1JZOW386752", TVehicleKind::MakerPrefix);
  // Asked with the declaration's number, as the database keeps it.
  EXPECT_EQ(asked, std::vector<std::string>{"10000010/010524/0000047|VIN"});
  // A value that is no box is not checked at all.
  ClearFindings();
  EXPECT_FALSE(CheckVin(rt, TVehicleKind::Strict, "ОТСУТСТВУЕТ"_w));
  EXPECT_EQ(FindingCount(), 0);
}

// A maker asked card after card gives, the run log off or on, the same
// result, findings and lookup state, whatever state the check before left.
TEST_F(Vins, MakerAskedAgainAlikeWithTheLogOffOrOn) {
  const char8_t* const vins[] = {u8"WVWZZZ1JZ3W386752", u8"WVWZZZ1JZ3W386752", u8"WVWZZZ1JZ3W386752",
                                 u8"XTAZZZ1JZ3W386752", u8"WVWZZZ1JZ3W386752", u8"WVWZZZ1JZ3W386752",
                                 u8"WVWZZZ1JZ3W386752", u8"ABCZZZ1JZ3W386752", u8"WVWZZZ1JZ3W386752",
                                 u8"WVWZZZ1JZ3W386752", u8"WVWZZZ1JZ3W386752", u8"XTAZZZ1JZ3W386752"};
  const auto runAll = [&] {
    std::vector<std::string> seen;
    for (const char8_t* vin : vins) {
      TRefInfo& info = rt.CheckState.RefInfo;
      info.RefName = "other";
      info.RowFound = false;
      info.RefMissing = true;
      info.FirstRow = info.ChosenRow = 99;
      const bool valid = Run(vin, TVehicleKind::MakerPrefix);
      std::string item = std::to_string(valid) + " " + info.RefName + " " + std::to_string(info.RowFound) +
                         std::to_string(info.RefMissing) + std::to_string(info.OutOfValidity) + " " +
                         std::to_string(info.FirstRow) + "/" + std::to_string(info.ChosenRow);
      for (const std::string& finding : Findings()) item += " " + finding;
      seen.push_back(item);
    }
    return seen;
  };
  rt.log.Close();
  const std::vector<std::string> logOff = runAll();
  rt.LookupCache.Clear();
  ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
  const std::vector<std::string> asked = runAll();
  EXPECT_EQ(logOff, asked);
  EXPECT_EQ(logOff[0], "1 Izgot.dbf 100 1/1");
  EXPECT_EQ(logOff[3], "1 Izgot.dbf 100 2/2");
  EXPECT_EQ(logOff[7].substr(logOff[7].size() - 8), " VIN:459");
  // A cache emptied in between (a new generation) is asked again.
  rt.log.Close();
  rt.LookupCache.Clear();
  EXPECT_EQ(runAll(), asked);
}

// The box tests leave no object text behind, a VIN that passes them too.
TEST_F(Vins, ObjectTextClearedByTheBoxTests) {
  for (const char8_t* vin : {u8"WVWZZZ1JZ3W386752", u8"WVWZZZ1JZ3W38675Ж", u8"WVWZZZ1JZ3W38675-"}) {
    rt.CheckState.ObjectText = "earlier";
    Run(vin, TVehicleKind::Other);
    EXPECT_EQ(rt.CheckState.ObjectText, "") << reinterpret_cast<const char*>(vin);
  }
}

// Without Izgot.dbf nothing can be said of the maker: no code 459.
TEST_F(NumbersFixture, VinMakerWithoutTheReference) {
  Document(std::string_view("field VIN C 17\nrow ABCZZZ1JZ3W386752\n"));
  EXPECT_TRUE(CheckVin(rt, TVehicleKind::MakerPrefix, "VIN"));
  EXPECT_EQ(FindingCount(), 0);
}

TEST(Vehicles, NewAndUsedCodes) {
  EXPECT_TRUE(IsNewVehicleCode("8703231940"));
  EXPECT_FALSE(IsUsedVehicleCode("8703231940"));
  EXPECT_TRUE(IsUsedVehicleCode("8703239013"));
  EXPECT_TRUE(IsNewVehicleCode("8705100091"));
  EXPECT_FALSE(IsNewVehicleCode("8705100092"));
  EXPECT_FALSE(IsNewVehicleCode("8471300000"));
}

// The lists split once answer as the match of the whole list: a mask, a code
// that is a list itself (blanks, commas, semicolons), an empty code.
TEST(Vehicles, NewAndUsedCodesAsTheWholeListMatch) {
  const struct {
    const char* code;
    bool isNew;
    bool isUsed;
  } cases[] = {
      {"8703231940", true, false},
      {"8703239013", false, true},
      {"8703231*", true, false},           // the list's own mask
      {"870323*", true, true},             // a mask of the code taking words of both lists
      {"8703????40", false, false},        // a mask against the masks: none takes the other
      {"8471300000,8703231940", true, false},
      {"8471300000; 8703239013", false, true},
      {" 8703231940 ", true, false},
      {"8703231940 8703239013", true, true},
      {"", false, false},
      {" ", false, false},
      {"87052000", false, false},
      {"8705200001", true, false},
      {"8705200005", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.code + "\"");
    EXPECT_EQ(IsNewVehicleCode(c.code), c.isNew);
    EXPECT_EQ(IsUsedVehicleCode(c.code), c.isUsed);
    // And so on every later call.
    EXPECT_EQ(IsNewVehicleCode(c.code), c.isNew);
  }
}

TEST_F(NumbersFixture, VehicleAgeAndMileage) {
  Document(std::string_view("field NEW C 10\nfield USED C 10\nrow 8703231940 | 8703239013\n"));
  struct Case {
    TVehicleUse use;
    const char* box;
    bool ok;
  };
  const Case cases[] = {
      {{4999, 1}, "USED", false}, {{5000, 1}, "USED", true}, {{4999, 2}, "USED", true},
      {{0, 0}, "USED", false},    {{100, 4}, "NEW", false},  {{100, 3}, "NEW", true},
      {{100, 4}, "USED", true},   {{100, 0}, "NEW", true},
  };
  for (const Case& c : cases) {
    ClearFindings();
    EXPECT_EQ(CheckVehicleAgeCode(rt, true, c.use, c.box), c.ok) << c.box << c.use.MileageKm << "/" << c.use.AgeYears;
    EXPECT_EQ(FindingCount(), c.ok ? 0 : 1);
  }
  ClearFindings();
  CheckVehicleAgeCode(rt, true, {4999, 1}, "USED");
  CheckVehicleAgeCode(rt, true, {100, 5}, "NEW");
  EXPECT_EQ(Findings(), (std::vector<std::string>{"USED:475", "NEW:474"}));
  ClearFindings();
  EXPECT_FALSE(CheckVehicleAgeCode(rt, true, {100, 5}, "8703231940"));  // a literal: silent
  EXPECT_FALSE(CheckVehicleAgeCode(rt, false, {100, 5}, "NEW"));
  EXPECT_EQ(FindingCount(), 0);
}

TEST(Vehicles, RangesAndTextsOfReferenceRows) {
  EXPECT_TRUE(InNumericRange(5, "-", "-"));
  EXPECT_TRUE(InNumericRange(-100, "-", "-"));
  for (long long v : {0LL, 100LL, 5000LL}) EXPECT_FALSE(InNumericRange(v, "100", "-")) << v;
  EXPECT_TRUE(InNumericRange(100, "100", "200"));
  EXPECT_TRUE(InNumericRange(200, "100", "200"));
  EXPECT_FALSE(InNumericRange(99, "100", "200"));
  EXPECT_FALSE(InNumericRange(201, "100", "200"));
  EXPECT_TRUE(InNumericRange(0, "-", "200"));  // an unreadable lower bound is open
  EXPECT_TRUE(InNumericRange(0, "", "0"));
  EXPECT_TRUE(MatchesRefText("1", "-"));
  EXPECT_TRUE(MatchesRefText("1", "1"));
  EXPECT_TRUE(MatchesRefText("0", ""));
  EXPECT_FALSE(MatchesRefText("1", ""));
  EXPECT_FALSE(MatchesRefText("1", "2"));
}

namespace {

// TYP | FUEL | WEIGTH1 | WEIGTH2 | VOL1 | VOL2 | AGE1 | AGE2 | SEAT1 | SEAT2 | ECO1 | ECO2 | HYBRID | TNVED
const char* const kAvtocode = R"(field TYP C 2
field FUEL C 2
field WEIGTH1 C 6
field WEIGTH2 C 6
field VOL1 C 5
field VOL2 C 5
field AGE1 C 2
field AGE2 C 2
field SEAT1 C 2
field SEAT2 C 2
field ECO1 C 2
field ECO2 C 2
field HYBRID C 1
field TNVED C 10
row 1 | 1 | - | - | 0 | 1000 | 0 | 3 | - | - | - | - | 0 | 8703211000
row 1 | 1 | - | - | 1001 | 1500 | 0 | 3 | - | - | - | - | 0 | 8703221000
row 1 | 1 | - | - | 1001 | 1500 | 0 | 3 | - | - | - | - | 1 | 8703401000
row 1 | 1 | - | - | 1001 | 1500 | 4 | 99 | - | - | - | - | 0 | 8703229000
row 1 | 1 | - | - | 1001 | 1500 | 0 | 3 | - | - | - | - | - | 8703221000
row 4 | 2 | 0 | 5000 | - | - | - | - | - | - | - | - | | 8704219100
row 4 | 2 | 5001 | 20000 | - | - | - | - | - | - | - | - | | 8704229100
row 20 | - | - | - | - | - | - | - | 10 | 20 | 4 | 6 | 0 | 8702109000
)";

struct VehicleCodes : NumbersFixture {
  VehicleCodes() { Table("ref/AVTOCODE.DBF", std::string_view(kAvtocode)); }
};

}  // namespace

TEST_F(VehicleCodes, TwoPasses) {
  struct Case {
    TVehicleTariffQuery query;
    int count;
    const char* codes;
  };
  const Case cases[] = {
      // Volume 0 counts as 1500: two rows with HYBRID "0" (repeats kept), then the hybrid row.
      {{"1", "0", 2, 10000, "1", "", "", ""}, 2, "8703221000,8703221000,8703401000"},
      {{"1", "999.6", 2, 10000, "1", "", "", ""}, 1, "8703211000"},
      // Age 1 with less than 5000 km is new (0); age 0 with more than 5000 km counts as 1.
      {{"1", "1400", 5, 0, "7", "", "", ""}, 1, "8703229000"},  // type 7 counts as 1
      // Mass below 25 is given in tonnes.
      // An empty HYBRID matches "0".
      {{"2", "0", 0, 0, "4", "3.5", "", ""}, 1, "8704219100"},
      {{"2", "0", 0, 0, "4", "5001", "", ""}, 1, "8704229100"},
      {{"2", "0", 0, 0, "4", "5000.4", "", ""}, 1, "8704219100"},
      // An unreadable type is 20; seats and class bound the row.
      {{"9", "0", 0, 0, "BUS", "", "5", "15"}, 1, "8702109000"},
      {{"9", "0", 0, 0, "BUS", "", "3", "15"}, 0, ""},
      {{"3", "1400", 2, 0, "1", "", "", ""}, 0, ""},
  };
  for (const Case& c : cases) {
    const TVehicleTariffCodes found = FindVehicleTariffCode(rt, c.query);
    EXPECT_EQ(found.Count, c.count) << c.codes;
    EXPECT_EQ(found.Codes, c.codes);
  }
}

// The vehicle table is found once and kept for the lookups that follow;
// another reference folder is followed at the next lookup.
TEST_F(VehicleCodes, KeptTableFollowsTheFolder) {
  const TVehicleTariffQuery bus{"9", "0", 0, 0, "BUS", "", "5", "15"};
  EXPECT_EQ(FindVehicleTariffCode(rt, bus).Codes, "8702109000");
  EXPECT_EQ(FindVehicleTariffCode(rt, bus).Codes, "8702109000");
  const std::string first = rt.RefDir;
  rt.RefDir = dir.File("ref2/");
  ForceDirectories(rt.RefDir);
  EXPECT_EQ(FindVehicleTariffCode(rt, bus).Codes, "");  // no vehicle table there
  Table("ref2/AVTOCODE.DBF", std::string_view(R"(field TYP C 2
field FUEL C 2
field WEIGTH1 C 6
field WEIGTH2 C 6
field VOL1 C 5
field VOL2 C 5
field AGE1 C 2
field AGE2 C 2
field SEAT1 C 2
field SEAT2 C 2
field ECO1 C 2
field ECO2 C 2
field HYBRID C 1
field TNVED C 10
row 20 | - | - | - | - | - | - | - | - | - | - | - | 0 | 8702901000
)"));
  EXPECT_EQ(FindVehicleTariffCode(rt, bus).Codes, "8702901000");
  // The open table's row written during the run: the rows are read again.
  std::string name = "AVTOCODE.DBF";
  TDBFFile* table = nullptr;
  ASSERT_TRUE(FindReferenceFile(rt, name));
  ASSERT_TRUE(OpenReference(rt, name, table));
  ASSERT_TRUE(table->GoToRecord(1));
  const TFieldRec* tnved = table->FindFieldRec("TNVED");
  ASSERT_NE(tnved, nullptr);
  ASSERT_TRUE(table->SetFieldValue(*tnved, "8702902000"));
  EXPECT_EQ(FindVehicleTariffCode(rt, bus).Codes, "8702902000");
  rt.RefDir = first;
  EXPECT_EQ(FindVehicleTariffCode(rt, bus).Codes, "8702109000");
}

// The rows' texts are compared trimmed and without regard to case, their
// bounds as InNumericRange reads them: an unreadable lower bound is open,
// an unreadable upper bound fails every value.
TEST_F(NumbersFixture, VehicleCodeRowsAsTheirTextsRead) {
  Table("ref/AVTOCODE.DBF", std::string_view(R"(field TYP C 2
field FUEL C 2
field WEIGTH1 C 6
field WEIGTH2 C 6
field VOL1 C 5
field VOL2 C 5
field AGE1 C 2
field AGE2 C 2
field SEAT1 C 2
field SEAT2 C 2
field ECO1 C 2
field ECO2 C 2
field HYBRID C 1
field TNVED C 10
row 1 | d | - | - | x | 2000 | - | - | - | - | - | - | 0 | 8703321000
row 1 | D | - | - | 0 | x | - | - | - | - | - | - | 0 | 8703331000
row 1 | - | 1000 | 2000 | - | - | - | - | - | - | - | - | 0 | 8703900000
)"));
  struct Case {
    TVehicleTariffQuery query;
    const char* codes;
  };
  const Case cases[] = {
      {{"D", "1800", 2, 0, "1", "1500", "", ""}, "8703321000,8703900000"},
      {{" d", "2001", 2, 0, "1", "0.9", "", ""}, ""},  // 0.9 tonnes is 900 kg
      {{"E", "100", 2, 0, "1", "2000", "", ""}, "8703900000"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindVehicleTariffCode(rt, c.query).Codes, c.codes) << c.query.EngineKind;
}

TEST_F(NumbersFixture, VehicleCodesWithoutTheReference) {
  const TVehicleTariffCodes found = FindVehicleTariffCode(rt, {"1", "0", 2, 10000, "1", "", "", ""});
  EXPECT_EQ(found.Count, 0);
  EXPECT_EQ(found.Codes, "");
}

TEST(Vehicles, CategoriesAtTheBoundsOfTheirRules) {
  using K = TVehicleKind;
  struct Case {
    const char* code;
    K kind;
    TVehicleFigures figures;  // mass, power, volume
    const char* category;
  };
  const Case cases[] = {
      {"8702109000", K::Other, {5000, 0, 0}, "M2"},      {"8702109000", K::Other, {5001, 0, 0}, "M3"},
      {"8703241091", K::Other, {0, 0, 0}, "M1G"},        {"8703241092", K::Other, {0, 0, 0}, "M1"},
      {"8704101000", K::Other, {50000, 0, 0}, "N3"},     {"8704101000", K::Other, {50001, 0, 0}, "R01"},
      {"8704101000", K::Other, {80001, 0, 0}, "R02"},    {"8704101000", K::Other, {350001, 0, 0}, "R03"},
      {"8704211000", K::Other, {3500, 0, 0}, "N1"},      {"8704211000", K::Other, {3501, 0, 0}, "N2"},
      {"8704211000", K::Other, {12001, 0, 0}, "N3"},     {"8701201010", K::Other, {12001, 0, 0}, "N3"},
      {"8705400000", K::Other, {12000, 0, 0}, "N2"},     {"8705400000", K::Strict, {12000, 0, 0}, "N2"},
      {"8705100000", K::Strict, {15001, 221, 0}, "I03"}, {"8705100000", K::Strict, {5001, 220, 0}, "I02"},
      {"8705100000", K::Strict, {5000, 101, 0}, "I03"},  {"8705100000", K::Strict, {5000, 100, 0}, "I01"},
      {"8705100000", K::Other, {3501, 0, 0}, "N2"},      {"8706001110", K::Other, {5001, 0, 0}, "M3"},
      {"8706009000", K::Other, {3500, 0, 0}, "N1"},      {"8429200000", K::Other, {14001, 0, 0}, "A03"},
      {"8429110000", K::Other, {24001, 0, 0}, "B03"},    {"8429190001", K::Other, {10000, 0, 0}, "B01"},
      {"8429521000", K::Other, {32001, 251, 0}, "C03"},  {"8429521000", K::Other, {32000, 250, 0}, "C02"},
      {"8429521000", K::Other, {17000, 171, 0}, "C03"},  {"8429521000", K::Other, {17000, 170, 0}, "C01"},
      {"8429590000", K::Other, {22001, 151, 0}, "D04"},  {"8429590000", K::Other, {22000, 150, 0}, "D03"},
      {"8430690003", K::Other, {16500, 101, 0}, "D02"},  {"8430690008", K::Other, {15001, 100, 0}, "D04"},
      {"8429590000", K::Other, {15000, 100, 0}, "D01"},  {"8429401000", K::Other, {4001, 0, 0}, "E02"},
      {"8426410001", K::Other, {17001, 201, 0}, "G02"},  {"8426410001", K::Other, {17001, 200, 0}, "G03"},
      {"8426410001", K::Other, {100, 170, 0}, "G03"},    {"8426410001", K::Other, {100, 169, 0}, "G01"},
      {"8426490000", K::Other, {25001, 0, 0}, "G05"},    {"8716200000", K::Other, {750, 0, 0}, "H00"},
      {"8716200000", K::Other, {751, 0, 0}, "H01"},      {"8716390000", K::Other, {750, 0, 0}, "O2"},
      {"8716390000", K::Other, {749, 0, 0}, "O1"},       {"8716390000", K::Other, {10001, 0, 0}, "O4"},
      {"8479100000", K::Other, {15000, 219, 0}, "I02"},  {"8479100000", K::Other, {15000, 220, 0}, "I03"},
      {"8479100000", K::Other, {5000, 99, 0}, "I01"},    {"8479100000", K::Other, {5000, 100, 0}, "I03"},
      {"8436801000", K::Other, {12001, 0, 0}, "J02"},    {"8704229101", K::Other, {17001, 0, 0}, "N3"},
      {"8427901000", K::Other, {0, 0, 0}, ""},           {"8427900001", K::Other, {12001, 0, 0}, "J08"},
      {"8701941000", K::Other, {0, 0, 0}, "J07"},        {"8429511000", K::Other, {13501, 0, 0}, "F04"},
      {"8427200000", K::Other, {4000, 0, 0}, "F01"},     {"8427201000", K::Other, {4001, 0, 0}, "F02"},
      // Every code beginning 8703 is taken by the passenger-car rule before
      // the rules by engine volume are reached.
      {"8703211090", K::Other, {0, 0, 299}, "M1"},       {"8703101100", K::Other, {0, 0, 300}, "M1"},
      {"8701950000", K::Other, {0, 381, 0}, "M10"},      {"8701950000", K::Other, {0, 30, 0}, "M01"},
      {"8701300009", K::Other, {0, 101, 0}, "N02"},      {"8433510001", K::Other, {0, 256, 0}, "O04"},
      {"8433591100", K::Other, {0, 401, 0}, "P02"},      {"8424829900", K::Other, {0, 301, 0}, "Q03"},
      {"8433201000", K::Other, {0, 0, 0}, "Q04"},        {"8471300000", K::Other, {0, 0, 0}, ""},
      // The last codes of the rules' lists.
      {"8429403000", K::Other, {10001, 0, 0}, "E03"},    {"8701209010", K::Other, {3501, 0, 0}, "N2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetVehicleCategory(c.code, c.kind, c.figures), c.category)
        << c.code << " m=" << c.figures.MassKg << " p=" << c.figures.PowerHp << " v=" << c.figures.EngineVolume;
}
