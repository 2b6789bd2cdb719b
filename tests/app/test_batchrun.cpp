// Runs the built program in batch mode on the sample declaration and compares
// the protocol files with the expected ones in tests/data/protocols/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"


using namespace ferian;
using ferian::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// What the declaration program left for us: findings of its own checks.
const char8_t* const kExportErr =
    u8"G33\\1/1;Код товара <b>не соответствует</b> описанию\r\n"
    u8"\r\n"
    u8"23_1;Не указан курс валюты\r\n"
    u8"G44\\1\\DOCTEXT;Текст документа\r\n"
    u8"G15;Страна отправления\r\n";

struct SampleRun {
  TempDir dir;
  std::string exe;
  std::string docs;
  std::string zorvel;

  SampleRun() {
    const std::string build = FERIAN_BINARY_DIR;
    exe = dir.File("prog/ferian");
    ForceDirectories(dir.File("prog"));
    fs::copy_file(build + "/app/ferian", exe);
    fs::copy(build + "/app/Parvek", dir.File("prog/Parvek"), fs::copy_options::recursive);
    ForceDirectories(dir.File("docs"));
    fs::copy(build + "/samples/docs/gtd1", dir.File("docs/gtd1"), fs::copy_options::recursive);
    docs = dir.File("docs/gtd1/");
    zorvel = build + "/samples/zorvel/";
    ForceDirectories(dir.File("data/Vorn/Zrv"));
    dir.Write("docs/gtd1/ExportErr.$$$", Utf8ToWin1251(reinterpret_cast<const char*>(kExportErr)));
  }

  int Run(const std::vector<std::string>& args) {
    return ferian::testing::RunWithoutDisplay(exe, args, dir.File("data"), dir.File("cache"));
  }

  // The kit's user folder: the user's settings with the error criteria.
  void UseKitUser() {
    fs::copy(std::string(FERIAN_BINARY_DIR) + "/samples/user", dir.File("data/Vorn/Zrv"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  std::string Log() const {
    std::string bytes;
    ReadWholeFile(dir.File("data/Vorn/Zrv/Dolmex.log"), bytes);
    return bytes;
  }

  // Runs the check with the protocol file name and the switches; returns the file.
  std::string Check(const std::string& protocol, const std::vector<std::string>& switches) {
    std::vector<std::string> args = {docs, dir.File(protocol), "/ZORV" + zorvel};
    args.insert(args.end(), switches.begin(), switches.end());
    EXPECT_EQ(Run(args), 0);
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(dir.File(protocol), bytes)) << protocol;
    return bytes;
  }
};

// The expected file: readable UTF-8 with LF, turned into the program's bytes.
std::string Expected(const std::string& name) {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_TEST_DATA) + "/protocols/" + name, text)) << name;
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Utf8ToWin1251(crlf);
}

// Every line in order, each found after the one before.
void ExpectLinesInOrder(const std::string& log, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << Win1251ToUtf8(line) << "\n--- log ---\n" << Win1251ToUtf8(log);
    at = found + line.size();
  }
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void ExpectSameBytes(const std::string& actual, const std::string& expected) {
  EXPECT_EQ(actual, expected) << "--- actual ---\n" << Win1251ToUtf8(actual);
}

}  // namespace

TEST(SampleBatchRun, TextProtocol) {
  SampleRun run;
  ExpectSameBytes(run.Check("protocol.txt", {"/TXT"}), Expected("sample_gtd.txt"));
  // The findings of the declaration program were taken over and their file removed.
  EXPECT_FALSE(FileExists(run.docs + "ExportErr.$$$"));
  EXPECT_TRUE(FileExists(run.docs + "DBR.DBF"));
}

TEST(SampleBatchRun, TextProtocolInDosCodePage) {
  SampleRun run;
  ExpectSameBytes(run.Check("protocol.txt", {"/TXT", "/D"}), AnsiToOemText(Expected("sample_gtd.txt")));
}

TEST(SampleBatchRun, HtmlProtocol) {
  SampleRun run;
  const std::string html = run.Check("protocol.htm", {"/HTM"});
  ExpectSameBytes(html, Expected("sample_gtd.htm"));
  // Goods number 0 is printed as 1 in HTML.
  EXPECT_EQ(html.find("'font-size:10pt'>0</TD>"), std::string::npos);
}

TEST(SampleBatchRun, RtfProtocol) {
  SampleRun run;
  ExpectSameBytes(run.Check("protocol.rtf", {"/RTF"}), Expected("sample_gtd.rtf"));
}

TEST(SampleBatchRun, MachineReadableProtocolAndExportDeleted) {
  SampleRun run;
  ExpectSameBytes(run.Check("protocol.~GT", {}), Expected("sample_gtd.~GT"));
  // The declaration program's export serves one check: its tables are gone,
  // everything else in the folder stays.
  EXPECT_FALSE(FileExists(run.docs + "DBR.DBF"));
  EXPECT_FALSE(FileExists(run.docs + "DBRTOVAR.DBF"));
  run.dir.Write("docs/gtd1/keep.txt", "x");
  EXPECT_TRUE(FileExists(run.docs + "keep.txt"));
}

TEST(SampleBatchRun, DelSwitchDeletesTheLoadedTablesAfterTheProtocol) {
  SampleRun run;
  run.dir.Write("docs/gtd1/other.dbf.bak", "x");
  run.Check("protocol.txt", {"/TXT", "/DEL"});
  EXPECT_FALSE(FileExists(run.docs + "DBR.DBF"));
  EXPECT_TRUE(FileExists(run.docs + "other.dbf.bak"));
}

TEST(SampleBatchRun, LogShowsKindsCatalogueAndReferenceList) {
  SampleRun run;
  run.Check("protocol.txt", {"/TXT", "/Log"});
  TIniFile errors(std::string(FERIAN_BINARY_DIR) + "/app/Parvek/Errors.Chk");
  const std::size_t codes = errors.ReadSection("ErrText").size();
  ASSERT_GT(codes, 0u);
  ExpectLinesInOrder(run.Log(), {
      "Чтение проверяемых документов\r\n"_w,
      "Читаем документ GTD\r\n"_w,
      "ОК\r\n"_w,
      "Читаем документ KUT\r\n"_w,
      "ОК\r\n"_w,
      "Чтение файла справочников Refers.dat:\r\n"_w,
      // COUNTRS, CURRENCY, VALUTA, TYPE, 47_1, TN2PRICE and the eleven
      // tariff tables: the "^" line is skipped, "/" ends the list.
      "Всего: 17 спарвчников\r\nОК\r\n"_w,
      "Чтение списка ошибок (Default): \r\nОК\r\n"_w,
      "Кол-во ошибок "_w + IntToStr(static_cast<int>(codes)) + "\r\n",
      "Обработка *.DCF файлов\r\n"_w,
      "Найдено документов: "_w,
      "Иницализация завершена: "_w,
  });
}

TEST(SampleBatchRun, UserCriteriaOfTheKitAskTheCountryAndCurrencyReferences) {
  SampleRun run;
  run.UseKitUser();
  const std::string protocol = run.Check("protocol.txt", {"/TXT", "/Log"});
  const std::string log = run.Log();
  const std::string ref = std::string(FERIAN_BINARY_DIR) + "/samples/zorvel/Ref/";
  // Each reference is opened once for the run, however often it is asked.
  for (const char* table : {"Countrs.dbf", "Currency.dbf", "Valuta.dbf"}) {
    EXPECT_EQ(CountOf(log, " Открываем справочник "_w + ref + table), 1u) << table;
    EXPECT_EQ(CountOf(log, " Файл "_w + ref + table + " успешно открыт"_w), 1u) << table;
  }
  ExpectLinesInOrder(log, {
      " Ключ поиска :COUNTRS|ALFA2|CN||#JUSTFIND#|\r\n"_w,
      " Ключ поиска :CURRENCY|VNM|USD||#JUSTFIND#|\r\n"_w,
      " Ключ поиска :VALUTA|BUK|DATA|USD|20.01.2026||OKURS|\r\n Результат   :78.3150\r\n"_w,
      "DBR.G23 NOTCHKREF Valuta.dbf,BUK,DBR.G221,DATA,DBR.G072,OKURS - Нет ошибки в документе\r\n"_w,
      // The country of origin of the second goods item is answered from the lookup cache.
      " Анализ проверенного ранее значения. Справочник Countrs.dbf\r\n"_w,
  });
  EXPECT_EQ(CountOf(log, "NOTINREF"), 4u);  // G15A, G221 and G34 of both goods items
  EXPECT_EQ(CountOf(log, " - Есть ошибка в документе"_w), 1u);
  // The declaration agrees with the references: only the value criterion is in the protocol.
  EXPECT_NE(protocol.find("Графа: 42\r\nФактурная стоимость товара из Китая больше 30000"_w),
            std::string::npos)
      << Win1251ToUtf8(protocol);
  EXPECT_EQ(protocol.find("классификатор"_w), std::string::npos);
}

TEST(SampleBatchRun, StructuresOfTheDeclarationAreComparedWithTheKitsTables) {
  SampleRun run;
  const std::string protocol = run.Check("protocol.txt", {"/TXT", "/Log"});
  const std::string log = run.Log();
  ExpectLinesInOrder(log, {
      "Получение HDR-файлов: OK\r\n"_w,
      "---Проверка структуры GTD---\r\n"_w,
      "Сравнили "_w + run.zorvel + "HDR/DBR.DBF c " + run.docs,
      "Проверка заполнениня док-та "_w,
  });
  // Every table of the declaration has its structure, and they agree.
  EXPECT_EQ(CountOf(log, "Сравнили "_w), 24u);
  EXPECT_EQ(log.find("Отсутствует HDR файл"_w), std::string::npos);
  EXPECT_EQ(log.find("Formats.exp"), std::string::npos);
  EXPECT_EQ(protocol.find("Проверка структуры"_w), std::string::npos);
}
