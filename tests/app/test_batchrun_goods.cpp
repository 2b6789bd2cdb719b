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

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::TKitTable;

namespace {

const std::string kSampleSource = std::string(FERIAN_SOURCE_DIR) + "/samples/docs/gtd1/";

// A copy of the built sample declaration whose tables a case changes.
struct TFaultyDeclaration : ferian::testing::TSampleRun {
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

struct TFaultCase {
  const char* Name;
  TMakeFault Make;
  std::vector<std::string> InProtocol;  // texts the protocol holds, in this order
  std::vector<std::string> InLog;       // texts the log holds, in this order
  int ExitCode = 0;
  bool ProtocolWritten = true;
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
      {"NegativeMasses", Goods([](TKitTable& goods) {
         goods.Value(0, "G35") = "-420.500";
         goods.Value(0, "G38") = "-360.000";
         goods.Value(0, "G38_1") = "-350.000";
       }),
       // A net mass below the mass without packing, quoted as the Part of
       // the rule quotes it for a net mass under a gram.
       Joined({GoodsFinding(1, "38", 679, "-350.000", "-360.000001", "G38_1"),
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
        "Проверка не выполнена: Нет ни одного документа для проверки (база ДТ пуста)\r\n"_w},
       2, false},
  };
  return cases;
}

class FaultyGoodsDeclaration : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FaultyGoodsDeclaration, RunEndsWithItsFindingsAndLog) {
  const TFaultCase& fault = FaultCases()[GetParam()];
  TFaultyDeclaration decl;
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

}  // namespace
