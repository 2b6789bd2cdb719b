// The user criteria's MASK test over a long value: a 10,000-character text
// against masks of 30 stars, one that matches only at the very end and one
// that never matches. Each answer is expected well under a millisecond.
//
//   scripts/bench                 (builds in Release and runs every benchmark)
//   build-bench/bench/bench_mask

#include <benchmark/benchmark.h>

#include <string>

#include "core/text/regexpr.h"

namespace {

using namespace ferian;

std::string StarMask(const std::string& last) {
  std::string mask;
  for (int i = 0; i < 30; ++i) mask += "*a";
  return mask + last;
}

void BM_MaskThirtyStarsMatchAtTheEnd(benchmark::State& state) {
  const std::string text = std::string(10000, 'a') + "b";
  const std::string mask = StarMask("*b");
  for (auto _ : state) benchmark::DoNotOptimize(MatchesMaskWithSets(text, mask));
}
BENCHMARK(BM_MaskThirtyStarsMatchAtTheEnd)->Unit(benchmark::kMicrosecond);

void BM_MaskThirtyStarsNoMatch(benchmark::State& state) {
  const std::string text(10000, 'a');
  const std::string mask = StarMask("*[bc]");
  for (auto _ : state) benchmark::DoNotOptimize(MatchesMaskWithSets(text, mask));
}
BENCHMARK(BM_MaskThirtyStarsNoMatch)->Unit(benchmark::kMicrosecond);

void BM_MaskThirtyStarsMixedText(benchmark::State& state) {
  std::string text;
  while (text.size() < 10000) text += "8471300000 ";
  const std::string mask = "*8?7*[0-9]*" + StarMask("*Z");
  for (auto _ : state) benchmark::DoNotOptimize(MatchesMaskWithSets(text, mask));
}
BENCHMARK(BM_MaskThirtyStarsMixedText)->Unit(benchmark::kMicrosecond);

}  // namespace
