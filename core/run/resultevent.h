// The signal to the calling program that the check is done and its result can
// be shown: the declaration program creates a named semaphore before it starts
// us and waits on it; we open it (never create it) and post it once.
#pragma once

#include <string>

namespace ferian {

// "/CheckShowResultEvent" followed by the process id as 8 upper-case
// hexadecimal digits.
std::string CheckShowResultEventName(unsigned long processId);
// The name the calling program uses when it does not know our process id.
inline constexpr const char* kCheckShowResultFallback = "/$CheckShowResultEvent$";

// Posts the semaphore of this process, else the fallback one. False when
// neither exists (the caller does not wait: nothing to do).
bool SignalCheckShowResult(unsigned long processId);
bool SignalCheckShowResult();  // with this process's id

}  // namespace ferian
