// Box 30 of the sample made faulty through the program: a licence number out
// of shape and of 255 characters, an impossible date, an unknown kind of
// place, and the registers and the ship-fee table taken away. Every run ends
// with its protocol; none crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/kit_table.h"
#include "tests/support/sample_run.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TKitTable;

namespace {

const std::string kSampleSource = std::string(FERIAN_SOURCE_DIR) + "/samples/docs/gtd1/";

struct TPlaceOfGoods : ferian::testing::TSampleRun {
  TPlaceOfGoods() : TSampleRun(ferian::testing::TZorvelKit::OwnCopy) {}
  void Header(const std::string& kind, const std::string& licence, const std::string& date) {
    TKitTable header = TKitTable::FromFile(kSampleSource + "DBR.DBF.txt");
    header.SetField("G301", "C 255");
    header.SetField("G3011", "C 10");
    header.Value(0, "G300") = kind;
    header.Value(0, "G301") = licence;
    header.Value(0, "G3011") = date;
    header.WriteDbf(docs + "DBR.DBF");
  }
  std::string Protocol() {
    const std::string file = dir.File("protocol.txt");
    EXPECT_EQ(Run({docs, file, "/ZORV" + zorvel, "/TXT", "/Log"}, 120), 0);
    return Read(file);
  }
};

// The finding's code and field, in the protocol's order of lines.
bool HasFinding(const std::string& protocol, int code, const std::string& field) {
  const std::string codeLine = "Код ошибки: "_w + std::to_string(code) + "\r\n";
  const std::string fieldLine = "Поле: "_w + field + "\r\n";
  for (std::size_t at = protocol.find(codeLine); at != std::string::npos;
       at = protocol.find(codeLine, at + 1)) {
    const std::size_t next = protocol.find("Поле:"_w, at);
    if (next != std::string::npos && protocol.compare(next, fieldLine.size(), fieldLine) == 0) return true;
  }
  return false;
}

}  // namespace

TEST(PlaceOfGoodsBatchRun, LicenceOutOfShape) {
  TPlaceOfGoods run;
  run.Header("11", "////", "31.02.2026");
  const std::string protocol = run.Protocol();
  EXPECT_TRUE(HasFinding(protocol, 32, "G301")) << Win1251ToUtf8(protocol);
}

TEST(PlaceOfGoodsBatchRun, LongLicenceUnknownKindAndNoRegisters) {
  TPlaceOfGoods run;
  for (const char* table : {"27_type.dbf", "Skl_vh.dbf", "Skl_ts.dbf", "UEO.DBF", "shipsbor.dbf"})
    std::filesystem::remove(run.zorvel + "Ref/" + table);
  // A number of no layout leaves the kind unknown: "99" is required.
  run.Header("77", std::string(255, '7'), "31.02.2026");
  std::string protocol = run.Protocol();
  EXPECT_TRUE(HasFinding(protocol, 1, "G300")) << Win1251ToUtf8(protocol);
  // Without a kind the licence's layout gives one ("11"), which cannot be
  // looked up: code 3 for the missing reference. (Any other kind, such as
  // "77", gives no layout: the declared kind stands, and "99" is required.)
  run.Header("", "10009/150321", "31.02.2026");
  protocol = run.Protocol();
  EXPECT_TRUE(HasFinding(protocol, 3, "G300")) << Win1251ToUtf8(protocol);
  EXPECT_NE(run.Log().find("Сохраняем протокл проверки в "_w), std::string::npos);
}
