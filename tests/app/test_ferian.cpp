// Runs the built program in batch mode without a display and reads its log.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/fileio.h"
#include "core/text.h"
#include "tests/support/temp_dir.h"

extern char** environ;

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
    ForceDirectories(dir.File("data/Vorn/Zrv"));
  }

  // Runs the program without a display; returns its exit status.
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    const auto dropped = [](const std::string& item) {
      for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_DATA_HOME=", "XDG_CACHE_HOME="})
        if (item.rfind(drop, 0) == 0) return true;
      return false;
    };
    for (char** e = environ; *e; ++e)
      if (!dropped(*e)) env.push_back(*e);
    env.push_back("XDG_DATA_HOME=" + dir.File("data"));
    env.push_back("XDG_CACHE_HOME=" + dir.File("cache"));
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, cargv.data(), cenv.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
  ASSERT_EQ(p.Run({doc, p.dir.File("out.txt"), "/Log"}), 0);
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
  // The run ends as its main window closes: the settings are written back.
  std::string settings;
  ASSERT_TRUE(ReadWholeFile(p.dir.File("data/Vorn/Zrv/Parvek.ini"), settings));
  EXPECT_NE(settings.find("AppVer=1."), std::string::npos);
  EXPECT_NE(settings.find("NotUseEd2Doc=NO"), std::string::npos);
}

TEST(Program, FailedInitialisationEndsWithoutWindows) {
  ProgramFolder p(false);
  ASSERT_EQ(p.Run({p.dir.File("docs/"), "out.txt", "/Log"}), 0);
  const std::string log = p.Log();
  ExpectLinesInOrder(log, {"---Инициализация программы---"_w, "ошибка инициализации!\r\n"_w});
  EXPECT_EQ(log.find("Создание форм"_w), std::string::npos);
}

TEST(Program, NoLogWithoutTheSwitch) {
  ProgramFolder p(true);
  ASSERT_EQ(p.Run({p.dir.File("docs/"), "out.txt"}), 0);
  EXPECT_FALSE(FileExists(p.dir.File("data/Vorn/Zrv/Dolmex.log")));
}
