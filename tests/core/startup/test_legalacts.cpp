#include "core/startup/legalacts.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/files/fileio.h"
#include "core/findings/order.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/startup/userio.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

const std::vector<std::string>& Shown(const TRuntime& rt) {
  return static_cast<const THeadlessMessages&>(*rt.messages).Shown();
}

// A program that writes its arguments, one per line, into the file named by its folder.
std::string ArgsWriter(const TempDir& dir, const std::string& name) {
  const std::string path = dir.Write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
  chmod(path.c_str(), 0755);
  return path;
}

const std::string kNoViewer = std::string("Просмотр приказов возможен только при установленной програме \"Толмар\"."_w) +
                              "\n\r" + "За дополнительной информацией обратитесь в фирму \"Ворн\""_w;

}  // namespace

// The scheme of a dotted act code decides whether it reaches the desktop.
TEST(LegalActs, AddressSchemes) {
  const struct {
    const char* address;
    const char* scheme;
  } cases[] = {
      {"https://www.vorn.ru/act.htm", "https"},
      {"HTTP://example.org/a.pdf", "http"},
      {"file:///etc/passwd", "file"},
      {"FILE:act.doc", "file"},
      {"javascript:alert(1).x", "javascript"},
      {"C:\\acts\\act.doc", "c"},
      {"www.vorn.ru/act.htm", ""},
      {"www.vorn.ru:8080/act.htm", ""},
      {"www.vorn.ru:8080", ""},
      {"act.htm", ""},
      {":x.htm", ""},
      {"1x:act.htm", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderAddressScheme(c.address), c.scheme) << c.address;
  EXPECT_EQ(OrderWebAddress("P12"), "https://www.vorn.ru/lirvan/P12/");
}

TEST(LegalActs, ShowOrderWithoutViewer) {
  TRuntime rt;
  ShowOrder(rt, "P12", 0);  // no viewer configured: nothing happens
  EXPECT_TRUE(Shown(rt).empty());
  TempDir dir;
  rt.TolmarPath = dir.File("Tolmar.exe");
  ShowOrder(rt, "P12", 0);
  ShowOrder(rt, "incoterm", 0);
  ASSERT_EQ(Shown(rt).size(), 2u);
  EXPECT_EQ(Shown(rt)[0], kNoViewer);
  EXPECT_EQ(Shown(rt)[1], kNoViewer);
  // Another scheme than http and https: refused with a log line, no box.
  ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
  ShowOrder(rt, "file:///home/user/act.doc", 0);
  ShowOrder(rt, "ftp://example.org/act.doc", 2);
  ShowOrder(rt, "C:\\Acts\\act.doc", 0);
  EXPECT_EQ(Shown(rt).size(), 2u);
  std::string log;
  ReadWholeFile(dir.File("Dolmex.log"), log);
  EXPECT_NE(log.find("Адрес не открыт (допускаются только http и https): file:///home/user/act.doc"_w),
            std::string::npos);
  EXPECT_NE(log.find("Адрес не открыт (допускаются только http и https): ftp://example.org/act.doc"_w),
            std::string::npos);
  EXPECT_NE(log.find("Адрес не открыт (допускаются только http и https): C:\\Acts\\act.doc"_w),
            std::string::npos);
}

TEST(LegalActs, IncotermsViewerGetsTheFolderOfActs) {
  TempDir dir;
  TRuntime rt;
  rt.TolmarPath = dir.File("Tolmar.exe");
  const std::string viewer = ArgsWriter(dir, "velmora");
  ShowOrder(rt, "INCOTERM", 0);
  std::string args;
  ASSERT_TRUE(ReadWholeFile(viewer + ".args", args));
  EXPECT_EQ(args, dir.File("Orders/") + "\n");
}

// A code with blanks around it is no Incoterms code: it goes to the act
// viewer, which is missing here.
TEST(LegalActs, PaddedIncotermIsAnOrdinaryActCode) {
  TempDir dir;
  TRuntime rt;
  rt.TolmarPath = dir.File("Tolmar.exe");
  const std::string viewer = ArgsWriter(dir, "velmora");
  ShowOrder(rt, " INCOTERM ", 0);
  EXPECT_FALSE(FileExists(viewer + ".args"));
  ASSERT_EQ(Shown(rt).size(), 1u);
  EXPECT_EQ(Shown(rt)[0], kNoViewer);
}

TEST(LegalActs, ExternalProgramGetsItsArgumentsUnsplit) {
  TempDir dir;
  TRuntime rt;
  const std::string program = ArgsWriter(dir, "viewer");
  ASSERT_TRUE(RunExternalProgram(rt, program, {"IDV1=a b;c", "$(x)"}, TRunWait::Wait));
  std::string args;
  ASSERT_TRUE(ReadWholeFile(program + ".args", args));
  EXPECT_EQ(args, "IDV1=a b;c\n$(x)\n");
  EXPECT_FALSE(RunExternalProgram(rt, dir.File("missing"), {}, TRunWait::Wait));
  ASSERT_EQ(Shown(rt).size(), 1u);
  EXPECT_EQ(Shown(rt)[0], "Ошибка запуска внешней прогораммы "_w + dir.File("missing"));
}

TEST(LegalActs, UniqueFileNamesAreCreatedExclusively) {
  TempDir dir;
  TRuntime rt;
  rt.clock.Fix(46000.5);  // a clock that stands still
  EXPECT_EQ(TimeStampDigits(rt), "50000000");
  dir.Write("t50000000.dbf", "old");
  const std::string first = MakeUniqueFileName(rt, dir.File("t"), ".dbf");
  const std::string second = MakeUniqueFileName(rt, dir.File("t"), ".dbf");
  EXPECT_EQ(first, dir.File("t50000001.dbf"));
  EXPECT_EQ(second, dir.File("t50000002.dbf"));
  EXPECT_TRUE(FileExists(first));
  std::string old;
  ReadWholeFile(dir.File("t50000000.dbf"), old);
  EXPECT_EQ(old, "old");
  EXPECT_EQ(MakeUniqueFileName(rt, dir.File("no/such/t"), ".dbf"), "");
}

TEST(LegalActs, DeleteFolderTreeStaysInsideAndFollowsNoLink) {
  TempDir dir, outside;
  TRuntime rt;
  dir.Write("work/a.DBF", "x");
  dir.Write("work/b.txt", "x");
  dir.Write("work/sub.dbf/c.dbf", "x");
  dir.Write("work/sub2/d.dbf", "x");
  outside.Write("e.dbf", "x");
  ASSERT_EQ(symlink(outside.Path().c_str(), dir.File("work/link.dbf").c_str()), 0);
  DeleteFolderTree(rt, dir.File("work"), TRemoveFolders::Keep, "*.dbf");
  EXPECT_FALSE(FileExists(dir.File("work/a.DBF")));
  EXPECT_TRUE(FileExists(dir.File("work/b.txt")));
  EXPECT_FALSE(DirectoryExists(dir.File("work/sub.dbf")));
  EXPECT_TRUE(FileExists(dir.File("work/sub2/d.dbf")));
  EXPECT_TRUE(FileExists(outside.File("e.dbf")));
  struct stat st{};
  EXPECT_NE(lstat(dir.File("work/link.dbf").c_str(), &st), 0);
  EXPECT_TRUE(Shown(rt).empty());

  // A folder that keeps other files cannot be removed: one message.
  DeleteFolderTree(rt, dir.File("work/"), TRemoveFolders::Remove, "*.dbf");
  ASSERT_EQ(Shown(rt).size(), 1u);
  EXPECT_EQ(Shown(rt)[0], "Не могу удалить каталог "_w + dir.File("work/"));
  DeleteOneFile(dir.File("work/b.txt"));
  DeleteFolderTree(rt, dir.File("work/sub2"), TRemoveFolders::Remove, "*.dbf");
  DeleteFolderTree(rt, dir.File("work"), TRemoveFolders::Remove, "*.dbf");
  EXPECT_FALSE(DirectoryExists(dir.File("work")));
}

TEST(LegalActs, DeleteFolderTreeRefusesProtectedFolders) {
  TempDir dir;
  TRuntime rt;
  dir.Write("prog/x.dbf", "x");
  rt.WorkDir = dir.File("prog/");
  DeleteFolderTree(rt, "", TRemoveFolders::Remove, "*.dbf");
  DeleteFolderTree(rt, "/", TRemoveFolders::Keep, "*.dbf");
  DeleteFolderTree(rt, dir.File("prog"), TRemoveFolders::Remove, "*.dbf");
  EXPECT_TRUE(FileExists(dir.File("prog/x.dbf")));
}

TEST(LegalActs, FileDateAndVersion) {
  TRuntime rt;
  rt.ProgramVersion = "1.1.5.10";
  EXPECT_EQ(GetFileVersionText(rt, ""), "1.1.5.10");
  EXPECT_EQ(GetFileVersionText(rt, "/bin/sh"), "???");
  EXPECT_EQ(GetFileDate("/no/such/file"), 0);
  EXPECT_GT(GetFileDate(""), 40000);
}

TEST(LegalActs, TariffLinkLists) {
  TTarifOrdList list;
  list.AddOrder("", "empty", "");
  list.AddOrder("p12", "Title", "Mark");
  list.AddOrderComment("text", "Key1");
  EXPECT_EQ(list.IndexOfOrder(""), -1);
  EXPECT_EQ(list.IndexOfOrder("P12"), 1);
  EXPECT_EQ(list.IndexOfOrderByName("mark"), 1);
  EXPECT_EQ(list.IndexOfOrderComment("KEY1"), 0);
  EXPECT_EQ(list.IndexOfOrderComment("none"), -1);
  ASSERT_NE(list.GetOrder(1), nullptr);
  EXPECT_EQ(list.GetOrder(1)->Title, "Title");
  EXPECT_EQ(list.GetOrder(5), nullptr);
  EXPECT_EQ(list.GetOrderComment(0)->Text, "text");
}

// The hashed look-ups answer as a search in list order would: the first of
// equal values in any case (Cyrillic letters folded too), nothing for the
// empty value or one not listed.
TEST(TarifOrdList, IndexesAnswerTheFirstOfEqualValuesInAnyCase) {
  TTarifOrdList list;
  list.AddOrder("a1", "first", "mark");
  list.AddOrder("A1", "second", "MARK");
  list.AddOrder("b2", "third", "\xEC\xE0\xF0\xEA\xE0");  // "марка" in code page 1251
  list.AddOrderComment("one", "key");
  list.AddOrderComment("two", "KEY");
  const struct {
    int Got;
    int Expected;
  } cases[] = {
      {list.IndexOfOrder("A1"), 0},
      {list.IndexOfOrder("a1"), 0},
      {list.IndexOfOrder("B2"), 2},
      {list.IndexOfOrder("c3"), -1},
      {list.IndexOfOrderByName("Mark"), 0},
      {list.IndexOfOrderByName("\xCC\xC0\xD0\xCA\xC0"), 2},  // "МАРКА"
      {list.IndexOfOrderByName("mar"), -1},
      {list.IndexOfOrderByName(""), -1},
      {list.IndexOfOrderComment("Key"), 0},
      {list.IndexOfOrderComment("ke"), -1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].Got, cases[i].Expected) << i;
  EXPECT_EQ(TTarifOrdList().IndexOfOrderByName("mark"), -1);
}

namespace {

// A program that writes its name and its arguments into a named pipe. Reading
// the pipe waits for the program itself, so a test of a program started
// without waiting needs no clock.
std::string PipeWriter(const TempDir& dir, const std::string& name, const std::string& pipe) {
  const std::string path =
      dir.Write(name, "#!/bin/sh\nprintf '%s|%s\\n' \"" + name + "\" \"$*\" > '" + pipe + "'\n");
  chmod(path.c_str(), 0755);
  return path;
}

std::string ReadPipe(const std::string& pipe) {
  const int fd = open(pipe.c_str(), O_RDONLY);  // returns once the program opens it
  std::string text;
  if (fd < 0) return text;
  char buf[256];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// PATH with a folder in front, put back afterwards.
class PathInFront {
 public:
  explicit PathInFront(const std::string& folder) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", (folder + ":" + old_).c_str(), 1);
  }
  ~PathInFront() { setenv("PATH", old_.c_str(), 1); }
  PathInFront(const PathInFront&) = delete;
  PathInFront& operator=(const PathInFront&) = delete;

 private:
  std::string old_;
};

}  // namespace

TEST(LegalActs, ShowOrderRoutes) {
  TempDir dir;
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  PipeWriter(dir, "Tolmar.exe", pipe);
  PipeWriter(dir, "xdg-open", pipe);
  PathInFront path(dir.Path());
  struct Case {
    std::string code;
    int viewerMode;
    std::string started;  // program name | its arguments
  };
  const std::vector<Case> cases = {
      {"P12", 0, "Tolmar.exe|IDV1=P12\n"},
      {" p12 ", 1, "Tolmar.exe|IDV1=p12\n"},
      {"P12", 2, "xdg-open|https://www.vorn.ru/lirvan/P12/\n"},
      {"https://www.vorn.ru/act.htm", 0, "xdg-open|https://www.vorn.ru/act.htm\n"},
      {"HTTP://example.org/a.pdf", 1, "xdg-open|HTTP://example.org/a.pdf\n"},
      // A dotted code without a scheme is an http address, in any viewer mode.
      {"www.vorn.ru/acts/act.htm", 0, "xdg-open|http://www.vorn.ru/acts/act.htm\n"},
      {" file.doc ", 2, "xdg-open|http://file.doc\n"},
      {"www.vorn.ru:8080/a.htm", 1, "xdg-open|http://www.vorn.ru:8080/a.htm\n"},
      // Any other code goes to the viewer as one argument, as it is.
      {"ПП 1234"_w, 0, "Tolmar.exe|IDV1="_w + std::string("ПП 1234"_w) + "\n"},
      {"P12;reboot $(x)", 0, "Tolmar.exe|IDV1=P12;reboot $(x)\n"},
      // A code without a point is no address, whatever it looks like: the
      // viewer gets it as an act's key, the web server in its path.
      {"file:///etc/passwd", 0, "Tolmar.exe|IDV1=file:///etc/passwd\n"},
      {"C:\\Acts\\act", 1, "Tolmar.exe|IDV1=C:\\Acts\\act\n"},
      {"file:///etc/passwd", 2, "xdg-open|https://www.vorn.ru/lirvan/file:///etc/passwd/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TRuntime rt;
    rt.TolmarPath = dir.File("Tolmar.exe");
    ShowOrder(rt, c.code, c.viewerMode);
    EXPECT_EQ(ReadPipe(pipe), c.started);
    EXPECT_TRUE(Shown(rt).empty());
  }
}

namespace {

// A message pump that answers the waiting program through a named pipe on its
// first repaint: the program can only end when the wait keeps the windows
// drawn. Full turns (which would handle the user's clicks and keys) are counted.
class TAnsweringPump : public IMessagePump {
 public:
  explicit TAnsweringPump(std::string pipe) : pipe_(std::move(pipe)) {}
  void ProcessMessages() override { ++fullTurns_; }
  void ProcessPaintMessages() override {
    if (turns_++ > 0) return;
    const int fd = open(pipe_.c_str(), O_WRONLY);
    if (fd < 0) return;
    const char answer[] = "served\n";
    EXPECT_EQ(write(fd, answer, sizeof answer - 1), static_cast<ssize_t>(sizeof answer - 1));
    close(fd);
  }
  int Turns() const { return turns_; }
  int FullTurns() const { return fullTurns_; }

 private:
  std::string pipe_;
  int turns_ = 0;
  int fullTurns_ = 0;
};

}  // namespace

TEST(LegalActs, WaitForAProgramKeepsServingTheWindows) {
  TempDir dir;
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string program =
      dir.Write("viewer", "#!/bin/sh\nread line < '" + pipe + "'\nprintf '%s\\n' \"$line\" > \"$0.args\"\n");
  chmod(program.c_str(), 0755);
  TRuntime rt;
  auto pump = std::make_unique<TAnsweringPump>(pipe);
  TAnsweringPump* turns = pump.get();
  rt.pump = std::move(pump);
  ASSERT_TRUE(RunExternalProgram(rt, program, {}, TRunWait::Wait));
  EXPECT_GE(turns->Turns(), 1);
  EXPECT_EQ(turns->FullTurns(), 0);
  std::string args;
  ASSERT_TRUE(ReadWholeFile(program + ".args", args));  // the program had ended
  EXPECT_EQ(args, "served\n");
}

TEST(LegalActs, CopyAndFreeOfALink) {
  const TOrder link{"P12", "Mark", "Title"};
  TOrderPtr copy = CopyOrder(&link);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Code, "P12");
  EXPECT_EQ(copy->Text2, "Mark");
  EXPECT_EQ(copy->Title, "Title");
  EXPECT_NE(copy.get(), &link);
  EXPECT_EQ(CopyOrder(static_cast<const TOrder*>(nullptr)), nullptr);
  FreeOrder(copy);
  EXPECT_EQ(copy, nullptr);
  FreeOrder(copy);  // none stays none
  EXPECT_EQ(copy, nullptr);
}
