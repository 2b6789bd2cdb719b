/*
 * Walks C++ source once from left to right, stepping over comments and whole literals so that
 * quotes inside them are not taken for new ones. Each branch leaves the index just after what it
 * consumed and keeps the line count in step. ScanSourceTree applies this to files on disk and
 * pairs each finding with its path.
 */
#include "tests/support/source_scan.h"

#include <filesystem>

#include "core/files/fileio.h"

namespace ferian::testing {

namespace {
bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

std::vector<RawLiteral> FindRawNonAsciiLiterals(std::string_view src) {
  std::vector<RawLiteral> found;
  int line = 1;
  std::size_t i = 0;
  const std::size_t n = src.size();
  while (i < n) {
    const char c = src[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    // Stops at the line end without consuming it, so the branch above counts the line.
    if (c == '/' && i + 1 < n && src[i + 1] == '/') {
      while (i < n && src[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(src[i] == '*' && src[i + 1] == '/')) {
        if (src[i] == '\n') ++line;
        ++i;
      }
      // Steps over the closing mark; for an unclosed comment this passes the end of the text and
      // ends the loop.
      i += 2;
      continue;
    }
    if (c != '"' && c != '\'') {
      ++i;
      continue;
    }
    // The prefix decides what kind of literal this is.
    std::size_t p = i;
    while (p > 0 && IsIdentChar(src[p - 1])) --p;
    // Read backwards from the quote: for u8R"(x)" the prefix is "u8R", so raw is true and enc is
    // "u8".
    const std::string_view prefix = src.substr(p, i - p);
    const bool raw = !prefix.empty() && prefix.back() == 'R';
    const std::string_view enc = raw ? prefix.substr(0, prefix.size() - 1) : prefix;
    // In 1'000 the prefix is "1", so the quote is a digit separator and is passed over.
    if (!enc.empty() && enc != "u8" && enc != "u" && enc != "U" && enc != "L") {
      // An identifier that merely ends next to a quote (not a literal prefix).
      if (c == '\'') {
        ++i;
        continue;
      }
    }
    const bool narrow = enc.empty();
    // Kept apart because a raw literal can span lines and move the counter on before it is
    // reported.
    const int startLine = line;
    std::size_t j = i + 1;
    bool nonAscii = false;
    if (raw && c == '"') {
      const std::size_t open = src.find('(', j);
      if (open == std::string_view::npos) break;
      // R"ab(text)ab" has the delimiter "ab", so the search is for )ab" and a plain )" inside does
      // not end it.
      const std::string close = ")" + std::string(src.substr(j, open - j)) + "\"";
      const std::size_t end = src.find(close, open);
      const std::size_t stop = end == std::string_view::npos ? n : end + close.size();
      for (std::size_t k = j; k < stop; ++k) {
        if (src[k] == '\n') ++line;
        // Without the cast a byte such as 0xD0 is negative where char is signed and would never
        // reach 0x80.
        if (static_cast<unsigned char>(src[k]) >= 0x80) nonAscii = true;
      }
      j = stop;
    } else {
      while (j < n && src[j] != c) {
        // Steps onto the escaped character, so \" does not close the literal.
        if (src[j] == '\\' && j + 1 < n) ++j;
        else if (src[j] == '\n') break;
        if (static_cast<unsigned char>(src[j]) >= 0x80) nonAscii = true;
        ++j;
      }
      if (j < n && src[j] == c) ++j;
    }
    // The suffix must be exactly _w: a longer one such as _wide does not count as converted.
    const bool converted = c == '"' && src.substr(j, 2) == "_w" && (j + 2 >= n || !IsIdentChar(src[j + 2]));
    if (narrow && nonAscii && !converted) found.push_back(RawLiteral{startLine, std::string(src.substr(i, j - i))});
    i = j;
  }
  return found;
}

// Folders that do not exist and files that cannot be read add nothing. The order of files within a
// folder is unspecified, so results should not be compared by position.
std::vector<std::pair<std::string, RawLiteral>> ScanSourceTree(const std::vector<std::string>& folders) {
  std::vector<std::pair<std::string, RawLiteral>> all;
  namespace fs = std::filesystem;
  for (const auto& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      const auto ext = it->path().extension().string();
      if (!it->is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::string text;
      if (!ReadWholeFile(it->path().string(), text)) continue;
      for (auto& lit : FindRawNonAsciiLiterals(text)) all.emplace_back(it->path().string(), lit);
    }
  }
  return all;
}

}  // namespace ferian::testing
