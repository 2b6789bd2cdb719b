// Runs the built program as a calling program would: without a display, with
// its own user and cache folders, and returns its exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ferian::testing {

// The environment is the test's own without the display variables, with
// XDG_DATA_HOME and XDG_CACHE_HOME set to the given folders. A program that
// cannot be started gives -1; one ended by a signal 128 + the signal. With a
// time limit (seconds), a program still running then is killed and gives 124.
// extraEnv ("NAME=value") is added last and replaces a variable of its name.
// A file-size limit (RLIMIT_FSIZE, as "ulimit -f" or a full quota give it)
// holds for the program from its start; 0: none.
struct TFileSizeLimit {
  long long Bytes = 0;
};
// With stderrFile the program's stderr goes to that file (made anew).
int RunWithoutDisplay(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& dataHome, const std::string& cacheHome, int timeLimitSeconds = 0,
                      const std::vector<std::string>& extraEnv = {}, const std::string& stderrFile = {},
                      TFileSizeLimit fileSizeLimit = {});

// The same start without the wait, for a test that signals the program
// meanwhile: its process id, -1 when it could not be started. The signals
// that stop a run (SIGTERM, SIGINT, SIGHUP) have their default actions in
// the program whatever the test's are.
pid_t StartWithoutDisplay(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& dataHome, const std::string& cacheHome,
                          const std::vector<std::string>& extraEnv = {}, const std::string& stderrFile = {},
                          TFileSizeLimit fileSizeLimit = {});
// Waits for a program StartWithoutDisplay started: its wait status (as
// waitpid gives it); with a time limit a program still running then is
// killed (SIGKILL) and timedOut set.
int WaitForProgram(pid_t pid, int timeLimitSeconds = 0, bool* timedOut = nullptr);
// A wait status as RunWithoutDisplay gives it.
int ExitStatusOf(int waitStatus);

// A program of the build's own tools (cmake, a script) run with the test's
// environment and extraEnv ("NAME=value", replacing a variable of its name),
// its stdout into outputFile and its stderr into errorFile (each made anew;
// without errorFile into outputFile as well); its exit status as above.
int RunCommand(const std::vector<std::string>& argv, const std::string& outputFile,
               const std::vector<std::string>& extraEnv = {}, const std::string& errorFile = {});

}  // namespace ferian::testing
