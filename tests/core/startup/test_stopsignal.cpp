// The paths a stop signal removes when the run cannot do it itself in time:
// exactly those registered and not yet released, a folder with the files in
// it, nothing through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/files/fileio.h"
#include "core/startup/stopsignal.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

TEST(StopPaths, RemovesWhatIsRegisteredAndNothingBeyond) {
  TempDir dir;
  const std::string outside = dir.Write("outside/kept.txt", "kept");
  const std::string folder = dir.File("run/");
  dir.Write("run/DBR.dbf", "x");
  dir.Write("run/.DBRTOVAR.dbf.AbCdEf", "x");
  // Links to a file and to a folder outside: the removal has to delete the links themselves, since
  // following them would take kept.txt along.
  ASSERT_EQ(::symlink(outside.c_str(), dir.File("run/link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("outside").c_str(), dir.File("run/folder-link").c_str()), 0);
  const std::string temporary = dir.Write(".p.txt.XyZ123", "protocol");
  const std::string released = dir.Write(".q.txt.XyZ123", "written");
  // Its folder name begins like the registered one, so matching by a bare name prefix would
  // wrongly remove it.
  const std::string unregistered = dir.Write("run-other/table.dbf", "x");

  RegisterStopFolder(folder);
  TStopPath file(temporary, TStopPathKind::File);
  {
    // Leaving the block destroys the object, which releases the path but keeps the file, as the
    // check after the removal shows.
    TStopPath gone(released, TStopPathKind::File);
  }
  RemoveStopPaths();
  EXPECT_FALSE(DirectoryExists(folder));
  EXPECT_FALSE(FileExists(temporary));
  EXPECT_TRUE(FileExists(released));
  EXPECT_TRUE(FileExists(unregistered));
  EXPECT_TRUE(FileExists(outside));
  EXPECT_TRUE(DirectoryExists(dir.File("outside")));
  ReleaseStopFolder(folder);
  file.Release();

  // Released, a path is left to its owner.
  ForceDirectories(folder);
  // Registered and released before the removal runs, so the folder made again must survive.
  RegisterStopFolder(folder);
  ReleaseStopFolder(folder);
  RemoveStopPaths();
  EXPECT_TRUE(DirectoryExists(folder));
}

// Whole numbers from 1 to 3600 are taken as they are. Unset, empty, out of range, signed,
// fractional or followed by a letter, the setting gives kStopBoundSeconds; so does the
// twenty-digit number, which is too large for 64 bits and must not wrap into the range.
TEST(StopPaths, TheBoundOfTheEnvironmentIsAWholeNumberOfSecondsInRange) {
  const struct {
    const char* setting;
    int seconds;
  } cases[] = {
      {nullptr, kStopBoundSeconds}, {"", kStopBoundSeconds},   {"120", 120},
      {"1", 1},                     {"3600", 3600},             {"0", kStopBoundSeconds},
      {"3601", kStopBoundSeconds},  {"-5", kStopBoundSeconds},  {"12s", kStopBoundSeconds},
      {"1.5", kStopBoundSeconds},   {"99999999999999999999", kStopBoundSeconds},
  };
  for (const auto& c : cases) EXPECT_EQ(StopBoundSeconds(c.setting), c.seconds) << (c.setting ? c.setting : "none");
}
