// The in-place write of a save and its journal: every moment of a write of
// ours, forward or back, is told apart from a write of another program, and
// a journal that names anything but entries of its own folder is not read.
#include "core/run/savejournal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "core/files/fileio.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

std::string Bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  // Few values, so that the old and the new content share many bytes at their places.
  for (char& c : out) c = static_cast<char>('a' + random() % 3);
  return out;
}

const char* Name(TWriteState s) {
  switch (s) {
    case TWriteState::Old: return "old";
    case TWriteState::New: return "new";
    case TWriteState::Partial: return "partial";
    case TWriteState::Other: return "other";
  }
  return "?";
}

// Writes target over the file (holding now) the way given, and returns the
// file's content before every call the write makes and after the last.
std::vector<std::string> Moments(const TempDir& dir, const std::string& now, const std::string& target, TWriteWay way) {
  const std::string path = dir.Write("table", now);
  const int fd = ::open(path.c_str(), O_RDWR);
  EXPECT_GE(fd, 0);
  std::vector<std::string> seen;
  const TWriteStep step = [&](const std::string&) {
    std::string bytes;
    ReadWholeFile(path, bytes);
    seen.push_back(bytes);
  };
  EXPECT_EQ(WriteOver(fd, now, target, way, step, path), TWritten::Done);
  ::close(fd);
  std::string last;
  ReadWholeFile(path, last);
  EXPECT_EQ(last, target);
  seen.push_back(last);
  return seen;
}

}  // namespace

// Old and new contents of equal size, a longer and a shorter new one: every
// byte-moment of a write of ours from old to new (as a kill inside a write
// call leaves it), every moment of the real writer forward, and of the real
// writer going back from each of those, is ours; a byte of another program
// at any place of any such moment is not.
TEST(SaveJournal, EveryMomentOfAWriteOfOursIsToldFromAnotherProgramsWrite) {
  struct TCase {
    const char* name;
    std::size_t oldSize, newSize;
  };
  const std::vector<TCase> cases = {
      {"same size", 300, 300}, {"grown", 200, 700}, {"shrunk", 700, 200}, {"from empty", 0, 90}, {"to empty", 90, 0}};
  TempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string oldBytes = Bytes(c.oldSize, 1), newBytes = Bytes(c.newSize, 2);
    // Forward by bytes: the new content up to p, the old after it.
    for (std::size_t p = 0; p <= c.newSize; ++p) {
      std::string now = newBytes.substr(0, p);
      if (p < c.oldSize) now += oldBytes.substr(p);
      EXPECT_NE(JudgeWrite(now, oldBytes, newBytes), TWriteState::Other) << p;
    }
    for (const std::string& forward : Moments(dir, oldBytes, newBytes, TWriteWay::Forward)) {
      ASSERT_NE(JudgeWrite(forward, oldBytes, newBytes), TWriteState::Other);
      for (const std::string& back : Moments(dir, forward, oldBytes, TWriteWay::Backward))
        ASSERT_NE(JudgeWrite(back, oldBytes, newBytes), TWriteState::Other) << Name(JudgeWrite(back, oldBytes, newBytes));
      // Another program's byte, one that is neither the old nor the new one there.
      for (std::size_t at = 0; at < forward.size(); at += 7) {
        std::string theirs = forward;
        theirs[at] = 'z';
        EXPECT_EQ(JudgeWrite(theirs, oldBytes, newBytes), TWriteState::Other) << at;
      }
      // A record appended by another program.
      EXPECT_EQ(JudgeWrite(forward + "zz", oldBytes, newBytes), TWriteState::Other);
    }
    EXPECT_EQ(JudgeWrite(oldBytes, oldBytes, newBytes), c.oldSize == 0 && c.newSize == 0 ? TWriteState::New : TWriteState::Old);
    EXPECT_EQ(JudgeWrite(newBytes, oldBytes, newBytes), TWriteState::New);
  }
}

// A power loss keeps the writes of ours that reached the disk in any order,
// a later one without an earlier one: a file whose every byte is the old or
// the new one at its place, its size the old, the new or between, is ours;
// a byte that is neither, or a size beyond both, is another program's.
TEST(SaveJournal, WritesOfOursThatReachedTheDiskInAnyOrderAreOurs) {
  struct TCase {
    const char* name;
    std::size_t oldSize, newSize;
  };
  const std::vector<TCase> cases = {{"same size", 300, 300}, {"grown", 200, 700}, {"shrunk", 700, 200}};
  std::mt19937 random(7);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string oldBytes = Bytes(c.oldSize, 1), newBytes = Bytes(c.newSize, 2);
    const std::size_t low = std::min(c.oldSize, c.newSize), high = std::max(c.oldSize, c.newSize);
    for (int round = 0; round < 50; ++round) {
      // Runs of old and new bytes, the later ones new where the earlier are old as often as not.
      const std::size_t size = low + random() % (high - low + 1);
      std::string now(size, '\0');
      bool fromNew = random() % 2 == 0;
      for (std::size_t i = 0; i < size; ++i) {
        if (random() % 40 == 0) fromNew = !fromNew;
        const bool takeNew = i >= c.oldSize || (i < c.newSize && fromNew);
        now[i] = takeNew ? newBytes[i] : oldBytes[i];
      }
      ASSERT_NE(JudgeWrite(now, oldBytes, newBytes), TWriteState::Other) << round;
      std::string theirs = now;
      theirs[random() % size] = 'z';
      EXPECT_EQ(JudgeWrite(theirs, oldBytes, newBytes), TWriteState::Other) << round;
    }
    // The earlier run (the header) lost, the later kept.
    std::string later = newBytes;
    for (std::size_t i = 0; i < 32 && i < low; ++i) later[i] = oldBytes[i];
    EXPECT_EQ(JudgeWrite(later, oldBytes, newBytes), TWriteState::Partial);
    EXPECT_EQ(JudgeWrite(later + "z", oldBytes, newBytes), TWriteState::Other);
    if (low > 0) {
      EXPECT_EQ(JudgeWrite(later.substr(0, low - 1), oldBytes, newBytes), TWriteState::Other);
    }
  }
}

// Only the bytes that differ are written: a byte another program wrote
// between two runs of ours, where old and new agree, stays.
TEST(SaveJournal, AWriteTouchesOnlyTheBytesThatDiffer) {
  TempDir dir;
  std::string oldBytes(4000, ' '), newBytes(4000, ' ');
  newBytes[10] = 'A';
  newBytes[3990] = 'B';
  const std::string path = dir.Write("table", oldBytes);
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  int calls = 0;
  const TWriteStep theirs = [&](const std::string&) {
    // Another program writes in the middle while ours goes on.
    if (++calls == 1) {
      ASSERT_EQ(::pwrite(fd, "X", 1, 2000), 1);
    }
  };
  ASSERT_EQ(WriteOver(fd, oldBytes, newBytes, TWriteWay::Forward, theirs, path), TWritten::Done);
  ::close(fd);
  std::string now;
  ASSERT_TRUE(ReadWholeFile(path, now));
  std::string expected = newBytes;
  expected[2000] = 'X';
  EXPECT_EQ(now, expected);
}

// Another program writes without locks while ours writes: into the bytes
// of the run about to be written, past the end, or a shorter file; at the
// first call or once ours has begun. The write stops before it replaces
// anything of theirs and tells whether it had written anything of its own.
TEST(SaveJournal, AWriteStopsWhereTheFileIsNoLongerWhatItWasRead) {
  struct TCase {
    const char* name;
    int atCall;  // the call before which the other program writes
    std::function<void(int fd)> theirs;
    TWritten expected;
  };
  const std::vector<TCase> cases = {
      {"into the first run", 1, [](int fd) { ASSERT_EQ(::pwrite(fd, "X", 1, 11), 1); }, TWritten::ChangedBefore},
      {"a record appended", 1, [](int fd) { ASSERT_EQ(::pwrite(fd, "XXXX", 4, 4000), 4); }, TWritten::ChangedBefore},
      {"the file cut short", 1, [](int fd) { ASSERT_EQ(::ftruncate(fd, 3000), 0); }, TWritten::ChangedBefore},
      {"into the second run", 2, [](int fd) { ASSERT_EQ(::pwrite(fd, "X", 1, 3991), 1); }, TWritten::ChangedDuring},
  };
  TempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string oldBytes(4000, ' '), newBytes(4000, ' ');
    newBytes.replace(10, 3, "AAA");
    newBytes.replace(3990, 3, "BBB");
    const std::string path = dir.Write("table", oldBytes);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    int calls = 0;
    std::string theirs;
    const TWriteStep step = [&](const std::string&) {
      if (++calls != c.atCall) return;
      c.theirs(fd);
      ReadWholeFile(path, theirs);
    };
    EXPECT_EQ(WriteOver(fd, oldBytes, newBytes, TWriteWay::Forward, step, path), c.expected);
    ::close(fd);
    std::string now;
    ASSERT_TRUE(ReadWholeFile(path, now));
    EXPECT_EQ(now, theirs);
  }
}

namespace {

std::string Field(std::string_view f) { return std::to_string(f.size()) + ":" + std::string(f) + "\n"; }

std::string JournalOf(const std::vector<std::vector<std::string>>& files, const std::vector<std::string>& events = {}) {
  std::string text = Field("ferian-save 2") + Field("10702030/200126/0000001") + Field(std::to_string(files.size()));
  for (const auto& f : files)
    for (const std::string& v : f) text += Field(v);
  text += Field("end");
  for (const std::string& e : events) text += Field(e);
  return text;
}

const std::vector<std::string> kGoods = {"DBRTOVAR.DBF", ".DBRTOVAR.DBF.ferian-save-Ab12Cd",
                                         ".DBRTOVAR.DBF.ferian-save-Ef34Gh", "100", "1", "120", "2"};

std::vector<std::string> With(std::vector<std::string> f, std::size_t at, std::string value) {
  f[at] = std::move(value);
  return f;
}

}  // namespace

// A journal is read only where it is whole and names entries of its own
// folder; an event cut short at its end was never synced and is not there.
TEST(SaveJournal, AJournalNamesOnlyEntriesOfItsOwnFolder) {
  struct TCase {
    const char* name;
    std::string text;
    bool read;
  };
  const std::string whole = JournalOf({kGoods}, {"begin 0"});
  const std::vector<TCase> cases = {
      {"whole, with its events", JournalOf({kGoods}, {"begin 0", "done 0", "undo", "begin 0"}), true},
      {"an event cut short at the end", whole + "6:done", true},
      {"a save cut short it was let past", JournalOf({kGoods}, {"past .ferian-save-journal-Ab12Cd", "begin 0"}), true},
      {"cut short in the list", whole.substr(0, whole.find("end") - 6), false},
      {"an absolute path", JournalOf({With(kGoods, 0, "/etc/passwd")}), false},
      {"a path out of the folder", JournalOf({With(kGoods, 0, "../DBR.DBF")}), false},
      {"a path into a sub-folder or a link to one", JournalOf({With(kGoods, 0, "docs/DBR.DBF")}), false},
      {"the folder itself", JournalOf({With(kGoods, 0, "..")}), false},
      {"a side file not named as ours", JournalOf({With(kGoods, 1, "DBRTOVAR.BAK")}), false},
      {"a side file elsewhere", JournalOf({With(kGoods, 2, "../.DBRTOVAR.DBF.ferian-save-Ef34Gh")}), false},
      {"one file twice", JournalOf({kGoods, kGoods}), false},
      {"an event of a file it does not list", JournalOf({kGoods}, {"begin 1"}), false},
      {"an unknown event", JournalOf({kGoods}, {"rename 0"}), false},
      {"another version", "13:ferian-save 1\n" + whole.substr(whole.find('\n') + 1), false},
  };
  for (const TCase& c : cases) {
    TJournal j;
    EXPECT_EQ(ReadJournal(c.text, j), c.read) << c.name;
    if (c.read) {
      ASSERT_EQ(j.Files.size(), 1u) << c.name;
      EXPECT_EQ(j.Files[0].Name, "DBRTOVAR.DBF");
      EXPECT_EQ(j.Files[0].NewSize, 120);
    }
  }
}
