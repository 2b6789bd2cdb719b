// The register of intellectual property in the goods loop: 999 goods texts
// looked up in a register of 20,000 names with 60,000 keywords, through the
// list's word index, against the walk over every entry (each name and
// keyword searched as a whole word in the text). Box 31's particular search
// of a description row's mark (name, mask or keyword equal to the value) over
// the same register: 10,000 values through the indexes built once per
// register, against the ordered walk over every entry (every tenth value).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "checks/goods/goods/box31.h"
#include "core/refs/refdb.h"
#include "core/startup/runtime.h"
#include "db/connect/registers.h"

using namespace ferian;
using ferian::db::TRoisMarkList;

namespace {

constexpr int kNames = 20000;
constexpr int kKeywordsPerName = 3;
constexpr int kTexts = 999;

// A made-up word of Latin or Cyrillic letters.
std::string Word(std::mt19937& random, bool cyrillic) {
  static const char* latin = "ABCDEFGHIKLMNOPRSTUVXYZ";
  static const char* syllables[] = {"\xCA\xC0", "\xD0\xCE", "\xCC\xC8", "\xD1\xD2", "\xCB\xC5", "\xCD\xDB", "\xC2\xCE",
                                    "\xC4\xC0", "\xCF\xD0", "\xD2\xC5"};
  std::string word;
  const int length = 2 + static_cast<int>(random() % 3);
  for (int i = 0; i < length; ++i) {
    if (cyrillic) {
      word += syllables[random() % 10];
    } else {
      word += latin[random() % 23];
      word += latin[random() % 23];
    }
  }
  return word;
}

struct TBenchRegister {
  TBenchRegister() {
    std::mt19937 random(20240615);
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) {
      std::string name = Word(random, i % 4 == 0);
      if (i % 5 == 0) name += " " + Word(random, false);
      std::string keywords;
      for (int k = 0; k < kKeywordsPerName; ++k) keywords += (k ? ";" : "") + Word(random, k % 2 == 1);
      TRoisMarkInfo info;
      info.Texts[db::kRoisName] = name;
      info.Texts[db::kRoisKeywords] = keywords;
      list.Add(name, info);
      names.push_back(name);
    }
    // Goods texts of a declaration: ordinary words, a third of them naming a
    // mark of the register somewhere in the text.
    static const char* words[] = {"\xCD\xCE\xD3\xD2\xC1\xD3\xCA", "\xCA\xCE\xD0\xCF\xD3\xD1", "PLASTIC", "\xC4\xCB\xDF",
                                  "\xC1\xDB\xD2\xCE\xC2\xCE\xC9", "MODEL", "\xD1\xD2\xC0\xCB\xDC", "1,5", "(\xD8\xD2.)"};
    for (int t = 0; t < kTexts; ++t) {
      std::string text;
      for (int w = 0; w < 12; ++w) {
        if (w) text += ' ';
        text += words[random() % 9];
        if (w == 6 && t % 3 == 0) text += " " + names[random() % names.size()] + ",";
      }
      texts.push_back(text);
    }
    list.Find("");  // builds the index once, as the first lookup of a run does
  }
  TRoisMarkList list;
  std::vector<std::string> texts;
};

TBenchRegister& Register() {
  static TBenchRegister instance;
  return instance;
}

void BM_FindRoisMarkIndexed(benchmark::State& state) {
  TBenchRegister& reg = Register();
  for (auto _ : state) {
    int hits = 0;
    for (const std::string& text : reg.texts) hits += reg.list.Find(text) >= 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_FindRoisMarkIndexed)->Unit(benchmark::kMillisecond);

void BM_FindRoisMarkWalk(benchmark::State& state) {
  TBenchRegister& reg = Register();
  for (auto _ : state) {
    int hits = 0;
    for (const std::string& text : reg.texts) hits += reg.list.FindByWalk(text) >= 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_FindRoisMarkWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

// The register as the goods check holds it, and 10,000 values of
// description rows: a third the name of an entry, a third one of its
// keywords, a third unknown.
struct TParticularSearch {
  TParticularSearch() {
    TBenchRegister& reg = Register();
    for (int i = 0; i < reg.list.Count(); ++i) marks.Entries.push_back(reg.list.Info(i));
    std::mt19937 random(20261213);
    for (int v = 0; v < 10000; ++v) {
      const TRoisMarkInfo& entry = marks.Entries[random() % marks.Entries.size()];
      if (v % 3 == 0) {
        values.push_back(entry.Texts[db::kRoisName]);
      } else if (v % 3 == 1) {
        const std::string& keywords = entry.Texts[db::kRoisKeywords];
        values.push_back(keywords.substr(0, keywords.find(';')));
      } else {
        values.push_back("UNKNOWN" + std::to_string(v));
      }
    }
    FindRoisEntryGTD(rt, marks, "");  // builds the indexes once, as the first row of a run does
  }
  TRuntime rt;
  TRoisMarks marks;
  std::vector<std::string> values;
};

TParticularSearch& Particular() {
  static TParticularSearch instance;
  return instance;
}

void BM_ParticularSearchIndexed(benchmark::State& state) {
  TParticularSearch& p = Particular();
  for (auto _ : state) {
    int hits = 0;
    for (const std::string& value : p.values) hits += FindRoisEntryGTD(p.rt, p.marks, value) >= 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(p.values.size()));
}
BENCHMARK(BM_ParticularSearchIndexed)->Unit(benchmark::kMillisecond);

void BM_ParticularSearchWalk(benchmark::State& state) {
  TParticularSearch& p = Particular();
  long long walked = 0;
  for (auto _ : state) {
    int hits = 0;
    for (std::size_t v = 0; v < p.values.size(); v += 10) {
      hits += FindRoisEntryByWalkGTD(p.marks, p.values[v]) >= 0;
      ++walked;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(walked);
}
BENCHMARK(BM_ParticularSearchWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

// Building the word index of the whole register (once per register).
void BM_RoisWordIndexBuild(benchmark::State& state) {
  TBenchRegister& reg = Register();
  for (auto _ : state) {
    reg.list.MutableInfo(0);  // marks the index stale
    benchmark::DoNotOptimize(reg.list.Find(""));
  }
}
BENCHMARK(BM_RoisWordIndexBuild)->Unit(benchmark::kMillisecond);

}  // namespace
