// The check scripts through the program: a batch run of the sample
// declaration with a user script of its own in the user folder.
#include <gtest/gtest.h>

#include <string>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_run.h"

using namespace ferian;

namespace {

struct ScriptRun : ferian::testing::TSampleRun {
  void WriteUserScript(const std::string& text) { dir.Write("data/Vorn/Zrv/Parvek/MyScript.Chk", text); }
  void WriteSettings(const std::string& text) { dir.Write("data/Vorn/Zrv/Parvek.ini", text); }
  bool LogHas(const std::string& part) const { return Log().find(part) != std::string::npos; }
  // A check of the sample into protocol.txt: its exit code, with the
  // protocol and what the run said on stderr.
  int CheckSaying(std::string& protocol, std::string& said) {
    const std::string errors = dir.File("stderr.txt");
    const int code = ferian::testing::RunWithoutDisplay(
        exe, {docs, dir.File("protocol.txt"), "/ZORV" + zorvel, "/TXT", "/Log"}, dir.File("data"),
        dir.File("data-cache"), 120, {}, errors);
    protocol = Read(dir.File("protocol.txt"));
    said = Read(errors);
    return code;
  }
};

}  // namespace

// A user script that does not compile is reported in the run log; the
// check goes on and writes the protocol it writes without any script.
TEST(ScriptBatchRun, AScriptThatDoesNotCompileIsLoggedAndTheProtocolWritten) {
  ScriptRun plain;
  const std::string expected = plain.Check("protocol.txt", {"/TXT", "/Log"});
  ASSERT_FALSE(expected.empty());

  ScriptRun run;
  run.WriteUserScript("[GTD]\r\nbegin\r\n  Unknown(1);\r\nend.\r\n");
  EXPECT_EQ(run.Check("protocol.txt", {"/TXT", "/Log"}), expected);
  EXPECT_TRUE(run.LogHas(" Запуск пользовательского скрипта из "_w + run.dir.File("data/Vorn/Zrv/Parvek/MyScript.Chk") +
                         " по документу GTD"_w))
      << Win1251ToUtf8(run.Log());
  EXPECT_TRUE(run.LogHas(std::string("Ошибка обработки скрипта [GTD]:"_w) + "\n\r" + "Документ GTD Ошибка в скрипте: "_w));
  EXPECT_TRUE(run.LogHas(" Проверка скриптом закончена"_w));
}

// A looping script of a batch run ends after ScriptTimeLimit seconds with a
// log line; the check goes on and its protocol is written.
TEST(ScriptBatchRun, ALoopingScriptEndsAfterTheTimeLimit) {
  ScriptRun run;
  run.WriteSettings("[Options]\r\nScriptTimeLimit=2\r\n");
  run.WriteUserScript("[GTD]\r\nvar N: Integer;\r\nbegin\r\n  while True do N := N + 1;\r\nend.\r\n");
  const std::string protocol = run.Check("protocol.txt", {"/TXT", "/Log"});
  EXPECT_FALSE(protocol.empty());
  const std::string script = run.dir.File("data/Vorn/Zrv/Parvek/MyScript.Chk");
  EXPECT_TRUE(run.LogHas(" Скрипт "_w + script + " остановлен: он выполнялся дольше 2 с (ScriptTimeLimit в Parvek.ini)"_w))
      << Win1251ToUtf8(run.Log());
  EXPECT_TRUE(run.LogHas("Ошибка обработки скрипта [GTD]:"_w));
  EXPECT_TRUE(run.LogHas("Проверка документа законченна "_w));
}

// A finding of the user's script enters the protocol with its own text, its
// level and its required value, at the box and goods item of the record the
// script named; a catalogue code takes the catalogue's message.
TEST(ScriptBatchRun, AScriptsFindingReachesTheProtocol) {
  ScriptRun run;
  run.WriteUserScript("[GTD]\r\nbegin\r\n  SetError('DBRTOVAR\\2\\G31', '"_w + std::string("Описание второго товара"_w) +
                      "', 'TEXT', 2);\r\n  SetError('DBRTOVAR\\9\\G31', 'none', '', 2);\r\nend.\r\n");
  const std::string protocol = run.Check("protocol.txt", {"/TXT", "/Log"});
  const std::string finding = std::string("Товар № 2\r\nГрафа: G31\r\nОписание второго товара\r\n"_w) +
                              "Уровень: Предупреждение\r\nКод ошибки: 56797\r\n"_w;
  EXPECT_NE(protocol.find(finding), std::string::npos)
      << Win1251ToUtf8(protocol);
  EXPECT_NE(protocol.find("Необходимое значение: TEXT\r\nDBF файл: DBRTOVAR.DBF\r\n"_w), std::string::npos);
  EXPECT_EQ(protocol.find("none"), std::string::npos);
}

// A user script that does not run to its end (it does not compile, fails
// while it runs, or is stopped by the time limit) leaves the exit code and
// the protocol of a run without it; stderr says in one line which script
// did not run to its end and why, once for the run.
TEST(ScriptBatchRun, AScriptThatDoesNotRunToItsEndIsSaidOnStderr) {
  ScriptRun plain;
  std::string expected, none;
  ASSERT_EQ(plain.CheckSaying(expected, none), 0);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(none, "");

  const struct {
    const char* name;
    std::string script;
    std::string why;  // how the line on stderr ends
  } cases[] = {
      {"does not compile", "[GTD]\r\nbegin\r\n  Unknown(1);\r\nend.\r\n", "ошибка в скрипте: "_w},
      {"fails while it runs", "[GTD]\r\nvar N: Integer;\r\nbegin\r\n  N := 0;\r\n  N := 1 div N;\r\nend.\r\n",
       "ошибка в скрипте: Division by zero\n"_w},
      {"runs past the time limit", "[GTD]\r\nvar N: Integer;\r\nbegin\r\n  while True do N := N + 1;\r\nend.\r\n",
       "остановлен: он выполнялся дольше 2 с (ScriptTimeLimit в Parvek.ini)\n"_w},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    run.WriteSettings("[Options]\r\nScriptTimeLimit=2\r\n");
    run.WriteUserScript(c.script);
    std::string protocol, said;
    EXPECT_EQ(run.CheckSaying(protocol, said), 0);
    EXPECT_EQ(protocol, expected);
    const std::string start = "ferian: " + Win1251ToUtf8("скрипт "_w + run.dir.File("data/Vorn/Zrv/Parvek/MyScript.Chk") +
                                                         " [GTD] не выполнен до конца: "_w + c.why);
    EXPECT_EQ(said.substr(0, start.size()), start) << said;
    // One line.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
}
