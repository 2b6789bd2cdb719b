// The protocol window's model: documents, states, the tree of findings with
// its grouping and sorting, details, lookups, save names and copies.
#include "core/run/protocolview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/checkdoc.h"
#include "core/files/fileio.h"
#include "core/run/mainwindow.h"
#include "core/run/protocol_writers.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "core/run/writeback.h"
#include "tests/support/answering_messages.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// One row of a test table, with the parts of a finding that grouping, sorting and the text of the
// tree depend on.
struct TFinding {
  int goods;
  const char* box;
  const char* path;
  int code;
  int level;
  std::string goodsLabel;
  std::string message;
};

// Fills what the tests do not vary with fixed values: file DBR.DBF, value "val", required value
// "req", no order. The record is 1 unless a test places a finding elsewhere.
void Add(TErrorsList& list, const TFinding& f, int record = 1) {
  list.AddDocError("DBR.DBF", f.path, f.goods, f.box, record, f.code, f.message,
                   static_cast<std::uint8_t>(f.level), "val", "req", f.goodsLabel, nullptr, "");
}

// A main declaration and a linked value declaration, both of kinds of the list.
struct Docs {
  TRuntime rt;
  TCheckDoc main;
  TCheckDoc* linked = nullptr;
  // The Kind pointers below refer to elements of rt.DocsList.Kinds, so the vector is filled in one
  // step first. Assigning to it or growing it later would leave both documents with dangling
  // pointers.
  Docs() {
    TDocInfo gtd;
    gtd.Code = "GTD";
    gtd.FullName = "Декларация на товары"_w;
    gtd.ShortName = "ДТ"_w;
    TDocInfo dts;
    dts.Code = "DS1";
    dts.FullName = "Декларация таможенной стоимости"_w;
    dts.ShortName = "ДТС-1"_w;
    rt.DocsList.Kinds = {gtd, dts};
    main.Kind = &rt.DocsList.Kinds[0];
    main.Linked.push_back(std::make_unique<TCheckDoc>());
    // The unique_ptr in the vector owns the document, so this raw pointer stays good even when
    // more linked documents are added and the vector moves its elements.
    linked = main.Linked.back().get();
    linked->Kind = &rt.DocsList.Kinds[1];
    linked->Parent = &main;
  }
};

// The tree as lines: children indented, each with its image.
std::string Render(const std::vector<TErrorTreeItem>& items) {
  std::string out;
  for (const TErrorTreeItem& top : items) {
    out += top.Text + " #" + std::to_string(top.Image) + "\n";
    for (const TErrorTreeItem& c : top.Children) out += "  " + c.Text + " #" + std::to_string(c.Image) + "\n";
  }
  return out;
}

}  // namespace

// Each row sets grouping, sorting and findings, and compares the rendered tree as one string, so
// order, nesting, texts and images are checked together.
TEST(ProtocolTree, GroupingAndSortingCases) {
  struct Case {
    const char* name;
    int groupId;
    int sortId;
    bool byLevel;
    std::vector<TFinding> findings;
    const char* tree;
  };
  // These two labels differ only in the case of the first letter, for the row in which labels are
  // compared without regard to case.
  const std::string label = "Товар 1"_w;
  const std::string otherCase = "товар 1"_w;
  // Grouping 0 makes no heads, 1 joins equal boxes, 2 equal boxes and codes, 3 equal codes and
  // field paths. A finding with no partner stays a top line without a count, and the image is
  // level + 7. In the row for box and code, a opens the group, b has another code, and c goes back
  // to the group of a, so b is listed after it.
  const std::vector<Case> cases = {
      {"box groups", 1, 0, true,
       {{1, "33", "G33", 10, 1, "", "a"}, {2, "33", "G33", 11, 1, "", "b"}, {1, "44", "G44", 12, 1, "", "c"},
        {3, "33", "G33", 13, 1, "", "d"}},
       "(3) Графа 33 #8\n  a #8\n  b #8\n  d #8\nc #8\n"_w},
      {"no grouping, goods label", 0, 0, true,
       {{1, "33", "G33", 10, 2, label, "a"}, {2, "33", "G33", 10, 1, "", "b"}},
       "b #8\n[Товар 1] a #9\n"_w},
      {"box and code", 2, 0, true,
       {{1, "33", "G33", 10, 1, "", "a"}, {2, "33", "G33", 11, 1, "", "b"}, {3, "33", "G33", 10, 1, "", "c"}},
       "(2) Графа 33 #8\n  a #8\n  c #8\nb #8\n"_w},
      {"identical 61166 takes the goods label", 3, 0, true,
       {{1, "44", "G441", 61166, 4, label, "m1"}, {2, "44", "g441", 61166, 4, label, "m2"}},
       "(2) Товар 1 #11\n  [Товар 1] m1 #11\n  [Товар 1] m2 #11\n"_w},
      {"identical 56797 takes the goods label", 3, 0, true,
       {{1, "44", "G441", 56797, 2, label, "m1"}, {2, "44", "G441", 56797, 2, label, "m2"}},
       "(2) Товар 1 #9\n  [Товар 1] m1 #9\n  [Товар 1] m2 #9\n"_w},
      {"identical other code takes the message", 3, 0, true,
       {{1, "44", "G441", 30, 1, label, "m1"}, {2, "44", "G441", 30, 1, label, "m2"}},
       "(2) m1 #8\n  [Товар 1] m1 #8\n  [Товар 1] m2 #8\n"_w},
      {"identical without goods label keeps the text", 3, 0, true,
       {{1, "44", "G441", 30, 1, "", "m1"}, {2, "44", "G441", 30, 1, "", "m2"}},
       "(2) m1 #8\n  m1 #8\n  m2 #8\n"},
      {"identical without path: equal goods labels only", 3, 0, true,
       {{1, "1", "", 30, 1, label, "m1"}, {2, "1", "", 30, 1, otherCase, "m2"},
        {3, "1", "", 30, 1, "Иное"_w, "m3"}},
       "(2) m1 #8\n  [Товар 1] m1 #8\n  [товар 1] m2 #8\n[Иное] m3 #8\n"_w},
      {"level after the goods without SortByLevel", 0, 0, false,
       {{2, "33", "G33", 10, 1, "", "second goods"}, {1, "33", "G33", 10, 3, "", "first goods"}},
       "first goods #10\nsecond goods #8\n"},
      {"level first with SortByLevel", 0, 0, true,
       {{2, "33", "G33", 10, 1, "", "second goods"}, {1, "33", "G33", 10, 3, "", "first goods"}},
       "second goods #8\nfirst goods #10\n"},
      {"by box number", 0, 1, true,
       {{1, "44", "G44", 10, 1, "", "box 44"}, {2, "8", "G08", 10, 1, "", "box 8"}, {1, "B", "GB", 10, 1, "", "box B"}},
       "box 8 #8\nbox 44 #8\nbox B #8\n"},
  };
  for (const Case& c : cases) {
    Docs d;
    // The settings are in place before the view is made and ChooseDocument builds the tree, so
    // each row sees its own grouping and order.
    d.rt.settings.GroupId = c.groupId;
    d.rt.settings.SortId = c.sortId;
    d.rt.settings.SortByLevel = c.byLevel;
    for (const TFinding& f : c.findings) Add(d.main.Errors, f);
    TProtocolView view(d.rt, &d.main, nullptr);
    view.ChooseDocument(0);
    std::string expected = c.tree;
    EXPECT_EQ(Render(view.Tree), expected) << c.name;
  }
}

// Follows one finding from the list to the texts of the details panel, for the cases in which what
// is shown differs from what is stored.
TEST(ProtocolTree, DetailsOfAFinding) {
  struct Case {
    const char* path;
    int goods;
    std::string value;
    std::string required;
    std::string label7;
    int shownGoods;  // the goods item the electronic view is asked for
    std::string label3;
    std::string memo2;
    std::string memo1;
  };
  // The path g33 is shown in upper case, and goods 0 as item 1, also for the electronic view. The
  // second row has no path, so the field part is left out; its value NOT_FOUND is shown as
  // nothing, and the required value "\x01" as a word in angle brackets.
  const std::vector<Case> cases = {
      {"g33", 0, "8471", "8473", "Товар №1 Графа: 33; Поле: G33 Файл: DBR.DBF"_w, 1,
       "Сообщение: Код неверен. Код ошибки: 10"_w, "8471", "8473"_w},
      {"", 0, "NOT_FOUND", "\x01", "Товар №1 Графа: 33 Файл: DBR.DBF"_w, 1,
       "Сообщение: [Т] Код неверен. Код ошибки: 10"_w, "", "<Очистить>"_w},
      {"g33", 3, "8471", "8473", "Товар №3 Графа: 33; Поле: G33 Файл: DBR.DBF"_w, 3,
       "Сообщение: Код неверен. Код ошибки: 10"_w, "8471", "8473"_w},
  };
  for (const Case& c : cases) {
    Docs d;
    // The file is given with its folder, and the details show the name alone. The goods label is
    // passed just in the row without a path, where it comes before the message.
    d.main.Errors.AddDocError("/docs/DBR.DBF", c.path, c.goods, "33", 1, 10, "Код неверен"_w, 1, c.value, c.required,
                              c.path[0] ? "" : "[Т]"_w,
                              std::make_unique<TOrder>(TOrder{"R1", "", "Приказ 1"_w}), "");
    TProtocolView view(d.rt, &d.main, nullptr);
    view.ChooseDocument(0);
    const TItemChoice choice = view.ChooseItem(view.FirstItem());
    // Asserted first, because the texts checked below belong to a choice that shows a finding.
    ASSERT_EQ(choice.What, TItemChoice::Show);
    EXPECT_EQ(choice.Details.Label7, c.label7);
    EXPECT_EQ(choice.Details.GoodsNo, c.shownGoods);
    EXPECT_EQ(choice.Details.Label3, c.label3);
    EXPECT_TRUE(choice.Details.Label3Red);
    EXPECT_EQ(choice.Details.Memo2, c.memo2);
    EXPECT_EQ(choice.Details.Memo1, c.memo1);
    EXPECT_EQ(choice.Details.OrderLabel, "Приказ 1"_w);
    // The index of the shown finding is remembered by the view; the next tests rely on it to tell
    // a repeated choice from a new one.
    EXPECT_EQ(view.ShownErrorIndex, 0);
  }
}

TEST(ProtocolTree, AHeadChoosesItsFirstChildAndRawLinesAreItsFinding) {
  Docs d;
  d.rt.settings.GroupId = 1;
  Add(d.main.Errors, {1, "33", "G33", 10, 1, "", "a"});
  Add(d.main.Errors, {2, "33", "G33", 11, 1, "", "b"});
  TProtocolView view(d.rt, &d.main, nullptr);
  view.ChooseDocument(0);
  // A position is the top item and the child below it, with -1 for the top item itself. Choosing a
  // head shows no finding: it expands the head and sends the caller on to the first child, which
  // has to be chosen by a second call.
  const TItemChoice head = view.ChooseItem({0, -1});
  EXPECT_EQ(head.What, TItemChoice::Redirect);
  EXPECT_EQ(head.Target, (TTreePos{0, 0}));
  EXPECT_TRUE(view.Tree[0].Expanded);
  EXPECT_EQ(view.ShownErrorIndex, -1);
  EXPECT_EQ(view.ChooseItem(head.Target).What, TItemChoice::Show);
  EXPECT_EQ(view.ShownErrorIndex, 0);
  // The finding shown already, and an item out of range, do nothing.
  EXPECT_EQ(view.ChooseItem({0, 0}).What, TItemChoice::Ignore);
  EXPECT_EQ(view.ChooseItem({5, -1}).What, TItemChoice::Ignore);
  // Asking for a head gives the fields of its first finding, one per line. The lines are joined by
  // CR LF, with none after the last, and empty fields keep their label.
  EXPECT_EQ(view.RawLines({0, -1}),
            "DocName   - GTD\r\nFileName  - DBR.DBF\r\nTovNum    - 1\r\nGrafName  - 33\r\n"
            "FieldName - G33\r\nRecNum    - 1\r\nErrCode   - 10\r\nErrStr    - a\r\nErrType   - 1\r\n"
            "DocData   - val\r\nNeedData  - req\r\nTxt       - \r\nEdDocGuid - ");
}

TEST(ProtocolTree, MenuChangesReSortAndRefocusAlsoOnTheSameIndex) {
  Docs d;
  // Grouping is switched off, so the first top line is a finding. The other two settings keep
  // their defaults, which the menu checks below show as N7 and N9.
  d.rt.settings.GroupId = 0;
  Add(d.main.Errors, {2, "33", "G33", 10, 1, "", "second goods"});
  Add(d.main.Errors, {1, "33", "G33", 10, 3, "", "first goods"});
  TProtocolView view(d.rt, &d.main, nullptr);
  view.ChooseDocument(0);
  EXPECT_TRUE(view.MenuChecked(TTreeMenuItem::N3));
  EXPECT_TRUE(view.MenuChecked(TTreeMenuItem::N7));
  EXPECT_TRUE(view.MenuChecked(TTreeMenuItem::N9));
  ASSERT_EQ(view.ChooseItem(view.FirstItem()).What, TItemChoice::Show);
  // Ordered by level, "second goods" with level 1 stands before "first goods" with level 3, so it
  // is the finding at index 0.
  EXPECT_EQ(view.ShownErrorIndex, 0);
  // Without the level the first goods item comes first; it stands at index 0
  // as the finding shown before, and is shown again.
  TTreePos focus = view.MenuClick(TTreeMenuItem::N9);
  EXPECT_FALSE(d.rt.settings.SortByLevel);
  // A menu click forgets the shown index. Without that, choosing index 0 again would count as the
  // finding already shown and be ignored, and the panel would keep the text of the other finding.
  EXPECT_EQ(view.ShownErrorIndex, -1);
  EXPECT_EQ(focus, (TTreePos{0, -1}));
  const TItemChoice again = view.ChooseItem(focus);
  ASSERT_EQ(again.What, TItemChoice::Show);
  // The text proves that the panel moved on to another finding even though the index is the same
  // as before.
  EXPECT_NE(again.Details.Label3.find("first goods"), std::string::npos);
  // A grouping: the first group opens with its first finding.
  focus = view.MenuClick(TTreeMenuItem::N4);
  // Both findings are on box 33, so this grouping leaves one head, and the focus goes to its first
  // child instead of the head.
  EXPECT_EQ(d.rt.settings.GroupId, 1);
  EXPECT_EQ(focus, (TTreePos{0, 0}));
  EXPECT_TRUE(view.Tree[0].Expanded);
  // The position returned is not looked at here; this click checks that the sort order and its
  // menu mark change together.
  view.MenuClick(TTreeMenuItem::N8);
  EXPECT_EQ(d.rt.settings.SortId, 1);
  EXPECT_TRUE(view.MenuChecked(TTreeMenuItem::N8));
}

TEST(ProtocolTree, StructureAndSchemaLines) {
  Docs d;
  // The field is shown in upper case, but the file name keeps its case and loses its folder.
  d.main.Errors.AddHdrError("/docs/dbr.dbf", "g33", "Лишнее поле"_w);
  d.main.Errors.AddXmlError("bad element");
  Add(d.main.Errors, {1, "33", "G33", 10, 1, "", "a"});
  TProtocolView listed(d.rt, &d.main, nullptr);
  const TProtocolDocState state = listed.ChooseDocument(0);
  EXPECT_TRUE(state.StructPanelShown);
  // The structure line comes before the schema line. The ordinary finding added above is not among
  // them, as it belongs to the tree.
  const std::vector<std::string> lines = {"Файл: dbr.dbf, Поле: G33 - Лишнее поле"_w,
                                          "Документ: GTD, Ошибка по XSD схеме (bad element)"_w};
  EXPECT_EQ(listed.StructLines, lines);
}

TEST(ProtocolTree, FindErrorItemAndTreeTop) {
  Docs d;
  d.rt.settings.GroupId = 1;
  Add(d.main.Errors, {1, "1", "G1", 10, 1, "", "a"});
  Add(d.main.Errors, {1, "2", "G2", 10, 1, "", "b"});
  // Placed on record 2, while the other findings are on record 1.
  Add(d.main.Errors, {2, "2", "G2", 10, 1, "", "c"}, 2);
  Add(d.main.Errors, {1, "3", "G3", 10, 1, "", "d"});
  TProtocolView view(d.rt, &d.main, nullptr);
  view.ChooseDocument(0);
  // Sorted a, b, d, c; the tree a, (2) head b [b, c], d: the head comes
  // before its first child, and a child's head is expanded.
  EXPECT_EQ(view.FindErrorItem(1), (TTreePos{1, -1}));
  EXPECT_FALSE(view.Tree[1].Expanded);
  EXPECT_EQ(view.FindErrorItem(2), (TTreePos{2, -1}));
  // Finding 3 is c, the second child, which no top line stands for, so its head has to be opened
  // to make it visible.
  EXPECT_EQ(view.FindErrorItem(3), (TTreePos{1, 1}));
  EXPECT_TRUE(view.Tree[1].Expanded);
  // An index past the last finding gives a default position instead of an error.
  EXPECT_EQ(view.FindErrorItem(9), TTreePos{});
  struct Case {
    TTreePos pos;
    int top, page, expected;
  };
  const Case cases[] = {
      {{1, 1}, 0, 10, 0},  // 3 items above, within the page
      {{2, -1}, 0, 2, 4},  // 4 above, below the page of 2: 4 - 2 + 2
      {{0, -1}, 3, 5, 0},  // above the page: 0 - 2, never below 0
      {{2, -1}, 6, 5, 2},  // 4 above, above the page: 4 - 2
  };
  // The counts in the table take in b and c, the children of the head that the lookup of finding 3
  // has opened, so this loop depends on that call before it.
  for (const Case& c : cases) EXPECT_EQ(view.TreeTopForItem(c.pos, c.top, c.page), c.expected);
}

// The Part's own walk: heads by a pass over the top items, lookups by a pass
// over ShownErrors; the hashed tree and the indexed lookups answer the same.
TEST(ProtocolTree, HashedTreeAndIndexedLookupsEqualTheWalk) {
  // The fixed seed gives the same findings on each run of one build, so a failing round can be
  // repeated by its number.
  std::mt19937 gen(52);
  for (int round = 0; round < 40; ++round) {
    Docs d;
    // Rounds modulo 8 fix the grouping and the sort order, and rounds modulo 3 the level setting.
    // 8 and 3 share no factor, so the first 24 rounds already meet all 16 combinations, and the
    // rest meet them with other findings.
    d.rt.settings.GroupId = round % 4;
    d.rt.settings.SortId = (round / 4) % 2;
    d.rt.settings.SortByLevel = round % 3 != 0;
    const int n = 1 + static_cast<int>(gen() % 300);
    // "33" stands twice to make large groups more likely. In the paths and labels, pairs such as
    // G33 and g33 differ just in case, which grouping must overlook.
    const char* const boxes[] = {"1", "33", "33", "44", "b"};
    const char* const paths[] = {"", "G33", "g33", "G44", "G1"};
    const std::string labels[] = {"", "x", "X", "y"};
    // Two plain codes, and the two for which a group of identical findings is named by its goods
    // label instead of its message.
    const int codes[] = {10, 11, kEd2TextCode, kPlainTextCode};
    for (int i = 0; i < n; ++i) {
      // The message carries the running number, so no two findings render alike and a swapped pair
      // shows up in the comparison.
      TFinding f{1 + static_cast<int>(gen() % 5), boxes[gen() % 5], paths[gen() % 5],
                 codes[gen() % 4], 1 + static_cast<int>(gen() % 5), labels[gen() % 4], "m" + std::to_string(i)};
      d.main.Errors.AddDocError(gen() % 2 ? "DBR.DBF" : "dbr.dbf", f.path, f.goods, f.box,
                                1 + static_cast<int>(gen() % 3), f.code, f.message,
                                static_cast<std::uint8_t>(f.level), "", "", f.goodsLabel, nullptr, "");
    }
    TProtocolView view(d.rt, &d.main, nullptr);
    view.ChooseDocument(0);
    // A reference to the view's own order: the walk below starts from the findings as the view has
    // sorted them and checks grouping, not sorting.
    const std::vector<const TDocError*>& shown = view.ShownErrors;
    const int groupId = d.rt.settings.GroupId;

    // Heads by the linear pass.
    std::vector<TErrorTreeItem> walk;
    // Says whether e belongs to the group opened by h. Under grouping 3 a finding with a path
    // needs the same path, and one without a path joins only a group that has no path either and
    // has the same goods label.
    auto same = [&](const TDocError& h, const TDocError& e) {
      switch (groupId) {
        case 1: return AnsiUpperCase(h.BoxLabel) == AnsiUpperCase(e.BoxLabel);
        case 2: return AnsiUpperCase(h.BoxLabel) == AnsiUpperCase(e.BoxLabel) && h.Code == e.Code;
        case 3:
          if (h.Code != e.Code) return false;
          if (!e.FieldPath.empty()) return AnsiUpperCase(h.FieldPath) == AnsiUpperCase(e.FieldPath);
          return h.FieldPath.empty() && AnsiUpperCase(h.GoodsLabel) == AnsiUpperCase(e.GoodsLabel);
        default: return false;
      }
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const TDocError& e = *shown[i];
      TErrorTreeItem item;
      // The outer Trim removes the blank that is left in front of the message when there is no
      // goods label.
      item.Text = Trim((Trim(e.GoodsLabel).empty() ? "" : "[" + Trim(e.GoodsLabel) + "]") + " " + e.Message);
      item.Image = e.Level + 7;
      item.Index = static_cast<int>(i);
      TErrorTreeItem* head = nullptr;
      // The first match in the order of the top items wins. An item's Index is that of the finding
      // that opened it, so a group is compared by its first finding even after it has become a
      // head.
      for (TErrorTreeItem& t : walk)
        if (groupId != 0 && same(*shown[static_cast<std::size_t>(t.Index)], e)) {
          head = &t;
          break;
        }
      if (!head) {
        walk.push_back(item);
        continue;
      }
      // A top line turns into a head when its second finding arrives. It first puts a copy of
      // itself below it, while its text is still that of the finding and it has no children.
      if (head->Children.empty()) {
        head->Children.push_back(*head);
        const TDocError& first = *shown[static_cast<std::size_t>(head->Index)];
        // Groupings 1 and 2 name the head by its box. Grouping 3 does so by the goods label or the
        // message, and without a goods label keeps the text it had, which is then the message.
        if (groupId != 3) head->Text = "Графа "_w + first.BoxLabel;
        else if (!first.GoodsLabel.empty())
          head->Text = first.Code == kEd2TextCode || first.Code == kPlainTextCode ? first.GoodsLabel : first.Message;
      }
      head->Children.push_back(item);
    }
    // The count goes in front once the groups are complete, since a number written earlier would
    // be out of date with the next child.
    for (TErrorTreeItem& t : walk)
      if (!t.Children.empty()) t.Text = "(" + std::to_string(t.Children.size()) + ") " + t.Text;
    // An ASSERT, as the lookups below use the same list and would only repeat a failure of the
    // round many times over.
    ASSERT_EQ(Render(view.Tree), Render(walk)) << "round " << round;

    // Lookups by the walk over ShownErrors, for every place of the lists.
    for (const char* file : {"dbr.dbf", "DBR.DBF", "X.DBF"})
      for (const char* path : paths)
        for (int record = 0; record <= 3; ++record) {
          // The expected answer is the lowest index whose file and path match without regard to
          // case and whose record is equal. The findings lie on records 1 to 3, so record 0 and
          // the file X.DBF look up places that have none.
          int index = -1;
          for (std::size_t i = 0; i < shown.size() && index < 0; ++i)
            if (AnsiUpperCase(shown[i]->FileName) == AnsiUpperCase(file) &&
                AnsiUpperCase(shown[i]->FieldPath) == AnsiUpperCase(path) && shown[i]->RecordNo == record)
              index = static_cast<int>(i);
          EXPECT_EQ(view.ErrorIndexAt(file, path, record), index);
          // A place without a finding has level 0, which no finding made here has.
          EXPECT_EQ(view.ErrorLevelAt(file, path, record), index < 0 ? 0 : shown[static_cast<std::size_t>(index)]->Level);
        }
  }
}

// Goods items added or removed in the electronic view after a check: each
// finding stays on the record it was made on, also when the tree is built
// again, and one of a removed record is on none.
TEST(ProtocolTree, FindingsStayOnTheirRecordsWhenRecordsComeAndGo) {
  // A case changes the goods table and then says where the records came from. With 3 items and the
  // first removed, checkedOf gives {2, 3}; with one added after the first, {1, -1, 2, 3}.
  struct Case {
    const char* what;
    std::function<void(TDBFFile&)> change;
    // Each record now as the record of the check it is (-1: added), for
    // the sample's n goods items.
    std::function<std::vector<int>(int n)> checkedOf;
  };
  const Case cases[] = {
      {"the first item removed", [](TDBFFile& t) { t.DeleteRecord(0); },
       [](int n) {
         std::vector<int> now;
         for (int r = 2; r <= n; ++r) now.push_back(r);
         return now;
       }},
      {"an item added after the first",
       [](TDBFFile& t) {
         // ASSERT_TRUE works in this lambda because it returns nothing; the macro leaves the
         // function with a plain return.
         ASSERT_TRUE(t.AppendRecord());
         // The new record starts at the end and is swapped up to second place, with positions
         // counted from 0. With 4 records the swaps are (2, 3) and (1, 2), so the older ones keep
         // their order.
         for (int r = t.RecordCount() - 1; r > 1; --r) t.ExchangeRecords(r - 1, r);
       },
       [](int n) {
         std::vector<int> now{1, -1};
         for (int r = 2; r <= n; ++r) now.push_back(r);
         return now;
       }},
      {"an item added at the end", [](TDBFFile& t) { ASSERT_TRUE(t.AppendRecord()); },
       [](int n) {
         std::vector<int> now;
         for (int r = 1; r <= n; ++r) now.push_back(r);
         now.push_back(-1);
         return now;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir user;
    TRuntime rt;
    std::unique_ptr<TCheckDoc> doc;
    ferian::testing::OpenSampleDeclaration(rt, user, doc);
    ASSERT_NE(doc, nullptr);
    TDBFFile* goods = doc->Tables->FindTable("DBRTOVAR.DBF");
    ASSERT_NE(goods, nullptr);
    const int n = goods->RecordCount();
    // With fewer than two items, removing the first would leave nothing to look up.
    ASSERT_GE(n, 2);
    // Each item its own finding on box 33; the first one more on box 35.
    for (int r = 1; r <= n; ++r)
      doc->Errors.AddDocError("DBRTOVAR.DBF", "G33", r, "33", r, 10, "item " + std::to_string(r), 2, "", "", "",
                              nullptr, "");
    // A finding on one record alone, besides those that exist on all of them, shows that the right
    // path is found and not just the right record.
    doc->Errors.AddDocError("DBRTOVAR.DBF", "G35", 1, "35", 1, 11, "mass", 3, "", "", "", nullptr, "");
    TProtocolView view(rt, doc.get(), nullptr);
    view.ChooseDocument(0);
    // The table changes after the view has taken in the document, so the numbers stored in the
    // findings are those of the check and no longer the current places.
    c.change(*goods);
    const std::vector<int> checkedOf = c.checkedOf(n);
    ASSERT_EQ(static_cast<int>(checkedOf.size()), goods->RecordCount());
    // The first round asks the view as it was before the change, the second after its tree has
    // been built anew from findings that still have their old record numbers.
    for (int rebuilt = 0; rebuilt < 2; ++rebuilt) {
      if (rebuilt) view.BuildErrorTree();
      for (int now = 1; now <= goods->RecordCount(); ++now)
        for (const char* path : {"G33", "G35"}) {
          const int checked = checkedOf[static_cast<std::size_t>(now - 1)];
          // Works out the answer from the number at the time of the check. An added record has -1,
          // which no finding carries, so nothing is found for it.
          int index = -1;
          for (std::size_t i = 0; i < view.ShownErrors.size() && index < 0; ++i)
            if (view.ShownErrors[i]->FieldPath == path && view.ShownErrors[i]->RecordNo == checked)
              index = static_cast<int>(i);
          EXPECT_EQ(view.ErrorIndexAt("DBRTOVAR.DBF", path, now), index) << now << " " << path;
        }
      for (const TDocError* e : view.ShownErrors) {
        // The same link the other way round: from the finding to the current place of its record,
        // counted from 1, or 0 when the record is gone. With the first of 3 items removed, the
        // finding of record 3 is now on 2 and that of record 1 on 0.
        const auto at = std::find(checkedOf.begin(), checkedOf.end(), e->RecordNo);
        EXPECT_EQ(view.ShownRecordOf(*e), at == checkedOf.end() ? 0 : static_cast<int>(at - checkedOf.begin()) + 1)
            << e->Message;
      }
    }
  }
}

TEST(ProtocolWindowState, DocumentsAndWhatIsShown) {
  Docs d;
  Add(d.linked->Errors, {1, "12", "G12", 10, 2, "", "linked finding"});
  // The main document has neither records nor findings: only the linked one is listed.
  TProtocolView view(d.rt, &d.main, nullptr);
  ASSERT_EQ(view.Docs().size(), 1u);
  // The list holds pointers to the documents themselves, not copies, so the test can compare
  // addresses.
  EXPECT_EQ(view.Docs()[0].Doc, d.linked);
  EXPECT_EQ(view.Docs()[0].ComboText, "Декларация таможенной стоимости"_w);
  const TProtocolDocState linked = view.ChooseDocument(0);
  EXPECT_TRUE(linked.TreeShown);
  EXPECT_TRUE(linked.View1Enabled);
  EXPECT_FALSE(linked.View2Enabled);
  EXPECT_FALSE(linked.View3Enabled);
  EXPECT_EQ(linked.Pressed, TViewButton::View1);
  // Printing and saving go by the findings of the main document, so they stay off although the
  // chosen document has one.
  EXPECT_FALSE(linked.OutputsEnabled);  // the main document has no findings
  EXPECT_FALSE(linked.SaveArmEnabled);
  EXPECT_EQ(linked.Label6, "Всего ошибок и замечаний по документу: 1"_w);
  EXPECT_EQ(linked.Label6Color, TLabelColor::Red);
  EXPECT_EQ(linked.Caption, "Протокол проверки документа \"Декларация таможенной стоимости\""_w);

  // A linked document's own linked document with findings is listed after it.
  d.linked->Errors.ClearDocErrors();
  auto grand = std::make_unique<TCheckDoc>();
  grand->Kind = &d.rt.DocsList.Kinds[0];
  Add(grand->Errors, {1, "1", "G1", 10, 1, "", "deep"});
  // Taken before the move, as the unique_ptr is empty afterwards.
  TCheckDoc* deep = grand.get();
  d.linked->Linked.push_back(std::move(grand));
  Add(d.main.Errors, {1, "1", "G1", 10, 1, "", "main"});
  // A new view is made because the tree of documents has changed. The middle document has neither
  // records nor findings by now and is left out, but its own linked document is still reached.
  TProtocolView skipped(d.rt, &d.main, nullptr);
  ASSERT_EQ(skipped.Docs().size(), 2u);
  EXPECT_EQ(skipped.Docs()[0].Doc, &d.main);
  EXPECT_EQ(skipped.Docs()[1].Doc, deep);
  // The main document has a finding now, and that switches the outputs on for the linked one as
  // well.
  EXPECT_TRUE(skipped.ChooseDocument(1).OutputsEnabled);
}

TEST(ProtocolWindowState, ADocumentWithoutFindingsAndAnXmlDocument) {
  Docs d;
  d.main.Errors.AddHdrError("/docs/DBR.DBF", "G1", "Нет поля"_w);
  Add(d.main.Errors, {1, "1", "G1", 10, 1, "", "main"});
  // Takes away the finding added just before, so that the main document ends with nothing that
  // puts it in the list.
  d.main.Errors.ClearDocErrors();
  // A maker's XML document: named by its short name and number.
  auto xml = std::make_unique<TCheckDoc>();
  // No Kind is set on this document: code, short name and number come from its own fields, and the
  // list shows the short name and the number.
  xml->KindCode = "ED_Contract";
  xml->KindShortName = "Контракт"_w;
  xml->NumberText = "12/34";
  Add(xml->Errors, {0, "", "CONTRACT/NUM", 61166, 4, "", "bad number"});
  d.main.Linked.push_back(std::move(xml));
  TProtocolView view(d.rt, &d.main, nullptr);
  ASSERT_EQ(view.Docs().size(), 1u);
  EXPECT_EQ(view.Docs()[0].ComboText, "Контракт 12/34"_w);
  EXPECT_EQ(view.Docs()[0].KindCode, "ED_Contract");
  const TProtocolDocState s = view.ChooseDocument(0);
  EXPECT_TRUE(s.TreeShown);
  EXPECT_FALSE(s.View3Enabled);
  // There are no tables behind this document, so the pointer is null and the electronic view is
  // switched off; callers have to expect that.
  EXPECT_EQ(view.ShownTables(), nullptr);
}

TEST(ProtocolWindowState, ViewModeAndADocumentWithoutFindings) {
  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  ferian::testing::OpenSampleDeclaration(rt, user, doc);
  // Opening the sample has filled the list of kinds, so it must come before this lookup.
  const TDocInfo* gtd = rt.DocsList.FindDocKind("GTD");
  ASSERT_NE(gtd, nullptr);
  // A view made from a kind alone, without a checked document, opens that kind for viewing. Its
  // one entry has a null Doc, and code that walks the list must allow for it.
  TProtocolView view(rt, nullptr, gtd);
  ASSERT_EQ(view.Docs().size(), 1u);
  EXPECT_EQ(view.Docs()[0].Doc, nullptr);
  const TProtocolDocState s = view.ChooseDocument(0);
  EXPECT_EQ(s.Caption, "Просмотр документа \""_w + gtd->FullName + "\"");
  EXPECT_TRUE(s.ErrorMessage.empty()) << s.ErrorMessage;
  // ChooseDocument has loaded the tables from the documents folder; an ASSERT, since the next line
  // uses the pointer.
  ASSERT_NE(view.ShownTables(), nullptr);
  EXPECT_GT(view.ShownTables()->MainRecordCount(), 0);
  EXPECT_FALSE(s.OutputsEnabled);
  // The kit's form of the kind: the electronic view alone, its corrections
  // savable into the documents folder.
  EXPECT_TRUE(s.SaveArmEnabled);
  EXPECT_FALSE(s.View2Enabled);
  EXPECT_TRUE(s.View3Enabled);
  EXPECT_EQ(s.Pressed, TViewButton::View3);
  EXPECT_TRUE(s.Label6.empty());

  // The sample's context before its check: records, no findings.
  TProtocolView checked(rt, doc.get(), nullptr);
  ASSERT_EQ(checked.Docs().size(), 1u);
  // Records without findings: the tree and its button are off, the electronic view is chosen
  // instead, and the label says in blue that there are no errors.
  const TProtocolDocState clean = checked.ChooseDocument(0);
  EXPECT_FALSE(clean.TreeShown);
  EXPECT_FALSE(clean.View1Enabled);
  EXPECT_FALSE(clean.View2Enabled);
  EXPECT_EQ(clean.Pressed, TViewButton::View3);
  EXPECT_FALSE(clean.OutputsEnabled);
  EXPECT_EQ(clean.Label6, "Ошибок в документе не обнаружено"_w);
  EXPECT_EQ(clean.Label6Color, TLabelColor::Blue);

  // The folder is switched to one without documents of the kind. The choice then returns a message
  // and leaves the view without tables.
  rt.DocBaseDir = user.Path();
  TProtocolView empty(rt, nullptr, gtd);
  EXPECT_EQ(empty.ChooseDocument(0).ErrorMessage,
            "Нет ни одного документа для просмотра (база "_w + gtd->ShortName + " пуста)"_w);
  EXPECT_EQ(empty.ShownTables(), nullptr);
}

TEST(ProtocolSave, NamesByFilter) {
  struct Case {
    const char* chosen;
    int filter;
    const char* written;
  };
  // The last extension of the chosen name gives way to that of the filter, whatever its case. A
  // dot in a folder name is left alone, and "prot.rtf.txt" with filter 3 becomes "prot.rtf.rtf",
  // because just one extension is exchanged. A number outside 1 to 4, such as 9, writes RTF.
  const Case cases[] = {
      {"/p/prot.TXT", 1, "/p/prot.txt"},   {"/p/prot.txt", 1, "/p/prot.txt"},
      {"/p/prot", 3, "/p/prot.rtf"},       {"/p/x.TXT.d/prot", 1, "/p/x.TXT.d/prot.txt"},
      {"/p/x.htm.d/p.htm", 2, "/p/x.htm.d/p.htm"}, {"/p/prot.txt", 4, "/p/prot.~gt"},
      {"/p/prot.rtf.txt", 3, "/p/prot.rtf.rtf"},   {"/p/prot", 9, "/p/prot.rtf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProtocolSaveName(c.chosen, c.filter), c.written) << c.chosen;
}

// Compares the protocol saved from the window with one written straight through SaveProtocolFile,
// byte for byte, for the four filters.
TEST(ProtocolSave, EachFilterWritesItsFormAndErrFileNameStays) {
  TempDir dir;
  Docs d;
  // The name for the program's own protocol must outlive the saves to other names; it is compared
  // again after the loop.
  d.rt.ErrFileName = dir.File("keep.txt");
  Add(d.main.Errors, {1, "33", "G33", 10, 1, "", "Ошибка кода"_w});
  // In the order of the filters, which count from 1; hence the index filter - 1 below.
  const TProtocolFileForm forms[] = {TProtocolFileForm::Text, TProtocolFileForm::Html, TProtocolFileForm::Rtf,
                                     TProtocolFileForm::Machine};
  for (int filter = 1; filter <= 4; ++filter) {
    const std::string mine = dir.File("mine" + SaveFilterExtension(filter));
    const std::string landed = dir.File("landed" + SaveFilterExtension(filter));
    ASSERT_TRUE(SaveProtocolAs(d.rt, d.main, mine, filter));
    ASSERT_TRUE(SaveProtocolFile(d.rt, ProtocolTree(d.main), landed, forms[filter - 1], ProtocolOptionsFor(d.rt)));
    std::string a, b;
    ReadWholeFile(mine, a);
    ReadWholeFile(landed, b);
    // Without this check two empty files would count as equal and the test would pass on nothing.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b) << filter;
  }
  EXPECT_EQ(d.rt.ErrFileName, dir.File("keep.txt"));
}

TEST(ProtocolSave, CopiesGoToTheWorkFolderUnderFreshNames) {
  TempDir dir;
  Docs d;
  Add(d.main.Errors, {1, "33", "G33", 10, 1, "", "Ошибка <кода>"_w});
  // The closing slash matters, as ExtractFilePath is compared with this string and gives the
  // folder with its slash.
  d.rt.TempDir = dir.File("work/");
  ForceDirectories(d.rt.TempDir);
  const std::string print = WriteProtocolCopy(d.rt, d.main, TProtocolCopy::Print);
  const std::string browser = WriteProtocolCopy(d.rt, d.main, TProtocolCopy::Browser);
  const std::string word = WriteProtocolCopy(d.rt, d.main, TProtocolCopy::Word);
  for (const std::string& p : {print, browser, word}) {
    EXPECT_EQ(ExtractFilePath(p), d.rt.TempDir);
    EXPECT_TRUE(FileExists(p));
  }
  // Both copies are HTML made from the same document, so the difference has to lie in the name. A
  // later copy thus does not overwrite one that another program may still have open.
  EXPECT_NE(print, browser);
  EXPECT_EQ(ExtractFileExt(print), ".htm");
  EXPECT_EQ(ExtractFileExt(word), ".rtf");
  std::string html;
  ReadWholeFile(browser, html);
  EXPECT_NE(html.find("Ошибка &lt;кода&gt;"_w), std::string::npos);
  // A missing work folder is made at the first copy.
  d.rt.TempDir = dir.File("missing/work/");
  const std::string made = WriteProtocolCopy(d.rt, d.main, TProtocolCopy::Print);
  EXPECT_EQ(ExtractFilePath(made), d.rt.TempDir);
  EXPECT_TRUE(FileExists(made));
  // A work folder that cannot be made gives no copy.
  dir.Write("plain", "not a folder");
  // A plain file has the name of the parent folder, so no folder can be made below it. The caller
  // gets an empty name and must look for that before opening the copy.
  d.rt.TempDir = dir.File("plain/work/");
  EXPECT_EQ(WriteProtocolCopy(d.rt, d.main, TProtocolCopy::Print), "");
}

namespace {

// The records of a table file as their bytes.
std::vector<std::string> FileRecords(TRuntime& rt, const std::string& path) {
  TDBFFile table(rt);
  std::vector<std::string> records;
  // A table that does not open gives an empty list, the same as one without records, so callers
  // check the number of records they expect.
  if (!table.OpenTable(path, false)) return records;
  for (int r = 1; r <= table.RecordCount(); ++r)
    if (table.GoToRecord(r)) records.emplace_back(table.CurrentRecordBytes());
  return records;
}

// The sample declaration checked from a copy of its folder in which a second
// declaration (every record again under another G073) follows it.
struct TwoDeclarations {
  TempDir user;
  TempDir docs;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  TwoDeclarations() {
    // The sample is copied first, since the tests save into the folder they opened.
    const std::string sample = ferian::testing::SampleKitDir() + "docs/gtd1/";
    for (const std::string& f : ListFiles(sample)) {
      CopyFileTo(sample + f, docs.File(f), true);
      TDBFFile table(rt);
      // Files that do not open as tables, or have no G073 field, stay plain copies.
      if (!table.OpenTable(docs.File(f), false) || !table.HasField("G073")) continue;
      // Taken before the loop, which adds a record in each step; with the live count as its bound
      // the loop would not end.
      const int count = table.RecordCount();
      for (int r = 1; r <= count; ++r) {
        table.GoToRecord(r);
        // Copies the current record of the table into a new one, which becomes the current record,
        // so the next line changes the copy. Records 1 and 2 thus become 1, 2, 1', 2', with the
        // second declaration behind the first.
        table.CopyRecordFrom(table);
        table.SetFieldText("G073", "7777777");
      }
      // An EXPECT, because ASSERT macros contain a return statement that a constructor does not
      // allow.
      EXPECT_TRUE(table.SaveTable());
    }
    ferian::testing::OpenSampleDocument(rt, user, doc, {"gtd1", "GTD"}, ferian::testing::TFormatVersions::Default,
                                        docs.Path());
  }
};

}  // namespace

// A goods item added in the view after a check: the declaration's goods go
// back where its first one stood, the added one after them; the second
// declaration's goods and every other table stay as they were.
TEST(ProtocolCorrections, AnAddedRecordGoesBackWithItsDocument) {
  TwoDeclarations t;
  ASSERT_TRUE(t.doc);
  // The name on disk may differ in case from the one asked for. The resolved path is also what the
  // loop over the files compares with below.
  const std::string goodsFile = ResolvePathCase(t.docs.File("DBRTOVAR.DBF"));
  const std::vector<std::string> before = FileRecords(t.rt, goodsFile);
  std::map<std::string, std::string> files;
  // Keeps the bytes of the whole folder from before the save, to show afterwards that the other
  // files were left alone.
  for (const std::string& f : ListFiles(t.docs.Path())) ReadWholeFile(t.docs.File(f), files[f]);
  TProtocolView view(t.rt, t.doc.get(), nullptr);
  view.ChooseDocument(0);
  ASSERT_TRUE(view.CorrectionsSavable());
  TDBFFile* goods = t.doc->Tables->FindTable("DBRTOVAR.DBF");
  ASSERT_NE(goods, nullptr);
  const int drawn = goods->RecordCount();
  ASSERT_GT(drawn, 0);
  // The file holds the goods of both declarations, while the table in memory holds those of the
  // first alone. The save therefore cannot simply write the table over the file.
  ASSERT_EQ(static_cast<int>(before.size()), 2 * drawn);
  goods->GoToRecord(drawn);
  // Copies the last item into a new record of the same table; the change of G32 that follows makes
  // it differ from its source.
  goods->CopyRecordFrom(*goods);
  goods->SetFieldText("G32", "9");
  // Taken as an owned string at this moment, for comparison with the bytes found in the file after
  // the save.
  const std::string added(goods->CurrentRecordBytes());
  std::string message;
  ASSERT_TRUE(view.SaveCorrections(message)) << message;
  const std::vector<std::string> after = FileRecords(t.rt, goodsFile);
  // One record more than before and no other change in number; an ASSERT, as the loops below index
  // by it.
  ASSERT_EQ(after.size(), before.size() + 1);
  for (int r = 0; r < drawn; ++r) EXPECT_EQ(after[static_cast<std::size_t>(r)], before[static_cast<std::size_t>(r)]);
  EXPECT_EQ(after[static_cast<std::size_t>(drawn)], added);
  // The records of the second declaration have moved down by one place to make room, with their
  // bytes unchanged.
  for (std::size_t r = static_cast<std::size_t>(drawn); r < before.size(); ++r) EXPECT_EQ(after[r + 1], before[r]);
  for (const auto& [name, bytes] : files) {
    if (ResolvePathCase(t.docs.File(name)) == goodsFile) continue;
    std::string now;
    ReadWholeFile(t.docs.File(name), now);
    EXPECT_EQ(now, bytes) << name;
  }
  // Saved again with nothing changed since: nothing is written.
  std::string saved;
  ReadWholeFile(goodsFile, saved);
  // After the first save the view has to take the saved records as its new starting point, or it
  // would write the added one a second time.
  ASSERT_TRUE(view.SaveCorrections(message)) << message;
  std::string again;
  ReadWholeFile(goodsFile, again);
  EXPECT_EQ(again, saved);
}

// The document's records changed in the file meanwhile: a message, nothing
// written.
TEST(ProtocolCorrections, AFileChangedMeanwhileIsNotWritten) {
  TwoDeclarations t;
  ASSERT_TRUE(t.doc);
  TProtocolView view(t.rt, t.doc.get(), nullptr);
  view.ChooseDocument(0);
  const std::string headerFile = ResolvePathCase(t.docs.File("DBR.DBF"));
  {
    // Plays another program: a separate table object changes the file itself while the open
    // document knows nothing of it. The block ends its life before the save is tried.
    TDBFFile header(t.rt);
    ASSERT_TRUE(header.OpenTable(headerFile, false));
    header.GoToRecord(1);
    header.SetFieldText("G082", "ИЗМЕНЕНО В ФАЙЛЕ"_w);
    ASSERT_TRUE(header.SaveTable());
  }
  std::string changed;
  ReadWholeFile(headerFile, changed);
  TDBFFile* header = t.doc->Tables->MainTable();
  header->GoToRecord(1);
  // A correction of the same field in memory, so that there is something to save and it meets the
  // change in the file.
  header->SetFieldText("G082", "ИЗМЕНЕНО В ОКНЕ"_w);
  std::string message;
  EXPECT_FALSE(view.SaveCorrections(message));
  EXPECT_EQ(message, "Файл "_w + header->FileName() + " изменен после загрузки. Изменения не сохранены"_w);
  std::string now;
  ReadWholeFile(headerFile, now);
  // Byte equality with the state after the foreign change shows that the refused save did not
  // write a part of the file either.
  EXPECT_EQ(now, changed);
}

// Before a new check reads the folder again, the last check's corrections
// that no save has written are offered with the window's question: none
// asked without one (or with one typed back to the old value, or over an
// XML document's conversion, whatever the documents path names since);
// "Нет" leaves the folder and goes on; "Да" saves them, and then nothing is
// pending; a save that fails says why and keeps them, and no check starts.
TEST(ProtocolCorrections, PendingCorrectionsAreOfferedBeforeTheNextCheck) {
  // Reverted writes a new value and then the old one, so the field has been touched but the record
  // is the same as before.
  enum class TEdit { None, Field, Reverted };
  struct TCase {
    const char* name;
    TEdit edit;
    bool converted;
    TMsgResult answer;
    bool changedMeanwhile;
    std::size_t asked;  // boxes shown: the question, then the save's message
    bool goesOn;
    bool saved;
  };
  // With nothing to offer, the answer Yes stands ready but must not be asked for. In the last row
  // Yes leads to a save that fails: two boxes, the question and then the reason, and the check
  // must not go on.
  const TCase cases[] = {
      {"nothing corrected", TEdit::None, false, TMsgResult::Yes, false, 0, true, false},
      {"typed back to the old value", TEdit::Reverted, false, TMsgResult::Yes, false, 0, true, false},
      {"the conversion of an XML document", TEdit::Field, true, TMsgResult::Yes, false, 0, true, false},
      {"answered No", TEdit::Field, false, TMsgResult::No, false, 1, true, false},
      {"answered Yes", TEdit::Field, false, TMsgResult::Yes, false, 1, true, true},
      {"answered Yes, the file changed meanwhile", TEdit::Field, false, TMsgResult::Yes, true, 2, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TwoDeclarations t;
    ASSERT_TRUE(t.doc);
    auto ui = std::make_unique<ferian::testing::TAnsweringMessages>();
    // The reference is taken before the object moves into the runtime, which owns it from then on;
    // it serves to set answers and read what was shown.
    ferian::testing::TAnsweringMessages& answers = *ui;
    t.rt.messages = std::move(ui);
    answers.answer = c.answer;
    // Has to run while t.doc still holds the document, which the next line moves into the runtime.
    if (c.converted) NoteConvertedTables(t.rt, *t.doc);
    t.rt.LastCheckDoc = std::move(t.doc);
    TDBFFile* header = t.rt.LastCheckDoc->Tables->MainTable();
    ASSERT_TRUE(header->GoToRecord(1));
    // The stored text is read before the edit, so that the Reverted case can put back exactly what
    // was there.
    const std::string old = header->GetFieldText("G082");
    if (c.edit != TEdit::None) header->SetFieldText("G082", "ИСПРАВЛЕНО"_w);
    if (c.edit == TEdit::Reverted) header->SetFieldText("G082", old);
    const std::string headerFile = ResolvePathCase(t.docs.File("DBR.DBF"));
    if (c.changedMeanwhile) {
      TDBFFile file(t.rt);
      ASSERT_TRUE(file.OpenTable(headerFile, false));
      file.GoToRecord(1);
      file.SetFieldText("G082", "ИЗМЕНЕНО В ФАЙЛЕ"_w);
      ASSERT_TRUE(file.SaveTable());
    }
    std::string before;
    ReadWholeFile(headerFile, before);
    EXPECT_EQ(OfferLastCheckCorrections(t.rt), c.goesOn);
    // Counted before the first text is read, so an empty list is not indexed.
    ASSERT_EQ(answers.shown.size(), c.asked);
    if (c.asked > 0) {
      EXPECT_EQ(answers.shown[0], "Сохранить изменения эл. вида документов?"_w);
    }
    std::string after;
    ReadWholeFile(headerFile, after);
    // The file is opened afresh after the offer, so the field is read from disk and not from the
    // table that was edited in memory.
    TDBFFile file(t.rt);
    ASSERT_TRUE(file.OpenTable(headerFile, false));
    file.GoToRecord(1);
    if (c.saved) {
      EXPECT_EQ(Trim(file.GetFieldText("G082")), "ИСПРАВЛЕНО"_w);
    } else {
      EXPECT_EQ(after, before);
    }
    // The context stays; what was saved is no longer pending, what was not
    // is asked for again.
    ASSERT_TRUE(t.rt.LastCheckDoc);
    // The second offer is answered No and still goes on, also after the failed save. The number of
    // boxes alone tells whether something was left to ask about.
    answers.shown.clear();
    answers.answer = TMsgResult::No;
    EXPECT_TRUE(OfferLastCheckCorrections(t.rt));
    // "Нет" does not throw the edit away: it stays pending and is asked about again. Just a save
    // that worked, or the lack of a real edit, ends it; converted tables are not asked about at
    // all.
    const bool pending = c.edit == TEdit::Field && !c.converted && !c.saved;
    EXPECT_EQ(answers.shown.size(), pending ? 1u : 0u);
    TProtocolView view(t.rt, t.rt.LastCheckDoc.get(), nullptr);
    view.ChooseDocument(0);
    // An edit over converted tables does count as pending here, but the view also says that it
    // cannot be written, and that is why the offer above leaves it out.
    EXPECT_EQ(view.CorrectionsPending(), c.edit == TEdit::Field && !c.saved);
    EXPECT_EQ(view.CorrectionsWritable(), !c.converted);
  }
}

// The program's end from the main window offers the last check's pending
// corrections as a new check does ("Нет" gives them up, "Да" saves them, a
// failed save keeps the program open); a batch run ends without the
// question: its protocol window asked as it closed.
TEST(ProtocolCorrections, TheProgramsEndOffersThemOutsideABatchRun) {
  struct TCase {
    const char* name;
    bool batch;
    TMsgResult answer;
    bool changedMeanwhile;
    std::size_t asked;
    bool mayClose;
    bool saved;
  };
  // A batch run has a pending edit too, yet closes with no box shown and the file as it was. A
  // save that fails shows the question and the reason, and the program stays open.
  const TCase cases[] = {
      {"batch run", true, TMsgResult::Yes, false, 0, true, false},
      {"answered No", false, TMsgResult::No, false, 1, true, false},
      {"answered Yes", false, TMsgResult::Yes, false, 1, true, true},
      {"answered Yes, the file changed meanwhile", false, TMsgResult::Yes, true, 2, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TwoDeclarations t;
    ASSERT_TRUE(t.doc);
    auto ui = std::make_unique<ferian::testing::TAnsweringMessages>();
    ferian::testing::TAnsweringMessages& answers = *ui;
    t.rt.messages = std::move(ui);
    answers.answer = c.answer;
    // This flag marks the batch run and is the one thing that sets the first row apart from the
    // third.
    t.rt.CommandLineMode = c.batch;
    t.rt.LastCheckDoc = std::move(t.doc);
    TDBFFile* header = t.rt.LastCheckDoc->Tables->MainTable();
    ASSERT_TRUE(header->GoToRecord(1));
    header->SetFieldText("G082", "ИСПРАВЛЕНО"_w);
    const std::string headerFile = ResolvePathCase(t.docs.File("DBR.DBF"));
    if (c.changedMeanwhile) {
      TDBFFile file(t.rt);
      ASSERT_TRUE(file.OpenTable(headerFile, false));
      file.GoToRecord(1);
      file.SetFieldText("G082", "ИЗМЕНЕНО В ФАЙЛЕ"_w);
      ASSERT_TRUE(file.SaveTable());
    }
    std::string before;
    ReadWholeFile(headerFile, before);
    // The return value says whether the window may close. The save, if there is one, has been done
    // by the time it returns, so the file can be read right after.
    EXPECT_EQ(MainWindowMayClose(t.rt), c.mayClose);
    ASSERT_EQ(answers.shown.size(), c.asked);
    if (c.asked > 0) {
      EXPECT_EQ(answers.shown[0], "Сохранить изменения эл. вида документов?"_w);
    }
    std::string after;
    ReadWholeFile(headerFile, after);
    if (c.saved) {
      // Opened just for the row that saved; the others are compared as whole files, which also
      // covers the change made by the foreign write.
      TDBFFile file(t.rt);
      ASSERT_TRUE(file.OpenTable(headerFile, false));
      file.GoToRecord(1);
      EXPECT_EQ(Trim(file.GetFieldText("G082")), "ИСПРАВЛЕНО"_w);
    } else {
      EXPECT_EQ(after, before);
    }
  }
}
