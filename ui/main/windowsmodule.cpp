// The entry of the windows module (see windowsmodule.h).
#include "ui/main/windowsmodule.h"

#include "ui/main/startwindows.h"

extern "C" __attribute__((visibility("default"))) int FerianRunWithWindows(ferian::TRuntime* rt, int* argc,
                                                                          char** argv,
                                                                          const ferian::TInitReaders* readers,
                                                                          void (*runCheck)(ferian::TRuntime&)) {
  return ferian::RunWithWindows(*rt, *argc, argv, *readers, runCheck);
}

// The entry has the type the program looks it up as.
[[maybe_unused]] constexpr ferian::TRunWithWindowsEntry kEntryOfItsType = &FerianRunWithWindows;
