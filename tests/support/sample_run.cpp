/*
 * Lays out a private program folder, sample copy and user folder inside one temporary folder, then
 * starts the built executable there. Check goes through Run, and Run and Log both follow the
 * current user folder, so UseUserFolder decides which settings a run sees and which log is read
 * back. The file copies throw when the build lacks a piece, which ends the constructor.
 */
#include "tests/support/sample_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files/fileio.h"
#include "tests/support/run_program.h"
#include "tests/support/test_paths.h"

namespace ferian::testing {

namespace fs = std::filesystem;

namespace {

// A check of the sample takes seconds; a run still going after this hangs.
constexpr int kCheckTimeLimitSeconds = 120;

}  // namespace

TSampleRun::TSampleRun(TZorvelKit kit) : TSampleRun(kit, "gtd1") {}

TSampleRun::TSampleRun(TZorvelKit kit, const std::string& sample) {
  const std::string build = FERIAN_BINARY_DIR;
  exe = dir.File("prog/ferian");
  ForceDirectories(dir.File("prog"));
  fs::copy_file(build + "/app/ferian", exe);
  fs::copy(build + "/app/Parvek", dir.File("prog/Parvek"), fs::copy_options::recursive);
  ForceDirectories(dir.File("docs"));
  fs::copy(build + "/samples/docs/" + sample, dir.File("docs/" + sample), fs::copy_options::recursive);
  docs = dir.File("docs/" + sample + "/");
  if (kit == TZorvelKit::OwnCopy) {
    fs::copy(build + "/samples/zorvel", dir.File("zorvel"), fs::copy_options::recursive);
    zorvel = dir.File("zorvel/");
  } else {
    zorvel = build + "/samples/zorvel/";
  }
  // Sets userFolder_, which Run, Log and UseKitUser all build their paths from.
  UseUserFolder("data");
}

void TSampleRun::UseUserFolder(const std::string& name) {
  userFolder_ = name;
  ForceDirectories(dir.File(name + "/Vorn/Zrv"));
}

// The cache folder stands beside the user folder, not in it: "data" is paired with "data-cache".
int TSampleRun::Run(const std::vector<std::string>& args, int timeLimitSeconds,
                    const std::vector<std::string>& extraEnv, TFileSizeLimit fileSizeLimit) {
  return RunWithoutDisplay(exe, args, dir.File(userFolder_), dir.File(userFolder_ + "-cache"), timeLimitSeconds,
                           extraEnv, {}, fileSizeLimit);
}

std::string TSampleRun::Check(const std::string& protocol, const std::vector<std::string>& switches) {
  std::vector<std::string> args = {docs, dir.File(protocol), "/ZORV" + zorvel};
  args.insert(args.end(), switches.begin(), switches.end());
  // A failed run does not stop here, so whatever protocol was written is still read and returned
  // to the test.
  EXPECT_EQ(Run(args, kCheckTimeLimitSeconds), 0) << protocol;
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(dir.File(protocol), bytes)) << protocol;
  return bytes;
}

std::string TSampleRun::Read(const std::string& path) const {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

std::string TSampleRun::Log(const std::string& userFolder) const {
  return Read(dir.File((userFolder.empty() ? userFolder_ : userFolder) + "/Vorn/Zrv/Dolmex.log"));
}

// Fills the user folder current at the time of the call, overwriting files of the same name; after
// switching with UseUserFolder it has to be called again.
void TSampleRun::UseKitUser() {
  fs::copy(std::string(FERIAN_BINARY_DIR) + "/samples/user", dir.File(userFolder_ + "/Vorn/Zrv"),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The header is matched exactly, letter case included, at its first occurrence.
void TSampleRun::SetZrvSection(const std::string& section, const std::vector<std::string>& lines) {
  ASSERT_EQ(zorvel, dir.File("zorvel/")) << "the kit's own folder is never changed";
  std::string text;
  ASSERT_TRUE(ReadWholeFile(zorvel + "Zrv.ini", text));
  const std::string header = "[" + section + "]";
  const std::size_t start = text.find(header);
  ASSERT_NE(start, std::string::npos) << header;
  // The section ends before the CR LF that precedes the next '['. With "[A] x=1 [B]" on three
  // lines, that line end is kept and the replacement brings its own, so a blank line separates the
  // new section from [B]. The last section runs to the end of the text.
  std::size_t end = text.find("\r\n[", start);
  if (end == std::string::npos) end = text.size();
  std::string replacement = header + "\r\n";
  for (const std::string& line : lines) replacement += line + "\r\n";
  text.replace(start, end - start, replacement);
  dir.Write("zorvel/Zrv.ini", text);
}

}  // namespace ferian::testing
