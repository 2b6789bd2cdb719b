/*
 * Multiplies the goods items of an XML application by plain text search, without parsing the XML.
 * The source is cut into a head, a list of item slices and a tail; the slices are repeated in
 * turn, renumbered and joined back between the two. The file version reads, hands the text over
 * and writes only when the expansion succeeded.
 */
#include "tools/kitbuild/goodskit/releasekit.h"

#include <vector>

#include "core/files/fileio.h"

namespace ferian {

namespace {

constexpr std::string_view kOpen = "<GoodsItemDetails>";
constexpr std::string_view kClose = "</GoodsItemDetails>";

// The element's text replaced (the first occurrence); nothing when missing.
void SetElement(std::string& text, std::string_view name, std::string_view value) {
  // Only a bare start tag matches, so an element with attributes is left as it is. The value goes
  // in unescaped; the callers pass digits.
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  const std::size_t at = text.find(open);
  if (at == std::string::npos) return;
  const std::size_t end = text.find(close, at);
  if (end == std::string::npos) return;
  text.replace(at + open.size(), end - at - open.size(), value);
}

}  // namespace

bool ExpandReleaseApplication(std::string_view source, int goodsCount, std::string& target,
                              std::string& error) {
  if (goodsCount < 1) {
    error = "the goods count must be at least 1";
    return false;
  }
  // The goods items in their order, each with the blanks before it.
  std::vector<std::string_view> items;
  std::size_t first = std::string_view::npos;
  std::size_t after = 0;
  for (std::size_t at = source.find(kOpen); at != std::string_view::npos; at = source.find(kOpen, after)) {
    const std::size_t end = source.find(kClose, at);
    // An item without its end tag ends the search; it and what follows go into the tail unchanged.
    if (end == std::string_view::npos) break;
    std::size_t start = at;
    while (start > after && (source[start - 1] == ' ' || source[start - 1] == '\t')) --start;
    if (first == std::string_view::npos) first = start;
    after = end + kClose.size();
    // A slice takes its line break along, so that repeated copies still start on new lines.
    if (after < source.size() && source[after] == '\r') ++after;
    if (after < source.size() && source[after] == '\n') ++after;
    items.push_back(source.substr(start, after - start));
  }
  if (items.empty()) {
    error = "the application holds no goods item";
    return false;
  }
  std::string head(source.substr(0, first));
  SetElement(head, "GoodsQuantity", std::to_string(goodsCount));
  // The slices point into source, so target must not be the string that source views.
  target = head;
  target.reserve(source.size() + static_cast<std::size_t>(goodsCount) * items.front().size());
  for (int n = 1; n <= goodsCount; ++n) {
    // With 3 source items, item 5 copies index 4 % 3 = 1, the second one, and gets the number 5.
    std::string item(items[static_cast<std::size_t>(n - 1) % items.size()]);
    SetElement(item, "GoodsNumeric", std::to_string(n));
    target += item;
  }
  target += source.substr(after);
  return true;
}

bool ExpandReleaseApplicationFile(const std::string& sourceFile, const std::string& targetFile,
                                  int goodsCount, std::string& error) {
  std::string source;
  if (!ReadWholeFile(sourceFile, source)) {
    error = "cannot read " + sourceFile;
    return false;
  }
  std::string target;
  if (!ExpandReleaseApplication(source, goodsCount, target, error)) {
    error = sourceFile + ": " + error;
    return false;
  }
  if (!WriteFileAtomic(targetFile, target)) {
    error = "cannot write " + targetFile;
    return false;
  }
  return true;
}

}  // namespace ferian
