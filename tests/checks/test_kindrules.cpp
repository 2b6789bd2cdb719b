// Rules that several declaration kinds state alike, each run through every
// kind that has it with the same cases: a change to one kind that misses
// another fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "checklib/numbers/taxnumbers.h"
#include "checks/goods/documents/docs44.h"
#include "core/files/fileio.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/checks/goods/documents/docs44_fixture.h"
#include "tests/checks/other/release_fixture.h"
#include "tests/support/test_paths.h"

namespace ferian::testing {
namespace {

// The goods declaration's box 44 and the release application's presented
// documents, each checked once per case.
struct TGoodsEntry : Docs44Fixture {
  void TestBody() override {}
  // Whether the entry's date check records the code.
  bool DateFinds(const std::string& code, const std::string& issued, const std::string& declared, int finding) {
    Docs("row 1 | " + code + " | 1 | " + issued + "\n");
    Start();
    info.DeclDate = declared;
    Entry(1);
    CheckDocDateGTD(rt, unit, Item(), code);
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).Code == finding) return true;
    return false;
  }
};

struct TReleaseEntry : ReleaseCheckTest {
  void TestBody() override {}
  void Prepare() { SetUp(); }
  // Whether the presented document's date check records the code; the
  // application is dated by its number.
  bool DateFinds(const std::string& code, const std::string& issued, const std::string& declared, int finding) {
    const std::string ymd = DateTextToYmd(issued);
    const std::string numberDate = declared.substr(0, 2) + declared.substr(3, 2) + declared.substr(8, 2);
    CheckApplication({{"Code", code},
                      {"PrDocumentDate", ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2)},
                      {"Num", "10216100/" + numberDate + "/0000001"}});
    EXPECT_EQ(Info().DeclDate, declared);
    return FindingOf(finding) != nullptr;
  }
};

// An origin certificate serves a year: on the same day a year later it has
// run out (640); one of 29 February runs out on 28 February.
TEST(KindRules, OriginCertificateServesAYear) {
  const struct {
    const char* name;
    const char* issued;
    const char* declared;
    bool expired;
  } cases[] = {
      {"a year to the day", "20.01.2025", "20.01.2026", true},
      {"a year less a day", "21.01.2025", "20.01.2026", false},
      {"29 February, on 28 February a year later", "29.02.2024", "28.02.2025", true},
      {"29 February, a day earlier", "29.02.2024", "27.02.2025", false},
      {"29 February, on 1 March a year later", "29.02.2024", "01.03.2025", true},
      {"28 February before a leap day", "28.02.2023", "27.02.2024", false},
      {"28 February before a leap day, a year later", "28.02.2023", "28.02.2024", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* code : {"06011", "06013", "06017"}) {
      TGoodsEntry goods;
      EXPECT_EQ(goods.DateFinds(code, c.issued, c.declared, 640), c.expired) << "goods declaration " << code;
    }
    TReleaseEntry release;
    release.Prepare();
    EXPECT_EQ(release.DateFinds("06011", c.issued, c.declared, 640), c.expired) << "release application";
  }
}

// The source files below the libraries of the checks that hold the text (a
// literal of the code, comments aside).
std::set<std::string> SourcesHolding(const std::string& text) {
  std::set<std::string> found;
  for (const char* folder : {"checklib", "checks"}) {
    const std::filesystem::path root = std::filesystem::path(FERIAN_SOURCE_DIR) / folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::string source;
      if (ReadWholeFile(entry.path().string(), source) && source.find(text) != std::string::npos)
        found.insert(std::filesystem::relative(entry.path(), FERIAN_SOURCE_DIR).generic_string());
    }
  }
  return found;
}

// A participant's name that refers to box 14 is the whole name against the
// mask, in any case, for every kind and box (the goods declaration's boxes,
// the value declaration's parties, the vehicle cards, the natural-person test,
// the conditions of the references): all ask the one routine.
TEST(KindRules, AReferenceToBox14IsTheWholeName) {
  const struct {
    const char8_t* name;
    bool refers;
  } cases[] = {
      {u8"СМ. ГРАФУ 14", true},
      {u8"СМ. ГРАФУ 14 - ДЕКЛАРАНТ", true},
      {u8"см. гр. 14, декларант", true},
      {u8"[СМ. ГР. 14]", true},
      {u8"ООО СМАРТ-ГРУПП", false},
      {u8"СМ. ГРАФУ 9", false},
      {u8"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NameRefersToBox14(Utf8ToWin1251(reinterpret_cast<const char*>(c.name))), c.refers)
        << reinterpret_cast<const char*>(c.name);
  EXPECT_EQ(SourcesHolding(reinterpret_cast<const char*>(u8"\"*СМ*ГР*14*\"_w")),
            std::set<std::string>{"checklib/numbers/taxnumbers.cpp"});
  // The row "customs value equals the price" is found in one place for its
  // three rules (389, 377 and 57, box 10A).
  EXPECT_EQ(SourcesHolding(reinterpret_cast<const char*>(u8"\"ТАМ*СТОИМ* РАВНА*\"_w")),
            std::set<std::string>{"checks/transit_value/dts/general13.cpp"});
}

}  // namespace
}  // namespace ferian::testing
