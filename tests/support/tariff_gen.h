// A generated tariff table for the range-index tests and the tariff
// benchmark: legal acts at the top, code rows with overlapping ranges of
// every width (some with an upper code that Index999 extends), conditions on
// the commodity code, validity dates, messages, answer rows and headings, and
// comments at the bottom. Header-only, so the benchmarks use it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ferian::testing {

struct TGeneratedTariff {
  std::string Description;         // kit statements (fields and rows)
  std::vector<std::string> Codes;  // commodity codes to look up, most of them inside some range
};

// chapters: how many two-digit chapters (at most 90) the code rows share;
// fewer chapters, more overlapping ranges.
inline TGeneratedTariff GenerateTariffTable(int codeRows, std::uint32_t seed, int codeCount,
                                            int chapters) {
  std::mt19937 random(seed);
  auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
  auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + pick(0, 9));
    return text;
  };
  TGeneratedTariff table;
  std::string& d = table.Description;
  d = "field MinCode C 12\nfield MaxCode C 12\nfield Name C 60\nfield Order C 12\n"
      "field _date1 D\nfield _date2 D\nfield Condition C 40\nfield MSG C 12\nfield Code C 10\n";
  for (int act = 1; act <= 5; ++act)
    d += "row * | 100" + std::to_string(act) + " | Act " + std::to_string(act) + " | A" +
         std::to_string(act) + "\n";
  std::vector<std::string> prefixes;
  for (int row = 0; row < codeRows; ++row) {
    if (row % 40 == 0) d += "row | | | | | | | | \nrow | H | Group " + std::to_string(row / 40) + "\n";
    const std::string chapter = std::to_string(10 + pick(0, chapters - 1)) + digits(1);
    const int width = pick(0, 4);
    std::string minCode;
    std::string maxCode;
    if (width == 0) {  // a chapter, upper code written with zeros
      minCode = chapter + "0";
      maxCode = chapter + "0000000";
    } else if (width == 4) {  // a span of headings
      const std::string low = chapter + digits(1);
      minCode = low;
      maxCode = low.substr(0, 3) + std::to_string(std::min(9, (low[3] - '0') + pick(0, 3)));
    } else {
      minCode = chapter + digits(width * 2);
      maxCode = pick(0, 3) == 0 ? minCode + std::string(static_cast<std::size_t>(10 - minCode.size()), '0')
                                : minCode;
    }
    prefixes.push_back(minCode);
    const std::string mark = "A" + std::to_string(pick(1, 5));
    std::string condition;
    if (pick(0, 4) == 0) condition = "33_1=" + minCode.substr(0, 4) + digits(1) + "*";
    const char* dates = pick(0, 9) == 0 ? "01.01.2000 | 31.12.2010" : "01.01.2011 |";
    d += "row " + minCode + " | " + maxCode + " | Question " + std::to_string(row) + " | " + mark +
         " | " + dates + " | " + condition + " | M" + std::to_string(row) + "\n";
    const int answers = pick(0, 3);
    for (int a = 0; a < answers; ++a) {
      const char* upper = a == answers - 1 && pick(0, 1) == 0 ? "-" : "*";
      std::string answerCondition;
      if (pick(0, 3) == 0) answerCondition = "33_1=" + minCode.substr(0, 4) + "*";
      d += std::string("row - | ") + upper + " | Answer " + std::to_string(a) + " | A" +
           std::to_string(pick(1, 5)) + " | | | " + answerCondition + " | R" + std::to_string(row) +
           "\n";
      if (pick(0, 5) == 0) d += "row - | | continued\n";
    }
  }
  d += "row * | | Comment one | +\nrow * | | Comment two | C\n";
  for (int i = 0; i < codeCount; ++i) {
    if (pick(0, 9) == 0) {
      table.Codes.push_back(std::to_string(10 + pick(0, chapters - 1)) + digits(8));
      continue;
    }
    const std::string& prefix = prefixes[static_cast<std::size_t>(pick(0, codeRows - 1))];
    table.Codes.push_back(prefix + digits(static_cast<int>(10 - prefix.size())));
  }
  return table;
}

}  // namespace ferian::testing
