#include "core/startup/batchexit.h"

#include <cstdio>
#include <string>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// The protocol file the caller named is where it looks for this run's
// result: an older protocol there would read as this run's.
void RemoveStaleProtocol(TRuntime& rt) {
  if (!rt.ErrFileNameFromCommandLine || !FileExists(rt.ErrFileName)) return;
  if (DeleteOneFile(rt.ErrFileName)) rt.WriteLog("Удален протокол прежней проверки: "_w + rt.ErrFileName);
}

}  // namespace

void SayOnStderr(std::string_view text) {
  std::fprintf(stderr, "ferian: %s\n", Win1251ToUtf8(text).c_str());
  std::fflush(stderr);
}

void RefuseBatchRun(TRuntime& rt, std::string_view reason) {
  if (rt.ExitCode != kExitChecked) return;
  const std::string line = "Проверка не выполнена: "_w + std::string(reason);
  rt.WriteLog(line);
  SayOnStderr(line);
  rt.ExitCode = kExitNotChecked;
  // Nothing of this run is saved: the settings keep their folders and protocol file.
  rt.KeepSettingsFile = true;
  RemoveStaleProtocol(rt);
}

void ReportProtocolNotWritten(TRuntime& rt, std::string_view reason) {
  if (rt.ExitCode != kExitChecked) return;
  SayOnStderr(reason);
  rt.ExitCode = kExitProtocolNotWritten;
  RemoveStaleProtocol(rt);
}

}  // namespace ferian
