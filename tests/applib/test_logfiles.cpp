#include "applib/logfiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "applib/appstate.h"
#include "applib/system.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/temp_dir.h"

namespace ferian::applib {
namespace {

std::string ReadAll(const std::string& file) {
  std::string bytes;
  ReadWholeFile(file, bytes);
  return bytes;
}

// Writes count messages of the writer to the log from a forked process.
pid_t ForkWriter(const std::string& file, int writer, int count) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 0;
  {
    TRuntime rt;
    TLogFile log(rt, file);
    log.LockTimeoutMs = 600000;  // the other writer may be kept off the processor on a loaded machine
    for (int n = 0; n < count; ++n)
      log.Write("writer " + std::to_string(writer) + " message " + std::to_string(n) + " " + std::string(40, 'a' + writer));
    status = log.LostMessages() == 0 ? 0 : 1;
  }
  ::_exit(status);
}

TEST(AppLogFiles, TwoProcessesKeepEveryMessageWhole) {
  testing::TempDir dir;
  const std::string file = dir.File("shared.log");
  constexpr int kCount = 10000;
  const pid_t first = ForkWriter(file, 1, kCount);
  const pid_t second = ForkWriter(file, 2, kCount);
  for (pid_t pid : {first, second}) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = ReadAll(file);
  std::map<int, int> next;  // each writer's messages arrive whole and in order
  std::size_t pos = 0, messages = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string message = text.substr(pos, end - pos);
    const int writer = message.size() > 7 ? message[7] - '0' : 0;
    ASSERT_TRUE(writer == 1 || writer == 2) << message;
    const std::string expected = "writer " + std::to_string(writer) + " message " + std::to_string(next[writer]++) +
                                 " " + std::string(40, 'a' + writer);
    ASSERT_EQ(message, expected);
    ++messages;
    pos = end + 4;
  }
  EXPECT_EQ(messages, 2u * kCount);
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AppLogFiles, LogOverItsLimitIsCutAfterALineBreak) {
  testing::TempDir dir;
  TRuntime rt;
  const std::string file = dir.File("cut.log");
  TLogFile log(rt, file);
  log.SizeLimit = 40;
  log.EmptyLineAfterMessage = false;
  log.Write("0123456789012345678901234567890123");  // 36 bytes: under the limit
  EXPECT_EQ(ReadAll(file).size(), 36u);
  log.Write("line two");  // 46 bytes: the last 40 begin inside the first line
  EXPECT_EQ(ReadAll(file), "line two\r\n");

  // A tail whose only line break ends the file is cut at the exact position:
  // the end of a message longer than the limit stays.
  const std::string other = dir.File("nobreak.log");
  TLogFile raw(rt, other);
  raw.SizeLimit = 10;
  raw.EmptyLineAfterMessage = false;
  raw.Write("abcdefghijklmnop");
  EXPECT_EQ(ReadAll(other), "ijklmnop\r\n");
  raw.SizeLimit = 0;  // no trimming
  raw.Write("abcdefghijklmnop");
  EXPECT_EQ(ReadAll(other).size(), 28u);
}

// A named log with its defaults (an empty line after each message): a
// message longer than the limit keeps its end, followed by its line breaks;
// a shorter one after a long one is kept from the line after the cut.
TEST(AppLogFiles, ANamedLogKeepsTheEndOfAMessageLongerThanItsLimit) {
  testing::TempDir dir;
  TRuntime rt;
  const std::string file = dir.File("named.log");
  WriteNamedLog(rt, file, "0123456789abcdefghijklmnop", 16);
  EXPECT_EQ(ReadAll(file), "efghijklmnop\r\n\r\n");
  WriteNamedLog(rt, file, "qrs", 0);
  EXPECT_EQ(ReadAll(file), "\r\nqrs\r\n\r\n");
  WriteNamedLog(rt, file, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0);
  EXPECT_EQ(ReadAll(file), "OPQRSTUVWXYZ\r\n\r\n");
  FreeAllNamedLogs(rt);
}

TEST(AppLogFiles, LockedLogSendsTheMessageToTheSystemLog) {
  testing::TempDir dir;
  TRuntime rt;
  std::vector<std::string> systemLog;
  AppLib(rt).SystemLog = [&systemLog](const std::string& text) { systemLog.push_back(text); };
  const std::string file = dir.File("locked.log");
  TLogFile log(rt, file);
  log.LockTimeoutMs = 100;
  log.Write("first");

  const int holder = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  log.Write("lost one");
  ASSERT_EQ(systemLog.size(), 1u);
  const std::string expectedError = std::string("Ошибка записи в журнал. Ошибка записи в файл \""_w) + file + "\": " +
                                    "Ошибка системы. Code: "_w;
  EXPECT_EQ(systemLog[0].rfind(expectedError, 0), 0u);
  EXPECT_NE(systemLog[0].find(std::string("\r\n\r\n") + "Сообщение журнала:"_w + "\r\nlost one"), std::string::npos);
  // The headless run was asked once, with the retry question, and answered Cancel.
  const auto& shown = static_cast<THeadlessMessages&>(*rt.messages).Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Повторить попытку?"_w), std::string::npos);
  // Once a message is lost nobody is asked again.
  log.Write("lost two");
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(log.LostMessages(), 2);

  ::flock(holder, LOCK_UN);
  ::close(holder);
  log.Write("back");
  EXPECT_EQ(ReadAll(file), std::string("first\r\n\r\n") + "-- Missing data(пропущено 2 сообщений)"_w + "\r\nback\r\n\r\n");
  EXPECT_EQ(log.LostMessages(), 0);
}

TEST(AppLogFiles, UnopenableLogGoesToTheSystemLog) {
  testing::TempDir dir;
  TRuntime rt;
  std::vector<std::string> systemLog;
  AppLib(rt).SystemLog = [&systemLog](const std::string& text) { systemLog.push_back(text); };
  TLogFile log(rt, dir.File("missing/folder.log"));
  log.OpenRetryDelayMs = 0;
  log.Write("nowhere");
  ASSERT_EQ(systemLog.size(), 1u);
  EXPECT_EQ(systemLog[0].rfind("Ошибка записи в журнал. Не удалось открыть файл журнала \""_w, 0), 0u);
  EXPECT_NE(systemLog[0].find("Code: 2. No such file or directory."), std::string::npos);
}

TEST(AppLogFiles, NamedLogs) {
  testing::TempDir dir;
  TRuntime rt;
  const std::string file = dir.File("named.log");
  WriteNamedLog(rt, "", "ignored", 0);
  EXPECT_TRUE(AppLib(rt).NamedLogs.empty());
  WriteNamedLog(rt, file, "one", 1000);
  EXPECT_EQ(&GetNamedLog(rt, dir.Path() + "NAMED.LOG"), &GetNamedLog(rt, file));
  EXPECT_EQ(GetNamedLog(rt, file).SizeLimit, 1000);
  WriteNamedLog(rt, file, "two", 0);  // keeps the limit
  EXPECT_EQ(GetNamedLog(rt, file).SizeLimit, 1000);
  EXPECT_EQ(ReadAll(file), "one\r\n\r\ntwo\r\n\r\n");
  FreeNamedLog(rt, file);
  EXPECT_TRUE(AppLib(rt).NamedLogs.empty());
  GetNamedLog(rt, file);
  FreeAllNamedLogs(rt);
  EXPECT_TRUE(AppLib(rt).NamedLogs.empty());
}

TEST(AppLogFiles, CappedAppenderKeepsTheLastHalfLimit) {
  testing::TempDir dir;
  TRuntime rt;
  const std::string file = dir.File("big.log");
  std::string bytes(12 * 1048576, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(WriteFileAtomic(file, bytes));
  ASSERT_TRUE(AppendLogCapped(rt, "new line", file, 0));
  const std::string text = ReadAll(file);
  ASSERT_EQ(text.size(), 5242880u + 10u);
  EXPECT_EQ(text.substr(0, 5242880), bytes.substr(bytes.size() - 5242880));
  EXPECT_EQ(text.substr(5242880), "new line\r\n");
  // Checked once in the run: a file grown past the limit later is left alone.
  ASSERT_TRUE(AppendLogCapped(rt, "x", file, 100));
  EXPECT_EQ(ReadAll(file).size(), 5242880u + 13u);
  EXPECT_FALSE(AppendLogCapped(rt, "x", dir.File("missing/x.log"), 0));
}

TEST(AppLogFiles, LogLineRouting) {
  testing::TempDir dir;
  TRuntime rt;
  rt.UserDir = dir.Path();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(WriteLogRaw(rt, "на экран"_w, "con", 0));
  EXPECT_TRUE(WriteLogRaw(rt, "two", "CON", 0));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), Win1251ToUtf8("на экран"_w) + "\ntwo\n");
  EXPECT_FALSE(FileExists("con"));
  // Only the two spellings name the console; "Con" is a file like any other.
  {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(WriteLogRaw(rt, "file", "Con", 0));
    FreeAllNamedLogs(rt);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    std::filesystem::current_path(here);
    EXPECT_TRUE(FileExists(dir.File("Con")));
  }

  WriteLogLine(rt, "no file, no debug log", "", 0);
  EXPECT_FALSE(FileExists(dir.File("Debug.log")));
  AppLib(rt).DebugLogOn = true;
  WriteLogLine(rt, "debug", "", 0);
  EXPECT_EQ(ReadAll(dir.File("Debug.log")), "debug\r\n\r\n");
  AppLib(rt).NoLogOutput = true;
  WriteLogLine(rt, "silent", "", 0);
  EXPECT_EQ(ReadAll(dir.File("Debug.log")), "debug\r\n\r\n");
  AppLib(rt).NoLogOutput = false;

  AppLib(rt).UseCappedAppender = true;
  WriteTimedLogLine(rt, "stamped", dir.File("timed.log"), 0);
  const std::string stamped = ReadAll(dir.File("timed.log"));
  EXPECT_EQ(stamped.front(), '[');
  EXPECT_EQ(stamped.substr(stamped.size() - 11), "] stamped\r\n");
  EXPECT_THROW(WriteLogLine(rt, "x", dir.File("missing/x.log"), 0), EAppLibError);
}

}  // namespace
}  // namespace ferian::applib
