#include "tests/support/exchange_sort_oracle.h"

#include <algorithm>
#include <string>

#include "core/text/text.h"

namespace ferian::testing {

namespace {

struct TSortKey {
  int level = 0;
  int goods = 1;             // goods 0 counts as 1
  bool labelNumbered = false;
  long long labelNumber = 0;
  const std::string* label = nullptr;
};

// <0 when a's label sorts before b's, 0 when the labels are equal.
int CompareLabels(const TSortKey& a, const TSortKey& b) {
  if (a.labelNumbered && b.labelNumbered)
    return a.labelNumber < b.labelNumber ? -1 : (a.labelNumber > b.labelNumber ? 1 : 0);
  if (a.labelNumbered != b.labelNumbered) return a.labelNumbered ? -1 : 1;
  return CompareStr(*a.label, *b.label);
}

int CompareGoods(const TSortKey& a, const TSortKey& b) {
  return a.goods < b.goods ? -1 : (a.goods > b.goods ? 1 : 0);
}

bool SortsBefore(const TSortKey& r, const TSortKey& q, const TSortOptions& options) {
  if (options.SortByLevel && r.level != q.level) return r.level < q.level;
  int c = 0;
  if (options.SortId == 1) {
    c = CompareLabels(r, q);
    if (c == 0) c = CompareGoods(r, q);
  } else {
    c = CompareGoods(r, q);
    if (c == 0) c = CompareLabels(r, q);
  }
  if (c != 0) return c < 0;
  return !options.SortByLevel && r.level < q.level;
}

}  // namespace

void ExchangeSortOracle(std::vector<const TDocError*>& list, const TSortOptions& rawOptions) {
  const std::size_t n = list.size();
  if (n < 2) return;
  TSortOptions options = rawOptions;
  if (options.SortId != 1) options.SortId = 0;

  std::vector<TSortKey> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TDocError& e = *list[i];
    keys[i].level = e.Level;
    keys[i].goods = e.GoodsNo == 0 ? 1 : e.GoodsNo;
    keys[i].labelNumber = BoxLabelNumber(e.BoxLabel);
    keys[i].labelNumbered = keys[i].labelNumber != 0;
    keys[i].label = &e.BoxLabel;
  }

  // The order is a ranking of keys: equal entries share a rank. The exchange
  // procedure then runs on integer ranks.
  std::vector<std::size_t> byKey(n);
  for (std::size_t i = 0; i < n; ++i) byKey[i] = i;
  std::stable_sort(byKey.begin(), byKey.end(), [&](std::size_t a, std::size_t b) {
    return SortsBefore(keys[a], keys[b], options);
  });
  std::vector<std::size_t> rank(n);
  std::size_t current = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && SortsBefore(keys[byKey[k - 1]], keys[byKey[k]], options)) ++current;
    rank[byKey[k]] = current;
  }

  // The exchange procedure: for each position i, every later entry j of a
  // lower rank than the one now at i is exchanged with it, in the order of j.
  // The entries exchanged are the successive lower ranks met after i, so
  // each next one is found in a tree of the ranks' minimum over position
  // ranges instead of by comparing every later entry. Entries left at
  // positions i.. per rank: when the entry at i already has the lowest rank
  // left, nothing would be exchanged.
  std::size_t leaves = 1;
  while (leaves < n) leaves *= 2;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> lowestOf(2 * leaves, kNone);
  const auto put = [&](std::size_t at) {
    std::size_t node = leaves + at;
    lowestOf[node] = rank[at];
    for (node /= 2; node >= 1; node /= 2) lowestOf[node] = std::min(lowestOf[2 * node], lowestOf[2 * node + 1]);
  };
  for (std::size_t i = 0; i < n; ++i) lowestOf[leaves + i] = rank[i];
  for (std::size_t node = leaves - 1; node >= 1; --node)
    lowestOf[node] = std::min(lowestOf[2 * node], lowestOf[2 * node + 1]);
  // The first position after `after` holding a rank below `below`; n when none.
  const auto firstBelow = [&](std::size_t after, std::size_t below) {
    std::size_t node = leaves + after;
    // Up while the way on to the right holds nothing below.
    while (true) {
      if (node % 2 == 0 && lowestOf[node + 1] < below) {
        node += 1;
        break;
      }
      node /= 2;
      if (node <= 1) return n;
    }
    // Down to the leftmost leaf below.
    while (node < leaves) node = lowestOf[2 * node] < below ? 2 * node : 2 * node + 1;
    return node - leaves;
  };
  std::vector<std::size_t> left(current + 1, 0);
  for (std::size_t r : rank) ++left[r];
  std::size_t lowest = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    while (left[lowest] == 0) ++lowest;
    for (std::size_t j = i; rank[i] != lowest;) {
      j = firstBelow(j, rank[i]);
      if (j >= n) break;
      std::swap(rank[i], rank[j]);
      std::swap(list[i], list[j]);
      put(j);
    }
    put(i);
    --left[rank[i]];
  }
}

}  // namespace ferian::testing
