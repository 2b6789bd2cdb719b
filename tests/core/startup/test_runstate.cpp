// The runtime's state slot: each subsystem above core keeps its run state in a
// struct of its own, created on first use and dropped when a run starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup/runtime.h"

namespace ferian {
namespace {

struct TLibraryState {
  std::vector<std::string> Answers;
  int Marks = 0;
};

struct TConnectionsState {
  std::string Server = "none";
  static inline int Alive = 0;
  TConnectionsState() { ++Alive; }
  ~TConnectionsState() { --Alive; }
};

TEST(RunState, EachSubsystemGetsItsOwnStructOnFirstUse) {
  TRuntime rt;
  EXPECT_EQ(rt.FindState<TLibraryState>(), nullptr);
  rt.State<TLibraryState>().Answers.push_back("1");
  rt.State<TLibraryState>().Marks = 7;
  rt.State<TConnectionsState>().Server = "pg";

  ASSERT_NE(rt.FindState<TLibraryState>(), nullptr);
  EXPECT_EQ(rt.State<TLibraryState>().Answers, std::vector<std::string>{"1"});
  EXPECT_EQ(rt.State<TLibraryState>().Marks, 7);
  EXPECT_EQ(rt.State<TConnectionsState>().Server, "pg");
}

TEST(RunState, ResetDropsEveryStateAndTheNextUseStartsFresh) {
  TRuntime rt;
  rt.State<TLibraryState>().Marks = 3;
  rt.State<TConnectionsState>().Server = "pg";
  EXPECT_EQ(TConnectionsState::Alive, 1);
  rt.ResetStates();
  EXPECT_EQ(TConnectionsState::Alive, 0);
  EXPECT_EQ(rt.FindState<TConnectionsState>(), nullptr);
  EXPECT_EQ(rt.State<TLibraryState>().Marks, 0);
  EXPECT_EQ(rt.State<TConnectionsState>().Server, "none");
}

TEST(RunState, StatesEndWithTheRuntime) {
  {
    TRuntime rt;
    rt.State<TConnectionsState>();
    EXPECT_EQ(TConnectionsState::Alive, 1);
  }
  EXPECT_EQ(TConnectionsState::Alive, 0);
}

}  // namespace
}  // namespace ferian
