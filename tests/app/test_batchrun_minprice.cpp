// The minimum prices of the local price database (DB/Rolvex.mdb of the
// declaration program's folder, an Access file) through the program: the
// kit's declaration for goods with [GTD] UseMinPrices=Yes, a price per
// kilogram above the one declared for goods item 1, and the database with or
// without the index of MinPrices. An Access file is opened read-only here, so
// a database without the index is used as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/access_fixture.h"
#include "tests/support/sample_run.h"
#include "tools/jetwrite/jetwrite.h"

using namespace ferian;

namespace {

// Goods item 1 of the sample (8471300000 from China): some 103 $/kg against
// 200 $/kg asked for any office and any country. Windows-1251, as our texts.
std::string PriceDatabase(bool withIndex) {
  return std::string("table MinPrices\n"
                     "field Regim text 2\n"
                     "field CustomKod text 8\n"
                     "field Tnved text 10\n"
                     "field Tnved14 text 14\n"
                     "field CountryKod text 3\n"
                     "field TM text 100\n"
                     "field MinPriceKG double\n"
                     "field MinPriceDop double\n") +
         (withIndex ? "index IX_MINPRICES_TNVED Tnved\n" : "") +
         "row ИМ | 10000000 | 8471 | | 999 | | 200 | \\N\n"_w +
         "table MinPricesCountry\n"
         "field GroupCountryCode text 3\n"
         "field CountryCode text 3\n"
         "row EU | 276\n"
         "table MinPricesTM\n"
         "field GroupTM text 100\n"
         "field TM text 100\n"
         "row GROUP1 | NORDLICHT\n";
}

struct TMinPriceRun : ferian::testing::TSampleRun {
  explicit TMinPriceRun(bool withIndex) : TSampleRun(ferian::testing::TZorvelKit::OwnCopy) {
    // The kit's section with the minimum prices on.
    SetZrvSection("GTD", {"RoundMethod=1", "RoundG45=2", "RoundG42=2", "UseMinPrices=Yes", "RoundBase2=Yes",
                          "AutoExc=YES", "RnbAll=Yes", "PrefNS44=No", "G47Line2Code=ИУ"_w, "NoLic01=01410",
                          "ExtraOsv_nds=Nds_Lgot,Nds_Med"});
    const std::string file = zorvel + ferian::testing::kLocalPriceDb;
    ForceDirectories(ExtractFilePath(file));
    jet::WriteJetDatabase(file, jet::ParseJetDescription(Win1251ToUtf8(PriceDatabase(withIndex))));
  }
};

// The finding 735 on the customs value (field G45) of goods item 1 in a text
// protocol.
bool HasMinPriceFinding(const std::string& protocol) {
  const std::size_t at = protocol.find("Код ошибки: 735\r\n"_w);
  if (at == std::string::npos) return false;
  const std::string goodsLine = "Товар № 1\r\n"_w;
  const std::size_t goods = protocol.rfind("Товар № "_w, at);
  const std::size_t end = protocol.find("--------", at);
  const std::size_t field = protocol.find("Поле: G45\r\n"_w, at);
  return goods != std::string::npos && protocol.compare(goods, goodsLine.size(), goodsLine) == 0 &&
         field != std::string::npos && field < end;
}

}  // namespace

TEST(MinPriceBatchRun, LocalPriceDatabaseWithOrWithoutItsIndex) {
  for (const bool withIndex : {true, false}) {
    SCOPED_TRACE(withIndex ? "with the index" : "without the index");
    TMinPriceRun run(withIndex);
    const std::string protocol = run.Check("protocol.txt", {"/TXT", "/Log"});
    EXPECT_TRUE(HasMinPriceFinding(protocol)) << Win1251ToUtf8(protocol);
    const std::string log = run.Log();
    EXPECT_NE(log.find(" Обработка справочника MinPrices завершена"_w), std::string::npos);
    // Without the index: said once, and the tables are used as they are.
    const std::string notUpdated = "Справочник MinPrices используется как есть"_w;
    EXPECT_EQ(log.find(notUpdated) != std::string::npos, !withIndex) << Win1251ToUtf8(log);
    EXPECT_EQ(log.find(notUpdated), log.rfind(notUpdated));
  }
}
