// Option values stored and read back by control class, the group box's bit
// set, two-item radio groups, names with the default section, the search's
// whole-word rule, the frame kept inside its parent, the information box and
// the comparison with the declaration program's settings list.
#include "applib/optdlg.h"

#include <gtest/gtest.h>

#include "applib/codepage.h"
#include "applib/system.h"
#include "core/files/inifile.h"
#include "core/text/w1251.h"
#include "tests/support/temp_dir.h"

namespace ferian::applib {
namespace {

// The whole part is the day and 0.75 is 18:00, so a load that keeps only the date can be told from
// one that keeps the time.
constexpr double kNow = 46000.75;  // a date with an afternoon time

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// settings file. The directory must be declared before ini, whose initializer takes the path from
// it.
struct OptionsFixture : ::testing::Test {
  testing::TempDir dir;
  TIniFile ini{dir.File("opt.ini")};
  const TOptName flag{"Main", "Flag"};

  // Saves one value and loads it into a second one through the same key. The second value must
  // already have the right kind, Tag and items, because these decide how the stored text is read.
  // It is passed by value, so the caller's blank stays unchanged.
  TOptValue RoundTrip(const TOptValue& saved, TOptValue loaded) {
    SaveOptionValue(ini, flag, saved);
    LoadOptionValue(ini, flag, loaded, [] { return kNow; });
    return loaded;
  }
};

TEST_F(OptionsFixture, InvertedCheckBoxStoresNoAndReadsBackTicked) {
  TOptValue box{.kind = TOptKind::CheckBox, .tag = 1};
  box.checked = true;
  // The leading underscore stands for the default section, so "_Flag" is the key Flag in [Main].
  const auto name = SplitOptionName("_Flag", "Main");
  ASSERT_TRUE(name);
  SaveOptionValue(ini, *name, box);
  // The fallback is true, the opposite of what is expected, so a key that was never written would
  // fail the check.
  EXPECT_FALSE(ini.ReadBool("Main", "Flag", true));
  for (const char* stored : {"0", "no", "False"}) {
    ini.WriteString("Main", "Flag", stored);
    TOptValue loaded{.kind = TOptKind::CheckBox, .tag = 1};
    LoadOptionValue(ini, *name, loaded, {});
    EXPECT_TRUE(loaded.checked) << stored;
  }
}

TEST_F(OptionsFixture, GroupBoxOfCheckBoxesStoresItsBits) {
  TOptValue box{.kind = TOptKind::GroupBox};
  // Box number i is bit i, so ticks on the first and third boxes give 1 + 4 = 5. Inverting flips
  // only the bits of existing boxes: 7 - 5 = 2.
  box.inner = {true, false, true};
  EXPECT_EQ(GroupBoxValue(box), 5);
  box.tag = 1;  // bit 0 of Tag inverts
  EXPECT_EQ(GroupBoxValue(box), 2);

  box.tag = 0;
  SaveOptionValue(ini, flag, box);
  EXPECT_EQ(ini.ReadInteger("Main", "Flag", -1), 5);
  TOptValue loaded{.kind = TOptKind::GroupBox};
  loaded.inner = {false, false, false};
  LoadOptionValue(ini, flag, loaded, {});
  EXPECT_EQ(loaded.inner, (std::vector<bool>{true, false, true}));

  // Inverted by Tag, more than eight boxes come back as they were saved.
  TOptValue ten{.kind = TOptKind::GroupBox, .tag = 1};
  ten.inner = std::vector<bool>(10, false);
  ten.inner[0] = true;
  SaveOptionValue(ini, flag, ten);
  // Ten boxes make the mask 1023. Only bit 0 is ticked, so the inverted value is 1023 - 1 = 1022.
  EXPECT_EQ(ini.ReadInteger("Main", "Flag", -1), 1022);
  TOptValue tenLoaded{.kind = TOptKind::GroupBox, .tag = 1};
  // All the boxes start ticked, so the load has to clear nine of them and a load that does nothing
  // would be caught.
  tenLoaded.inner = std::vector<bool>(10, true);
  LoadOptionValue(ini, flag, tenLoaded, {});
  EXPECT_EQ(tenLoaded.inner, ten.inner);

  TOptValue radios{.kind = TOptKind::GroupBox};
  // With radio buttons inside, the value is the index of the chosen one instead of a bit set, and
  // -1 when none is chosen.
  radios.hasRadios = true;
  radios.inner = {false, true, false};
  EXPECT_EQ(GroupBoxValue(radios), 1);
  radios.inner = {false, false, false};
  EXPECT_EQ(GroupBoxValue(radios), -1);
}

// With exactly two items, a yes word selects item 1 and a no word item 0. Each row starts from the
// opposite item, so the load must really change it. The exception is "junk", which cannot be read
// and must leave the earlier choice of 1 in place.
TEST_F(OptionsFixture, TwoItemRadioGroupReadsAYesNoValue) {
  struct Case {
    const char* stored;
    long long before;
    long long expected;
  } cases[] = {{"yes", 0, 1}, {"no", 1, 0}, {"1", 0, 1}, {"0", 1, 0}, {"True", 0, 1}, {"junk", 1, 1}};
  for (const Case& c : cases) {
    ini.WriteString("Main", "Flag", c.stored);
    TOptValue group{.kind = TOptKind::RadioGroup};
    group.items = {"A", "B"};
    group.integer = c.before;
    LoadOptionValue(ini, flag, group, {});
    EXPECT_EQ(group.integer, c.expected) << c.stored;
  }
  // Three items: an integer only.
  ini.WriteString("Main", "Flag", "2");
  TOptValue three{.kind = TOptKind::RadioGroup};
  three.items = {"A", "B", "C"};
  LoadOptionValue(ini, flag, three, {});
  EXPECT_EQ(three.integer, 2);
}

// Saves one value of each listed kind, compares the stored text where the case gives one, and
// loads it into a blank of the same shape. All cases share the key Main/Flag, so each save
// replaces the one before.
TEST_F(OptionsFixture, EveryClassRoundTrips) {
  struct Case {
    const char* what;
    TOptValue value;
    std::string storedText;  // empty: not compared
  };
  auto v = [](TOptKind kind, int tag = 0) {
    TOptValue value;
    value.kind = kind;
    value.tag = tag;
    return value;
  };
  std::vector<Case> cases;
  {
    TOptValue x = v(TOptKind::FloatSpin);
    x.number = 12.25;
    cases.push_back({"float", x, "12.25"});
  }
  {
    TOptValue x = v(TOptKind::IntSpin);
    x.integer = -7;
    cases.push_back({"int", x, "-7"});
  }
  {
    TOptValue x = v(TOptKind::FontCombo);
    x.text = "Tahoma";
    cases.push_back({"font", x, "Tahoma"});
  }
  {
    TOptValue x = v(TOptKind::Edit, 1);
    x.text = "a b&c";
    // Encoded texts are only checked for coming back unchanged; their stored form is covered by
    // TextsAreEncodedAsTheTagSays.
    cases.push_back({"url-encoded edit", x, ""});
  }
  {
    TOptValue x = v(TOptKind::FileNameEdit, 1);
    x.text = "C:\\Мои документы\\a b.txt"_w;
    cases.push_back({"url-encoded path", x, ""});
  }
  {
    TOptValue x = v(TOptKind::Memo);
    x.text = "line";
    cases.push_back({"memo", x, "line"});
  }
  {
    TOptValue x = v(TOptKind::DateTimePicker);
    // A date is stored as its plain day number, not as a formatted date, so the file does not
    // depend on regional settings.
    x.number = 45000;
    cases.push_back({"date", x, "45000"});
  }
  {
    TOptValue x = v(TOptKind::UpDown);
    x.integer = 3;
    cases.push_back({"up-down", x, "3"});
  }
  {
    TOptValue x = v(TOptKind::ComboBox);
    // A fixed list stores the index of the choice, here 2. The blank has the items but no text, so
    // the load must also set the text to "C" from that index.
    x.fixedList = true;
    x.items = {"A", "B", "C"};
    x.integer = 2;
    x.text = "C";
    cases.push_back({"fixed combo", x, "2"});
  }
  {
    TOptValue x = v(TOptKind::ComboBox, 1);
    x.fixedList = true;  // Tag 1: stored as text even with a fixed list
    x.items = {"A", "B"};
    // The index is not set here, and the loop compares it too, so loading by text must leave it at
    // its initial value.
    x.text = "B";
    cases.push_back({"fixed combo tag 1", x, "B"});
  }
  {
    TOptValue x = v(TOptKind::CheckGroupBox);
    x.checked = true;
    cases.push_back({"check group box", x, "1"});
  }
  {
    TOptValue x = v(TOptKind::RadioButton);
    x.checked = true;
    cases.push_back({"radio button", x, "1"});
  }
  {
    TOptValue x = v(TOptKind::PageControl);
    x.integer = 1;
    cases.push_back({"pages", x, "1"});
  }
  {
    TOptValue x = v(TOptKind::Shape);
    // The number is written in decimal: 0xFF00 is 255 * 256 = 65280.
    x.integer = 0xFF00;
    cases.push_back({"shape", x, "65280"});
  }
  for (const Case& c : cases) {
    TOptValue blank = v(c.value.kind, c.value.tag);
    // Only the shape is copied to the blank, never the value, so whatever matches afterwards came
    // from the file.
    blank.fixedList = c.value.fixedList;
    blank.items = c.value.items;
    const TOptValue back = RoundTrip(c.value, blank);
    if (!c.storedText.empty()) {
      EXPECT_EQ(ini.ReadString("Main", "Flag", ""), c.storedText) << c.what;
    }
    // All four value fields are compared for every kind, so a load must also leave alone the
    // fields its kind does not use.
    EXPECT_EQ(back.number, c.value.number) << c.what;
    EXPECT_EQ(back.integer, c.value.integer) << c.what;
    EXPECT_EQ(back.text, c.value.text) << c.what;
    EXPECT_EQ(back.checked, c.value.checked) << c.what;
  }
  // Holds only while the shape is the last case in the list, because its text is the last one
  // written to the shared key.
  EXPECT_EQ(ini.ReadString("Main", "Flag", ""), "65280");
}

// Tag 1 on an edit stores URL-encoded text and Tag 2 a scrambled password. The stored text is
// compared with what the helper functions return, so the test follows their format. The inequality
// checks make sure that the text was changed at all.
TEST_F(OptionsFixture, TextsAreEncodedAsTheTagSays) {
  TOptValue edit{.kind = TOptKind::Edit, .tag = 1};
  edit.text = "a b";
  SaveOptionValue(ini, flag, edit);
  EXPECT_EQ(ini.ReadString("Main", "Flag", ""), UrlEncode("a b"));
  EXPECT_NE(ini.ReadString("Main", "Flag", ""), "a b");

  TOptValue password{.kind = TOptKind::Edit, .tag = 2};
  password.text = "secret";
  SaveOptionValue(ini, flag, password);
  EXPECT_EQ(ini.ReadString("Main", "Flag", ""), ScramblePassword("secret"));
  EXPECT_NE(ini.ReadString("Main", "Flag", ""), "secret");
  // The load needs the same Tag 2 to know that the stored text has to be unscrambled.
  TOptValue loaded{.kind = TOptKind::Edit, .tag = 2};
  LoadOptionValue(ini, flag, loaded, {});
  EXPECT_EQ(loaded.text, "secret");

  // An edit whose key is missing keeps its text.
  TOptValue kept{.kind = TOptKind::Edit};
  kept.text = "as typed";
  LoadOptionValue(ini, {"Main", "Missing"}, kept, {});
  EXPECT_EQ(kept.text, "as typed");
}

TEST_F(OptionsFixture, CombosFallBackToTextAndKeepTheirHistory) {
  // "b" is not an index, so the load looks for it among the items, ignoring case, and selects item
  // 1.
  ini.WriteString("Main", "Flag", "b");
  TOptValue fixed{.kind = TOptKind::ComboBox};
  fixed.fixedList = true;
  fixed.items = {"A", "B", "C"};
  LoadOptionValue(ini, flag, fixed, {});
  EXPECT_EQ(fixed.integer, 1);

  TOptValue history{.kind = TOptKind::ComboBox, .tag = 3};
  history.dropDown = true;
  history.text = "two";
  history.items = {"one", "two"};
  // This leftover entry must be gone after the save, which shows that the history section is
  // replaced and not added to.
  ini.WriteString("Main.Flag.History", "old", "");
  SaveOptionValue(ini, flag, history);
  // The history lines are stored as key names, in list order, in a section of their own named
  // after the option.
  EXPECT_EQ(ini.ReadSection("Main.Flag.History"), (std::vector<std::string>{"one", "two"}));
  TOptValue back{.kind = TOptKind::ComboBox, .tag = 3};
  back.dropDown = true;
  LoadOptionValue(ini, flag, back, {});
  EXPECT_EQ(back.items, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(back.text, "two");
}

// Neither key exists, so both loads take the clock. The picker drops the time of day and gets
// 46000, while the data-aware edit keeps 46000.75.
TEST_F(OptionsFixture, DatesDefaultToTodayOrNow) {
  TOptValue picker{.kind = TOptKind::DateTimePicker};
  LoadOptionValue(ini, flag, picker, [] { return kNow; });
  EXPECT_EQ(picker.number, 46000);
  TOptValue dataAware{.kind = TOptKind::DbDateTimeEdit};
  LoadOptionValue(ini, flag, dataAware, [] { return kNow; });
  EXPECT_EQ(dataAware.number, kNow);
}

// The name is split at its first underscore, so "Main_Key_Two" keeps the second one in its key.
// The GTDTypes prefix is mapped to the section GTD.Types in any letter case. A name without an
// underscore belongs to no option and gives no result.
TEST(OptionNames, SectionAndKey) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
  } cases[] = {{"_Flag", "Def", "Flag"},
               {"Main_Key_Two", "Main", "Key_Two"},
               {"GTDTypes_Kind", "GTD.Types", "Kind"},
               {"gtdtypes_Kind", "GTD.Types", "Kind"}};
  for (const Case& c : cases) {
    const auto name = SplitOptionName(c.name, "Def");
    ASSERT_TRUE(name) << c.name;
    EXPECT_EQ(name->section, c.section);
    EXPECT_EQ(name->key, c.key);
  }
  EXPECT_FALSE(SplitOptionName("Button1", "Def"));
}

// Letter case is ignored, for Cyrillic too. A whole-word search passes over a hit inside a longer
// word but goes on looking: in "files file" the first hit is refused and the second accepted. An
// empty search text matches nothing.
TEST(OptionSearch, WholeWordsAndCase) {
  struct Case {
    const char* content;
    const char* needle;
    bool whole;
    bool expected;
  } cases[] = {
      {"Path to files", "FILE", false, true},  {"Path to files", "file", true, false},
      {"Path to file.", "file", true, true},    {"files file", "file", true, true},
      {"Курсы валют"_w, "КУРС"_w, false, true}, {"Курсы валют"_w, "курс"_w, true, false},
      {"Ёлка"_w, "ёлка"_w, false, true},        {"abc", "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OptionTextMatches(c.content, c.needle, c.whole), c.expected)
        << c.content << " / " << c.needle;
  }
}

// The index is held between -1, meaning no selection, and the last item: 5 of 3 becomes 2, and -4
// becomes -1. On the first item only the step forward is enabled.
TEST(OptionSearch, SelectionIsClamped) {
  EXPECT_EQ(ClampFindSelection(5, 3).index, 2);
  EXPECT_EQ(ClampFindSelection(-4, 3).index, -1);
  EXPECT_EQ(ClampFindSelection(0, 0).index, -1);
  const TFindSelection middle = ClampFindSelection(1, 3);
  EXPECT_TRUE(middle.prevEnabled);
  EXPECT_TRUE(middle.nextEnabled);
  const TFindSelection first = ClampFindSelection(0, 3);
  EXPECT_FALSE(first.prevEnabled);
  EXPECT_TRUE(first.nextEnabled);
}

TEST(OptionSearch, FrameStaysInsideItsParent) {
  // The frame starts 4 to the left of the control and 2 above it, and is 4 wider and 4 higher.
  EXPECT_EQ(HighlightFrameRect({10, 10, 50, 20}, 200, 100), (TOptRect{6, 8, 54, 24}));
  EXPECT_EQ(HighlightFrameRect({0, 0, 50, 20}, 200, 100), (TOptRect{0, 0, 54, 24}));
  // Near the far corner the frame is moved back instead of cut: the left edge is 200 - 34 = 166
  // and the top is 100 - 24 = 76. Only a frame wider than its parent is narrowed, as in the next
  // check.
  EXPECT_EQ(HighlightFrameRect({190, 90, 30, 20}, 200, 100), (TOptRect{166, 76, 34, 24}));
  EXPECT_EQ(HighlightFrameRect({0, 0, 300, 20}, 200, 100).width, 200);
  EXPECT_EQ(HighlightFrameText("_Flag", "Main"), "Main_Flag");
  EXPECT_EQ(HighlightFrameText("Other_Flag", "Main"), "Other_Flag");
}

TEST(OptionInfo, TextClipboardAndPassword) {
  TOptInfo info{.name = "_Flag", .className = "TCheckBox", .caption = "Use it", .visual = true,
                .typeText = OptionTypeText(TOptKind::CheckBox, false)};
  const std::string text = OptionInfoText(info, "/u/opt.ini", "Main", std::string("1"));
  EXPECT_EQ(text, std::string("Файл: /u/opt.ini\r\nСекция: [Main]\r\nИмя переменной: Flag\r\n"_w
                              "Текущее значение в файле: 1\r\nТип перменной и возможные значения: "_w
                              "Логический тип (0 или 1)\r\n\r\nName: _Flag\r\nClassName: TCheckBox\r\n"_w
                              "Caption: Use it"_w));
  // A missing key is shown as N/A, while the clipboard text below puts the type description where
  // the value would be.
  EXPECT_NE(OptionInfoText(info, "f", "Main", std::nullopt).find("N/A"), std::string::npos);
  EXPECT_EQ(OptionClipboardText(info, "Main", std::string("1")), "[Main]\r\nFlag=1");
  EXPECT_EQ(OptionClipboardText(info, "Main", std::nullopt), "[Main]\r\nFlag=" + info.typeText);

  // For a password the stored text must appear nowhere, even though it is already scrambled: the
  // box shows *** and the clipboard text is empty.
  TOptInfo password{.name = "Db_Password", .className = "TEdit", .visual = true, .password = true};
  const std::string masked = OptionInfoText(password, "f", "Main", std::string("scrambled"));
  EXPECT_EQ(masked.find("scrambled"), std::string::npos);
  EXPECT_NE(masked.find("***"), std::string::npos);
  EXPECT_EQ(OptionClipboardText(password, "Main", std::string("scrambled")), "");

  // The name has no underscore, so there is no option behind it and the file, section and value
  // lines are left out.
  TOptInfo plain{.name = "Label1", .className = "TLabel", .caption = "x", .visual = true};
  EXPECT_EQ(OptionInfoText(plain, "f", "Main", std::nullopt), "Name: Label1\r\nClassName: TLabel\r\nCaption: x");
}

TEST(OptionInfo, ComparisonWithSettingsList) {
  // The tabs and line breaks between the two tags must not prevent a match, but the name and the
  // section must both agree.
  const std::string xml = "<Item>\r\n\t\t<Name>Flag</Name>\r\n\t\t\t<SectionINI>Main</SectionINI>\r\n</Item>";
  EXPECT_TRUE(ZrvIniNamesOption(xml, {"Main", "Flag"}));
  EXPECT_FALSE(ZrvIniNamesOption(xml, {"Other", "Flag"}));
  // An empty caption leaves no double space: the second line goes straight from the name to the
  // class after "*".
  const std::string listing = ZrvIniListing(
      {{{"Main", "Flag"}, "Use it", true, "TCheckBox"}, {{"Main", "Days"}, "", false, "TElSpinEdit"}}, false);
  EXPECT_EQ(listing, std::string("Отсуствуют в диалоге \"Все настройки\":\r\n\r\n"_w) +
                         "Main_Flag Use it *TCheckBox\r\nMain_Days *TElSpinEdit\r\n");
}

// The registry is reached without a runtime argument, so it is shared by the whole process.
// TfrmOptCurDate is expected although this test does not add it. The list is sorted, and of two
// spellings the first one registered is kept.
TEST(OptionRegistry, ClassesSortedWithAliases) {
  RegisterOptDlg("TfrmZeta", "Rates");
  RegisterOptDlg("TfrmAlpha");
  RegisterOptDlg("tfrmalpha");  // duplicates ignored, ignoring case
  const TOptDlgRegistry& r = OptDlgRegistry();
  EXPECT_EQ(r.classes, (std::vector<std::string>{"TfrmAlpha", "TfrmOptCurDate", "TfrmZeta"}));
  EXPECT_EQ(r.aliases, (std::vector<std::string>{"Rates=TfrmZeta"}));
}

}  // namespace
}  // namespace ferian::applib
