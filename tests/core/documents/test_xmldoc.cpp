#include "core/documents/xmldoc.h"

#include <gtest/gtest.h>

#include "core/findings/checkdoc.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/startup/userio.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

std::string Fixture(std::string_view name) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_TEST_DATA) + "/xmldoc/" + std::string(name), bytes)) << name;
  return bytes;
}

const std::vector<std::string>& Shown(TRuntime& rt) {
  return dynamic_cast<THeadlessMessages&>(*rt.messages).Shown();
}

// A runtime that knows the declaration kind with the types of some fields.
class XmlDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("zorvel.dcf",
               "[GTD.HEADER]\r\nDocFileExt=GTD\r\nDocFileLabel=VRNGTD01\r\nKeyField=RegNum\r\n"
               "[GTD.Fields]\r\nG542=D\r\nG543=C(10);date\r\nB_FLAG=L\r\nG22.G221=C\r\nG22.G222=N(15,2)\r\n");
    rt_.DocKinds.ReadDcfFile(dir_.File("zorvel.dcf"));
  }

  std::unique_ptr<TDocument> LoadOwn(std::string_view fixture) {
    auto doc = std::make_unique<TDocument>(rt_, "GTD");
    EXPECT_TRUE(doc->LoadFromXml(Fixture(fixture), std::string(fixture), true, true)) << fixture;
    return doc;
  }

  TempDir dir_;
  TRuntime rt_;
};

}  // namespace

TEST_F(XmlDocTest, OwnFormInEveryEncodingReadsAlike) {
  for (const char* fixture : {"own_utf8_bom.xml", "own_utf8_decl.xml", "own_1251.xml"}) {
    SCOPED_TRACE(fixture);
    auto doc = LoadOwn(fixture);
    EXPECT_TRUE(doc->IsXml());
    EXPECT_EQ(doc->UserName(), "ИВАНОВ"_w);
    EXPECT_EQ(doc->Root()->Alias, "MAIN");
    EXPECT_EQ(doc->GetValueByPath("14", true), "RU|ОТПРАВИТЕЛЬ , ЛИСТ 2"_w);
    EXPECT_EQ(doc->GetValueByPath("TOVAR\\G31", true), "БОЛТЫ ГАЙКИ"_w);
    EXPECT_EQ(doc->GetValueByPath("TOVAR=2\\DESCR", true), "БОЛТЫ & ГАЙКИ"_w);
    EXPECT_EQ(doc->GetDocNumber(), "10130010/010120/0012345");
  }
  EXPECT_TRUE(Shown(rt_).empty());
}

TEST_F(XmlDocTest, BlocksOfTheOwnForm) {
  auto doc = LoadOwn("own_utf8_bom.xml");
  EXPECT_EQ(doc->GetBlockCount("TOVAR"), 2);
  EXPECT_EQ(doc->GetBlockCount("MAIN"), 1);
  EXPECT_EQ(doc->GetBlockCount("G22"), 0);  // folded into MAIN
  std::vector<std::string> names{"X"};
  doc->GetChildBlockNames(doc->Root(), names);
  EXPECT_EQ(names, (std::vector<std::string>{"X", "TOVAR"}));

  TDataBlock* tovar = doc->FindBlock(doc->Root(), "tovar", 1);
  ASSERT_NE(tovar, nullptr);
  EXPECT_EQ(tovar->OccurNo, 1);
  EXPECT_EQ(tovar->Next, doc->FindBlock(doc->Root(), "TOVAR", 2));
  EXPECT_EQ(doc->FindBlock(doc->Root(), "TOVAR", 3), nullptr);

  doc->SelectBlock(doc->Root(), "TOVAR", 1);
  EXPECT_EQ(doc->CurrentBlock(), tovar);
  EXPECT_EQ(doc->GetBlockCount("G44"), 2);
  EXPECT_EQ(doc->GetValueByPath("G44=3\\G441", true), "");
  EXPECT_EQ(doc->CurrentBlock(), tovar);
  doc->SelectBlock(tovar, "G44", 3);
  EXPECT_EQ(doc->CurrentBlock(), tovar);
  doc->SelectBlock(tovar, "G44", 2);
  EXPECT_EQ(doc->GetValueByPath("G441", true), "02011");
  EXPECT_EQ(doc->GetValueByPath("G33", true), "8471300000");  // from the parent
  EXPECT_EQ(doc->GetValueByPath("G542", true), "");          // not from the grandparent
  EXPECT_EQ(doc->GetBlockFieldType("G441"), 'C');
  EXPECT_EQ(doc->GetBlockFieldType("G32"), 'C');
  EXPECT_EQ(doc->GetBlockFieldType("G542"), '\0');
  EXPECT_EQ(BuildFieldPath(*doc, "G441"), "TOVAR\\1\\G44\\2\\G441");
  EXPECT_EQ(BuildFieldPath(*doc, "main\\G542"), "main\\G542");

  doc->SetCurrentBlock(doc->Root());
  EXPECT_EQ(BuildFieldPath(*doc, "G542"), "G542");
  EXPECT_DOUBLE_EQ(doc->SumFieldOverBlocks("TOVAR", "G32"), 3.0);
  EXPECT_EQ(doc->CurrentBlock(), doc->Root());
  EXPECT_EQ(doc->GetBlockFieldType("G542"), 'D');
  EXPECT_EQ(doc->GetBlockFieldType("G22.G222"), 'N');
  EXPECT_EQ(doc->GetBlockFieldType("G22"), 'M');
}

TEST_F(XmlDocTest, ValuesByPath) {
  auto doc = LoadOwn("own_utf8_decl.xml");
  struct Case {
    const char* path;
    bool clean;
    std::string value;
  } cases[] = {
      {"G542", true, "05.03.2021"},              // a date field widened to DD.MM.YYYY
      {"G543", true, ""},                        // ";DATE" type, not a real date
      {"B_FLAG", true, "1"},                     // logical "true"
      {"main\\G542", true, "05.03.2021"},        // MAIN in any case
      {"TOVAR=2\\G32", true, "2"},
      {"TOVAR\\G33", true, "8471300000"},        // occurrence 1 by default
      {"TOVAR=X\\G33", true, "8471300000"},      // not a number: occurrence 1
      {"TOVAR=1\\G44=2\\G441", true, "02011"},
      {"TOVAR=1\\G44=3\\G441", true, ""},
      {"TOVAR=3\\G32", true, ""},
      {"NONE\\G33", true, ""},
      {"\\G33", true, ""},
      {"TOVAR=1\\EMPTY", true, ""},
      {"NOTE", false, "LINE1\r\nLINE2"},
      {"NOTE", true, "LINE1 LINE2"},
      {"NBSP", true, "A B"},                     // no-break space read as a blank
      {"7_1", true, "10130010/010120/0012345"},  // G_7_1: "G_" dropped
      {"7_1.POST", true, "10130010"},
      {"7_1.DATE", true, "010120"},
      {"7_1.NUM", true, "0012345"},
      {"G22.G221", true, "USD"},                 // a composite folded into its parent
      {"G22.G222", true, "1000.50"},
      {"G22", true, "USD1000.50"},
      {"G23.V", true, "5"},                      // folded because of its UNKNOWN field
      {"G23", true, "X5"},
      {"G23.UNKNOWN", true, ""},
      {"NOSUCHFIELD", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc->GetValueByPath(c.path, c.clean), c.value) << c.path;
    EXPECT_EQ(doc->CurrentBlock(), doc->Root()) << c.path;
    // The view reads alike, over the stored value or formed in the room.
    std::string room = "room";
    EXPECT_EQ(doc->GetValueViewByPath(c.path, c.clean, room), c.value) << c.path;
    EXPECT_EQ(doc->CurrentBlock(), doc->Root()) << c.path;
  }
  // A path of a hundred thousand parts is walked, not recursed.
  std::string longPath;
  for (int i = 0; i < 100000; ++i) longPath += "MAIN\\";
  EXPECT_EQ(doc->GetValueByPath(longPath + "G542", true), "05.03.2021");
}

// A value read by path is trimmed, cleaned of control characters (when asked),
// cut at a supplement phrase and its no-break spaces read as blanks, whether
// the value holds any of these or none; a field name reads alike in any
// spelling, asked once or many times.
TEST_F(XmlDocTest, ValuesReadByPathTakeEveryStepOfTheirReading) {
  TDocument doc(rt_, "");
  ASSERT_TRUE(doc.LoadFromXml("<R><A>1</A><B>2</B></R>", "values.xml", true, false));
  struct Case {
    std::string stored;
    bool clean;
    std::string read;
  } cases[] = {
      {"  ABC  ", true, "ABC"},
      {"  ABC  ", false, "ABC"},
      {"A\tB", true, "AB"},
      {"A\tB", false, "A\tB"},
      {"A\r\nB", true, "A B"},
      {"\r\nABC\r\n", true, "ABC"},
      {" \x01 A \x01 ", true, "A"},
      {" \x01 A \x01 ", false, "A"},
      {"A\xA0" "B", true, "A B"},
      {"A\xA0" "B", false, "A B"},
      {"товар см.доп лист"_w, true, "ТОВАР  ЛИСТ"_w},  // the phrase cut, the rest upper-cased
      {"сыр\tсм. обор"_w, true, "СЫР"_w},
      {"сыр"_w, true, "сыр"_w},                       // its letter, no phrase: as stored
      {"", true, ""},
  };
  for (const Case& c : cases) {
    doc.Root()->Values[0] = c.stored;
    for (const char* name : {"A", "a", "A"}) {
      EXPECT_EQ(doc.GetValueByPath(name, c.clean), c.read) << name << " " << c.stored;
      EXPECT_EQ(doc.GetValueByPath(std::string("main\\") + name, c.clean), c.read) << name << " " << c.stored;
    }
  }
  EXPECT_EQ(doc.GetValueByPath("b", true), "2");
}

TEST_F(XmlDocTest, OtherXmlTakesTheFirstElementAsRoot) {
  TDocument doc(rt_, "");
  ASSERT_TRUE(doc.LoadFromXml(Fixture("other.xml"), "other.xml", true, false));
  EXPECT_EQ(doc.Root()->Alias, "ESADOUT_CU");
  EXPECT_EQ(doc.GetValueByPath("CONSIGNOR\\NAME", true), "ООО \"РОМАШКА\" & КО"_w);
  EXPECT_EQ(doc.GetValueByPath("CONSIGNOR\\CODE", true), "AБ"_w);
  EXPECT_EQ(doc.GetBlockCount("G"), 2);
  EXPECT_EQ(doc.GetValueByPath("G=2\\A", true), "2");
  // A self-closing element keeps its "/" in the name.
  EXPECT_GE(doc.Root()->FieldBlock->IndexOf("ITEM/"), 0);

  // With a kind name the root is that element.
  TDocument named(rt_, "ESADOUT_CU");
  ASSERT_TRUE(named.LoadFromXml(Fixture("other.xml"), "other.xml", true, false));
  EXPECT_EQ(named.GetValueByPath("G\\A", true), "1");
}

TEST_F(XmlDocTest, MalformedXmlFailsWithItsMessage) {
  struct Case {
    const char* what;
    std::string text;
    bool ownForm;
  } cases[] = {
      {"comment inside the root", Fixture("comment_in_root.xml"), false},
      {"element without its close", "<R><A>1</R>", false},
      {"'<' without '>'", "<R><A </R>", false},
      {"unterminated CDATA", "<R><A><![CDATA[x</A></R>", false},
      {"no root close", "<R><A>1</A>", false},
      {"own form of another kind", "<VORNTD1 USER=\"X\"><A>1</A></VORNTD1>", true},
      {"nesting beyond the limit", "", false},
  };
  // Build the deep one: <R><A><A>...1...</A></A></R> with 300 levels.
  std::string deep = "<R>";
  for (int i = 0; i < 300; ++i) deep += "<A" + std::to_string(i) + ">";
  deep += "1";
  for (int i = 299; i >= 0; --i) deep += "</A" + std::to_string(i) + ">";
  deep += "</R>";
  cases[6].text = deep;
  for (const Case& c : cases) {
    TRuntime rt;
    rt.DocKinds.ReadDcfFile(dir_.File("zorvel.dcf"));
    TDocument doc(rt, c.ownForm ? "GTD" : "");
    EXPECT_FALSE(doc.LoadFromXml(c.text, "bad.xml", true, c.ownForm)) << c.what;
    EXPECT_FALSE(doc.IsXml()) << c.what;
    EXPECT_EQ(Shown(rt), (std::vector<std::string>{std::string("Ошибка чтения документа "_w) +
                                                   (c.ownForm ? "GTD" : "") + "(xml) bad.xml"}))
        << c.what;
  }
}

// A nest is refused by its depth before any of its close tags is matched, in
// the plain form and in the form only the element-wise reader takes (with a
// CDATA section); the deepest nest the readers take is read.
TEST_F(XmlDocTest, NestingIsMeasuredBeforeItsCloseTagsAreMatched) {
  const auto nest = [](int levels, const std::string& between) {
    std::string xml = "<R>" + between;
    for (int i = 0; i < levels; ++i) xml += "<A>";
    xml += "1";
    for (int i = 0; i < levels; ++i) xml += "</A>";
    return xml + "</R>";
  };
  struct Case {
    const char* what;
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {"the deepest nest taken", nest(kMaxBlockNesting, ""), true},
      {"the deepest nest taken, element-wise", nest(kMaxBlockNesting, "<B><![CDATA[1]]></B>"), true},
      {"one level more", nest(kMaxBlockNesting + 1, ""), false},
      {"one level more, element-wise", nest(kMaxBlockNesting + 1, "<B><![CDATA[1]]></B>"), false},
      {"a self-closing element one level more",
       StringReplace(nest(kMaxBlockNesting, ""), "1</A>", "<C/></A>"), false},
      // 2.8 MB of one name nested: refused at once, not after matching the
      // close tags level by level.
      {"400,000 levels", nest(400000, ""), false},
      {"400,000 levels, element-wise", nest(400000, "<B><![CDATA[1]]></B>"), false},
  };
  for (const Case& c : cases) {
    TDocument doc(rt_, "");
    EXPECT_EQ(doc.LoadFromXml(c.text, "deep.xml", false, false), c.read) << c.what;
    if (c.read) {
      std::string path;
      for (int i = 0; i < kMaxBlockNesting - 1; ++i) path += "A\\";
      EXPECT_EQ(doc.GetValueByPath(path + "A", true), "1") << c.what;
    }
  }
}

TEST_F(XmlDocTest, RepeatedElementsAndNestedSameNames) {
  TDocument doc(rt_, "");
  ASSERT_TRUE(doc.LoadFromXml("<R><G><A>1</A></G><G><A>2</A><A>3</A></G><B>x</B><B>y</B>"
                              "<N><N><V>in</V></N><V>out</V></N></R>",
                              "t.xml", true, false));
  EXPECT_EQ(doc.GetBlockCount("G"), 2);
  EXPECT_EQ(doc.GetValueByPath("G=2\\A", true), "2 3");
  EXPECT_EQ(doc.GetValueByPath("B", true), "X Y");
  EXPECT_EQ(doc.GetValueByPath("N\\V", true), "OUT");
  EXPECT_EQ(doc.GetValueByPath("N\\N\\V", true), "IN");
}

TEST_F(XmlDocTest, FieldReadsAreNotedForTheDocumentUnderCheck) {
  auto doc = LoadOwn("own_utf8_bom.xml");
  TCheckDoc context;
  context.Model = MakeOwned<TDocument>(rt_, "GTD");
  doc->GetValueByPath("G542", true);
  EXPECT_EQ(rt_.CheckState.LastField, "");
  rt_.CheckState.StartDocument(&context);
  doc->GetValueByPath("TOVAR\\G33", true);
  EXPECT_EQ(rt_.CheckState.LastField, "G33");
  rt_.CheckState.StartDocument(nullptr);
}

TEST(XmlText, DecodeXmlEntities) {
  struct Case {
    const char* text;
    std::string decoded;
  } cases[] = {
      {"&lt;", "<"},
      {"&#1040;", "А"_w},
      {"&#x41;", "A"},
      {"&#X41;", "A"},
      {"&foo;", ""},
      {"a & b", "a & b"},
      {"&AMP;&quot;&apos;&gt;", "&\"'>"},
      {"x&#0;&lt; ", "x&lt;"},   // a reference to nothing ends the decoding
      {"x&#zz;y&lt;", "xy&lt;"},
      {"&#233;", "?"},           // no form in Windows-1251
      {"&#171;1&#187;", "\xAB" "1\xBB"},
      {"  plain  ", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeXmlEntities(c.text), c.decoded) << c.text;
}

TEST(XmlText, DecodeXmlValue) {
  struct Case {
    const char* text;
    char type;
    std::string decoded;
  } cases[] = {
      {"LINE1&#13;&#10; LINE2", 'C', "LINE1\r\nLINE2"},
      {"&#13;&#10;", 'C', "\r\n"},
      {"AB&#13;&#10; C", 'C', "AB\r\nC"},
      {"AB&#13;&#10; ", 'C', "AB"},
      {"AB&#13;&#10;X ", 'C', "AB "},
      {"A&#13;&#10;&#13;&#10; B", 'C', "A\r\n\r\nB"},
      {"A&#13;&#10;  &#13;&#10; BCD", 'C', "A\r\n\r\nBCD"},
      {"A&#65;B", 'C', "AAB"},
      {"&#1040;&#1041;", 'C', "АБ"_w},  // code points beyond one byte, as the entity decoder does
      {"x&#x41;y", 'C', "xAy"},         // hexadecimal
      {"&#233;", 'C', "?"},             // no form in Windows-1251
      {"N&#5", 'C', "N5"},              // an "&#" that no ";" ends is dropped
      {"AB&#", 'C', "AB"},
      {"x&#zz;y&lt;", 'C', "xy<"},      // a reference to nothing is dropped, the rest still decoded
      {"&#0;&#13;&#10;", 'C', "\r\n"},
      {"&X &#65;", 'C', "&X A"},        // numeric references before named entities
      {"&#38;LT;", 'C', "&LT;"},        // the "&" a reference names starts no entity
      {"TRUE", 'L', "1"},
      {"FALSE", 'L', "0"},
      {"2021-03-05", 'D', "05.03.2021"},
      {"2021-02-30", 'D', ""},
      {"05.03.21", 'D', "05.03.2021"},
      {"1 000", 'N', "1 000"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeXmlValue(c.text, c.type), c.decoded) << c.text;
}

TEST(XmlText, SubValuesAndCleaning) {
  struct Case {
    std::string value;
    int k;
    std::string part;
  } cases[] = {
      {"\x1E\x01\x1F\x01" "ab\x1E\x1F\x02" "cd", 2, "cd"},
      {"\x1E\x01\x1F\x01" "ab\x1E\x1F\x02" "cd", 1, "ab"},
      {"plain", 1, "plain"},
      {"plain", 2, ""},
      {"first\x1E\x02rest", 1, "first"},
      {" a\r\nb\x07 ", 1, "a b"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetSubValue(c.value, c.k), c.part) << c.value;
  EXPECT_EQ(CleanValueText("a\r\nb\tc\x01"), "a bc");
}

TEST(XmlText, GuidsAndHexAndUtf8) {
  EXPECT_TRUE(IsGuidText("{6F9619FF-8B86-D011-B42D-00CF4FC964FF}"));
  EXPECT_TRUE(IsGuidText("6f9619ff-8b86-d011-b42d-00cf4fc964ff"));
  EXPECT_FALSE(IsGuidText("{6F9619FFX8B86-D011-B42D-00CF4FC964FF}"));
  EXPECT_FALSE(IsGuidText("{6F9619FF-8B86-D011-B42D-00CF4FC964F}"));
  EXPECT_FALSE(IsGuidText("{6F9619FF-8B86-D011-B42D-00CF4FC964FG}"));
  EXPECT_EQ(GuidFromFileName("/docs/6F9619FF-8B86-D011-B42D-00CF4FC964FF.xml"),
            "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
  EXPECT_EQ(GuidFromFileName("C:\\ED\\doc{6F9619FF-8B86-D011-B42D-00CF4FC964FF}.xml"),
            "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
  EXPECT_EQ(GuidFromFileName("/docs/declaration.xml"), "");
  EXPECT_EQ(HexToInt(""), 0);
  EXPECT_EQ(HexToInt("1F"), 31);
  EXPECT_EQ(HexToInt("ff"), 255);
  EXPECT_EQ(HexToInt("1G"), 0);
  EXPECT_TRUE(AllCharsInSet("", TCharSet("ab")));
  EXPECT_TRUE(AllCharsInSet("abba", TCharSet("ab")));
  EXPECT_FALSE(AllCharsInSet("abc", TCharSet("ab")));

  std::string bom = "\xEF\xBB\xBF<a/>";
  EXPECT_TRUE(IsUtf8Text(bom));
  EXPECT_EQ(bom, "<a/>");
  std::string onlyBom = "\xEF\xBB\xBF";
  EXPECT_FALSE(IsUtf8Text(onlyBom));
  std::string declared = "<?xml version='1.0' encoding='utf-8'?><a/>";
  EXPECT_TRUE(IsUtf8Text(declared));
  std::string spaced = "<?xml version='1.0' encoding = 'utf-8'?><a/>";
  EXPECT_FALSE(IsUtf8Text(spaced));
}

TEST_F(XmlDocTest, FoldingCannotMultiplyTheText) {
  // Composites folded into composites, each level copying the one below twice.
  std::string nested = "<VORNGTD USER=\"X\">";
  for (int i = 0; i < 40; ++i) nested += "<G23><UNKNOWN>x</UNKNOWN>";
  nested += "<V>5</V>";
  for (int i = 0; i < 40; ++i) nested += "</G23>";
  nested += "</VORNGTD>";
  TDocument doc(rt_, "GTD");
  EXPECT_FALSE(doc.LoadFromXml(nested, "nested.xml", false, true));

  // Two levels fold as usual.
  TDocument shallow(rt_, "GTD");
  ASSERT_TRUE(shallow.LoadFromXml("<VORNGTD USER=\"X\"><G23><UNKNOWN>x</UNKNOWN><G24><UNKNOWN>y</UNKNOWN>"
                                  "<V>5</V></G24></G23></VORNGTD>",
                                  "shallow.xml", false, true));
  EXPECT_EQ(shallow.GetValueByPath("G23.G24.V", true), "5");
  EXPECT_EQ(shallow.GetValueByPath("G23", true), "X5Y5");  // G23's own X, then G24.V and G24
}

TEST_F(XmlDocTest, WideBlocksCannotMultiplyTheirWidth) {
  // The first occurrence has thousands of fields; every later one sets only the last.
  std::string wide = "<R><A>";
  for (int i = 0; i < 3000; ++i) wide += "<F" + std::to_string(i) + ">1</F" + std::to_string(i) + ">";
  wide += "</A>";
  for (int i = 0; i < 3000; ++i) wide += "<A><F2999>2</F2999></A>";
  wide += "</R>";
  TDocument doc(rt_, "");
  EXPECT_FALSE(doc.LoadFromXml(wide, "wide.xml", false, false));
}

TEST_F(XmlDocTest, ValuesMissingAtTheEndReadEmpty) {
  TDocument doc(rt_, "");
  ASSERT_TRUE(doc.LoadFromXml("<R><G><A>1</A><B>2</B></G><G><A>3</A></G></R>", "t.xml", false, false));
  const TDataBlock* second = doc.FindBlock(doc.Root(), "G", 2);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->FieldBlock->Count(), 2);
  EXPECT_EQ(second->Value(1), "");
  EXPECT_EQ(second->Value(0), " 3");  // a field the block already knows is appended after a blank
  EXPECT_EQ(doc.GetValueByPath("G=2\\A", true), "3");
  EXPECT_EQ(second->Value(-1), "");
  EXPECT_EQ(doc.GetValueByPath("G=2\\B", true), "");
}

// A type letter is taken as written: a lower-case letter names no type, so
// the field is a text (only ";DATE" is found without regard to case).
TEST(XmlFieldTypes, TypeLetterIsTakenAsWritten) {
  struct Case {
    const char* declared;
    char type;
    const char* value;
  } cases[] = {
      {"D", 'D', "05.03.2021"},
      {"d", 'C', "2021-03-05"},
      {"C(10);date", 'D', "05.03.2021"},
      {"n(10)", 'C', "2021-03-05"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TRuntime rt;
    dir.Write("zorvel.dcf", std::string("[GTD.HEADER]\r\nDocFileExt=GTD\r\nDocFileLabel=VRNGTD01\r\n"
                                        "KeyField=RegNum\r\n[GTD.Fields]\r\nG542=") +
                                c.declared + "\r\n");
    rt.DocKinds.ReadDcfFile(dir.File("zorvel.dcf"));
    TDocument doc(rt, "GTD");
    ASSERT_TRUE(doc.LoadFromXml(Fixture("own_utf8_bom.xml"), "own_utf8_bom.xml", true, true));
    doc.SetCurrentBlock(doc.Root());
    EXPECT_EQ(doc.GetBlockFieldType("G542"), c.type) << c.declared;
    EXPECT_EQ(doc.GetValueByPath("G542", true), c.value) << c.declared;
  }
}

TEST_F(XmlDocTest, ManyElementNamesAreReadInOnePass) {
  // Each element costs its own length, not the rest of the file: one block
  // with forty thousand distinct fields, and as many self-closing ones.
  constexpr int kNames = 40000;
  std::string xml = "<R><A>";
  for (int i = 0; i < kNames; ++i) xml += "<F" + std::to_string(i) + ">" + std::to_string(i) + "</F" + std::to_string(i) + ">";
  xml += "</A><B>";
  for (int i = 0; i < kNames; ++i) xml += "<E" + std::to_string(i) + " V=\"1\"/>";
  xml += "</B></R>";
  TDocument doc(rt_, "");
  ASSERT_TRUE(doc.LoadFromXml(xml, "many.xml", false, false));
  EXPECT_EQ(doc.GetValueByPath("A\\F39999", true), "39999");
  EXPECT_EQ(doc.GetValueByPath("A\\F0", true), "0");
  const TDataBlock* b = doc.FindBlock(doc.Root(), "B", 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->FieldBlock->Count(), kNames);
}

TEST_F(XmlDocTest, SelfClosingElementIsNoOpeningOfALaterOne) {
  TDocument doc(rt_, "");
  ASSERT_TRUE(doc.LoadFromXml("<R><A V=\"1\"/><A>2</A></R>", "t.xml", false, false));
  EXPECT_EQ(doc.GetValueByPath("A", true), "V=\"1\" 2");
}

namespace {

// The whole model as text: every block with its place, structure and values,
// every structure with its fields and types.
std::string ModelText(const TDocument& doc) {
  std::string out;
  for (const auto& b : doc.DataBlocks()) {
    out += IntToStr(b->SeqNo) + " " + b->Name + " " + b->Alias + " #" + IntToStr(b->OccurNo) + " in " +
           IntToStr(b->Parent != nullptr ? b->Parent->SeqNo : 0) + " of " +
           (b->FieldBlock != nullptr ? b->FieldBlock->Name() : std::string("-")) + ":";
    for (const std::string& v : b->Values) out += " [" + v + "]";
    out += "\n";
  }
  for (const auto& f : doc.FieldBlocks()) {
    out += f->Name() + ":";
    for (int i = 0; i < f->Count(); ++i) out += " " + f->FieldName(i) + "/" + std::string(1, f->FieldType(i));
    out += "\n";
  }
  return out;
}

// The same text with a tab before the end of its last start tag (not a
// self-closing one): read alike, but outside the plain form, so that the
// reader takes its general way.
std::string WithTabInLastStartTag(std::string xml) {
  for (std::size_t at = xml.rfind('<'); at != std::string::npos && at > 0; at = xml.rfind('<', at - 1)) {
    const char next = at + 1 < xml.size() ? xml[at + 1] : '\0';
    if (next == '/' || next == '?' || next == '!') continue;
    const std::size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    if (xml[end - 1] == '/') continue;
    xml.insert(end, "\t");
    break;
  }
  return xml;
}

}  // namespace

// Documents in the plain form are read in one pass; every document reads to
// the same model (or fails alike) whichever way the reader takes.
TEST_F(XmlDocTest, PlainAndGeneralReadingGiveTheSameModel) {
  struct Case {
    std::string xml;
    bool ownForm;
  };
  const std::vector<Case> cases = {
      {"<R><G><A>1</A></G><G><A>2</A><A>3</A></G><B>x</B><B>y</B><N><N><V>in</V></N><V>out</V></N></R>", false},
      {"<R><A V=\"1\"/><A>2</A><C /><D/><E>  </E><F></F>text<G>a&amp;b &#13;&#10; c</G><H>1 > 0</H></R>", false},
      {"<R>\r\n  <A><B><C>1</C></B><B><C>2</C><D x=\"1\" /></B></A>\r\n  <A><B/></A>\r\n</R>\r\n", false},
      {"<R><A><A>in</A><A><A>deep</A></A></A><A>next</A></R>", false},
      {"<R><A><A /></A></R>", false},
      {"<R><A>1</A> x > y <B>2</B></R>", false},
      {"<R><A>1</B></R>", false},
      {"<R><A>1<B>2</B>3</A></R>", false},
      {Fixture("other.xml"), false},
      {Fixture("own_utf8_bom.xml"), true},
      {Fixture("own_utf8_decl.xml"), true},
      {Fixture("own_1251.xml"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const std::string general = WithTabInLastStartTag(c.xml);
    ASSERT_NE(general, c.xml);
    TDocument plain(rt_, c.ownForm ? "GTD" : ""), other(rt_, c.ownForm ? "GTD" : "");
    const bool plainOk = plain.LoadFromXml(c.xml, "t.xml", false, c.ownForm);
    const bool otherOk = other.LoadFromXml(general, "t.xml", false, c.ownForm);
    EXPECT_EQ(plainOk, otherOk);
    if (plainOk && otherOk) {
      EXPECT_EQ(ModelText(plain), ModelText(other));
    }
  }
  // The plain form itself, read in one pass.
  TDocument doc(rt_, "");
  ASSERT_TRUE(doc.LoadFromXml(cases[1].xml, "t.xml", false, false));
  EXPECT_EQ(doc.GetValueByPath("A", true), "V=\"1\" 2");
  EXPECT_EQ(doc.GetValueByPath("H", true), "1 > 0");
  EXPECT_EQ(doc.GetValueByPath("G", true), "A&B  C");
}

// A repeated field is appended after a blank; a prefix (PREF) goes in front
// of everything the field held before, the last one first.
TEST_F(XmlDocTest, RepeatedFieldsTakeTheirPrefixesInFront) {
  struct Case {
    const char* body;  // inside the root of the own form
    const char* path;
    const char* value;
  };
  const Case cases[] = {
      {"<G23 PREF=\"P\">a</G23><G23 PREF=\"Q\">b</G23><G23>c</G23><G23 PREF=\"R\">d</G23>", "G23", "R|Q|P|A B C D"},
      {"<G23>a</G23><G23 PREF=\"Q\">b</G23>", "G23", "Q|A B"},
      // Inside a block that closes before the root.
      {"<T><G23 PREF=\"P\">a</G23><G23 PREF=\"Q\">b</G23></T><T><G23>c</G23></T>", "T\\G23", "Q|P|A B"},
      {"<T><G23 PREF=\"P\">a</G23><G23 PREF=\"Q\">b</G23></T><T><G23>c</G23></T>", "T=2\\G23", "C"},
      // A composite folded into its parent reads its values with their prefixes.
      {"<G22><G221 PREF=\"A\">x</G221><G221 PREF=\"B\">y</G221><G222>1</G222></G22>", "G22", "BA1"},
      {"<G22><G221 PREF=\"A\">x</G221><G221 PREF=\"B\">y</G221><G222>1</G222></G22>", "G22.G221", "A"},
      // A repeated composite: each fold appended after a blank.
      {"<G22><G221>x</G221></G22><G22><G221>y</G221></G22><G22><G221>z</G221></G22>", "G22", "X Y Z"},
      {"<G22><G221>x</G221></G22><G22><G221>y</G221></G22><G22><G221>z</G221></G22>", "G22.G221", "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string xml = std::string("<VORNGTD USER=\"X\">") + c.body + "</VORNGTD>";
    // Both ways of reading: the plain pass and the general reader.
    for (const std::string& text : {xml, WithTabInLastStartTag(xml)}) {
      TDocument doc(rt_, "GTD");
      ASSERT_TRUE(doc.LoadFromXml(text, "t.xml", false, true));
      doc.SetCurrentBlock(doc.Root());
      EXPECT_EQ(doc.GetValueByPath(c.path, false), c.value);
    }
  }
}

// Loading costs the length of the text for every shape: megabytes of one
// repeated field (with and without prefixes), of blocks nested deep, of
// elements with many attributes and of differently named blocks load in a
// moment (each took minutes when a repeated field copied its whole value).
TEST_F(XmlDocTest, LargeDocumentsOfEveryShapeLoad) {
  constexpr int kRepeats = 200000;
  std::string repeated = "<R>";
  for (int i = 0; i < kRepeats; ++i) repeated += "<F>ab</F>";
  repeated += "</R>";
  TDocument doc(rt_, "");
  ASSERT_TRUE(doc.LoadFromXml(repeated, "repeated.xml", false, false));
  EXPECT_EQ(doc.Root()->Values.at(0).size(), 3u * kRepeats - 1);

  std::string prefixed = "<VORNGTD USER=\"X\">";
  for (int i = 0; i < kRepeats / 2; ++i) prefixed += "<G23 PREF=\"P\">ab</G23>";
  prefixed += "</VORNGTD>";
  TDocument own(rt_, "GTD");
  ASSERT_TRUE(own.LoadFromXml(prefixed, "prefixed.xml", false, true));
  own.SetCurrentBlock(own.Root());
  const std::string value = own.GetValueByPath("G23", false);
  EXPECT_EQ(value.size(), 2u * (kRepeats / 2) + 3u * (kRepeats / 2) - 1);
  EXPECT_EQ(value.substr(0, 4), "P|P|");
  EXPECT_EQ(value.substr(value.size() - 5), "AB AB");

  std::string deep = "<R>";
  for (int unit = 0; unit < 250; ++unit) {
    for (int level = 0; level < 200; ++level) deep += "<B>";
    deep += "<F>1</F>";
    for (int level = 0; level < 200; ++level) deep += "</B>";
  }
  deep += "</R>";
  TDocument nested(rt_, "");
  ASSERT_TRUE(nested.LoadFromXml(deep, "deep.xml", false, false));
  EXPECT_EQ(nested.DataBlocks().size(), 1u + 250u * 200u);

  std::string attributes = "<R>";
  for (int element = 0; element < 200; ++element) {
    attributes += "<E";
    for (int a = 0; a < 1000; ++a) attributes += " A" + std::to_string(a) + "=\"1\"";
    attributes += ">1</E>";
  }
  attributes += "</R>";
  TDocument wide(rt_, "");
  ASSERT_TRUE(wide.LoadFromXml(attributes, "attributes.xml", false, false));
  EXPECT_EQ(wide.Root()->Values.at(0).size(), 2u * 200u - 1);

  constexpr int kNames = 50000;
  std::string names = "<R>";
  for (int i = 0; i < kNames; ++i) names += "<B" + std::to_string(i) + "><F>" + std::to_string(i) + "</F></B" + std::to_string(i) + ">";
  names += "</R>";
  TDocument many(rt_, "");
  ASSERT_TRUE(many.LoadFromXml(names, "names.xml", false, false));
  many.SetCurrentBlock(many.Root());
  for (const int i : {0, 7, 8, 9, 25000, kNames - 1}) {
    EXPECT_EQ(many.GetBlockCount("B" + std::to_string(i)), 1) << i;
    EXPECT_EQ(many.GetValueByPath("B" + std::to_string(i) + "\\F", true), std::to_string(i));
  }
  EXPECT_EQ(many.GetBlockCount("B" + std::to_string(kNames)), 0);
}

// Past a few child names the groups are found through a hash; a composite
// folded into its parent takes its group away again, and the names after it
// are still found, each with its occurrences.
TEST_F(XmlDocTest, ChildGroupsFollowFoldedComposites) {
  std::string xml = "<VORNGTD USER=\"X\">";
  for (int i = 0; i < 12; ++i) xml += "<T" + std::to_string(i) + "><V>" + std::to_string(i) + "</V></T" + std::to_string(i) + ">";
  xml += "<G22><G221>x</G221></G22>";
  for (int i = 10; i < 20; ++i) xml += "<T" + std::to_string(i) + "><V>" + std::to_string(i) + "</V></T" + std::to_string(i) + ">";
  xml += "<G22><G221>y</G221></G22><T0><V>again</V></T0></VORNGTD>";
  TDocument doc(rt_, "GTD");
  ASSERT_TRUE(doc.LoadFromXml(xml, "t.xml", false, true));
  doc.SetCurrentBlock(doc.Root());
  EXPECT_EQ(doc.GetBlockCount("G22"), 0);
  EXPECT_EQ(doc.GetValueByPath("G22", true), "X Y");
  EXPECT_EQ(doc.GetBlockCount("T0"), 2);
  EXPECT_EQ(doc.GetValueByPath("T0=2\\V", true), "AGAIN");
  for (int i = 1; i < 20; ++i) {
    const int occurrences = i >= 10 && i < 12 ? 2 : 1;
    EXPECT_EQ(doc.GetBlockCount("T" + std::to_string(i)), occurrences) << i;
    const TDataBlock* last = doc.FindBlock(doc.Root(), "T" + std::to_string(i), occurrences);
    ASSERT_NE(last, nullptr) << i;
    EXPECT_EQ(last->OccurNo, occurrences);
    EXPECT_EQ(doc.FindBlock(doc.Root(), "T" + std::to_string(i), occurrences + 1), nullptr);
  }
  std::vector<std::string> names;
  doc.GetChildBlockNames(doc.Root(), names);
  EXPECT_EQ(names.size(), 20u);
}
