/*
 * Checks the helpers that the document checks build on: polling for a cancelled run, matching
 * lists of codes with masks, cutting texts into words, replacing and trimming, and looking up
 * files, reference titles and open tables. Most cases are pure calls with an expected result. The
 * polling, title and open-table tests fill a TRuntime of their own first, since those routines
 * read their state from it. Word numbers and text positions count from 1 throughout, but the value
 * for "not found" differs between routines.
 */
#include "core/text/textutil.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/findings/checkdoc.h"
#include "core/dbf/dbfbase.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;

namespace {

// A pump that counts its calls and may play the user pressing Cancel.
class TCountingPump : public IMessagePump {
 public:
  // cancelAt counts calls from 1, so 3 raises the stop flag during the third call. The pump keeps
  // a reference to the runtime, which must therefore outlive it; in the test below the runtime
  // owns the pump.
  TCountingPump(TRuntime& rt, int cancelAt) : rt_(rt), cancelAt_(cancelAt) {}
  void ProcessMessages() override {
    // The counter goes up before the comparison, and the flag is raised on that one call and not
    // cleared here.
    if (++calls == cancelAt_) rt_.CheckAborted = true;
  }
  int calls = 0;

 private:
  TRuntime& rt_;
  int cancelAt_;
};

}  // namespace

// The order inside PollAbort matters: messages are handled first and the flag is read afterwards,
// so a Cancel pressed during the third call is reported by that same call and not by a fourth.
TEST(PollAbort, ProcessesMessagesThenReturnsStopFlag) {
  TRuntime rt;
  auto pump = std::make_unique<TCountingPump>(rt, 3);
  // Taken before the move, because the unique_ptr is empty afterwards; the object itself stays
  // where it is, now held by the runtime.
  TCountingPump* seen = pump.get();
  rt.pump = std::move(pump);
  EXPECT_FALSE(PollAbort(rt));
  EXPECT_FALSE(PollAbort(rt));
  EXPECT_TRUE(PollAbort(rt));  // the Cancel handler ran inside the pump
  EXPECT_EQ(seen->calls, 3);
}

// With Any, one common word is enough; with All, each word of the walked list needs a partner in
// the other. Hence "A,A" against "A,B" holds, as both As find the A, while the reverse fails on B.
// Exact mode compares a star as a plain character, so "10*" still equals "10*".
TEST(ListMatchRules, EdgeCases) {
  struct Case {
    const char* first;
    const char* second;
    TMatchItems items;
    TMatchMasks masks;
    bool want;
  } cases[] = {
      // masks on either side, off in exact mode
      {"1012", "10*, 20*", TMatchItems::Any, TMatchMasks::Allowed, true},
      {"1012", "10*, 20*", TMatchItems::Any, TMatchMasks::Exact, false},
      {"10*", "1012", TMatchItems::Any, TMatchMasks::Allowed, true},
      {"10*", "1012", TMatchItems::Any, TMatchMasks::Exact, false},
      {"10*", "10*", TMatchItems::Any, TMatchMasks::Exact, true},
      // "[", "]" or "-" in either word: equality only
      {"0101-0106", "0101-0106", TMatchItems::Any, TMatchMasks::Allowed, true},
      {"0101-0106", "0101*", TMatchItems::Any, TMatchMasks::Allowed, false},
      {"0101*", "0101-0106", TMatchItems::Any, TMatchMasks::Allowed, false},
      {"[AB]C", "*C", TMatchItems::Any, TMatchMasks::Allowed, false},
      {"AC", "[AB]C", TMatchItems::Any, TMatchMasks::Allowed, false},
      {"A]", "A*", TMatchItems::Any, TMatchMasks::Allowed, false},
      {"[AB]C", "[ab]c", TMatchItems::Any, TMatchMasks::Allowed, true},
      // all items walks the shorter list, whatever order
      {"2,4", "1 2 3 4 5", TMatchItems::All, TMatchMasks::Allowed, true},
      {"1 2 3 4 5", "2;4", TMatchItems::All, TMatchMasks::Allowed, true},
      {"2,6", "1 2 3 4 5", TMatchItems::All, TMatchMasks::Allowed, false},
      {"2,6", "1 2 3 4 5", TMatchItems::Any, TMatchMasks::Allowed, true},
      // equal counts: the first list is walked
      {"A,A", "A,B", TMatchItems::All, TMatchMasks::Allowed, true},
      {"A,B", "A,A", TMatchItems::All, TMatchMasks::Allowed, false},
      // empty lists match nothing
      {"", "", TMatchItems::Any, TMatchMasks::Allowed, false},
      {"", "", TMatchItems::All, TMatchMasks::Allowed, false},
      {" ; ,", "A", TMatchItems::Any, TMatchMasks::Allowed, false},
      {"A", ",,", TMatchItems::All, TMatchMasks::Allowed, false},
      {"?1", "21,31", TMatchItems::Any, TMatchMasks::Allowed, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ListMatch(c.first, c.second, BlankCommaSemicolon(), c.items, c.masks), c.want)
        << c.first << " | " << c.second;
}

TEST(ListMatchRules, CyrillicAndOtherDelimiters) {
  EXPECT_TRUE(ListMatch("им"_w, "ИМ, ЭК"_w, BlankCommaSemicolon()));
  EXPECT_TRUE(ListMatch("ёж"_w, "ЁЖ"_w, BlankCommaSemicolon()));
  // comma alone: blanks stay inside a word, which is trimmed
  EXPECT_TRUE(ListMatch(" A B ", "C,A B", TCharSet(","), TMatchItems::Any, TMatchMasks::Allowed));
  // With the comma as the one delimiter "A B" is a single word, and "A" is just a part of it. The
  // default set would have split it at the blank.
  EXPECT_FALSE(ListMatch("A", "C,A B", TCharSet(","), TMatchItems::Any, TMatchMasks::Allowed));
  EXPECT_TRUE(ListMatch("X", "A|X|Y", TCharSet("|"), TMatchItems::Any, TMatchMasks::Exact));
}

// Runs of delimiters count as one gap and produce no empty words, unlike SplitText. Keep returns
// the word with the delimiters that follow it, up to the next word, but leaves out those before
// it: ",,ab" gives "ab". A number below 1 or beyond the last word gives an empty text.
// FindWordIndex ignores case, wants the whole word, and answers 0 when there is none.
TEST(Words, CountAndGet) {
  const TCharSet d(" ,;");
  EXPECT_EQ(CountWords("", d), 0);
  EXPECT_EQ(CountWords(" ,; ", d), 0);
  EXPECT_EQ(CountWords("a, b;;c ", d), 3);
  EXPECT_EQ(GetWordAt(1, "ab,; cd", d, TWordDelims::Keep), "ab,; ");
  EXPECT_EQ(GetWordAt(1, "ab,; cd", d, TWordDelims::Strip), "ab");
  EXPECT_EQ(GetWordAt(2, "ab,; cd", d, TWordDelims::Keep), "cd");
  EXPECT_EQ(GetWordAt(3, "ab,; cd", d, TWordDelims::Keep), "");
  EXPECT_EQ(GetWordAt(0, "ab,; cd", d, TWordDelims::Keep), "");
  EXPECT_EQ(GetWordAt(1, ",,ab", d, TWordDelims::Keep), "ab");
  EXPECT_EQ(FindWordIndex("ab, Дт;cd"_w, "дТ"_w, d), 2);
  EXPECT_EQ(FindWordIndex("ab, cd", "c", d), 0);
}

// A word counts as whole when its neighbours are the text's ends or signs such as brackets,
// quotes, a comma or a backslash; an underscore belongs to the word. The search does not go on
// after a first hit that fails: in "СТД ТД" that hit lies inside СТД, so the answer is false
// although ТД stands alone later.
TEST(Words, ContainsWholeWord) {
  struct Case {
    const char* word;
    const char* text;
    bool want;
  } cases[] = {
      {"ТД"_w, "ДТ, ТД"_w, true},
      {"тд"_w, "(ТД)"_w, true},
      {"ТД"_w, "ТД"_w, true},
      {"ТД"_w, "СТД ТД"_w, false},  // only the first occurrence counts
      {"AB", "x\"AB\"", true},
      {"AB", "AB_", false},
      {"AB", "[AB]", true},
      {"AB", "\\AB?", true},
      {"AB", "", false},
      {"", "AB", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainsWholeWord(c.word, c.text), c.want) << c.word << " in " << c.text;
}

TEST(TextRoutines, Table) {
  EXPECT_EQ(UpperText("абвё abc"_w), "АБВЁ ABC"_w);
  EXPECT_EQ(TrimText("\t a b \r\n"), "a b");
  EXPECT_EQ(PosFrom("ab", "xxabab", 1), 3);
  EXPECT_EQ(PosFrom("ab", "xxabab", 4), 5);
  // PosFrom answers -1 when nothing is found or the start lies outside the text, where Pos answers
  // 0; callers cannot test both the same way.
  EXPECT_EQ(PosFrom("ab", "xxabab", 6), -1);
  EXPECT_EQ(PosFrom("ab", "xxabab", 7), -1);
  EXPECT_EQ(PosFrom("ab", "xxabab", 0), -1);
  // The control characters turn into blanks first and the ends are trimmed afterwards, which is
  // why the tab in the middle is left as one blank.
  EXPECT_EQ(BlankControlChars("\ta\tb \x01"), "a b");
  EXPECT_EQ(RemoveSubstring(" aXXbXXc ", "XX"), "abc");
  EXPECT_EQ(RemoveSubstring("XXXa", "XX"), "Xa");
  EXPECT_EQ(RemoveSubstring("", "X"), "");
  EXPECT_EQ(RemoveBlanks(" a b  c "), "abc");
  EXPECT_EQ(ReplaceText(" aab ", "ab", "X"), "aX");  // first 'a' is no occurrence
  // Text already put in is not searched again: "baba" holds a new "ab" in its middle, and that one
  // stays.
  EXPECT_EQ(ReplaceText("abab", "ab", "ba"), "baba");
  EXPECT_EQ(ReplaceText(" ab ", "ab", ""), "ab");  // never deletes
  EXPECT_EQ(ReplaceText(" ab ", "x", "y"), "ab");
  EXPECT_EQ(ReplaceText(" ab ", "ab", "ab"), "ab");
  EXPECT_EQ(ReplaceCharsWith("a-b/c", "-/", ' '), "a b c");
  // When the replacement is itself among the characters to replace, the text comes back untouched,
  // even the '-' and '/'.
  EXPECT_EQ(ReplaceCharsWith("a-b/c ", "-/ ", ' '), "a-b/c ");
  EXPECT_EQ(RemoveChar("a.b.c", '.'), "abc");
  EXPECT_EQ(TextBeforeSemicolon(" key ; note "), "key");
  // The cut is at the first semicolon, so later ones stay in the second part. Without a semicolon
  // both halves are the whole trimmed text.
  EXPECT_EQ(TextAfterSemicolon(" key ; note; more "), "note; more");
  EXPECT_EQ(TextBeforeSemicolon(" key "), "key");
  EXPECT_EQ(TextAfterSemicolon(" key "), "key");
  EXPECT_EQ(CountChar("a/b/c", '/'), 2);
  EXPECT_EQ(NthCharPos("a/b/c", '/', 1), 2);
  EXPECT_EQ(NthCharPos("a/b/c", '/', 2), 4);
  EXPECT_EQ(NthCharPos("a/b/c", '/', 3), 0);
  // A number of 0 or less asks for the last occurrence, here at 4, while a number larger than the
  // count gives 0.
  EXPECT_EQ(NthCharPos("a/b/c", '/', 0), 4);
  EXPECT_EQ(NthCharPos("a/b/c", '/', -1), 4);
  EXPECT_EQ(NthCharPos("abc", '/', 0), 0);
  EXPECT_EQ(RepeatChar('0', 3), "000");
  EXPECT_EQ(RepeatChar('0', 0), "");
  EXPECT_EQ(RepeatChar('0', -2), "");
  EXPECT_EQ(DigitsOnly("10-02/2021 №5"_w), "100220215");
}

TEST(TextRoutines, SplitCommaList) {
  // The old item shows that the list is replaced and not appended to.
  std::vector<std::string> items = {"old"};
  SplitCommaList("a, b,,c", items);
  // Items closed by a comma come out trimmed and in capitals, and empty ones are kept. What
  // follows the last comma keeps its case, hence "c", and is dropped when blank, as the next call
  // shows.
  EXPECT_EQ(items, (std::vector<std::string>{"A", "B", "", "c"}));
  SplitCommaList("дт, "_w, items);
  EXPECT_EQ(items, (std::vector<std::string>{"ДТ"_w}));
  SplitCommaList("", items);
  EXPECT_TRUE(items.empty());
}

// Words are trimmed and blank ones skipped before they are joined with the given delimiter, and
// those the list holds already are left out. Adding "02,03, ,04" to "01,02" thus appends 03 and
// 04.
TEST(TextRoutines, AddMissingWords) {
  std::string list;
  AddMissingWords("01, 02", list, ',');
  EXPECT_EQ(list, "01,02");
  AddMissingWords("02,03, ,04", list, ',');
  EXPECT_EQ(list, "01,02,03,04");
  std::string masks = "10*";
  AddMissingWords("1012;2000", masks, ';');  // 1012 is covered by the mask
  EXPECT_EQ(masks, "10*;2000");
  std::string untouched = "A";
  AddMissingWords("  ", untouched, ',');
  EXPECT_EQ(untouched, "A");
}

// With the flag set, an eight-digit date in the middle part is rewritten from year-month-day to
// day, month and two-digit year: 20210401 becomes 010421. A six-digit date stays, a fourth part is
// cut off, and a number of fewer than three parts is returned as it is.
TEST(TextRoutines, ShortenRegNumber) {
  EXPECT_EQ(ShortenRegNumber(true, "10702070/20210401/0012345"), "10702070/010421/0012345");
  EXPECT_EQ(ShortenRegNumber(true, "10702070/010421/0012345/X"), "10702070/010421/0012345");
  EXPECT_EQ(ShortenRegNumber(false, "10702070/20210401/0012345"), "10702070/20210401/0012345");
  EXPECT_EQ(ShortenRegNumber(true, "10702070/20210401"), "10702070/20210401");
}

// The code has to fill the space between a blank or the text's start and the slash, without regard
// to case. A three-character code is accepted in full or by its first two characters, but a
// two-character one does not match a longer prefix such as "RUS/".
TEST(TextRoutines, HasCodePrefix) {
  EXPECT_TRUE(HasCodePrefix("ru", "EU/1 RU/2"));
  EXPECT_TRUE(HasCodePrefix("RUS", "EU/1 RU/2"));  // three characters: first two do
  EXPECT_TRUE(HasCodePrefix("RUS", "rus/7"));
  EXPECT_FALSE(HasCodePrefix("RU", "RUS/7 XRU/1"));
  EXPECT_FALSE(HasCodePrefix("RU", ""));
}

// On success the third argument receives the folder, with its closing slash, and not the file's
// path. Names are compared without regard to case. The copy in .hidden must not be the answer, and
// a folder that does not exist gives false.
TEST(TextRoutines, FindFileInTree) {
  ferian::testing::TempDir dir;
  dir.Write("top.dbf", "x");
  dir.Write("a/other.dbf", "x");
  dir.Write("b/c/Target.DBF", "x");
  dir.Write(".hidden/target.dbf", "x");
  std::string found;
  EXPECT_TRUE(FindFileInTree(TTreeTop::SkipFiles, dir.Path(), found, "target.dbf"));
  EXPECT_EQ(found, dir.Path() + "b/c/");
  // the top folder's own files only when asked
  EXPECT_FALSE(FindFileInTree(TTreeTop::SkipFiles, dir.Path(), found, "top.dbf"));
  EXPECT_TRUE(FindFileInTree(TTreeTop::TestFiles, dir.Path(), found, "TOP.DBF"));
  EXPECT_EQ(found, dir.Path());
  EXPECT_FALSE(FindFileInTree(TTreeTop::TestFiles, dir.Path(), found, "none.dbf"));
  EXPECT_FALSE(FindFileInTree(TTreeTop::TestFiles, dir.Path() + "missing/", found, "top.dbf"));
}

TEST(TextRoutines, GetReferenceTitle) {
  TRuntime rt;
  // The two lists go together by position: the first title belongs to the first name.
  rt.ErrorStrings.SetReferences({"COUNTRS", "VALUTA.DBF"}, {"Страны мира"_w, "Валюты"_w});
  EXPECT_EQ(GetReferenceTitle(rt, "/srv/ref/Countrs.dbf"), "Страны мира"_w);
  EXPECT_EQ(GetReferenceTitle(rt, "C:\\ZRV\\REF\\countrs.DBF"), "Страны мира"_w);
  EXPECT_EQ(GetReferenceTitle(rt, "countrs"), "Страны мира"_w);
  // The list names its files with or without the extension: either is found.
  EXPECT_EQ(GetReferenceTitle(rt, "Valuta.dbf"), "Валюты"_w);
  EXPECT_EQ(GetReferenceTitle(rt, "/srv/ref/VALUTA"), "Валюты"_w);
  EXPECT_EQ(GetReferenceTitle(rt, "Valuta_arch.dbf"), "");
  EXPECT_EQ(GetReferenceTitle(rt, ""), "");
  // The folder's dots and separators of either kind are not the name's.
  EXPECT_EQ(GetReferenceTitle(rt, "C:\\ZRV\\REF.OLD/valuta"), "Валюты"_w);
  // One extension is taken off, no more, so what remains is "Countrs.Dbf", which no entry names. A
  // path that ends in a separator, or a bare ".dbf", leaves no name at all.
  EXPECT_EQ(GetReferenceTitle(rt, "/srv/ref.d\\Countrs.Dbf.DBF"), "");
  EXPECT_EQ(GetReferenceTitle(rt, "/srv/ref/valuta.dbf/"), "");
  EXPECT_EQ(GetReferenceTitle(rt, ".dbf"), "");
}

// Tables are recognised by file name alone, whatever folder or case the caller gives, in the
// document under check and in those linked to it. The temporary folder is declared first so that
// it outlives the tables opened from it.
TEST(TextRoutines, IsTableOpenInCheck) {
  ferian::testing::TempDir dir;
  TRuntime rt;
  const char* const kTable = "field G071 C 8\nrow 10130010\n";
  const std::string mainFile = ferian::testing::WriteDbf(dir, "DBR.DBF", kTable);
  const std::string linkedFile = ferian::testing::WriteDbf(dir, "DTS.DBF", kTable);

  EXPECT_FALSE(IsTableOpenInCheck(rt, "DBR.DBF"));  // nothing under check

  TCheckDoc doc;
  doc.Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(doc.Tables->OpenTables(false, {mainFile}, "", ""));
  auto linked = std::make_unique<TCheckDoc>();
  linked->Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(linked->Tables->OpenTables(false, {linkedFile}, "", ""));
  // Placed before the document that holds DTS, so the search has to step over a missing table set
  // and carry on.
  doc.Linked.push_back(std::make_unique<TCheckDoc>());  // a linked document without tables
  doc.Linked.push_back(std::move(linked));
  rt.CheckState.CurrentDoc = &doc;

  EXPECT_TRUE(IsTableOpenInCheck(rt, "DBR.DBF"));
  EXPECT_TRUE(IsTableOpenInCheck(rt, "dts.dbf"));
  EXPECT_TRUE(IsTableOpenInCheck(rt, "/other/folder/DTS.DBF"));
  EXPECT_FALSE(IsTableOpenInCheck(rt, "DBR1.DBF"));
  // The document is declared after the runtime and destroyed before it; clearing the pointer keeps
  // the runtime from holding the address of a dead object.
  rt.CheckState.CurrentDoc = nullptr;
}
