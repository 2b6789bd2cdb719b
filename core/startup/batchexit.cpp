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

namespace {

// The line of a run that ends without a protocol: the same form for every
// reason, in the run log and on stderr.
void SayNotDone(TRuntime& rt, std::string_view reason) {
  const std::string line = "Проверка не выполнена: "_w + std::string(reason);
  rt.WriteLog(line);
  SayOnStderr(line);
}

}  // namespace

void RefuseBatchRun(TRuntime& rt, std::string_view reason) {
  if (rt.ExitCode != kExitChecked) return;
  SayNotDone(rt, reason);
  rt.ExitCode = kExitNotChecked;
  // Nothing of this run is saved: the settings keep their folders and protocol file.
  rt.KeepSettingsFile = true;
  RemoveStaleProtocol(rt);
}

void ReportProtocolNotWritten(TRuntime& rt, std::string_view reason) {
  if (rt.ExitCode != kExitChecked) return;
  SayNotDone(rt, reason);
  rt.ExitCode = kExitProtocolNotWritten;
  RemoveStaleProtocol(rt);
}

}  // namespace ferian
