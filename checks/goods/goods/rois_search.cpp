// The searches of the description rows in the intellectual-property
// register. The register is walked in its order and the first entry that
// answers wins; the indexes (one per kind of answer, each to the first entry
// in register order) give that entry without the walk: the smallest of the
// candidates is the first entry in register order that answers at all.
#include <algorithm>
#include <string>

#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/box31state.h"
#include "core/refs/refdb.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// emplace leaves an existing key alone, so with entries added in ascending order a duplicate key
// stays with its first entry. Empty keys are not stored, so looking one up gives -1.
void AddFirst(std::unordered_map<std::string, int>& index, const std::string& key, int entry) {
  if (!key.empty()) index.emplace(key, entry);
}

void AddItems(std::unordered_map<std::string, int>& index, std::string_view text, std::string_view delims,
              int entry) {
  for (const std::string& item : SplitText(text, delims)) AddFirst(index, Trim(item), entry);
}

int Lookup(const std::unordered_map<std::string, int>& index, const std::string& key) {
  const auto hit = index.find(key);
  return hit == index.end() ? -1 : hit->second;
}

// The smaller of two entry numbers, -1 standing for none.
int First(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

// Separators at the front or in a row split into empty pieces, which are passed over; text of
// separators alone gives an empty word.
std::string FirstWord(std::string_view text) {
  const std::vector<std::string> words = SplitText(Trim(text), " ,;");
  for (const std::string& word : words)
    if (!word.empty()) return word;
  return {};
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

}  // namespace

TBox31RunState& Box31RunState(TRuntime& rt) { return rt.State<TBox31RunState>(); }

// Rebuilds only when the register's address or its entry count differs from the last call, so
// repeated searches share one build.
void IndexRoisMarks(TBox31RunState& state, const TRoisMarks& marks) {
  if (state.Source == &marks && state.SourceSize == marks.Entries.size()) return;
  state.Names.clear();
  state.MaskNames.clear();
  state.Keywords.clear();
  state.KeywordParts.clear();
  state.KeywordWords.clear();
  state.RoisMarkCache.clear();
  for (std::size_t i = 0; i < marks.Entries.size(); ++i) {
    const int entry = static_cast<int>(i);
    const std::string name = AnsiUpperCase(Trim(marks.Entries[i].Texts[0]));
    AddFirst(state.Names, name, entry);
    // The numbers go in ascending, which lets the search stop early. A mask name is in Names too
    // and can be found by its literal text.
    if (HasWildcard(name)) state.MaskNames.push_back(entry);
    const std::string keywords = AnsiUpperCase(marks.Entries[i].Texts[3]);
    // The three splits differ: "A/B C, D" gives the keywords "A/B C" and "D", the parts "A", "B C"
    // and "D", and the words "A/B", "C" and "D".
    AddItems(state.Keywords, keywords, ",;", entry);
    AddItems(state.KeywordParts, keywords, ",/;", entry);
    AddItems(state.KeywordWords, keywords, " ,;", entry);
  }
  state.Source = &marks;
  state.SourceSize = marks.Entries.size();
}

int FindRoisEntryGTD(TRuntime& rt, const TRoisMarks& marks, std::string_view text) {
  TBox31RunState& state = Box31RunState(rt);
  IndexRoisMarks(state, marks);
  const std::string value = AnsiUpperCase(Trim(text));
  if (value.empty()) return -1;
  // Names and keyword parts are compared with the whole value, keyword words with its first word
  // only.
  int hit = First(Lookup(state.Names, value), Lookup(state.KeywordParts, value));
  hit = First(hit, Lookup(state.KeywordWords, FirstWord(value)));
  for (int entry : state.MaskNames) {
    // Masks past the best hit cannot come first in the register, so the rest need no matching.
    if (hit >= 0 && entry > hit) break;
    if (MatchesMask(value, AnsiUpperCase(Trim(marks.Entries[static_cast<std::size_t>(entry)].Texts[0])))) {
      hit = entry;
      break;
    }
  }
  if (hit < 0) return -1;
  // An exact name beats an earlier hit of another kind: with a keyword hit at entry 2 and the name
  // at entry 7, the answer is 7.
  const int exact = Lookup(state.Names, value);
  return exact >= 0 ? exact : hit;
}

// Searches by the same rules straight from the register, without run state or indexes, at the cost
// of splitting the keywords of each entry it passes.
int FindRoisEntryByWalkGTD(const TRoisMarks& marks, std::string_view text) {
  const std::string value = AnsiUpperCase(Trim(text));
  if (value.empty()) return -1;
  const std::string first = FirstWord(value);
  int hit = -1;
  for (std::size_t i = 0; i < marks.Entries.size() && hit < 0; ++i) {
    const std::string name = AnsiUpperCase(Trim(marks.Entries[i].Texts[0]));
    const std::string keywords = AnsiUpperCase(marks.Entries[i].Texts[3]);
    bool found = name == value || MatchesMask(value, name);
    for (const std::string& item : SplitText(keywords, ",/;")) found = found || Trim(item) == value;
    // A value such as ";" has no first word; without the guard it would match the empty pieces
    // between separators.
    for (const std::string& item : SplitText(keywords, " ,;")) found = found || (!first.empty() && Trim(item) == first);
    if (found) hit = static_cast<int>(i);
  }
  if (hit < 0) return -1;
  // Starts again from entry 0, since the exact name may stand after the hit where the first walk
  // stopped.
  for (std::size_t i = 0; i < marks.Entries.size(); ++i)
    if (AnsiUpperCase(Trim(marks.Entries[i].Texts[0])) == value) return static_cast<int>(i);
  return hit;
}

}  // namespace ferian
