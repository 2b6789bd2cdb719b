#include "applib/libdata.h"

#include <gtest/gtest.h>

#include "applib/cabinet.h"
#include "applib/customs.h"
#include "applib/system.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/w1251.h"

namespace ferian::applib {
namespace {

TEST(LibData, Crc32TableIsTheStandardOne) {
  const auto& table = Crc32Table();
  EXPECT_EQ(table[0], 0u);
  EXPECT_EQ(table[1], 0x77073096u);
  EXPECT_EQ(table[255], 0x2D02EF8Du);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

TEST(LibData, StatusTextsParsedIntoTwoLists) {
  const TEdStatusTexts& status = EdStatusTexts();
  ASSERT_EQ(status.codes.size(), 18u);
  ASSERT_EQ(status.texts.size(), 18u);
  EXPECT_EQ(status.codes.front(), "0");
  EXPECT_EQ(status.texts.front(), "> Не отправлено"_w);
  EXPECT_EQ(EdStatusText("769"), "< Нет ЭЦП"_w);
  EXPECT_EQ(EdStatusText("4096"), "> Не принято"_w);
  EXPECT_EQ(EdStatusText("77"), "");
  EXPECT_EQ(BoxWidths().front(), (std::pair<std::string, std::string>{"44", "256"}));
  EXPECT_EQ(StyleScale(144).percent, 150);
  EXPECT_EQ(StyleScale(0).percent, 100);  // no display: 96 dpi
}

TEST(LibData, CabinetLibraryAndVersion) {
  TCabinetLibrary cabinet;
  EXPECT_FALSE(LoadCabinetLibrary(cabinet));
  EXPECT_FALSE(cabinet.Loaded());
  FreeCabinetLibrary(cabinet);
  EXPECT_EQ(FdiErrorText(4), "Cabinet file is corrupt");
  EXPECT_EQ(FciErrorText(6), "Cabinet file could bot be created");
  EXPECT_EQ(FdiErrorText(12), "");
  const TWindowsVersion version = ReadWindowsVersion();
  EXPECT_GT(version.major, 0);
  EXPECT_EQ(version.platformId, 2);
  EXPECT_LE(version.servicePack.size(), 128u);
}

TEST(LibData, CustomsConstants) {
  ASSERT_EQ(MemberStates().size(), 9u);
  EXPECT_EQ(MemberStates()[3].currencyDigits, "398");
  EXPECT_EQ(MemberStates()[4].forms, "драм|драма|драмов"_w);
  EXPECT_EQ(CountryGroups()[4], "ТС"_w);
  EXPECT_EQ(std::string(BaseCurrencies()[2].letters), "EUR");
  TRuntime rt;
  EXPECT_EQ(CustomsLists(rt).date, EncodeDate(2026, 1, 1));
  EXPECT_EQ(CustomsLists(rt).lists[0].Duplicates, TDuplicates::Ignore);
}

TEST(LibData, ReferenceListAndSqlReferences) {
  TRuntime rt;
  EXPECT_EQ(GetRefList(rt, false), nullptr);
  try {
    GetRefList(rt, true);
    FAIL();
  } catch (const EAppLibError& e) {
    EXPECT_EQ(e.what(), std::string("VornRef: Не инициализирован список справочников"_w));
  }
  auto list = std::make_unique<TRefList>();
  list->Add({"Valuta", false});
  list->Add({"Tnved", true});
  SetRefList(rt, std::move(list));
  int index = -1;
  ASSERT_TRUE(FindRefIndex(*GetRefList(rt, true), "C:\\REF\\TNVED.DBF", index));
  EXPECT_EQ(GetRefItem(*GetRefList(rt, true), index).name, "Tnved");
  EXPECT_FALSE(FindRefIndex(*GetRefList(rt, true), "other.dbf", index));

  EXPECT_FALSE(IsSqlReference(rt, "tnved.dbf"));  // the switch is off
  SetSqlReferences(rt, true, "Strana,Okpo");
  EXPECT_TRUE(IsSqlReference(rt, "/ref/STRANA.DBF"));
  EXPECT_TRUE(IsSqlReference(rt, "tnved.dbf"));
  EXPECT_FALSE(IsSqlReference(rt, "valuta.dbf"));
  EXPECT_FALSE(IsSqlReference(rt, ""));

  struct TInfo {
    explicit TInfo(int& counter) : alive(counter) { ++alive; }
    ~TInfo() { --alive; }
    int& alive;
  };
  int alive = 0;
  TConnections<TInfo> connections;
  connections["MAIN"] = std::make_unique<TInfo>(alive);
  connections["PRICE"] = std::make_unique<TInfo>(alive);
  EXPECT_EQ(alive, 2);
  FreeConnection(connections, "main");
  EXPECT_EQ(alive, 1);
  FreeAllConnections(connections);
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace ferian::applib
