// Values typed into the electronic view's editor, through CommitFieldEdit on
// kit-built tables: what a table cannot hold as typed is refused with a
// message naming the field and the reason, and leaves every table as it was;
// what it can hold reads back exactly from the saved file.
#include "core/dbf/fieldinput.h"

#include <gtest/gtest.h>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/run/docview.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

namespace {

// A declaration's header and goods tables in one code page ("codepage" and
// "language" lines of the kit builder); the header's text G31 holds text1
// (Windows-1251; the builder reads UTF-8).
struct TDeclaration {
  TempDir dir;
  TRuntime rt;
  std::string head, goods;
  TDeclaration(const std::string& settings, const std::string& text1) {
    head = WriteDbf(dir, "HEAD.DBF",
                    settings +
                        "field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G05 N 3\nfield G46 N 16 3\n"
                        "field G42 N 17 2\nfield G542 D\nfield G31 C 20\nfield G29 L\nfield G47 M\n"
                        "row 10000000 | 01.02.2024 | 0000001 | 1 | 0.000 | 0.00 | 03.04.2023 | " +
                        Win1251ToUtf8(text1) + " | T | 0000000001\n");
    goods = WriteDbf(dir, "GOODS.DBF",
                     settings +
                         "field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G32 N 3\nfield G33 C 10\n"
                         "row 10000000 | 01.02.2024 | 0000001 | 1 | 8471300000\n"
                         "row 10000000 | 01.02.2024 | 0000001 | 2 | 8517120000\n");
  }
  // The bytes of both files.
  std::string Files() const {
    std::string a, b;
    ReadWholeFile(head, a);
    ReadWholeFile(goods, b);
    return a + '\0' + b;
  }
};

// Every record's bytes of every table of the set.
std::string Records(TDBFBase& tables) {
  std::string out;
  for (const auto& t : tables.Tables())
    for (int r = 1; r <= t->RecordCount(); ++r)
      if (t->GoToRecord(r)) out.append(t->CurrentRecordBytes()).push_back('|');
  return out;
}

struct TTyped {
  const char* table;   // "HEAD.DBF" or "GOODS.DBF"
  const char* field;
  std::string typed;
  std::string readBack;  // after saving and opening again; "" with a reason: refused
  std::string reason;    // a part of the refusal
};

// Commits the typed value into record 1 of its table; a refusal must name
// the field and the reason and change no byte in memory or on disk; an
// accepted value is saved and read back from the file.
void Commit(TDeclaration& d, const TTyped& c) {
  SCOPED_TRACE(std::string(c.field) + " <- " + Win1251ToUtf8(c.typed));
  TDBFBase tables(d.rt);
  ASSERT_TRUE(tables.OpenTables(false, {d.head, d.goods}, "G32"));
  TDocBlock block;
  block.File = c.table;
  block.Objects.push_back({kObjField, 0, 0, 10, 10, c.field, "", ""});
  TBlockPlace place;
  place.RecordNo = 1;
  place.Block = &block;
  const std::string filesBefore = d.Files();
  // The view reads the values it shows before any edit (the code page guess
  // of a table without a language byte settles then).
  for (const auto& t : tables.Tables()) {
    t->GoToRecord(1);
    for (const TFieldRec& f : t->Fields()) t->GetFieldText(f);
  }
  const std::string recordsBefore = Records(tables);
  std::string refusal = "stale";
  const bool changed = CommitFieldEdit(tables, {&place, &block.Objects[0]}, c.typed, "G071+G072+G073", &refusal);
  if (!c.reason.empty()) {
    EXPECT_FALSE(changed);
    EXPECT_EQ(refusal.rfind(std::string("Поле "_w) + c.field + ": ", 0), 0u) << Win1251ToUtf8(refusal);
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << Win1251ToUtf8(refusal);
    EXPECT_EQ(Records(tables), recordsBefore);
    EXPECT_EQ(d.Files(), filesBefore);
    return;
  }
  EXPECT_TRUE(changed);
  EXPECT_EQ(refusal, "") << Win1251ToUtf8(refusal);
  ASSERT_TRUE(tables.SaveTables());
  TDBFFile again(d.rt);
  ASSERT_TRUE(again.OpenTable(d.dir.File(c.table), false));
  ASSERT_TRUE(again.GoToRecord(1));
  for (const TFieldRec& f : again.Fields()) again.GetFieldText(f);  // settles the guess as the view does
  EXPECT_EQ(again.GetFieldText(c.field, true), c.readBack);
}

}  // namespace

TEST(FieldInput, NumbersDatesAndTextsTheFieldCannotHoldAreRefused) {
  const std::vector<TTyped> cases = {
      // N 17.2: numbers only, with no digit after the point beyond two.
      {"HEAD.DBF", "G42", "1 234.56", "", "не число"_w},
      {"HEAD.DBF", "G42", "abc", "", "не число"_w},
      {"HEAD.DBF", "G42", "12,5", "", "не число"_w},
      {"HEAD.DBF", "G42", "1234.56", "1234.56", ""},
      {"HEAD.DBF", "G42", "12.345", "", "не помещается в поле N 17.2: в нем не больше 2 знаков после точки"_w},
      {"HEAD.DBF", "G42", "0.004", "", "не помещается в поле N 17.2: в нем не больше 2 знаков после точки"_w},
      {"HEAD.DBF", "G42", "-0.001", "", "не больше 2 знаков после точки"_w},
      {"HEAD.DBF", "G42", "12.3400", "12.34", ""},
      {"HEAD.DBF", "G42", "-5", "-5.00", ""},
      {"HEAD.DBF", "G42", "", "0.00", ""},
      // N 3: whole numbers of at most three places.
      {"GOODS.DBF", "G32", "1234", "", "не помещается в поле N 3"_w},
      {"GOODS.DBF", "G32", "12.5", "", "целые числа"_w},
      {"GOODS.DBF", "G32", "123", "123", ""},
      {"HEAD.DBF", "G05", "-12", "-12", ""},
      {"HEAD.DBF", "G05", "007", "7", ""},
      // N 16.3: a number wider than the field would lose its decimals.
      {"HEAD.DBF", "G46", "123456789012345.678", "", "не помещается в поле N 16.3"_w},
      {"HEAD.DBF", "G46", "123456789012.345", "123456789012.345", ""},
      // D: DD.MM.YYYY or DD.MM.YY of the calendar, as the view shows dates.
      {"HEAD.DBF", "G542", "1.2.2024", "", "не дата"_w},
      {"HEAD.DBF", "G542", "2024-02-01", "", "не дата"_w},
      {"HEAD.DBF", "G542", "1.02.2024", "", "не дата"_w},
      {"HEAD.DBF", "G542", "01/02/2024", "", "не дата"_w},
      {"HEAD.DBF", "G542", "31.02.2024", "", "нет в календаре"_w},
      {"HEAD.DBF", "G542", "29.02.2023", "", "нет в календаре"_w},
      {"HEAD.DBF", "G542", "29.02.2024", "29.02.2024", ""},
      {"HEAD.DBF", "G542", "01.02.24", "01.02.2024", ""},
      {"HEAD.DBF", "G542", "01.02.95", "01.02.1995", ""},
      {"HEAD.DBF", "G542", "", "", ""},
      // C: upper-cased, at most the field's width.
      {"HEAD.DBF", "G31", "abc", "ABC", ""},
      {"HEAD.DBF", "G31", std::string(21, 'x'), "", "длиннее поля C 20"_w},
      {"HEAD.DBF", "G31", "not_found", "", "NOT_FOUND"},
      // L and M: a logical letter; a memo's reference is not typed.
      {"HEAD.DBF", "G29", "f", "F", ""},
      {"HEAD.DBF", "G29", "Да"_w, "", "логическое поле"_w},
      {"HEAD.DBF", "G47", "2", "", "типа M"_w},
      // A key field goes into every table: refused in one, written in none.
      {"HEAD.DBF", "G072", "1.2.2024", "", "не дата"_w},
      {"HEAD.DBF", "G071", "10000001", "10000001", ""},
  };
  for (const TTyped& c : cases) {
    TDeclaration d("codepage 1251\nlanguage C9\n", "Текст"_w);
    Commit(d, c);
  }
}

// A character reads back as itself only where the table's code page has
// it: code page 866 has no «, » or —, and the conversion of Windows-1251
// texts keeps Ё as its Windows byte, which reads back as "и"; a value that
// would turn a table without a language byte to 866 would change every
// text of it.
TEST(FieldInput, CharactersTheTablesCodePageCannotHoldAreRefused) {
  struct TCase {
    const char* name;
    const char* settings;
    std::string text1;  // G31 before
    std::string typed;
    std::string readBack;
    std::string reason;
  };
  const std::string dos = "нет в кодировке DOS (866)"_w;
  const std::string turns = "читалась бы как таблица в кодировке DOS (866)"_w;
  const std::vector<TCase> cases = {
      {"1251", "codepage 1251\nlanguage C9\n", "Текст"_w, "«Ёлка» — №5"_w, "«ЁЛКА» — №5"_w, ""},
      {"866", "codepage 866\nlanguage 26\n", "Текст"_w, "«A»"_w, "", dos},
      {"866", "codepage 866\nlanguage 26\n", "Текст"_w, "Ёлка"_w, "", dos},
      {"866", "codepage 866\nlanguage 26\n", "Текст"_w, "A—B"_w, "", dos},
      {"866", "codepage 866\nlanguage 26\n", "Текст"_w, "±1"_w, "", dos},
      {"866", "codepage 866\nlanguage 26\n", "Текст"_w, "Елка №5"_w, "ЕЛКА №5"_w, ""},
      {"866 by guess", "codepage 866\n", "Текст"_w, "«A»"_w, "", dos},
      {"866 by guess", "codepage 866\n", "Текст"_w, "Елка"_w, "ЕЛКА"_w, ""},
      {"1251 by guess", "codepage 1251\n", "TEXT", "Ё"_w, "", turns},
      {"1251 by guess", "codepage 1251\n", "TEXT", "«A»"_w, "", turns},
      {"1251 by guess", "codepage 1251\n", "TEXT", "Ёлка"_w, "ЁЛКА"_w, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDeclaration d(c.settings, c.text1);
    Commit(d, {"HEAD.DBF", "G31", c.typed, c.readBack, c.reason});
  }
}

// Other callers of SetFieldText keep its forms: a number that is none is
// stored as 0, a date of another length as none.
TEST(FieldInput, SetFieldTextStillStoresWhatItIsGiven) {
  TDeclaration d("codepage 1251\n", "TEXT");
  TDBFFile t(d.rt);
  ASSERT_TRUE(t.OpenTable(d.head, false));
  ASSERT_TRUE(t.GoToRecord(1));
  t.SetFieldText("G42", "abc");
  EXPECT_EQ(t.GetFieldText("G42"), "0.00");
  t.SetFieldText("G542", "1.02.2024");
  EXPECT_EQ(t.GetFieldText("G542"), "");
  EXPECT_NE(FieldInputRefusal(t, *t.FindFieldRec("G42"), "abc"), "");
}
