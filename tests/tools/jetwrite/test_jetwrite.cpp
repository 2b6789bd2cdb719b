// The Jet 4 writer: its files read back by mdbtools' own readers (mdb-tables,
// mdb-export), its description format and its date values.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"
#include "tools/jetwrite/jetwrite.h"

// Checks the writer through files and through errors. Text descriptions are parsed into tables,
// written to a database in a temporary folder and read back by spawned command-line tools, whose
// printed text is compared with the expected text. Bad descriptions and values must throw an error
// with an exact message, whether the parser or the builder finds the fault. Table contents are
// windows-1251 inside the program and UTF-8 in description files and tool output, so expected
// texts are converted before they are compared.
extern char** environ;

namespace ferian::jet {
namespace {

using ferian::testing::TempDir;

// Runs a program from its argument vector; its standard output (UTF-8), or
// "exit N" when it fails.
std::string Output(const TempDir& dir, const std::vector<std::string>& args) {
  // The same file is truncated by every call, so a result has to be taken from the returned
  // string, not from the file after a later call.
  const std::string out = dir.File("stdout.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers go into the strings of args, which must outlive the spawn; the const_cast is
  // there only because the spawn call takes non-const char pointers.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The spawn call returns its error number instead of setting errno; with no child started there
  // is nothing to wait for.
  if (rc != 0) return "cannot start " + args[0];
  int status = 0;
  // Waiting comes before reading: only after the child has ended is its output file complete.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
  std::string text;
  ReadWholeFile(out, text);
  return text;
}

// The description in UTF-8, as the files hold it.
std::string Description() {
  return Win1251ToUtf8(
    "# two tables\n"
    "table Марки\n"_w
    "field Id integer\n"
    "field Name text 40\n"
    "field Notes memo\n"
    "field Price double\n"
    "field Registered date\n"
    "index PK_Марки primary Id\n"_w
    "index IX_Name unique Name\n"
    "row 1 | Ветролёт | первая\\nвторая | 12.5 | 2019-03-14\n"_w
    "row 2 | a \\| b | \\N | -0.25 | 01.02.2020 10:30:00\n"
    "row 3 | \\sпробел\\s | | | \\N\n"_w
    "row 4\n"
    "\n"
    "table Empty\n"
    "field Code text 3\n");
}

TEST(JetWrite, MdbToolsReadTheFilesBack) {
  TempDir dir;
  std::vector<TJetTable> tables = ParseJetDescription(Description());
  // A memo on a long-value page of its own and one on a chain of them.
  TJetTable& marks = tables[0];
  // These rows bypass the parser, so their values are plain windows-1251 without escapes.
  marks.Rows.push_back({"5", std::string("long"), std::string(1800, 'x'), "1", "2024-02-29"});
  // The closing Я shows that the end of the chain is read too, and 1899-12-30, stored as 0, must
  // come back as a date and not as an empty value.
  marks.Rows.push_back({"6", std::string("longer"), std::string(9000, 'y') + "Я"_w, "1E300", "1899-12-30"});
  const std::string file = dir.File("kit.mdb");
  WriteJetDatabase(file, tables);
  EXPECT_EQ(Output(dir, {"mdb-ver", file}), "JET4\n");
  const std::string marksName = Win1251ToUtf8("Марки"_w);
  EXPECT_EQ(Output(dir, {"mdb-tables", "-1", file}), marksName + "\nEmpty\n");
  // Quote and date formats are given explicitly, so the expected text does not rest on the tool's
  // defaults.
  const std::string csv =
      Output(dir, {"mdb-export", "-q", "'", "-T", "%Y-%m-%d %H:%M:%S", "-D", "%Y-%m-%d", file, marksName});
  // An empty value, \N and a value left out all come back as nothing between the commas, without
  // quotes. The escaped \n of row 1 returns as CR LF, and 01.02.2020 is read day first.
  const std::string expected = Win1251ToUtf8(
      "Id,Name,Notes,Price,Registered\n"
      "1,'Ветролёт','первая\r\nвторая',12.5,'2019-03-14 00:00:00'\n"_w
      "2,'a | b',,-0.25,'2020-02-01 10:30:00'\n"
      "3,' пробел ',,,\n"_w
      "4,,,,\n"
      "5,'long','" + std::string(1800, 'x') + "',1,'2024-02-29 00:00:00'\n"
      "6,'longer','" + std::string(9000, 'y') + "Я',1e+300,'1899-12-30 00:00:00'\n"_w);
  EXPECT_EQ(csv, expected);
  EXPECT_EQ(Output(dir, {"mdb-export", file, "Empty"}), "Code\n");
  EXPECT_EQ(Output(dir, {"mdb-count", file, marksName}), "6\n");
}

TEST(JetWrite, ManyRowsSpreadOverPages) {
  TempDir dir;
  TJetTable table{"Big", {{"N", TJetType::Integer, 0}, {"T", TJetType::Text, 50}}, {}, {}};
  for (int i = 0; i < 5000; ++i) table.Rows.push_back({std::to_string(i), "строка "_w + std::to_string(i)});
  const std::string file = dir.File("big.mdb");
  WriteJetDatabase(file, {table});
  const std::string csv = Output(dir, {"mdb-export", file, "Big"});
  // 5000 rows and the heading line.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5001);
  EXPECT_NE(csv.find(Win1251ToUtf8("\n4999,\"строка 4999\"\n"_w)), std::string::npos);
}

TEST(JetWrite, BadDescriptionsAndValuesNameTheirPlace) {
  struct TCase {
    std::string text;
    std::string message;
  };
  const std::vector<TCase> cases = {
      {"field A text\n", "line 1: \"field\" before the first table"},
      {"table T\nfield A blob\n", "line 2: unknown type blob"},
      {"table T\nfield A integer 5\n", "line 2: a length 1..255 for text columns only"},
      {"table T\nfield A text\nrow 1 | 2\n", "line 3: more values than fields"},
      {"table T\nfield A text\nrow a\\q\n", "line 3: unknown escape \\q"},
      {"table T\nfrobnicate\n", "line 2: unknown statement frobnicate"},
  };
  for (const TCase& c : cases) {
    try {
      ParseJetDescription(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EJetWriteError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A text that builds gives "built", which matches no expected message.
  const auto buildError = [](const std::string& text) -> std::string {
    try {
      BuildJetDatabase(ParseJetDescription(text));
    } catch (const EJetWriteError& e) {
      return e.what();
    }
    return "built";
  };
  EXPECT_EQ(buildError("table T\nfield N integer\nrow 12x\n"), "jetwrite: T.N, row 1: not an integer: 12x");
  // Digits only, but above 2147483647, the largest 32-bit integer.
  EXPECT_EQ(buildError("table T\nfield N integer\nrow 3000000000\n"), "jetwrite: T.N, row 1: not an integer: 3000000000");
  // Both rows are bad; the first one is reported.
  EXPECT_EQ(buildError("table T\nfield D date\nrow 1\nrow 2023-02-29\n"), "jetwrite: T.D, row 1: not a date: 1");
  EXPECT_EQ(buildError("table T\nfield S text 3\nrow abcd\n"), "jetwrite: T.S, row 1: longer than 3 characters");
  EXPECT_EQ(buildError("table T\nfield S text\nindex I S,X\n"), "jetwrite: index I: no column X");
  // Names differing only in case count as the same, for columns here and for tables below.
  EXPECT_EQ(buildError("table T\nfield S text\nfield s memo\n"), "jetwrite: T.s twice");
  EXPECT_EQ(buildError("table T\nfield S text\ntable t\nfield S text\n"), "jetwrite: table t twice");
}

TEST(JetWrite, DatesAreDaysSinceTheEndOf1899) {
  struct TCase {
    const char* text;
    double value;
  };
  // Before day 0 the time still counts away from zero: 06:00 on 1899-12-29 is day -1 with 0.25
  // subtracted, -1.25 and not -0.75.
  const TCase cases[] = {{"1899-12-30", 0},           {"1900-01-01", 2},       {"2024-01-15", 45306},
                         {"15.01.2024 06:00", 45306.25}, {"1899-12-29 06:00:00", -1.25}, {"2000-02-29 12:00:00", 36585.5}};
  for (const TCase& c : cases) {
    // A start value that no case expects, so a result left unset fails.
    double value = -99;
    EXPECT_TRUE(JetDateValue(c.text, value)) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
  for (const char* bad : {"", "2024-13-01", "2023-02-29", "31.04.2024", "2024-01-15 24:00", "2024-01-15x"}) {
    double value = 0;
    EXPECT_FALSE(JetDateValue(bad, value)) << bad;
  }
}

}  // namespace
}  // namespace ferian::jet
