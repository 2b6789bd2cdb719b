// The user criteria's MASK test over a long value: a 10,000-character text
// against masks of 30 stars, one that matches only at the very end and one
// that never matches. Each answer is expected well under a millisecond.
// Beside it the word lists (`TWordList`) of many prefix words ("8703231*"),
// as the vehicle code lists: a ten-digit code asked against 150 prefixes of
// four to nine digits, half of the codes taken by one of them.
//
//   scripts/bench                 (builds in Release and runs every benchmark)
//   build-bench/bench/bench_mask

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/text/listmatch.h"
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

// 150 prefix words of 4 to 9 digits, and 64 ten-digit codes: the even ones
// begin with a prefix of the list, the odd ones with none.
std::string ManyPrefixList() {
  std::string list;
  for (int i = 0; i < 150; ++i) {
    const std::string digits = std::to_string(87010000 + i * 37);
    list += digits.substr(0, 4 + i % 6) + "*,";
  }
  return list;
}

std::vector<std::string> PrefixListCodes() {
  std::vector<std::string> codes;
  for (int i = 0; i < 64; ++i) {
    const std::string digits = std::to_string(87010000 + (i * 7 % 150) * 37);
    const std::string prefix = digits.substr(0, 4 + (i * 7 % 150) % 6);
    std::string code = i % 2 == 0 ? prefix : "9" + prefix.substr(1);
    while (code.size() < 10) code += static_cast<char>('0' + (code.size() * 3 + i) % 10);
    codes.push_back(code);
  }
  return codes;
}

void BM_WordListManyPrefixes(benchmark::State& state) {
  const TWordList list(ManyPrefixList(), BlankCommaSemicolon());
  const std::vector<std::string> codes = PrefixListCodes();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.HasMatch(codes[next]));
    next = (next + 1) % codes.size();
  }
}
BENCHMARK(BM_WordListManyPrefixes);

// The same answers by the plain list test, which walks every word.
void BM_ListMatchManyPrefixes(benchmark::State& state) {
  const std::string list = ManyPrefixList();
  const std::vector<std::string> codes = PrefixListCodes();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ListMatch(codes[next], list, BlankCommaSemicolon()));
    next = (next + 1) % codes.size();
  }
}
BENCHMARK(BM_ListMatchManyPrefixes);

}  // namespace
