// The windows of the program live in a module of their own (ferian_windows.so
// beside the executable) that the program loads only for a run that shows
// them, so that a batch run without a display never loads the toolkit. The
// module's one entry, looked up by name; no toolkit type crosses it.
#pragma once

namespace ferian {

class TRuntime;
struct TInitReaders;

// The name of the module file and of its entry.
inline constexpr const char* kWindowsModuleFile = "ferian_windows.so";
inline constexpr const char* kWindowsModuleEntry = "FerianRunWithWindows";

// RunWithWindows (ui/main/startwindows.h) behind a plain function pointer.
using TRunWithWindowsEntry = int (*)(TRuntime* rt, int* argc, char** argv, const TInitReaders* readers,
                                     void (*runCheck)(TRuntime&));

}  // namespace ferian
