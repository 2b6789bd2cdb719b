// The string list of scripts: sorted finding, duplicates, names and values,
// text and comma text, index errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/bindings/strings.h"
#include "script/bindings/units.h"
#include "script/engine/engine.h"
#include "tests/support/temp_dir.h"

namespace ferian::script::bindings {
namespace {

class StringListTest : public ::testing::Test {
 protected:
  StringListTest() { StartBindingUnits(engine); }
  static std::vector<std::string> Lines(const TStringList& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l.Get(i));
    return out;
  }
  TScriptEngine engine;
};

TEST_F(StringListTest, SortedAddFindAndDuplicates) {
  struct Case {
    TDuplicates Dup;
    std::vector<std::string> Lines;
    int SecondBIndex;
  };
  const Case cases[] = {
      {dupIgnore, {"a", "B", "c"}, 1},
      {dupAccept, {"a", "b", "B", "c"}, 1},
  };
  for (const Case& c : cases) {
    TStringList l(engine, *engine.Classes.Find("TStringList"));
    l.SetDuplicates(c.Dup);
    l.SetSorted(true);
    l.Add("c");
    l.Add("B");
    l.Add("a");
    EXPECT_EQ(l.Add("b"), c.SecondBIndex);
    EXPECT_EQ(Lines(l), c.Lines);
    int index = -1;
    EXPECT_TRUE(l.Find("B", index));
    EXPECT_EQ(index, 1);  // the first of equal lines
    EXPECT_FALSE(l.Find("bb", index));
    EXPECT_EQ(index, c.Dup == dupAccept ? 3 : 2);  // where it would go
  }
  TStringList refusing(engine, *engine.Classes.Find("TStringList"));
  refusing.SetDuplicates(dupError);
  refusing.SetSorted(true);
  refusing.Add("x");
  EXPECT_THROW(refusing.Add("X"), EScriptRunError);
  EXPECT_THROW(refusing.Insert(0, "y"), EScriptRunError);
  // An unsorted list keeps every line where it goes and finds without case.
  TStringList plain(engine, *engine.Classes.Find("TStringList"));
  plain.Add("b");
  plain.Add("a");
  plain.Add("b");
  EXPECT_EQ(plain.IndexOf("A"), 1);
  plain.SetSorted(true);
  EXPECT_EQ(Lines(plain), (std::vector<std::string>{"a", "b", "b"}));
}

TEST_F(StringListTest, NamesAndValues) {
  TStringList l(engine, *engine.Classes.Find("TStringList"));
  l.Add("Key=1");
  l.Add("no value");
  l.Add("key=2");
  l.Add("=empty name");
  EXPECT_EQ(l.Name(0), "Key");
  EXPECT_EQ(l.Name(1), "");
  EXPECT_EQ(l.Value("KEY"), "1");
  EXPECT_EQ(l.IndexOfName("key"), 0);
  EXPECT_EQ(l.Value("missing"), "");
  l.SetValue("key", "x=y");
  EXPECT_EQ(l.Get(0), "key=x=y");
  EXPECT_EQ(l.Value("key"), "x=y");
  l.SetValue("new", "3");
  EXPECT_EQ(l.Get(4), "new=3");
  l.SetValue("key", "");
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Value("key"), "2");
  l.SetValue("absent", "");
  EXPECT_EQ(l.Count(), 4);
}

TEST_F(StringListTest, TextAndCommaText) {
  struct Case {
    const char* Text;
    std::vector<std::string> Lines;
    const char* Back;
  };
  const Case texts[] = {
      {"", {}, ""},
      {"a", {"a"}, "a\r\n"},
      {"a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}, "a\r\nb\r\nc\r\nd\r\n"},
      {"\r\n\r\n", {"", ""}, "\r\n\r\n"},
      {"\n\r", {"", ""}, "\r\n\r\n"},
  };
  TStringList l(engine, *engine.Classes.Find("TStringList"));
  for (const Case& c : texts) {
    l.SetText(c.Text);
    EXPECT_EQ(Lines(l), c.Lines) << c.Text;
    EXPECT_EQ(l.Text(), c.Back) << c.Text;
  }
  const Case commas[] = {
      {"a,b , c", {"a", "b", "c"}, "a,b,c"},
      {"\"a b\",\"say \"\"hi\"\"\",x", {"a b", "say \"hi\"", "x"}, "\"a b\",\"say \"\"hi\"\"\",x"},
      {"a b", {"a", "b"}, "a,b"},
      {"\"\"", {""}, "\"\""},
      {"a,,b", {"a", "", "b"}, "a,,b"},
      {"  ", {}, ""},
      {"\"open", {"open"}, "open"},
      {"\"x,y\"", {"x,y"}, "\"x,y\""},
  };
  for (const Case& c : commas) {
    l.SetCommaText(c.Text);
    EXPECT_EQ(Lines(l), c.Lines) << c.Text;
    EXPECT_EQ(l.CommaText(), c.Back) << c.Text;
  }
}

TEST_F(StringListTest, EditsAndIndexErrors) {
  TStringList l(engine, *engine.Classes.Find("TStringList"));
  l.SetCommaText("a,b,c,d");
  l.Exchange(0, 3);
  l.Move(1, 2);
  l.Delete(0);
  l.Insert(1, "z");
  EXPECT_EQ(l.CommaText(), "c,z,b,a");
  try {
    l.Get(4);
    FAIL();
  } catch (const EScriptRunError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (4)");
  }
  EXPECT_THROW(l.Delete(-1), EScriptRunError);
  EXPECT_THROW(l.Exchange(0, 9), EScriptRunError);
  // Adding a list to itself doubles it.
  l.AddStrings(l);
  EXPECT_EQ(l.Count(), 8);
  TStringList other(engine, *engine.Classes.Find("TStringList"));
  other.Assign(l);
  EXPECT_TRUE(other.Equals(l));
  other.Put(0, "C");
  EXPECT_FALSE(other.Equals(l));  // with regard to case
}

TEST_F(StringListTest, FilesKeepTheLines) {
  ferian::testing::TempDir dir;
  const std::string file = dir.File("lines.txt");
  TStringList l(engine, *engine.Classes.Find("TStringList"));
  l.SetCommaText("one,two");
  l.SaveToFile(file);
  TStringList back(engine, *engine.Classes.Find("TStringList"));
  back.LoadFromFile(file);
  EXPECT_TRUE(back.Equals(l));
  EXPECT_THROW(back.LoadFromFile(dir.File("missing.txt")), EScriptRunError);
  EXPECT_EQ(back.Count(), 2);  // a failed load leaves the lines
}

}  // namespace
}  // namespace ferian::script::bindings
