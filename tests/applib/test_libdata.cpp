/*
 * Checks the constant tables of the library and the data made for each run. Constants such as the
 * CRC table and the status texts come from plain functions, while unit data, customs lists and the
 * reference list belong to a TRuntime and are reached through it. LibUnits gives the same data for
 * the whole run and owns the descriptors put into it, so both its CleanUp and the end of the run
 * must close them. The style palette is derived from the display's resolution and the main form's
 * font.
 */
#include "applib/libdata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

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
  // The nine digits are the customary check input for CRC-32; the result also covers the inversion
  // before and after the table steps, which the table entries alone do not.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

TEST(LibData, StatusTextsParsedIntoTwoLists) {
  const TEdStatusTexts& status = EdStatusTexts();
  ASSERT_EQ(status.codes.size(), 18u);
  // The two lists run in parallel: a code's place gives its text.
  ASSERT_EQ(status.texts.size(), 18u);
  EXPECT_EQ(status.codes.front(), "0");
  EXPECT_EQ(status.texts.front(), "> Не отправлено"_w);
  EXPECT_EQ(EdStatusText("769"), "< Нет ЭЦП"_w);
  EXPECT_EQ(EdStatusText("4096"), "> Не принято"_w);
  EXPECT_EQ(EdStatusText("77"), "");
  EXPECT_EQ(BoxWidths().front(), (std::pair<std::string, std::string>{"44", "256"}));
  // 144 dpi against the base of 96 is 150 percent.
  EXPECT_EQ(StyleScale(144).percent, 150);
  EXPECT_EQ(StyleScale(0).percent, 100);  // no display: 96 dpi
}

bool AllZero(const std::uint8_t* begin, const std::uint8_t* end) {
  return std::all_of(begin, end, [](std::uint8_t b) { return b == 0; });
}

// F_GETFD fails with -1 on a closed descriptor. The number can be given out again, so nothing may
// be opened between the clean-up and this check.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(LibData, UnitDataMadeAtStartUp) {
  TRuntime rt;
  const TLibUnitData& units = LibUnits(rt);
  EXPECT_EQ(&LibUnits(rt), &units);  // once per run

  ASSERT_EQ(units.SmallTable.size(), 190u);
  ASSERT_EQ(units.LargeTable.size(), 606u);
  std::uint16_t firstValue = 0;
  // The table is raw bytes, so memcpy reads the first value without relying on alignment; both its
  // bytes are 0xFF, so byte order does not matter.
  std::memcpy(&firstValue, units.LargeTable.data(), sizeof firstValue);
  EXPECT_EQ(firstValue, 65535);
  EXPECT_TRUE(AllZero(units.LargeTable.data() + 2, units.LargeTable.data() + units.LargeTable.size()));
  EXPECT_TRUE(AllZero(units.SmallTable.data(), units.SmallTable.data() + units.SmallTable.size()));

  // -1 marks a handle that is not set, because 0 is a valid descriptor.
  EXPECT_EQ(units.Handles, (std::array<int, 4>{-1, -1, -1, -1}));
  EXPECT_TRUE(units.HandleList.empty());
  EXPECT_EQ(units.HandleTexts.size(), 17u);
  EXPECT_EQ(units.FieldRecords.size(), 4u);
  for (const std::string& folder : units.DocsFolders) {
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
  }
  EXPECT_EQ(units.DocsTexts, (std::array<std::string, 2>{}));

  // No main form exists at start-up, nor (here) a display: the class
  // library's font at 96 dpi.
  ASSERT_NE(units.Styles, nullptr);
  EXPECT_EQ(units.Styles->Scale.percent, 100);
  EXPECT_EQ(units.Styles->Entries[2].Font, TStyleFont{});
  EXPECT_TRUE(units.Styles->Names.empty());
  EXPECT_EQ(kPrintStylesFile, "WSTYLES.PRN");
  EXPECT_EQ(kPrintTestText, std::string_view("ТЕСТ"_w));
}

// The clean-up closes every handle that is set and frees and clears the rest,
// called on its own or at the end of the run.
TEST(LibData, UnitDataCleanUpClosesTheHandles) {
  for (const bool endOfRun : {false, true}) {
    SCOPED_TRACE(endOfRun ? "end of the run" : "clean-up");
    TRuntime rt;
    TLibUnitData& units = LibUnits(rt);
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // One pipe end goes into the fixed array and the other into the list, so both places are
    // covered. The units own them from here on; the test must not close them itself.
    units.Handles[1] = pipeEnds[0];
    units.HandleList.push_back(pipeEnds[1]);
    units.HandleTexts[16] = "text";
    units.KeptText = "kept";
    units.FieldRecords[3].Name = "G33";
    if (endOfRun) {
      // On this path only the descriptors are checked, since units refers to state that has just
      // been reset.
      rt.ResetStates();
    } else {
      units.CleanUp();
      EXPECT_EQ(units.Handles[1], -1);
      EXPECT_TRUE(units.HandleList.empty());
      EXPECT_EQ(units.HandleTexts[16], "");
      EXPECT_EQ(units.KeptText, "");
      EXPECT_EQ(units.FieldRecords[3].Name, "");
      EXPECT_EQ(units.DocsFolders[0], "");
      EXPECT_EQ(units.Styles, nullptr);
    }
    EXPECT_FALSE(IsOpen(pipeEnds[0]));
    EXPECT_FALSE(IsOpen(pipeEnds[1]));
  }
}

TEST(LibData, StylePaletteForTheScreenAndItsMainForm) {
  const TStyleFont mainFormFont{"Tahoma", 10, clWindowText, 1};
  const std::unique_ptr<TStylePalette> palette = MakeStylePalette({144, &mainFormFont});
  EXPECT_DOUBLE_EQ(palette->Scale.factor, 1.5);
  EXPECT_EQ(palette->Scale.percent, 150);
  for (std::size_t i = 0; i < palette->Entries.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const TStyleEntry& entry = palette->Entries[i];
    const bool menuStyle = i == 0 || i == 5;
    // The literals do not fit a signed 32-bit number, so they are cast to the negative values the
    // entries hold.
    EXPECT_EQ(entry.TextColor, static_cast<std::int32_t>(menuStyle ? 0x80000007u : 0x80000008u));
    EXPECT_EQ(entry.BackColor, static_cast<std::int32_t>(menuStyle ? 0x8000000Fu : 0x80000005u));
    EXPECT_EQ(entry.Font, mainFormFont);
  }
  // The names are sorted without regard to case; a name given twice is kept once.
  palette->Names.insert("Заголовок"_w);
  palette->Names.insert("ЗАГОЛОВОК"_w);
  palette->Names.insert("Adresse");
  ASSERT_EQ(palette->Names.size(), 2u);
  EXPECT_EQ(*palette->Names.begin(), "Adresse");
}

TEST(LibData, CabinetLibraryAndVersion) {
  TCabinetLibrary cabinet;
  EXPECT_FALSE(LoadCabinetLibrary(cabinet));
  EXPECT_FALSE(cabinet.Loaded());
  // Freeing must also work when loading has failed.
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
  // A name is listed once, without regard to case: a second one is refused
  // and the list stays as it was.
  EXPECT_THROW(list->Add({"VALUTA", true}), EAppLibError);
  EXPECT_EQ(list->Count(), 2);
  // The runtime takes over the list; from here on it is reached only through GetRefList.
  SetRefList(rt, std::move(list));
  int index = -1;
  // The folder, the extension and case are ignored, so TNVED.DBF finds Tnved.
  ASSERT_TRUE(FindRefIndex(*GetRefList(rt, true), "C:\\REF\\TNVED.DBF", index));
  EXPECT_EQ(GetRefItem(*GetRefList(rt, true), index).name, "Tnved");
  EXPECT_FALSE(FindRefIndex(*GetRefList(rt, true), "other.dbf", index));

  EXPECT_FALSE(IsSqlReference(rt, "tnved.dbf"));  // the switch is off
  SetSqlReferences(rt, true, "Strana,Okpo");
  EXPECT_TRUE(IsSqlReference(rt, "/ref/STRANA.DBF"));
  // tnved is not in the string but was added to the list with its flag set, which is enough;
  // Valuta has the flag off.
  EXPECT_TRUE(IsSqlReference(rt, "tnved.dbf"));
  EXPECT_FALSE(IsSqlReference(rt, "valuta.dbf"));
  EXPECT_FALSE(IsSqlReference(rt, ""));

  struct TInfo {
    explicit TInfo(int& counter) : alive(counter) { ++alive; }
    ~TInfo() { --alive; }
    int& alive;
  };
  // The counter is declared before the map, so it outlives the objects that count themselves out
  // in it.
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
