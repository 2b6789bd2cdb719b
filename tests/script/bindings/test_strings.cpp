// The string list of scripts: sorted finding, duplicates, names and values,
// text and comma text, index errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "script/bindings/strings.h"
#include "script/bindings/units.h"
#include "core/startup/runtime.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/engine.h"
#include "script/engine/runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ferian::script::bindings {
namespace {

class StringListTest : public ::testing::Test {
 protected:
  // The units have to be started first: they register TStringList, and the tests dereference the
  // result of looking that class up.
  StringListTest() { StartBindingUnits(engine); }
  // Copies the lines out through Get, so that a whole list can be compared in one check and a
  // failure prints its contents.
  static std::vector<std::string> Lines(const TStringList& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l.Get(i));
    return out;
  }
  TScriptEngine engine;
};

// Shows how sorting and the duplicates rule work together; equal here means equal without regard
// to case.
TEST_F(StringListTest, SortedAddFindAndDuplicates) {
  struct Case {
    TDuplicates Dup;
    std::vector<std::string> Lines;
    int SecondBIndex;
  };
  // Both cases add c, B, a and then b. With dupIgnore the list already has B, so nothing is added
  // and Add returns B's index, 1. With dupAccept the new line goes in front of its equal, also at
  // 1, which gives a, b, B, c.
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
    // 'bb' belongs after the b lines and before c: that is index 3 when both b and B were kept,
    // and 2 when just B is there.
    EXPECT_EQ(index, c.Dup == dupAccept ? 3 : 2);  // where it would go
  }
  TStringList refusing(engine, *engine.Classes.Find("TStringList"));
  refusing.SetDuplicates(dupError);
  refusing.SetSorted(true);
  refusing.Add("x");
  EXPECT_THROW(refusing.Add("X"), EScriptRunError);
  // 'y' is no duplicate; the refusal is for Insert itself, since a chosen position could break the
  // order of a sorted list.
  EXPECT_THROW(refusing.Insert(0, "y"), EScriptRunError);
  // An unsorted list keeps every line where it goes and finds without case.
  TStringList plain(engine, *engine.Classes.Find("TStringList"));
  plain.Add("b");
  plain.Add("a");
  plain.Add("b");
  EXPECT_EQ(plain.IndexOf("A"), 1);
  // Turning sorting on orders the lines already present and keeps both b lines.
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
  // A line without an equals sign has an empty name, so it can be told apart from a pair but not
  // looked up by name.
  EXPECT_EQ(l.Name(1), "");
  // Two lines match KEY without case, 'Key=1' and 'key=2'; the first one wins.
  EXPECT_EQ(l.Value("KEY"), "1");
  EXPECT_EQ(l.IndexOfName("key"), 0);
  EXPECT_EQ(l.Value("missing"), "");
  // The whole line is written anew, so the name takes the spelling given here, 'key' in place of
  // 'Key'. The value may contain an equals sign, since a line is divided at its first one.
  l.SetValue("key", "x=y");
  EXPECT_EQ(l.Get(0), "key=x=y");
  EXPECT_EQ(l.Value("key"), "x=y");
  // An unknown name is appended as a new line, here the fifth, at index 4.
  l.SetValue("new", "3");
  EXPECT_EQ(l.Get(4), "new=3");
  // An empty value deletes the line. The count drops from 5 to 4, and the later 'key=2', hidden
  // until now, becomes the first match.
  l.SetValue("key", "");
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Value("key"), "2");
  // Setting an empty value for a name that is not there must not leave a line 'absent=' behind.
  l.SetValue("absent", "");
  EXPECT_EQ(l.Count(), 4);
}

TEST_F(StringListTest, TextAndCommaText) {
  struct Case {
    const char* Text;
    std::vector<std::string> Lines;
    const char* Back;
  };
  // CR LF, a lone LF and a lone CR each end one line, so "\n\r" is two breaks and gives two empty
  // lines. A break at the very end opens no further line, and writing back puts CR LF after each
  // line.
  const Case texts[] = {
      {"", {}, ""},
      {"a", {"a"}, "a\r\n"},
      {"a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}, "a\r\nb\r\nc\r\nd\r\n"},
      {"\r\n\r\n", {"", ""}, "\r\n\r\n"},
      {"\n\r", {"", ""}, "\r\n\r\n"},
  };
  // One list serves all the rows, which also shows that setting a text replaces the former lines.
  TStringList l(engine, *engine.Classes.Find("TStringList"));
  for (const Case& c : texts) {
    l.SetText(c.Text);
    EXPECT_EQ(Lines(l), c.Lines) << c.Text;
    EXPECT_EQ(l.Text(), c.Back) << c.Text;
  }
  // Blanks outside quotes separate like commas, so 'a b' is two lines, and a doubled quote inside
  // quotes stands for one. A missing closing quote is accepted. A single empty line is written as
  // a pair of quotes, because an empty text would read back as no lines at all.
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
  // From a,b,c,d the exchange gives d,b,c,a, the move d,c,b,a, the deletion c,b,a and the
  // insertion c,z,b,a.
  l.Exchange(0, 3);
  l.Move(1, 2);
  l.Delete(0);
  l.Insert(1, "z");
  EXPECT_EQ(l.CommaText(), "c,z,b,a");
  try {
    // With four lines, index 4 is the first one out of range. FAIL is reached if Get returns
    // normally.
    l.Get(4);
    FAIL();
  } catch (const EScriptRunError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (4)");
  }
  EXPECT_THROW(l.Delete(-1), EScriptRunError);
  EXPECT_THROW(l.Exchange(0, 9), EScriptRunError);
  // Adding a list to itself doubles it.
  l.AddStrings(l);
  // Four lines become eight. The source grows while it is being read here, so the adding has to
  // stop at the count the list had at the start.
  EXPECT_EQ(l.Count(), 8);
  TStringList other(engine, *engine.Classes.Find("TStringList"));
  other.Assign(l);
  EXPECT_TRUE(other.Equals(l));
  // Changes the copy's first line from 'c' to 'C'. The comparison after it notices the case, while
  // IndexOf and Find would treat the two as equal.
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
  // The error has to come before the old lines are dropped, as the count after it shows.
  EXPECT_THROW(back.LoadFromFile(dir.File("missing.txt")), EScriptRunError);
  EXPECT_EQ(back.Count(), 2);  // a failed load leaves the lines
}

}  // namespace
}  // namespace ferian::script::bindings

namespace ferian::script::bindings {
namespace {

// Writes bytes outside printable ASCII, and the backslash itself, as \xHH: a tab becomes \x09 and
// a backslash \x5C. Escaping the backslash keeps the text reversible for Unesc, and tabs and line
// ends cannot break up a row of the table.
std::string Esc(const std::string& text) {
  std::string out;
  char buf[8];
  for (const char ch : text) {
    // Where char is signed, a byte above 127 would be negative and print as eight hex digits; the
    // cast keeps it in 0 to 255, which is two.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == '\\' || c > 126) {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

// The reverse of Esc: \x and two hex digits become one byte. A backslash that does not begin such
// a group is copied as it stands.
std::string Unesc(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() + 0 && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      // Skips the x and both digits; the loop's own step passes the backslash.
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Puts the count in front of the lines, as in '2|a|b', so that an empty list, '0', differs from a
// list with one empty line, '1|'.
std::string LinesOf(const TStringList& l) {
  std::string out = std::to_string(l.Count());
  for (int i = 0; i < l.Count(); ++i) out += "|" + l.Get(i);
  return out;
}

// Every row of the table that tools/stringlist_golden made with Free Pascal.
TEST_F(StringListTest, AgreesWithTheGoldenTable) {
  // A row is kind, input and expected result, separated by tabs. The kind decides which calls are
  // made, and the outcome is written in the table's own notation before it is compared.
  std::ifstream in(std::string(FERIAN_TEST_DATA) + "/script/stringlist_golden.tsv");
  ASSERT_TRUE(in.good());
  std::string row;
  int rows = 0;
  while (std::getline(in, row)) {
    const std::size_t t1 = row.find('\t');
    const std::size_t t2 = row.find('\t', t1 + 1);
    // One check covers both tabs: without a first one, t1 + 1 wraps round to 0 and the second
    // search finds nothing either.
    ASSERT_NE(t2, std::string::npos) << row;
    const std::string kind = row.substr(0, t1);
    const std::string input = row.substr(t1 + 1, t2 - t1 - 1);
    const std::string expected = row.substr(t2 + 1);
    // A new list for each row, because some kinds switch on sorting or a duplicates rule that must
    // not reach the next row.
    TStringList l(engine, *engine.Classes.Find("TStringList"));
    std::string got;
    if (kind == "comma") {
      l.SetCommaText(Unesc(input));
      got = Esc(LinesOf(l)) + " => " + Esc(l.CommaText());
    } else if (kind == "text") {
      l.SetText(Unesc(input));
      // Free Pascal on Linux ends a line with LF, the platform with CR LF.
      std::string text = l.Text();
      // Deletes the CR of each pair, so 'a\r\nb\r\n' becomes 'a\nb\n'. Each pass removes one pair,
      // so the search comes to an end.
      for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
      got = Esc(LinesOf(l)) + " => " + Esc(text);
    } else if (kind == "refused") {
      l.SetDuplicates(dupError);
      l.SetSorted(true);
      TStringList words(engine, *engine.Classes.Find("TStringList"));
      words.SetCommaText(Unesc(input));
      std::string outcome;
      try {
        // Stops at the first refused word. The words added before it stay in the list and are part
        // of the expected result, followed by the error's message.
        for (int i = 0; i < words.Count(); ++i) l.Add(words.Get(i));
      } catch (const EScriptRunError& e) {
        outcome = std::string(" ! ") + e.what();
      }
      got = Esc(LinesOf(l)) + outcome;
    } else if (kind == "values") {
      // Divided at the last space, so the comma text may contain spaces and the name may not. The
      // parts are unescaped after the split, so an escaped character cannot be taken for the
      // separator.
      const std::size_t space = input.rfind(' ');
      l.SetCommaText(Unesc(input.substr(0, space)));
      const std::string name = Unesc(input.substr(space + 1));
      std::string names;
      for (int i = 0; i < l.Count(); ++i) names += "|" + l.Name(i);
      got = Esc(names) + " => " + Esc(l.Value(name)) + " " + std::to_string(l.IndexOfName(name));
    } else if (kind == "setvalue") {
      // Divided at the first two spaces: list, name, and the rest as the value, which may be empty
      // or contain spaces.
      const std::size_t s1 = input.find(' ');
      const std::size_t s2 = input.find(' ', s1 + 1);
      l.SetCommaText(Unesc(input.substr(0, s1)));
      l.SetValue(Unesc(input.substr(s1 + 1, s2 - s1 - 1)), Unesc(input.substr(s2 + 1)));
      got = Esc(LinesOf(l));
    } else if (kind == "indexof") {
      const std::size_t space = input.rfind(' ');
      l.SetCommaText(Unesc(input.substr(0, space)));
      got = std::to_string(l.IndexOf(Unesc(input.substr(space + 1))));
    } else if (kind == "sort") {
      l.SetCommaText(Unesc(input));
      l.Sort();
      got = Esc(LinesOf(l));
    } else {
      // A kind that none of the branches know stops the test here instead of passing unchecked.
      ASSERT_EQ(kind, "sorted");
      // "<dup> <words> <probe>"
      const std::size_t s1 = input.find(' ');
      const std::size_t s2 = input.find(' ', s1 + 1);
      l.SetDuplicates(input[0] == 'a' ? dupAccept : dupIgnore);
      l.SetSorted(true);
      TStringList words(engine, *engine.Classes.Find("TStringList"));
      words.SetCommaText(Unesc(input.substr(s1 + 1, s2 - s1 - 1)));
      for (int i = 0; i < words.Count(); ++i) l.Add(words.Get(i));
      int index = -1;
      const bool found = l.Find(Unesc(input.substr(s2 + 1)), index);
      // The index is compared for a word that is not found too; it is then the place where the
      // word would go.
      got = Esc(LinesOf(l)) + " => " + (found ? "True " : "False ") + std::to_string(index);
    }
    EXPECT_EQ(got, expected) << kind << " " << input;
    ++rows;
  }
  // Keeps a shortened or empty table from passing; the number has to change whenever rows are
  // added or removed.
  EXPECT_EQ(rows, 40);
}

// A text as a script's string literal.
std::string Literal(const std::string& text) {
  std::string out = "'";
  // A quote inside a script literal is written twice: it's becomes 'it''s'.
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The same table through scripts: the string list a script makes with
// TStringList.Create and the members it calls (text rows apart: their
// control characters are no script literals).
TEST(StringListScripts, AgreeWithTheGoldenTable) {
  TRuntime rt;
  TScriptEngine engine;
  StartBindingUnits(engine);
  RegisterLanguageBuiltins(engine, rt);
  engine.Components.Runtime = &rt;
  std::ifstream in(std::string(FERIAN_TEST_DATA) + "/script/stringlist_golden.tsv");
  ASSERT_TRUE(in.good());
  const std::string lines = "  S := IntToStr(L.Count); for I := 0 to L.Count - 1 do S := S + '|' + L.Strings[I];";
  std::string row;
  int rows = 0;
  while (std::getline(in, row)) {
    const std::size_t t1 = row.find('\t');
    const std::size_t t2 = row.find('\t', t1 + 1);
    const std::string kind = row.substr(0, t1);
    const std::string input = Unesc(row.substr(t1 + 1, t2 - t1 - 1));
    // Unescaped, since the script's result is compared as it is and not passed through Esc.
    const std::string expected = Unesc(row.substr(t2 + 1));
    std::vector<std::string> script{"var L, W: TStringList; I, K: Integer; F: Boolean; S: String;", "begin",
                                    "  L := TStringList.Create;", "  W := TStringList.Create;"};
    // Appends statements to the script's body; the closing 'end.' is added once after the
    // branches.
    const auto add = [&](std::initializer_list<std::string> more) { script.insert(script.end(), more); };
    std::string refusal;
    if (kind == "comma") {
      add({"  L.CommaText := " + Literal(input) + ";", lines, "  Result := S + ' => ' + L.CommaText;"});
    } else if (kind == "sorted" || kind == "refused") {
      const bool sorted = kind == "sorted";
      const std::size_t s1 = input.find(' ');
      const std::size_t s2 = input.find(' ', s1 + 1);
      const std::string words = sorted ? input.substr(s1 + 1, s2 - s1 - 1) : input;
      const std::string duplicates = !sorted ? "dupError" : input[0] == 'a' ? "dupAccept" : "dupIgnore";
      add({"  L.Duplicates := " + duplicates + ";", "  L.Sorted := True;", "  W.CommaText := " + Literal(words) + ";",
           "  for I := 0 to W.Count - 1 do L.Add(W.Strings[I]);"});
      if (sorted) {
        add({"  F := L.Find(" + Literal(input.substr(s2 + 1)) + ", K);", lines,
             "  if F then S := S + ' => True ' else S := S + ' => False ';", "  Result := S + IntToStr(K);"});
      } else {
        add({lines, "  Result := S;"});
        // What follows ' ! ' is the message of the refusal, and 3 is the length of that mark. A
        // row without the mark leaves the refusal empty and is compared by its result like the
        // others.
        const std::size_t bang = expected.find(" ! ");
        if (bang != std::string::npos) refusal = expected.substr(bang + 3);
      }
    } else if (kind == "values") {
      const std::size_t space = input.rfind(' ');
      const std::string name = Literal(input.substr(space + 1));
      add({"  L.CommaText := " + Literal(input.substr(0, space)) + ";", "  S := '';",
           "  for I := 0 to L.Count - 1 do S := S + '|' + L.Names[I];",
           "  Result := S + ' => ' + L.Values[" + name + "] + ' ' + IntToStr(L.IndexOfName(" + name + "));"});
    } else if (kind == "setvalue") {
      const std::size_t s1 = input.find(' ');
      const std::size_t s2 = input.find(' ', s1 + 1);
      add({"  L.CommaText := " + Literal(input.substr(0, s1)) + ";",
           "  L.Values[" + Literal(input.substr(s1 + 1, s2 - s1 - 1)) + "] := " + Literal(input.substr(s2 + 1)) + ";",
           lines, "  Result := S;"});
    } else if (kind == "indexof") {
      const std::size_t space = input.rfind(' ');
      add({"  L.CommaText := " + Literal(input.substr(0, space)) + ";",
           "  Result := IntToStr(L.IndexOf(" + Literal(input.substr(space + 1)) + "));"});
    } else if (kind == "sort") {
      add({"  L.CommaText := " + Literal(input) + ";", "  L.Sort;", lines, "  Result := S;"});
    } else {
      // Leaves before the counter, so skipped rows are missing from the total at the end: 35 here
      // against 40 in the direct test.
      continue;
    }
    script.push_back("end.");
    THalComp comp(engine);
    comp.SetScript(script);
    Variant value;
    if (!refusal.empty()) {
      try {
        comp.EvaluateScript(value);
        ADD_FAILURE() << kind << " " << input << ": no refusal";
      } catch (const EScriptRunError& e) {
        // Looks for the message inside the error's text, so further words around it do no harm.
        // The lines added before the refusal are not compared, because the script ends without a
        // result.
        EXPECT_NE(std::string(e.what()).find(refusal), std::string::npos) << e.what();
      }
    } else {
      comp.EvaluateScript(value);
      EXPECT_EQ(value.AsString(), expected) << kind << " " << input;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 35);
}

}  // namespace
}  // namespace ferian::script::bindings
