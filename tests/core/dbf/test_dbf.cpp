#include "core/dbf/dbf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/resource.h>

#include <csignal>
#include <random>

#include "core/text/datetime.h"
#include "core/dbf/dbfkit.h"
#include "core/dbf/dbfview.h"
#include "core/dbf/dbfvalues.h"
#include "core/files/fileio.h"
#include "core/text/numdates.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

namespace {

const char* const kGoods = R"(
field G32 N 3
field G33 C 10
field G072 D
field PRICE N 8 2
row 1 | 8471300000 | 05.03.2021 | 12.50
row 1 | 8471490000 | 06.03.2021 | 3
row 2 | 8517120000 |            | 
)";

const std::vector<std::string>& Shown(TRuntime& rt) {
  return static_cast<THeadlessMessages&>(*rt.messages).Shown();
}

std::string Build(std::string_view description) {
  std::string bytes, error;
  EXPECT_TRUE(BuildDbfFromText(description, bytes, error)) << error;
  return bytes;
}

}  // namespace

TEST(DbfOpen, ReadsFieldsAndValues) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "TOVAR.DBF", kGoods), true));
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.FieldCount(), 4);
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_EQ(t.GetFieldType("g33"), 'C');
  EXPECT_EQ(t.GetFieldType("NOPE"), '?');
  EXPECT_EQ(t.GetFieldSize("PRICE", false), 8);
  EXPECT_EQ(t.GetFieldSize("PRICE", true), 2);
  EXPECT_EQ(t.GetFieldSize("NOPE", false), 0);
  EXPECT_EQ(t.GetFieldText("G33"), "8471300000");
  EXPECT_EQ(t.GetFieldText("G072"), "05.03.2021");
  EXPECT_EQ(t.GetFieldText("price"), "12.50");
  EXPECT_EQ(t.GetFieldText("G32"), "1");
  // A field the table lacks reads as blank; the named reader hands it on.
  EXPECT_EQ(t.GetFieldText("NOPE"), "");
  EXPECT_EQ(t.GetFieldTextOrNotFound("NOPE"), "NOT_FOUND");
  EXPECT_EQ(t.GetFieldTextOrNotFound("g33", true), "8471300000");
  ASSERT_TRUE(t.GoToRecord(2));
  EXPECT_EQ(t.GetFieldText("PRICE"), "3.00");
  // Blank values: a number reads as 0 with the field's decimals, a date and a text as empty.
  ASSERT_TRUE(t.GoToRecord(3));
  EXPECT_EQ(t.GetFieldText("PRICE"), "0.00");
  EXPECT_EQ(t.GetFieldText("G072"), "");
  ASSERT_TRUE(t.AppendRecord());
  EXPECT_EQ(t.GetFieldText("G33"), "");
  EXPECT_TRUE(Shown(rt).empty());
}

TEST(DbfOpen, GoToRecordOutOfRange) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", kGoods), false));
  ASSERT_TRUE(t.GoToRecord(2));
  EXPECT_FALSE(t.GoToRecord(0));
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_EQ(t.GetFieldText("G33"), "NOT_FOUND");
  EXPECT_FALSE(t.GoToRecord(4));
  EXPECT_TRUE(t.GoToRecord(3));
}

// The stored count is trusted when the size agrees; otherwise it is recounted
// from the size, with up to three extra bytes at the end. A header that counts
// more records than the file holds gets a line in the run log and on stderr
// naming the table and both counts; the table opens with the file's records.
TEST(DbfOpen, RecordCountFromSize) {
  struct Case {
    const char* settings;
    bool opens;
    int records;
    int headerCountNamed;  // the header's count in the log line; 0: no line
  } cases[] = {
      {"", true, 2, 0},                         // header + 2 x L + end mark
      {"tail", true, 2, 0},                     // no end mark
      {"count 7", true, 2, 7},                  // wrong count, one byte of tail
      {"count 0\ntail 1A 00 00", true, 2, 0},  // three bytes of tail
      {"count 9\ntail 1A 00", true, 2, 9},
      {"count 2\ntail 1A 00 00 00", false, 0, 0},  // recount: four bytes of tail
      {"count 1", true, 2, 0},
      {"count 3\ntail", true, 2, 3},           // cut at the end of record 2, no end mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    TempDir dir;
    TRuntime rt;
    ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
    TDBFFile t(rt);
    const std::string description = std::string(c.settings) +
                                    "\nfield A C 10\nrow one\nrow two\n";
    const std::string path = WriteDbf(dir, "T.DBF", description);
    ::testing::internal::CaptureStderr();
    const bool opened = t.OpenTable(path, false);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, c.opens);
    if (opened) {
      EXPECT_EQ(t.RecordCount(), c.records);
      ASSERT_TRUE(t.GoToRecord(2));
      EXPECT_EQ(t.GetFieldText("A"), "two");
    }
    std::string log;
    ReadWholeFile(dir.File("Dolmex.log"), log);
    if (c.headerCountNamed == 0) {
      EXPECT_EQ(log, "");
      EXPECT_EQ(said, "");
      continue;
    }
    const std::string line = "Таблица "_w + path + ": в заголовке записей "_w +
                             std::to_string(c.headerCountNamed) + ", в файле "_w + std::to_string(c.records);
    EXPECT_EQ(log, line + "\r\n");
    EXPECT_EQ(said, "ferian: " + Win1251ToUtf8(line) + "\n");
  }
}

TEST(DbfOpen, TailBeyondThreeBytesIsRefused) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  // Record length 11: four extra bytes and a wrong count do not add up.
  EXPECT_FALSE(t.OpenTable(
      WriteDbf(dir, "T.DBF", "count 5\ntail 1A 00 00 00\nfield A C 10\nrow one\nrow two\n"),
      true));
  EXPECT_EQ(t.LastOpenResult(), TDbfOpenResult::NotDbf);
  ASSERT_EQ(Shown(rt).size(), 1u);
  EXPECT_EQ(Shown(rt)[0], t.FileName() + " не DBF-Файл"_w);
  EXPECT_EQ(t.FieldCount(), 0);
  EXPECT_EQ(t.RecordCount(), 0);
}

TEST(DbfOpen, HeaderForms33And34) {
  for (const char* form : {"header 33", "header 34"}) {
    TempDir dir;
    TRuntime rt;
    TDBFFile t(rt);
    const std::string path =
        WriteDbf(dir, "T.DBF", std::string(form) + "\nfield A C 3\nfield B N 2\nrow abc | 7\n");
    ASSERT_TRUE(t.OpenTable(path, false)) << form;
    EXPECT_EQ(t.FieldCount(), 2);
    EXPECT_EQ(t.GetFieldText("A"), "abc");
    EXPECT_EQ(t.GetFieldText("B"), "7");
    // Saving keeps the header form.
    ASSERT_TRUE(t.SaveTable());
    TDBFFile again(rt);
    ASSERT_TRUE(again.OpenTable(path, false));
    EXPECT_EQ(again.HeaderLength(), t.HeaderLength());
    EXPECT_EQ(again.GetFieldText("A"), "abc");
  }
}

TEST(DbfOpen, DeletedRecordIsReadAndSavedBlank) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  const std::string path = WriteDbf(dir, "T.DBF", "field A C 5\nrow one\ndeleted two\nrow three\n");
  ASSERT_TRUE(t.OpenTable(path, false));
  ASSERT_EQ(t.RecordCount(), 3);
  ASSERT_TRUE(t.GoToRecord(2));
  EXPECT_EQ(t.GetFieldText("A"), "two");
  ASSERT_TRUE(t.SaveTable());
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes[t.HeaderLength() + 6], ' ');
  EXPECT_EQ(bytes.find('*'), std::string::npos);
}

TEST(DbfOpen, LongCharacterFieldReadsAs255) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  const std::string longText(300, 'x');
  const std::string path =
      WriteDbf(dir, "T.DBF", "field NOTE C 300\nfield B C 2\nrow " + longText + " | ok\n");
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 16]), 0x2C);
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 17]), 0x01);
  ASSERT_TRUE(t.OpenTable(path, false));
  EXPECT_EQ(t.GetFieldSize("NOTE", false), 300);
  EXPECT_EQ(t.GetFieldSize("NOTE", true), 0);
  EXPECT_EQ(t.GetFieldText("NOTE"), std::string(255, 'x'));
  EXPECT_EQ(t.GetFieldText("B"), "ok");
}

TEST(DbfOpen, MalformedTablesAreRefused) {
  struct Case {
    const char* name;
    std::string description;
    TDbfOpenResult result;
  } cases[] = {
      // The descriptors claim more bytes than a record has.
      {"fields beyond record", "recordlength 4\nfield A C 10\nrow x\n", TDbfOpenResult::NotDbf},
      {"record length 0", "recordlength 0\nfield A C 10\nrow x\n", TDbfOpenResult::NotDbf},
      // A header too short to hold the descriptors it implies.
      {"short header", "headerlength 40\nfield A C 10\nfield B C 10\nrow x | y\n",
       TDbfOpenResult::NotDbf},
      {"header beyond file", "headerlength 60000\nfield A C 1\n", TDbfOpenResult::NotDbf},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TRuntime rt;
    TDBFFile t(rt);
    EXPECT_FALSE(t.OpenTable(WriteDbf(dir, "T.DBF", c.description), false)) << c.name;
    EXPECT_EQ(t.LastOpenResult(), c.result) << c.name;
    EXPECT_EQ(t.GetFieldText("A"), "NOT_FOUND");
    EXPECT_FALSE(t.AppendRecord() && t.GetFieldTextOrNotFound("A") != "NOT_FOUND");
  }
}

TEST(DbfOpen, ShortAndMissingFiles) {
  TempDir dir;
  TRuntime rt;
  {
    TDBFFile t(rt);
    EXPECT_FALSE(t.OpenTable(dir.File("NONE.DBF"), true));
    EXPECT_EQ(t.LastOpenResult(), TDbfOpenResult::NotFound);
    EXPECT_EQ(t.FileName(), dir.File("NONE.DBF"));
  }
  {
    TDBFFile t(rt);
    EXPECT_FALSE(t.OpenTable(dir.Write("S.DBF", "\x03\x01"), true));
    EXPECT_EQ(t.LastOpenResult(), TDbfOpenResult::ReadError);
  }
  {
    // Every cut of a good table is either refused or read within bounds.
    const std::string good = Build(kGoods);
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
      TDBFFile t(rt);
      const bool opened = t.OpenTable(dir.Write("C.DBF", good.substr(0, cut)), false);
      if (opened) {
        for (int r = 1; r <= t.RecordCount(); ++r) {
          t.GoToRecord(r);
          for (const TFieldRec& f : t.Fields()) t.GetFieldText(f.Name);
        }
      }
    }
  }
  ASSERT_EQ(Shown(rt).size(), 2u);
  EXPECT_EQ(Shown(rt)[0], std::string("Файл "_w) + dir.File("NONE.DBF") + " не найден"_w);
  EXPECT_EQ(Shown(rt)[1], std::string("Ошибка чтения файла "_w) + dir.File("S.DBF"));
}

TEST(DbfCodePage, A866ValueSwitchesTheTable) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", u8R"(
codepage 866
field A C 20
row тут
row Компьютеры
row тут
)"),
                          false));
  // "тут" alone does not look like 866 (its bytes are in neither range).
  EXPECT_EQ(t.GetFieldText("A"), "вгв"_w);
  EXPECT_FALSE(t.IsDosCodePage());
  ASSERT_TRUE(t.GoToRecord(2));
  EXPECT_EQ(t.GetFieldText("A"), "Компьютеры"_w);
  EXPECT_TRUE(t.IsDosCodePage());
  EXPECT_EQ(t.GetFieldText("A", true), "КОМПЬЮТЕРЫ"_w);
  ASSERT_TRUE(t.GoToRecord(3));
  EXPECT_EQ(t.GetFieldText("A"), "тут"_w);
  // Writing goes back to 866.
  t.SetFieldText("A", "мир"_w);
  EXPECT_EQ(t.CurrentRecordBytes().substr(0, 3), AnsiToOemText("МИР"_w));
  EXPECT_EQ(t.GetFieldText("A"), "МИР"_w);
  // The clone keeps the code page.
  EXPECT_TRUE(t.CloneStructure()->IsDosCodePage());
}

TEST(DbfCodePage, OneByteOfEachRangeSwitches) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", u8"field A C 5\nrow \\x80А\nrow Б\n"), false));
  EXPECT_EQ(t.GetFieldText("A"), OemToAnsiText("\x80\xC0"));
  EXPECT_TRUE(t.IsDosCodePage());
  ASSERT_TRUE(t.GoToRecord(2));
  EXPECT_EQ(t.GetFieldText("A"), OemToAnsiText("Б"_w));
}

// A table without a byte of 0x80 or above needs no guess per value; a value
// written or copied into it later is guessed again like any read one.
TEST(DbfCodePage, PlainTableGuessesAgainAfterWriting) {
  TempDir dir;
  TRuntime rt;
  const std::string dos = AnsiToOemText("КОМПАС"_w);
  for (const bool copied : {false, true}) {
    TDBFFile t(rt);
    ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", "field A C 12\nfield B C 3\nrow x | y\nrow z | w\n"), false));
    EXPECT_EQ(t.GetFieldText("A"), "x");
    EXPECT_FALSE(t.IsDosCodePage());
    if (copied) {
      TDBFFile source(rt);
      ASSERT_TRUE(source.OpenTable(
          WriteDbf(dir, "S.DBF", u8"codepage 866\nfield A C 12\nfield B C 3\nrow Компас | y\n"), false));
      ASSERT_TRUE(t.CopyRecordFrom(source));
    } else {
      ASSERT_TRUE(t.GoToRecord(2));
      t.SetFieldText("A", dos);
    }
    EXPECT_FALSE(t.IsDosCodePage());
    EXPECT_EQ(t.GetFieldText("B"), copied ? "y" : "w");
    EXPECT_FALSE(t.IsDosCodePage());
    EXPECT_EQ(t.GetFieldText("a"), copied ? "Компас"_w : "КОМПАС"_w);
    EXPECT_TRUE(t.IsDosCodePage());
  }
}

// Fields read in turn, by names in any case, and by a name text that the
// caller changes in place: every read answers the name it is given.
TEST(DbfOpen, FieldsByNameInTurn) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "G.DBF", kGoods), false));
  std::string name = "G33";
  for (int r = 1; r <= 2; ++r) {
    ASSERT_TRUE(t.GoToRecord(r));
    EXPECT_EQ(t.GetFieldText("G32"), "1");
    EXPECT_EQ(t.GetFieldText("g33"), r == 1 ? "8471300000" : "8471490000");
    EXPECT_EQ(t.GetFieldText("G072"), r == 1 ? "05.03.2021" : "06.03.2021");
    name = "G33";
    EXPECT_EQ(t.GetFieldText(name), r == 1 ? "8471300000" : "8471490000");
    name[2] = '2';
    EXPECT_EQ(t.GetFieldText(name), "1");
    name[2] = '4';
    EXPECT_EQ(t.GetFieldText(name), "");
    EXPECT_EQ(t.GetFieldText(std::string_view(name).substr(0, 2)), "");
    EXPECT_EQ(t.GetFieldTextOrNotFound(name), "NOT_FOUND");
  }
}

// Field names found without regard to ASCII case, as a plain search of the
// fields finds them: names of one to eleven characters (stored in either
// case), with the characters next to the letters ("@", "[", "`", "{") that
// upper-casing keeps, asked in their own case, upper, lower and mixed case,
// and with one byte changed at each place, cut short or made longer (beyond
// sixteen bytes too); the first field of a name wins.
TEST(DbfOpen, FieldNamesAnswerAsAPlainSearch) {
  const std::vector<std::string> stored = {"A",       "ab",        "A_1",        "Z`{@",      "g33a",
                                           "G33B",    "B@[`{Z",     "PRICE_NO",    "abcdefgh9", "ABCDEFGH9X",
                                           "Z123456789a", "ZZ",     "A_1",        "x[y`z{",     "ABCDEFGH9Y"};
  std::string description;
  for (const std::string& name : stored) description += "field " + name + " C 4\n";
  description += "row";
  for (std::size_t i = 0; i < stored.size(); ++i) description += (i ? " | " : " ") + std::to_string(i);
  description += "\n";
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "N.DBF", description), false));
  ASSERT_EQ(t.FieldCount(), static_cast<int>(stored.size()));
  const auto upper = [](std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  };
  const auto plainSearch = [&](std::string_view name) -> const TFieldRec* {
    for (const TFieldRec& f : t.Fields())
      if (upper(f.Name) == upper(std::string(name))) return &f;
    return nullptr;
  };
  std::vector<std::string> asked;
  for (const std::string& name : stored) {
    std::string lower = name, mixed = name;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] >= 'A' && name[i] <= 'Z') lower[i] = static_cast<char>(name[i] - 'A' + 'a');
      if (i % 2 == 1) mixed[i] = lower[i];
    }
    for (const std::string& form : {name, upper(name), lower, mixed}) {
      asked.push_back(form);
      asked.push_back(form.substr(0, form.size() - 1));
      asked.push_back(form + "A");
      asked.push_back(form + std::string(17 - form.size(), 'A'));
      for (std::size_t i = 0; i < form.size(); ++i)
        for (const char other : {'a', 'B', '@', '`', '{', '[', '\x80', '\xE1'}) {
          std::string changed = form;
          changed[i] = other;
          asked.push_back(changed);
        }
    }
  }
  asked.push_back("");
  asked.push_back(std::string("A\0", 2));
  int found = 0;
  for (const std::string& name : asked) {
    const TFieldRec* expected = plainSearch(name);
    EXPECT_EQ(t.FindFieldRec(name), expected) << name;
    EXPECT_EQ(t.HasField(name), expected != nullptr) << name;
    found += expected != nullptr;
  }
  EXPECT_GT(found, 60);
  // Asked for by a reader, every name the table lacks takes a slot, in any
  // letter case (the slots grow for hundreds of them), and the answers stay
  // those of the search, asked again and never asked alike.
  for (const std::string& name : asked) EXPECT_EQ(t.FindFieldToRead(name), plainSearch(name)) << name;
  for (const std::string& name : asked) {
    EXPECT_EQ(t.FindFieldRec(name), plainSearch(name)) << name;
    EXPECT_EQ(t.FindFieldToRead(name), plainSearch(name)) << name;
    EXPECT_EQ(t.HasField(upper(name)), plainSearch(upper(name)) != nullptr) << name;
  }
  EXPECT_FALSE(t.HasField("NEVERASKED"));
  // The first of the two fields named A_1.
  EXPECT_EQ(t.FindFieldRec("a_1"), &t.Fields()[2]);
  EXPECT_EQ(t.GetFieldText("a_1"), "2");
  // A copy of the structure answers alike.
  const std::unique_ptr<TDBFFile> clone = t.CloneStructure();
  for (const std::string& name : asked) {
    const TFieldRec* own = t.FindFieldRec(name);
    const TFieldRec* cloned = clone->FindFieldRec(name);
    ASSERT_EQ(own == nullptr, cloned == nullptr) << name;
    if (own) {
      EXPECT_EQ(cloned - clone->Fields().data(), own - t.Fields().data()) << name;
    }
  }
}

// The crash report's last field follows every read, whatever the length of
// the name read before (names of the same length are copied over in place).
TEST(DbfTrace, LastFieldFollowsNamesOfEveryLength) {
  std::string description;
  const std::vector<std::string> names = {"A",    "BB",   "CCC",       "DDDD",      "EEEE",      "FFFFFFF",
                                          "GGGGGGG", "HHHHHHHH", "IIIIIIII", "JJJJJJJJJ", "K2345678901",
                                          "L2345678901", "M", "N2"};
  for (const std::string& name : names) description += "field " + name + " C 3\n";
  description += "field DT D\nrow";
  for (std::size_t i = 0; i < names.size(); ++i) description += (i ? " | " : " ") + std::to_string(i);
  description += " | 01.02.2003\n";
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "L.DBF", description), false));
  rt.CheckState.CurrentTable = &t;
  std::string room;
  std::uint32_t seed = 7;
  for (int read = 0; read < 400; ++read) {
    seed = seed * 1664525u + 1013904223u;
    const TFieldRec& field = t.Fields()[(seed >> 8) % t.Fields().size()];
    const bool upper = (seed >> 4) & 1;
    if ((seed >> 5) & 1) {
      EXPECT_EQ(GetFieldView(rt, t, field, upper, room), t.GetFieldText(field, upper));
    } else {
      t.GetFieldText(field, upper);
    }
    ASSERT_EQ(rt.CheckState.LastField, field.Name);
  }
  rt.CheckState.CurrentTable = nullptr;
}

TEST(DbfWrite, DatesNumbersAndPadding) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(
      t.OpenTable(WriteDbf(dir, "T.DBF", "field D D\nfield P N 8 2\nfield C C 4\nrow\n"), false));
  struct Case {
    const char* field;
    const char* value;
    const char* stored;
  } cases[] = {
      {"D", "01.02.89", "20890201"},   {"D", "01.02.90", "19900201"},
      {"D", "01.02.2020", "20200201"}, {"D", "1.02.2020", "        "},
      {"D", "", "        "},           {"P", "12.345", "12.35   "},
      {"P", "7", "7.00    "},          {"C", "abcdef", "ABCD"},
      {"C", " x ", "X   "},
  };
  for (const Case& c : cases) {
    t.SetFieldText(c.field, c.value);
    const TFieldRec* f = t.FindFieldRec(c.field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t.CurrentRecordBytes().substr(f->Offset, f->Length), c.stored) << c.value;
  }
  // NOT_FOUND and unknown fields change nothing.
  t.SetFieldText("C", "not_found");
  EXPECT_EQ(t.GetFieldText("C"), "X");
  t.SetFieldText("NOPE", "1");
  t.SetFieldText("D", "01.02.89");
  EXPECT_EQ(t.GetFieldText("D"), "01.02.2089");
}

// Values stored as they are: texts keep their case, numbers stand to the
// right, dates from either form; a value that does not fit stores nothing.
TEST(DbfWrite, ValuesKeepTheirForm) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(
      WriteDbf(dir, "T.DBF", "field D D\nfield P N 8 2\nfield C C 4\nfield L L\nrow 01.01.2020 | 1 | ab | T\n"),
      false));
  struct Case {
    const char* field;
    const char* value;
    bool stored;
    const char* bytes;
  } cases[] = {
      {"C", "abCd", true, "abCd"},        {"C", " x ", true, "x   "},          {"C", "abcde", false, "x   "},
      {"P", "12.345", true, "   12.35"},  {"P", "7", true, "    7.00"},        {"P", "-0.5", true, "   -0.50"},
      {"P", "123456.7", false, "   -0.50"}, {"P", "x", false, "   -0.50"},    {"P", "", true, "        "},
      {"D", "01.02.2020", true, "20200201"}, {"D", "20210304", true, "20210304"}, {"D", "1.2.2020", false, "20210304"},
      {"L", "t", true, "T"},              {"L", "N", true, "F"},               {"L", "", true, " "},
  };
  for (const Case& c : cases) {
    const TFieldRec* f = t.FindFieldRec(c.field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t.SetFieldValue(*f, c.value), c.stored) << c.field << " " << c.value;
    EXPECT_EQ(t.CurrentRecordBytes().substr(f->Offset, f->Length), c.bytes) << c.field << " " << c.value;
  }
  // Saved and read again.
  ASSERT_TRUE(t.SetFieldValue(*t.FindFieldRec("C"), "Mix"));
  ASSERT_TRUE(t.SaveTable());
  TDBFFile again(rt);
  ASSERT_TRUE(again.OpenTable(dir.File("T.DBF"), false));
  ASSERT_TRUE(again.GoToRecord(1));
  EXPECT_EQ(again.GetFieldText("C"), "Mix");
  EXPECT_EQ(again.GetFieldText("D"), "04.03.2021");
}

TEST(DbfKeys, KeyValueAndJoinedFields) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", R"(
field G071 C 8
field G072 D
field G073 C 10
field G32 N 3
row 10130010 | 05.03.2021 | 0001234 | 5
row 10130010 | 05.03.2021 | NOT_FOUND | 6
row 10130010 | 05.03.2021 | xnot_found | 7
)"),
                          false));
  EXPECT_EQ(t.GetKeyValue("G071+G072+G073"), "10130010/050321/0001234");
  EXPECT_EQ(t.GetKeyValue(" g071 ++ G072 +G073+"), "10130010/050321/0001234");
  EXPECT_EQ(t.GetKeyValue("G071+G072+G999"), "");
  EXPECT_EQ(t.GetJoinedFields(false, "G072+G071", ' '), "20210305 10130010");
  EXPECT_EQ(t.GetJoinedFields(true, "G072+G071", '|'), "|05.03.2021|10130010");
  EXPECT_EQ(t.GetJoinedFields(false, "G072+NOPE", ' '), "");
  // A value typed as "NOT_FOUND" is a value of the key like any other; only
  // a field the table lacks or a missing record empties it.
  ASSERT_TRUE(t.GoToRecord(2));
  EXPECT_EQ(t.GetKeyValue("G071+G072+G073"), "10130010/050321/NOT_FOUND");
  EXPECT_EQ(t.GetJoinedFields(false, "G073+G32", '|'), "|NOT_FOUND|6");
  ASSERT_TRUE(t.GoToRecord(3));
  EXPECT_EQ(t.GetKeyValue("G071+G073"), "10130010/XNOT_FOUND");
  EXPECT_EQ(t.GetJoinedFields(false, "G073", ' '), "XNOT_FOUND");
  EXPECT_FALSE(t.GoToRecord(0));
  EXPECT_EQ(t.GetKeyValue("G071+G072+G073"), "");
  EXPECT_EQ(t.GetJoinedFields(false, "G072+G071", ' '), "");
}

TEST(DbfGroups, GroupIndexFollowsGoodsNumbers) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt, "G32");
  ASSERT_TRUE(t.OpenTable(
      WriteDbf(dir, "T.DBF", "field G32 N 3\nrow 1\nrow 1\nrow 2\nrow 2\nrow 4\n"), false));
  EXPECT_TRUE(t.GroupIndexOn());
  const std::vector<std::pair<int, int>> expected = {{1, 2}, {3, 4}, {0, 0}, {5, 5}};
  EXPECT_EQ(t.GroupIndex(), expected);
  EXPECT_EQ(t.FirstRecordOfGroup(2), 3);
  EXPECT_EQ(t.LastRecordOfGroup(2), 4);
  EXPECT_EQ(t.FirstRecordOfGroup(9), 1);
  EXPECT_EQ(t.LastRecordOfGroup(9), 5);
  EXPECT_EQ(t.RecNo(), 1);

  TDBFFile outOfOrder(rt, "G32");
  ASSERT_TRUE(outOfOrder.OpenTable(
      WriteDbf(dir, "U.DBF", "field G32 N 3\nrow 1\nrow 2\nrow 1\nrow 3\n"), false));
  EXPECT_FALSE(outOfOrder.GroupIndexOn());
  EXPECT_EQ(outOfOrder.FirstRecordOfGroup(2), 1);
  EXPECT_EQ(outOfOrder.LastRecordOfGroup(2), 4);

  // A goods number far beyond any numbering switches the index off instead of growing it.
  TDBFFile huge(rt, "G32");
  ASSERT_TRUE(huge.OpenTable(
      WriteDbf(dir, "H.DBF", "field G32 N 10\nrow 1\nrow 2000000000\n"), false));
  EXPECT_FALSE(huge.GroupIndexOn());

  TDBFFile noField(rt, "G32");
  ASSERT_TRUE(noField.OpenTable(WriteDbf(dir, "N.DBF", "field A C 1\nrow 1\n"), false));
  EXPECT_FALSE(noField.GroupIndexOn());
}

TEST(DbfRecords, AppendDeleteExchangeCopyExtract) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt, "G32");
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", kGoods), false));
  ASSERT_TRUE(t.AppendRecord());
  EXPECT_EQ(t.RecordCount(), 4);
  EXPECT_EQ(t.RecNo(), 4);
  t.SetFieldText("G33", "9999999999");
  t.ExchangeRecords(0, 3);
  ASSERT_TRUE(t.GoToRecord(1));
  EXPECT_EQ(t.GetFieldText("G33"), "9999999999");
  t.ExchangeRecords(0, 9);  // out of range: nothing
  t.DeleteRecord(0);
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_FALSE(t.HasCurrentRecord());
  EXPECT_EQ(t.GetFieldText("G33"), "NOT_FOUND");
  t.DeleteRecord(7);
  EXPECT_EQ(t.RecordCount(), 3);

  auto clone = t.CloneStructure();
  EXPECT_EQ(clone->RecordCount(), 0);
  EXPECT_EQ(clone->FieldCount(), 4);
  EXPECT_EQ(clone->FileName(), t.FileName());
  EXPECT_EQ(clone->GetFieldText("G33"), "NOT_FOUND");
  // Records now: 8471490000 (item 1), 8517120000 (item 2), 8471300000 (item 1).
  ASSERT_TRUE(t.GoToRecord(2));
  ASSERT_TRUE(clone->CopyRecordFrom(t));
  EXPECT_EQ(clone->GetFieldText("G33"), "8517120000");
  const std::vector<std::pair<int, int>> groups = {{0, 0}, {1, 1}};
  EXPECT_EQ(clone->GroupIndex(), groups);

  TDBFFile other(rt);
  ASSERT_TRUE(other.OpenTable(WriteDbf(dir, "O.DBF", "field A C 2\nrow x\n"), false));
  EXPECT_FALSE(other.CopyRecordFrom(t));  // record lengths differ
  t.CopyRecordTo(other);
  EXPECT_EQ(other.RecordCount(), 1);

  auto extract = t.ExtractRecordsByKey("G32", "1");
  EXPECT_EQ(extract->RecordCount(), 2);
  EXPECT_EQ(extract->RecNo(), 1);
  EXPECT_EQ(extract->GetFieldText("G33"), "8471490000");

  t.ClearTable();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_EQ(t.FieldCount(), 0);
  EXPECT_EQ(t.GetFieldText("G33"), "NOT_FOUND");
}

TEST(DbfSave, RoundTripWritesTodayAndLayout) {
  TempDir dir;
  TRuntime rt;
  rt.clock.Fix(EncodeDate(2024, 7, 9));
  const std::string path = WriteDbf(dir, "T.DBF", kGoods);
  {
    TDBFFile t(rt);
    ASSERT_TRUE(t.OpenTable(path, false));
    ASSERT_TRUE(t.AppendRecord());
    t.SetFieldText("G33", "0101210000");
    t.SetFieldText("G072", "31.12.2023");
    t.SetFieldText("PRICE", "1.005");
    ASSERT_TRUE(t.SaveTable());
  }
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes[0], '\x03');
  EXPECT_EQ(bytes[1], 24);
  EXPECT_EQ(bytes[2], 7);
  EXPECT_EQ(bytes[3], 9);
  EXPECT_EQ(bytes.back(), '\x1A');
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(path, false));
  EXPECT_EQ(t.RecordCount(), 4);
  ASSERT_TRUE(t.GoToRecord(4));
  EXPECT_EQ(t.GetFieldText("G33"), "0101210000");
  EXPECT_EQ(t.GetFieldText("G072"), "31.12.2023");
  EXPECT_EQ(t.GetFieldText("PRICE"), "1.01");
  ASSERT_TRUE(t.GoToRecord(1));
  EXPECT_EQ(t.GetFieldText("PRICE"), "12.50");
}

// Tables built record by record grow well beyond the first buffers (past the
// size where their bytes move to a mapping of their own and grow there) and
// save in many pieces: every record keeps its values, a copy of every record
// saves as the same file, and a record copied from the table's own growing
// bytes is copied whole.
TEST(DbfSave, LargeTablesBuiltRecordByRecord) {
  TempDir dir;
  TRuntime rt;
  rt.clock.Fix(EncodeDate(2024, 7, 9));
  constexpr int kRecords = 120000;  // 80 bytes a record: 9.6 MB
  const std::string path = WriteDbf(dir, "BIG.DBF", "field N N 8\nfield T C 71\n");
  TDBFFile built(rt);
  ASSERT_TRUE(built.OpenTable(path, false));
  for (int i = 1; i <= kRecords; ++i) {
    ASSERT_TRUE(built.AppendRecord());
    built.SetFieldText("N", IntToStr(i));
    built.SetFieldText("T", "RECORD " + IntToStr(i));
  }
  ASSERT_TRUE(built.GoToRecord(kRecords));
  ASSERT_TRUE(built.CopyRecordFrom(built));
  EXPECT_EQ(built.RecordCount(), kRecords + 1);
  EXPECT_EQ(built.GetFieldText("T"), "RECORD " + IntToStr(kRecords));
  ASSERT_TRUE(built.SaveTable());

  TDBFFile read(rt);
  ASSERT_TRUE(read.OpenTable(path, false));
  ASSERT_EQ(read.RecordCount(), kRecords + 1);
  const TFieldRec* number = read.FindFieldRec("n");
  const TFieldRec* text = read.FindFieldRec("T");
  ASSERT_TRUE(number && text);
  for (const int r : {1, 2, kRecords / 2, kRecords - 1, kRecords}) {
    ASSERT_TRUE(read.GoToRecord(r));
    EXPECT_EQ(read.GetFieldText(*number), IntToStr(r));
    EXPECT_EQ(read.GetFieldText(*text), "RECORD " + IntToStr(r));
    EXPECT_EQ(read.GetFieldText("T"), read.GetFieldText(*text));
  }

  std::unique_ptr<TDBFFile> copy = read.CloneStructure();
  for (int r = 1; r <= read.RecordCount(); ++r) {
    ASSERT_TRUE(read.GoToRecord(r));
    ASSERT_TRUE(copy->CopyRecordFrom(read));
  }
  ASSERT_TRUE(copy->SaveTable());  // over the table it was cloned from
  std::string original, copied;
  ASSERT_TRUE(ReadWholeFile(path, copied));
  ASSERT_TRUE(built.SaveTable());
  ASSERT_TRUE(ReadWholeFile(path, original));
  EXPECT_EQ(copied, original);
  EXPECT_EQ(copied.size(), read.HeaderLength() + 80u * (kRecords + 1) + 1u);
}

TEST(DbfSave, FailureHalfWayKeepsTheOldFile) {
  TempDir dir;
  TRuntime rt;
  std::string description = "field A C 100\n";
  for (int i = 0; i < 50; ++i) description += "row value " + IntToStr(i) + "\n";
  const std::string path = WriteDbf(dir, "T.DBF", description);
  std::string before;
  ASSERT_TRUE(ReadWholeFile(path, before));
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(path, false));
  t.SetFieldText("A", "changed");
  // Let the write stop after 1000 bytes, as a full disk would.
  struct rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = t.SaveTable();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  std::string after;
  ASSERT_TRUE(ReadWholeFile(path, after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(ListFiles(dir.Path()).size(), 1u);  // no temporary file left behind
  ASSERT_FALSE(Shown(rt).empty());
  EXPECT_EQ(Shown(rt).back(), "Ошибка записи"_w);
}

TEST(DbfTrace, LastFieldOfTheTableUnderCheck) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", kGoods), false));
  t.GetFieldText("G33");
  EXPECT_EQ(rt.CheckState.LastField, "");
  // A table of the same file (an extracted copy) counts as the table under check.
  auto copy = t.ExtractRecordsByKey("G32", "1");
  rt.CheckState.CurrentTable = copy.get();
  t.GetFieldText("g072");
  EXPECT_EQ(rt.CheckState.LastField, "G072");
}

TEST(DbfValues, NumberRoundingAndDates) {
  struct Case {
    const char* text;
    int decimals;
    const char* rounded;
  } cases[] = {
      {"12.345", 2, "12.35"}, {"1.005", 2, "1.01"},  {"2.675", 2, "2.68"},
      {"12,5", 2, "12.50"},   {"abc", 2, "0.00"},    {"", 0, "0"},
      {"-0.004", 2, "-0.00"}, {"  7 ", 3, "7.000"},  {"12.34", 2, "12.34"},
      {"0012.5", 1, "12.5"},  {"-3.14159", 3, "-3.142"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dbfvalues::RoundValueText(c.text, c.decimals), c.rounded) << c.text;
  EXPECT_EQ(DateTextToYmd("01.02.70"), "20700201");
  EXPECT_EQ(DateTextToYmd("01.02.71"), "19710201");
  EXPECT_EQ(DateTextToYmd("5.03.21"), "20210305");
  EXPECT_EQ(DateTextToYmd("2021-03-05"), "20210305");
  EXPECT_TRUE(IsValidDateText("29.02.2020"));
  EXPECT_FALSE(IsValidDateText("30.02.2020"));
  EXPECT_TRUE(CompareDateTexts("31.12.2019", "01.01.2020", TDateOrder::LessOrEqual));
}

// The short cut for texts already rounded gives what the full rounding gives.
TEST(DbfValues, ShortCutAgreesWithFullRounding) {
  for (const char* text : {"0", "-0", "7", "123456789012345", "0.5", "-0.00", "12.34", "999.99",
                           "1234567890123.45", "0.001", "-5.125", "100.10"}) {
    for (int decimals : {0, 1, 2, 3}) {
      std::string full = text;
      RoundValueText(full, TRoundMode::HalfUp, decimals);
      EXPECT_EQ(dbfvalues::RoundValueText(text, decimals), full) << text << " " << decimals;
    }
  }
}

// Damaged headers and descriptors: every table either is refused or reads,
// writes and saves within its records (the sanitizers watch the bounds).
TEST(DbfOpen, DamagedTablesNeverReadOutsideTheirRecords) {
  TempDir dir;
  TRuntime rt;
  const std::string good = Build(kGoods);
  std::mt19937 random(20240709);
  int opened = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
      const std::size_t at = random() % std::min<std::size_t>(bytes.size(), 200);
      bytes[at] = static_cast<char>(random() % 256);
    }
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    const std::string path = dir.Write("D.DBF", bytes);
    TDBFFile t(rt, "G32");
    if (!t.OpenTable(path, false)) continue;
    ++opened;
    for (int r = 1; r <= t.RecordCount(); ++r) {
      ASSERT_TRUE(t.GoToRecord(r));
      for (const TFieldRec& f : t.Fields()) {
        t.GetFieldText(f.Name, true);
        t.SetFieldText(f.Name, "12.345");
      }
      t.GetKeyValue("G32+G33+G072");
    }
    t.AppendRecord();
    if (round % 10 == 0) t.SaveTable();
  }
  EXPECT_GT(opened, 0);
}

// A header longer than its descriptors need (extra bytes after the terminator):
// the field count still comes from the rounded header length, the records are
// read from the stored header length, and saving writes the extra bytes back
// so that the records stay where the header says.
TEST(DbfSave, ExtraHeaderBytesAreKept) {
  struct Case {
    std::string extra;  // bytes inserted after the terminator
  } cases[] = {{std::string("\0", 1)}, {std::string("\0\0", 2)}, {std::string("\0EXTRA!", 7)},
               {std::string(15, 'x')}};
  for (const Case& c : cases) {
    TempDir dir;
    TRuntime rt;
    std::string bytes = Build("field A C 3\nfield B N 4 1\nrow abc | 1.5\nrow xyz | 2\n");
    const std::size_t header = 32 * 2 + 33;  // two descriptors, the terminator
    bytes.insert(header, c.extra);
    const std::size_t headerLength = header + c.extra.size();
    bytes[8] = static_cast<char>(headerLength & 0xFF);
    bytes[9] = static_cast<char>(headerLength >> 8);
    const std::string path = dir.Write("T.DBF", bytes);

    TDBFFile t(rt);
    ASSERT_TRUE(t.OpenTable(path, false)) << c.extra.size();
    EXPECT_EQ(t.FieldCount(), 2) << c.extra.size();
    EXPECT_EQ(t.HeaderLength(), headerLength);
    EXPECT_EQ(t.GetFieldText("A"), "abc");
    t.SetFieldText("A", "new");
    ASSERT_TRUE(t.SaveTable());

    std::string saved;
    ASSERT_TRUE(ReadWholeFile(path, saved));
    EXPECT_EQ(saved.substr(header, c.extra.size()), c.extra) << c.extra.size();
    TDBFFile again(rt);
    ASSERT_TRUE(again.OpenTable(path, false));
    EXPECT_EQ(again.HeaderLength(), headerLength);
    EXPECT_EQ(again.GetFieldText("A"), "NEW");
    EXPECT_EQ(again.GetFieldText("B"), "1.5");
    ASSERT_TRUE(again.GoToRecord(2));
    EXPECT_EQ(again.GetFieldText("A"), "xyz");
    EXPECT_EQ(again.GetFieldText("B"), "2.0");
  }
}

// The search of a main record by key: within the key's goods item when the
// group field is one of the key fields, else over the whole table.
TEST(DbfKeys, LocateKeyWithinTheGoodsItem) {
  TempDir dir;
  TRuntime rt;
  const char* const kItems = "field G32 N 3\nfield G33 C 10\n"
                             "row 1 | A\nrow 1 | B\nrow 2 | A\nrow 2 | C\nrow 4 | A\n";
  TDBFFile t(rt, "G32");
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", kItems), false));
  ASSERT_TRUE(t.GroupIndexOn());
  struct Case {
    const char* keyFields;
    const char* key;
    int found;  // record number, 0 = none
  } cases[] = {
      {"G32+G33", "1/A", 1}, {"G32+G33", "2/A", 3}, {"G32+G33", "2/C", 4},
      {"G33+G32", "A/4", 5}, {"g32 + g33", "1/B", 2},
      {"G32+G33", "2/B", 0},  // B belongs to item 1
      {"G32+G33", "3/A", 0},  // a skipped goods number has no records
      {"G32+G33", "9/A", 0},  // beyond the index: the whole table, no such key
      {"G33", "C", 4},        // no group field in the key: the whole table
      {"G33", "D", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.LocateKey(c.keyFields, c.key), c.found != 0) << c.keyFields << " " << c.key;
    if (c.found != 0) {
      EXPECT_EQ(t.RecNo(), c.found) << c.keyFields << " " << c.key;
    }
  }
}

// ---- tables of other programs and code pages ------------------------------------------

// "ь" is the byte 0xFC, "№" in 866: it counts on both sides of the guess, so
// a 1251 word with "ь" and one letter of т..я keeps the table in 1251.
TEST(DbfCodePage, SoftSignCountsOnBothSides) {
  for (const char8_t* word : {u8"сталь", u8"ткань", u8"тьма"}) {
    TempDir dir;
    TRuntime rt;
    TDBFFile t(rt);
    const std::u8string description =
        std::u8string(u8"field A C 20\nrow ") + word + u8"\nrow Иванов\n";
    ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", description), false));
    const std::string expected = Utf8ToWin1251(reinterpret_cast<const char*>(word));
    EXPECT_EQ(t.GetFieldText("A"), expected);
    EXPECT_FALSE(t.IsDosCodePage()) << expected;
    ASSERT_TRUE(t.GoToRecord(2));
    EXPECT_EQ(t.GetFieldText("A"), "Иванов"_w);
  }
}

// The guess counts each byte of a value for DOS letters (0x80 to 0xAF and
// 0xFC) and for Windows letters (0xC0 to 0xDF and from 0xF2 on, 0xFC too),
// ASCII for neither: DOS when more bytes count for it, or one of each. Every
// pair of the bytes at the ranges' edges, with ASCII around them, read as a
// text and as a view.
TEST(DbfCodePage, GuessCountsEveryByteOnItsSide) {
  const unsigned edges[] = {0x41, 0x80, 0xAF, 0xB0, 0xBF, 0xC0, 0xDF, 0xE0, 0xF1, 0xF2, 0xFC, 0xFF};
  const auto isDos = [](unsigned b) { return (b >= 0x80 && b <= 0xAF) || b == 0xFC; };
  const auto isWin = [](unsigned b) { return (b >= 0xC0 && b <= 0xDF) || b >= 0xF2; };
  TempDir dir;
  TRuntime rt;
  for (const unsigned first : edges)
    for (const unsigned second : edges)
      for (const bool view : {false, true}) {
        char bytes[32];
        std::snprintf(bytes, sizeof bytes, "abcdefgh\\x%02X12345678\\x%02X", first, second);
        TDBFFile t(rt);
        ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", std::string("field A C 30\nrow ") + bytes + "\n"), false));
        if (view) {
          std::string room;
          GetFieldView(rt, t, *t.FindFieldRec("A"), false, room);
        } else {
          t.GetFieldText("A");
        }
        const int dos = isDos(first) + isDos(second), win = isWin(first) + isWin(second);
        EXPECT_EQ(t.IsDosCodePage(), dos > win || (dos == 1 && win == 1)) << std::hex << first << " " << second;
      }
}

// The header's language-driver byte names the code page: believed from the
// first value, without the guess; a byte naming neither leaves the guess.
TEST(DbfCodePage, LanguageByteNamesTheCodePage) {
  struct Case {
    const char* language;
    const char* codepage;
    const char8_t* first;   // the first value, as the table means it
    bool dos;
    TDbfCodePage named;
  } cases[] = {
      {"C9", "1251", u8"Ёлка «ёж» — …", false, TDbfCodePage::Win1251},
      {"26", "866", u8"тут", true, TDbfCodePage::Dos866},
      {"65", "866", u8"тут", true, TDbfCodePage::Dos866},
      {"00", "1251", u8"Ёлка «ёж» — …", true, TDbfCodePage::Guess},  // the guess, as before
  };
  for (const Case& c : cases) {
    TempDir dir;
    TRuntime rt;
    TDBFFile t(rt);
    const std::u8string description = u8"language " +
                                      std::u8string(reinterpret_cast<const char8_t*>(c.language)) +
                                      u8"\ncodepage " +
                                      std::u8string(reinterpret_cast<const char8_t*>(c.codepage)) +
                                      u8"\nfield A C 20\nrow " + c.first + u8"\nrow Компьютеры\n";
    ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", description), false)) << c.language;
    EXPECT_EQ(t.CodePage(), c.named) << c.language;
    const std::string first = t.GetFieldText("A");
    if (c.named != TDbfCodePage::Guess) {
      EXPECT_EQ(first, Utf8ToWin1251(reinterpret_cast<const char*>(c.first))) << c.language;
    }
    EXPECT_EQ(t.IsDosCodePage(), c.dos) << c.language;
    ASSERT_TRUE(t.GoToRecord(2));
    if (c.named != TDbfCodePage::Guess) {
      EXPECT_EQ(t.GetFieldText("A"), "Компьютеры"_w) << c.language;
    }
    EXPECT_EQ(t.CloneStructure()->CodePage(), c.named);
  }
}

// Writing into a table whose header names 866 stores 866, and the saved file
// keeps the byte that names it.
TEST(DbfCodePage, NamedCodePageSurvivesWritingAndSaving) {
  TempDir dir;
  TRuntime rt;
  const std::string path =
      WriteDbf(dir, "T.DBF", u8"language 26\ncodepage 866\nfield A C 10\nrow 20°C\n");
  {
    TDBFFile t(rt);
    ASSERT_TRUE(t.OpenTable(path, false));
    EXPECT_EQ(t.GetFieldText("A"), "20°C"_w);
    t.SetFieldText("A", "тут"_w);
    EXPECT_EQ(t.CurrentRecordBytes().substr(0, 3), AnsiToOemText("ТУТ"_w));
    ASSERT_TRUE(t.SaveTable());
  }
  TDBFFile again(rt);
  ASSERT_TRUE(again.OpenTable(path, false));
  EXPECT_EQ(again.CodePage(), TDbfCodePage::Dos866);
  EXPECT_EQ(again.GetFieldText("A"), "ТУТ"_w);
}

// N values longer than a double holds are formed from their stored digits.
TEST(DbfValues, LongNumbersKeepTheirDigits) {
  struct Case {
    const char* text;
    int decimals;
    const char* value;
  } cases[] = {
      {"9007199254740993", 0, "9007199254740993"},
      {"-9007199254740993", 0, "-9007199254740993"},
      {"1234567890123.456789", 6, "1234567890123.456789"},
      {"1234567890123.4567895", 6, "1234567890123.456790"},
      {"99999999999999999.5", 0, "100000000000000000"},
      {"0001234567890123456.7", 1, "1234567890123456.7"},
      {"12345678901234567", 2, "12345678901234567.00"},
      {"123456789012.345", 2, "123456789012.35"},  // 15 digits: the usual rounding
  };
  for (const Case& c : cases)
    EXPECT_EQ(dbfvalues::RoundValueText(c.text, c.decimals), c.value) << c.text;

  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF",
                                   "field ID N 20\nfield AMOUNT N 20 6\n"
                                   "row 9007199254740993 | 1234567890123.456789\n"),
                          false));
  EXPECT_EQ(t.GetFieldText("ID"), "9007199254740993");
  EXPECT_EQ(t.GetFieldText("AMOUNT"), "1234567890123.456789");
  t.SetFieldText("AMOUNT", "1234567890123.4567891");
  EXPECT_EQ(t.GetFieldText("AMOUNT"), "1234567890123.456789");
}

// FoxPro keeps a 263-byte database link after the descriptors' terminator:
// the fields end at the terminator, whatever the header length says.
TEST(DbfOpen, FoxProDatabaseLinkAfterTheFields) {
  struct Case {
    const char* version;
    int fields;
  } cases[] = {{"30", 3}, {"31", 1}, {"F5", 2}};
  const char* const kFields[] = {"field G32 N 3\n", "field G33 C 10\n", "field G072 D\n"};
  for (const Case& c : cases) {
    std::string description = std::string("version ") + c.version + "\nbacklink 263\n";
    std::string row = "row 7";
    for (int i = 0; i < c.fields; ++i) description += kFields[i];
    if (c.fields > 1) row += " | 8471300000";
    if (c.fields > 2) row += " | 05.03.2021";
    description += row + "\n";
    TempDir dir;
    TRuntime rt;
    TDBFFile t(rt);
    const std::string path = WriteDbf(dir, "FOX.DBF", description);
    ASSERT_TRUE(t.OpenTable(path, false)) << c.version;
    EXPECT_EQ(t.FieldCount(), c.fields) << c.version;
    EXPECT_EQ(t.HeaderLength(), 32 * c.fields + 33 + 263);
    EXPECT_EQ(t.GetFieldText("G32"), "7");
    if (c.fields > 1) {
      EXPECT_EQ(t.GetFieldText("G33"), "8471300000");
    }
    if (c.fields > 2) {
      EXPECT_EQ(t.GetFieldText("G072"), "05.03.2021");
    }
    // Saved, it keeps the link bytes and reads the same.
    t.SetFieldText("G32", "8");
    ASSERT_TRUE(t.SaveTable());
    TDBFFile again(rt);
    ASSERT_TRUE(again.OpenTable(path, false));
    EXPECT_EQ(again.FieldCount(), c.fields);
    EXPECT_EQ(again.GetFieldText("G32"), "8");
  }
}

// dBase 7 describes its fields in 48 bytes: refused as no DBF table of ours.
TEST(DbfOpen, Dbase7TablesAreRefused) {
  for (const char* version : {"04", "8C"}) {
    TempDir dir;
    TRuntime rt;
    TDBFFile t(rt);
    const std::string path = WriteDbf(dir, "D7.DBF", std::string("version ") + version +
                                                         "\nfield A C 5\nrow abc\n");
    EXPECT_FALSE(t.OpenTable(path, true)) << version;
    EXPECT_EQ(t.LastOpenResult(), TDbfOpenResult::NotDbf);
    EXPECT_EQ(t.FieldCount(), 0);
    ASSERT_FALSE(Shown(rt).empty());
    EXPECT_EQ(Shown(rt).back(), path + " не DBF-Файл"_w);
  }
}

// The view of a value reads as its text in every case: plain values over the
// record's bytes, the others (lower case upper-cased, 866 converted, dates
// turned, numbers rounded) formed in the room; the code page guess and the
// last field read follow the views as they follow the texts.
TEST(DbfFieldView, ReadsAsTheFieldText) {
  TempDir dir;
  TRuntime rt;
  // Guessed Windows text, guessed DOS text, and both named by the header;
  // Windows letters read over the record's bytes until a value looks like
  // DOS text (here "Компьютеры" in 866) and settles the guess.
  for (const char* header : {"", "codepage 866\n", "language C9\n", "language 26\ncodepage 866\n"}) {
    const std::string description = std::string(header) + reinterpret_cast<const char*>(u8R"(field A C 20
field N N 8 2
field I N 5
field D D
row  Abc 12  | 12.50 | 7 | 05.03.2021
row ABC | 3 | 0 |
row Ёлка ёж ь | 1 | 2 |
row абв где | 1 | 2 |
row Компьютеры | 1.005 | 00012 | 06.03.2021
row Тут | | |
row ABCDEFGHIJKLMNOPQRSz | -1.50 | 3 | 29.02.2024
row ABCDEFGHaBCDEFG{`@[ | 100 | -2 | 01.01.2000
row {}`@[~^_ABCDEFGHIJK | 1.5 | | 
row  ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ  | 2 | 2 |
row abcdefghijklmnopqrst | 2 | 2 |
)");
    TDBFFile viewed(rt), texted(rt);
    ASSERT_TRUE(viewed.OpenTable(WriteDbf(dir, "V.DBF", description), false));
    ASSERT_TRUE(texted.OpenTable(WriteDbf(dir, "T.DBF", description), false));
    rt.CheckState.CurrentTable = &viewed;
    std::string room;
    for (int rec = 1; rec <= viewed.RecordCount(); ++rec) {
      ASSERT_TRUE(viewed.GoToRecord(rec) && texted.GoToRecord(rec));
      for (const TFieldRec& field : viewed.Fields())
        for (const bool upper : {false, true}) {
          rt.CheckState.LastField.clear();
          room = "old";
          const std::string_view view = GetFieldView(rt, viewed, field, upper, room);
          EXPECT_EQ(view, texted.GetFieldText(field.Name, upper)) << rec << field.Name << upper;
          EXPECT_EQ(viewed.IsDosCodePage(), texted.IsDosCodePage()) << rec << field.Name;
          EXPECT_EQ(rt.CheckState.LastField, field.Name);
          const std::string_view bytes = viewed.CurrentRecordBytes();
          const bool overRecord = view.data() >= bytes.data() && view.data() <= bytes.data() + bytes.size();
          EXPECT_EQ(overRecord, room == "old") << rec << field.Name << upper;
        }
    }
    // A plain text of the first record lies over the record's bytes.
    ASSERT_TRUE(viewed.GoToRecord(2));
    room = "old";
    EXPECT_EQ(GetFieldView(rt, viewed, *viewed.FindFieldRec("A"), true, room), "ABC");
    EXPECT_EQ(room, "old");
    // Windows letters of a table not read as DOS text lie there too.
    if (!viewed.IsDosCodePage()) {
      ASSERT_TRUE(viewed.GoToRecord(4));
      EXPECT_EQ(GetFieldView(rt, viewed, *viewed.FindFieldRec("A"), false, room), "абв где"_w);
      EXPECT_EQ(room, "old");
    }
    // No current record: the text of a missing value.
    EXPECT_FALSE(viewed.GoToRecord(viewed.RecordCount() + 1));
    EXPECT_EQ(GetFieldView(rt, viewed, *viewed.FindFieldRec("A"), true, room), "NOT_FOUND");
    rt.CheckState.CurrentTable = nullptr;
  }
}

// A sweep of stored bytes reads as the field texts through the views: blanks
// and control characters around and inside the values, ASCII, DOS and Windows
// letters, numbers and dates, over fields shorter and longer than eight bytes,
// a text field of 300 bytes read as 255, in a table of each code page (the
// guess settled by the values or not); each field read as a view and as a
// text in the same order, the guess and the last field read following alike.
TEST(DbfFieldView, SweepOfStoredBytesReadsAsTheFieldText) {
  const std::string full = std::string(" \x01\t\x1F!azAZ09.-{`", 15) + "\x80\xAF\xB0\xC0\xDF\xE0\xF1\xF2\xFC\xFF" +
                           std::string(1, '\0');
  const std::string windows = std::string(" \x01zAZ09.", 8) + "\xC0\xDF\xE0\xF1\xF2\xFF";
  const std::string number = " 0123456789.-";
  // Windows letters with now and then a byte that counts as a DOS letter
  // (0x80 to 0xAF, 0xFC): most values stay Windows text, a few turn the guess.
  const std::string mixed = std::string(" zAZ09.", 7) + "\xC0\xC1\xCF\xD0\xDF\xF2\xF5\xFF\xC0\xDF\xF2\xFF\x80\xAF\xFC";
  std::uint32_t seed = 20261214;
  const auto next = [&seed](std::size_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::size_t>(seed >> 8) % n;
  };
  constexpr int kRows = 300;
  TempDir dir;
  TRuntime rt;
  // dosRow: a record from which on values have the letters of full, the
  // records before it those of windows (the guess turns on a later value).
  const struct {
    const char* header;
    const std::string* letters;
    int dosRow = 0;
  } tables[] = {{"", &full},
                {"", &windows},
                {"codepage 866\n", &full},
                {"language C9\n", &full},
                {"language 26\ncodepage 866\n", &full},
                {"language C9\n", &windows},
                {"", &mixed},
                {"", &windows, 250},
                {"", &mixed, 280}};
  for (const auto& table : tables) {
    std::string description = std::string(table.header) +
                              "field A C 12\nfield S C 3\nfield W C 40\nfield L C 300\nfield N N 8 2\nfield D D\n";
    for (int i = 0; i < kRows; ++i) description += "row x | y | z | l | 1 | 01.01.2000\n";
    const std::string path = WriteDbf(dir, "S.DBF", description);
    std::vector<TFieldRec> fields;
    {
      TDBFFile probe(rt);
      ASSERT_TRUE(probe.OpenTable(path, false));
      fields = probe.Fields();
    }
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    const std::size_t headerLength = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const std::size_t recordLength = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    for (int rec = 0; rec < kRows; ++rec)
      for (const TFieldRec& f : fields) {
        char* at = bytes.data() + headerLength + rec * recordLength + 1 + f.Offset;
        const std::string& letters =
            f.Type != 'C' ? number : table.dosRow > 0 && rec + 1 >= table.dosRow ? full : *table.letters;
        const std::size_t mode = next(5);
        for (std::size_t i = 0; i < f.Length; ++i) {
          switch (mode) {
            case 0: at[i] = ' '; break;  // blank
            case 1: at[i] = letters[next(letters.size())]; break;
            default: {  // a value among blanks
              const bool inside = i >= f.Length / 4 && i < f.Length / 4 + 1 + next(f.Length);
              at[i] = inside ? letters[next(letters.size())] : ' ';
            }
          }
        }
      }
    ASSERT_TRUE(WriteFileAtomic(path, bytes));
    // bare: read through the view that notes no field.
    TDBFFile viewed(rt), texted(rt), bare(rt);
    ASSERT_TRUE(viewed.OpenTable(path, false));
    ASSERT_TRUE(texted.OpenTable(path, false));
    ASSERT_TRUE(bare.OpenTable(path, false));
    rt.CheckState.CurrentTable = &viewed;
    std::string room, bareRoom;
    int viewedOver = 0;
    // The guess by its own rule, value by value: more bytes that count as DOS
    // letters than as Windows letters, or one of each.
    const bool guessed = std::string_view(table.header).empty();
    bool expectDos = false;
    int dosFrom = 0;
    const auto looksLikeDos = [](std::string_view raw) {
      int dos = 0, win = 0;
      for (const char ch : raw) {
        const auto b = static_cast<unsigned char>(ch);
        dos += (b >= 0x80 && b <= 0xAF) || b == 0xFC;
        win += (b >= 0xC0 && b <= 0xDF) || b >= 0xF2;
      }
      return dos > win || (dos == 1 && win == 1);
    };
    for (int rec = 1; rec <= kRows; ++rec) {
      ASSERT_TRUE(viewed.GoToRecord(rec) && texted.GoToRecord(rec) && bare.GoToRecord(rec));
      for (const bool upper : {false, true})
        for (const TFieldRec& field : viewed.Fields()) {
          // (Every other record keeps the last field read before.)
          if (rec % 2 == 0) rt.CheckState.LastField.clear();
          room = "old";
          const std::string_view view = GetFieldView(rt, viewed, field, upper, room);
          ASSERT_EQ(view, texted.GetFieldText(field.Name, upper)) << table.header << rec << field.Name << upper;
          ASSERT_EQ(viewed.IsDosCodePage(), texted.IsDosCodePage()) << rec << field.Name;
          ASSERT_EQ(GetFieldView(bare, *bare.FindFieldRec(field.Name), upper, bareRoom), view) << rec << field.Name;
          ASSERT_EQ(bare.IsDosCodePage(), texted.IsDosCodePage()) << rec << field.Name;
          ASSERT_EQ(rt.CheckState.LastField, field.Name);
          viewedOver += room == "old";
          if (guessed && !expectDos &&
              looksLikeDos(std::string_view(bytes).substr(headerLength + (rec - 1) * recordLength + 1 + field.Offset,
                                                          std::min<std::size_t>(field.Length, 255)))) {
            expectDos = true;
            dosFrom = rec;
          }
          if (guessed) {
            ASSERT_EQ(viewed.IsDosCodePage(), expectDos) << rec << field.Name;
          }
        }
    }
    EXPECT_GT(viewedOver, kRows);
    // Windows letters alone never turn the guess: it turns on the later DOS letters.
    if (table.dosRow > 0 && table.letters == &windows) {
      EXPECT_GE(dosFrom, table.dosRow);
      EXPECT_TRUE(viewed.IsDosCodePage());
    }
    rt.CheckState.CurrentTable = nullptr;
  }
}

// Reading several fields in one go gives each field's text, a missing name
// reads as blank, the code page guess and the last field read are those
// of reading the fields one by one; without a current record every value
// reads "NOT_FOUND".
TEST(DbfFieldView, SeveralFieldsReadAsTheirTexts) {
  TempDir dir;
  TRuntime rt;
  for (const bool dos : {false, true}) {
    const std::string description = std::string(dos ? "codepage 866\n" : "") + reinterpret_cast<const char*>(u8R"(field A C 20
field N N 8 2
field D D
field B C 5
row  Abc 12  | 12.50 | 05.03.2021 | x
row ABC | 3 |  |
row Компьютеры | 1.005 | 06.03.2021 | Тут
)");
    TDBFFile viewed(rt), texted(rt);
    ASSERT_TRUE(viewed.OpenTable(WriteDbf(dir, "V.DBF", description), false));
    ASSERT_TRUE(texted.OpenTable(WriteDbf(dir, "T.DBF", description), false));
    rt.CheckState.CurrentTable = &viewed;
    TFieldViews views(viewed, {"B", "A", "NONE", "N", "D"});
    ASSERT_EQ(views.Size(), 5u);
    EXPECT_EQ(views.Field(2), nullptr);
    EXPECT_EQ(views.Field(1), viewed.FindFieldRec("A"));
    for (const bool upper : {true, false})
      for (int rec = 1; rec <= viewed.RecordCount(); ++rec) {
        ASSERT_TRUE(viewed.GoToRecord(rec) && texted.GoToRecord(rec));
        rt.CheckState.LastField.clear();
        EXPECT_TRUE(views.Read(rt, upper));
        for (std::size_t i = 0; i < views.Size(); ++i) {
          const char* name = i == 0 ? "B" : i == 1 ? "A" : i == 2 ? "NONE" : i == 3 ? "N" : "D";
          EXPECT_EQ(views[i], texted.GetFieldText(name, upper)) << dos << rec << name << upper;
        }
        EXPECT_EQ(viewed.IsDosCodePage(), texted.IsDosCodePage()) << dos << rec;
        EXPECT_EQ(rt.CheckState.LastField, "D");
      }
    EXPECT_FALSE(viewed.GoToRecord(9));
    EXPECT_FALSE(views.Read(rt, true));
    for (std::size_t i = 0; i < views.Size(); ++i) EXPECT_EQ(views[i], "NOT_FOUND");
    rt.CheckState.CurrentTable = nullptr;
  }
}
