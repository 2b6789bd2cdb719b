// The built program run in batch mode on the kit's sample declaration, as the
// declaration program starts it: a program folder of the test's own (the
// executable with its Parvek folder), a copy of the sample declaration (a run
// may take its tables away), the kit's declaration-program folder, and user
// and cache folders of the test's own.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace ferian::testing {

// Whether the test changes the declaration program's folder (its Zrv.ini):
// then it works on a copy of its own, otherwise on the built kit itself.
enum class TZorvelKit { Shared, OwnCopy };

struct TSampleRun {
  TempDir dir;
  std::string exe;     // the program in the test's program folder
  std::string docs;    // the sample declaration (a copy), ending with '/'
  std::string zorvel;  // the declaration program's folder, ending with '/'

  explicit TSampleRun(TZorvelKit kit = TZorvelKit::Shared);
  // A run on another sample document of the kit (a folder under docs/).
  TSampleRun(TZorvelKit kit, const std::string& sample);

  // The user folder (XDG_DATA_HOME) of the next runs, made when missing:
  // "data" at first. Their cache folder (XDG_CACHE_HOME) is <name>-cache.
  void UseUserFolder(const std::string& name);
  const std::string& UserFolder() const { return userFolder_; }

  // Runs the program without a display; its exit status (see RunWithoutDisplay).
  int Run(const std::vector<std::string>& args, int timeLimitSeconds = 0,
          const std::vector<std::string>& extraEnv = {}, TFileSizeLimit fileSizeLimit = {});
  // Checks the sample into the protocol file of the test folder with the
  // switches (the run must succeed); the file's bytes.
  std::string Check(const std::string& protocol, const std::vector<std::string>& switches);

  // A file's bytes (empty when it cannot be read).
  std::string Read(const std::string& path) const;
  // The run log of a user folder (the current one when none is named).
  std::string Log(const std::string& userFolder = {}) const;
  // The kit's user folder: the user's settings with the error criteria.
  void UseKitUser();
  // Replaces section [section] of Zrv.ini (code page 866, CR LF) by these
  // lines; needs the folder's own copy.
  void SetZrvSection(const std::string& section, const std::vector<std::string>& lines);

 private:
  std::string userFolder_;
};

}  // namespace ferian::testing
