/*
 * Tests a commodity code against a comma-separated list of masks. The list is read from left to
 * right, and the first mask that fits decides: a trailing "^" makes it an exclusion, and a
 * trailing "*" makes it a prefix.
 */
#include "checks/other/codemasks.h"

namespace ferian {

namespace {

// A prefix longer than a commodity code is no mask of one.
constexpr std::size_t kMaxPrefixLength = 10;

// The cast keeps letters above 127 from counting as negative and being trimmed.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimItem(std::string_view item) {
  while (!item.empty() && IsBlankOrControl(item.front())) item.remove_prefix(1);
  while (!item.empty() && IsBlankOrControl(item.back())) item.remove_suffix(1);
  return item;
}

// Place by place; "?" stands for any one character.
bool SamePlaces(std::string_view code, std::string_view mask) {
  // Callers ensure that the code is at least as long as the mask.
  for (std::size_t i = 0; i < mask.size(); ++i)
    if (mask[i] != '?' && mask[i] != code[i]) return false;
  return true;
}

}  // namespace

bool MatchCodeMasks(std::string_view code, std::string_view masks) {
  std::size_t start = 0;
  while (start <= masks.size()) {
    const std::size_t comma = masks.find(',', start);
    std::string_view item = TrimItem(masks.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                         : comma - start));
    start = comma == std::string_view::npos ? masks.size() + 1 : comma + 1;
    if (item.empty()) continue;
    const bool exclusion = item.back() == '^';
    if (exclusion) item.remove_suffix(1);
    if (item.empty()) continue;
    bool matches = false;
    if (item.back() == '*') {
      item.remove_suffix(1);
      if (item.size() > kMaxPrefixLength) continue;
      matches = code.size() >= item.size() && SamePlaces(code, item);
    } else {
      matches = code.size() == item.size() && SamePlaces(code, item);
    }
    // With "2710*^,27*", 2710110000 is refused by the first mask and 2711110000 accepted by the
    // second; reversed, both would be accepted.
    if (matches) return !exclusion;
  }
  return false;
}

}  // namespace ferian
