// The header boxes 1, 3, 4, 5 and 7 and the participant boxes 2, 8, 9 and 14
// over kit-built headers and references: each case a declaration of its own.
#include "checks/goods/header/headerboxes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string_view>
#include <vector>
#include <utility>

#include "checklib/declaration/holders.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/driver.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/box30.h"
#include "checks/goods/header/paymentboxes.h"
#include "checklib/goods/participants.h"
#include "core/run/progress.h"
#include "tests/checks/goods/header/header_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

// ---- box 1 ------------------------------------------------------------------------------

TEST_F(HeaderBoxesTest, Box1DirectionProcedureAndElectronicForm) {
  // The second to fourth members set up info before the run, and the row fills the header, so a
  // case can make the two disagree. The member procedureAfter is info.Procedure once box 1 has
  // run, which shows whether the box replaced it.
  struct TCase {
    const char8_t* row;  // G011 | G0121 | G0131
    const char* features;
    const char* prev;
    TFound found;
    const char* procedureAfter;
    const char* lacking = "";  // a field the header lacks (an older format)
  };
  // The text after a code is the value the box suggests. After previous procedure 53, code 103
  // suggests 40 on import and 31 on export; after 23 it suggests 60 and 10. Code 103 leaves the
  // procedure as it was, while 102 also replaces it: 44 becomes 40 on import and 10 on export.
  const TCase cases[] = {
      {u8"ИМ | 40 | ЭД", "000", "00", {}, "40"},
      {u8"XX | 40 | ЭД", "000", "00", {U8(u8"G011 101 ИМ")}, "40"},
      {u8" | 40 | ЭД", "000", "00", {U8(u8"G011 1 ИМ")}, "40"},
      {u8"ИМ | 40 | ЭД", "010", "00", {"G0121 108 00"}, "40"},
      {u8"ИМ | 00 | ЭД", "010", "00", {}, "00"},
      {u8"ИМ | 45 | ЭД", "000", "00", {"G0131 613"}, "45"},
      {u8"ИМ | 44 | ЭД", "000", "00", {"G0121 102 40"}, "40"},
      {u8"ЭК | 44 | ЭД", "000", "00", {"G0121 102 10"}, "10"},
      {u8"ИМ | 60 | ЭД", "000", "53", {"G0121 103 40"}, "60"},
      {u8"ЭК | 10 | ЭД", "000", "53", {"G0121 103 31"}, "10"},
      {u8"ИМ | 51 | ЭД", "000", "53", {}, "51"},
      {u8"ИМ | 40 | ЭД", "000", "23", {"G0121 103 60"}, "40"},
      {u8"ЭК | 40 | ЭД", "000", "23", {"G0121 103 10"}, "40"},
      {u8"ИМ | 51 | ЭД", "000", "21", {"G0121 177 40"}, "51"},
      {u8"ИМ | 10 | ЭД", "000", "21", {}, "10"},
      {u8"ИМ | 60 | ЭД", "000", "21", {}, "60"},
      {u8"ЭК | 40 | ЭД", "000", "21", {}, "40"},
      {u8"ИМ |  | ЭД", "000", "00", {"G0121 1 40"}, "40"},
      {u8"ИМ |  | ЭД", "010", "00", {}, "40"},
      {u8"ИМ | 40 | XX", "000", "00", {U8(u8"G0131 101 ЭД")}, "40"},
      {u8"ИМ | 40 | ", "000", "00", {U8(u8"G0131 1 ЭД")}, "40"},
      {u8"ИМ | 45 | ", "000", "00", {}, "45"},
      // A field the header lacks gets no finding on itself.
      {u8"ИМ | 40 | XX", "000", "00", {}, "40", "G0131"},
      {u8"XX | 40 | ЭД", "000", "00", {}, "40", "G011"},
      {u8"ИМ | 40 | ЭД", "010", "00", {}, "40", "G0121"},
  };
  for (const TCase& c : cases) {
    const std::string row = U8(c.row);
    // The row is still UTF-8 here, with two bytes to a Cyrillic letter, so four bytes cover the
    // two letters of the direction. Anything else, "XX" or an empty box included, counts as
    // import, which is why those cases expect ИМ as the suggestion.
    info.Direction = row.substr(0, 4) == U8(u8"ЭК") ? "ЭК"_w : "ИМ"_w;
    info.Procedure = Trim(SplitText(row, "|")[1]);
    // An empty G0121 stays empty in the header while info gets 40. The case with an empty
    // procedure therefore expects the finding "G0121 1 40" and still 40 afterwards.
    if (info.Procedure.empty()) info.Procedure = "40";
    info.Features = c.features;
    info.PrevProcedure = c.prev;
    const std::vector<std::string> values = SplitText(row, "|");
    std::string fields, kept;
    int i = 0;
    for (const char* field : {"G011", "G0121", "G0131"}) {
      // The value is taken, and i moved on, before the test for a lacking field. With the two
      // swapped, a header without G011 would put the direction's value under G0121.
      const std::string value = Trim(values[i++]);
      if (field == std::string_view(c.lacking)) continue;
      // The separator depends on fields, not on kept, and fields grows only after it. An empty
      // first value thus still gets its column: " | 40 | ЭД" gives " | 40 | ЭД" again, whereas a
      // test of kept would drop the first bar and shift the row left.
      kept += (fields.empty() ? "" : " | ") + value;
      fields += std::string("field ") + field + " C 2\n";
    }
    EXPECT_EQ(Run(fields + "row " + kept + "\n", {CheckDeclarationBox1GTD}), Win(c.found)) << row << c.lacking;
    EXPECT_EQ(info.Procedure, c.procedureAfter) << row;
  }
}

TEST_F(HeaderBoxesTest, Box1LinksAndTheResetSeenByLaterBoxes) {
  info.Features = "010";
  Run(U8(u8"field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nrow ИМ | 40 | ЭД\n"), {CheckDeclarationBox1GTD});
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(LinkOf(0), "16bn0124 Таможенный кодекс ЕАЭС (статья 281)"_w);

  info.Features = "000";
  info.PrevProcedure = "21";
  info.Procedure = "51";
  Run(U8(u8"field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nrow ИМ | 51 | ЭД\n"), {CheckDeclarationBox1GTD});
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(LinkOf(0), "16bn0124 Таможенный кодекс ЕАЭС (статья 184)"_w);

  // "ВДТ" under procedure 44 is reported by box 7; put right to 40 by box 1 it is not.
  const std::string withFeature =
      U8(u8"field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nfield G07 C 3\nrow ИМ | 44 | ЭД | ВДТ\n");
  // Info outlives a run, so the previous procedure 21 of the step above must be put back to 00
  // before procedure 44 is tried.
  info.PrevProcedure = "00";
  info.Procedure = "44";
  EXPECT_EQ(Run(withFeature, {CheckFeaturesBox7GTD}), TFound{"G07 104"});
  // Both runs must start from 44. In the second, box 1 stands first in the list and writes 40 into
  // the shared info, so box 7 judges ВДТ under 40, where it is allowed; with the boxes swapped,
  // G07 104 would come back.
  info.Procedure = "44";
  EXPECT_EQ(Run(withFeature, {CheckDeclarationBox1GTD, CheckFeaturesBox7GTD}), TFound{"G0121 102 40"});
}

// With the table in place, procedure 44 is reported with 102 and replaced by 40. Without it the
// box must do neither, so that later boxes go on with the procedure as declared.
TEST_F(HeaderBoxesTest, Box1WithoutTypeTableKeepsTheProcedure) {
  std::remove((rt.RefDir + "Type.dbf").c_str());
  info.Procedure = "44";
  EXPECT_EQ(Run(U8(u8"field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nrow ИМ | 44 | \n"), {CheckDeclarationBox1GTD}),
            TFound{});
  EXPECT_EQ(info.Procedure, "44");
}

TEST_F(HeaderBoxesTest, Box1UnderTheUnknownProcedureEvenWhenDeselected) {
  // This case goes through the driver instead of Run, so it sets up by hand what the driver works
  // on: the opened header, the unit's Info and Doc, the progress form, the chosen regime and the
  // boxes to fill.
  header = U8(u8"field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nrow XX | 40 | ЭД\n");
  Open();
  unit.Info = &info;
  unit.Doc = &doc;
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  kind.Regimes.front().Boxes = "2";  // the procedure "QV_" without box 1
  unit.SetChosenRegime(&kind.Regimes.front());
  unit.SetFillBoxes(kGtdBoxes);
  RunChecksGTD(rt, unit, GoodsDeclarationChecks());
  bool found = false;
  // The driver may run other boxes on this scant header and add findings of their own, so the test
  // looks for G011 with code 101 among all of them instead of comparing the whole list.
  for (int i = 0; i < Findings(); ++i) found = found || (Finding(i).FieldPath == "G011" && Finding(i).Code == 101);
  EXPECT_TRUE(found);
}

// ---- boxes 3, 4, 5 ------------------------------------------------------------------------

TEST_F(HeaderBoxesTest, Box3FormsByGoodsCount) {
  struct TCase {
    int goods;
    bool list;
    const char* g032;
    TFound found;
    bool lacking = false;  // a header without the box (an older format)
  };
  // The expected numbers fit one form for the first item and one more for each three begun after
  // it: 4 items give 1 + 1 = 2, and 5 items give 1 + 2 = 3. A list declaration expects 1 even with
  // 11 items.
  const TCase cases[] = {
      {1, false, "1", {}}, {1, false, "2", {"G032 12 1"}}, {4, false, "2", {}}, {4, false, "3", {"G032 12 2"}},
      {5, false, "3", {}}, {5, false, "", {"G032 1 3"}},   {11, true, "1", {}}, {11, true, "2", {"G032 12 1"}},
      {11, true, "", {}, true}, {5, false, "", {}, true},
  };
  for (const TCase& c : cases) {
    std::string goods = "field G32 N 3\n";
    for (int i = 1; i <= c.goods; ++i) goods += "row " + IntToStr(i) + "\n";
    SubTable("DBRTOVAR.DBF", goods);
    info.ListDeclaring = c.list;
    // The header without box 3 still gets another field with a value, so the table has a column
    // and a row, and the silence of the box comes from the lacking field alone.
    const std::string header = c.lacking ? std::string("field G05 C 3\nrow 1\n")
                                         : std::string("field G032 C 3\nrow ") + c.g032 + "\n";
    EXPECT_EQ(Run(header, {CheckFormsBox3GTD}), c.found) << c.goods << " " << c.g032 << c.lacking;
  }
}

TEST_F(HeaderBoxesTest, Box4LoadingSpecifications) {
  struct TCase {
    bool exportDir;
    const char* procedure;
    bool list;
    const char* row;  // G040 | G04
    TFound found;
  };
  // On import a filled G040 makes G04 required, and list declaring makes both required. The code
  // tells the kinds of bad number apart: 98 for the fraction 2.5, 116 for the negative -3 and 8
  // for "x", which is no number. On export under 00 a filled box is itself the error, 342, and
  // list declaring asks for nothing.
  const TCase cases[] = {
      {false, "40", false, " | ", {}},
      {false, "40", true, " | ", {"G040 1", "G04 1"}},
      {false, "40", false, "2 | ", {"G04 1"}},
      {false, "40", false, "2 | 3", {}},
      {false, "40", false, "2.5 | -3", {"G040 98", "G04 116"}},
      {false, "40", false, "x | 1", {"G040 8"}},
      {true, "00", false, "2 | 3", {"G040 342", "G04 342"}},
      {true, "00", true, " | ", {}},
  };
  for (const TCase& c : cases) {
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    info.Procedure = c.procedure;
    info.ListDeclaring = c.list;
    EXPECT_EQ(Run(std::string("field G040 C 5\nfield G04 C 5\nrow ") + c.row + "\n", {CheckSpecificationsBox4GTD}),
              c.found)
        << c.row;
  }
}

TEST_F(HeaderBoxesTest, Box5GoodsCount) {
  struct TCase {
    int goods;
    bool list;
    bool components;
    bool exportDir;
    const char* g05;
    TFound found;
  };
  // The expected count depends on the kind of declaration. A list of 11 items accepts 11 and also
  // 10, and suggests 10 when given 9. A components delivery expects 1 whatever the number of
  // items. The value 1e30 is a number far beyond the range of an int and must end as an ordinary
  // mismatch, 101; so does -3, which box 4 would report with 116.
  const TCase cases[] = {
      {2, false, false, false, "2", {}},
      {2, false, false, false, "3", {"G05 101 2"}},
      {2, false, false, false, "", {"G05 1"}},
      {2, false, false, false, "abc", {"G05 8"}},
      {2, false, false, false, "-3", {"G05 101 2"}},
      {2, false, false, false, "1e30", {"G05 101 2"}},
      {2, false, false, false, "2.5", {"G05 98"}},
      {11, true, false, false, "11", {}},
      {11, true, false, false, "10", {}},
      {11, true, false, false, "9", {"G05 101 10"}},
      {3, false, true, false, "1", {}},
      {3, false, true, false, "3", {U8(u8"G05 715 1 [поставке компонентов]")}},
      {3, false, true, true, "3", {U8(u8"G05 715 1 [поставке компонентов]")}},
  };
  for (const TCase& c : cases) {
    std::string goods = "field G32 N 3\n";
    for (int i = 1; i <= c.goods; ++i) goods += "row " + IntToStr(i) + "\n";
    SubTable("DBRTOVAR.DBF", goods);
    info.ListDeclaring = c.list;
    info.ComponentsDelivery = c.components;
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    EXPECT_EQ(Run(std::string("field G05 C 40\nrow ") + c.g05 + "\n", {CheckGoodsCountBox5GTD}), Win(c.found)) << c.g05;
    // The finding's text is the same in both directions; only the linked document tells them
    // apart, so it is tested here. The guard on an expected finding matters because Finding(0)
    // needs one to exist.
    if (c.components && !c.found.empty()) {
      EXPECT_EQ(Finding(0).Order ? Finding(0).Order->Code : "", info.Direction == "ЭК"_w ? "11pr0206" : "10sr0257");
    }
  }
}

// The loading specifications and the goods count are asked and tested as
// whole numbers apart: an empty box is no number either. With the findings
// of each box kept apart (not merged into the first of its place), both
// codes show.
TEST_F(HeaderBoxesTest, EmptyCountBoxesAreNoNumberEither) {
  // The leading comma keeps the new names apart from those already in the list. With merging left
  // on, the same empty G05 shows as "G05 1" alone, as the goods count cases above expect.
  rt.NoMergeBoxes += ",G040,G04,G05";
  info.Direction = "ИМ"_w;
  info.Procedure = "40";
  info.ListDeclaring = false;
  // G040 is filled with 2 so that G04 becomes required: with both empty and no list declaring, the
  // box reports nothing at all.
  EXPECT_EQ(Run("field G040 C 5\nfield G04 C 5\nrow 2 | \n", {CheckSpecificationsBox4GTD}), (TFound{"G04 1", "G04 8"}));
  SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\nrow 2\n");
  EXPECT_EQ(Run("field G05 C 40\nrow \n", {CheckGoodsCountBox5GTD}), (TFound{"G05 1", "G05 8"}));
}

// ---- box 7 -------------------------------------------------------------------------------

TEST_F(HeaderBoxesTest, Box7DeclarationFeatures) {
  struct TCase {
    bool exportDir;
    const char* procedure;
    const char8_t* feature;
    const char* transport;  // VIDTRANS of box 25, or none
    bool components;
    TFound found;
  };
  // The same feature passes or fails by direction, procedure and delivery. ВДТ passes on import
  // under 40 but not under 60, nor on export under 10. НВТ passes under 40 until components
  // delivery is set; then it gets 621 with ОКТ as the suggestion. ДВД passes with transport 71 or
  // 72 and gets 757 with 30, while ВТД passes with 30.
  const TCase cases[] = {
      {false, "40", u8"", nullptr, false, {}},
      {false, "40", u8"XYZ", nullptr, false, {"G07 4"}},
      {false, "40", u8"ДВД", "71", false, {}},
      {false, "40", u8"ДВД", "72", false, {}},
      {false, "40", u8"ДВД", "30", false, {"G07 757"}},
      {false, "40", u8"ВТД", "30", false, {}},
      {true, "10", u8"ПТД", nullptr, false, {"G07 104"}},
      {true, "10", u8"НВТ", nullptr, false, {"G07 104"}},
      {false, "40", u8"НВТ", nullptr, false, {}},
      {false, "40", u8"ВДТ", nullptr, false, {}},
      {false, "60", u8"ВДТ", nullptr, false, {"G07 104"}},
      {true, "10", u8"ВДТ", nullptr, false, {"G07 104"}},
      {false, "40", u8"НТД", nullptr, false, {"G07 104"}},
      {true, "10", u8"НТД", nullptr, false, {}},
      {false, "40", u8"ЗПК", nullptr, true, {}},
      {false, "51", u8"ЗПК", nullptr, true, {"G07 104"}},
      {true, "31", u8"ОКТ", nullptr, true, {}},
      {true, "10", u8"ППК", nullptr, true, {"G07 104"}},
      {false, "40", u8"ЗКТ", nullptr, true, {"G07 104"}},
      {true, "10", u8"ЗПЗ", nullptr, true, {}},
      {false, "40", u8"НВТ", nullptr, true, {U8(u8"G07 621 ОКТ")}},
  };
  for (const TCase& c : cases) {
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    info.Procedure = c.procedure;
    info.ComponentsDelivery = c.components;
    // The table set for one case would still be there for the next, so a case without transport
    // has to remove it.
    if (c.transport)
      SubTable("DBRTRANS.DBF", std::string("field NGR C 2\nfield VIDTRANS C 2\nrow 25 | ") + c.transport + "\n");
    else
      subTables.erase("DBRTRANS.DBF");
    EXPECT_EQ(Run("field G07 C 3\nrow " + U8(c.feature) + "\n", {CheckFeaturesBox7GTD}), Win(c.found))
        << c.exportDir << " " << c.procedure << " " << U8(c.feature);
  }
}

TEST_F(HeaderBoxesTest, Box7WithoutItsReference) {
  // Unlike box 1, which is silent without its table, box 7 reports the missing reference on its
  // own field with code 3. The feature used here is one the reference would otherwise settle.
  std::remove((rt.RefDir + "Vid_TD.dbf").c_str());
  const TFound found = Run(U8(u8"field G07 C 3\nrow ДВД\n"), {CheckFeaturesBox7GTD});
  EXPECT_EQ(found, TFound{"G07 3"});
}

// ---- participants -----------------------------------------------------------------------

// The fields of the participant tests, each C 60; a header row from the
// values given (UTF-8), the rest empty.
const std::vector<const char*> kParticipantFields = {
    "G07",      "G021",      "G022",    "G023CITY", "G023STREET", "G0231",    "G0231N",   "G027",
    "G02SM14",  "G02Sity",   "G081",    "G082",     "G083CITY",   "G083STREET", "G0831",  "G0831N",
    "G087",     "G08SM14",   "G08Sity", "G091",     "G092",       "G093CITY", "G093STREET", "G0931",
    "G0931N",   "G097",      "G09SM14", "G09Sity",  "G141",       "G142",     "G143CITY", "G143STREET",
    "G1431",    "G1431N",    "G147",    "G14Sity",  "AEONUM",     "AEOROWNER", "AEOCNTRY", "AEOKIND",
    "AEOREGCOD", "G143BUILD", "G083BUILD", "G093BUILD"};

// The 60 is the width of every field, wide enough for the names and certificate numbers the cases
// put in. A field left out of values stays empty in the row but is still present in the header.
std::string HeaderOf(const std::map<std::string, std::string>& values) {
  return HeaderOfFields(kParticipantFields, values, 60);
}

// What a participant box did: "filled <code>" (the box reported where
// filled), "full" or "address" (the same findings as the participant check
// in full or as to address and country only, on the same header), "none".
std::string Decision(const TFound& found, const TFound& full, const TFound& address) {
  // The code counts only when it stands right after the field name, that is, when its space is the
  // first one in the line. "G022 27 [...]" matches at position 4 in both searches; a " 27" later
  // in the text is found at another position than the first space and is passed over.
  for (const std::string& line : found)
    for (const char* code : {" 27", " 113", " 114", " 342", " 571"})
      if (line.find(code) != std::string::npos && line.find(code) == line.find(' ')) return "filled" + std::string(code);
  // Each of these two answers needs the two checks to differ on the header. If they gave the same
  // findings, the result could not show which one ran, and it falls through to "none" or "other",
  // so a case expecting "full" or "address" fails instead of passing by chance.
  if (found == full && found != address) return "full";
  if (found == address && found != full) return "address";
  // An empty result gets here when the full and the address check are both silent or both report
  // something. Were just one of them silent, the empty result would equal it and be named after it
  // above.
  return found.empty() ? "none" : "other";
}

// A participant of the given box: a name, a city, a street, the country; no
// taxpayer number.
std::map<std::string, std::string> Participant(const std::string& prefix, const std::string& country,
                                               const std::string& forBox14 = {}) {
  // The keys are built from the prefix: "G02" gives G022, G023CITY and G023STREET, with G0231 for
  // the country and G02SM14 for the reference to box 14. An empty country adds no key, so the box
  // stays blank, which is how the export case without a country is made.
  std::map<std::string, std::string> values = {{prefix + "2", "X"}, {prefix + "3CITY", "C"}, {prefix + "3STREET", "S"}};
  if (!country.empty()) values[prefix + "31"] = country;
  if (!forBox14.empty()) values[prefix + "SM14"] = forBox14;
  return values;
}

TEST_F(HeaderBoxesTest, ParticipantBoxesByDirectionProcedureAndType) {
  struct TCase {
    const char* box;
    bool exportDir;
    const char* procedure;
    const char8_t* type;  // G07
    bool money;
    bool carriage;
    bool filled;          // the box's participant present
    const char* country;
    const char* forBox14;
    const char* decision;
  };
  // In box 2 a foreign country means the address check and RU or a blank country the full one, on
  // export. In boxes 8 and 9 a foreign participant gets the address check too, but the flag
  // referring to box 14 turns it into the full check. For box 8, procedure 80 on import and export
  // under 10 give the address check even for RU.
  const TCase cases[] = {
      {"2", false, "40", u8"", true, false, true, "CN", "", "filled 571"},
      {"2", false, "90", u8"", false, false, true, "CN", "", "filled 27"},
      {"2", false, "40", u8"НВТ", false, false, false, "", "", "none"},
      {"2", false, "40", u8"НВТ", false, false, true, "CN", "", "filled 114"},
      {"2", false, "40", u8"", false, false, true, "CN", "", "filled 114"},
      {"2", false, "40", u8"", false, true, true, "CN", "", "address"},
      {"2", true, "10", u8"ЗПЗ", false, false, true, "RU", "", "filled 27"},
      {"2", true, "10", u8"", false, false, true, "DE", "", "address"},
      {"2", true, "10", u8"", false, false, true, "DE", "1", "full"},
      {"2", true, "10", u8"", false, false, true, "RU", "", "full"},
      {"2", true, "10", u8"", false, false, true, "", "", "full"},
      {"8", false, "40", u8"", true, false, true, "RU", "", "filled 571"},
      {"8", false, "90", u8"", false, false, true, "RU", "", "filled 27"},
      {"8", false, "40", u8"НВТ", false, false, false, "", "", "none"},
      {"8", false, "40", u8"", false, false, true, "DE", "", "address"},
      {"8", false, "40", u8"", false, false, true, "DE", "1", "full"},
      {"8", false, "80", u8"", false, false, true, "RU", "", "address"},
      {"8", false, "40", u8"", false, false, true, "RU", "", "full"},
      {"8", true, "00", u8"", false, false, true, "DE", "", "filled 342"},
      {"8", true, "10", u8"", false, false, true, "RU", "", "address"},
      {"9", false, "40", u8"ВТД", false, false, true, "RU", "", "filled 113"},
      {"9", false, "40", u8"ДВД", false, false, true, "RU", "", "filled 113"},
      {"9", false, "90", u8"", false, false, true, "RU", "", "filled 27"},
      {"9", false, "40", u8"НВТ", false, false, false, "", "", "none"},
      {"9", false, "40", u8"", false, false, true, "DE", "", "address"},
      {"9", true, "10", u8"", false, false, true, "DE", "1", "full"},
      {"9", true, "10", u8"", false, false, true, "RU", "", "full"},
  };
  for (const TCase& c : cases) {
    const std::string box = c.box;
    const std::string prefix = "G0" + box;
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    info.Procedure = c.procedure;
    // Procedure 90 goes together with features 099, the pair that makes the goods event goods and
    // a filled box an error with code 27. The other cases get 000, so nothing is left over from a
    // case before.
    info.Features = std::string(c.procedure) == "90" ? "099" : "000";
    info.DeclType = Utf8ToWin1251(U8(c.type));
    info.MoneyDeclaring = c.money;
    info.InternationalCarriage = c.carriage;
    std::map<std::string, std::string> values;
    if (c.filled) values = Participant(prefix, c.country, c.forBox14);
    // The declaration type is given twice, in info as Windows-1251 and in G07 of the header, so
    // that the two agree whichever of them a box reads.
    values["G07"] = U8(c.type);
    const TBox body = box == "2" ? TBox(CheckSenderBox2GTD) : box == "8" ? TBox(CheckRecipientBox8GTD)
                                                                            : TBox(CheckFinancialBox9GTD);
    const std::string header = HeaderOf(values);
    // The two checks are run directly on the same header and with the same info as the box. Their
    // findings are the measure for Decision, so the cases need not spell out what the participant
    // check reports and stay valid when its rules change.
    const TFound full = Run(header, {[&](TRuntime& r, TGtdUnit& u) { CheckParticipant(r, box, u.Table(TGtdTable::Header), true); }});
    const TFound address =
        Run(header, {[&](TRuntime& r, TGtdUnit& u) { CheckParticipantAddress(r, box, u.Table(TGtdTable::Header), true); }});
    EXPECT_EQ(Decision(Run(header, {body}), full, address), c.decision)
        << c.box << " " << c.exportDir << " " << c.procedure << " " << U8(c.type) << " " << c.country;
  }
}

TEST_F(HeaderBoxesTest, ParticipantBoxTextsAndLinks) {
  // Event goods: every filled field, the event's text and link.
  info.Procedure = "90";
  info.Features = "099";
  const TFound event = Run(HeaderOf(Participant("G08", "RU")), {CheckRecipientBox8GTD});
  // Four findings, one for each field Participant fills: name, city, street and country. The
  // taxpayer number is left empty and gets none. The assertion stops the test before event[0] is
  // read from an empty list.
  ASSERT_EQ(event.size(), 4u);
  EXPECT_EQ(event[0], std::string("G082 27 [") + "декларировании товаров FIFA/UEFA 2017-2020"_w + "]");
  EXPECT_EQ(Finding(0).Order ? Finding(0).Order->Code : "", "17kr0043");
  // Box 9 of a multi-stage declaration.
  info.Procedure = "40";
  info.Features = "000";
  info.DeclType = "ВТД"_w;
  const TFound stages = Run(HeaderOf(Participant("G09", "RU")), {CheckFinancialBox9GTD});
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages[0], std::string("G092 113 [\"") + "ВТД"_w + "\"]");
  EXPECT_EQ(Finding(0).Order ? Finding(0).Order->Code : "", "19kr0223");
  // The final declaration of a components delivery.
  info.Direction = "ЭК"_w;
  // Code 27 is the same as for event goods above, so the text and the linked document are what
  // shows that the components rule reported it.
  info.Procedure = "10";
  info.DeclType = "ЗПЗ"_w;
  const TFound components = Run(HeaderOf(Participant("G02", "RU")), {CheckSenderBox2GTD});
  ASSERT_FALSE(components.empty());
  EXPECT_EQ(components[0], std::string("G022 27 [") + "поставке компонентов (итоговая ДТ)"_w + "]");
  EXPECT_EQ(Finding(0).Order ? Finding(0).Order->Code : "", "11pr0206");
}

// The box-14 findings of the rules below the participant check.
TFound Box14Rules(const TFound& found) {
  // Most cases for box 14 give no name or address, so the participant check may add findings of
  // its own. Kept are the lines on the operator's boxes, which begin with AEO, and those with code
  // 117, the disagreement with another box.
  TFound rules;
  for (const std::string& line : found)
    if (line.rfind("AEO", 0) == 0 || line.find(" 117") != std::string::npos) rules.push_back(line);
  return rules;
}

class DeclarantTest : public HeaderBoxesTest {
 protected:
  DeclarantTest() {
    // Each row serves one situation: two holders with certificates in force, a holder whose
    // certificate has another status, a certificate without a taxpayer number, and one that begins
    // on 01.03.2026, after the declaration date. Changing a row changes what the cases below
    // expect by number.
    RefTable("UEO.DBF", U8(u8"field INN C 12\nfield STATUS C 20\nfield NLIC C 20\nfield D_BEGIN D\nfield D_DEND D\n"
                           u8"row 7701234560 | ДЕЙСТВУЕТ | 10000/000011 | 01.03.2020 |\n"
                           u8"row 5029876544 | ДЕЙСТВУЕТ | 10000/000022 | 15.06.2021 |\n"
                           u8"row 7722334453 | ПРИОСТАНОВЛЕНО | 10000/000033 | 01.02.2019 |\n"
                           u8"row  | ДЕЙСТВУЕТ | 10000/000044 | 10.10.2022 |\n"
                           u8"row 7733445566 | ДЕЙСТВУЕТ | 10000/000055 | 01.03.2026 |\n"));
    // One taxpayer number has two contracts under different KPP values, so the KPP has to choose:
    // 770102002 leads to D-2, while a KPP that is in neither row leads to D-1.
    RefTable("Reg_TI.dbf", "field INN C 12\nfield KPP C 9\nfield NUM_DOG C 20\nfield DATE_DOG D\n"
                           "row 7701234560 | 770101001 | D-1 | 15.03.2024\n"
                           "row 7701234560 | 770102002 | D-2 | 01.02.2023\n");
  }
  TFound Box14(std::map<std::string, std::string> values) {
    // The country is added only where the case gives none, since emplace keeps an existing key. RU
    // is needed because a foreign declarant gets the address check alone and none of the rules
    // tested here. The map is taken by value, so the caller's case is not changed.
    values.emplace("G1431", "RU");
    return Box14Rules(Run(HeaderOf(values), {CheckDeclarantBox14GTD}));
  }
};

TEST_F(DeclarantTest, AuthorisedEconomicOperator) {
  struct TCase {
    const char* inn;
    const char* number;
    const char* owner;
    const char* country;
    const char* kind;
    const char* regCode;
    TFound found;
    bool lacking = false;  // a header without the certificate's boxes (an older format)
  };
  // The declarant's own certificate decides what is asked. With one in force, an empty AEONUM gets
  // code 1 and the number to enter, and the other boxes wait; once the number is right they are
  // checked too. Blanks, a comma and trailing text in the number do not matter. Without one in
  // force, a number that belongs to another holder gives 193 with that holder's taxpayer number,
  // and an unknown number gives 4.
  const TCase cases[] = {
      {"7701234560", "10000/000011", "1", "RU", "1", "", {}},
      {"7701234560", "10000/ 000011", "2", "RU", "3", "", {}},
      {"7701234560", "10000/, 000011 X", "2", "RU", "3", "", {}},
      {"7701234560", "", "", "", "", "", {"AEONUM 1 10000/000011"}},
      {"7701234560", "10000/000022", "1", "RU", "1", "", {"AEONUM 101 10000/000011"}},
      // A number typed as "NOT_FOUND" is a number like any other.
      {"7701234560", "NOT_FOUND", "1", "RU", "1", "", {"AEONUM 101 10000/000011"}},
      {"7701234560", "10000/000011", "3", "DE", "4", "", {"AEOROWNER 101", "AEOCNTRY 101 RU", "AEOKIND 101"}},
      {"7701234560", "10000/000011", "", "", "", "", {"AEOROWNER 1", "AEOCNTRY 1 RU", "AEOKIND 1"}},
      {"7722334453", "10000/000033", "1", "RU", "1", "", {"AEONUM 396 [\xCF\xD0\xC8\xCE\xD1\xD2\xC0\xCD\xCE\xC2\xCB\xC5\xCD\xCE]"}},
      {"7722334453", "10000/000022", "", "", "", "", {"AEONUM 193 [\xF1\xE2\xE8\xE4\xE5\xF2\xE5\xEB\xFC\xF1\xF2\xE2\xE0 \xD3\xDD\xCE|5029876544]"}},
      {"7722334453", "10000/000044", "1", "", "", "", {"AEONUM 2", "AEOROWNER 2"}},
      {"7722334453", "99999/999999", "1", "", "", "", {"AEONUM 4"}},
      {"7722334453", "", "1", "", "", "X", {"AEOROWNER 2", "AEOREGCOD 2"}},
      // A certificate that begins after the declaration date is no valid one.
      {"7733445566", "", "", "", "", "", {}},
      // A box the header lacks gets no finding on itself (none with no box).
      {"7701234560", "", "", "", "", "", {}, true},
      {"7722334453", "", "", "", "", "", {}, true},
  };
  for (const TCase& c : cases) {
    if (c.lacking) {
      std::vector<const char*> fields;
      for (const char* field : kParticipantFields)
        if (std::string_view(field).rfind("AEO", 0) != 0) fields.push_back(field);
      // Box14Rules would drop a finding that names no field, and just such a finding could appear
      // when the box is lacking. Its line begins with a space, so these are kept here along with
      // the AEO lines, and both must be absent.
      TFound noBox;
      for (const std::string& line :
           Run(HeaderOfFields(fields, {{"G141", c.inn}, {"G1431", "RU"}}, 60), {CheckDeclarantBox14GTD}))
        if (line.rfind(' ', 0) == 0 || line.rfind("AEO", 0) == 0) noBox.push_back(line);
      EXPECT_EQ(noBox, c.found) << c.inn;
      continue;
    }
    EXPECT_EQ(Box14({{"G141", c.inn}, {"AEONUM", c.number}, {"AEOROWNER", c.owner}, {"AEOCNTRY", c.country},
                     {"AEOKIND", c.kind}, {"AEOREGCOD", c.regCode}}),
              c.found)
        << c.inn << " " << c.number;
  }
}

TEST_F(DeclarantTest, AgreementWithTheParticipantOfBox8Or2) {
  struct TCase {
    bool exportDir;
    const char* procedure;
    std::map<std::string, std::string> values;
    TFound found;
  };
  // The name holds a part in quotes, and that part alone is looked for in the declarant's name.
  // "ОБЩЕСТВО ВЕКТОР" contains it and passes although the full names differ; "SEVER" does not and
  // gets 117 with the whole name as the suggestion.
  const std::string vector = U8(u8"ООО \"ВЕКТОР\"");
  // When tied, a field of box 14 may equal that of box 8 or that of box 9. With M in box 8 and T
  // in box 9, the city T passes, while K equals neither and is reported with box 8's value M. M is
  // suggested even where the tie is through box 9's number.
  const TCase cases[] = {
      // Tied by the taxpayer number: each agreement field equals box 8's or box 9's.
      {false, "40", {{"G141", "7701234560"}, {"G081", "7701234560"}, {"G14Sity", "M"}, {"G08Sity", "M"}, {"G09Sity", "T"}}, {}},
      {false, "40", {{"G141", "7701234560"}, {"G081", "7701234560"}, {"G14Sity", "T"}, {"G08Sity", "M"}, {"G09Sity", "T"}}, {}},
      {false, "40", {{"G141", "7701234560"}, {"G081", "7701234560"}, {"G14Sity", "K"}, {"G08Sity", "M"}, {"G09Sity", "T"}},
       {U8(u8"G14SITY 117 M [2/8 или 9]")}},
      {false, "40", {{"G141", "7701234560"}, {"G091", "7701234560"}, {"G14Sity", "K"}, {"G08Sity", "M"}}, {U8(u8"G14SITY 117 M [2/8 или 9]")}},
      // Tied by a name or flag referring to box 14: nothing compared.
      {false, "40", {{"G141", "7701234560"}, {"G081", "7701234560"}, {"G082", U8(u8"см. гр. 14")}, {"G14Sity", "K"}}, {}},
      {false, "40", {{"G141", "7701234560"}, {"G09SM14", "1"}, {"G14Sity", "K"}, {"G08Sity", "M"}}, {}},
      // Not tied: the quoted name of box 8 or 9 in the declarant's name.
      {false, "40", {{"G141", "7701234560"}, {"G081", "5029876544"}, {"G082", vector}, {"G142", U8(u8"ОБЩЕСТВО ВЕКТОР")}}, {}},
      {false, "40", {{"G141", "7701234560"}, {"G081", "5029876544"}, {"G082", vector}, {"G142", "SEVER"}},
       {"G142 117 " + vector + U8(u8" [2/8 или 9]")}},
      {false, "40", {{"G141", "7701234560"}, {"G081", "5029876544"}, {"G142", "SEVER"}}, {}},
      // Two empty numbers prove no tie.
      {false, "40", {{"G082", vector}, {"G142", vector}, {"G14Sity", "K"}, {"G08Sity", "M"}}, {}},
      // Export: box 2 in place of box 8; none under procedure 96.
      {true, "10", {{"G141", "7701234560"}, {"G021", "7701234560"}, {"G14Sity", "K"}, {"G02Sity", "M"}}, {U8(u8"G14SITY 117 M [2/8 или 9]")}},
      {true, "96", {{"G141", "7701234560"}, {"G021", "7701234560"}, {"G14Sity", "K"}, {"G02Sity", "M"}}, {}},
  };
  for (const TCase& c : cases) {
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    info.Procedure = c.procedure;
    // The participant check of box 14 may compare the name with its register: only the agreement's lines count.
    TFound found;
    // Box14 also returns the operator's lines. The declarant 7701234560 holds a certificate and
    // these cases leave AEONUM empty, so "AEONUM 1" would come with them and has to be filtered
    // out.
    for (const std::string& line : Box14(c.values))
      if (line.find(" 117") != std::string::npos) found.push_back(line);
    EXPECT_EQ(found, Win(c.found)) << c.exportDir << " " << c.procedure;
  }
}

TEST_F(DeclarantTest, AgreementComparesTheBuildingFromFormat5140) {
  // The three buildings all differ, so the finding is due as soon as the field is compared at all,
  // and its suggestion 2 shows that box 8's value is the one named.
  const std::map<std::string, std::string> values = {
      {"G141", "7701234560"}, {"G081", "7701234560"}, {"G143BUILD", "1"}, {"G083BUILD", "2"}, {"G093BUILD", "3"}};
  // Each call runs box 14 anew, so the version set just before it takes effect. The same header is
  // silent at 5_13_0 and reported at 5_14_0, which fixes the boundary from both sides.
  const auto agreement = [&] {
    TFound found;
    for (const std::string& line : Box14(values))
      if (line.find(" 117") != std::string::npos) found.push_back(line);
    return found;
  };
  rt.EdVersion = "5_13_0";
  EXPECT_EQ(agreement(), TFound{});
  rt.EdVersion = "5_14_0";
  EXPECT_EQ(agreement(), Win({U8(u8"G143BUILD 117 2 [2/8 или 9]")}));
}

TEST_F(DeclarantTest, RepresentativeContract) {
  struct TCase {
    const char* inn;
    const char* kpp;
    const char* number;
    const char* date;
  };
  const TCase cases[] = {
      {"7701234560", "770101001", "D-1", "15.03.2024"},
      {"7701234560", "770102002", "D-2", "01.02.2023"},
      {"7701234560", "111111111", "D-1", "15.03.2024"},
      {"5029876544", "502901001", "", ""},
  };
  for (const TCase& c : cases) {
    // A leftover date is planted so that the last case, a taxpayer number the register lacks,
    // proves the box clears the field instead of leaving it. The contract number is covered
    // likewise by D-1 from the case before.
    info.RepContractDate = "01.01.2000";
    Box14({{"G141", c.inn}, {"G147", c.kpp}});
    EXPECT_EQ(info.RepContractNumber, c.number) << c.kpp;
    EXPECT_EQ(info.RepContractDate, c.date) << c.kpp;
  }
}

// Every place that looks up a register by the declarant's taxpayer number of
// box 14, with that number empty and registers holding rows without one: no
// such row is the declarant's. Each place writes the certificate of the case
// into its own box.
TEST_F(DeclarantTest, NoRegisterRowIsTheDeclarantsWithoutATaxpayerNumber) {
  // This replaces the register of the constructor. Each certificate is listed with the slash and
  // without it, so a place that looks it up in either form would find the row. The rows without a
  // taxpayer number are the trap: comparing empty with empty would make them the declarant's.
  RefTable("UEO.DBF", U8(u8"field INN C 12\nfield STATUS C 20\nfield NLIC C 20\nfield D_BEGIN D\nfield D_DEND D\n"
                         u8"row  | ДЕЙСТВУЕТ | 10000/000044 | 10.10.2022 |\n"
                         u8"row  | ДЕЙСТВУЕТ | 10000000044 | 10.10.2022 |\n"
                         u8"row 5029876544 | ДЕЙСТВУЕТ | 10000/000022 | 15.06.2021 |\n"
                         u8"row 5029876544 | ДЕЙСТВУЕТ | 10000000022 | 15.06.2021 |\n"));
  RefTable("Reg_TI.dbf", "field INN C 12\nfield KPP C 9\nfield NUM_DOG C 20\nfield DATE_DOG D\nfield ELS C 1\n"
                         "row  |  | D-0 | 01.01.2020 | 1\n");
  // A numbered payment document: without the declarant's entry the account is not unified.
  SubTable("DBRSUMPP.DBF", "field NUMPDOK C 20\nfield DATPDOK D\nrow 5 |\n");
  // The date lies after the start of every certificate in the register, so nothing but the missing
  // taxpayer number can keep a row from matching.
  info.DeclDate = "20.01.2026";
  // The prefixes used below partly end in a space to match the whole field name: "G301 " keeps
  // findings on G301 and leaves out those on G3011.
  const auto only = [](const TFound& found, std::string_view prefix) {
    TFound kept;
    for (const std::string& line : found)
      if (line.rfind(prefix, 0) == 0) kept.push_back(line);
    return kept;
  };
  using TMember = std::function<TFound(const std::string& certificate)>;
  // Each member runs one place and turns its answer into findings, also where the place reports
  // none: the contract is read from info and the unified account from a returned flag. A wrongly
  // matched row would show as "NUM_DOG D-0" or "ELS", so one loop can compare them all.
  const std::vector<std::pair<const char*, TMember>> members = {
      {"box 14, certificate",
       [&](const std::string& certificate) {
         return only(Box14({{"G141", ""}, {"AEONUM", certificate}, {"AEOROWNER", "1"}}), "AEONUM");
       }},
      {"box 14, representative's contract",
       [&](const std::string&) {
         Box14({{"G141", ""}, {"G147", ""}});
         return info.RepContractNumber.empty() ? TFound{} : TFound{"NUM_DOG " + info.RepContractNumber};
       }},
      {"box 30, operator",
       [&](const std::string& certificate) {
         return only(Run(HeaderOfFields({"G141", "AEONUM", "G301", "G3011"}, {{"G301", certificate}}),
                         {CheckOperatorPlaceBox30GTD}),
                     "G301 ");
       }},
      {"box B, unified account",
       [&](const std::string&) {
         bool unified = false;
         Run(HeaderOfFields({"G141"}, {}), {[&](TRuntime& run, TGtdUnit& u) { unified = IsUnifiedAccountGTD(run, u); }});
         return unified ? TFound{"ELS"} : TFound{};
       }},
      {"box 44, document 09011",
       [&](const std::string& certificate) {
         // The document row is built for each call because it carries the certificate of the case.
         // It is erased afterwards so that the members run later do not find a document table.
         SubTable("DBRTECHD.DBF", "field G32 N 5\nfield G441 C 5\nfield G442 C 254\nfield G443 C 10\nrow 1 | 09011 | " +
                                      certificate + " |\n");
         const TFound found = Run(HeaderOfFields({"G141"}, {}), {[&](TRuntime& run, TGtdUnit& u) {
                                    // The document check works on the current record, so the table
                                    // must stand on the row before the call. The goods number 1 is
                                    // the one written into G32 of that row.
                                    u.Table(TGtdTable::TechD)->GoToRecord(1);
                                    TGtdTovar goods;
                                    goods.GoodsNo = 1;
                                    CheckDocNumberGTD(run, u, goods, "09011");
                                  }});
         subTables.erase("DBRTECHD.DBF");
         return only(found, "G442 ");
       }},
  };
  const std::string other = Utf8ToWin1251(U8(u8"[свидетельства УЭО|5029876544]"));
  struct TCase {
    const char* certificate;
    std::map<std::string, TFound> found;  // by member; none: nothing
  };
  // Places left out of a case must report nothing. With no certificate, boxes 30 and 44 ask for
  // one with code 1 but suggest no number; a suggestion of 10000/000044 would mean that the row
  // without a taxpayer number had been taken for the declarant's.
  const TCase cases[] = {
      // No certificate given: none is asked for by number.
      {"", {{"box 30, operator", {"G301 1"}}, {"box 44, document 09011", {"G442 1"}}}},
      // Another holder's certificate: named as that holder's.
      {"10000/000022",
       {{"box 14, certificate", {"AEONUM 193 " + other}},
        {"box 30, operator", {"G301 193 " + other}},
        {"box 44, document 09011", {"G442 193 " + other}}}},
  };
  for (const TCase& c : cases)
    for (const auto& [name, member] : members) {
      const auto expected = c.found.find(name);
      EXPECT_EQ(member(c.certificate), expected == c.found.end() ? TFound{} : expected->second)
          << name << ": " << c.certificate;
    }
}

TEST_F(DeclarantTest, RepresentativeContractWithoutTheRegister) {
  std::remove((rt.RefDir + "Reg_TI.dbf").c_str());
  // The old date must be cleared even when there is no register to search, so that later checks do
  // not take a stale contract for the declarant's.
  info.RepContractDate = "01.01.2000";
  Box14({{"G141", "7701234560"}, {"G147", "770101001"}});
  EXPECT_EQ(info.RepContractNumber, "");
  EXPECT_EQ(info.RepContractDate, "");
}

TEST_F(DeclarantTest, ForeignDeclarantOrProcedure80ChecksTheAddressOnly) {
  // Each pair meets just one of the two conditions, a foreign country under 40 and RU under 80, so
  // either alone must be enough to limit box 14 to the address.
  for (const auto& [country, procedure] : {std::pair{"DE", "40"}, std::pair{"RU", "80"}}) {
    info.Procedure = procedure;
    std::map<std::string, std::string> values = Participant("G14", country);
    // The certificate belongs to a holder in the register while this declarant has no taxpayer
    // number. The operator rules would report it if they ran, so their silence shows that they
    // were skipped.
    values["AEONUM"] = "10000/000011";
    const std::string header = HeaderOf(values);
    const TFound address =
        Run(header, {[](TRuntime& r, TGtdUnit& u) { CheckParticipantAddress(r, "14", u.Table(TGtdTable::Header), true); }});
    const TFound found = Run(header, {CheckDeclarantBox14GTD});
    EXPECT_EQ(found, address) << country;
    EXPECT_EQ(Box14Rules(found), TFound{}) << "no operator rules for " << country;
  }
}

}  // namespace
