// The mask and certificate references of the kit answer the box-44 number
// checks as a sample run uses them.
#include <gtest/gtest.h>

#include "checklib/numbers/permitnumbers.h"
#include "tests/checklib/numbers_fixture.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::NumbersFixture;
using ferian::testing::W;

namespace {

struct PermitsKit : NumbersFixture {
  void SetUp() override {
    for (const char* table : {"d44_Mask.dbf", "mask44dop.DBF", "safe_ots.dbf", "MySert.dbf", "AllSert.dbf"}) {
      std::string error;
      ASSERT_TRUE(BuildDbfFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/" + table + ".txt",
                               rt.RefDir + table, error))
          << error;
    }
  }
  bool Masks(const char* docCode, const char8_t* number, const char* tnved = "8471300000") {
    return CheckDocNumberByMasks(rt, "ИМ"_w, tnved, docCode, W(number), "15.06.2024");
  }
};

}  // namespace

TEST_F(PermitsKit, MasksOfTheKit) {
  EXPECT_TRUE(Masks("01191", u8"ЕАЭС RU С-CN.АБ12.В.00001/20"));
  EXPECT_TRUE(Masks("01191", u8"ТС N RU С-CN.АБ12.В.00001"));
  EXPECT_FALSE(Masks("01191", u8"ЕАЭС RU С-CN.АБ12.00001"));
  EXPECT_TRUE(Masks("01401", u8"ЕАЭС N RU Д-CN.АБ12.В.00001/20"));
  EXPECT_FALSE(Masks("01401", u8"РОСС CN.АЯ46.Д00001"));  // its mask ended in 2020
  EXPECT_TRUE(Masks("01205", u8"77.01.03.000.М.012345.06.24"));
  EXPECT_TRUE(Masks("01999", u8"РАЗР-000001"));                // permitted for the code
  EXPECT_TRUE(Masks("01999", u8"РАЗР-000001", "8516500000"));   // not for this one: no mask applies
  EXPECT_TRUE(Masks("01000", u8"ANY"));                         // no mask for the code
}

TEST_F(PermitsKit, OwnCertificatesOfTheKit) {
  rt.clock.Fix(EncodeDate(2026, 1, 20));
  Document(std::u8string_view(u8"field NUM C 50\nfield DAT D\nfield BEG D\nfield FIN D\n"
                              u8"row ЕАЭС RU С-CN.АБ12.В.00001/25 | 01.04.2025 | 01.04.2025 | 31.03.2028\n"));
  CheckOwnCertificatesFile(rt, "8471300000", "CN-2025/17 ОТ 15.03.2025"_w, "01191", {"NUM", "DAT", "BEG", "FIN"});
  EXPECT_EQ(Findings(), std::vector<std::string>{W(u8"NUM:277:ЕАЭС RU С-CN.АБ12.В.00002/25")});
}

// A contract date typed without leading zeros ("1.2.2024" in the kit) is the
// same date as the declaration's "01.02.2024" or "01.02.24".
TEST_F(PermitsKit, ContractDateWithoutLeadingZeros) {
  rt.clock.Fix(EncodeDate(2026, 1, 20));
  Document(std::u8string_view(u8"field NUM C 50\nfield DAT D\nfield BEG D\nfield FIN D\n"
                              u8"row ЕАЭС N RU Д-DE.АБ12.В.00003/24 | 02.03.2024 | 01.03.2024 | 28.02.2029\n"));
  for (const char8_t* contract : {u8"DE-118 ОТ 01.02.2024", u8"DE-118 от 01.02.24", u8"DE-118 ОТ 1.2.2024",
                                  u8"DE-118 ОТ 1.02.24"}) {
    ClearFindings();
    CheckOwnCertificatesFile(rt, "8516500000", W(contract), "01401", {"NUM", "DAT", "BEG", "FIN"});
    EXPECT_EQ(Findings(), std::vector<std::string>{"DAT:276:01.03.2024"}) << reinterpret_cast<const char*>(contract);
  }
  // Another date of the contract: no certificates of it.
  ClearFindings();
  CheckOwnCertificatesFile(rt, "8516500000", "DE-118 ОТ 2.1.2024"_w, "01401", {"NUM", "DAT", "BEG", "FIN"});
  EXPECT_EQ(FindingCount(), 0);
}
