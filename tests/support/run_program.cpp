/*
 * Starts other programs with a chosen environment and redirected output, and turns their wait
 * status into one number as a shell does. RunWithoutDisplay chains StartWithoutDisplay,
 * WaitForProgram and ExitStatusOf; a test may call these itself to act between start and end. A
 * started pid is to be waited for once, since the wait reaps it. RunCommand stands apart: it drops
 * only the inherited variables that extraEnv replaces, looks the program up in PATH and waits
 * without a limit.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>

extern char** environ;

namespace ferian::testing {

pid_t StartWithoutDisplay(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& dataHome, const std::string& cacheHome,
                          const std::vector<std::string>& extraEnv, const std::string& stderrFile,
                          TFileSizeLimit fileSizeLimit) {
  std::vector<std::string> env;
  // Names are compared up to and including '=', so "HOME=/x" replaces HOME but not HOMEPAGE. Each
  // item of extraEnv needs its '=': without one, npos + 1 is 0, and the empty prefix would match
  // every variable.
  const auto dropped = [&extraEnv](const std::string& item) {
    for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_DATA_HOME=", "XDG_CACHE_HOME="})
      if (item.rfind(drop, 0) == 0) return true;
    for (const std::string& extra : extraEnv)
      if (item.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!dropped(*e)) env.push_back(*e);
  env.push_back("XDG_DATA_HOME=" + dataHome);
  env.push_back("XDG_CACHE_HOME=" + cacheHome);
  // Qt's runtime folder of a run with windows: in the cache folder, not left
  // in the temporary folder as runtime-<user>.
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    // The results of mkdir are not looked at, because the folders may exist from an earlier run.
    // Mode 0700 is what a runtime folder must have: access for its owner alone.
    const std::string runtime = cacheHome + "/runtime";
    ::mkdir(cacheHome.c_str(), 0700);
    ::mkdir(runtime.c_str(), 0700);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<std::string> argv = {exe};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  // The arrays point into the strings of argv and env, which must not change from here on. They
  // are built before the fork, so the child has nothing to allocate.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, sig);
  pid_t pid = 0;
  // posix_spawn has no attribute for a resource limit, hence the fork; setting the limit in the
  // test itself would bind the test as well.
  if (fileSizeLimit.Bytes > 0) {
    // The limit is set in the child between fork and exec.
    pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      if (!stderrFile.empty()) {
        const int fd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
      }
      // Defaults come before the unblocking; the other way round, a signal could still run the
      // test's handler in the child.
      for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
      sigprocmask(SIG_UNBLOCK, &stops, nullptr);
      // Soft and hard limit are the same, so the program cannot raise its own limit again.
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit.Bytes), static_cast<rlim_t>(fileSizeLimit.Bytes)};
      if (setrlimit(RLIMIT_FSIZE, &limit) == 0) execve(exe.c_str(), cargv.data(), cenv.data());
      // Reached when the limit or the exec failed; the caller already has a pid and sees 127 in
      // the wait status. _exit leaves out the test's exit handlers and the flushing of its copied
      // buffers.
      _exit(127);
    }
    return pid;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stderrFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  // An ignored signal stays ignored through exec and a blocked one stays blocked, so both are
  // reset, as in the forked child above.
  posix_spawnattr_setsigdefault(&attributes, &stops);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags the two sets given above would have no effect.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, &attributes, cargv.data(), cenv.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int WaitForProgram(pid_t pid, int timeLimitSeconds, bool* timedOut) {
  if (timedOut != nullptr) *timedOut = false;
  int status = 0;
  if (timeLimitSeconds > 0) {
    // Polled every 10 ms up to the limit.
    for (long waited = 0;; waited += 10) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      // Checked after waitpid, so a program that ends right at the limit still counts as ended.
      // With a limit of 1 there are 100 sleeps of 10 ms before the kill; the sleeps are counted,
      // not the clock, so the real wait is somewhat longer.
      if (waited >= timeLimitSeconds * 1000L) {
        kill(pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait ends soon and leaves no zombie. The status then
        // shows signal 9, and timedOut tells this from a kill by someone else.
        waitpid(pid, &status, 0);
        if (timedOut != nullptr) *timedOut = true;
        return status;
      }
      usleep(10000);
    }
  } else {
    waitpid(pid, &status, 0);
  }
  return status;
}

int ExitStatusOf(int waitStatus) {
  // An exit with 3 gives 3; an end by SIGTERM, signal 15, gives 128 + 15 = 143.
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

int RunWithoutDisplay(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& dataHome, const std::string& cacheHome, int timeLimitSeconds,
                      const std::vector<std::string>& extraEnv, const std::string& stderrFile,
                      TFileSizeLimit fileSizeLimit) {
  const pid_t pid = StartWithoutDisplay(exe, args, dataHome, cacheHome, extraEnv, stderrFile, fileSizeLimit);
  if (pid < 0) return -1;
  bool timedOut = false;
  const int status = WaitForProgram(pid, timeLimitSeconds, &timedOut);
  // The time limit goes first, as the status of the killed program would otherwise give 128 + 9 =
  // 137.
  return timedOut ? 124 : ExitStatusOf(status);
}

int RunCommand(const std::vector<std::string>& argv, const std::string& outputFile,
               const std::vector<std::string>& extraEnv, const std::string& errorFile) {
  if (argv.empty()) return -1;
  // A copy, because the argument array needs writable char pointers and argv is const.
  std::vector<std::string> args = argv;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string item = *e;
    bool replaced = false;
    for (const std::string& extra : extraEnv)
      replaced = replaced || item.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0;
    if (!replaced) env.push_back(item);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order they were added, so stderr copies the stdout just opened. The two
  // then share one file position; opening the file twice would let them write over each other.
  if (errorFile.empty())
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace ferian::testing
