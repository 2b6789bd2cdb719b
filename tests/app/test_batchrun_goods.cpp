// Faulty goods declarations through the program: the sample declaration's
// tables made faulty by the kit builder in the test's folder, each checked in
// a batch run as the declaration program starts it. Every run ends with its
// protocol and log; none crashes or hangs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/kit_table.h"
#include "tests/support/sample_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::TKitTable;

namespace {

const std::string kSampleSource = std::string(FERIAN_SOURCE_DIR) + "/samples/docs/gtd1/";

// A copy of the built sample declaration whose tables a case changes.
struct TFaultyDeclaration : ferian::testing::TSampleRun {
  explicit TFaultyDeclaration(ferian::testing::TZorvelKit kit = ferian::testing::TZorvelKit::Shared)
      : TSampleRun(kit) {}
  // The kit's description of a table of the declaration, to change and write back.
  static TKitTable Source(const std::string& table) { return TKitTable::FromFile(kSampleSource + table + ".txt"); }
  void Write(const std::string& table, const TKitTable& description) const {
    description.WriteDbf(docs + table);
  }

  int Run(std::string& protocol, std::string& log) {
    const std::string file = dir.File("protocol.txt");
    const int code = TSampleRun::Run({docs, file, "/ZORV" + zorvel, "/TXT", "/Log"}, 120);
    protocol = Read(file);
    log = Log();
    return code;
  }
};

using TMakeFault = std::function<void(TFaultyDeclaration&)>;

// Changes the goods table of the sample.
TMakeFault Goods(std::function<void(TKitTable&)> change) {
  return [change](TFaultyDeclaration& decl) {
    TKitTable goods = TFaultyDeclaration::Source("DBRTOVAR.DBF");
    change(goods);
    decl.Write("DBRTOVAR.DBF", goods);
  };
}

// Changes the header table of the sample.
TMakeFault Header(std::function<void(TKitTable&)> change) {
  return [change](TFaultyDeclaration& decl) {
    TKitTable header = TFaultyDeclaration::Source("DBR.DBF");
    change(header);
    decl.Write("DBR.DBF", header);
  };
}

// A header value given as UTF-8 text.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A components delivery ("ЗПК") with block 1 of item 1 and its two
// components; armTi the section GTD.ArmTI of the declaration program's
// settings, the kit's own when empty.
TMakeFault Components(std::vector<std::string> armTi) {
  return [armTi](TFaultyDeclaration& decl) {
    TKitTable header = TFaultyDeclaration::Source("DBR.DBF");
    header.Value(0, "G07") = Utf8(u8"ЗПК");
    decl.Write("DBR.DBF", header);
    const std::vector<std::string> key = {"10130010", "20.01.2026", "0000123", "1"};
    TKitTable blocks = TFaultyDeclaration::Source("DBRKMP.DBF");
    blocks.Rows().push_back(std::vector<std::string>(blocks.Fields().size()));
    for (std::size_t i = 0; i < key.size(); ++i) blocks.Rows().back()[i] = key[i];
    blocks.Value(0, "KMPFB") = "1";
    blocks.Value(0, "KMPNM") = Utf8(u8"БЛОК УПРАВЛЕНИЯ");
    decl.Write("DBRKMP.DBF", blocks);
    TKitTable components = TFaultyDeclaration::Source("DBRKMPK.DBF");
    for (int k = 1; k <= 2; ++k) {
      components.Rows().push_back(std::vector<std::string>(components.Fields().size()));
      for (std::size_t i = 0; i < key.size(); ++i) components.Rows().back()[i] = key[i];
      const std::size_t row = components.Rows().size() - 1;
      components.Value(row, "KMPFB") = "1";
      components.Value(row, "KMPK") = std::to_string(k);
      components.Value(row, "KMPNM") = Utf8(u8"ПЛАТА");
    }
    decl.Write("DBRKMPK.DBF", components);
    if (!armTi.empty()) decl.SetZrvSection("GTD.ArmTI", armTi);
  };
}

struct TFaultCase {
  const char* Name;
  TMakeFault Make;
  std::vector<std::string> InProtocol;  // texts the protocol holds, in this order
  std::vector<std::string> InLog;       // texts the log holds, in this order
  int ExitCode = 0;
  bool ProtocolWritten = true;
  // The case removes files of the declaration program's folder: it gets a copy of its own.
  bool OwnKit = false;
};

// Every text in order, each found after the one before.
void ExpectInOrder(const std::string& where, const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& wanted : parts) {
    const std::size_t found = text.find(wanted, at);
    ASSERT_NE(found, std::string::npos) << where << " lacks: " << Win1251ToUtf8(wanted) << "\n--- " << where
                                        << " ---\n"
                                        << Win1251ToUtf8(text);
    at = found + wanted.size();
  }
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::string Repeated(const std::string& unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// A line of the protocol: its label, then the value after a blank when there is one.
std::string Line(const std::string& label, const std::string& value) {
  return label + (value.empty() ? "" : " " + value) + "\r\n";
}

// One finding of the protocol: where it lies and what it says, in the
// protocol's order of lines (the message itself comes from the catalogue).
std::vector<std::string> Finding(int goodsNo, const std::string& box, int code, const std::string& value,
                                 const std::string& required, const std::string& file, const std::string& field) {
  return {Line("Товар №"_w, std::to_string(goodsNo)) + Line("Графа:"_w, box),
          Line("Код ошибки:"_w, std::to_string(code)) + Line("Приказ:"_w, "") + Line("Значение поля:"_w, value) +
              Line("Необходимое значение:"_w, required) + Line("DBF файл:"_w, file) + Line("Поле:"_w, field)};
}

std::vector<std::string> GoodsFinding(int goodsNo, const std::string& box, int code, const std::string& value,
                                      const std::string& required, const std::string& field) {
  return Finding(goodsNo, box, code, value, required, "DBRTOVAR.DBF", field);
}

// A finding of the structure check on a field of the goods table.
std::vector<std::string> StructureFinding(const std::string& field, const std::string& message) {
  return {"Файл: DBRTOVAR.DBF\r\nПоле: "_w + field + "\r\n" + message + "\r\n"};
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::string kMissing = "Отсутствует необходимое поле"_w;

// The goods items of the sample were checked to the end.
const std::vector<std::string> kBothItemsChecked = {"--- Товар №1 ---\r\n"_w, "--- Товар №2 ---\r\n"_w,
                                                    "Сохраняем протокл проверки в "_w};

const std::vector<TFaultCase>& FaultCases() {
  static const std::vector<TFaultCase> cases = {
      {"GoodsTableWithoutRecords", Goods([](TKitTable& goods) { goods.Rows().clear(); }),
       // On box 32 of the header record, whatever header box came before.
       Finding(0, "32", 17, "", "", "DBR.DBF", ""),
       {"DBRTOVAR.DBF, записей:0 ОК\r\n"_w, "Сохраняем протокл проверки в "_w}},
      // Goods item 2 states 150 means of identification for its 200 pieces;
      // the log shows the walks of item 1's control marks and item 2's codes.
      {"IdentificationCodesAgainstThePieces", Goods([](TKitTable& goods) { goods.Value(1, "G31_DTI") = "150"; }),
       Joined({GoodsFinding(1, "31", 777, "120", "", "G31_10"), GoodsFinding(2, "31", 789, "150", "200", "G31_DTI")}),
       {"Анализ таблицы DBRTOVS.DBF(Товар №1 Маркировка контрольными знаками), записей 1\r\n"_w,
        "Анализ таблицы DBRDINFO.DBF(Товар №2 Коды идентификации), записей 6\r\n"_w, "Сохраняем протокл проверки в "_w}},
      {"NegativeMasses", Goods([](TKitTable& goods) {
         goods.Value(0, "G35") = "-420.500";
         goods.Value(0, "G38") = "-360.000";
         goods.Value(0, "G38_1") = "-350.000";
       }),
       // A net mass without packing that differs from the net mass: box 31's
       // packages step reports it first on G38_1, and the one finding of that
       // place is kept (box 38's 679 for the mass below it merges into it).
       Joined({GoodsFinding(1, "31", 136, "-350.000", "", "G38_1"),
               GoodsFinding(2, "35", 216, "95.200", "96.000", "G35")}),
       kBothItemsChecked},
      {"MassesThatAreNoNumbers", Goods([](TKitTable& goods) {
         goods.Value(0, "G35") = "4x0.5";
         goods.Value(0, "G38") = "abc";
         goods.Value(0, "G38_1") = "-";
       }),
       // The table reads a number field that holds no number as 0: not filled.
       Joined({GoodsFinding(1, "35", 1, "0.000", "", "G35"), GoodsFinding(1, "38", 1, "0.000", "", "G38"),
               GoodsFinding(2, "35", 216, "95.200", "96.000", "G35")}),
       kBothItemsChecked},
      {"GoodsNumbersNegativeAndNoNumber", Goods([](TKitTable& goods) {
         goods.Value(0, "G32") = "-1";
         goods.Value(1, "G32") = "x";
       }),
       Joined({GoodsFinding(1, "32", 211, "-1", "1", "G32"), GoodsFinding(2, "32", 1, "0", "", "G32")}),
       kBothItemsChecked},
      {"LongDescriptionRowsAndAWideTextField",
       [](TFaultyDeclaration& decl) {
         // A text field of 10,000 bytes, and description rows of item 1
         // adding up to more than 10,000 characters.
         TKitTable goods = TFaultyDeclaration::Source("DBRTOVAR.DBF");
         goods.SetField("G31_1", "C 10000");
         goods.Value(0, "G31_1") = Repeated("A", 9990) + "0123456789";
         decl.Write("DBRTOVAR.DBF", goods);
         TKitTable info = TFaultyDeclaration::Source("DBRDINFO.DBF");
         const std::vector<std::string> first = info.Rows().front();
         for (int i = 0; i < 45; ++i) {
           std::vector<std::string> row = first;
           row[info.FieldIndex("TEXT1")] = Repeated("B", 249) + std::to_string(i % 10);
           info.Rows().push_back(row);
         }
         decl.Write("DBRDINFO.DBF", info);
         // A criterion of the user that shows the description's value.
         decl.dir.Write("data/Vorn/Zrv/Parvek/UsrErrInf.Chk",
                        "[UserErr.GTD]\r\nDBRTOVAR.G31_1#0=Описание товара|0|-1|DBRTOVAR.G31_1 <> X\r\n"_w);
       },
       Joined({StructureFinding("G31_1", "Неверная длина поля (необходимо 250)"_w),
               // The field's value is read as its first 255 characters.
               GoodsFinding(1, "31", 65535, Repeated("A", 255), "", "G31_1"),
               GoodsFinding(2, "35", 216, "95.200", "96.000", "G35")}),
       kBothItemsChecked},
      {"FieldsMissingFromTheGoodsTable", Goods([](TKitTable& goods) {
         for (const char* field : {"G32", "G35", "G37", "G38", "G34"}) goods.DropField(field);
       }),
       // The structure check names them; the boxes read them as empty.
       Joined({StructureFinding("G32", kMissing), StructureFinding("G34", kMissing),
               StructureFinding("G35", kMissing), StructureFinding("G37", kMissing),
               StructureFinding("G38", kMissing), GoodsFinding(1, "38", 679, "350.000", "-0.000001", "G38_1")}),
       kBothItemsChecked},
      {"FieldsOfAnotherType", Goods([](TKitTable& goods) {
         goods.SetField("G35", "C 16");
         goods.SetField("G32", "C 3");
         goods.SetField("G37", "N 7");
         goods.SetField("G38", "D");
         goods.Value(0, "G38") = "20.01.2026";
         goods.Value(1, "G38") = "";
       }),
       Joined({StructureFinding("G32", "Неверный тип поля (необходимо \"N\")"_w),
               StructureFinding("G35", "Неверный тип поля (необходимо \"N\")"_w),
               StructureFinding("G37", "Неверный тип поля (необходимо \"C\")"_w),
               StructureFinding("G38", "Неверный тип поля (необходимо \"N\")"_w),
               GoodsFinding(1, "38", 8, "20.01.2026", "", "G38"), GoodsFinding(2, "37", 115, "400000", "4000000", "G37"),
               GoodsFinding(2, "38", 1, "", "", "G38")}),
       kBothItemsChecked},
      {"HeaderReferencesMissing",
       [](TFaultyDeclaration& decl) {
         for (const char* table : {"Type.dbf", "Vid_TD.dbf", "UEO.DBF", "Reg_TI.dbf"})
           std::filesystem::remove(decl.zorvel + "Ref/" + table);
       },
       // The features cannot be looked up; the procedure stays, the goods count is still checked.
       Joined({Finding(0, "5", 101, "3", "2", "DBR.DBF", "G05"), Finding(0, "7", 3, "ПТД"_w, "", "DBR.DBF", "G07")}),
       kBothItemsChecked, 0, true, true},
      {"GoodsCountNoNumber", Header([](TKitTable& header) {
         header.SetField("G05", "C 40");
         header.Value(0, "G05") = "abc";
       }),
       Finding(0, "5", 8, "ABC", "", "DBR.DBF", "G05"), kBothItemsChecked},
      {"GoodsCountNegative", Header([](TKitTable& header) {
         header.SetField("G05", "C 40");
         header.Value(0, "G05") = "-3";
       }),
       Finding(0, "5", 101, "-3", "2", "DBR.DBF", "G05"), kBothItemsChecked},
      {"HeaderValuesOutOfShape", Header([](TKitTable& header) {
         header.SetField("G05", "C 40");
         header.Value(0, "G05") = "1e30";
         header.DropField("G07");
         header.DropField("G082");
         header.DropField("G141");
         header.Value(0, "G092") = Utf8(u8"ООО \"СЕВЕРНЫЙ ПУТЬ");
         header.Value(0, "G142") = Repeated("\"", 10);
         header.SetField("AEONUM", "C 254");
         header.Value(0, "AEONUM") = Repeated("10000/000011 ", 19) + "1";
       }),
       Finding(0, "5", 101, "1E30", "2", "DBR.DBF", "G05"), kBothItemsChecked},
      {"MoneyAndPackageValuesOutOfShape", Header([](TKitTable& header) {
         for (const char* field : {"G06", "G222", "G23"}) header.SetField(field, "C 40");
         header.Value(0, "G06") = "abc";
         header.Value(0, "G222") = "1e300";
         header.Value(0, "G23") = "-5";
       }),
       Joined({Finding(0, "6", 8, "ABC", "", "DBR.DBF", "G06"), Finding(0, "22", 137, "1E300", "USD", "DBR.DBF", "G222")}),
       kBothItemsChecked},
      {"PackagesOfTheGoodsOutOfShape", Goods([](TKitTable& goods) {
         goods.SetField("G31_2", "C 40");
         goods.Value(0, "G31_2") = "-5";
         goods.Value(1, "G31_2") = "abc";
       }),
       // Counts that are no numbers count as none; the packages table holds packages.
       Finding(0, "6", 761, "16", "", "DBR.DBF", "G06"), kBothItemsChecked},
      {"CountryCurrencyAndDealReferencesMissing",
       [](TFaultyDeclaration& decl) {
         for (const char* table : {"Countrs.dbf", "Currency.dbf", "F_Deal.dbf", "OS_Deal.dbf"})
           std::filesystem::remove(decl.zorvel + "Ref/" + table);
       },
       Finding(0, "6", 137, "16", "15", "DBR.DBF", "G06"), kBothItemsChecked, 0, true, true},
      {"NoGTDHideSection",
       [](TFaultyDeclaration& decl) {
         decl.SetZrvSection("GTDHide", {});
       },
       // The settings' defaults hold without the section.
       Finding(0, "6", 137, "16", "15", "DBR.DBF", "G06"), kBothItemsChecked, 0, true, true},
      // A components delivery with a functional block and its components for
      // item 1 and none for item 2: from the switch date on (the kit's
      // declaration is dated 20.01.2026) every block and component row is
      // reported; before it, an item without blocks.
      {"ComponentsFromTheSwitchDate", Components({}),
       // Findings of one box and item keep the protocol sort's order of ties,
       // which depends on the whole list, not on their codes.
       Joined({Finding(1, "31", 505, "2", "", "DBRKMPK.DBF", "KMPK"),
               Finding(1, "31", 504, "1", "", "DBRKMP.DBF", "KMPFB"),
               Finding(1, "31", 505, "1", "", "DBRKMPK.DBF", "KMPK")}),
       {"Анализ таблицы DBRKMP.DBF(Товар №1 Поставка компонентами - список компонентов), записей 1\r\n"_w,
        "Анализ таблицы DBRKMPK.DBF, записей 2\r\n"_w, "Сохраняем протокл проверки в "_w}},
      {"ComponentsBeforeTheSwitchDate", Components({"NumRecByTov=YES", "G4734One=-1", "VQPlaces=VR;VO;VY;VG;VQ;VL",
                                                    "KMP2TovGDate=01.02.2026"}),
       Finding(2, "31", 542, "ЗПК"_w, "", "DBR.DBF", "G07"), kBothItemsChecked, 0, true, true},
      {"TransportTableWithoutItsBoxAndKindFields",
       [](TFaultyDeclaration& decl) {
         TKitTable transport = TFaultyDeclaration::Source("DBRTRANS.DBF");
         transport.DropField("NGR");
         transport.DropField("VIDTRANS");
         decl.Write("DBRTRANS.DBF", transport);
       },
       {}, kBothItemsChecked},
      {"TransportReferencesMissing",
       [](TFaultyDeclaration& decl) {
         for (const char* table : {"transp.dbf", "tam.dbf", "post.dbf"}) std::filesystem::remove(decl.zorvel + "Ref/" + table);
         decl.SetZrvSection("System", {"RefersPath=%SYSPATH%\\Ref", "EdVer=9_99_9", "Palette=Auto", "Index999=1", "UseTolmar=0"});
       },
       Finding(0, "18", 101, "3", "4", "DBR.DBF", "G180"), kBothItemsChecked, 0, true, true},
      {"FolderWithoutTheGoodsSubTables",
       [](TFaultyDeclaration& decl) {
         for (const char* table : {"DBRTOVG.DBF", "DBRDINFO.DBF", "DBRAMNUM.DBF", "DBRPREDD.DBF"})
           std::filesystem::remove(decl.docs + table);
       },
       // The table set is not opened: no check and no protocol, which the
       // exit code tells the caller.
       {},
       {"DBRTOVG.DBF не найден\r\n"_w, "DBRTOVG.DBF Error\r\n", "Ошибка открытия базы\r\n"_w,
        "Нет ни одного документа для проверки (база ДТ пуста)\r\n"_w,
        // The refusal names the table that broke.
        "Проверка не выполнена: Нет ни одного документа для проверки (база ДТ пуста): Файл "_w,
        "DBRTOVG.DBF не найден\r\n"_w},
       2, false},
  };
  return cases;
}

class FaultyGoodsDeclaration : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FaultyGoodsDeclaration, RunEndsWithItsFindingsAndLog) {
  const TFaultCase& fault = FaultCases()[GetParam()];
  TFaultyDeclaration decl(fault.OwnKit ? ferian::testing::TZorvelKit::OwnCopy : ferian::testing::TZorvelKit::Shared);
  fault.Make(decl);
  std::string protocol, log;
  const int code = decl.Run(protocol, log);
  if (std::getenv("FAULT_DUMP"))
    std::fprintf(stderr, "=== %s: exit %d\n--- protocol ---\n%s\n--- log ---\n%s\n", fault.Name, code,
                 Win1251ToUtf8(protocol).c_str(), Win1251ToUtf8(log).c_str());
  EXPECT_EQ(code, fault.ExitCode);
  EXPECT_EQ(FileExists(decl.dir.File("protocol.txt")), fault.ProtocolWritten);
  ExpectInOrder("protocol", protocol, fault.InProtocol);
  ExpectInOrder("log", log, fault.InLog);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultyGoodsDeclaration, ::testing::Range<std::size_t>(0, FaultCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                           return std::string(FaultCases()[param.param].Name);
                         });

// Boxes 33 and 31 of the sample filled under a procedure that fills neither
// (Document.ini of the test's own declaration-program folder): the goods loop
// opens the gate of each at every row that checks it, and each opening
// reports the filled box with code 14; the log closes every box it opened.
TEST(GoodsDeclarationGates, BoxesTheProcedureDoesNotFill) {
  TFaultyDeclaration decl(ferian::testing::TZorvelKit::OwnCopy);
  std::string ini;
  ASSERT_TRUE(ReadWholeFile(decl.zorvel + "Document.ini", ini));
  std::string text = OemToAnsiText(ini);
  const std::string boxes = ",30,31,32,33,34,";
  const std::size_t at = text.find(boxes);  // in the line of the import procedures
  ASSERT_NE(at, std::string::npos);
  text.replace(at, boxes.size(), ",30,32,34,");
  decl.dir.Write("zorvel/Document.ini", AnsiToOemText(text));
  std::string protocol, log;
  EXPECT_EQ(decl.Run(protocol, log), 0);
  // Box 33 opens twice per item (its measures, the marking letter), box 31
  // three times (description, register numbers, processing table); the
  // protocol keeps every finding on G33 and G31_1 (they are never merged).
  const std::string notebook = "КОМПЬЮТЕРЫ ПОРТАТИВНЫЕ (НОУТБУКИ) МАССОЙ НЕ БОЛЕЕ 10 КГ"_w;
  const std::string phone = "ТЕЛЕФОНЫ ДЛЯ СОТОВЫХ СЕТЕЙ СВЯЗИ (СМАРТФОНЫ) ПРОЧИЕ"_w;
  ExpectInOrder("protocol", protocol,
                Joined({GoodsFinding(1, "31", 14, notebook, "", "G31_1"), GoodsFinding(1, "31", 14, notebook, "", "G31_1"),
                        GoodsFinding(1, "31", 14, notebook, "", "G31_1"), GoodsFinding(1, "33", 14, "8471300000", "", "G33"),
                        GoodsFinding(1, "33", 14, "8471300000", "", "G33"), GoodsFinding(2, "31", 14, phone, "", "G31_1"),
                        GoodsFinding(2, "31", 14, phone, "", "G31_1"), GoodsFinding(2, "31", 14, phone, "", "G31_1"),
                        GoodsFinding(2, "33", 14, "8517130000", "", "G33"),
                        GoodsFinding(2, "33", 14, "8517130000", "", "G33")}));
  EXPECT_EQ(CountOf(protocol, "Поле: G33\r\n"_w), 4u);
  EXPECT_EQ(CountOf(protocol, "Поле: G31_1\r\n"_w), 6u);
  // Neither box starts; each closes where the next gate opens.
  ExpectInOrder("log", log,
                {"--- Товар №1 ---\r\n"_w, " Графа 33 Ok\r\n"_w, " Графа 31 Ok\r\n"_w, " Графа 33 Ok\r\n"_w,
                 " Графа 31 Ok\r\n"_w, " Графа 2&8 Ok\r\n"_w, "--- Товар №2 ---\r\n"_w});
  EXPECT_EQ(log.find(" Графа 33 Начали"_w), std::string::npos);
  EXPECT_EQ(log.find(" Графа 31 Начали"_w), std::string::npos);
}

}  // namespace
