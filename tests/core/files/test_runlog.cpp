#include "core/files/runlog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "core/files/fileio.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

std::string Read(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

}  // namespace

TEST(RunLog, StartsAnewOnlyWhenNoOtherRunHoldsIt) {
  TempDir dir;
  const std::string path = dir.Write("Dolmex.log", "old run\r\n");
  {
    TRunLog first;
    ASSERT_TRUE(first.Open(path));
    first.Write("a1");
    // A second run while the first still writes: its lines are appended.
    TRunLog second;
    ASSERT_TRUE(second.Open(path));
    second.Write("b1");
    first.Write("a2");
    second.Write("");
    EXPECT_EQ(Read(path), "a1\r\nb1\r\na2\r\n\r\n");
  }
  // No run holds it any more: the next one starts anew.
  TRunLog third;
  ASSERT_TRUE(third.Open(path));
  third.Write("c1");
  EXPECT_EQ(Read(path), "c1\r\n");
}

TEST(RunLog, ConcurrentWritersLeaveEveryLineWhole) {
  TempDir dir;
  const std::string path = dir.File("Dolmex.log");
  constexpr int kWriters = 4, kLines = 500;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      TRunLog log;
      ASSERT_TRUE(log.Open(path));
      const std::string line = std::string(200, static_cast<char>('a' + w));
      for (int i = 0; i < kLines; ++i) log.Write(line);
    });
  for (auto& t : writers) t.join();
  const std::string bytes = Read(path);
  // Lines of a run that opened the log after another run had written and
  // closed it may start it anew; every line left is whole.
  std::size_t count = 0;
  for (std::size_t at = 0; at < bytes.size(); ++count) {
    const std::size_t end = bytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = bytes.substr(at, end - at);
    ASSERT_EQ(line.size(), 200u);
    EXPECT_EQ(line, std::string(200, line[0]));
    at = end + 2;
  }
  EXPECT_GE(count, static_cast<std::size_t>(kLines));
}

TEST(RunLog, FifoInTheLogsPlaceLeavesTheLogOff) {
  TempDir dir;
  const std::string path = dir.File("Dolmex.log");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  TRunLog log;
  EXPECT_FALSE(log.Open(path));
  EXPECT_FALSE(log.IsOn());
  log.Write("nothing");
}
