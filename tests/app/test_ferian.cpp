// Runs the built program in batch mode without a display and reads its log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"


using namespace ferian;
using ferian::testing::TempDir;

namespace {

const char* const kChkDoc =
    "[XMLDOCS]\r\nList=GTD\r\n[Documents]\r\nGTD=Декларация на товары\r\n"_w
    "[GTD]\r\nShortName=ДТ\r\nFile1=DBRHEAD.DBF\r\n"_w;
const char* const kDocGrafs = "[GTD.GRAFS]\r\nG011=Графа 1\r\n"_w;

// A program folder of its own: the built executable with our data files beside it.
struct ProgramFolder {
  TempDir dir;
  std::string exe;

  explicit ProgramFolder(bool withKinds) {
    exe = dir.File("prog/ferian");
    ForceDirectories(dir.File("prog/Parvek"));
    std::filesystem::copy_file(std::string(FERIAN_BINARY_DIR) + "/app/ferian", exe);
    if (withKinds) {
      dir.Write("prog/Parvek/ChkDoc.ini", kChkDoc);
      dir.Write("prog/Parvek/DocGrafs.chk", kDocGrafs);
    }
    // The program folder serves as the declaration program's folder too, as
    // it does without "/ZORV": a batch run refuses one without the program,
    // its table structures and its Zrv.ini.
    dir.Write("prog/Zrv.ini", "[System]\r\n");
    dir.Write("prog/zorv.exe", "MZ");
    ForceDirectories(dir.File("prog/HDR"));
    ForceDirectories(dir.File("data/Vorn/Zrv"));
  }

  // Runs the program without a display; returns its exit status.
  int Run(const std::vector<std::string>& args) {
    return ferian::testing::RunWithoutDisplay(exe, args, dir.File("data"), dir.File("cache"));
  }

  std::string Log() const {
    std::string bytes;
    ReadWholeFile(dir.File("data/Vorn/Zrv/Dolmex.log"), bytes);
    return bytes;
  }
};

// Every line in order, each found after the one before.
void ExpectLinesInOrder(const std::string& log, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << Win1251ToUtf8(line) << "\n--- log ---\n" << Win1251ToUtf8(log);
    at = found + line.size();
  }
}

}  // namespace

TEST(Program, BatchRunWithoutDisplayLogsTheStartUp) {
  ProgramFolder p(true);
  const std::string doc = p.dir.Write("docs/doc.gtd", "x");
  // A document file of a declaration is converted before its check; without
  // the declaration program's formats it cannot be: the run starts up,
  // checks nothing and says so.
  ASSERT_EQ(p.Run({doc, p.dir.File("out.txt"), "/Log"}), 2);
  const std::string prog = p.dir.File("prog/");
  ExpectLinesInOrder(p.Log(), {
      "---------- Фериан ----------\r\n"_w,
      "Версия: "_w,
      "Время запуска: "_w,
      "---Начальные параметры---\r\n"_w,
      "WorkDir: " + prog + "\r\n",
      "ParvekDir: " + prog + "Parvek/\r\n",
      "AddRefDir: " + prog + "Parvek/Ref/\r\n",
      "TempDir: " + p.dir.File("cache/Vorn/Zrv/CHK_TMP/") + "\r\n",
      "Каталог пользователя: "_w + p.dir.File("data/Vorn/Zrv/") + "\r\n",
      "Запуск командной строкой: Да\r\n\r\n"_w,
      "---Установка форматов---"_w,
      "---Инициализация программы---\r\n"_w,
      "Обработка переданных параметров\r\n"_w,
      "Vorn File: " + doc + "\r\n",
      "ErrFileName: " + p.dir.File("out.txt") + "\r\n",
      "ParamString: /LOG\r\n",
      "Чтение настроек из Parvek.ini\r\n"_w,
      "Окончательные данные о каталогах\r\n"_w,
      "Имя проверяемого документа: GTD\r\n"_w,
      "Создание форм\r\n"_w,
      "Основное окно программы: CheckMainForm\r\n\r\n"_w,
      "Иницализация завершена: "_w,
      std::string(42, '-') + "\r\n\r\n",
  });
  EXPECT_NE(p.Log().find("Проверка не выполнена: Невозможно получить HDR-файлы для документа GTD\r\n"_w),
            std::string::npos);
  // The start notes the version that started with the settings file; a
  // batch run writes none of the settings themselves.
  std::string settings;
  ASSERT_TRUE(ReadWholeFile(p.dir.File("data/Vorn/Zrv/Parvek.ini"), settings));
  EXPECT_NE(settings.find("AppVer=1."), std::string::npos);
  EXPECT_EQ(settings.find("NotUseEd2Doc="), std::string::npos);
  EXPECT_EQ(settings.find("BaseDir="), std::string::npos);
}

TEST(Program, FailedInitialisationEndsWithoutWindows) {
  ProgramFolder p(false);
  ForceDirectories(p.dir.File("docs"));
  // Without its document kinds a batch run checks nothing: not a success.
  ASSERT_EQ(p.Run({p.dir.File("docs/"), "out.txt", "/Log"}), 2);
  const std::string log = p.Log();
  ExpectLinesInOrder(log, {"---Инициализация программы---"_w,
                           "Проверка не выполнена: Ошибка инициализации: не загружены виды документов из "_w,
                           "ошибка инициализации!\r\n"_w});
  EXPECT_EQ(log.find("Создание форм"_w), std::string::npos);
}

TEST(Program, NoLogWithoutTheSwitch) {
  ProgramFolder p(true);
  ForceDirectories(p.dir.File("docs"));
  // An empty documents folder: nothing to check.
  ASSERT_EQ(p.Run({p.dir.File("docs/"), "out.txt"}), 2);
  EXPECT_FALSE(FileExists(p.dir.File("data/Vorn/Zrv/Dolmex.log")));
}
