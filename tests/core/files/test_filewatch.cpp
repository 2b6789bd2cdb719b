#include "core/files/filewatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/files/fileio.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

// Every way of changing the watched file is told by the very next question,
// without waiting; changes of other files of its folder are not.
TEST(FileWatch, EachChangeOfTheFileIsToldAtOnce) {
  struct Case {
    const char* edit;
    bool present;  // the file exists when the watch starts
    bool changed;
  };
  const Case cases[] = {
      {"rewrite", true, true},      {"append", true, true},      {"remove", true, true},
      {"replace", true, true},      {"move away", true, true},   {"create", false, true},
      {"move in", false, true},     {"other file", true, false}, {"other file", false, false},
      {"nothing", true, false},     {"nothing", false, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string file = dir.File("Fields.Chk");
    if (c.present) dir.Write("Fields.Chk", "[A]\nB=1\n");
    dir.Write("Other.Chk", "x");
    TFileWatch watch;
    ASSERT_TRUE(watch.Start(file)) << c.edit;
    EXPECT_FALSE(watch.Changed()) << c.edit;
    const std::string edit = c.edit;
    if (edit == "rewrite") dir.Write("Fields.Chk", "[A]\nB=2\n");
    if (edit == "append") {
      std::FILE* f = std::fopen(file.c_str(), "ab");
      ASSERT_NE(f, nullptr);
      std::fputs("C=3\n", f);
      std::fclose(f);
    }
    if (edit == "remove") {
      ASSERT_TRUE(DeleteOneFile(file));
    }
    if (edit == "replace" || edit == "create") {
      ASSERT_TRUE(WriteFileAtomic(file, "[A]\nB=3\n"));
    }
    if (edit == "move away") {
      ASSERT_EQ(std::rename(file.c_str(), dir.File("Old.Chk").c_str()), 0);
    }
    if (edit == "move in") {
      ASSERT_EQ(std::rename(dir.File("Other.Chk").c_str(), file.c_str()), 0);
    }
    if (edit == "other file") dir.Write("Other.Chk", "y");
    EXPECT_EQ(watch.Changed(), c.changed) << c.edit << (c.present ? " present" : " missing");
    // Once told, the change stays told until the watch starts again.
    if (c.changed) {
      EXPECT_TRUE(watch.Changed()) << c.edit;
    }
    ASSERT_TRUE(watch.Start(file)) << c.edit;
    EXPECT_FALSE(watch.Changed()) << c.edit;
  }
}

TEST(FileWatch, FolderMovedAwayIsAChangeAndMissingFolderIsNoWatch) {
  TempDir dir;
  dir.Write("Parvek/Fields.Chk", "[A]\nB=1\n");
  TFileWatch watch;
  ASSERT_TRUE(watch.Start(dir.File("Parvek/Fields.Chk")));
  ASSERT_EQ(std::rename(dir.File("Parvek").c_str(), dir.File("Old").c_str()), 0);
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Start(dir.File("Parvek/Fields.Chk")));
  EXPECT_FALSE(watch.Active());
  EXPECT_TRUE(watch.Changed());  // without a watch every question is a possible change
}

// A folder watched as itself (its name ending with the delimiter): every
// entry made, removed, renamed, moved in, written or touched in it, and the
// folder moved away, is told by the very next question; changes in another
// folder, even one below it, are not.
TEST(FileWatch, FolderItselfTellsEveryEntryChange) {
  struct Case {
    const char* edit;
    bool changed;
  };
  const Case cases[] = {
      {"create", true},          {"remove", true},      {"rename", true},       {"move in", true},
      {"new folder", true},      {"folder away", true}, {"rewrite in place", true},
      {"below", false},          {"outside", false},    {"nothing", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("ref/Tam.dbf", "x");
    dir.Write("ref/b/Other.dbf", "x");
    dir.Write("elsewhere/Kateg3.dbf", "x");
    TFileWatch watch;
    ASSERT_TRUE(watch.Start(dir.File("ref/"))) << c.edit;
    EXPECT_FALSE(watch.Changed()) << c.edit;
    const std::string edit = c.edit;
    if (edit == "create") dir.Write("ref/New.dbf", "x");
    if (edit == "remove") {
      ASSERT_TRUE(DeleteOneFile(dir.File("ref/Tam.dbf")));
    }
    if (edit == "rename") {
      ASSERT_EQ(std::rename(dir.File("ref/Tam.dbf").c_str(), dir.File("ref/Tam2.dbf").c_str()), 0);
    }
    if (edit == "move in") {
      ASSERT_EQ(std::rename(dir.File("elsewhere/Kateg3.dbf").c_str(), dir.File("ref/Kateg3.dbf").c_str()), 0);
    }
    if (edit == "new folder") {
      ASSERT_TRUE(ForceDirectories(dir.File("ref/c/")));
    }
    if (edit == "folder away") {
      ASSERT_EQ(std::rename(dir.File("ref").c_str(), dir.File("elsewhere/ref").c_str()), 0);
    }
    if (edit == "rewrite in place") {
      std::FILE* f = std::fopen(dir.File("ref/Tam.dbf").c_str(), "ab");
      ASSERT_NE(f, nullptr);
      std::fputs("y", f);
      std::fclose(f);
    }
    if (edit == "below") dir.Write("ref/b/New.dbf", "x");
    if (edit == "outside") dir.Write("elsewhere/New.dbf", "x");
    EXPECT_EQ(watch.Changed(), c.changed) << c.edit;
  }
  TempDir dir;
  TFileWatch watch;
  EXPECT_FALSE(watch.Start(dir.File("missing/")));
  EXPECT_FALSE(watch.Active());
}

// A watch asked rarely reads the notification queue; asked often, it answers
// from the completion ring (where the system offers one). Either way each
// change is told by the very next question, and nothing else is.
TEST(FileWatch, AskedOftenItStillTellsEachChangeAtOnce) {
  TempDir dir;
  dir.Write("Fields.Chk", "[A]\nB=1\n");
  const std::string file = dir.File("Fields.Chk");
  TFileWatch watch;
  ASSERT_TRUE(watch.Start(file));
  for (unsigned i = 1; i < TFileWatch::kQuestionsBeforeRing; ++i) ASSERT_FALSE(watch.Changed()) << i;
  EXPECT_FALSE(watch.RingArmed());
  dir.Write("Other.Chk", "x");  // another file of the folder
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(watch.Changed()) << i;
  const bool ring = watch.RingArmed();
  dir.Write("Fields.Chk", "[A]\nB=2\n");
  EXPECT_TRUE(watch.Changed()) << (ring ? "ring" : "queue");
  EXPECT_TRUE(watch.Changed());
  // Started again: the queue first, the change told again.
  ASSERT_TRUE(watch.Start(file));
  EXPECT_FALSE(watch.RingArmed());
  EXPECT_FALSE(watch.Changed());
  ASSERT_TRUE(DeleteOneFile(file));
  EXPECT_TRUE(watch.Changed());
}
