/*
 * Checks the semaphore name built from a process id, and that signalling posts exactly once to a
 * semaphore the waiting side has already created.
 */
#include "core/run/resultevent.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>

using namespace ferian;

TEST(ResultEvent, NameHoldsProcessIdInEightHexDigits) {
  EXPECT_EQ(CheckShowResultEventName(0x1A2B), "/CheckShowResultEvent00001A2B");
  EXPECT_EQ(CheckShowResultEventName(0xDEADBEEF), "/CheckShowResultEventDEADBEEF");
}

TEST(ResultEvent, PostsTheCallersSemaphoreWithoutCreatingOne) {
  // Above the largest process id Linux gives out (4194304), so no real process owns the name; our
  // own low 16 bits keep parallel runs apart.
  const unsigned long pid = 0x7F000000UL + static_cast<unsigned long>(getpid() & 0xFFFF);
  const std::string name = CheckShowResultEventName(pid);
  sem_unlink(name.c_str());
  // Nobody waits (and no fallback of another test run is assumed): nothing is made.
  sem_t* none = sem_open(name.c_str(), 0);
  EXPECT_EQ(none, SEM_FAILED);

  sem_t* sem = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
  ASSERT_NE(sem, SEM_FAILED);
  EXPECT_TRUE(SignalCheckShowResult(pid));
  EXPECT_EQ(sem_trywait(sem), 0);   // posted once
  EXPECT_NE(sem_trywait(sem), 0);
  sem_close(sem);
  sem_unlink(name.c_str());
}
