// How a batch run ends for the program that started it. The caller reads the
// exit code first and the protocol file only after a 0: a run that could not
// check its document must never look like a check that found nothing.
#pragma once

#include <string_view>

namespace ferian {

class TRuntime;

// The exit codes of a batch run (rt.ExitCode).
enum TExitCode : int {
  kExitChecked = 0,             // the protocol was written or shown, whatever it found
  kExitProtocolNotWritten = 1,  // the check ran, its protocol could not be written
  kExitNotChecked = 2,          // no check: the command line, the settings or the document would not serve
};

// Ends a batch run that cannot check its document: the reason goes to the run
// log and, in UTF-8, to stderr; the exit code becomes kExitNotChecked; the
// settings file is not written when the run ends; a protocol of an earlier run
// at the protocol path named on the command line is removed, so that the
// caller cannot take it for this run's. Nothing else is written or deleted.
// Only the first refusal of a run counts: a later one changes nothing.
void RefuseBatchRun(TRuntime& rt, std::string_view reason);

// A check whose protocol could not be written: the reason in the run log and
// on stderr in the form of a refused run ("Проверка не выполнена: " and the
// reason), the exit code kExitProtocolNotWritten, a protocol of an earlier run
// at that path removed.
void ReportProtocolNotWritten(TRuntime& rt, std::string_view reason);

// One line of the program on stderr: "ferian: " and the text (Windows-1251,
// written in UTF-8).
void SayOnStderr(std::string_view text);

}  // namespace ferian
