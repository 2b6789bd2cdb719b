// The converter's mapping and its filling of structure tables from an XML
// document.
#include "core/run/xmlconvert.h"

#include <gtest/gtest.h>

#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

// Each text must be accepted or refused as its row says, and a refusal must give the expected
// reason. The first row is then parsed again to look into the mapping it yields, so it has to stay
// an accepted text with three tables.
TEST(XmlMapping, LinesAndTheirFaults) {
  struct Case {
    const char* text;
    bool ok;
    std::string error;  // part of the reason
  };
  // Table names are compared without regard to letter case, so h.dbf after H.DBF counts as the
  // same table twice. A field line is refused when its table is described only further down. Lines
  // are counted from 1: the bogus line is the third, so its reason holds the number 3.
  const Case cases[] = {
      {"root R\nschema r.xsd\ntable H.DBF\ntable G.DBF ITEM goods G32\ntable S.DBF ITEM\\ROW goods G32\n"
       "field H.DBF NAME PARTY\\NAME\n",
       true, ""},
      {"# only a comment\n; another\nroot R\ntable H.DBF\n", true, ""},
      {"root R\n", false, "no table"},
      {"table H.DBF\n", false, "no root"},
      {"root R\ntable H.DBF\nbogus line\n", false, "строка 3"_w},
      {"root R\ntable G.DBF goods G32\n", false, "goods number without a block"},
      {"root R\nschema ../../etc/x.xsd\ntable H.DBF\n", false, "outside"},
      {"root R\ntable H.DBF\ntable h.dbf ITEM\n", false, "twice"},
      {"root R\nfield H.DBF A B\ntable H.DBF\n", false, "not described"},
  };
  for (const Case& c : cases) {
    TXmlMapping mapping;
    std::string error;
    EXPECT_EQ(ParseXmlMapping(c.text, mapping, error), c.ok) << c.text;
    // The expected text is searched for inside the reason, so the wording around it can change
    // without touching the table.
    if (!c.ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
  }
  TXmlMapping mapping;
  std::string error;
  // ASSERT here and on the table count, because the checks below index Tables[2] and would read
  // past the end of a shorter vector.
  ASSERT_TRUE(ParseXmlMapping(cases[0].text, mapping, error));
  EXPECT_EQ(mapping.Root, "R");
  EXPECT_EQ(mapping.Schema, "r.xsd");
  ASSERT_EQ(mapping.Tables.size(), 3u);
  // Tables keep the order of their lines, and a backslash separates the steps of a block path.
  EXPECT_EQ(mapping.Tables[2].BlockPath, (std::vector<std::string>{"ITEM", "ROW"}));
  EXPECT_EQ(mapping.Tables[2].GoodsField, "G32");
  // The field is looked up in any letter case. A field with no line of its own, such as G07, falls
  // back to a path of one step, its own name.
  EXPECT_EQ(mapping.PathOf(mapping.Tables[0], "name"), (std::vector<std::string>{"PARTY", "NAME"}));
  EXPECT_EQ(mapping.PathOf(mapping.Tables[0], "G07"), (std::vector<std::string>{"G07"}));
}

// Records per block occurrence, goods numbers from the goods item's
// occurrence, key fields from the main record, dates, decimal commas, texts
// cut to their field, a field taken from a nested block.
TEST(XmlMapping, FillsTheTablesFromTheDocument) {
  TempDir dir;
  TRuntime rt;
  // The widths matter to the checks below: NAME takes 5 characters, so the longer text in the
  // document has to be cut, and SUM has 2 decimals, so 12,5 has to gain a digit.
  WriteDbf(dir, "H.DBF", "field G071 C 8\nfield G072 D\nfield NAME C 5\nfield SUM N 10 2\n");
  WriteDbf(dir, "G.DBF", "field G071 C 8\nfield G32 N 3\nfield CODE C 10\nfield COST N 10 2\nfield QTY N 5\n");
  WriteDbf(dir, "S.DBF", "field G071 C 8\nfield G32 N 3\nfield SN C 20\n");
  TXmlMapping mapping;
  std::string error;
  ASSERT_TRUE(ParseXmlMapping("root R\ntable H.DBF\ntable G.DBF ITEM goods G32\ntable S.DBF ITEM\\ROW goods G32\n"
                              "field H.DBF NAME PARTY\\NAME\n",
                              mapping, error));
  TDocument doc(rt, "");
  // The first ITEM has a G071 of its own, which must lose to the main record's, and a QTY of 0.
  // The second ITEM has neither COST nor QTY, which separates a zero that was given from a number
  // that was left out.
  ASSERT_TRUE(doc.LoadFromXml("<R><G071>10130010</G071><G072>2026-01-20</G072><SUM>12,5</SUM>"
                              "<PARTY><NAME>Long name</NAME></PARTY>"
                              "<ITEM><G071>other</G071><CODE>8471</CODE><COST>3,5</COST><QTY>0</QTY><ROW><SN>a1</SN></ROW><ROW><SN>a2</SN></ROW></ITEM>"
                              "<ITEM><CODE>8517</CODE><ROW><SN>b1</SN></ROW></ITEM></R>",
                              "x.xml", false, false));
  // The key may name fields that a table lacks: G073 is in none of the three tables and G072 only
  // in H.DBF, yet the filling succeeds.
  ASSERT_TRUE(FillTablesFromXml(rt, doc, mapping, dir.Path(), "G071+G072+G073", error)) << error;
  // The tables are opened afresh from the folder, so the checks read what the filling left on
  // disk.
  TDBFFile head(rt), goods(rt), rows(rt);
  ASSERT_TRUE(head.OpenTable(dir.File("H.DBF"), false));
  ASSERT_TRUE(goods.OpenTable(dir.File("G.DBF"), false));
  ASSERT_TRUE(rows.OpenTable(dir.File("S.DBF"), false));
  ASSERT_EQ(head.RecordCount(), 1);
  head.GoToRecord(1);
  EXPECT_EQ(head.GetFieldText("G072"), "20.01.2026");
  // "Long name" is cut to its first 5 characters, "Long ", and stored in capitals; the trailing
  // blank does not come back from GetFieldText.
  EXPECT_EQ(head.GetFieldText("NAME"), "LONG");
  EXPECT_EQ(Trim(head.GetFieldText("SUM")), "12.50");
  ASSERT_EQ(goods.RecordCount(), 2);
  ASSERT_EQ(rows.RecordCount(), 3);
  // G32 counts the ITEM, not the ROW: two rows in the first ITEM both get 1, and the single row of
  // the second gets 2.
  const std::vector<std::pair<std::string, std::string>> expectedRows = {{"1", "A1"}, {"1", "A2"}, {"2", "B1"}};
  for (int r = 1; r <= 3; ++r) {
    rows.GoToRecord(r);
    EXPECT_EQ(Trim(rows.GetFieldText("G32")), expectedRows[r - 1].first);
    EXPECT_EQ(Trim(rows.GetFieldText("SN")), expectedRows[r - 1].second);
    EXPECT_EQ(rows.GetFieldText("G071"), "10130010");
  }
  goods.GoToRecord(1);
  EXPECT_EQ(goods.GetFieldText("G071"), "10130010");  // the main record's key, not the item's own
  // The stored bytes of a field of the current record.
  const auto stored = [&goods](std::string_view name) {
    for (const TFieldRec& f : goods.Fields())
      if (f.Name == name) return std::string(goods.CurrentRecordBytes().substr(f.Offset, f.Length));
    // A misspelt field name makes the comparison fail with this text instead of passing as blank.
    return std::string("no field");
  };
  EXPECT_EQ(Trim(stored("COST")), "3.50");
  EXPECT_EQ(Trim(stored("QTY")), "0");
  goods.GoToRecord(2);
  EXPECT_EQ(Trim(goods.GetFieldText("G32")), "2");
  EXPECT_EQ(Trim(goods.GetFieldText("CODE")), "8517");
  // Numbers the document leaves out stay blank, not 0.
  EXPECT_EQ(stored("COST"), std::string(10, ' '));
  EXPECT_EQ(stored("QTY"), std::string(5, ' '));
}

// The folder is left empty, so the filling finds no H.DBF. It must fail and name the table, not
// create one.
TEST(XmlMapping, AMissingTableIsAnError) {
  TempDir dir;
  TRuntime rt;
  TXmlMapping mapping;
  std::string error;
  ASSERT_TRUE(ParseXmlMapping("root R\ntable H.DBF\n", mapping, error));
  TDocument doc(rt, "");
  ASSERT_TRUE(doc.LoadFromXml("<R><A>1</A></R>", "x.xml", false, false));
  EXPECT_FALSE(FillTablesFromXml(rt, doc, mapping, dir.Path(), "", error));
  EXPECT_NE(error.find("H.DBF"), std::string::npos);
}

// A number is never cut to its field's width: the filling stops with the
// element and its value. The widest value that fits is taken.
TEST(XmlMapping, ANumberWiderThanItsFieldIsAnError) {
  // Repeats a goods item to drive the goods number up to a chosen value.
  const auto items = [](int count) {
    std::string xml;
    for (int i = 0; i < count; ++i) xml += "<ITEM><CODE>8471</CODE></ITEM>";
    return xml;
  };
  struct Case {
    const char* what;
    std::string body;
    std::string error;  // empty: filled
  };
  // The decimals count towards the width: 1234567,5 becomes 1234567.50, exactly 10 characters,
  // while 12345678,5 would need 11. Goods numbers obey the same limit, so 999 fits N 3 and 1000
  // does not. The message quotes the value as the document writes it, comma included.
  const Case cases[] = {
      {"ten characters rounded", "<SUM>1234567,5</SUM>", ""},
      {"eleven characters rounded", "<SUM>12345678,5</SUM>",
       "значение 12345678,5 элемента SUM не помещается в поле H.DBF.SUM (N 10.2)"_w},
      {"20 digits", "<SUM>12345678901234567890.5</SUM>",
       "значение 12345678901234567890.5 элемента SUM не помещается в поле H.DBF.SUM (N 10.2)"_w},
      {"999 goods items", items(999), ""},
      {"1,000 goods items", items(1000), "номер 1000 элемента ITEM не помещается в поле G.DBF.G32 (N 3)"_w},
  };
  for (const Case& c : cases) {
    // A folder with empty tables for each row, so records of an earlier filling cannot affect the
    // next.
    TempDir dir;
    TRuntime rt;
    WriteDbf(dir, "H.DBF", "field G071 C 8\nfield SUM N 10 2\n");
    WriteDbf(dir, "G.DBF", "field G071 C 8\nfield G32 N 3\nfield CODE C 10\n");
    TXmlMapping mapping;
    std::string error;
    ASSERT_TRUE(ParseXmlMapping("root R\ntable H.DBF\ntable G.DBF ITEM goods G32\n", mapping, error));
    TDocument doc(rt, "");
    ASSERT_TRUE(doc.LoadFromXml("<R><G071>10130010</G071>" + c.body + "</R>", "x.xml", false, false)) << c.what;
    EXPECT_EQ(FillTablesFromXml(rt, doc, mapping, dir.Path(), "G071", error), c.error.empty()) << c.what;
    // The whole message is compared, which also requires the error to stay empty after a
    // successful filling. It is Windows-1251 text, converted only for printing.
    EXPECT_EQ(error, c.error) << c.what << ": " << Win1251ToUtf8(error);
  }
}
