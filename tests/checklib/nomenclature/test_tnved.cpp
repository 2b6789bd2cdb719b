/*
 * Checks commodity codes, validity texts and description paths, mostly against a nomenclature
 * image built at run time from the sample text description. The plain tests call the text
 * functions directly. The fixture tests write an image into the fixture's folder and look codes up
 * through the runtime state. A lookup works from the image held in that state and loads the file
 * when none is held, so a test can also plant a broken image there without any file. Result 0
 * accepts a code; the other numbers are finding codes that need a catalogue template.
 */
#include "checklib/nomenclature/tnved.h"

#include <gtest/gtest.h>

#include <array>

#include "checklib/declaration/holders.h"
#include "checklib/libstate.h"
#include "checklib/nomenclature/tnfkit.h"
#include "core/findings/adderror.h"
#include "tests/core/refs/refs_fixture.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::U8;

namespace {

// Uses EXPECT and not ASSERT because gtest's fatal assertions cannot stand in a function that
// returns a value. A failed read therefore marks the test as failed but still hands back whatever
// text there is.
std::string KitDescription() {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/TN2.TNF.nom", text));
  return text;
}

// Builds the image anew on each call, so a test may alter its copy freely. On a build failure the
// message from the builder is printed and the caller goes on with the string as it was left.
std::string KitImage() {
  std::string image, error;
  EXPECT_TRUE(BuildNomenclatureFromText(KitDescription(), image, error)) << error;
  return image;
}

// Prepares the error catalogue with one short template per result code the lookups here can give.
// Without a template the wording of a finding could not be compared: the season text "Сезон %TXT"
// becomes "Сезон С 1 ОКТЯБРЯ ПО 14 МАЯ" in the box test below.
class TnvedTest : public ferian::testing::RefsFixture {
 protected:
  TnvedTest() {
    const struct {
      int code;
      const char* text;
    } templates[] = {{18, "Нет номенклатуры"_w}, {19, "Не заполнен код"_w},   {20, "Длина кода"_w},
                     {21, "Не цифры"_w},         {22, "Нет кода"_w},           {23, "Группа"_w},
                     {24, "Истек %D"_w},         {25, "Начнет действовать %D"_w}, {43, "Сезон %TXT"_w},
                     {58, "Знаков %TXT"_w},      {84, "Код %TXT"_w}};
    for (const auto& t : templates) AddCatalogue(t.code, t.text, "1");
    // Runs once, after the last of the eleven templates is in place, so that the reindexing covers
    // all of them.
    rt.ErrorStrings.ReindexCodes();
  }

  // Replaces the file the loader looks for. A test that never calls this has no nomenclature at
  // all, which the test for a missing file relies on to get 18.
  void WriteNomenclature(std::string_view bytes) { dir.Write("ref/TN2.TNF", bytes); }

  // Stands in for a goods item where a test needs the raw lookup result and not just true or
  // false. The pointers in fields refer to the strings of this same object, so a copied Goods
  // would still write into the one it was copied from; keep it in place.
  struct Goods {
    std::string code, name, description;
    std::array<std::string, 4> units;
    TCommodityFields fields{&code, &name, &description, units.data()};
  };

  // Valid only for i below Findings(), which is why the tests assert the count before they read a
  // finding.
  const TDocError& Finding(int i) const { return doc.Errors.DocError(i); }
  int Findings() const { return doc.Errors.DocErrorCount(); }
};

}  // namespace

// Both ends of a period belong to it: "ПО 31.12.2025" still holds on 31.12.2025 and "С 01.07.2026"
// already holds on 01.07.2026. A season whose start month comes after its end month runs over the
// new year, so 15.02.2026 lies inside October to March while 15.06.2026 does not. A date that does
// not exist, such as 32.01.2026, gives 0 and no period.
TEST(Tnved, ValidityPeriods) {
  const struct {
    const char* date;
    const char* text;
    // 0 when the text is in force on the date, 24 when it has ended, 25 when it has not begun, 43
    // when the date is out of season.
    int result;
    // The boundary that decided the answer. With both dates given, "С 01.07.2026 ПО 31.12.2026"
    // reports its start while in force (15.07.2026) and its end once expired (15.01.2027). Seasons
    // come back in capitals whatever the case of the input.
    const char* period;
  } cases[] = {
      {"15.06.2026", "<ПО 31.12.2025> апельсины"_w, 24, "31.12.2025"},
      {"31.12.2025", "<ПО 31.12.2025> апельсины"_w, 0, "31.12.2025"},
      {"15.06.2026", "< с 01.07.2026 > прочие"_w, 25, "01.07.2026"},
      {"01.07.2026", "<С 01.07.2026> прочие"_w, 0, "01.07.2026"},
      {"15.07.2026", "<С 01.07.2026 ПО 31.12.2026> x"_w, 0, "01.07.2026"},
      {"15.01.2027", "<С 01.07.2026 ПО 31.12.2026> x"_w, 24, "31.12.2026"},
      {"15.06.2026", "<ПО 31.12.2026> без сезона"_w, 0, "31.12.2026"},
      {"32.01.2026", "<ПО 31.12.2025> x"_w, 0, ""},
      // seasons within a year and across the new year
      {"15.02.2026", "товары, ввозимые с 1 октября по 31 марта"_w, 0, "С 1 ОКТЯБРЯ ПО 31 МАРТА"_w},
      {"15.06.2026", "товары, ввозимые с 1 октября по 31 марта"_w, 43, "С 1 ОКТЯБРЯ ПО 31 МАРТА"_w},
      {"15.11.2026", "с 1 октября по 31 марта"_w, 0, "С 1 ОКТЯБРЯ ПО 31 МАРТА"_w},
      {"01.10.2026", "с 1 октября по 31 марта"_w, 0, "С 1 ОКТЯБРЯ ПО 31 МАРТА"_w},
      {"15.06.2026", "- с 15 мая по 30 сентября"_w, 0, "С 15 МАЯ ПО 30 СЕНТЯБРЯ"_w},
      {"15.10.2026", "- с 15 мая по 30 сентября"_w, 43, "С 15 МАЯ ПО 30 СЕНТЯБРЯ"_w},
      {"15.10.2026", "с мая по сентябрь"_w, 0, ""},
      // no digit after the period: no season either, the period stays
      {"15.06.2025", "<ПО 31.12.2025> с мая по сентябрь"_w, 0, "31.12.2025"},
      {"15.06.2025", "<ПО 31.12.2025>"_w, 0, "31.12.2025"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that an empty expected period cannot be confused with text left
    // by the case before.
    std::string period;
    EXPECT_EQ(CheckValidityPeriod(c.date, c.text, period), c.result) << c.date << " " << Win1251ToUtf8(c.text);
    EXPECT_EQ(period, c.period) << c.date << " " << Win1251ToUtf8(c.text);
  }
}

// Picks the bracketed text whose date condition holds on the given day, whichever of the two comes
// first, and drops the spaces around it and the closing slash. The choice needs two usable
// alternatives: with one dated text, or with nothing between the two brackets, the input comes
// back whole, brackets included.
TEST(Tnved, DatedAlternatives) {
  const struct {
    const char* date;
    const char* text;
    const char* chosen;
  } cases[] = {
      {"20.01.2026", "[С 01.01.2026] новый текст [ПО 31.12.2025] старый текст/"_w, "новый текст"_w},
      {"20.06.2025", "[С 01.01.2026] новый текст [ПО 31.12.2025] старый текст/"_w, "старый текст"_w},
      {"20.01.2026", "[ПО 31.12.2025] старый [с 01.01.2026] новый"_w, "новый"_w},
      {"20.06.2025", "[ПО 31.12.2025] старый [с 01.01.2026] новый"_w, "старый"_w},
      {"20.06.2025", "[С 01.01.2026] только один текст"_w, "[С 01.01.2026] только один текст"_w},
      {"20.06.2025", "[С 01.01.2026]  [ПО 31.12.2025] старый"_w, "[С 01.01.2026]  [ПО 31.12.2025] старый"_w},
      {"20.06.2025", "текст без дат"_w, "текст без дат"_w},
  };
  for (const auto& c : cases) {
    std::string chosen;
    SelectDatedAlternative(c.date, c.text, chosen);
    EXPECT_EQ(chosen, c.chosen) << c.date << " " << Win1251ToUtf8(c.text);
  }
}

// Parts of a path are separated by "|" and joined with ", ". The leading chapter part is left out
// as long as something follows it, so "Глава" does not appear in the results.
TEST(Tnved, DescriptionPaths) {
  const std::string path =
      "Глава|Вычислительные машины и их блоки|- машины вычислительные портативные|-- прочие|"_w;
  // Full mode keeps the parts after the chapter, in order, whether or not they repeat each other.
  EXPECT_EQ(BuildDescriptionPath(path, "20.01.2026", TPathMode::Full),
            "Вычислительные машины и их блоки, - машины вычислительные портативные, -- прочие"_w);
  // a longer part repeating a word of the description replaces it; short parts are added
  EXPECT_EQ(BuildDescriptionPath(path, "20.01.2026", TPathMode::Reduced),
            "- машины вычислительные портативные, -- прочие"_w);
  // The two parts share no word, so nothing is replaced and both stay. In the path above, "машины"
  // occurs in both longer parts, and there the later one takes the place of the earlier.
  EXPECT_EQ(BuildDescriptionPath("Глава|Котлы паровые|Насосы жидкостные прочие|"_w, "20.01.2026", TPathMode::Reduced),
            "Котлы паровые, Насосы жидкостные прочие"_w);
  // A chapter with nothing after it is kept, since leaving it out would give no description.
  EXPECT_EQ(BuildDescriptionPath("Только глава|"_w, "20.01.2026", TPathMode::Full), "Только глава"_w);
  EXPECT_EQ(BuildDescriptionPath("", "20.01.2026", TPathMode::Full), "");
}

// Runs each row three times: with a full goods item, with no output fields, and with the code as
// the only output. The result and the texts left in the check state must agree, because a caller
// may skip the texts but still depends on the finding.
TEST_F(TnvedTest, CodesAgainstTheKitsNomenclature) {
  WriteNomenclature(KitImage());
  const struct {
    const char* code;
    // How many digits the caller demands. With 0, "030389" is accepted as typed.
    int required;
    const char* date;
    int result;
    // The code written back even when there is a finding: zeros are added on the right, surplus
    // digits are cut, and zeros replace everything from the first letter on, so "8471X00000"
    // becomes "8471000000". A short code is usually filled up to ten digits, but "8471" asked for
    // six comes back as "847100".
    const char* padded;
    // Fills %TXT of the template: the number of digits needed for 58, the advice for 84, the
    // season for 43.
    const char* objectText;
    // Set for the dated results alone: the last day for 24, the first day for 25.
    const char* dateText;
  } cases[] = {
      {"", 10, "20.01.2026", 19, "0000000000", "", ""},
      {"84713000001", 10, "20.01.2026", 20, "8471300000", "", ""},
      {"847130000", 10, "20.01.2026", 20, "8471300000", "", ""},
      {"8471", 6, "20.01.2026", 58, "847100", "6", ""},
      {"A471300000", 10, "20.01.2026", 21, "0000000000", "", ""},
      {"84A1300000", 10, "20.01.2026", 21, "8400000000", "", ""},
      {"8471X00000", 10, "20.01.2026", 21, "8471000000", "", ""},
      {"9999999999", 10, "20.01.2026", 22, "9999999999", "", ""},
      {"8471990000", 10, "20.01.2026", 22, "8471990000", "", ""},
      {"8471000000", 10, "20.01.2026", 23, "8471000000", "", ""},
      {"030389", 6, "20.01.2026", 0, "0303890000", "", ""},
      {"030389", 0, "20.01.2026", 0, "0303890000", "", ""},
      {"03039", 4, "20.01.2026", 84, "0303900000", "5-ти значным. Классифицируйте код до 6 знаков"_w, ""},
      {"030384", 6, "20.01.2026", 58, "0303840000", "8", ""},
      {"84", 2, "20.01.2026", 0, "8400000000", "", ""},
      {"0303891000", 10, "20.01.2026", 0, "0303891000", "", ""},
      // the only version ended with the last year: still taken, as no longer valid
      {"0805500000", 10, "01.01.2026", 24, "0805500000", "", "31.12.2025"},
      {"0805900000", 10, "20.01.2026", 25, "0805900000", "", "01.07.2026"},
      {"0805100000", 10, "20.01.2026", 0, "0805100000", "", ""},
      {"0702000001", 10, "20.01.2026", 0, "0702000001", "", ""},
      {"0702000001", 10, "20.06.2026", 43, "0702000001", "С 1 ОКТЯБРЯ ПО 14 МАЯ"_w, ""},
  };
  for (const auto& c : cases) {
    // Cleared before each call, so that a text from the previous row cannot pass for one written
    // by this row.
    rt.CheckState.ObjectText.clear();
    rt.CheckState.DateText.clear();
    Goods goods;
    // A leftover from an imagined earlier lookup, there to show that a rejected code blanks the
    // name.
    goods.name = "old";
    EXPECT_EQ(LookupCommodityCode(rt, LiteralKey(c.code), c.date, &goods.fields, c.required, true, TMergeFinding::Never),
              c.result)
        << c.code << " " << c.required;
    EXPECT_EQ(goods.code, c.padded) << c.code;
    EXPECT_EQ(rt.CheckState.ObjectText, c.objectText) << c.code;
    EXPECT_EQ(rt.CheckState.DateText, c.dateText) << c.code;
    // In this table the condition covers results 19 to 23. For the dated, seasonal and digit-count
    // results the test makes no claim about the name.
    if (c.result != 0 && c.result < 24) {
      EXPECT_EQ(goods.name, "") << c.code;
    }
    // Without the goods item's texts (no name or description to write, so
    // no path gathered) the answer and the state it leaves are the same.
    for (const bool codeOnly : {false, true}) {
      rt.CheckState.ObjectText.clear();
      rt.CheckState.DateText.clear();
      std::string code;
      const TCommodityFields fields{&code, nullptr, nullptr, nullptr};
      EXPECT_EQ(LookupCommodityCode(rt, LiteralKey(c.code), c.date, codeOnly ? &fields : nullptr, c.required, true,
                                    TMergeFinding::Never),
                c.result)
          << c.code << " " << codeOnly;
      // With a null field pointer the code has nowhere to go, so there is nothing to compare in
      // that pass.
      if (codeOnly) {
        EXPECT_EQ(code, c.padded) << c.code;
      }
      EXPECT_EQ(rt.CheckState.ObjectText, c.objectText) << c.code;
      EXPECT_EQ(rt.CheckState.DateText, c.dateText) << c.code;
    }
  }
  // a literal code is checked silently
  EXPECT_EQ(Findings(), 0);
}

// Goes through CheckTnvedCode, which answers true when there is no finding and writes code, name,
// text and units into the goods item. The item is reused between calls on purpose, so stale values
// would show.
TEST_F(TnvedTest, GoodsItemGetsNameDescriptionAndUnits) {
  WriteNomenclature(KitImage());
  TGtdTovar computer;
  ASSERT_TRUE(CheckTnvedCode(rt, LiteralKey("8471300000"), "20.01.2026", &computer, 10, true, TMergeFinding::Never));
  EXPECT_EQ(computer.TnvedCode, "8471300000");
  EXPECT_EQ(computer.TnvedName, "Машины вычислительные портативные"_w);
  EXPECT_EQ(computer.TnvedText, "Вычислительные машины и их блоки; магнитные или оптические считывающие устройства, - машины вычислительные цифровые портативные массой не более 10 кг"_w);
  // Units come as pairs of number and short name, two pairs at most. This code has one pair, so
  // the third slot stays blank; the phone below fills all four.
  EXPECT_EQ(computer.TnvedUnits[0], "796");
  EXPECT_EQ(computer.TnvedUnits[1], "шт"_w);
  EXPECT_EQ(computer.TnvedUnits[2], "");

  // no note: the reduced path names the code; the heading's dated alternative follows the date
  TGtdTovar phone;
  ASSERT_TRUE(CheckTnvedCode(rt, LiteralKey("8517130000"), "20.01.2026", &phone, 10, true, TMergeFinding::Never));
  EXPECT_EQ(phone.TnvedName, "- аппараты телефонные для сотовых сетей связи, -- смартфоны"_w);
  EXPECT_EQ(phone.TnvedText, "Аппараты телефонные, включая смартфоны, - аппараты телефонные для сотовых сетей связи, -- смартфоны"_w);
  const std::string units[4] = {"796", "шт"_w, "166", "кг"_w};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(phone.TnvedUnits[i], units[i]) << i;
  ASSERT_TRUE(CheckTnvedCode(rt, LiteralKey("8517130000"), "20.06.2025", &phone, 10, true, TMergeFinding::Never));
  // A position of 0 makes this a test of the beginning only: on 20.06.2025 the heading takes its
  // older wording, and the rest of the path is not examined.
  EXPECT_EQ(phone.TnvedText.find("Аппараты телефонные, включая телефоны для сотовых сетей связи, "_w), 0u)
      << Win1251ToUtf8(phone.TnvedText);

  // two dated versions of one code: the one valid on the date gives the name
  TGtdTovar oranges;
  ASSERT_TRUE(CheckTnvedCode(rt, LiteralKey("0805100000"), "20.01.2026", &oranges, 10, true, TMergeFinding::Never));
  EXPECT_EQ(oranges.TnvedName, "Апельсины свежие"_w);
  ASSERT_TRUE(CheckTnvedCode(rt, LiteralKey("0805100000"), "20.06.2025", &oranges, 10, true, TMergeFinding::Never));
  EXPECT_EQ(oranges.TnvedName, "Апельсины"_w);

  // a finding clears what an earlier lookup wrote
  EXPECT_FALSE(CheckTnvedCode(rt, LiteralKey("847199"), "20.01.2026", &oranges, 10, true, TMergeFinding::Never));
  EXPECT_EQ(oranges.TnvedCode, "8471990000");
  EXPECT_EQ(oranges.TnvedName, "");
  EXPECT_EQ(oranges.TnvedText, "");
  EXPECT_EQ(oranges.TnvedUnits[0], "");
}

// Here the codes come from boxes of a document and not from literals, so findings are recorded
// with the box they belong to. "GoodsCode" finds the column GOODSCODE, and the finding carries the
// table's spelling.
TEST_F(TnvedTest, FindingsOnTheBoxOfADocument) {
  WriteNomenclature(KitImage());
  Document(U8(u8"field GOODSCODE C 10\nfield G33 C 10\nrow 0702000001 | 8471990000\n"));
  EXPECT_FALSE(CheckTnvedCode(rt, BoxKey("GoodsCode"), "20.06.2026", nullptr, 10, true, TMergeFinding::Never));
  EXPECT_FALSE(CheckTnvedCode(rt, BoxKey("G33"), "20.06.2026", nullptr, 10, true, TMergeFinding::Allowed));
  // Repeats the call above with false in place of true. The total of two findings shows that this
  // one adds none.
  EXPECT_FALSE(CheckTnvedCode(rt, BoxKey("G33"), "20.06.2026", nullptr, 10, false, TMergeFinding::Allowed));
  ASSERT_EQ(Findings(), 2);
  EXPECT_EQ(Finding(0).Code, 43);
  EXPECT_EQ(Finding(0).FieldPath, "GOODSCODE");
  EXPECT_EQ(Finding(0).Message, "Сезон С 1 ОКТЯБРЯ ПО 14 МАЯ"_w);
  EXPECT_EQ(Finding(1).Code, 22);
  // every checked box is kept from merging, once
  EXPECT_EQ(rt.NoMergeBoxes, "G33,GoodsTNVEDCode,GOODSCODE");
}

// A box is read whatever it holds: a code typed as "NOT_FOUND" is the box's
// value and gets the finding any other text of nine characters ("NOT_FOUNX")
// gets; a box the table lacks reads blank, and nothing stands on it.
TEST_F(TnvedTest, ABoxOfTheTableIsReadWhateverItHolds) {
  WriteNomenclature(KitImage());
  const struct {
    const char* table;
    const char* box;
    int result;
    const char* findingPath;  // empty: no finding
  } cases[] = {
      {"field G33 C 10\nrow NOT_FOUND\n", "G33", 20, "G33"},
      {"field G33 C 10\nrow not_found\n", "G33", 20, "G33"},
      {"field G33 C 10\nrow 8471300000\n", "G34", 19, ""},
  };
  for (const auto& c : cases) {
    // Findings pile up in the document across cases, so they are cleared to let each case count
    // its own.
    doc.Errors.ClearDocErrors();
    Document(c.table);
    // The length is judged before the characters: nine letters against ten required digits give 20
    // and not 21.
    EXPECT_EQ(LookupCommodityCode(rt, BoxKey(c.box), "20.01.2026", nullptr, 10, true, TMergeFinding::Never), c.result)
        << c.table;
    ASSERT_EQ(Findings(), c.findingPath[0] ? 1 : 0) << c.table;
    if (c.findingPath[0]) {
      EXPECT_EQ(Finding(0).Code, c.result) << c.table;
      EXPECT_EQ(Finding(0).FieldPath, c.findingPath) << c.table;
    }
  }
}

// A nomenclature may arrive plain, starting with "TNF04", or in the packed form. Both must lead to
// the same image, byte for byte.
TEST_F(TnvedTest, DistributedFormReadsLikeThePlainOne) {
  const std::string image = KitImage();
  std::string read;
  ASSERT_TRUE(NomenclatureImageFromFile(PackNomenclature(image), read));
  EXPECT_EQ(read, image);

  // the kit's own TN2.TNF, written by kitbuild in the distributed form
  std::string kitFile;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_BINARY_DIR) + "/samples/zorvel/Ref/TN2.TNF", kitFile));
  // Guards the test itself: had the kit file been written plain, the lookups below would pass
  // without unpacking anything.
  EXPECT_NE(kitFile.substr(0, 5), "TNF04");
  WriteNomenclature(kitFile);
  TGtdTovar goods;
  EXPECT_TRUE(CheckTnvedCode(rt, LiteralKey("8517130000"), "20.01.2026", &goods, 10, true, TMergeFinding::Never));
  EXPECT_EQ(goods.TnvedUnits[0], "796");
  EXPECT_EQ(rt.State<TCheckLibState>().NomenclatureImage, image);
}

TEST_F(TnvedTest, MissingOrBrokenNomenclatureGives18AndIsTriedAgain) {
  // No file has been written yet, so the load fails and its code 18 becomes the result of the
  // lookup.
  EXPECT_EQ(LookupCommodityCode(rt, LiteralKey("8471300000"), "20.01.2026", nullptr, 10, true, TMergeFinding::Never), 18);
  // the path the search formed does not stay behind as an image
  EXPECT_EQ(rt.State<TCheckLibState>().NomenclatureImage, "");
  EXPECT_EQ(LoadNomenclatureImage(rt), 18);
  EXPECT_EQ(rt.State<TCheckLibState>().NomenclatureImage, "");
  const std::string image = KitImage();

  // a wrong key, a broken archive, a file that is neither form, an empty file
  std::string wrongKey = WriteZipArchive({{"TN2.TNF", image}});
  for (char& c : wrongKey) c = static_cast<char>(c ^ 0x5A);
  std::string brokenArchive = PackNomenclature(image);
  // Flips a single bit in the middle of the packed bytes, leaving the length as it was.
  brokenArchive[brokenArchive.size() / 2] = static_cast<char>(brokenArchive[brokenArchive.size() / 2] ^ 0x10);
  // Unpacks without trouble, but the content starts with "TNF05", so it has to be refused after
  // unpacking.
  const std::string notAnImage = PackNomenclature("TNF05" + image.substr(5));
  for (const std::string& bytes : {wrongKey, brokenArchive, notAnImage, image.substr(0, 40), std::string("TNF04"),
                                   std::string()}) {
    // Keeps the cases independent: EXPECT does not stop the loop, so an image wrongly kept by one
    // case would otherwise carry over to the next.
    rt.State<TCheckLibState>().NomenclatureImage.clear();
    WriteNomenclature(bytes);
    EXPECT_EQ(LoadNomenclatureImage(rt), 18);
    EXPECT_EQ(rt.State<TCheckLibState>().NomenclatureImage, "");
  }

  // the next check reads the file again
  WriteNomenclature(image);
  // The held image is still empty after the failures, so the lookup loads the file now present. A
  // remembered failure would give 18 here.
  EXPECT_EQ(LookupCommodityCode(rt, LiteralKey("8471300000"), "20.01.2026", nullptr, 10, true, TMergeFinding::Never), 0);
}

// No file is written in this test. Once a lookup drops a broken image, the following ones find
// nothing to load and answer 18 as well, which is why 18 is accepted next to the ordinary results.
TEST_F(TnvedTest, DamagedImagesEndTheWalkWithoutACrash) {
  const std::string image = KitImage();
  const char* codes[] = {"8471300000", "8517130000", "0702000001", "030389", "0805500000"};
  // every cut of the image: a clean result or 18
  for (std::size_t cut = 0; cut < image.size(); cut += 7) {
    auto& held = rt.State<TCheckLibState>().NomenclatureImage;
    held.clear();
    std::string read;
    // Refusing a shortened image outright is a good outcome; only cuts that are accepted go on to
    // the lookups.
    if (!NomenclatureImageFromFile(image.substr(0, cut), read)) continue;
    held = read;
    for (const char* code : codes) {
      const int result = LookupCommodityCode(rt, LiteralKey(code), "20.01.2026", nullptr, 10, false, TMergeFinding::Never);
      EXPECT_TRUE(result == 18 || result == 0 || (result >= 20 && result <= 25)) << cut << " " << code;
    }
  }
  // links that point back (a cycle) or past the table end the walk
  for (std::size_t at = 23; at + 14 <= 23 + 14 * 60 && at + 14 <= image.size(); at += 14) {
    // Two links of a record, at offsets 2 and 4, each two bytes with the low byte first: 22 and 0
    // make 22, while FF FF makes 65535.
    for (int field : {2, 4}) {
      std::string bad = image;
      bad[at + static_cast<std::size_t>(field)] = 22;  // node 22, a chapter
      bad[at + static_cast<std::size_t>(field) + 1] = 0;
      std::string farAway = image;
      farAway[at + static_cast<std::size_t>(field)] = static_cast<char>(0xFF);
      farAway[at + static_cast<std::size_t>(field) + 1] = static_cast<char>(0xFF);
      for (const std::string* broken : {&bad, &farAway}) {
        rt.State<TCheckLibState>().NomenclatureImage = *broken;
        // The results are ignored, since a redirected link may lead to any node. What counts is
        // that each call returns.
        for (const char* code : codes)
          LookupCommodityCode(rt, LiteralKey(code), "20.01.2026", nullptr, 10, false, TMergeFinding::Never);
      }
    }
  }
  // a text offset past the end: 18, and the image is dropped
  std::string badText = image;
  // Overwrites a four-byte number 11 bytes into the header with 0x7F7F7F7F, about two thousand
  // million. The value is the same in either byte order and stays positive if read as signed.
  for (int i = 0; i < 4; ++i) badText[image.find("TNF04") + 11 + static_cast<std::size_t>(i)] = '\x7F';
  rt.State<TCheckLibState>().NomenclatureImage = badText;
  EXPECT_EQ(LookupCommodityCode(rt, LiteralKey("8471300000"), "20.01.2026", nullptr, 10, false, TMergeFinding::Never), 18);
  EXPECT_EQ(rt.State<TCheckLibState>().NomenclatureImage, "");
}

TEST(Tnved, EveryResultCodeHasATemplate) {
  std::string catalogue;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/Errors.Chk.utf8", catalogue));
  // The newline before the number keeps "18=" from matching inside "118=". It also means that a
  // template on the very first line of the file would not be found.
  for (int code : {18, 19, 20, 21, 22, 23, 24, 25, 43, 58, 84})
    EXPECT_NE(catalogue.find("\n" + IntToStr(code) + "="), std::string::npos) << code;
}

// Indentation of two spaces per level sets the parent, so a heading indented by four directly
// under a section lacks its chapter. Line numbers in the messages start at 1, and a build that
// fails returns false along with the message.
TEST(TnfKit, DescriptionErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"section | A\n  chapter 8 | B\n", "line 2: bad code \"8\""},
      {"section | A\n    heading 8471 | B\n", "line 2: no parent one level up"},
      {"section | A\n  chapter 84 | B\n    leaf 8471300000 | C\n      leaf 8471300001 | D\n",
       "line 4: a leaf has no children"},
      {"note before\n", "line 1: note before any node"},
      {"section | A\n  chapter 84 | B\n    group 8471 12 | C\n", "line 3: declarable digits must be 1 to 9"},
      {"section | A\n frobnicate\n", "line 2: unknown statement \"frobnicate\""},
  };
  for (const auto& c : cases) {
    std::string image, error;
    EXPECT_FALSE(BuildNomenclatureFromText(c.text, image, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}
