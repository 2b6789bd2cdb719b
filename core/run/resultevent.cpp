/*
 * Wakes a waiting program by opening a named semaphore, posting it once and closing it, first
 * under the process's name, then the fallback.
 */
#include "core/run/resultevent.h"

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <cstdio>

namespace ferian {

std::string CheckShowResultEventName(unsigned long processId) {
  char buf[64];
  // The mask keeps 32 bits, so the width stays 8 digits: id 4660 gives 00001234.
  std::snprintf(buf, sizeof buf, "/CheckShowResultEvent%08lX", processId & 0xFFFFFFFFUL);
  return buf;
}

namespace {

bool PostExisting(const std::string& name) {
  // Without O_CREAT: a semaphore nobody waits on is not made.
  sem_t* sem = sem_open(name.c_str(), 0);
  if (sem == SEM_FAILED) return false;
  const bool ok = sem_post(sem) == 0;
  // Drops only this process's handle; the posted count stays for the waiter.
  sem_close(sem);
  return ok;
}

}  // namespace

bool SignalCheckShowResult(unsigned long processId) {
  if (PostExisting(CheckShowResultEventName(processId))) return true;
  return PostExisting(kCheckShowResultFallback);
}

bool SignalCheckShowResult() { return SignalCheckShowResult(static_cast<unsigned long>(getpid())); }

}  // namespace ferian
