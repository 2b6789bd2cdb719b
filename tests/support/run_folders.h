// The folders of a run for a test of the checks: the program's and the user's
// Parvek folders and the run's log, all in a temporary folder.
#pragma once

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "tests/support/temp_dir.h"

namespace ferian::testing {

// prog/Parvek/ (the program's), user/ (with user/Parvek/ and the settings
// file user/Parvek.ini) and the log Dolmex.log in dir.
inline void PrepareRunFolders(TRuntime& rt, const TempDir& dir) {
  rt.ParvekDir = dir.File("prog/Parvek/");
  rt.UserDir = dir.File("user/");
  rt.SettingsFile = rt.UserDir + "Parvek.ini";
  ForceDirectories(rt.ParvekDir);
  ForceDirectories(rt.UserDir + "Parvek");
  rt.log.Open(dir.File("Dolmex.log"));
}

}  // namespace ferian::testing
