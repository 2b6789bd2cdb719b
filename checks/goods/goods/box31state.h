// The run state of the box-31 checks: the indexes of the intellectual-
// property register for the searches of the description rows, the run-wide
// cache of trade marks found there, and the lines of ParImp.mem, each built
// once per run.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ferian {

class TRuntime;
struct TRoisMarks;

struct TBox31RunState {
  // The register the indexes below were built from.
  const TRoisMarks* Source = nullptr;
  std::size_t SourceSize = 0;
  // Upper-case texts to the first entry (register order) that carries them.
  std::unordered_map<std::string, int> Names;         // the entry's name
  std::vector<int> MaskNames;                         // entries whose name holds "*" or "?"
  std::unordered_map<std::string, int> Keywords;      // a keyword, separators "," and ";"
  std::unordered_map<std::string, int> KeywordParts;  // a keyword, separators ",", "/" and ";"
  std::unordered_map<std::string, int> KeywordWords;  // a word of the keywords, separators blank, "," and ";"

  // The trade marks met in the run: mark + "|" + the first two digits of the
  // commodity code to the register entry, -1 for a mark the register lacks.
  std::unordered_map<std::string, int> RoisMarkCache;

  // The identification codes are not checked for the rest of the run (the
  // user's "Да" to the identification-code question).
  bool IdentCodesOff = false;
  // The expressions of identification codes that did not compile or reached
  // a limit, each logged once.
  std::unordered_set<std::string> FailedPatterns;

  // ParImp.mem: for every line "[W]", the line after it.
  bool ParImpRead = false;
  std::unordered_map<std::string, std::string> ParImpLines;
};

TBox31RunState& Box31RunState(TRuntime& rt);

// The indexes of the register, built when the register differs from the one
// they were built from.
void IndexRoisMarks(TBox31RunState& state, const TRoisMarks& marks);

}  // namespace ferian
