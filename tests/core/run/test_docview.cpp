// The electronic view's model: reading the description and form files, the
// palette, the layout of records and moving between fields.
#include "core/run/docview.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/protocolview.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

const std::vector<std::string>& Shown(TRuntime& rt) {
  return static_cast<THeadlessMessages&>(*rt.messages).Shown();
}

const char* const kDcf = R"(
[GTDVIEW.Header]
; comment
MainBlock = goods

[GTDVIEW.Files]
MAIN=dhead.dbf
GOODS[G071, G072 ,G073]=dbr2.dbf
G44 [G32] = dbr44.dbf
OTHER=notlisted.dbf
[Next]
)";

const char* const kForm = R"(
[MAIN]
600X100 `Заголовок
DATA 10 10 100 20 G071 `Код
DATA 120 10 100 20 G072
TEXT 10 40 50 10 `@@G44@Графа 44
TEXT 10 60 50 10 `@только текст
TEXT 10 70 50 10
LINE 0 90 600 0
/
[main\GOODS]
600x50 `Товар %D
DATA 10 5 50 20 G32
DATA 70 5 50 20 G33
/
[G44]
600X30 `Документы
DATA 10 5 80 20 G441
/
[EMPTY]
DATA 1 2 3 4
)"_w;

std::vector<std::string> Lines(const char* text) { return SplitFileLines(text); }

struct Kit {
  TempDir dir;
  TRuntime rt;
  Kit() {
    TDocInfo gtd;
    gtd.Code = "GTD";
    gtd.Files = {"DHEAD.DBF", "DBR2.DBF", "DBR44.DBF"};
    gtd.ArmShowId = "GTDVIEW";
    gtd.ArmShowF = "gtdform";
    rt.DocsList.Kinds = {gtd};
    rt.ZrvPath = dir.File("zrv/");
    rt.ParvekDir = dir.File("parvek/");
    dir.Write("zrv/Data/gtdform.sf2", kForm);
  }
};

}  // namespace

TEST(DocView, MulDivRoundsHalfAwayFromZero) {
  struct Case { int a, b, c, want; } cases[] = {
      {10, 150, 100, 15}, {5, 150, 100, 8}, {-5, 150, 100, -8}, {3, 50, 100, 2},
      {1, 1, 0, -1},      {2000000000, 2, 1, -1}, {-11, -72, 96, 8}, {7, 100, 100, 7}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
  EXPECT_EQ(KeyListToPlus("G071, G072 ,G073"), "G071+G072+G073");
}

TEST(DocView, ReadsBlocksObjectsAndLinks) {
  Kit k;
  TDocStruct ds;
  ds.LoadDocStruct(k.rt, Lines(kDcf), "GTD", 100, 150);
  EXPECT_TRUE(Shown(k.rt).empty());
  ASSERT_TRUE(ds.Viewable);
  EXPECT_EQ(ds.MainBlockName, "GOODS");
  ASSERT_EQ(ds.Blocks.size(), 3u);
  const TDocBlock& m = *ds.Blocks[0];
  EXPECT_EQ(m.Name, "MAIN");
  EXPECT_EQ(m.Parent, "");
  EXPECT_EQ(m.Width, 900);
  EXPECT_EQ(m.Height, 100);
  EXPECT_EQ(m.Caption, "Заголовок"_w);
  ASSERT_EQ(m.Objects.size(), 5u);
  EXPECT_EQ(m.Objects[0].X, 15);  // scaled by 150
  EXPECT_EQ(m.Objects[0].Label, "Код"_w);
  EXPECT_EQ(m.Objects[2].Kind, kObjLink);
  EXPECT_EQ(m.Objects[2].Target, "G44");
  EXPECT_EQ(m.Objects[2].Text, "Графа 44"_w);
  EXPECT_EQ(m.Objects[3].Kind, kObjText);
  EXPECT_EQ(m.Objects[3].Text, "@только текст"_w);
  EXPECT_EQ(m.Objects[4].Kind, kObjLine);
  const TDocBlock& g = *ds.Blocks[1];
  EXPECT_EQ(g.Name, "GOODS");
  EXPECT_EQ(g.KeyFields, "G071+G072+G073");
  EXPECT_EQ(g.File, "DBR2.DBF");
  EXPECT_EQ(g.Parent, "MAIN");
  EXPECT_EQ(ds.Blocks[2]->Name, "G44");
  EXPECT_EQ(ds.Blocks[2]->Parent, "MAIN");
  EXPECT_EQ(ds.Blocks[2]->KeyFields, "G32");
  EXPECT_EQ(ds.DocBlockNumber("g44"), 3);
  EXPECT_TRUE(ds.HasDocBlock("goods"));
  EXPECT_FALSE(ds.HasDocBlock("OTHER"));
}

TEST(DocView, ErrorBoxes) {
  struct Case {
    const char* name;
    const char* kind;
    const char* dcf;
    const char* form;  // nullptr: the kit's form file
    std::vector<std::string> shown;
  } cases[] = {
      {"unknown kind", "XYZ", kDcf, nullptr,
       {"Ошибка! Документ XYZ не описан в файле Parvek.Ini"_w, "Документ XYZ не будет выведен на экран"_w}},
      {"no block", "GTD", "[GTDVIEW.Files]\nX=notlisted.dbf\n", nullptr,
       {"Просмотр документа GTD не описан в файле DCF"_w, "Документ GTD не будет выведен на экран"_w}},
      {"no main", "GTD", "[GTDVIEW.Files]\nGOODS=dbr2.dbf\n", "[GOODS]\nDATA 1 1 1 1 G32\n",
       {"В документне GTD не описан блок Mian"_w, "Документ GTD не будет выведен на экран"_w}},
      {"dropped lines", "GTD", "[GTDVIEW.Files]\nMAIN=dhead.dbf\n", "[MAIN]\nDATA 1 1 1 1\nTEXT 1 1 1 1\n",
       {"В документне GTD не описано ни одного блока"_w, "Документ GTD не будет выведен на экран"_w}},
  };
  for (const Case& c : cases) {
    Kit k;
    TDocStruct ds;
    if (c.form) {
      const std::vector<std::string> form = Lines(c.form);
      ds.LoadDocStruct(k.rt, Lines(c.dcf), c.kind, 100, 100, &form);
    } else {
      ds.LoadDocStruct(k.rt, Lines(c.dcf), c.kind, 100, 100);
    }
    EXPECT_FALSE(ds.Viewable) << c.name;
    EXPECT_EQ(Shown(k.rt), c.shown) << c.name;
  }
  Kit k;
  DeleteOneFile(k.dir.File("zrv/Data/gtdform.sf2"));
  TDocStruct ds;
  ds.LoadDocStruct(k.rt, Lines(kDcf), "GTD", 100, 100);
  ASSERT_EQ(Shown(k.rt).size(), 2u);
  EXPECT_EQ(Shown(k.rt)[0], "Ошибка открытия файла gtdform.sf2"_w);
}

TEST(DocView, UnclosedSectionTakesTheRest) {
  Kit k;
  TDocStruct ds;
  const std::vector<std::string> form = Lines("[MAIN]\nDATA 1 1 1 1 A\n[GOODS]\nDATA 2 2 2 2 B\n");
  ds.LoadDocStruct(k.rt, Lines("[GTDVIEW.Files]\nMAIN=dhead.dbf\n"), "GTD", 100, 100, &form);
  ASSERT_TRUE(ds.Viewable);
  EXPECT_EQ(ds.Blocks[0]->Objects.size(), 2u);
}

TEST(DocView, PaletteForms) {
  const TPalette d = DefaultPalette();
  EXPECT_EQ(d.Entries[0].Color2, kClBtnFace);
  EXPECT_EQ(d.Entries[5].Style, 1);
  const TPalette pts = ReadPalette(Lines("PAL\n3D\n150\n200\nБланк\n1\n2\nArial\n9\n3\n2\n"_w), 96);
  EXPECT_EQ(pts.HScale, 150);
  EXPECT_EQ(pts.VScale, 200);
  EXPECT_EQ(pts.Entries[0].FontName, "Arial");
  EXPECT_EQ(pts.Entries[0].FontSize, 9);
  EXPECT_EQ(pts.Entries[0].Style, 2);
  EXPECT_EQ(pts.Entries[1].Name, "Поле"_w);  // the default stays
  const TPalette px = ReadPalette(Lines("2D\nx\ny\nA\n1\n2\nF\n-11\n0\n257\n"), 96);
  EXPECT_EQ(px.HScale, 100);
  EXPECT_EQ(px.VScale, 0);
  EXPECT_EQ(px.Entries[0].FontSize, 8);
  EXPECT_EQ(px.Entries[0].Style, 1);
  const TPalette junk = ReadPalette(Lines("\x01\x02garbage\n\n\n"), 96);
  EXPECT_EQ(junk.HScale, 100);
  EXPECT_EQ(FieldFillColor(d, 2), 0xC8FFFF);
  EXPECT_EQ(FieldFillColor(d, 4), 0xFFC8C8);
  EXPECT_EQ(FieldFillColor(d, 0), 0xD2D200);
  EXPECT_EQ(EditorColor(d, 5), 0x0000FF);
  EXPECT_EQ(EditorColor(d, 0), 0xFFFF80);
}

namespace {

const char* const kLaidForm = R"(
[MAIN]
600X100 `Заголовок
DATA 10 10 100 20 G071
DATA 1 1 1 1 G072
/
[main\GOODS]
600x50 `Товар %D
DATA 10 5 50 20 G32
DATA 70 5 50 20 G33
/
[GOODS\G44]
600X30 `Документы
TEXT 1 1 1 1 `t
DATA 10 5 80 20 G441
/
[EMPTY]
)"_w;

struct Laid : Kit {
  TDBFBase tables{rt};
  TDocStruct ds;
  explicit Laid(int scale = 100) {
    const std::string head = WriteDbf(dir, "DHEAD.DBF", "field G071 C 8\nfield G072 C 6\nrow 1 | A\n");
    const std::string goods =
        WriteDbf(dir, "DBR2.DBF", "field G32 N 3\nfield G33 C 10\nrow 1 | x\nrow 2 | y\nrow 3 | z\n");
    const std::string g44 = WriteDbf(dir, "DBR44.DBF", "field G32 N 3\nfield G441 C 5\nrow 2 | a\nrow 9 | b\nrow 2 | c\n");
    EXPECT_TRUE(tables.OpenTables(true, {head, goods, g44}, ""));
    const std::vector<std::string> form = Lines(kLaidForm);
    ds.LoadDocStruct(rt, Lines(kDcf), "GTD", scale, scale, &form);
    LayoutDocStruct(ds, tables, scale);
  }
  std::string Render() const {
    std::string out;
    for (const auto& p : ds.Places)
      out += p->Block->Name + ":" + std::to_string(p->RecordNo) + "@" + std::to_string(p->Top) +
             (p->Header ? "H" : "") + " ";
    return out;
  }
};

}  // namespace

TEST(DocView, LayoutFiltersChildrenByKeyAtTwoScales) {
  Laid a;
  ASSERT_TRUE(a.ds.Viewable);
  // Goods items have headers (the main block); G44 rows follow the item with their key.
  EXPECT_EQ(a.Render(), "MAIN:1@1 GOODS:1@106H GOODS:2@186H G44:1@266H G44:3@326 GOODS:3@361H ");
  EXPECT_EQ(PageWidth(a.ds), 600);
  EXPECT_EQ(PageHeight(a.ds, 100), 361 + 50 + 8);
  Laid b(200);
  EXPECT_EQ(b.Render(), "MAIN:1@1 GOODS:1@211H GOODS:2@371H G44:1@531H G44:3@651 GOODS:3@721H ");
  // Only the places meeting the view.
  const auto [first, last] = VisiblePlaces(a.ds, 200, 70, 100);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(last, 4u);
  const auto all = VisiblePlaces(a.ds, 0, 10000, 100);
  EXPECT_EQ(all.first, 0u);
  EXPECT_EQ(all.second, a.ds.Places.size());
}

TEST(DocView, NextPrevFieldsLinksAndFindings) {
  Laid a;
  auto& P = a.ds.Places;
  TFieldRef f = SelectNextField(a.ds, P[0].get(), nullptr);
  EXPECT_EQ(f.Field->Text, "G071");
  f = SelectNextField(a.ds, f.Place, f.Field);
  EXPECT_EQ(f.Field->Text, "G072");
  f = SelectNextField(a.ds, f.Place, f.Field);
  EXPECT_EQ(f.Place, P[1].get());
  EXPECT_EQ(f.Field->Text, "G32");
  f = SelectPrevField(a.ds, f.Place, f.Field);
  EXPECT_EQ(f.Place, P[0].get());
  EXPECT_EQ(f.Field->Text, "G072");
  f = SelectPrevField(a.ds, P[0].get(), &P[0]->Block->Objects[0]);
  EXPECT_EQ(f.Field->Text, "G071");  // the first field stays
  f = SelectNextField(a.ds, P[5].get(), &P[5]->Block->Objects[1]);
  EXPECT_EQ(f.Place, P[5].get());  // the last field stays
  EXPECT_EQ(f.Field->Text, "G33");

  f = SelectErrorField(a.ds, "dbr2.dbf", "g33", 2, 2);
  EXPECT_EQ(f.Place, P[2].get());
  EXPECT_EQ(f.Field->Text, "G33");
  EXPECT_FALSE(SelectErrorField(a.ds, "DBR2.DBF", "G33", 2, 7).Valid());
  // Without a path: the key field G32 in the goods item.
  f = SelectErrorField(a.ds, "DBR44.DBF", "", 3, 0);
  EXPECT_EQ(f.Place, P[5].get());
  EXPECT_EQ(f.Field->Text, "G32");

  f = FollowLink(a.ds, "GOODS|2|G44");
  EXPECT_EQ(f.Place, P[3].get());
  EXPECT_EQ(f.Field->Text, "G441");
  EXPECT_FALSE(FollowLink(a.ds, "GOODS|3|G44").Valid());
}

// The protocol window's model loads each entry's structure when it opens and
// enables the electronic view for a viewable one with records.
TEST(DocView, ProtocolWindowLoadsTheStructure) {
  TempDir user;
  TempDir zrv;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  ferian::testing::OpenSampleDeclaration(rt, user, doc);
  const TDocInfo* gtd = rt.DocsList.FindDocKind("GTD");
  ASSERT_NE(gtd, nullptr);
  ASSERT_GE(gtd->Files.size(), 2u);
  rt.ZrvPath = zrv.Path();
  zrv.Write("Data/" + gtd->ArmShowId + ".dcf", "[" + gtd->ArmShowId + ".Files]\nMAIN=" + gtd->Files[0] +
                                                   "\nGOODS[G071,G072,G073]=" + gtd->Files[1] + "\n");
  zrv.Write("Data/" + gtd->ArmShowF + ".sf2",
            "[MAIN]\n600X100\nDATA 1 1 50 10 G071\n/\n[GOODS]\n600X40 `Item %D\nDATA 1 1 50 10 G32\n/\n");
  TProtocolView view(rt, nullptr, gtd);
  const TProtocolDocState s = view.ChooseDocument(0);
  EXPECT_TRUE(s.View3Enabled);
  EXPECT_FALSE(s.View2Enabled);  // no findings, no tree
  EXPECT_EQ(s.Pressed, TViewButton::View3);
  ASSERT_NE(view.ShownStruct(), nullptr);
  ASSERT_TRUE(view.ShownStruct()->Viewable);
  LayoutDocStruct(*view.ShownStruct(), *view.ShownTables(), view.Palette().VScale);
  const int records = view.ShownTables()->FindTable(gtd->Files[0])->RecordCount() +
                      view.ShownTables()->FindTable(gtd->Files[1])->RecordCount();
  EXPECT_EQ(static_cast<int>(view.ShownStruct()->Places.size()), records);

  // Without a description file: the error box names the main one, not viewable.
  TempDir bare;
  rt.ZrvPath = bare.Path();
  TProtocolView none(rt, nullptr, gtd);
  EXPECT_FALSE(none.ChooseDocument(0).View3Enabled);
  const auto& shown = Shown(rt);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], "Ошибка открытия файла "_w + bare.Path() + "Data/ZORVEL.DCF");
}

namespace {

// Tops follow each other, records are in range and each appears once.
void ExpectInvariants(const Laid& a, const char* step) {
  std::set<std::pair<std::string, int>> seen;
  for (std::size_t i = 0; i < a.ds.Places.size(); ++i) {
    const TBlockPlace& p = *a.ds.Places[i];
    const std::int32_t want = i == 0 ? 1 : a.ds.Places[i - 1]->Top + PlaceStep(*a.ds.Places[i - 1], 100);
    EXPECT_EQ(p.Top, want) << step << " place " << i;
    TDBFFile* t = a.tables.FindTable(p.Block->File);
    EXPECT_GE(p.RecordNo, 1) << step;
    EXPECT_LE(p.RecordNo, t->RecordCount()) << step;
    EXPECT_TRUE(seen.emplace(p.Block->File, p.RecordNo).second) << step << " twice: " << p.RecordNo;
  }
}

std::string G441(Laid& a, const TBlockPlace& p) {
  TDBFFile* t = a.tables.FindTable("DBR44.DBF");
  t->GoToRecord(p.RecordNo);
  return Trim(t->GetFieldText("G441"));
}

}  // namespace

TEST(DocView, AddsAndDeletesRecords) {
  Laid a;
  ExpectInvariants(a, "laid");
  // A sub-block record after the run of item 2's G44 rows, with item 2's key.
  TBlockPlace* added = AddBlockRecord(a.ds, a.tables, a.ds.Places[3].get(), 100);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(a.Render(), "MAIN:1@1 GOODS:1@106H GOODS:2@186H G44:1@266H G44:3@326 G44:4@361 GOODS:3@396H ");
  TDBFFile* g44 = a.tables.FindTable("DBR44.DBF");
  g44->GoToRecord(4);
  EXPECT_EQ(Trim(g44->GetFieldText("G32")), "2");
  ExpectInvariants(a, "add G44");
  // A goods item at the end with a header.
  TBlockPlace* item = AddBlockRecord(a.ds, a.tables, a.ds.Places[1].get(), 100);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Header);
  EXPECT_EQ(item, a.ds.Places.back().get());
  ExpectInvariants(a, "add goods");
  // Deleting G44 record 1 renumbers the later ones; its header passes on.
  TFieldRef cur = DeleteBlockRecord(a.ds, a.tables, a.ds.Places[3].get(), 100, {});
  EXPECT_EQ(a.Render(), "MAIN:1@1 GOODS:1@106H GOODS:2@186H G44:2@266H G44:3@326 GOODS:3@361H GOODS:4@441H ");
  EXPECT_EQ(G441(a, *a.ds.Places[3]), "c");
  EXPECT_EQ(cur.Place, a.ds.Places[2].get());
  EXPECT_EQ(cur.Field->Text, "G33");
  ExpectInvariants(a, "delete G44");
  // A goods item: No deletes nothing; Yes deletes it with its rows.
  const std::string before = a.Render();
  cur = DeleteBlockRecord(a.ds, a.tables, a.ds.Places[2].get(), 100, [] { return false; });
  EXPECT_EQ(a.Render(), before);
  cur = DeleteBlockRecord(a.ds, a.tables, a.ds.Places[2].get(), 100, [] { return true; });
  EXPECT_EQ(a.Render(), "MAIN:1@1 GOODS:1@106H GOODS:2@186H GOODS:3@266H ");
  EXPECT_EQ(g44->RecordCount(), 1);  // only the row of the key 9
  ExpectInvariants(a, "delete goods");
  // The first place: the following ones start at the top, the first field current.
  cur = DeleteBlockRecord(a.ds, a.tables, a.ds.Places[0].get(), 100, {});
  EXPECT_EQ(a.ds.Places.front()->Top, 1);
  EXPECT_EQ(cur.Place, a.ds.Places.front().get());
  EXPECT_EQ(cur.Field->Text, "G32");
  ExpectInvariants(a, "delete first");
}

TEST(DocView, EditorHitsAndCommits) {
  Laid a;
  auto& P = a.ds.Places;
  // Field rectangles, borders included; header boxes; links by measured text.
  TFieldRef f = FieldAtPoint(a.ds, 10, 11, 100);
  EXPECT_EQ(f.Field->Text, "G071");
  f = FieldAtPoint(a.ds, 60, 106 + 25 + 25, 100);
  EXPECT_EQ(f.Place, P[1].get());
  EXPECT_EQ(f.Field->Text, "G32");
  EXPECT_FALSE(FieldAtPoint(a.ds, 61, 156, 100).Valid());
  TBlockPlace* hit = nullptr;
  EXPECT_EQ(HeaderButtonAt(a.ds, 600 - 35, 186 + 5, 100, 100, &hit), 1);
  EXPECT_EQ(hit, P[2].get());
  EXPECT_EQ(HeaderButtonAt(a.ds, 600 - 10, 186 + 5, 100, 100, &hit), 2);
  EXPECT_EQ(HeaderButtonAt(a.ds, 600 - 23, 186 + 5, 100, 100, &hit), 0);

  // The editor's text and length; a missing field opens empty.
  TEditorText e = ReadFieldForEditor(a.tables, {P[2].get(), &P[2]->Block->Objects[1]});
  EXPECT_EQ(Trim(e.Text), "y");
  EXPECT_EQ(e.MaxLength, 10);
  TBlockObject missing{kObjField, 0, 0, 5, 5, "NOPE", "", ""};
  e = ReadFieldForEditor(a.tables, {P[2].get(), &missing});
  EXPECT_EQ(e.Text, "");

  // Scrolling a field into view.
  const TFieldRef low{P.back().get(), &P.back()->Block->Objects[1]};
  const TScrollPos s = ScrollFieldIntoView(low, {0, 0}, 100, 100, 100, 100);
  EXPECT_EQ(s.X, 70 + 50 + 18 - 100);
  EXPECT_GT(s.V * 8 + 100, 361 + 25 + 5 + 20);
  EXPECT_EQ(ScrollFieldIntoView({P[0].get(), &P[0]->Block->Objects[0]}, s, 100, 100, 100, 100), (TScrollPos{10, 1}));

  // A plain field changes in its record only; equal text changes nothing.
  EXPECT_FALSE(CommitFieldEdit(a.tables, {P[2].get(), &P[2]->Block->Objects[1]}, "Y", "G071+G072+G073"));
  EXPECT_TRUE(CommitFieldEdit(a.tables, {P[2].get(), &P[2]->Block->Objects[1]}, "new", "G071+G072+G073"));
  TDBFFile* goods = a.tables.FindTable("DBR2.DBF");
  goods->GoToRecord(2);
  EXPECT_EQ(AnsiUpperCase(Trim(goods->GetFieldText("G33"))), "NEW");
  goods->GoToRecord(1);
  EXPECT_EQ(Trim(goods->GetFieldText("G33")), "x");
  // A key field of the main table.
  EXPECT_TRUE(CommitFieldEdit(a.tables, {P[0].get(), &P[0]->Block->Objects[0]}, "B", "G071+G072+G073"));
  TDBFFile* head = a.tables.FindTable("DHEAD.DBF");
  head->GoToRecord(1);
  EXPECT_EQ(Trim(head->GetFieldText("G071")), "B");
}

// A field opens in the editor as it reads, whatever it holds, and the
// editor's own text left as it opened changes nothing: a value typed as
// "NOT_FOUND" stays. A field the table lacks opens empty and keeps nothing:
// a text typed into it is refused, naming the field and the table.
TEST(DocView, TheEditorKeepsAFieldAsItReads) {
  struct Case {
    const char* name;
    const char* field;   // of the second goods item
    const char* stored;  // stored before, as it is; nullptr: as laid ("y")
    const char* typed;   // nullptr: the text the editor opened with
    const char* opened;
    bool changed;
    const char* kept;      // the field's text afterwards; nullptr: a field the table lacks
    const char* refusal;   // the message of a refusal; empty: none
  } cases[] = {
      {"NOT_FOUND left", "G33", "NOT_FOUND", nullptr, "NOT_FOUND", false, "NOT_FOUND", ""},
      {"NOT_FOUND changed", "G33", "NOT_FOUND", "other", "NOT_FOUND", true, "OTHER", ""},
      {"a lacking field left", "NOPE", nullptr, nullptr, "", false, nullptr, ""},
      {"a lacking field typed into", "NOPE", nullptr, "x1", "", false, nullptr,
       "Поле NOPE: в таблице DBR2.DBF нет такого поля. Значение не принято."_w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Laid a;
    TBlockPlace* place = a.ds.Places[2].get();
    ASSERT_EQ(place->Block->File, "DBR2.DBF");
    ASSERT_EQ(place->RecordNo, 2);
    TDBFFile* goods = a.tables.FindTable("DBR2.DBF");
    if (c.stored) {
      ASSERT_TRUE(goods->GoToRecord(2));
      ASSERT_TRUE(goods->SetFieldValue(*goods->FindFieldRec(c.field), c.stored));
    }
    const TBlockObject field{kObjField, 70, 5, 50, 20, c.field, "", ""};
    const TEditorText opened = ReadFieldForEditor(a.tables, {place, &field});
    EXPECT_EQ(opened.Text, c.opened);
    std::string refusal = "earlier";
    EXPECT_EQ(CommitFieldEdit(a.tables, {place, &field}, c.typed ? c.typed : opened.Text, "G071+G072+G073", &refusal),
              c.changed);
    EXPECT_EQ(refusal, c.refusal);
    ASSERT_TRUE(goods->GoToRecord(2));
    if (c.kept) {
      EXPECT_EQ(goods->GetFieldText(c.field), c.kept);
    } else {
      EXPECT_FALSE(goods->HasField(c.field));
    }
    // The other goods items keep theirs.
    ASSERT_TRUE(goods->GoToRecord(1));
    EXPECT_EQ(goods->GetFieldText("G33"), "x");
  }
}

TEST(DocView, BadInputEndsInErrorBoxesNotACrash) {
  std::mt19937 gen(86);
  // A form file of 1 MB of random lines.
  std::string noise;
  while (noise.size() < (1u << 20)) {
    const int len = static_cast<int>(gen() % 80);
    for (int i = 0; i < len; ++i) noise += static_cast<char>(gen() % 256);
    noise += '\n';
  }
  {
    Kit k;
    TDocStruct ds;
    const std::vector<std::string> form = SplitFileLines(noise);
    ds.LoadDocStruct(k.rt, Lines(kDcf), "GTD", 100, 100, &form);
    EXPECT_FALSE(ds.Viewable);
    ASSERT_FALSE(Shown(k.rt).empty());
    EXPECT_EQ(Shown(k.rt).back(), "Документ GTD не будет выведен на экран"_w);
  }
  // A garbage palette keeps a usable palette.
  const TPalette pal = ReadPalette(SplitFileLines(noise.substr(0, 4096)), 96);
  EXPECT_EQ(pal.Entries.size(), 6u);
  // A description of 10,000 blocks of one file, each with its form section.
  {
    Kit k;
    std::string dcf = "[GTDVIEW.Files]\nMAIN=dhead.dbf\n";
    std::string form = "[MAIN]\n10X10\nDATA 1 1 1 1 G071\n/\n";
    for (int i = 0; i < 10000; ++i) {
      dcf += "B" + std::to_string(i) + "[G32]=dbr2.dbf\n";
      if (i % 1000 == 0) form += "[B" + std::to_string(i) + "]\nDATA 1 1 1 1 G32\n/\n";
    }
    TDocStruct ds;
    const std::vector<std::string> formLines = SplitFileLines(form);
    ds.LoadDocStruct(k.rt, SplitFileLines(dcf), "GTD", 100, 100, &formLines);
    EXPECT_TRUE(ds.Viewable);
    EXPECT_EQ(ds.Blocks.size(), 11u);
  }
}

// A damaged form file naming blocks hundreds of millions of pixels high: the
// sizes are held within a million pixels, the places stop where the page ends,
// and every top and page size stays a true sum (no wrap-around).
TEST(DocView, HugeFormSizesGiveAClippedLayout) {
  {
    Kit k;
    struct Case {
      const char* line;
      std::int32_t x, y, width, height;
    } cases[] = {
        {"DATA 900000000 -900000000 10 20 G071", 1 << 20, -(1 << 20), 15, 20},
        {"DATA 99999999999 2147483647 20 -2147483648 G071", 0, 1 << 20, 30, -(1 << 20)},
        {"LINE 1500000 1 -1500000 0", 1 << 20, 1, -(1 << 20), 0},
    };
    for (const Case& c : cases) {
      const std::string text = std::string("[MAIN]\n900000000X-5\n") + c.line + "\n/\n";
      const std::vector<std::string> form = Lines(text.c_str());
      TDocStruct ds;
      ds.LoadDocStruct(k.rt, Lines("[GTDVIEW.Files]\nMAIN=dhead.dbf\n"), "GTD", 100, 150, &form);
      ASSERT_EQ(ds.Blocks.size(), 1u) << c.line;
      EXPECT_EQ(ds.Blocks[0]->Width, 1 << 20) << c.line;
      EXPECT_EQ(ds.Blocks[0]->Height, 0) << c.line;
      ASSERT_EQ(ds.Blocks[0]->Objects.size(), 1u) << c.line;
      const TBlockObject& o = ds.Blocks[0]->Objects[0];
      EXPECT_EQ(std::vector<std::int32_t>({o.X, o.Y, o.Width, o.Height}),
                std::vector<std::int32_t>({c.x, c.y, c.width, c.height}))
          << c.line;
    }
  }
  // 300 goods items of blocks 900,000,000 pixels high: 256 fit on the page.
  Kit k;
  TDBFBase tables{k.rt};
  std::string goods = "field G32 N 3\nfield G33 C 10\n";
  for (int i = 1; i <= 300; ++i) goods += "row " + std::to_string(i) + " | x\n";
  EXPECT_TRUE(tables.OpenTables(true,
                                {WriteDbf(k.dir, "DHEAD.DBF", "field G071 C 8\nrow 1\n"),
                                 WriteDbf(k.dir, "DBR2.DBF", goods)},
                                ""));
  const std::vector<std::string> form = Lines(
      "[MAIN]\n600X900000000\nDATA 1 1 1 1 G071\n/\n"
      "[MAIN\\GOODS]\n600X900000000 `Item\nDATA 1 1 1 1 G32\n/\n");
  TDocStruct ds;
  ds.LoadDocStruct(k.rt, Lines("[GTDVIEW.Files]\nMAIN=dhead.dbf\nGOODS[G071]=dbr2.dbf\n"), "GTD", 100, 100,
                   &form);
  ASSERT_TRUE(ds.Viewable);
  EXPECT_FALSE(LayoutDocStruct(ds, tables, 100));
  ASSERT_EQ(ds.Places.size(), 256u);
  for (std::size_t i = 1; i < ds.Places.size(); ++i)
    EXPECT_EQ(ds.Places[i]->Top, ds.Places[i - 1]->Top + PlaceStep(*ds.Places[i - 1], 100)) << i;
  EXPECT_LE(ds.Places.back()->Top, 1 << 28);
  EXPECT_EQ(PageHeight(ds, 100), ds.Places.back()->Top + (1 << 20) + 8);
  // A record added below the last place stands at the page's end, not above its top.
  TBlockPlace* added = AddBlockRecord(ds, tables, ds.Places.back().get(), 100);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Top, 1 << 28);
  EXPECT_GE(added->Top, ds.Places[ds.Places.size() - 2]->Top);
  // A layout that fits says so.
  Laid fits;
  EXPECT_TRUE(LayoutDocStruct(fits.ds, fits.tables, 100));
}

// Blocks nested twenty deep, each placed under every record of the one above
// (no key fields): the places stop at 2^20 rather than reach 4^20.
TEST(DocView, NestedBlocksStopAtTheLimitOfPlaces) {
  Kit k;
  TDBFBase tables{k.rt};
  EXPECT_TRUE(tables.OpenTables(true,
                                {WriteDbf(k.dir, "DHEAD.DBF", "field G071 C 8\nrow 1\n"),
                                 WriteDbf(k.dir, "DBR2.DBF", "field G32 N 3\nrow 1\nrow 2\nrow 3\nrow 4\n")},
                                ""));
  std::string dcf = "[GTDVIEW.Files]\nMAIN=dhead.dbf\n";
  std::string form = "[MAIN]\n10X10\nDATA 1 1 1 1 G071\n/\n";
  for (int i = 1; i <= 20; ++i) {
    dcf += "B" + std::to_string(i) + "=dbr2.dbf\n";
    form += "[" + (i == 1 ? std::string("MAIN") : "B" + std::to_string(i - 1)) + "\\B" + std::to_string(i) +
            "]\n10X1\nDATA 1 1 1 1 G32\n/\n";
  }
  const std::vector<std::string> formLines = SplitFileLines(form);
  TDocStruct ds;
  ds.LoadDocStruct(k.rt, SplitFileLines(dcf), "GTD", 100, 100, &formLines);
  ASSERT_EQ(ds.Blocks.size(), 21u);
  EXPECT_FALSE(LayoutDocStruct(ds, tables, 100));
  EXPECT_EQ(ds.Places.size(), std::size_t{1} << 20);
}
