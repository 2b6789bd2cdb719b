#include "core/findings/adderror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/findings/boxchecks.h"
#include "core/findings/checkdoc.h"
#include "core/files/fileio.h"
#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/zorvel/errcatalog.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

namespace {

std::string W(const char8_t* utf8) { return Utf8ToWin1251(reinterpret_cast<const char*>(utf8)); }

const char8_t* const kCatalogue = u8R"([ErrText]
1=Не заполнена %S
2=%S заполнена неверно
3=Часть: %TXT2, целиком: %TXT, снова: %TXT
4=Метод %NMET для товара %NTOV
5=Графа %S, значение %F, справочник %R, документ %DOC%MAINDOC
6=Дата %D и %D
7=Курсы %USD/%usd/%EUR
8=%s: [%TXT5] [%txt1] [%Txt]
9=Без подстановок
10=Ошибка уровня каталога
11=Предупреждение каталога
12=Замечание каталога
13=Ошибка ЭД-2 каталога
14=Отключенная ошибка
117=Сведения не совпадают с графами %TXT
332=Предшествующие документы (%S) не указываются для товара
532=Сведения о переработке (%S) не заполняются вне процедур переработки, значение "%F"
[ErrType]
Warnings=11
Note=12
ED2=13
Off=14
)";

const char8_t* const kLabels = u8R"([DBRTOVAR.DBF]
G33=графа 33 "Код товара"
G45=графа 45
G36=основная графа 36|G37=4000/графа 36 для выпуска|G37=1000 / графа 36 для экспорта
[GTD.DBRTOVAR.DBF]
G45=графа 45 (таможенная стоимость)
)";

const char8_t* const kGoods = u8R"(
field G32 N 3
field G33 C 10
field G36 C 5
field G37 C 7
field G45 N 12 2
field G46 N 12 2
field XYZ C 5
row 1 | 8471300000 | ОО | 4000000 | 100.00 | 0 | a
row 2 | 8471490000 | ОО | 1000000 | 0 | 5 | b
)";

struct Recording : ::testing::Test {
  TempDir dir;
  TRuntime rt;
  TCheckDoc doc;
  std::unique_ptr<TDBFFile> table;

  void SetUp() override {
    dir.Write("Parvek/Errors.Chk", W(kCatalogue));
    dir.Write("Parvek/Fields.Chk", W(kLabels));
    rt.ParvekDir = dir.File("Parvek/");
    rt.UserErrFile = dir.File("user/UsrErrInf.Chk");
    ReadUserErrorTexts(rt);
    doc.KindCode = "GTD";
    doc.KindShortName = "ДТ"_w;
    rt.CheckState.StartDocument(&doc);
    table = std::make_unique<TDBFFile>(rt);
    ASSERT_TRUE(table->OpenTable(WriteDbf(dir, "DBRTOVAR.DBF", std::u8string_view(kGoods)),
                                 false));
    ASSERT_TRUE(table->GoToRecord(1));
    rt.CheckState.CurrentTable = table.get();
  }

  const TErrorsList& List() const { return doc.Errors; }
  int Count() const { return doc.Errors.DocErrorCount(); }
  const TDocError& Entry(int i) const { return doc.Errors.DocError(i); }
};

}  // namespace

TEST_F(Recording, FreeTextLinkCutInAnyCase) {
  struct Case {
    const char8_t* text;
    const char8_t* message;
    const char* code;
    const char8_t* title;
  };
  const Case cases[] = {
      {u8"Нарушен порядок <a herf=\"http://x.ru/a\">Приказ 1</a>", u8"Нарушен порядок", "http://x.ru/a",
       u8"Приказ 1"},
      {u8"Нарушен порядок <A HeRf = \" ACT-7 \" >Постановление</A> хвост", u8"Нарушен порядок", "ACT-7",
       u8"Постановление"},
      {u8"Без заголовка <A HERF=ACT-9></A>", u8"Без заголовка", "ACT-9>", u8"ACT-9>"},
      {u8"<a herf=\"ACT-5\">Только ссылка</a>", u8"Только ссылка", "ACT-5", u8"Только ссылка"},
  };
  int i = 0;
  for (const Case& c : cases) {
    AddError(rt, "G33", kFreeTextCode, W(c.text), nullptr, 1);
    ASSERT_EQ(Count(), i + 1) << i;
    const TDocError& e = Entry(i);
    EXPECT_EQ(e.Message, W(c.message)) << i;
    EXPECT_EQ(e.Level, 2) << i;
    ASSERT_NE(e.Order, nullptr) << i;
    EXPECT_EQ(e.Order->Code, c.code) << i;
    EXPECT_EQ(e.Order->Title, W(c.title)) << i;
    EXPECT_EQ(e.Order->Text2, "") << i;
    EXPECT_EQ(e.RequiredValue, "") << i;
    ++i;
  }
}

TEST_F(Recording, FreeTextWithoutLinkKeepsCallersLink) {
  AddError(rt, "G33", kFreeTextCode, "plain", std::make_unique<TOrder>(TOrder{"K", "", "T"}), 4);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).Level, 5);
  ASSERT_NE(Entry(0).Order, nullptr);
  EXPECT_EQ(Entry(0).Order->Code, "K");
}

// Without a closing "</A" the link part is empty: the message is the text
// before "<A HERF", and the caller's link stays.
TEST_F(Recording, FreeTextLinkWithoutCloseMakesNoLink) {
  struct Case {
    const char8_t* text;
    const char8_t* message;
  } cases[] = {
      {u8"Без заголовка <a Herf='q' ACT-8", u8"Без заголовка"},
      {u8"Сообщение <A HERF=\"ACT-1\">Приказ", u8"Сообщение"},
  };
  int i = 0;
  for (const Case& c : cases) {
    AddError(rt, "G3" + std::to_string(i + 2), kFreeTextCode, W(c.text),
             std::make_unique<TOrder>(TOrder{"K", "", "T"}), 1);
    ASSERT_EQ(Count(), i + 1) << i;
    EXPECT_EQ(Entry(i).Message, W(c.message)) << i;
    ASSERT_NE(Entry(i).Order, nullptr) << i;
    EXPECT_EQ(Entry(i).Order->Code, "K") << i;
    ++i;
  }
  EXPECT_EQ(CutLinkFromText(W(cases[0].text)).Link, nullptr);
}

TEST_F(Recording, ReservedTextCodesTakeObjectTextAsRequiredValue) {
  rt.CheckState.ObjectText = "REQ";
  AddError(rt, "G33", kEd2TextCode, "msg", nullptr, 4);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).Message, std::string("[ЭД-2] msg"_w));
  EXPECT_EQ(Entry(0).RequiredValue, "REQ");
  EXPECT_EQ(Entry(0).Level, 4);
  EXPECT_EQ(rt.CheckState.ObjectText, "");
  rt.CheckState.ObjectText = "R2";
  AddError(rt, "G33", kPlainTextCode, "  as is ", nullptr, 2);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Entry(1).Message, "as is");
  EXPECT_EQ(Entry(1).RequiredValue, "R2");
  // Level 0 of these codes is never recorded.
  AddError(rt, "G33", kPlainTextCode, "zero", nullptr, 0);
  EXPECT_EQ(Count(), 2);
}

TEST_F(Recording, CatalogueEntryWithPlaceAndValues) {
  rt.CheckState.BoxLabel = "33";
  rt.CheckState.GoodsNo = 1;
  AddError(rt, "g33", 1, "\x01");
  ASSERT_EQ(Count(), 1);
  const TDocError& e = Entry(0);
  EXPECT_EQ(e.DocKind, "GTD");
  EXPECT_EQ(e.FileName, "DBRTOVAR.DBF");
  EXPECT_EQ(e.FieldPath, "G33");
  EXPECT_EQ(e.RecordNo, 1);
  EXPECT_EQ(e.BoxLabel, "33");
  EXPECT_EQ(e.GoodsNo, 1);
  EXPECT_EQ(e.Code, 1);
  EXPECT_EQ(e.Level, 1);
  EXPECT_EQ(e.FieldValue, "8471300000");
  EXPECT_EQ(e.RequiredValue, "\x01");
  EXPECT_EQ(e.Message, W(u8"Не заполнена графа 33 \"Код товара\""));
}

TEST_F(Recording, LabelOpeningTemplateIsCapitalised) {
  AddError(rt, "G33", 2);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).Message, W(u8"Графа 33 \"Код товара\" заполнена неверно"));
}

TEST_F(Recording, LabelsPerKindAndByFieldValue) {
  AddError(rt, "G45", 1);  // the kind's own section comes first
  AddError(rt, "G36", 1);  // G37 = 4000000: no alternative holds, the default label
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Entry(0).Message, W(u8"Не заполнена графа 45 (таможенная стоимость)"));
  EXPECT_EQ(Entry(1).Message, W(u8"Не заполнена основная графа 36"));
}

TEST_F(Recording, LabelAlternativeChosenByFieldValue) {
  dir.Write("Parvek/Fields.Chk",
            W(u8R"([DBRTOVAR.DBF]
G36=основная графа 36|G37=4000000/графа 36 для выпуска|G37=1000000 / графа 36 для экспорта
)"));
  AddError(rt, "G36", 1);
  ASSERT_TRUE(table->GoToRecord(2));
  AddError(rt, "G36", 1);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Entry(0).Message, W(u8"Не заполнена графа 36 для выпуска"));
  EXPECT_EQ(Entry(1).Message, W(u8"Не заполнена графа 36 для экспорта"));
}

TEST_F(Recording, ObjectTextPartsAndClearing) {
  rt.CheckState.ObjectText = "A|B|C";
  AddError(rt, "G33", 3);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).Message, W(u8"Часть: B, целиком: A|B|C, снова: A|B|C"));
  EXPECT_EQ(rt.CheckState.ObjectText, "");
}

TEST_F(Recording, TemplatePlaceholdersAnyCaseAndMissingParts) {
  struct Case {
    int code;
    const char* objectText;
    const char8_t* message;
  };
  const Case cases[] = {
      // "%s" opens the template: the label is capitalised whatever the case of
      // the placeholder; a part the object text lacks is empty.
      {8, "A|B", u8"Графа 33 \"Код товара\": [] [A] [A|B]"},
      {8, "", u8"Графа 33 \"Код товара\": [] [] []"},
      // The object text is cleared even when the template does not use it.
      {9, "unused", u8"Без подстановок"},
  };
  int i = 0;
  for (const Case& c : cases) {
    rt.CheckState.ObjectText = c.objectText;
    AddError(rt, "G33", c.code, {}, nullptr, 0, {}, true);
    ASSERT_EQ(Count(), i + 1) << i;
    EXPECT_EQ(Entry(i).Message, W(c.message)) << i;
    EXPECT_EQ(rt.CheckState.ObjectText, "") << i;
    ++i;
  }
}

TEST_F(Recording, Ed2IdentifierAndLinkGoIntoTheEntry) {
  AddError(rt, "G33", 1, "REQ", std::make_unique<TOrder>(TOrder{"ACT", "", "T"}), 0, "ED2-77");
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).Ed2Id, "ED2-77");
  EXPECT_EQ(Entry(0).RequiredValue, "REQ");
  ASSERT_NE(Entry(0).Order, nullptr);
  EXPECT_EQ(Entry(0).Order->Code, "ACT");
}

TEST_F(Recording, EarlierReservedCodeEntryStaysWhenAnErrorFollows) {
  AddError(rt, "G46", kFreeTextCode, "free text", nullptr, 1);  // level 2
  AddError(rt, "G46", 10);                                      // level 1, same place
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Entry(0).Code, kFreeTextCode);
  EXPECT_EQ(Entry(1).Code, 10);
}

TEST_F(Recording, Code117DefaultsItsObjectText) {
  AddError(rt, "G33", 117);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).Message, W(u8"Сведения не совпадают с графами 2/8 или 9"));
}

TEST_F(Recording, MethodAndGoodsNumber) {
  struct Case {
    std::uint8_t method, sub;
    const char8_t* message;
  };
  const Case cases[] = {{2, 1, u8"Метод 2(1) для товара 7"}, {6, 0, u8"Метод 6 для товара 7"},
                        {0, 3, u8"Метод  для товара 7"}};
  rt.CheckState.GoodsNo = 7;
  int i = 0;
  for (const Case& c : cases) {
    rt.CheckState.MethodNo = c.method;
    rt.CheckState.MethodSubNo = c.sub;
    AddError(rt, "G33", 4, {}, nullptr, 0, {}, true);
    ASSERT_EQ(Count(), i + 1);
    EXPECT_EQ(Entry(i).Message, W(c.message)) << i;
    ++i;
  }
}

TEST_F(Recording, ValueReferenceAndDocumentLabels) {
  rt.CheckState.RefInfo.Reset("TNVED.DBF");
  AddError(rt, "G33", 5);
  TCheckDoc linked;
  linked.KindCode = "DS1";
  linked.KindShortName = "ДТС-1"_w;
  linked.Parent = &doc;
  rt.CheckState.CurrentDoc = &linked;
  AddError(rt, "G33", 5);
  ASSERT_EQ(Count(), 1);
  ASSERT_EQ(linked.Errors.DocErrorCount(), 1);
  EXPECT_EQ(Entry(0).Message, W(u8"Графа графа 33 \"Код товара\", значение 8471300000, справочник TNVED.DBF, документ ДТ"));
  EXPECT_EQ(linked.Errors.DocError(0).Message,
            W(u8"Графа графа 33 \"Код товара\", значение 8471300000, справочник TNVED.DBF, документ ДТС-1ДТ"));
}

TEST_F(Recording, DateUsedOnceAndUsdSoughtAsWritten) {
  rt.CheckState.DateText = "01.02.2024";
  rt.CheckState.UsdText = "90.5";
  rt.CheckState.EurText = "99.1";
  AddError(rt, "G33", 6, {}, nullptr, 0, {}, true);
  AddError(rt, "G33", 7, {}, nullptr, 0, {}, true);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Entry(0).Message, W(u8"Дата 01.02.2024 и %D"));
  EXPECT_EQ(rt.CheckState.DateText, "");
  EXPECT_EQ(Entry(1).Message, W(u8"Курсы 90.5/%usd/99.1"));
}

TEST_F(Recording, UnknownCodeGetsDefaultTemplate) {
  AddError(rt, "G33", 4242);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).Message, W(u8"Неизвестная ошибка номер 4242 в поле графа 33 \"Код товара\""));
  EXPECT_EQ(Entry(0).Level, 1);
}

// A finding on the row of a field the table lacks keeps the table and the
// record, its field path and value emptied.
TEST_F(Recording, BoxMissingFromTableKeepsFileAndRecord) {
  ASSERT_TRUE(table->GoToRecord(2));
  AddError(rt, "G999", 332);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).FileName, "DBRTOVAR.DBF");
  EXPECT_EQ(Entry(0).RecordNo, 2);
  EXPECT_EQ(Entry(0).FieldPath, "");
  EXPECT_EQ(Entry(0).FieldValue, "");
  EXPECT_EQ(Entry(0).Message, W(u8"Предшествующие документы (G999) не указываются для товара"));
}

TEST_F(Recording, NoTableNoModelGivesNeutralPlace) {
  rt.CheckState.CurrentTable = nullptr;
  AddError(rt, "G33", 1);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).FileName, "");
  EXPECT_EQ(Entry(0).FieldPath, "");
  EXPECT_EQ(Entry(0).RecordNo, 1);
}

TEST_F(Recording, LowestLevelWinsAtOnePlace) {
  struct Case {
    std::vector<int> codes;  // 10 level 1, 11 level 2, 12 level 3
    std::vector<int> kept;
  };
  const Case cases[] = {{{11, 10}, {10}}, {{10, 11}, {10}}, {{11, 11}, {11}}, {{12, 11, 10}, {10}}};
  for (const Case& c : cases) {
    doc.Errors.ClearDocErrors();
    for (int code : c.codes) AddError(rt, "G46", code);
    std::vector<int> kept;
    for (const auto& e : doc.Errors.DocErrors()) kept.push_back(e->Code);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(Recording, MergingExemptions) {
  struct Case {
    const char* kind;
    const char* box;
    int code;
    bool noMerge;
    int kept;  // entries after a warning then an error on the box
  };
  const Case cases[] = {
      {"GTD", "G45", 10, false, 2},     {"GTD", "G46", 10, false, 1},
      {"GTD", "G36", 10, false, 2},     {"GTD", "G33", 10, false, 2},  // in NoMergeBoxes
      {"DS1", "XYZ", 10, false, 2},     {"DS1", "G46", 10, false, 1},
      {"OPN", "XYZ", 10, false, 2},     {"KUT", "XYZ", 10, false, 1},
      {"GTD", "G46", 10, true, 2},      {"GTD", "G46", kFreeTextCode, false, 2},
      {"DS1", "G45", 10, false, 1},
  };
  for (const Case& c : cases) {
    doc.Errors.ClearDocErrors();
    doc.KindCode = c.kind;
    AddError(rt, c.box, 11);
    AddError(rt, c.box, c.code, "x", nullptr, 0, {}, c.noMerge);
    EXPECT_EQ(Count(), c.kept) << c.kind << " " << c.box << " " << c.code;
  }
}

// The kinds whose boxes not named by G, D, L or K are never merged, named
// in any case: every byte in every place of each listed kind, against the
// kind upper-cased and trimmed as a list word.
TEST_F(Recording, LetterBoxKindsInAnyCase) {
  const std::vector<std::string> listed = {"GTD", "DS1", "DS2", "OPN", "KTS", "TD1"};
  for (const std::string& name : listed)
    for (std::size_t at = 0; at < name.size(); ++at)
      for (int byte = 0; byte < 256; ++byte) {
        std::string kind = name;
        kind[at] = static_cast<char>(byte);
        const std::string word = AnsiUpperCase(Trim(kind));
        const bool exempt = kind.find(',') == std::string::npos &&
                            std::find(listed.begin(), listed.end(), word) != listed.end();
        doc.Errors.ClearDocErrors();
        doc.KindCode = kind;
        AddError(rt, "XYZ", 11);
        AddError(rt, "XYZ", 10);
        EXPECT_EQ(Count(), exempt ? 2 : 1) << name << " " << at << " " << byte;
      }
}

// A box is labelled and valued by the last part of its id, cut at "/" or
// "\\"; the table's file by the last part of its path.
TEST_F(Recording, LastPartOfBoxIdsAndTablePaths) {
  const std::string label = W(u8"Не заполнена графа 33 \"Код товара\"");
  const struct {
    const char* box;
    std::string message;
  } cases[] = {
      {"G33", label},
      {"x/g33", label},
      {"x\\G33", label},
      {"a\\b/G33", label},
      {"a/b\\G33", label},
      {"a/rather/long/folder\\of/boxes/G33", label},
      {"a\\rather\\long\\folder/of\\boxes\\g33", label},
      {"a/b/", W(u8"Не заполнена")},
      {"a/rather/long/folder/of/boxes\\", W(u8"Не заполнена")},
      {"a/rather/long/folder/of/boxes/XYZ", W(u8"Не заполнена XYZ")},
  };
  for (const auto& c : cases) {
    doc.Errors.ClearDocErrors();
    AddError(rt, c.box, 1);
    ASSERT_EQ(Count(), 1) << c.box;
    EXPECT_EQ(Entry(0).Message, c.message) << c.box;
    EXPECT_EQ(Entry(0).FileName, "DBRTOVAR.DBF") << c.box;
  }
  // Tables in folders whose names hold "\\", and one named with it.
  for (const char* name : {"p\\q/DBRTOVAR.DBF", "p/q\\r\\DBRTOVAR.DBF", "p\\DBRTOVAR.DBF"}) {
    const std::string path = dir.File("tables/") + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(table->FileName(), path, std::filesystem::copy_options::overwrite_existing);
    TDBFFile other(rt);
    ASSERT_TRUE(other.OpenTable(path, false)) << name;
    ASSERT_TRUE(other.GoToRecord(2));
    rt.CheckState.CurrentTable = &other;
    doc.Errors.ClearDocErrors();
    AddError(rt, "G33", 1);
    rt.CheckState.CurrentTable = table.get();
    ASSERT_EQ(Count(), 1) << name;
    EXPECT_EQ(Entry(0).FileName, "DBRTOVAR.DBF") << name;
    EXPECT_EQ(Entry(0).RecordNo, 2) << name;
    EXPECT_EQ(Entry(0).FieldPath, "G33") << name;
  }
}

TEST_F(Recording, BoxesAddedToTheNoMergeListAreNotMerged) {
  doc.KindCode = "KUT";  // a kind without exemptions of its own
  AddError(rt, "G46", 11);
  AddError(rt, "G46", 10);
  EXPECT_EQ(Count(), 1);
  doc.Errors.ClearDocErrors();
  rt.NoMergeBoxes += ",G46";  // as the commodity-code check adds its boxes
  AddError(rt, "g46", 11);
  AddError(rt, "G46", 10);
  AddError(rt, "G46", 11);
  EXPECT_EQ(Count(), 3);
}

TEST_F(Recording, DateBoxesOfTheReferenceNumberAreNeverMerged) {
  rt.CheckState.CurrentTable = nullptr;  // all at the neutral place
  AddError(rt, "G071", 11);
  AddError(rt, "G072", 10);
  AddError(rt, "G073", 10);
  EXPECT_EQ(Count(), 3);
}

TEST_F(Recording, LevelFilter) {
  rt.settings.ShwErr = false;
  rt.settings.ShwWarn = false;
  rt.settings.ShwNote = false;
  AddError(rt, "G33", 10, {}, nullptr, 0, {}, true);
  AddError(rt, "G33", 11, {}, nullptr, 0, {}, true);
  AddError(rt, "G33", 12, {}, nullptr, 0, {}, true);
  AddError(rt, "G33", 13, {}, nullptr, 0, {}, true);
  AddError(rt, "G33", kFreeTextCode, "critical", nullptr, 4, {}, true);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Entry(0).Level, 4);
  EXPECT_EQ(Entry(1).Level, 5);
}

TEST_F(Recording, EachDisplayOptionFiltersItsOwnLevel) {
  struct Case {
    bool err, warn, note;
    std::vector<int> levels;  // levels recorded out of 1, 2, 3, 4, 5
  };
  const Case cases[] = {
      {true, true, true, {1, 2, 3, 4, 5}},  {false, true, true, {2, 3, 4, 5}},
      {true, false, true, {1, 3, 4, 5}},    {true, true, false, {1, 2, 4, 5}},
      {false, false, false, {4, 5}},
  };
  for (const Case& c : cases) {
    doc.Errors.ClearDocErrors();
    rt.settings.ShwErr = c.err;
    rt.settings.ShwWarn = c.warn;
    rt.settings.ShwNote = c.note;
    for (int level = 1; level <= 5; ++level)
      AddError(rt, "G33", kPlainTextCode, "t", nullptr, static_cast<std::uint8_t>(level));
    std::vector<int> levels;
    for (const auto& e : doc.Errors.DocErrors()) levels.push_back(e->Level);
    EXPECT_EQ(levels, c.levels) << c.err << c.warn << c.note;
  }
}

// A finding hidden by its display option uses up the date as a shown one
// does: "%D" of its template takes the date and clears it, unless merging
// would have dropped the finding first.
TEST_F(Recording, HiddenFindingUsesItsDate) {
  struct Case {
    const char* what;
    int code;           // 6: "Дата %D и %D"; 5: "%DOC%MAINDOC", no date
    bool earlierError;  // an error at the same box before it
    bool noMerge;
    const char* dateAfter;
  };
  const Case cases[] = {
      {"a hidden warning formed", 6, false, true, ""},
      {"merged away", 6, true, false, "01.02.2024"},
      {"kept beside the error", 6, true, true, ""},
      {"no date asked for", 5, false, true, "01.02.2024"},
  };
  for (const Case& c : cases) {
    doc.Errors.ClearDocErrors();
    rt.settings.ShwWarn = true;
    if (c.earlierError) AddError(rt, "G46", 10);
    rt.settings.ShwWarn = false;
    rt.CheckState.DateText = "01.02.2024";
    AddError(rt, "G46", c.code, {}, nullptr, 2, {}, c.noMerge);  // a warning, not shown
    EXPECT_EQ(Count(), c.earlierError ? 1 : 0) << c.what;
    EXPECT_EQ(rt.CheckState.DateText, c.dateAfter) << c.what;
  }
}

TEST_F(Recording, FilteredOrDisabledFindingNeverRemovesAnEarlierOne) {
  rt.settings.ShwErr = false;
  AddError(rt, "G46", 11);                 // a warning is shown
  AddError(rt, "G46", 10);                 // an error is not: the warning stays
  AddError(rt, "G46", 14, {}, nullptr, 1); // a switched-off code, even at level 1
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).Code, 11);
}

TEST_F(Recording, CallersLevelReplacesCataloguesLevel) {
  AddError(rt, "G33", 11, {}, nullptr, 3);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).Level, 3);
}

TEST_F(Recording, SiblingDisablesDateOfDeclarationCode) {
  rt.SiblingPresent = true;
  AddError(rt, "G33", 335);
  EXPECT_EQ(Count(), 0);
  rt.SiblingPresent = false;
  AddError(rt, "G33", 335);
  EXPECT_EQ(Count(), 1);
}

TEST_F(Recording, GoodsOfAListAreLabelledByTheirPlaceInIt) {
  rt.CheckState.GoodsAsList = true;
  rt.CheckState.GoodsLabel = "lbl";
  rt.CheckState.GoodsNo = 3;
  AddError(rt, "G33", 10, {}, nullptr, 0, {}, true);
  rt.CheckState.GoodsLabel = "";
  AddError(rt, "G33", 10, {}, nullptr, 0, {}, true);
  rt.CheckState.GoodsNo = 1;
  AddError(rt, "G33", 10, {}, nullptr, 0, {}, true);
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(Entry(0).GoodsLabel, W(u8"Товар списка №2, lbl"));
  EXPECT_EQ(Entry(1).GoodsLabel, W(u8"Товар списка №2"));
  EXPECT_EQ(Entry(2).GoodsLabel, "");
  EXPECT_EQ(rt.CheckState.GoodsLabel, "");
  rt.CheckState.GoodsLabel = "kept";
  rt.CheckState.GoodsNo = 5;
  AddError(rt, "G33", 14);  // dropped: the label is back all the same
  EXPECT_EQ(rt.CheckState.GoodsLabel, "kept");
  doc.KindCode = "DS1";
  AddError(rt, "G33", 10, {}, nullptr, 0, {}, true);
  EXPECT_EQ(Entry(3).GoodsLabel, "kept");
}

// Every path on which a finding is dropped frees the link it was given; the
// program is built with AddressSanitizer, whose leak check fails the run.
TEST_F(Recording, LinksOfDroppedFindingsAreFreed) {
  auto link = [] { return std::make_unique<TOrder>(TOrder{"ACT", "m", "title"}); };
  AddError(rt, "G46", 14, {}, link());  // switched off
  rt.settings.ShwNote = false;
  AddError(rt, "G46", 12, {}, link());  // level filter
  rt.settings.ShwNote = true;
  AddError(rt, "G46", 11, {}, link());  // recorded
  AddError(rt, "G46", 11, {}, link());  // merged away
  AddError(rt, "G46", 10, {}, link());  // removes the earlier one with its link
  AddError(rt, "G46", kFreeTextCode, "t <a herf=X>Y</a>", link(), 0, {}, false);  // replaced link
  AddError(rt, "G46", kPlainTextCode, "zero level", link(), 0);                     // level 0
  rt.CheckState.CurrentDoc = nullptr;
  AddError(rt, "G46", 10, {}, link());  // no document under check
  rt.CheckState.CurrentDoc = &doc;
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Entry(0).Order->Code, "ACT");
  EXPECT_EQ(Entry(1).Order->Code, "X");
  EXPECT_TRUE(doc.Errors.FindDocError("DBRTOVAR.DBF", "G46", 0, 10, true));
  doc.Errors.ClearDocErrors();
}

// A box the table lacks reads as blank; the named reader hands it on as
// "NOT_FOUND", as it does without a document.
TEST_F(Recording, GetFieldValueWithAndWithoutDocument) {
  EXPECT_EQ(GetFieldValue(rt, "g33"), "8471300000");
  EXPECT_EQ(GetFieldValue(rt, "NOPE"), "");
  EXPECT_EQ(GetFieldValueOrNotFound(rt, "g33"), "8471300000");
  EXPECT_EQ(GetFieldValueOrNotFound(rt, "NOPE"), "NOT_FOUND");
  rt.CheckState.CurrentDoc = nullptr;
  EXPECT_EQ(GetFieldValue(rt, "G33"), "");
  EXPECT_EQ(GetFieldValueOrNotFound(rt, "G33"), "NOT_FOUND");
  EXPECT_FALSE(HasBox(rt, "G33"));
}

// A field the table under check lacks holds nothing: a finding on its value
// is not recorded, whichever rule makes one, and takes its object text with
// it; a finding that judges its row is recorded with the field path and the
// value emptied, quoting the field blank. Asked of the table's fields and the
// box id's form: the answer is the same whatever was read before, through
// any reader and in any letter case. A box that is no field (a box named by
// number, a whole box named by a word) keeps its findings with an empty
// field path.
TEST_F(Recording, FindingOnAFieldTheTableLacks) {
  enum class Read { Nothing, Value, RowValue, TableText, NotFoundReader, HasBox, BoxTest };
  struct Case {
    const char* box;
    int code;
    bool recorded;
    const char8_t* message;  // of a recorded finding
    const char* path;
  };
  const Case cases[] = {
      {"G97", 5, false, u8"", ""},
      {"g97", 1, false, u8"", ""},
      {"G97", 532, true, u8"Сведения о переработке (G97) не заполняются вне процедур переработки, значение \"\"", ""},
      {"g97", 332, true, u8"Предшествующие документы (G97) не указываются для товара", ""},
      {"31", 1, true, u8"Не заполнена 31", ""},
      {"DOC", 1, true, u8"Не заполнена DOC", ""},
      {"52_1", 1, true, u8"Не заполнена 52_1", ""},
  };
  for (const Case& c : cases) {
    for (const Read read : {Read::Nothing, Read::Value, Read::RowValue, Read::TableText, Read::NotFoundReader,
                            Read::HasBox, Read::BoxTest}) {
      SCOPED_TRACE(std::string(c.box) + " " + std::to_string(c.code) + " read " +
                   std::to_string(static_cast<int>(read)));
      // A table read anew each time: nothing is kept from another case.
      ASSERT_TRUE(table->OpenTable(WriteDbf(dir, "DBRTOVAR.DBF", std::u8string_view(kGoods)), false));
      ASSERT_TRUE(table->GoToRecord(1));
      switch (read) {
        case Read::Nothing:
          break;
        case Read::Value:
          GetFieldValue(rt, c.box);
          break;
        case Read::RowValue:
          GetRowFieldValue(*table, c.box);
          break;
        case Read::TableText:
          table->GetFieldText(c.box);
          break;
        case Read::NotFoundReader:
          GetFieldValueOrNotFound(rt, c.box);
          break;
        case Read::HasBox:
          HasBox(rt, c.box);
          break;
        case Read::BoxTest:
          CheckRequiredBoxes(rt, false, {c.box}, 1, 0, nullptr);
          break;
      }
      doc.Errors.ClearDocErrors();
      rt.CheckState.ObjectText = "x";
      AddError(rt, c.box, c.code);
      EXPECT_EQ(rt.CheckState.ObjectText, "");
      ASSERT_EQ(Count(), c.recorded ? 1 : 0);
      if (!c.recorded) continue;
      EXPECT_EQ(Entry(0).Message, W(c.message));
      EXPECT_EQ(Entry(0).FieldPath, c.path);
      EXPECT_EQ(Entry(0).FileName, "DBRTOVAR.DBF");
      EXPECT_EQ(Entry(0).RecordNo, 1);
      if (std::string_view(c.path).empty()) {
        EXPECT_EQ(Entry(0).FieldValue, "");
      }
    }
  }
  doc.Errors.ClearDocErrors();
  // The box tests take a lacking field as an empty box, answering or
  // reporting, and none of their findings on it stands.
  EXPECT_FALSE(CheckRequiredBoxes(rt, false, {"G96"}, 1, 0, nullptr));
  EXPECT_FALSE(CheckRequiredBoxes(rt, true, {"G96", "G33"}, 1, 0, nullptr));
  EXPECT_TRUE(CheckEmptyBoxes(rt, true, {"G96"}, 2, 0, nullptr, {}));
  EXPECT_FALSE(CheckNumericBoxes(rt, true, {"G96"}, TNumericMode::AnyNumber, 8));
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(table->GetFieldTextOrNotFound("G93"), "NOT_FOUND");
}

// Whether the document has a box is asked of the table's fields, never of
// the value: a value typed as "NOT_FOUND" is a value.
TEST_F(Recording, HasBoxAsksTheTablesFields) {
  auto typed = std::make_unique<TDBFFile>(rt);
  ASSERT_TRUE(typed->OpenTable(
      WriteDbf(dir, "DBR.DBF", std::u8string_view(u8"field AEONUM C 20\nfield G141 C 12\nrow NOT_FOUND | not_found\n")),
      false));
  ASSERT_TRUE(typed->GoToRecord(1));
  rt.CheckState.CurrentTable = typed.get();
  EXPECT_TRUE(HasBox(rt, "AEONUM"));
  EXPECT_TRUE(HasBox(rt, "g141"));
  EXPECT_FALSE(HasBox(rt, "G140"));
  EXPECT_EQ(GetFieldValue(rt, "G141"), "NOT_FOUND");
  EXPECT_TRUE(CheckRequiredBoxes(rt, false, {"AEONUM", "G141"}, 1, 0, nullptr));
  AddError(rt, "AEONUM", 5);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Entry(0).FieldPath, "AEONUM");
  EXPECT_EQ(Entry(0).FieldValue, "NOT_FOUND");
}

// The view of a box's value answers as the table reads it (upper case, a
// number in its rounded form, the code page's letters), with its copy and
// with the callers that read it: the box tests and the %F of a message.
TEST_F(Recording, FieldValueViewReadsAsTheTable) {
  struct Case {
    const char* box;
    bool numeric;
  };
  for (const int record : {1, 2}) {
    ASSERT_TRUE(table->GoToRecord(record));
    for (const Case& c : {Case{"G33", false}, Case{"g36", false}, Case{"G45", true}, Case{"G46", true},
                          Case{"XYZ", false}, Case{"NOPE", false}}) {
      const std::string asRead = table->GetFieldText(c.box, true);
      std::string room;
      bool numeric = !c.numeric;
      EXPECT_EQ(GetFieldValueView(rt, c.box, room, &numeric), asRead) << c.box << record;
      EXPECT_EQ(numeric, c.numeric) << c.box;
      EXPECT_EQ(GetFieldValue(rt, c.box), asRead) << c.box << record;
    }
  }
  EXPECT_EQ(GetFieldValue(rt, "XYZ"), "B");
  // The box tests: G45 is 0 on the second record, G46 holds 5; XYZ a lower-case letter.
  EXPECT_FALSE(CheckRequiredBoxes(rt, true, {"G45", "G46", "XYZ", "NOPE"}, 1, 0, nullptr));
  EXPECT_FALSE(CheckEmptyBoxes(rt, true, {"G45", "XYZ"}, 2, 0, nullptr, {}));
  AddError(rt, "G36", 5);
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(Entry(0).FieldPath, "G45");
  EXPECT_EQ(Entry(1).FieldPath, "XYZ");
  EXPECT_EQ(Entry(2).Message, W(u8"Графа основная графа 36, значение ОО, справочник , документ ДТ"));
  rt.CheckState.CurrentDoc = nullptr;
  std::string room;
  EXPECT_EQ(GetFieldValueView(rt, "G33", room), "");
}

// The box value of any table's current record reads as GetFieldValue reads
// the table under check: in capitals, a number in its rounded form; a field
// the table lacks, or a table without a current record, gives the caller's
// answer: blank, or "NOT_FOUND" where the caller asks for it.
TEST_F(Recording, RowFieldValueReadsAsTheBoxValue) {
  auto rows = std::make_unique<TDBFFile>(rt);
  ASSERT_TRUE(rows->OpenTable(WriteDbf(dir, "DBRDINFO.DBF", std::u8string_view(u8R"(
field G32 N 3
field TYP_NGR C 2
field TEXT2 C 10
field G42CURR C 3
row 1 | g1 | принято | usd
row 2 | G1 | ПРИНЯТО | USD
)")),
                              false));
  for (const int record : {1, 2}) {
    ASSERT_TRUE(rows->GoToRecord(record));
    rt.CheckState.CurrentTable = rows.get();
    for (const char* box : {"G32", "typ_ngr", "TEXT2", "G42CURR"}) {
      const std::string boxValue = GetFieldValue(rt, box);
      std::string room;
      EXPECT_EQ(GetRowFieldValue(*rows, box), boxValue) << box << record;
      EXPECT_EQ(GetRowFieldValueView(*rows, box, room), boxValue) << box << record;
      EXPECT_EQ(GetRowFieldValueView(*rows, rows->FindFieldRec(box), room, ""), boxValue) << box << record;
    }
    // Read while another table is under check.
    rt.CheckState.CurrentTable = table.get();
    EXPECT_EQ(GetRowFieldValue(*rows, "TYP_NGR"), "G1") << record;
    EXPECT_EQ(GetRowFieldValue(*rows, "TEXT2"), W(u8"ПРИНЯТО")) << record;
  }
  std::string room;
  EXPECT_EQ(GetRowFieldValue(*rows, "G44SFCNTRY"), "");
  EXPECT_EQ(GetRowFieldValue(*rows, "G44SFCNTRY", kFieldNotFound), "NOT_FOUND");
  EXPECT_EQ(GetRowFieldValueView(*rows, nullptr, room, ""), "");
  // A plain code in capitals is read over the record, without a copy.
  ASSERT_TRUE(rows->GoToRecord(2));
  const std::string_view view = GetRowFieldValueView(*rows, "G42CURR", room);
  EXPECT_EQ(view, "USD");
  EXPECT_NE(view.data(), room.data());
  EXPECT_TRUE(room.empty());
  rows->GoToRecord(0);
  EXPECT_EQ(GetRowFieldValue(*rows, "G42CURR"), "");
  EXPECT_EQ(GetRowFieldValue(*rows, "G42CURR", kFieldNotFound), "NOT_FOUND");
}

// ---- documents held as a model ---------------------------------------------------------

namespace {

struct ModelRecording : ::testing::Test {
  TempDir dir;
  TRuntime rt;
  TCheckDoc doc;

  void SetUp() override {
    dir.Write("Parvek/Errors.Chk", W(u8"[ErrText]\r\n1=Не заполнена %S (%F)\r\n2=%S: ошибка\r\n"));
    rt.ParvekDir = dir.File("Parvek/");
    ReadUserErrorTexts(rt);
    dir.Write("zorvel.dcf", W(u8"[GTD.HEADER]\r\nDocFileExt=GTD\r\nDocFileLabel=VRNGTD01\r\nShortName=ДТ\r\n"
                              u8"Prefix=VORNGTD\r\n"
                              u8"[GTD.Fields]\r\nG441=C(5)|!код документа SEQ=3|x\r\n"
                              u8"G33=C(10)|код товара PATTERN=\\d+ NAMESPACE=x\r\n"));
    rt.DocKinds.ReadDcfFile(dir.File("zorvel.dcf"));
    doc.Model = MakeOwned<TDocument>(rt, "GTD");
    ASSERT_TRUE(doc.Model->LoadFromXml(
        "<?xml version='1.0' encoding='UTF-8'?>\n<VORNGTD USER=\"U\"><G542>2021-03-05</G542>"
        "<Tovar><G33>8471300000</G33><G44><G441>01011</G441></G44><G44><G441>02011</G441></G44></Tovar>"
        "</VORNGTD>",
        "doc.xml", false, true));
    rt.CheckState.StartDocument(&doc);
  }
};

}  // namespace

TEST_F(ModelRecording, PlaceValueAndLabelFromTheModel) {
  TDataBlock* tovar = doc.Model->FindBlock(doc.Model->Root(), "TOVAR", 1);
  ASSERT_NE(tovar, nullptr);
  doc.Model->SelectBlock(tovar, "G44", 2);
  AddError(rt, "G441", 1);
  AddError(rt, "G33", 2);
  ASSERT_EQ(doc.Errors.DocErrorCount(), 2);
  const TDocError& e = doc.Errors.DocError(0);
  EXPECT_EQ(e.FileName, "");
  EXPECT_EQ(e.FieldPath, "TOVAR\\1\\G44\\2\\G441");
  EXPECT_EQ(e.RecordNo, 2);
  EXPECT_EQ(e.FieldValue, "02011");
  EXPECT_EQ(e.Message, W(u8"Не заполнена код документа (02011)"));
  EXPECT_EQ(doc.Errors.DocError(1).Message, W(u8"Код товара: ошибка"));
  EXPECT_EQ(GetCheckedDocLabel(rt), W(u8"ДТ"));
}

TEST_F(ModelRecording, PathWithOccurrenceAndUnknownField) {
  doc.Model->SetCurrentBlock(doc.Model->Root());
  AddError(rt, "TOVAR\\G44=2\\G441", 1);
  AddError(rt, "NOPE", 1);
  ASSERT_EQ(doc.Errors.DocErrorCount(), 2);
  EXPECT_EQ(doc.Errors.DocError(0).FieldPath, "TOVAR\\G44\\2\\G441");
  EXPECT_EQ(doc.Errors.DocError(0).FieldValue, "02011");
  EXPECT_EQ(doc.Errors.DocError(1).Message, W(u8"Не заполнена NOPE ()"));
  EXPECT_EQ(GetFieldValue(rt, "G542"), "2021-03-05");  // no date type in the description
}

// The view of a model's value answers as the model reads it, with its copy
// and with the box tests, which record their findings at the model's place.
TEST_F(ModelRecording, FieldValueViewReadsAsTheModel) {
  TDataBlock* tovar = doc.Model->FindBlock(doc.Model->Root(), "TOVAR", 1);
  ASSERT_NE(tovar, nullptr);
  doc.Model->SelectBlock(tovar, "G44", 2);
  for (const char* path : {"G441", "G33", "NOPE", "G542"}) {
    const std::string asRead = doc.Model->GetValueByPath(path, true);
    std::string room;
    bool numeric = true;
    EXPECT_EQ(GetFieldValueView(rt, path, room, &numeric), asRead) << path;
    EXPECT_FALSE(numeric) << path;
    EXPECT_EQ(GetFieldValue(rt, path), asRead) << path;
  }
  EXPECT_TRUE(CheckRequiredBoxes(rt, true, {"G441"}, 1, 0, nullptr));
  EXPECT_FALSE(CheckEmptyBoxes(rt, true, {"G441"}, 2, 0, nullptr, {}));
  ASSERT_EQ(doc.Errors.DocErrorCount(), 1);
  EXPECT_EQ(doc.Errors.DocError(0).FieldPath, "TOVAR\\1\\G44\\2\\G441");
  EXPECT_EQ(doc.Errors.DocError(0).FieldValue, "02011");
}

// Whether a model has a box is whether its path leads to a field of the
// document's structure: the block's own, or its parent's.
TEST_F(ModelRecording, HasBoxWhereThePathLeadsToAField) {
  TDataBlock* tovar = doc.Model->FindBlock(doc.Model->Root(), "TOVAR", 1);
  ASSERT_NE(tovar, nullptr);
  doc.Model->SelectBlock(tovar, "G44", 2);
  EXPECT_TRUE(HasBox(rt, "G441"));
  EXPECT_TRUE(HasBox(rt, "g33"));
  EXPECT_FALSE(HasBox(rt, "NOPE"));
  doc.Model->SetCurrentBlock(doc.Model->Root());
  EXPECT_TRUE(HasBox(rt, "TOVAR\\G44=2\\G441"));
  EXPECT_FALSE(HasBox(rt, "TOVAR\\G45\\G441"));
  EXPECT_FALSE(HasBox(rt, "TOVAR\\G44\\NOPE"));
  EXPECT_EQ(doc.Model->CurrentBlock(), doc.Model->Root());
}

TEST_F(Recording, EditedLabelsTakeEffectAtOnce) {
  AddError(rt, "G46", 1, {}, nullptr, 0, {}, true);
  dir.Write("Parvek/Fields.Chk", W(u8"[DBRTOVAR.DBF]\r\nG46=графа 46 \"Код страны происхождения\"\r\n"));
  AddError(rt, "G46", 1, {}, nullptr, 0, {}, true);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Entry(0).Message, W(u8"Не заполнена G46"));
  EXPECT_EQ(Entry(1).Message, W(u8"Не заполнена графа 46 \"Код страны происхождения\""));
}

// The labels file is held open between questions; every way of changing it
// is seen by the very next finding.
TEST_F(Recording, LabelsFileReplacedRemovedOrCreatedIsSeenAtOnce) {
  const std::string labels = dir.File("Parvek/Fields.Chk");
  const std::string g46 = W(u8"[DBRTOVAR.DBF]\r\nG46=графа 46\r\n");
  struct Case {
    const char* edit;
    const char8_t* message;
  };
  const Case cases[] = {
      {"replace", u8"Не заполнена графа 46"},   // written to a new file renamed over it
      {"remove", u8"Не заполнена G46"},         // no file: no labels
      {"create", u8"Не заполнена графа 46"},    // a file where there was none
      {"rewrite", u8"Не заполнена G46"},        // rewritten in place without the label
  };
  AddError(rt, "G46", 1, {}, nullptr, 0, {}, true);  // the file is read and held
  for (const Case& c : cases) {
    const std::string edit = c.edit;
    if (edit == "replace" || edit == "create") {
      ASSERT_TRUE(WriteFileAtomic(labels, g46));
    }
    if (edit == "remove") {
      ASSERT_TRUE(DeleteOneFile(labels));
    }
    if (edit == "rewrite") dir.Write("Parvek/Fields.Chk", W(kLabels));
    const int before = Count();
    AddError(rt, "G46", 1, {}, nullptr, 0, {}, true);
    ASSERT_EQ(Count(), before + 1) << edit;
    EXPECT_EQ(Entry(before).Message, W(c.message)) << edit;
  }
}

// Keys and sections are matched trimmed and without regard to case, Cyrillic
// letters included; a box without a label is named by its id.
TEST_F(Recording, LabelKeysTrimmedInAnyCaseAndMissingOnesNamedById) {
  dir.Write("Parvek/Fields.Chk",
            W(u8"[ dbrtovar.dbf ]\r\n  g46  = графа 46\r\nг1=графа один\r\n[Gtd.DbrTovar.Dbf]\r\n g45 =графа 45 вида\r\n"));
  AddError(rt, "G46", 1);
  AddError(rt, "G45", 1);
  AddError(rt, "Г1"_w, 332);  // a field the table lacks: a finding on its row
  AddError(rt, "XYZ", 1);
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Entry(0).Message, W(u8"Не заполнена графа 46"));
  EXPECT_EQ(Entry(1).Message, W(u8"Не заполнена графа 45 вида"));
  EXPECT_EQ(Entry(2).Message, W(u8"Предшествующие документы (графа один) не указываются для товара"));
  EXPECT_EQ(Entry(3).Message, W(u8"Не заполнена XYZ"));
}

// The labels are those of the settings folder in use when the finding is made.
TEST_F(Recording, LabelsFollowTheSettingsFolder) {
  dir.Write("other/Fields.Chk", W(u8"[DBRTOVAR.DBF]\r\nG33=графа 33 другого каталога\r\n"));
  AddError(rt, "G33", 1, {}, nullptr, 0, {}, true);
  rt.ParvekDir = dir.File("other/");
  AddError(rt, "G33", 1, {}, nullptr, 0, {}, true);
  rt.ParvekDir = dir.File("Parvek/");
  AddError(rt, "G33", 1, {}, nullptr, 0, {}, true);
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(Entry(0).Message, W(u8"Не заполнена графа 33 \"Код товара\""));
  EXPECT_EQ(Entry(1).Message, W(u8"Не заполнена графа 33 другого каталога"));
  EXPECT_EQ(Entry(2).Message, W(u8"Не заполнена графа 33 \"Код товара\""));
}

// The placeholders are filled in turn in the text as it stands: a label that
// holds a placeholder has it filled by the ones after it, and a date not
// asked for by the template stays for the next finding.
TEST_F(Recording, PlaceholdersBroughtByALabelAreFilledAndUnaskedDateStays) {
  dir.Write("Parvek/Fields.Chk", W(u8"[DBRTOVAR.DBF]\r\nG33=графа 33 (%F, %D)\r\nG36=графа 36\r\n"));
  rt.CheckState.DateText = "01.02.2024";
  rt.CheckState.ObjectText = "unused";
  AddError(rt, "G36", 1, {}, nullptr, 0, {}, true);
  EXPECT_EQ(rt.CheckState.DateText, "01.02.2024");
  EXPECT_EQ(rt.CheckState.ObjectText, "");
  AddError(rt, "G33", 1, {}, nullptr, 0, {}, true);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Entry(0).Message, W(u8"Не заполнена графа 36"));
  EXPECT_EQ(Entry(1).Message, W(u8"Не заполнена графа 33 (8471300000, 01.02.2024)"));
  EXPECT_EQ(rt.CheckState.DateText, "");
}

// The placeholders are filled in their order (%S, %F, %R, %DOC, %MAINDOC, %D,
// %USD, %EUR, %NMET, %NTOV, %TXT1..%TXT9, %TXT), each at its first place in
// the text as it stands after the ones before it: a value that holds a "%"
// or that joins a "%" before it into a placeholder has that placeholder
// filled by a later step. The messages below are those the filling gave
// when every step searched the whole text again.
TEST_F(Recording, TemplatesFilledStepByStepAsTheTextStands) {
  struct Case {
    const char8_t* errorTemplate;
    const char* label;       // Fields.Chk label of G33
    const char* refName;     // %R
    const char* dateText;    // %D
    const char* objectText;  // %TXT
    const char8_t* message;
  };
  const Case cases[] = {
      {u8"%S %F %R %DOC%MAINDOC %D %USD %EUR %NMET %NTOV [%TXT]", "box", "REF", "01.02.2024", "A|B",
       u8"Box 8471300000 REF ДТ 01.02.2024 90.5 99.1 2(1) 7 [A|B]"},
      // Repeated placeholders: only the first of each is filled; a second
      // %DOC is met by %D, %TXT fills every one left.
      {u8"%S %S %DOC %DOC %F %F", "box", "", "D1", "", u8"Box %S ДТ D1OC 8471300000 %F"},
      {u8"%TXT %TXT1 %txt %TXT2", "box", "", "", "p|q", u8"p|q p p|q q"},
      // Nothing to fill, a lone "%" and a "%" at the end.
      {u8"100% done, 50%", "box", "", "", "", u8"100% done, 50%"},
      {u8"%X %s%", "box", "", "", "", u8"%X box%"},
      // Lower-case letters count, except in %USD.
      {u8"%usd %Usd %USD %eur", "box", "", "", "", u8"%usd %Usd 90.5 99.1"},
      // Values holding placeholders of later steps have them filled ...
      {u8"[%S] [%R]", "a %F %D b", "r %TXT1 %EUR", "DD", "t1|t2",
       u8"[a 8471300000 DD b] [r t1 99.1]"},
      // ... those of earlier steps stay.
      {u8"[%R] [%D]", "box", "%S", "%F %R", "", u8"[%S] [%F %R]"},
      // A "%" before a placeholder joins the value put after it, an empty
      // value the text after it.
      {u8"%%S", "doc label", "", "", "", u8"ДТ label"},
      {u8"x%%S", "Dz", "", "DATE", "", u8"xDATEz"},
      {u8"%%RDOC|%%R", "box", "", "", "", u8"ДТ|%%R"},
      {u8"%R%EUR", "box", "x%E", "", "", u8"x%E99.1"},
      // A text of many "%".
      {u8"%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%S", "Dz", "", "DATE", "", u8"%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%DATEz"},
      // Parts of the object text that hold placeholders of later parts.
      {u8"%TXT2 %TXT3 %TXT", "box", "", "", "a|%TXT3|c", u8"c a|%TXT3|c3 a|%TXT3|c"},
      {u8"%TXT1%TXT2", "box", "", "", "%T|XT2", u8"%T|XT22"},
      {u8"%TXT10 %TXT", "box", "", "", "o%TXT", u8"oo%TXT0 o%TXT"},
  };
  rt.CheckState.GoodsNo = 7;
  rt.CheckState.MethodNo = 2;
  rt.CheckState.MethodSubNo = 1;
  rt.CheckState.UsdText = "90.5";
  rt.CheckState.EurText = "99.1";
  int i = 0;
  for (const Case& c : cases) {
    dir.Write("Parvek/Fields.Chk", std::string("[DBRTOVAR.DBF]\r\nG33=") + c.label + "\r\n");
    rt.CheckState.RefInfo.Reset(c.refName);
    rt.CheckState.DateText = c.dateText;
    rt.CheckState.ObjectText = c.objectText;
    EXPECT_EQ(ExpandErrorTemplate(rt, W(c.errorTemplate), "DBRTOVAR.DBF", "G33"), W(c.message)) << i;
    EXPECT_EQ(rt.CheckState.ObjectText, "") << i;
    ++i;
  }
}

// The entry's texts: the message trimmed after its placeholders are filled
// (those of a caller's own text too), the required value as the caller gave
// it even when the caller's text is the object text the filling clears.
TEST_F(Recording, EntryTextsTrimmedAndRequiredValueKept) {
  AddError(rt, "G33", kPlainTextCode, "  %S: %F \t", nullptr, 1);
  rt.CheckState.ObjectText = "A|B|C";
  AddError(rt, "G36", 3, rt.CheckState.ObjectText);
  rt.CheckState.ObjectText = "long object text over sixteen bytes|2";
  AddError(rt, "G45", 3, rt.CheckState.ObjectText);
  AddError(rt, "G46", kPlainTextCode, " \t ", nullptr, 1);
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Entry(0).Message, W(u8"графа 33 \"Код товара\": 8471300000"));  // "%S" opens no text
  EXPECT_EQ(Entry(0).RequiredValue, "");
  EXPECT_EQ(Entry(1).Message, W(u8"Часть: B, целиком: A|B|C, снова: A|B|C"));
  EXPECT_EQ(Entry(1).RequiredValue, "A|B|C");
  EXPECT_EQ(Entry(2).RequiredValue, "long object text over sixteen bytes|2");
  EXPECT_EQ(Entry(3).Message, "");
  EXPECT_EQ(rt.CheckState.ObjectText, "");
}

// A placeholder's letters are met in either case exactly where the case
// table folds the character into them: every byte after a "%", first letter
// or later, against the case table itself.
TEST_F(Recording, PlaceholderLettersOfEveryByteAsTheCaseTableFoldsThem) {
  dir.Write("Parvek/Fields.Chk", "[DBRTOVAR.DBF]\r\nG33=box\r\n");
  rt.CheckState.RefInfo.Reset("REF");
  rt.CheckState.GoodsNo = 7;
  rt.CheckState.UsdText = "90.5";
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char up = UpCaseChar(c);
    rt.CheckState.DateText = "DD";
    const std::string one = std::string("[%") + c + "]";
    std::string expected = one;
    if (up == 'S') expected = "[box]";
    if (up == 'F') expected = "[8471300000]";
    if (up == 'R') expected = "[REF]";
    if (up == 'D') expected = "[DD]";
    EXPECT_EQ(ExpandErrorTemplate(rt, one, "DBRTOVAR.DBF", "G33"), expected) << b;
    const std::string later = std::string("[%NTO") + c + "]";
    EXPECT_EQ(ExpandErrorTemplate(rt, later, "DBRTOVAR.DBF", "G33"), up == 'V' ? "[7]" : later) << b;
    const std::string exact = std::string("[%US") + c + "]";
    EXPECT_EQ(ExpandErrorTemplate(rt, exact, "DBRTOVAR.DBF", "G33"), c == 'D' ? "[90.5]" : exact) << b;
    // A part of the object text by its digit, else the whole before the byte.
    rt.CheckState.ObjectText = "p1|p2|p3|p4|p5|p6|p7|p8|p9";
    const std::string part = std::string("[%TXT") + c + "]";
    const std::string whole = std::string("[") + rt.CheckState.ObjectText + c + "]";
    EXPECT_EQ(ExpandErrorTemplate(rt, part, "DBRTOVAR.DBF", "G33"),
              up >= '1' && up <= '9' ? std::string("[p") + up + "]" : whole)
        << b;
  }
}

// The entry's message and box value are those the filling and a reading of
// the box give on their own, whether the template reads the box ("%F") or
// not, for boxes of the table in any case, numbers formed in room, boxes
// named by a path and boxes that are no field of the table.
TEST_F(Recording, EntryValueAndMessageAsFilledAndReadOnTheirOwn) {
  struct Case {
    const char* box;
    int code;
    int record;
  };
  const Case cases[] = {
      {"G33", 5, 1}, {"g33", 5, 2},  {"G45", 5, 1},          {"G45", 1, 2},   {"XYZ", 5, 2},
      {"G37", 2, 1}, {"31", 5, 1},   {"DBRTOVAR\\G33", 5, 1}, {"a/G46", 5, 2}, {"G46", 9, 1},
  };
  int i = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(table->GoToRecord(c.record));
    AddError(rt, c.box, c.code, {}, nullptr, 0, {}, true);
    ASSERT_EQ(Count(), i + 1);
    const TErrorsStringList& cat = rt.ErrorStrings;
    const std::string& errorTemplate = cat.Templates[static_cast<std::size_t>(cat.IndexOfCode(c.code))];
    std::string box = c.box;
    box = AnsiUpperCase(box.substr(box.find_last_of("\\/") == std::string::npos ? 0 : box.find_last_of("\\/") + 1));
    EXPECT_EQ(Entry(i).Message, Trim(ExpandErrorTemplate(rt, errorTemplate, "DBRTOVAR.DBF", box))) << i;
    const std::string value = GetFieldValue(rt, c.box);
    EXPECT_EQ(Entry(i).FieldValue, value == "NOT_FOUND" ? "" : value) << i;
    ++i;
  }
  EXPECT_EQ(Entry(2).FieldValue, "100.00");
  EXPECT_EQ(Entry(1).Message, W(u8"Графа графа 33 \"Код товара\", значение 8471490000, справочник , документ ДТ"));
}

// The file name of a place is the last part of the path of the table under
// check, upper case, as the tables change under the findings (a table read
// again from another file too).
TEST_F(Recording, PlaceFileNameFollowsTheTableUnderCheck) {
  dir.Write("sub/x", "");
  TDBFFile other(rt);
  ASSERT_TRUE(other.OpenTable(WriteDbf(dir, "sub/dbrdocs.dbf", std::u8string_view(kGoods)), false));
  ASSERT_TRUE(other.GoToRecord(2));
  const auto record = [&](TDBFFile* t) {
    rt.CheckState.CurrentTable = t;
    AddError(rt, "G33", 1, {}, nullptr, 0, {}, true);
    return Entry(Count() - 1).FileName;
  };
  EXPECT_EQ(record(table.get()), "DBRTOVAR.DBF");
  EXPECT_EQ(record(&other), "DBRDOCS.DBF");
  EXPECT_EQ(record(table.get()), "DBRTOVAR.DBF");
  ASSERT_TRUE(other.OpenTable(WriteDbf(dir, "Dbrkonos.dbf", std::u8string_view(kGoods)), false));
  ASSERT_TRUE(other.GoToRecord(1));
  EXPECT_EQ(record(&other), "DBRKONOS.DBF");
  EXPECT_EQ(Entry(Count() - 1).RecordNo, 1);
  EXPECT_EQ(record(&other), "DBRKONOS.DBF");
}

// Boxes not named by a letter G, D, L or K are never merged in the
// declaration kinds: documents of other kinds between them change nothing.
TEST_F(Recording, MergingByKindAsDocumentsOfKindsAlternate) {
  struct Case {
    const char* kind;
    int kept;  // of two findings at one place
  };
  const Case cases[] = {{"GTD", 2}, {"ABC", 1}, {" gtd ", 2}, {"KTS", 2}, {"", 1}, {"GTD", 2}, {"TD", 1}};
  int i = 0;
  for (const Case& c : cases) {
    TCheckDoc other;
    other.KindCode = c.kind;
    rt.CheckState.StartDocument(&other);
    rt.CheckState.CurrentTable = table.get();
    AddError(rt, "XYZ", 11);
    AddError(rt, "XYZ", 10);
    EXPECT_EQ(other.Errors.DocErrorCount(), c.kept) << i;
    ++i;
  }
}

// Levels and switches of the catalogue read as numbers whatever their text.
TEST_F(Recording, CatalogueLevelsAndSwitchesReadAsNumbers) {
  struct Case {
    const char* level;
    const char* enabled;
    int recorded;  // level; 0: not recorded
  };
  const Case cases[] = {{"2", "1", 2},  {"02", "", 2}, {" 2", "1", 1},  {"+3", "1", 3}, {"x", "1", 1},
                        {"", "1", 1},   {"300", "1", 255}, {"-1", "1", 1}, {"7", "1", 7}, {"3", "0", 0},
                        {"3", "00", 0}, {"3", " 0", 3}, {"3", "x", 3},  {"3", "-0", 0}};
  TErrorsStringList& cat = rt.ErrorStrings;
  const auto at = static_cast<std::size_t>(cat.IndexOfCode(10));
  int i = 0;
  for (const Case& c : cases) {
    cat.Levels.at(at) = c.level;
    cat.Enabled.at(at) = c.enabled;
    doc.Errors.ClearDocErrors();
    AddError(rt, "G33", 10);
    ASSERT_EQ(Count(), c.recorded == 0 ? 0 : 1) << i;
    if (c.recorded != 0) {
      EXPECT_EQ(Entry(0).Level, c.recorded) << i;
    }
    ++i;
  }
}

// The no-merge list answers for every box as the list stands, boxes asked in
// turn and again, in any case, the list changed between them.
TEST_F(Recording, NoMergeListAsBoxesComeInTurnAndTheListChanges) {
  struct Case {
    const char* box;
    const char* list;  // the list at the time
    int kept;          // of two findings at the box's place
  };
  const Case cases[] = {
      {"G33", "G33,G36", 2}, {"G45", "G33,G36", 1}, {"G33", "G33,G36", 2},  {"G45", "G33,G36", 1},
      {"G36", "G33,G36", 2}, {"g36", "G33,G36", 2}, {"G46", "G33,G36", 1},  {"G33", "G33,G36", 2},
      {"G45", "G33,G36,G45", 2}, {"G33", "G33,G36,G45", 2}, {"G45", "G36", 1}, {"G33", "G36", 1},
      {"G36", "G36", 2}, {"G46", "", 1}, {"G36", "", 1}, {"G46", "G46;G36", 2}, {"G36", "G46;G36", 2},
  };
  doc.KindCode = "ABC";
  int i = 0;
  for (const Case& c : cases) {
    rt.NoMergeBoxes = c.list;
    doc.Errors.ClearDocErrors();
    AddError(rt, c.box, 11);
    AddError(rt, c.box, 10);
    EXPECT_EQ(Count(), c.kept) << i;
    ++i;
  }
}
