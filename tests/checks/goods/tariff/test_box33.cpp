// Box 33 of a goods item through the goods loop: the opening rules, the bans,
// marking and traceability, the import and export controls and the box-44
// requirements of the tariff tables, over kit-built tables.
#include "checks/goods/tariff/box33.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/nomenclature/tnfkit.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/run/progress.h"
#include "core/startup/userio.h"
#include "core/text/text.h"
#include "tests/checks/goods/goodsloop_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

// Every table the box-33 section consults.
const char* const kBox33Tables[] = {
    "VTD_NO.DBF",   "NTD_PDT.DBF",  "Zapr_ts.dbf",    "PERMIT.dbf",   "Uk_226.dbf",     "Cits_Rng.dbf",
    "MARK_ID.dbf",  "MRK_EXPR.dbf", "PROSLEZH.DBF",   "PROSL_EXPR.DBF", "Spirt.dbf",    "CTRL_UA.dbf",
    "ZAPR_SS.dbf",  "Sankontr.dbf", "Grosctrl.dbf",   "soglasov.dbf", "clasctrl.dbf",   "counctrl.dbf",
    "ecctrl.dbf",   "usctrl.dbf",   "costctrl.dbf",   "cost_an.dbf",  "tam_lab.dbf",    "humanit.dbf",
    "place_im.dbf", "mdp_no.dbf",   "kalinngr.dbf",   "Kalinn_z.dbf", "svyaz.dbf",      "inspect.dbf",
    "Sb_utilm.dbf", "util_expr.dbf", "UTIL_UP.dbf",   "COMPENS.DBF",  "CTRL_EX_UA.dbf", "Spirt_ex.dbf",
    "usct_exp.dbf", "Place_ex.dbf", "TTr_Expr.DBF",   "LicMilit.dbf", "DREVESINA.DBF",  "veterin.dbf",
    "LIC_CRYPT.DBF", "Lic_EXP.dbf", "Quoted.dbf",     "Lic_Ozon.dbf", "Lic_Dubl.dbf",   "Lic_IMP.dbf",
    "Li_Waste.dbf", "Quot_Imp.dbf", "veterin_ex.dbf", "fitosan.dbf",  "radiosf.dbf",    "resurs.dbf",
    "Classif.dbf",  "Techregm.DBF", "Safe_m.dbf",     "Sootv_m.dbf",  "SafeFire.dbf",   "Tsregulm.dbf",
    "Gos_reg.dbf",  "San_epid.dbf", "Mark_acc.dbf",
};

// The extra columns of the tables that read one.
const char* const kExtraColumns =
    "field GR31 C 5\nfield prznk C 1\nfield MASK_301 C 60\nfield REG C 120\nfield MarkirReg C 120\n"
    "field Group C 2\nfield TAM C 250\nfield Kateg C 20\nfield Organ C 60\n";

// Rows are filled by position. Item1's default tail "| CN | 4000000 | | |" gives G34 and G37 and
// leaves G39, G334 and G32_1 empty, so a column added here must go last, as the military licence
// cases do with G331.
const char* const kGoodsFields =
    "field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G34 C 2\nfield G37 C 7\nfield G39 C 10\n"
    "field G334 C 20\nfield G32_1 C 3\n";

// What the item's later boxes read of box 33.
struct TSeen {
  // -1 means that the recorder on box 31 has not run, which differs from 0, the state of a code
  // that is not listed. StopInTheMiddleOfTheSection relies on the difference.
  int MarkingState = -1;
  int ExportMarkingState = -1;
  std::string MarkingGroup;
  std::string MarkingMasks;
  std::string MarkingPatterns;
  std::string MarkingAct;
  int TraceState = -1;
  int ExportTraceState = -1;
  int UtilFeeState = -1;
  bool UtilFeeLink = false;
  std::string TimberGroup;
};

// The fixture runs the box-33 section over tables written as text. A case writes the tables it
// needs with Measure, fills the rest with EmptyTables, adds the goods row and calls Run. Box33()
// and Docs() then turn the findings and the requirements into lines that can be compared as a
// whole, so their order is checked too. A loop over cases calls Reset first.
class Box33Test : public GoodsLoopFixture {
 protected:
  Box33Test() {
    checks.AddItemBox("33", CheckCommodityBox33GTD);
    // A recorder stands in for box 31. The loop reaches it after box 33, when the section's
    // results for the item are still in loop.Work. It overwrites seen for each item, so after a
    // run over several items seen holds the last one that got this far.
    checks.AddItemBox("31", [this](TRuntime&, TGtdUnit&, TGtdTovar&, TGoodsLoopState& loop) {
      const TGoodsWork& w = loop.Work;
      // The values are given by position and must follow the member order of TSeen; two int
      // members swapped there would still compile and mix up the states. The act's code is copied
      // as a string, empty for a null link, so that seen keeps no pointer into the loop's data.
      seen = TSeen{w.MarkingState, w.ExportMarkingState, w.MarkingGroup, w.MarkingMasks, w.MarkingPatterns,
                   w.MarkingLink ? w.MarkingLink->Code : std::string(), w.TraceState, w.ExportTraceState,
                   w.UtilFeeState, w.UtilFeeLink != nullptr, w.TimberGroup};
    });
    // This text also takes the date, hence "28 [дату незаконного ввоза 01.06.2025]" in the tariff
    // date cases.
    AddCatalogue(28, "%TXT %D");
    // The bare "%TXT" leaves only the object text in the message, so the expected lines do not
    // depend on the wording of a real catalogue.
    for (int code : {18, 26, 190, 198, 215, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 246, 247, 248,
                     249, 250, 269, 285, 311, 320, 331, 333, 383, 418, 533, 540, 547, 620, 624, 647, 653, 655, 656,
                     690, 691, 692, 693, 775, 776, 778})
      AddCatalogue(code, "%TXT");
    // This comes after the last AddCatalogue, so that the index covers the entries added above.
    rt.ErrorStrings.ReindexCodes();
    // The table of box-44 documents exists but has no rows, so an item presents no document until
    // a case calls Box44.
    SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\n");
  }

  // A tariff table of the kit with its rows (UTF-8); the act rows come first.
  void Measure(const std::string& name, const char8_t* rows) {
    // The name is noted in capitals because the spelling of table names varies. Without this note
    // EmptyTables would write an empty table over the rows.
    written.insert(AnsiUpperCase(name));
    RefTable(name, std::string(kTariffLayout) + kExtraColumns + U8(rows));
  }
  // Every other table of the section, without rows.
  void EmptyTables(std::initializer_list<std::string_view> missing = {}) {
    // Call this after the Measure calls. It skips the tables already written and those named in
    // missing. A skipped missing table has no file, so it gives a finding 26 unless it is switched
    // off.
    for (const char* name : kBox33Tables) {
      bool skip = written.count(AnsiUpperCase(name)) != 0;
      // The comparison ignores case, so a name in missing need not repeat the spelling of
      // kBox33Tables.
      for (std::string_view m : missing) skip = skip || AnsiSameText(m, name);
      if (!skip) RefTable(name, std::string(kTariffLayout) + kExtraColumns);
    }
  }
  // One goods item of the code (G37 procedure code, box-44 rows of it).
  void Item1(const std::string& code, const std::string& extra = "| CN | 4000000 | | |") {
    // The tail must start with its own "|" and supply the columns from G34 on, in the order of
    // kGoodsFields.
    Goods(std::string(kGoodsFields) + "row 1 | x | " + code + " " + extra + "\n");
  }
  void Box44(const std::string& rows) { SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\n" + rows); }
  void SwitchOff(const char* ref) {
    // The two lists are paired by index, so a code and its flag are pushed together. The code is
    // the table name without its extension: "PERMIT" for PERMIT.dbf.
    rt.ErrorStrings.RefCodes.push_back(ref);
    rt.ErrorStrings.RefMsgFlags.push_back("0");
  }

  // The findings on box 33 but the nomenclature's own: "code [object text] act level".
  std::vector<std::string> Box33() const {
    // A finding becomes one line whose absent parts are left out: "533 =0300000000" has only a
    // required value, and "235 [Возможно |- Машины] A2 w" has a text, an act and level 2.
    std::vector<std::string> found;
    for (int i = 0; i < Findings(); ++i) {
      // Code 26 is let through whatever its field, so a table forgotten in a case shows up as an
      // unexpected line. Code 18 is dropped even on G33.
      const TDocError& e = Finding(i);
      // Code 26 of a missing table names the box, not a field.
      if ((e.FieldPath != "G33" && e.Code != 26) || e.Code == 18) continue;
      std::string line = IntToStr(e.Code);
      if (!e.RequiredValue.empty()) line += " =" + e.RequiredValue;
      if (!e.Message.empty()) line += " [" + Win1251ToUtf8(e.Message) + "]";
      // A finding need not refer to an act; the pointer is tested before its code is read.
      if (e.Order) line += " " + e.Order->Code;
      if (e.Level == 2) line += " w";
      found.push_back(line);
    }
    return found;
  }
  // The requirements of item 1: "state code title act".
  std::vector<std::string> Docs() {
    // State 2 is a firm requirement and 1 a possible one; 0 also occurs, in the military licence
    // cases. "1 01161 A2" is thus a possible requirement of 01161 under act A2. The title is
    // printed only when the record has one.
    std::vector<std::string> found;
    for (const TDoc44& d : Item(1).Docs44) {
      std::string line = IntToStr(d.State) + " " + d.Code;
      if (!d.Text2.empty()) line += " " + Win1251ToUtf8(d.Text2);
      if (d.Order) line += " " + d.Order->Code;
      found.push_back(line);
    }
    return found;
  }

  void Run() { RunLoop(&checks); }
  // Starts a new case of a table.
  void Reset() {
    // Forgetting the names makes EmptyTables overwrite the tables of the previous case. If they
    // stayed in the set, the old files would be skipped and their rows would answer in the next
    // case.
    written.clear();
    // This drops the sub-tables of the previous case, such as its transport rows. The box-44 table
    // goes with them, which is why it is set again at the end of Reset.
    subTables.clear();
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    // Back to -1, so that states left by the previous case cannot pass for results of this one.
    seen = TSeen{};
    // Every case reads its own tables.
    rt.RefCache.Free(rt.TempDir);
    // Cases reuse the same file names with other rows, so both the tables held in memory and the
    // lookups made from them must go. The fields of info other than the goods, the header and the
    // settings are not reset; a case has to set those it depends on.
    rt.LookupCache.Clear();
    rt.ResetStates();
    SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\n");
  }

  // Names in capitals of the tables the current case wrote itself, shared by Measure and
  // EmptyTables.
  std::set<std::string> written;
  TGtdCheckList checks;
  TSeen seen;
};

using TLines = std::vector<std::string>;

// A code row of the table for 8471300000 answering 2, and one answering 1
// (two answers, none chosen).
const char8_t* const kYes = u8"row * | A1 | Акт один | A1\nrow 8471300000 | 8471300000 | Машины | A1\n";
// The rows starting with "-" hold the two answers: "Да" leads to A1 and "Нет" to A2. With no
// answer chosen the result is 1, and the findings and requirements expected from this table name
// A2, whereas kYes leads to A1. The act in an expected line therefore shows which table text
// produced it.
const char8_t* const kMaybe = u8"row * | A1 | Акт один | A1\nrow * | A2 | Акт два | A2\n"
                              u8"row 8471300000 | 8471300000 | Машины | A1\n"
                              u8"row - | * | Да | A1\nrow - | - | Нет | A2\n";


// Four findings in a fixed order. No table row here holds the act of 540, and 533 names a required
// value instead of an act. 198 and 285 come from the rows of PERMIT.dbf and Uk_226.dbf. None of
// them adds a box-44 requirement.
TEST_F(Box33Test, OpeningRules) {
  info.Features = "009";
  info.ComponentsDelivery = true;
  Item1("9406001100", "| CN | | | |");
  // The fourth column joins the rows: the code row points with R01 to the act row that carries the
  // same key, and the finding names that act.
  Measure("PERMIT.dbf", u8"row * | R01 | Решение о запрете | R01\n"
                        u8"row 9406001100 | 9406001100 | Дома | R01\n");
  Measure("Uk_226.dbf", u8"row * | U01 | Указ | U01\nrow 9406001100 | 9406001100 | Дома | U01\n");
  EmptyTables();
  Run();
  EXPECT_EQ(Box33(), (TLines{"533 =0300000000", "540 18fz0289", "198 R01", "285 U01"}));
  EXPECT_TRUE(Item(1).Docs44.empty());
}

TEST_F(Box33Test, EventGoodsWithBox33Deselected) {
  // Procedure "90" with the feature "099": only code 14 on a filled G33, even
  // though the user's selection leaves box 33 out; no table is consulted
  // (every table is missing here: no 26).
  info.Procedure = "90";
  Item1("8471300000", "| CN | 9000099 | | |");
  Open();
  unit.Info = &info;
  unit.Doc = &doc;
  std::string boxes = kind.AllBoxes();
  // Cutting ",33," down to "," keeps the list well formed, for example ",31,33,34," becomes
  // ",31,34,". The box must be in the list: if find failed, replace would throw for a position out
  // of range.
  boxes.replace(boxes.find(",33,"), 4, ",");
  kind.Regimes.front().Boxes = boxes;
  // The unit is given the address of the regime inside kind, so the box list is put into that
  // regime first, and kind.Regimes must not be resized before the check ends.
  unit.SetChosenRegime(&kind.Regimes.front());
  unit.SetFillBoxes(fillBoxes);
  // The loop is called directly, because the regime and the boxes to fill were set by hand above.
  CheckGoodsGTD(rt, unit, nullptr, checks);
  EXPECT_EQ(Box33(), TLines{U8(u8"14 [декларировании товаров FIFA/UEFA 2017-2020] 17kr0043")});
  EXPECT_TRUE(Item(1).Docs44.empty());
}

TEST_F(Box33Test, MissingAndSwitchedOffTables) {
  // A switched-off table is never opened; a missing one records 26 and the
  // section goes on.
  SwitchOff("PERMIT");
  // This row proves that the section goes on after the missing table: its finding 331 must follow
  // the 26.
  Measure("Cits_Rng.dbf", u8"row * | C01 | СИТЕС | C01\nrow 8471300000 | 8471300000 | Машины | C01\n");
  // Neither file exists, yet a single 26 is expected, that of Uk_226.dbf, since PERMIT is switched
  // off.
  EmptyTables({"PERMIT.dbf", "Uk_226.dbf"});
  Item1("8471300000");
  Run();
  EXPECT_EQ(Box33(), (TLines{"26", "331 C01"}));
}

TEST_F(Box33Test, CodeNotValidOnTheTariffDate) {
  struct TCase {
    std::string declType;
    TLines expected;
  };
  // A code valid from 01.01.2026: an illegal import takes the rates of its
  // own date; another kind of declaration the declaration's date.
  const TCase cases[] = {
      {U8(u8"НВТ"), {U8(u8"28 [дату незаконного ввоза 01.06.2025]")}},
      {U8(u8"ИМ"), {}},
  };
  for (const TCase& c : cases) {
    // Reset comes before the new nomenclature is written, so that the second case does not work
    // with what was loaded for the first.
    Reset();
    info.DeclType = Utf8ToWin1251(c.declType);
    info.RateDate = "01.06.2025";
    std::string image;
    std::string error;
    ASSERT_TRUE(BuildNomenclatureFromText(U8(u8"section | X\n  chapter 84 | Машины\n    heading 8471 | Машины\n") +
                                          U8(u8"      leaf 8471300000 | <С 01.01.2026> - портативные\n"),
                                          image, error))
        << error;
    // The file replaces the nomenclature used by the loop. Its only leaf starts on 01.01.2026,
    // which is later than the rate date 01.06.2025 set above.
    dir.Write("ref/TN2.TNF", image);
    EmptyTables();
    Item1("8471300000");
    Run();
    EXPECT_EQ(Box33(), c.expected) << c.declType;
  }
}

TEST_F(Box33Test, KaliningradOfficeOfTheDeclaration) {
  // The office stands in G071 of the declaration's header here and no transport row is given.
  // ImportControls reaches the same table through G29 of a transport row, under procedure 78, and
  // gets 248 instead of 249.
  header = "field G071 C 8\nfield G072 D\nrow 10012010 | 20.01.2026\n";
  Measure("kalinngr.dbf", kMaybe);
  EmptyTables();
  Item1("8471300000");
  Run();
  EXPECT_EQ(Box33(), TLines{"249 A2"});
  // The undecided answer also reaches the item as quota state 1, together with its act, and not
  // only as a finding.
  EXPECT_EQ(Item(1).QuotaState, 1);
  ASSERT_NE(Item(1).QuotaOrder, nullptr);
}

TEST_F(Box33Test, Marking) {
  struct TCase {
    const char* name;
    std::string direction;
    const char* procedure;
    const char8_t* markRow;  // the code row of MARK_ID.dbf
    const char* g334;
    const char* infoRows;    // DBRDINFO.DBF rows
    TLines expected;
    std::uint8_t state;
    std::uint8_t exportState;
    const char* group;
  };
  // The tail of a MARK_ID row holds the group, a sign, a mask and a pattern. Sign 0 puts the
  // answer in the import state and sign 1 in the export state, so the "sign 1" row expects 0 and
  // 2. A row without a group lowers the answer to 1 and the group falls back to "13", which is
  // also what an unlisted code shows.
  const TCase cases[] = {
      {"marked, no information", U8(u8"ИМ"), "40", u8"row 8471300000 | 8471300000 | Ноутбуки | M1 | | | | | | | | | 13 | 0 | 1* | ^1.*$\n",
       "", "", {"778 M1"}, 2, 0, "13"},
      {"marked, G334 filled", U8(u8"ИМ"), "40", u8"row 8471300000 | 8471300000 | Ноутбуки | M1 | | | | | | | | | 13 | 0 | 1* | ^1.*$\n",
       "01", "", {"776 M1"}, 2, 0, "13"},
      {"information present", U8(u8"ИМ"), "40", u8"row 8471300000 | 8471300000 | Ноутбуки | M1 | | | | | | | | | 13 | 0 | 1* | ^1.*$\n",
       "", "row 1 | 31 | 13\n", {}, 2, 0, "13"},
      {"re-export", U8(u8"ИМ"), "70", u8"row 8471300000 | 8471300000 | Ноутбуки | M1 | | | | | | | | | 13 | 0 | 1* | ^1.*$\n",
       "", "", {"653 M1"}, 2, 0, "13"},
      {"no finding for 10", U8(u8"ИМ"), "10", u8"row 8471300000 | 8471300000 | Ноутбуки | M1 | | | | | | | | | 13 | 0 | 1* | ^1.*$\n",
       "", "", {}, 2, 0, "13"},
      {"sign 1", U8(u8"ЭК"), "10", u8"row 8471300000 | 8471300000 | Ноутбуки | M1 | | | | | | | | | 13 | 1 | 1* | ^1.*$\n",
       "", "", {}, 0, 2, "13"},
      {"no group", U8(u8"ЭК"), "10", u8"row 8471300000 | 8471300000 | Ноутбуки | M1 | | | | | | | | | | 0 | | \n",
       "", "", {"776 M1"}, 1, 0, "13"},
      {"not listed", U8(u8"ИМ"), "40", u8"row 8500000000 | 8500000000 | Другое | M1\n", "", "", {}, 0, 0, "13"},
  };
  for (const TCase& c : cases) {
    Reset();
    info.Direction = Utf8ToWin1251(c.direction);
    info.Procedure = c.procedure;
    // The information table always exists here. Only "row 1 | 31 | 13", whose last value equals
    // the marking group, silences the finding.
    SubTable("DBRDINFO.DBF", std::string("field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\n") + c.infoRows);
    // The act row is common to the cases and has to precede the code row. The joined temporary
    // string lives until the call returns, and Measure builds its own text from it, so c_str()
    // stays valid long enough.
    Measure("MARK_ID.dbf", (std::u8string(u8"row * | M1 | Маркировка | M1\n") + c.markRow).c_str());
    EmptyTables();
    Goods(std::string(kGoodsFields) + "row 1 | x | 8471300000 | CN | 4000000 | | " + c.g334 + " |\n");
    Run();
    EXPECT_EQ(Box33(), c.expected) << c.name;
    EXPECT_EQ(seen.MarkingState, c.state) << c.name;
    EXPECT_EQ(seen.ExportMarkingState, c.exportState) << c.name;
    EXPECT_EQ(seen.MarkingGroup, c.group) << c.name;
    // The act link goes with the import state alone: in the "sign 1" case the export state is 2,
    // yet no act is recorded.
    EXPECT_EQ(seen.MarkingAct.empty(), c.state == 0) << c.name;
  }
}

TEST_F(Box33Test, ImportControls) {
  struct TCase {
    const char* name;
    const char* procedure;
    std::vector<std::pair<const char*, const char8_t*>> tables;
    const char* dispatch;
    const char* transport;  // DBRTRANS.DBF rows
    TLines expected;
    int controlList;
  };
  // The rows come in contrasting pairs. An undecided spirit answer adds "Возможно" and level 2, a
  // firm one does neither, and both set the control list state to 1. The Ukraine table is left
  // aside for transport kind 10 and consulted for kind 30, or without any transport row when the
  // goods are dispatched from UA. Procedure 51 skips the release controls but still consults the
  // places of import.
  const TCase cases[] = {
      {"spirit possibly", "40", {{"Spirt.dbf", kMaybe}}, "CN", "", {U8(u8"235 [Возможно |- Машины] A2 w")}, 1},
      {"spirit yes", "40", {{"Spirt.dbf", kYes}}, "CN", "", {U8(u8"235 [|- Машины] A1")}, 1},
      {"Ukraine control, kind 10, not consulted", "40", {{"CTRL_UA.dbf", kMaybe}}, "CN",
       "field NGR C 2\nfield VIDTRANS C 2\nfield G29 C 8\nrow 25 | 10 |\n", {}, 0},
      {"Ukraine control, kind 30", "40", {{"CTRL_UA.dbf", kMaybe}}, "CN",
       "field NGR C 2\nfield VIDTRANS C 2\nfield G29 C 8\nrow 25 | 30 |\n", {U8(u8"215 [Возможно] A2")}, 1},
      {"Ukraine control from UA", "40", {{"CTRL_UA.dbf", kYes}}, "UA", "", {U8(u8"235 [|- Машины] A1")}, 1},
      {"release controls", "40", {{"Grosctrl.dbf", kYes}, {"ecctrl.dbf", kMaybe}, {"cost_an.dbf", kYes}}, "CN", "",
       {"236 A1", "240 A2", "243 A1"}, 0},
      {"no release controls for 51", "51", {{"Grosctrl.dbf", kYes}}, "CN", "", {}, 0},
      {"places of import", "51", {{"place_im.dbf", kYes}}, "CN", "",
       {U8(u8"246 [места доставки и таможенного оформления товара] A1")}, 0},
      {"TIR carnet", "40", {{"mdp_no.dbf", kYes}}, "CN",
       "field NGR C 2\nfield VIDTRANS C 2\nfield G29 C 8\nrow 26 | 31 |\n", {"247 A1"}, 0},
      {"Kaliningrad by transport", "78", {{"kalinngr.dbf", kMaybe}, {"Kalinn_z.dbf", kYes}}, "CN",
       "field NGR C 2\nfield VIDTRANS C 2\nfield G29 C 8\nrow 29 | | 10012020\n",
       {"248 A2", U8(u8"235 [Возможно |на территорию Калининградской ОЭЗ] A1 w")}, 0},
      {"inspection", "40", {{"inspect.dbf", kYes}}, "CN", "", {"620 A1"}, 0},
      {"utilisation fee", "40", {{"Sb_utilm.dbf", kMaybe}}, "CN", "", {U8(u8"547 [возможно|утилизационный сбор] A2")}, 0},
      {"ecological fee", "40", {{"UTIL_UP.dbf", u8"row * | A1 | Акт | A1\n"
                                                u8"row 8471300000 | 8471300000 | Машины | A1 | | | | | | | 3%\n"}},
       "CN", "", {U8(u8"547 [|экологический сбор 3%] A1")}, 0},
  };
  for (const TCase& c : cases) {
    Reset();
    info.Procedure = c.procedure;
    info.DispatchCountry.Code = c.dispatch;
    // The string is a whole table with its field lines. When it is empty no transport table is
    // supplied at all, which is not the same as one without rows.
    if (*c.transport) SubTable("DBRTRANS.DBF", c.transport);
    for (const auto& [table, rows] : c.tables) Measure(table, rows);
    EmptyTables();
    Item1("8471300000");
    Run();
    EXPECT_EQ(Box33(), c.expected) << c.name;
    EXPECT_EQ(Item(1).ControlListState, c.controlList) << c.name;
  }
  info.DispatchCountry.Code.clear();
}

TEST_F(Box33Test, CountryGroupControlAndInspectionDocument) {
  Measure("counctrl.dbf", u8"row * | A1 | Акт | A1\nrow 8471300000 | 8471300000 | Машины | A1 | | | | | | | | | | | | | | 01\n");
  Measure("inspect.dbf", kYes);
  EmptyTables();
  // The same inspection table gives 620 in ImportControls, where box 44 is empty. Document 09028
  // alone makes the difference.
  Box44("row 1 | 09028\n");
  Item1("8471300000");
  Run();
  // Origin CN is no CIS country: no 239; the veterinary document: no 620.
  EXPECT_EQ(Box33(), TLines{});
}

TEST_F(Box33Test, CostControlSwitchedOffLeavesItsAnalysis) {
  SwitchOff("COSTCTRL");
  // The same rows give 243 in ImportControls. Here nothing is expected, because the analysis is
  // not run once cost control is switched off; the missing costctrl.dbf gives no 26 for the same
  // reason.
  Measure("cost_an.dbf", kYes);
  EmptyTables({"costctrl.dbf"});
  Item1("8471300000");
  Run();
  EXPECT_EQ(Box33(), TLines{});
}

TEST_F(Box33Test, ExportControls) {
  // The finding names the second column of the act row, 22ps0311, which the code row reaches
  // through the key P1. The fifth column of the code row, 2 here and 1 in the next table, is the
  // REF of the case names.
  const char8_t* spirit311 = u8"row * | 22ps0311 | Постановление 311 | P1\n"
                             u8"row 8471300000 | 8471300000 | Спирт | P1 | 2\n";
  const char8_t* spirit311ref1 = u8"row * | 22ps0311 | Постановление 311 | P1\n"
                                 u8"row 8471300000 | 8471300000 | Спирт | P1 | 1\n";
  const char8_t* spirit312 = u8"row * | 22ps0312 | Постановление 312 | P2\n"
                             u8"row 8471300000 | 8471300000 | Спирт | P2 | 1\n";
  // The last column of the code row lists the offices of the act. The tables for 185, 1164 and the
  // other act differ in the act's code alone, so different outcomes for one office come from the
  // act; office1164none leaves the list out.
  const char8_t* office185 = u8"row * | 20a00185 | Приказ 185 | P3\n"
                             u8"row 8471300000 | 8471300000 | Машины | P3 | | | | | | | | | | | | | | | 10130000\n";
  const char8_t* office1164 = u8"row * | 12pr1164 | Приказ 1164 | P5\n"
                              u8"row 8471300000 | 8471300000 | Машины | P5 | | | | | | | | | | | | | | | 10130000\n";
  const char8_t* office1164none = u8"row * | 12pr1164 | Приказ 1164 | P5\n"
                                  u8"row 8471300000 | 8471300000 | Машины | P5\n";
  const char8_t* officeOther = u8"row * | 19a00001 | Приказ | P4\n"
                               u8"row 8471300000 | 8471300000 | Машины | P4 | | | | | | | | | | | | | | | 10130000\n";
  struct TCase {
    const char* name;
    const char* table;
    const char8_t* rows;
    const char* prev;
    const char* features;
    const char* g071;
    const char* box44;
    const char* origin;
    TLines expected;
    const char* destination = "";
    const char* procedure = "10";
    std::string mark;  // G32_1 (UTF-8)
  };
  // REF 1 of act 311 depends on the route: after procedure 51 the licence is only possible, to KZ
  // it is not asked, to CN it is firm. Act 312 is satisfied for Russian origin by document 06013,
  // while German origin without it gives 269. For offices, 10009100 passes under act 185 although
  // the row lists 10130000, whereas 10005000 gives 418 or 190 depending on the act, the procedure
  // and the postal mark.
  const TCase cases[] = {
      {"311 REF 2 with licence", "Spirt_ex.dbf", spirit311, "00", "000", "10000000", "row 1 | 01161\n", "CN", {}},
      {"311 REF 1 after 51", "Spirt_ex.dbf", spirit311ref1, "51", "000", "10000000", "", "CN",
       {U8(u8"333 [Возможно |- Спирт] 22ps0311 w")}},
      {"311 REF 1 to a union country", "Spirt_ex.dbf", spirit311ref1, "00", "000", "10000000", "", "CN", {}, "KZ"},
      {"311 REF 1 outside the union", "Spirt_ex.dbf", spirit311ref1, "00", "000", "10000000", "", "CN",
       {U8(u8"333 [|- Спирт] 22ps0311")}, "CN"},
      {"312 Russian origin with its document", "Spirt_ex.dbf", spirit312, "00", "000", "10000000", "row 1 | 06013\n",
       "RU", {}},
      {"312 German origin", "Spirt_ex.dbf", spirit312, "00", "000", "10000000", "", "DE",
       {U8(u8"269 [|- Спирт] 22ps0312")}},
      {"office of the act", "Place_ex.dbf", office185, "00", "000", "10009100", "", "CN", {}},
      {"another office, feature 004", "Place_ex.dbf", office185, "00", "004", "10005000", "", "CN",
       {"418 [8471300000] 20a00185"}},
      // Under another procedure only postal goods keep the act's exception;
      // the mark is read as its box value: "мпо" is "МПО".
      {"another office, postal goods in small letters", "Place_ex.dbf", office185, "00", "000", "10005000", "", "CN",
       {"418 [8471300000] 20a00185"}, "", "40", U8(u8"мпо")},
      {"another office, no postal goods", "Place_ex.dbf", office185, "00", "000", "10005000", "", "CN",
       {U8(u8"190 [оформлять на там.посту с кодом 10005000] 20a00185")}, "", "40", ""},
      {"another office, other act", "Place_ex.dbf", office1164, "00", "000", "10005000", "", "CN",
       {U8(u8"190 [оформлять на там.посту с кодом 10005000] 12pr1164")}},
      // Without the declaration's office, or without the act's list of offices,
      // there is no office to name: 418, not an empty 190.
      {"no office of the declaration", "Place_ex.dbf", office1164, "00", "000", "00000000", "", "CN",
       {"418 [8471300000] 12pr1164"}},
      {"no offices of the act", "Place_ex.dbf", office1164none, "00", "000", "10005000", "", "CN",
       {"418 [8471300000] 12pr1164"}},
      {"offices of export, no box 29", "Place_ex.dbf", officeOther, "00", "000", "10005000", "", "CN",
       {U8(u8"246 [пункты пропуска при вывозе товара, проверьте компетенцию таможенного поста] 19a00001")}},
  };
  for (const TCase& c : cases) {
    Reset();
    info.Direction = "ЭК"_w;
    info.Procedure = c.procedure;
    info.PrevProcedure = c.prev;
    // On export the destination under test is passed in through the dispatch country. Reset leaves
    // this field alone, so it is set for every case, also to empty.
    info.DispatchCountry.Code = c.destination;
    header = "field G071 C 8\nfield G072 D\nrow " + std::string(c.g071) + " | 20.01.2026\n";
    RefTable("Tam.Dbf", "field CODE C 8\nfield OLDCODE C 8\nrow 10130000 |\nrow 10009100 |\n");
    Box44(c.box44);
    Measure(c.table, c.rows);
    EmptyTables();
    // The feature is the last three digits of the procedure code, so "004" gives 1000004. The
    // declaration's own procedure is set apart in info, which is why the cases under "40" still
    // have an item code starting with 10.
    Goods(std::string(kGoodsFields) + "row 1 | x | 8471300000 | " + c.origin + " | 1000" + c.features + " | | | " +
          c.mark + "\n");
    Run();
    EXPECT_EQ(Box33(), c.expected) << c.name;
  }
  info.DispatchCountry.Code.clear();
}

TEST_F(Box33Test, MilitaryLicences) {
  struct TCase {
    int licMil;
    TLines findings;
    TLines docs;
    // The sub-field G331 of the goods table; none: a table without it.
    const char8_t* g331 = nullptr;
  };
  // LicMil 0 skips the licence. With 1 and 2 the finding 311 appears, and the requirement's state
  // is 1 or 0. With 3 the requirement is firm, state 2, and there is no finding.
  const TCase cases[] = {
      {0, {}, {}},
      // Asked (the batch answer "no"), the row still lists the code: possibly
      // required; a goods table without G331 holds no mark "С".
      {1, {"311 A2"}, {"1 01161 A2"}},
      // The mark "С" in G331 takes the possible licence away; an empty G331 does not.
      {1, {"311 A2"}, {"0 01161 A2"}, u8"С"},
      {1, {"311 A2"}, {"1 01161 A2"}, u8""},
      // Not asked: possibly, then as the setting says.
      {2, {"311 A2"}, {"0 01161 A2"}},
      {3, {}, {"2 01161 A2"}},
  };
  for (const TCase& c : cases) {
    Reset();
    rt.GTDSetup.LicMil = c.licMil;
    // Asking is switched on before the run so that the last check of the loop can tell whether the
    // section leaves the setting as it found it, whichever way LicMil made it ask.
    rt.settings.RefAskId = 1;
    Measure("LicMilit.dbf", kMaybe);
    EmptyTables();
    // A null pointer means a goods table without the column G331, an empty string a table with the
    // column left blank. Both must give the same requirement, and only the mark takes it away.
    if (c.g331)
      Goods(std::string(kGoodsFields) + "field G331 C 1\nrow 1 | x | 8471300000 | CN | 4000000 | | | | " +
            U8(c.g331) + "\n");
    else
      Item1("8471300000");
    Run();
    const std::string name = IntToStr(c.licMil) + (c.g331 ? " G331 " + U8(c.g331) : std::string());
    EXPECT_EQ(Box33(), c.findings) << name;
    EXPECT_EQ(Docs(), c.docs) << name;
    EXPECT_EQ(rt.settings.RefAskId, 1) << c.licMil;
  }
}

TEST_F(Box33Test, RequirementsOfImport) {
  struct TCase {
    const char* name;
    std::vector<std::pair<const char*, const char8_t*>> tables;
    const char* box44;
    const char* procedure;
    TLines findings;
    TLines docs;
  };
  // The state shows how the tables combine. A firm licence row alone yields only 1, and a firm
  // quota row beside it raises this to 2; the quota table alone passes on its own answer. A
  // presented 01202 turns a possible veterinary document into a firm 01201. Technical regulation
  // gives just the finding 320 under procedure 10, but a requirement under 40.
  const TCase cases[] = {
      {"veterinary possibly, presented", {{"veterin.dbf", kMaybe}}, "row 1 | 01202\n", "40", {"690 A2"}, {"2 01201 A2"}},
      {"timber", {{"DREVESINA.DBF", kYes}}, "", "40", {}, {"2 09032 A1"}},
      {"licence with no quota", {{"Lic_IMP.dbf", kYes}}, "", "40", {}, {"1 01011,01151,01251 A1"}},
      {"quota and licence", {{"Lic_IMP.dbf", kYes}, {"Quot_Imp.dbf", kYes}}, "", "40", {},
       {"2 01011,01151,01251 A1"}},
      // The quota table alone lists the code: its answer 1 or 2 keeps the requirement.
      {"quota possibly, no licence", {{"Quot_Imp.dbf", kMaybe}}, "", "40", {}, {"1 01011,01151,01251 A2"}},
      {"quota, no licence", {{"Quot_Imp.dbf", kYes}}, "", "40", {}, {"2 01011,01151,01251 A1"}},
      {"technical regulation for 10", {{"Techregm.DBF", kYes}}, "", "10", {"320 A1"}, {}},
      {"technical regulation for 40", {{"Techregm.DBF", kYes}, {"Gos_reg.dbf", kYes}}, "", "40", {"693 A1"},
       {"2 0140? A1", "2 01206 A1"}},
      {"marking account with 01271", {{"Mark_acc.dbf", kYes}}, "row 1 | 01271\n", "40", {}, {U8(u8"2 01271 М")}},
      {"plant health possibly", {{"fitosan.dbf", kMaybe}}, "", "40", {"691 A2"}, {"1 01207 A2"}},
  };
  for (const TCase& c : cases) {
    Reset();
    info.Procedure = c.procedure;
    Box44(c.box44);
    for (const auto& [table, rows] : c.tables) Measure(table, rows);
    EmptyTables();
    Item1("8471300000");
    Run();
    EXPECT_EQ(Box33(), c.findings) << c.name;
    EXPECT_EQ(Docs(), c.docs) << c.name;
  }
}

// On export the quota table Quoted.dbf takes the licence requirement over on
// its answer 2 whatever the record's state (the import quota keeps to a state
// below 2), so a licence row answering 2 gives way to the quota row's act.
TEST_F(Box33Test, ExportQuotaTakesAFirmLicenceOver) {
  // The quota row has its own act Q1 while kYes uses A1, so the act in the requirement tells which
  // of the two tables supplied it.
  const char8_t* quota = u8"row * | Q1 | Квота | Q1\nrow 8471300000 | 8471300000 | Квота | Q1\n";
  Reset();
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  Measure("Lic_EXP.dbf", kYes);
  Measure("Quoted.dbf", quota);
  EmptyTables();
  Item1("8471300000");
  Run();
  EXPECT_EQ(Docs(), TLines{"2 01011,01151,01251 Q1"});
  EXPECT_EQ(Item(1).QuotaState, 2);
}

TEST_F(Box33Test, PurposeConclusionFromTheFootnote) {
  struct TCase {
    std::string text;
    std::string direction;
    TLines docs;
  };
  // A footnote is a number with a closing bracket that belongs to no opening one. In "(кроме 3)"
  // the bracket is paired, so 3 is no footnote; in "(ввоз) 3)" the first pair is closed and the
  // last bracket counts. The number also depends on the direction: 3 asks for 05019 on import and
  // for nothing on export, while 10 asks for 05025 on export. Footnote 15 with the text on
  // industrial assembly adds 05996.
  const TCase cases[] = {
      {U8(u8"- прочие 3)"), U8(u8"ИМ"), {U8(u8"2 05019 Заключение о целевом назначении товара")}},
      {U8(u8"- прочие (кроме 3)"), U8(u8"ИМ"), {}},
      {U8(u8"- прочие (ввоз) 3)"), U8(u8"ИМ"), {U8(u8"2 05019 Заключение о целевом назначении товара")}},
      {U8(u8"- прочие 3)"), U8(u8"ЭК"), {}},
      {U8(u8"- прочие 2)"), U8(u8"ИМ"), {}},
      {U8(u8"- прочие 10)"), U8(u8"ЭК"), {U8(u8"2 05025 Заключение о целевом назначении товара")}},
      {U8(u8"- ДЛЯ ПРОМЫШЛЕННОЙ СБОРКИ 15)"), U8(u8"ИМ"),
       {U8(u8"2 05023 Заключение о целевом назначении товара"),
        U8(u8"2 05996 Соглашение о ввозе товаров для промышленной сборки")}},
  };
  for (const TCase& c : cases) {
    Reset();
    info.Direction = Utf8ToWin1251(c.direction);
    info.Procedure = c.direction == U8(u8"ЭК") ? "10" : "40";
    std::string image;
    std::string error;
    // The footnote is read from the leaf's text, so each case builds a nomenclature of its own.
    // ASSERT stops here on a text that cannot be built, since the old file would otherwise give
    // misleading results.
    ASSERT_TRUE(BuildNomenclatureFromText(U8(u8"section | X\n  chapter 84 | Машины\n    heading 8471 | Машины\n") +
                                          "      leaf 8471300000 | " + c.text + "\n",
                                          image, error))
        << error;
    dir.Write("ref/TN2.TNF", image);
    // A list with box 33 alone is enough, as nothing recorded by box 31 is looked at.
    TGtdCheckList list;
    list.AddItemBox("33", CheckCommodityBox33GTD);
    EmptyTables();
    Item1("8471300000");
    RunLoop(&list);
    TLines docs;
    // Only the documents of the footnotes are compared, so another requirement of the section does
    // not disturb the result. The fragment "0502" covers both 05023 and 05025.
    for (const std::string& d : Docs())
      if (d.find("0502") != std::string::npos || d.find("05019") != std::string::npos ||
          d.find("05996") != std::string::npos)
        docs.push_back(d);
    EXPECT_EQ(docs, c.docs) << c.text;
  }
}

TEST_F(Box33Test, BadInput) {
  // A measure table lacking the columns read; codes of letters and of 40
  // digits: findings or nothing, never a crash.
  RefTable("MARK_ID.dbf", "field MinCode C 12\nfield MaxCode C 12\nrow 8471300000 | 8471300000\n");
  // The table was written by RefTable with a layout of its own, not by Measure, so its name is
  // noted by hand. Otherwise EmptyTables would replace it with a complete but empty table.
  written.insert("MARK_ID.DBF");
  EmptyTables();
  // G33 is widened to 40 characters so that the long code reaches the section uncut. G39, G334 and
  // G32_1 are absent, which tests reading a goods table without them.
  Goods("field G32 N 3\nfield G31_1 C 250\nfield G33 C 40\nfield G34 C 2\nfield G37 C 7\n"
        "row 1 | x | ABCDEFGHIJ | CN | 4000000\nrow 2 | x | " + std::string(40, '9') + " | CN | 4000000\n"
        "row 3 | x | 8471300000 | CN | 4000000\n");
  Run();
  // The two bad codes must not end the loop: the third item still has to be loaded. The states
  // below belong to it, as seen keeps the last item.
  EXPECT_EQ(info.Goods.size(), 3u);
  // Item 3 is listed, its row has no group: possibly, the default group.
  EXPECT_EQ(seen.MarkingState, 1);
  EXPECT_EQ(seen.MarkingGroup, "13");
}

TEST_F(Box33Test, LongOfficeListOfExport) {
  // An office list of 2,000 offices over 80 rows (the rows' values are
  // joined by the lookup, whose cost grows with the square of the list).
  std::string rows = U8(u8"row * | 19a00001 | Приказ | P4\nrow 8471300000 | 8471300000 | Машины | P4\n");
  // Each row adds 25 consecutive codes, from 10000000 in the first row to 10001999 in the last.
  // The rows leave their code columns empty and so continue the 8471300000 row above them.
  for (int row = 0; row < 80; ++row) {
    std::string offices;
    for (int i = 0; i < 25; ++i) offices += (i ? "," : "") + IntToStr(10000000 + row * 25 + i);
    rows += "row | | | | | | | | | | | | | | | | | | " + offices + "\n";
  }
  RefTable("Place_ex.dbf", std::string(kTariffLayout) + kExtraColumns + rows);
  written.insert("PLACE_EX.DBF");
  RefTable("Tam.Dbf", "field CODE C 8\nfield OLDCODE C 8\nrow 10000001 |\n");
  EmptyTables();
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  // 10000001 is the second office of the first continuation row and is also listed in Tam.Dbf, so
  // it has to be found in the joined list.
  SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nfield G29 C 8\nrow 29 | | 10000001\n");
  // Two equal items make the section go through the long list again for the second one.
  Goods(std::string(kGoodsFields) + "row 1 | x | 8471300000 | CN | 1000000 | | |\n"
                                    "row 2 | x | 8471300000 | CN | 1000000 | | |\n");
  Run();
  // The office of box 29 is among them: nothing; the masks were made once.
  EXPECT_EQ(Box33(), TLines{});
  EXPECT_EQ(info.Goods.size(), 2u);
}

// Stops the check when it is asked a question, as a user's Cancel would.
class TStoppingChooser : public IRefRowChooser {
 public:
  // The runtime owns the chooser through refChooser, so the reference held here does not outlive
  // its target.
  explicit TStoppingChooser(TRuntime& rt) : rt_(rt) {}
  int ChooseAnswerRow(const TRefRowQuestion&) override {
    // Cancelling is signalled by this flag and not by the returned number. The section has to look
    // at the flag after the question and leave.
    rt_.CheckAborted = true;
    return 0;
  }

 private:
  TRuntime& rt_;
};

TEST_F(Box33Test, StopInTheMiddleOfTheSection) {
  // The user stops at the question of the fee table, after the marking link
  // and the fee link were taken: the loop ends, the links are freed (ASan
  // would see a leak otherwise), no later table is consulted.
  Measure("MARK_ID.dbf", u8"row * | M1 | Маркировка | M1\n"
                         u8"row 8471300000 | 8471300000 | Ноутбуки | M1 | | | | | | | | | 13 | 0\n");
  Measure("Sb_utilm.dbf", kMaybe);
  // This table would add a licence requirement if it were reached. The empty Docs44 below shows
  // that the section stopped before it.
  Measure("Lic_IMP.dbf", kYes);
  EmptyTables();
  Goods(std::string(kGoodsFields) + "row 1 | x | 8471300000 | CN | 4000000 | | |\n"
                                    "row 2 | x | 8471300000 | CN | 4000000 | | |\n");
  // Both settings are needed for the question to reach the chooser; without a question nothing
  // would set the abort flag and the run would go to its end.
  rt.settings.RefAskId = 1;
  rt.settings.RefAskOnce = false;
  rt.refChooser = std::make_unique<TStoppingChooser>(rt);
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  Run();
  // The second item is never loaded, so the stop ends the whole loop and not just the section of
  // the first item.
  EXPECT_EQ(info.Goods.size(), 1u);
  EXPECT_TRUE(Item(1).Docs44.empty());
  EXPECT_EQ(seen.MarkingState, -1);  // box 31 never ran
}

}  // namespace
