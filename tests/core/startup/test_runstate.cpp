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

template <int N>
struct TNumberedState {
  int Value = N;
};

// Reaches state N and checks that it is its own.
template <int N>
void CheckNumbered(TRuntime& rt, int round) {
  TNumberedState<N>& state = rt.State<TNumberedState<N>>();
  EXPECT_EQ(state.Value, N + round) << "state " << N << ", round " << round;
  ++state.Value;
  EXPECT_EQ(&state, rt.FindState<TNumberedState<N>>());
}

TEST(RunState, ManyStatesReachedInTurnEachKeepTheirOwn) {
  // More types than the runtime keeps at hand, reached over and over in
  // turn and out of turn: each lookup still finds its own state.
  TRuntime rt;
  for (int round = 0; round < 3; ++round) {
    CheckNumbered<0>(rt, round);
    CheckNumbered<1>(rt, round);
    CheckNumbered<2>(rt, round);
    CheckNumbered<3>(rt, round);
    CheckNumbered<4>(rt, round);
    CheckNumbered<5>(rt, round);
    CheckNumbered<6>(rt, round);
    CheckNumbered<7>(rt, round);
    CheckNumbered<8>(rt, round);
    CheckNumbered<9>(rt, round);
    CheckNumbered<10>(rt, round);
    CheckNumbered<11>(rt, round);
  }
  for (int round = 3; round < 5; ++round) {
    CheckNumbered<11>(rt, round);
    CheckNumbered<0>(rt, round);
    CheckNumbered<5>(rt, round);
    CheckNumbered<10>(rt, round);
    CheckNumbered<1>(rt, round);
    CheckNumbered<4>(rt, round);
    CheckNumbered<9>(rt, round);
    CheckNumbered<2>(rt, round);
    CheckNumbered<3>(rt, round);
    CheckNumbered<8>(rt, round);
    CheckNumbered<7>(rt, round);
    CheckNumbered<6>(rt, round);
  }
  // A reset forgets the states kept at hand too.
  rt.ResetStates();
  EXPECT_EQ(rt.FindState<TNumberedState<3>>(), nullptr);
  CheckNumbered<3>(rt, 0);
  CheckNumbered<7>(rt, 0);
}

}  // namespace
}  // namespace ferian
