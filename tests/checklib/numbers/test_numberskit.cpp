// The reference tables and the sample declaration of the kit answer the
// number checks as a sample run uses them.
#include <gtest/gtest.h>

#include "checklib/numbers/taxnumbers.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/numbers/vehicles.h"
#include "core/refs/reflookup.h"
#include "tests/checklib/numbers_fixture.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::NumbersFixture;

namespace {

struct NumbersKit : NumbersFixture {
  void SetUp() override {
    for (const char* table : {"ns_dul.dbf", "Izgot.dbf", "AVTOCODE.DBF"}) {
      std::string error;
      ASSERT_TRUE(BuildDbfFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/" + table + ".txt",
                               rt.RefDir + table, error))
          << error;
    }
  }
  // A table of the sample declaration, opened on its own.
  std::unique_ptr<TDBFFile> SampleTable(const char* name) {
    std::string error;
    const std::string path = dir.File(name);
    EXPECT_TRUE(BuildDbfFile(std::string(FERIAN_SOURCE_DIR) + "/samples/docs/gtd1/" + name + ".txt", path, error))
        << error;
    auto table = std::make_unique<TDBFFile>(rt);
    EXPECT_TRUE(table->OpenTable(path, false));
    return table;
  }
};

}  // namespace

TEST_F(NumbersKit, IdentityDocumentKindsOfTheKit) {
  Document(std::u8string_view(u8"field KIND C 7\nfield ABBR C 20\nfield SER C 5\nfield NUM C 10\nfield ORG C 20\n"
                              u8"field ISS D\nrow RU01001 | ПАСПОРТ | 45 06 | 123456 | УФМС | 01.02.2010\n"));
  CheckIdentityDocument(rt, {"KIND", "ABBR", "SER", "NUM", "ORG", "ISS", ""}, "20.01.2026");
  EXPECT_EQ(FindingCount(), 0) << ::testing::PrintToString(Findings());
}

TEST_F(NumbersKit, VinMakersAndVehicleCodesOfTheKit) {
  Document(std::string_view("field VIN1 C 17\nfield VIN2 C 17\nrow XTAZZZ1JZ3W386752 | ABCZZZ1JZ3W386752\n"));
  EXPECT_TRUE(CheckVin(rt, TVehicleKind::MakerPrefix, "VIN1"));
  EXPECT_TRUE(CheckVin(rt, TVehicleKind::MakerPrefix, "VIN2"));
  EXPECT_EQ(Findings(), std::vector<std::string>{"VIN2:459"});
  const TVehicleTariffCodes petrol = FindVehicleTariffCode(rt, {"1", "1800", 1, 12000, "1", "1.5", "5", "5"});
  EXPECT_EQ(petrol.Count, 1);
  EXPECT_EQ(petrol.Codes, "8703231940,8703401000");
  EXPECT_EQ(FindVehicleTariffCode(rt, {"2", "0", 2, 0, "4", "3.5", "", ""}).Codes, "8704219100");
}

// The vehicles of the sample's registration cards keep their commodity code
// however old they grow: their rows are open above in age.
TEST_F(NumbersKit, VehicleCodesOfTheSampleCardsWhateverTheirAge) {
  const struct {
    const char* name;
    TVehicleTariffQuery query;
    const char* codes;
  } cases[] = {
      {"petrol car of 1600 cm3 of 2007 in 2026", {"1", "1600", 19, 0, "20", "1460", "5", "5"}, "8703239013"},
      {"the same car in 2087", {"1", "1600", 80, 0, "20", "1460", "5", "5"}, "8703239013"},
      {"petrol car of 1800 cm3 of 2002 in 2026", {"1", "1800", 24, 0, "20", "1900", "5", "5"}, "8703239013"},
      {"diesel van of type 09 of 2009 in 2026", {"2", "1600", 17, 0, "09", "1000", "5", "2"}, "8704211000"},
      {"the same van in 2090", {"2", "1600", 81, 0, "09", "1000", "5", "2"}, "8704211000"},
      // Younger than the sample's vehicles: their rows do not fit (type 09
      // is looked up as 1, whose diesel row is of up to three years).
      {"petrol car of 1600 cm3 of five years", {"1", "1600", 5, 0, "20", "1460", "5", "5"}, ""},
      {"diesel van of three years", {"2", "1600", 3, 0, "09", "1000", "5", "2"}, "8703321990"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TVehicleTariffCodes found = FindVehicleTariffCode(rt, c.query);
    EXPECT_EQ(found.Codes, c.codes);
    EXPECT_EQ(found.Count, *c.codes == 0 ? 0 : 1);
  }
}

// The makers of the sample's registration cards are rows of the maker
// reference by code and name; a code with another maker's name is none.
TEST_F(NumbersKit, MakersOfTheSampleCards) {
  const struct {
    const char8_t* row;
    bool found;
  } cases[] = {
      {u8"00001 | ПАО АВТОВАЗ", true},
      {u8"00002 | TOYOTA MOTOR CORPORATION", true},
      {u8"00001 | TOYOTA MOTOR CORPORATION", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(reinterpret_cast<const char*>(c.row));
    ClearFindings();
    Document(std::u8string(u8"field KODIZGOT C 5\nfield IZGOTOV C 40\nrow ") + c.row + u8"\n");
    EXPECT_EQ(CheckRefValues(rt, "izgot.dbf", {"Ski", "Name"}, {BoxKey("KODIZGOT"), BoxKey("IZGOTOV")}, {}, TRefCheckOptions{}),
              c.found);
    EXPECT_EQ(FindingCount(), c.found ? 0 : 1) << ::testing::PrintToString(Findings());
  }
}

TEST_F(NumbersKit, ContainersAndWagonsOfTheSampleDeclaration) {
  auto containers = SampleTable("DBRCONT.DBF");
  ASSERT_GE(containers->RecordCount(), 1);
  for (int record = 1; record <= containers->RecordCount(); ++record) {
    containers->GoToRecord(record);
    int code = -1;
    EXPECT_TRUE(ClassifyContainerNumber(containers->GetFieldText("CONTAINER", true), code)) << record;
  }
  auto transport = SampleTable("DBRTRANS.DBF");
  int wagons = 0;
  for (int record = 1; record <= transport->RecordCount(); ++record) {
    transport->GoToRecord(record);
    if (transport->GetFieldText("KIND") != "20") continue;
    ++wagons;
    EXPECT_TRUE(VerifyWagonNumber(rt, true, transport->GetFieldText("NTRANS"))) << record;
  }
  EXPECT_EQ(wagons, 1);
}
